// CDisplay: the decode-and-draw thread of one camera connection.
//
// The thread takes encoded frames from the connection's frame conduit,
// decodes them, paces them by the stream's frame rate (faster while frames
// queue up), publishes the decoded size in the connection, serves the
// pending snapshot request and hands each picture to the renderer of the
// connection's video window. On Windows the renderer is CDDrawRenderer
// (DirectDraw, with the overlays and the drawing callbacks); natively there is
// no window system and the renderer only reports each shown picture through
// the drawing-loop callback (LPR_DrawVLoopsCallBack).
//
// Stopping wakes the thread (its pauses end at once, the conduit is aborted)
// and joins it; the renderer and the decoder are released only after the
// thread has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "JxLPRSDK.h"
#include "display/Decoder.h"
#include "display/Snapshot.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"
#include "video/AVSource.h"

namespace jxlpr {

class NET_AVPlayer;
class CIConduit;

// The pacing of shown pictures. For the current frame rate r, w frames
// waiting in the conduit and the adjustment a: rate = r + a + w, at most 2 x r,
// at least 1; the pause between pictures is 1000 / rate ms. While frames wait,
// a grows by 1 after every 2 x r such reads; after more than 200 reads in a
// row without waiting frames it returns to 0.
class FramePacer {
public:
    // The pause for the picture of this read, in ms; updates the adjustment.
    int Next(int rate, int waiting);
    int Adjustment() const { return m_adjust; }

private:
    int m_adjust = 0;
    int m_backlogReads = 0;
    int m_idleReads = 0;
};

// Thinning of the shown pictures: with a renderer, once the frame counter
// (1 after construction, incremented for each decoded picture) is above 50,
// only pictures whose counter is a multiple of the divisor are shown.
constexpr int kThinningStart = 50;
bool ShowsPicture(int counter, int divisor, bool hasRenderer);
// The display divisor for a requested value: n for 1..6, else 1.
int DisplayDivisorFor(int n);

// What draws pictures into a window. Everything but the constructor runs with
// the display's lock held.
class IPictureRenderer {
public:
    virtual ~IPictureRenderer() = default;
    // The window to draw into; a new window makes the next picture set the
    // renderer up again.
    virtual void SetWindow(HWND window) = 0;
    virtual void SetDrawDouble(int flag) = 0;
    virtual int DrawDouble() const = 0;
    // Store the drawing callbacks into the connection.
    virtual void SetSDKDrawFun(LPR_SDKDrawFunCallBack callback, void* user) = 0;
    virtual void SetDrawFun(LPR_DrawFunCallBack callback) = 0;
    virtual void Draw(HWND window, const YUVPicture& picture) = 0;
    // The renderer asks to be replaced by a new one.
    virtual bool RecreateRequested() const = 0;
    virtual void Release() = 0;
};
// The platform's renderer for a connection.
std::unique_ptr<IPictureRenderer> CreatePictureRenderer(NET_AVPlayer& connection);

class CDisplay final : public kplat::WorkerThread, public IVideoDisplay {
public:
    // Binds the display to its connection (and clears the connection's SDK
    // draw callback) and reads the connection's frame conduit (m_pConduit),
    // or the given input. The input must outlive the thread.
    explicit CDisplay(NET_AVPlayer& connection);
    CDisplay(NET_AVPlayer& connection, CIConduit* input);
    ~CDisplay() override;

    // Takes the conduit to read from (while the thread is stopped).
    void SetInput(CIConduit* input);

    // ---- Driven by the video source (IVideoDisplay) ----
    // Chooses the decoder by the connection's payload type (any type but 26,
    // 96 and 97 becomes 96), allocates the frame buffer and opens the
    // decoder; a running thread is stopped first. 1 or 0.
    int OpenDecoder() override;
    // Starts the thread: 0, or -1 when it runs already or cannot start.
    int StartDisplay() override;
    void StopDisplay() override { Stop(); }
    // Stops the thread, then frees the decoder and the frame buffer.
    void CloseDecoder() override;
    // The frame buffer's size: frames longer than this are dropped.
    int MaxFrameLength() const override { return m_frameBufferSize.load(); }

    // Wakes the thread, waits until it has returned, then releases the
    // renderer. Harmless when the thread does not run.
    void Stop();

    // ---- Settings from the exports (caller's thread) ----
    // 0 when the window is the current one; else stores it and returns 1.
    int SetDisplayWnd(HWND window);
    // Second cross line of the loop; only while a window is attached. The
    // choice is kept for every renderer the thread creates later (after a
    // decoder re-open, a reconnection or a re-creation request).
    void SetDrawDouble(int flag);
    // The second-line flag of the renderer in use; -1 without a renderer.
    int RendererDrawDouble();
    // 0 while no window is attached; else stores the callback and returns 1.
    int SetSDKDrawFun(LPR_SDKDrawFunCallBack callback, void* user);
    int SetSetDrawFun(LPR_DrawFunCallBack callback);
    // Stores the divisor for n (DisplayDivisorFor).
    void SetDisplayDivisor(int n) { m_divisor = DisplayDivisorFor(n); }
    int DisplayDivisor() const { return m_divisor.load(); }

    // ---- Snapshots ----
    // Asks for a JPEG of the next shown picture: 1 accepted; 0 (and a
    // "FALSE" log line) for a bad path, while another request is pending or
    // when the path's folder cannot be made.
    int SnapShootToJpeg(const char* path, int quality);
    bool SnapshotPending() { return m_snapshot.IsPending(); }

    // The frame counter: 1 plus the number of pictures decoded since
    // construction.
    int FrameCounter() const { return m_frameCounter.load(); }

protected:
    void Thread() override;
    void OnStopRequested() override;

private:
    void DecodeLoop();
    // Pops a queued frame too long for the frame buffer.
    void DropOversizedFrame(int length);
    void ShowPicture(const YUVPicture& picture, int delayMs);
    void SaveSnapShoot(const YUVPicture& picture);
    // The renderer for the next picture (created or re-created as needed);
    // caller holds m_lock.
    IPictureRenderer* RendererForDrawing();
    void ReleaseRenderer();

    NET_AVPlayer& m_connection;
    CIConduit* m_input = nullptr;

    // Guards the renderer, the window and the saved settings.
    kplat::CriticalSection m_lock;
    std::unique_ptr<IPictureRenderer> m_renderer;
    HWND m_savedWindow = nullptr;
    LPR_SDKDrawFunCallBack m_savedSDKDrawFun = nullptr;
    void* m_savedSDKDrawUser = nullptr;
    LPR_DrawFunCallBack m_savedDrawFun = nullptr;
    int m_savedDrawDouble = 0;

    SnapshotRequest m_snapshot;

    CVideoDecoder m_decoder;
    VideoCodec m_codec = VideoCodec::H264;
    std::unique_ptr<uint8_t[]> m_frameBuffer;
    std::atomic<int> m_frameBufferSize{0};

    std::atomic<int> m_frameCounter{1};
    std::atomic<int> m_divisor{1};

    // Decoding state of the thread.
    FramePacer m_pacer;
    uint32_t m_lastShown = 0;
    // H.264 after a dropped frame: frames pass again from the next key frame.
    bool m_waitForKeyFrame = false;
};

} // namespace jxlpr
