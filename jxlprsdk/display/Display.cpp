/*
 * Runs a connection's display thread. The thread reads whole frames from the input conduit into a
 * padded frame buffer, feeds them to the decoder, paces and thins the decoded pictures, serves
 * pending JPEG snapshots, and hands each shown picture to the renderer for the connection's
 * window. Settings from the API go both into saved fields and into the live renderer under m_lock,
 * so a renderer dropped after asking for re-creation is rebuilt with the same window, callbacks
 * and draw-double flag. OpenDecoder must come before StartDisplay, since the loop ends without a
 * frame buffer. CloseDecoder stops the thread before freeing what the thread reads.
 */
#include "display/Display.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"
#include "video/BufferConduit.h"

namespace jxlpr {

namespace {

constexpr const char* kDisplayLogFile = "Display.cpp";
// Pause after a read that yielded no frame, added to the read's own wait of kReadWaitMs.
constexpr uint32_t kNoFramePauseMs = 20;
constexpr uint32_t kReadWaitMs = 60;
constexpr int kPacingToleranceMs = 3;
constexpr int kDefaultFrameRate = 30;
// Consecutive reads with nothing waiting, after which the pacer's accumulated speed-up is dropped.
constexpr int kIdleReadsBeforeReset = 200;
// Largest accepted display divisor; any value outside 1..6 shows every picture.
constexpr int kMaxDivisor = 6;

} // namespace

// ---- Pacing and thinning ------------------------------------------------------

int FramePacer::Next(int rate, int waiting)
{
    // Returns the pause in ms between shown pictures: the rate plus the accumulated adjustment
    // plus the frames still waiting, capped at twice the rate. Example: rate 25, adjust 2, waiting
    // 10 gives 37, so 1000 / 37 = 27 ms; waiting 40 gives 67, capped to 50, so 20 ms.
    if (rate < 1)
        rate = 1;
    if (waiting > 0) {
        m_idleReads = 0;
        // Each time more than 2 x rate backlog reads have built up (51 at rate 25), the adjustment
        // grows by one, up to rate.
        if (++m_backlogReads > 2 * rate) {
            m_backlogReads = 0;
            // Beyond r the rate is capped anyway.
            m_adjust = std::min(m_adjust + 1, rate);
        }
    } else if (++m_idleReads > kIdleReadsBeforeReset) {
        m_idleReads = 0;
        m_backlogReads = 0;
        m_adjust = 0;
    }
    const int64_t wanted = static_cast<int64_t>(rate) + m_adjust + std::max(waiting, 0);
    // Worked in 64 bits so that a huge waiting count cannot overflow before the cap applies; the
    // floor of 1 keeps the division defined.
    const int64_t capped = std::max<int64_t>(1, std::min<int64_t>(wanted, 2 * static_cast<int64_t>(rate)));
    return static_cast<int>(1000 / capped);
}

// Thinning applies only with a renderer and only after the first kThinningStart pictures: with
// divisor 3, later pictures whose counter is a multiple of 3 are shown and the others skipped.
bool ShowsPicture(int counter, int divisor, bool hasRenderer)
{
    if (!hasRenderer || counter <= kThinningStart || divisor <= 1)
        return true;
    return counter % divisor == 0;
}

// Out-of-range values such as 0 or 7 fall back to 1, meaning no thinning.
int DisplayDivisorFor(int n) { return n >= 1 && n <= kMaxDivisor ? n : 1; }

// ---- The renderer without a window system ---------------------------------------

#ifndef _WIN32
namespace {

// Natively there are no surfaces to draw on: each picture shown for a window
// is reported through the drawing-loop callback, as after a presented frame.
class CSurfacelessRenderer final : public IPictureRenderer {
public:
    explicit CSurfacelessRenderer(NET_AVPlayer& connection) : m_connection(connection) {}

