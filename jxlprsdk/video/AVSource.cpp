/*
 * Runs the RTSP source thread of one camera connection, with RTP and RTCP interleaved on the
 * control connection. RecvLoop creates and starts the session, pauses and retries on failure, and
 * after a successful start hands over to Play. Play applies the SDP to the connection, starts the
 * display, sizes the frame buffer and receives interleaved packets until the stream breaks or a
 * stop is requested. RTP packets feed the bit-rate meter, the RTCP reporter, the sequence check
 * and the H.264 depacketizer, whose finished access units go into the conduit; each RTCP packet is
 * answered with a built report. Stream state and messages reach the connection through Report.
 */
#include "video/AVSource.h"

#include <cstring>
#include <new>
#include <string>

#include "session/NetAVPlayer.h"
#include "session/LogText.h"
#include "session/SdkLog.h"
#include "video/BufferConduit.h"
#include "video/Interleaved.h"
#include "video/RtspSession.h"

namespace jxlpr {

namespace {

// Play may shrink this buffer to the display's largest frame, but never grows it.
constexpr size_t kH264FrameBuffer = 0x800000; // 8 MiB
constexpr size_t kOtherFrameBuffer = 0x100000;
// These are the channel numbers RecvMediaTCP returns; packets on any other channel are received
// and ignored.
constexpr int kRtpChannel = 0;
constexpr int kRtcpChannel = 1;

constexpr const char* kTextReconnect = "========[%s] [%s] RecvMediaTCP返回值小于0，开始重连\n";

// A text field of the connection, which need not be terminated.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    // The text stops at the first NUL; a field filled to its full size N without one is taken
    // whole, so the read never passes the array.
    const void* end = std::memchr(field, '\0', N);
    return std::string(field, end ? static_cast<size_t>(static_cast<const char*>(end) - field) : N);
}

} // namespace

RtspTarget RtspTargetOf(const NET_AVPlayer& connection)
{
    RtspTarget target;
    target.ip = FieldText(connection.m_szIP);
    target.port = connection.m_nPort;
    target.user = FieldText(connection.m_szUser);
    target.password = FieldText(connection.m_szPassword);
    target.transport = connection.m_nTransport;
    return target;
}

// The payload type is always copied, but picture size and frame rate keep their old values when
// the SDP had no picture information. The decoder configuration is touched only for MPEG-4, and
// its buffer is cleared first so no bytes of a longer earlier configuration remain.
void ApplySdp(const SdpInfo& sdp, NET_AVPlayer* connection)
{
    connection->m_nPayloadType = sdp.payloadType;
    if (sdp.hasPictureInfo) {
        connection->m_nVideoHeight = sdp.height;
        connection->m_nVideoWidth = sdp.width;
        connection->m_nFrameRate = sdp.frameRate;
    }
    if (sdp.payloadType == kPayloadMpeg4) {
        std::memset(connection->m_DecoderConfig, 0, sizeof connection->m_DecoderConfig);
        std::memcpy(connection->m_DecoderConfig, sdp.decoderConfig, static_cast<size_t>(sdp.decoderConfigLength));
        connection->m_nDecoderConfigLen = sdp.decoderConfigLength;
    }
}

// ---- CAVSource ------------------------------------------------------------------

CAVSource::CAVSource(NET_AVPlayer* connection) : m_connection(connection) {}

CAVSource::~CAVSource() = default;

// The base source ignores session; the TCP subclass keeps it. Always returns 1.
int CAVSource::Init(CRtspSession* session, CIConduit* conduit, IVideoDisplay* display)
{
    m_conduit = conduit;
    m_display = display;
    return 1;
}

void CAVSource::Uninit() { m_frames.reset(); }

bool CAVSource::Start() { return WorkerThread::Start(); }

void CAVSource::Stop()
{
    RequestStop();
    CSDKLog::GetInstance()->Print("====== CAVSource::Stop() ======\n");
    Join();
}

// The state is written before the message, so a message handler that reads m_nStreamState already
// sees the new state.
void CAVSource::Report(int state, int message)
{
    m_connection->m_nStreamState = state;
    m_connection->CallMsgFun(message, nullptr);
}

// Returns true without starting anything when there is no video, display or conduit;
// m_displayStarted then stays false, which Play reads as no video and OnRtp as nothing to write.
bool CAVSource::StartDisplay()
{
    if (m_connection->m_bNoVideo != 0 || !m_display || !m_conduit)
        return true;
    if (!m_display->OpenDecoder())
        return false;
    // A failed display start closes the decoder it just opened.
    if (m_display->StartDisplay() != 0) {
        m_display->CloseDecoder();
        return false;
    }
    m_displayStarted = true;
    m_conduit->Reset();
    return true;
}

// Guarded by m_displayStarted, so Play's retry path and the end of RecvLoop never stop the display
// twice.
void CAVSource::StopDisplay()
{
    if (!m_displayStarted)
        return;
    m_display->StopDisplay();
    m_display->CloseDecoder();
    m_displayStarted = false;
}

// ---- CAVSource_RTSP_TCP ------------------------------------------------------------

CAVSource_RTSP_TCP::CAVSource_RTSP_TCP(NET_AVPlayer* connection) : CAVSource(connection) {}

// The destructor stops and joins here, while this class's members (session pointer, meters,
// reporter) still exist for the thread.
CAVSource_RTSP_TCP::~CAVSource_RTSP_TCP() { Stop(); }

int CAVSource_RTSP_TCP::Init(CRtspSession* session, CIConduit* conduit, IVideoDisplay* display)
{
    m_session = session;
    return CAVSource::Init(session, conduit, display);
}

void CAVSource_RTSP_TCP::OnStopRequested()
{
    if (!m_session)
        return;
    // The session knows whether the camera holds a session of ours, whatever
    // phase the source thread is in (it may have left the stream already);
    // the abort releases the receive (or connect) it may be blocked in and
    // keeps the session from connecting again.
    m_session->TearDownAndAbort();
}


void CAVSource_RTSP_TCP::RecvLoop()
{
    if (!m_session)
        return;
    m_session->ClearAbort();
    // A stop requested before this point has its abort undone above: the
    // stop flag, tested before every attempt, ends the loop then.
    bool played = false;
    int attempts = 0;
    bool ended = false;
    while (!StopRequested() && !ended) {
        Report(kStreamConnecting, NET_MSG_CONNECTING);
        m_playing = false;
        // Start runs only when Create returned 0; a failed Create counts as start 0. With -1 the
        // retry state is also reported at once, before the pause.
        int start = m_session->Create() == 0 ? m_session->Start() : 0;
        // A stop aborts the blocking Create and Start, so the result of an aborted attempt is not
        // acted on.
        if (StopRequested())
            break;
        if (start == 1) {
            played = true;
            // Retry loops straight to a new Create, with no pause and no attempt counted; End ends
            // the loop.
            ended = Play() == Outcome::End;
            continue;
        }
        if (start == -1)
            Report(kStreamRetrying, NET_MSG_RECONNECTING);
        // Before the first play, each failure counts: the tenth failed attempt ends the loop with
        // NET_MSG_STREAM_ENDED. Once a start returned 1, failures are retried every 500 ms without
        // limit.
        if (!played && ++attempts >= kMaxFirstAttempts) {
            ended = true;
            break;
        }
        if (WaitForStop(kRetryPauseMs))
            break;
        Report(kStreamRetrying, NET_MSG_RECONNECTING);
    }
    // Play's End paths can leave the display running, so it is stopped here.
    m_playing = false;
    StopDisplay();
    // Only an end the thread reached by itself is reported; after a stop, no message is sent.
    if (!StopRequested())
        Report(kStreamEnded, NET_MSG_STREAM_ENDED);
}