    void SetWindow(HWND) override {}
    void SetDrawDouble(int flag) override { m_drawDouble = flag; }
    int DrawDouble() const override { return m_drawDouble; }
    void SetSDKDrawFun(LPR_SDKDrawFunCallBack callback, void* user) override
    {
        // The drawing callbacks are only recorded on the connection; this renderer has nothing to
        // draw them on.
        m_connection.m_pSDKDrawUser = user;
        m_connection.m_pfnSDKDrawFun = callback;
    }
    void SetDrawFun(LPR_DrawFunCallBack callback) override { m_connection.m_pfnDrawFun = callback; }
    void Draw(HWND window, const YUVPicture&) override
    {
        LPR_DrawVLoopsCallBack drawn = m_connection.m_pfnDrawVLoops;
        // Reported only when a window is set, with a null second argument because there is no
        // surface.
        if (window && drawn)
            drawn(m_connection.m_pUser, nullptr);
    }
    bool RecreateRequested() const override { return false; }
    void Release() override {}

private:
    NET_AVPlayer& m_connection;
    int m_drawDouble = 0;
};

} // namespace

std::unique_ptr<IPictureRenderer> CreatePictureRenderer(NET_AVPlayer& connection)
{
    // With nothrow, a failed allocation yields a null renderer, which RendererForDrawing treats as
    // nothing to draw on.
    return std::unique_ptr<IPictureRenderer>(new (std::nothrow) CSurfacelessRenderer(connection));
}
#endif

// ---- CDisplay -------------------------------------------------------------------

CDisplay::CDisplay(NET_AVPlayer& connection) : CDisplay(connection, connection.m_pConduit.get()) {}

CDisplay::CDisplay(NET_AVPlayer& connection, CIConduit* input) : m_connection(connection), m_input(input)
{
    // The SDK drawing callback is cleared here, so it must be set again through SetSDKDrawFun for
    // this display.
    m_connection.m_pfnSDKDrawFun = nullptr;
    m_renderer = CreatePictureRenderer(m_connection);
}

CDisplay::~CDisplay()
{
    // Stopping first keeps the thread away from the decoder and frame buffer while they are freed.
    Stop();
    CloseDecoder();
}

void CDisplay::SetInput(CIConduit* input)
{
    // The thread reads m_input without a lock, so a change while it runs is ignored.
    if (!IsRunning())
        m_input = input;
}

int CDisplay::OpenDecoder()
{
    CloseDecoder();
    // The normalised payload type is written back, so an unknown type is recorded on the
    // connection as 96.
    const DecoderChoice choice = DecoderChoiceFor(m_connection.m_nPayloadType);
    m_connection.m_nPayloadType = choice.payloadType;
    // kDecoderInputPadding extra bytes let DecodeLoop zero the padding even after a full-size
    // frame.
    std::unique_ptr<uint8_t[]> buffer(
        new (std::nothrow) uint8_t[static_cast<size_t>(choice.frameBufferSize) + kDecoderInputPadding]);
    if (!buffer)
        return 0;
    // Clamped to 0..sizeof m_DecoderConfig, so a bad length on the connection cannot read past the
    // array; 0 passes no extra data.
    const int configLength =
        std::max(0, std::min<int>(m_connection.m_nDecoderConfigLen, sizeof m_connection.m_DecoderConfig));
    if (!m_decoder.Open(choice.codec, m_connection.m_DecoderConfig, configLength))
        return 0;
    // The members change only once allocation and open have both succeeded; on failure the old
    // decoder and buffer are already gone.
    m_codec = choice.codec;
    m_frameBuffer = std::move(buffer);
    m_frameBufferSize = choice.frameBufferSize;
    return 1;
}

void CDisplay::CloseDecoder()
{
    // The thread reads the frame buffer and the decoder: it ends first.
    Stop();
    m_decoder.Close();
    m_frameBuffer.reset();
    m_frameBufferSize = 0;
}

int CDisplay::StartDisplay() { return Start() ? 0 : -1; }

void CDisplay::Stop()
{
    // Only a running thread is woken (which aborts the conduit); an ended one
    // is joined.
    if (IsRunning())
        kplat::WorkerThread::Stop();
    else
        Join();
    // Released under m_lock because the API setters reach the renderer under the same lock; the
    // thread has ended by now.
    kplat::LockGuard guard(m_lock);
    ReleaseRenderer();
}

void CDisplay::OnStopRequested()
{
    // Aborting wakes a ReadFrame blocked in the conduit, so the thread can see the stop request.
    if (m_input)
        m_input->Abort();
}

void CDisplay::ReleaseRenderer()
{
    if (!m_renderer)
        return;
    m_renderer->Release();
    m_renderer.reset();
}

// ---- Settings ---------------------------------------------------------------------

int CDisplay::SetDisplayWnd(HWND window)
{
    kplat::LockGuard guard(m_lock);
    // Setting the same window again returns 0 and leaves the renderer alone; m_savedWindow is what
    // a re-created renderer receives.
    if (window == m_connection.m_hPlayWnd)
        return 0;
    m_connection.m_hPlayWnd = window;
    m_savedWindow = window;
    if (m_renderer)
        m_renderer->SetWindow(window);
    return 1;
}

void CDisplay::SetDrawDouble(int flag)
{
    kplat::LockGuard guard(m_lock);
    // Without a window the flag is not saved at all, so it must be set again after SetDisplayWnd;
    // the callback setters below behave the same way and return 0.
    if (!m_connection.m_hPlayWnd)
        return;
    m_savedDrawDouble = flag;
    if (m_renderer)
        m_renderer->SetDrawDouble(flag);
}

int CDisplay::RendererDrawDouble()
{
    kplat::LockGuard guard(m_lock);
    // -1 means there is no renderer, as after Stop or after a failed re-creation.
    return m_renderer ? m_renderer->DrawDouble() : -1;
}

int CDisplay::SetSDKDrawFun(LPR_SDKDrawFunCallBack callback, void* user)
{
    kplat::LockGuard guard(m_lock);
    if (!m_connection.m_hPlayWnd)
        return 0;
    m_savedSDKDrawFun = callback;
    m_savedSDKDrawUser = user;
    if (m_renderer)
        m_renderer->SetSDKDrawFun(callback, user);
    return 1;
}

int CDisplay::SetSetDrawFun(LPR_DrawFunCallBack callback)
{
    kplat::LockGuard guard(m_lock);
    if (!m_connection.m_hPlayWnd)
        return 0;
    m_savedDrawFun = callback;
    if (m_renderer)
        m_renderer->SetDrawFun(callback);
    return 1;
}

// ---- Snapshots --------------------------------------------------------------------

int CDisplay::SnapShootToJpeg(const char* path, int quality)
{
    // Request only records the path and quality; the file is written on the display thread when
    // SaveSnapShoot takes the request with the next shown picture.
    const SnapshotRequest::Result result = m_snapshot.Request(path, quality);
    if (result == SnapshotRequest::Result::Accepted)
        return 1;
    CSDKLog::GetInstance()->WriteLog(kDisplayLogFile, __LINE__, "FALSE");
    return 0;
}

void CDisplay::SaveSnapShoot(const YUVPicture& picture)
{
    std::string path;
    int quality = SnapshotRequest::kDefaultQuality;
    // False when no snapshot is pending, the usual case for a picture.
    if (!m_snapshot.Take(&path, &quality))
        return;
    // A picture that cannot be encoded or written is lost: the request is
    // served either way.
    std::vector<uint8_t> jpeg;
    if (EncodeSnapshot(picture, m_connection.m_nImgPixel == 1, quality, &jpeg))
        SaveDataToFile(jpeg.data(), jpeg.size(), path.c_str());
}

// ---- The thread -------------------------------------------------------------------

void CDisplay::Thread()
{
    // A rate of 0 or less falls back to 30 fps, and the measured rate starts equal to the
    // configured one.
    if (m_connection.m_nFrameRate.load() <= 0)
        m_connection.m_nFrameRate = kDefaultFrameRate;
    m_connection.m_nRealFrameRate.exchange(m_connection.m_nFrameRate.load());
    // The pacing state starts afresh for each run of the thread.
    m_pacer = FramePacer();
    m_lastShown = kplat::TickCount();
    m_waitForKeyFrame = false;
    DecodeLoop();
}

void CDisplay::DecodeLoop()
{
    while (!StopRequested()) {
        uint8_t* buffer = m_frameBuffer.get();
        const int size = m_frameBufferSize.load();
        // Buffer, size and input are checked on every pass; without a frame buffer (no
        // OpenDecoder) or an input, the thread ends.
        if (!buffer || !m_input)
            return;
        FrameHeader header{};
        int waiting = 0;
        const int length = m_input->ReadFrame(buffer, size, &waiting, &header, kReadWaitMs);
        // No frame, with a header larger than the buffer, means a frame is stuck at the head of
        // the conduit; any other empty read is followed by a short pause that a stop request cuts
        // short.
        if (length <= 0) {
            if (header.length > size)
                DropOversizedFrame(header.length);
            else
                WaitForStop(kNoFramePauseMs);
            continue;
        }
        // Zeroes the bytes that FFmpeg's bit readers may read past the frame; the buffer was
        // allocated with exactly this much extra.
        std::memset(buffer + length, 0, kDecoderInputPadding);

        // The measured rate is preferred, then the configured one, then 30.
        int rate = m_connection.m_nRealFrameRate.load();
        if (rate <= 0) {
            const int given = m_connection.m_nFrameRate.load();
            rate = given > 0 ? given : kDefaultFrameRate;
        }
        const int delay = m_pacer.Next(rate, waiting);

        HWND window;
        {
            kplat::LockGuard guard(m_lock);
            window = m_connection.m_hPlayWnd;
        }
        // Without a window, frames are still read and discarded, so the conduit keeps draining.
        if (!window) {
            // Undecoded frames leave the decoder without their references.
            m_waitForKeyFrame = m_codec == VideoCodec::H264;
            continue;
        }
        // Frames before the next key frame are dropped too; only H.264 ever sets this flag.
        if (m_waitForKeyFrame) {
            if (!header.key)
                continue;
            m_waitForKeyFrame = false;
        }

        // New decoder configuration on the connection is fed once from a zero-padded copy, and its
        // length is cleared so it is not sent again; pictures it yields are discarded.
        const int configLength = m_connection.m_nDecoderConfigLen;
        if (configLength > 0) {
            uint8_t config[sizeof m_connection.m_DecoderConfig + kDecoderInputPadding] = {};
            const int n = std::min<int>(configLength, sizeof m_connection.m_DecoderConfig);
            std::memcpy(config, m_connection.m_DecoderConfig, static_cast<size_t>(n));
            m_connection.m_nDecoderConfigLen = 0;
            YUVPicture ignored;
            if (m_decoder.Send(config, n))
                while (m_decoder.Receive(&ignored)) {
                }
        }

        // A frame the decoder refuses is dropped without draining, and the loop goes on to the
        // next read.
        if (!m_decoder.Send(buffer, length))
            continue;
        YUVPicture picture;
        // Every picture this frame completed is shown with the delay computed for this read,
        // stopping early on a stop request.
        while (!StopRequested() && m_decoder.Receive(&picture))
            ShowPicture(picture, delay);
    }
}

void CDisplay::DropOversizedFrame(int length)
{
    // The conduit keeps a frame it cannot hand over; it goes with a read into
    // a buffer of its size. Should that buffer not be available, the whole
    // queue goes instead.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    FrameHeader header{};
    int waiting = 0;
    // A zero wait suffices because the frame is already queued; a failed allocation or a short
    // read resets the conduit.
    if (!scratch || m_input->ReadFrame(scratch.get(), length, &waiting, &header, 0) != length)
        m_input->Reset();
    CSDKLog::GetInstance()->Print("display: a frame of %d bytes exceeds the frame buffer, dropped\n", length);
    // Dropped H.264 data breaks references, so decoding waits for the next key frame.
    m_waitForKeyFrame = m_codec == VideoCodec::H264;
}

void CDisplay::ShowPicture(const YUVPicture& picture, int delayMs)
{
    // The counter includes thinned pictures, so the divisor applies in decoding order.
    const int counter = ++m_frameCounter;
    bool hasRenderer;
    {
        kplat::LockGuard guard(m_lock);
        hasRenderer = m_renderer != nullptr;
    }
    if (!ShowsPicture(counter, m_divisor.load(), hasRenderer))
        return;
    // The decoded size is published only for pictures that pass thinning.
    m_connection.m_nDecodedWidth = picture.width;
    m_connection.m_nDecodedHeight = picture.height;

    // Unsigned subtraction keeps elapsed correct across a tick-count wrap. Example: a 33 ms delay
    // with 20 ms elapsed waits 13 ms; with 31 ms elapsed, the 3 ms tolerance shows the picture at
    // once.
    const uint32_t elapsed = kplat::TickCount() - m_lastShown;
    if (static_cast<int64_t>(elapsed) + kPacingToleranceMs < delayMs)
        WaitForStop(static_cast<uint32_t>(delayMs - static_cast<int64_t>(elapsed)));
    m_lastShown = kplat::TickCount();
    if (StopRequested())
        return;

    // Served before the window check and outside m_lock, so a snapshot is taken even when no
    // window is set.
    SaveSnapShoot(picture);

    kplat::LockGuard guard(m_lock);
    // The window is read again under the lock, since SetDisplayWnd may have cleared it during the
    // wait.
    const HWND window = m_connection.m_hPlayWnd;
    if (!window)
        return;
    if (IPictureRenderer* renderer = RendererForDrawing())
        renderer->Draw(window, picture);
}

// Called with m_lock held. A renderer that asked for re-creation is released, and a new one gets
// the saved window, callbacks and draw-double flag in that order; a failed allocation leaves no
// renderer, and nothing is drawn.
IPictureRenderer* CDisplay::RendererForDrawing()
{
    if (m_renderer && m_renderer->RecreateRequested())
        ReleaseRenderer();
    if (!m_renderer) {
        m_renderer = CreatePictureRenderer(m_connection);
        if (!m_renderer)
            return nullptr;
        m_renderer->SetWindow(m_savedWindow);
        m_renderer->SetSDKDrawFun(m_savedSDKDrawFun, m_savedSDKDrawUser);
        m_renderer->SetDrawFun(m_savedDrawFun);
        m_renderer->SetDrawDouble(m_savedDrawDouble);
    }
    return m_renderer.get();
}

} // namespace jxlpr