CAVSource_RTSP_TCP::Outcome CAVSource_RTSP_TCP::Play()
{
    m_playing = true;
    ApplySdp(m_session->Sdp(), m_connection);

    // The display is ready before the stream counts as connected: a set-up
    // that fails here ends the loop (state 4) and is never reported playing.
    if (!StartDisplay())
        return Outcome::End;
    const bool video = m_displayStarted;
    Report(kStreamPlaying, NET_MSG_CONNECTED);

    m_payloadType = m_connection->m_nPayloadType;
    // Example: H.264 with a display limit of 2 MiB gives 2 MiB instead of 8 MiB. A limit of 0 or
    // above 8 MiB keeps 8 MiB, and other payloads start from 1 MiB.
    size_t capacity = m_payloadType == kPayloadH264 ? kH264FrameBuffer : kOtherFrameBuffer;
    // A frame beyond the display's buffer is dropped anyway: the frame
    // buffer need not be larger.
    if (video && m_display->MaxFrameLength() > 0 && static_cast<size_t>(m_display->MaxFrameLength()) < capacity)
        capacity = static_cast<size_t>(m_display->MaxFrameLength());
    try {
        // The old buffer is freed before the new one is made, so two large buffers never exist at
        // once, and m_frameBufferBytes reads 0 while none exists.
        m_frames.reset();
        m_frameBufferBytes = 0;
        m_frames = std::make_unique<H264Depacketizer>(capacity);
    } catch (const std::bad_alloc&) {
        return Outcome::End;
    }
    m_frames->Reset();
    m_sequenceCheck.Reset();
    m_frameBufferBytes = m_frames->Capacity();

    const uint32_t now = kplat::TickCount();
    m_bitRate.Start(now);
    m_frameRate.Reset();
    // The reporter's start value adds the object's address to the tick count, so sources started
    // in the same tick differ.
    m_rtcp.Reset(now + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));

    // A failed allocation ends the loop like any other set-up failure.
    std::unique_ptr<uint8_t[]> packet(new (std::nothrow) uint8_t[kMaxInterleavedPayload]);
    if (!packet)
        return Outcome::End;
    for (;;) {
        int length = 0;
        int channel = m_session->RecvMediaTCP(packet.get(), &length);
        if (StopRequested())
            return Outcome::End;
        // A negative channel means the stream broke. The display is stopped before Retry, so the
        // next Play starts it again with the new SDP.
        if (channel < 0) {
            CSDKLog* log = CSDKLog::GetInstance();
            log->Print(LogText(kTextReconnect), log->GetTimeText(), m_connection->m_szIP);
            StopDisplay();
            return Outcome::Retry;
        }
        if (channel == kRtpChannel)
            OnRtp(packet.get(), length);
        else if (channel == kRtcpChannel)
            OnRtcp(packet.get(), length);
    }
}

void CAVSource_RTSP_TCP::OnRtp(const uint8_t* packet, int length)
{
    // A packet shorter than an RTP header is neither measured nor read.
    if (length < kRtpHeaderLength)
        return;
    const uint32_t now = kplat::TickCount();
    int32_t kbps = 0;
    // Only payload bytes are counted; Add returns true when a new rate is ready.
    if (m_bitRate.Add(static_cast<uint32_t>(length - kRtpHeaderLength), now, &kbps))
        m_connection->m_nBitRate = kbps;
    // The sequence number comes from header bytes 2 and 3 and the timestamp from bytes 4 to 7,
    // both big-endian.
    const uint16_t sequence = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
    m_rtcp.OnRtpSequence(sequence);
    // Other payloads only feed the meters and RTCP; nothing is assembled or displayed.
    if (m_payloadType != kPayloadH264)
        return;

    // A lost packet (the camera dropped it from its queue) costs the access
    // unit it belonged to, and the pictures after it wait for the next key
    // frame: they would refer to the lost one.
    const uint32_t timestamp = (uint32_t(packet[4]) << 24) | (uint32_t(packet[5]) << 16) | (uint32_t(packet[6]) << 8) |
                               packet[7];
    // With GapNewFrame the loss is marked and the packet is still pushed; GapSameFrame marks the
    // loss and drops the packet; BrokenFrame drops it without marking a new loss.
    switch (m_sequenceCheck.Check(sequence, timestamp)) {
    case RtpSequenceCheck::Verdict::InOrder:
        break;
    case RtpSequenceCheck::Verdict::GapNewFrame:
        m_frames->PacketsLost();
        break;
    case RtpSequenceCheck::Verdict::GapSameFrame:
        m_frames->PacketsLost();
        return;
    case RtpSequenceCheck::Verdict::BrokenFrame:
        return;
    }

    H264Depacketizer::Result result = m_frames->Push(packet, length);
    if (result != H264Depacketizer::Result::FrameReady && result != H264Depacketizer::Result::FrameSkipped)
        return;
    // Skipped frames count toward the frame rate but are never written.
    int32_t fps = 0;
    if (m_frameRate.Frame(now, &fps))
        m_connection->m_nRealFrameRate = fps;
    if (result != H264Depacketizer::Result::FrameReady)
        return;
    // Without a started display, written stays true when reported to the depacketizer.
    bool written = true;
    if (m_displayStarted)
        written = m_conduit->Write(m_frames->Frame(), static_cast<int>(m_frames->FrameLength()), 1, 0,
                                   m_frames->IsKeyFrame() ? 1 : 0);
    m_frames->FrameWritten(written);
}

void CAVSource_RTSP_TCP::OnRtcp(const uint8_t* packet, int length)
{
    // Each RTCP packet from the camera is answered at once with one report on the control
    // connection.
    m_rtcp.OnRtcpPacket(packet, length);
    uint8_t answer[kRtcpAnswerLength];
    m_rtcp.BuildAnswer(answer);
    int sent = m_session->SendControl(answer, kRtcpAnswerLength);
    if (sent < 0)
        m_session->SendData(sent);
}

} // namespace jxlpr
