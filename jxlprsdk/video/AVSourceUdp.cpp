/*
 * Plays a UDP RTSP stream with two threads. The source thread's RecvLoop creates and starts the
 * session, applies the SDP, starts the display and launches a CRTPVideoReceiver, then sleeps on
 * m_wake until the receiver gives up or a stop sets it. The receiver reads datagrams, measures bit
 * rate and feeds an RtpFrameAssembler, which calls back OnFrame on the receiver's thread with each
 * frame for the conduit and the recording channels. When a receiver ends, its skip count is added
 * to the source's total before it is destroyed.
 */
#include "video/AVSourceUdp.h"

#include <cstring>
#include <new>

#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"
#include "video/BufferConduit.h"
#include "video/RtspSession.h"

namespace jxlpr {

namespace {

constexpr int kMaxDatagram = 4096;
// A failed attempt pauses 10 × 100 ms = 1 s, cut short by a stop.
constexpr int kRetryPauses = 10;
constexpr uint32_t kRetryPauseMs = 100;

} // namespace

// ---- CRTPVideoReceiver -------------------------------------------------------------

CRTPVideoReceiver::CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, kplat::Event* restart,
                                     CRecordChannels* recorder, NET_AVPlayer* connection)
    : m_session(session), m_conduit(conduit), m_restart(restart), m_recorder(recorder), m_connection(connection)
{
}

CRTPVideoReceiver::~CRTPVideoReceiver() { Stop(); }

void CRTPVideoReceiver::Thread()
{
    std::unique_ptr<uint8_t[]> datagram(new (std::nothrow) uint8_t[kMaxDatagram]);
    try {
        m_assembler = std::make_unique<RtpFrameAssembler>(m_connection->m_nPayloadType);
    } catch (const std::bad_alloc&) {
        m_assembler.reset();
    }
    // Either failed allocation sets the restart event; otherwise the source thread, waiting on it
    // without a time-out, would never start a new connection.
    if (!datagram || !m_assembler) {
        m_restart->Set();
        return;
    }
    // The assembler is set up from what ApplySdp wrote into the connection before this thread
    // started.
    m_assembler->SetPictureSize(m_connection->m_nVideoWidth, m_connection->m_nVideoHeight);
    m_assembler->SetRtpPayloadNumber(m_session->Sdp().rtpPayloadNumber);
    if (m_connection->m_nPayloadType == kPayloadMpeg4 && m_connection->m_nDecoderConfigLen > 0)
        m_assembler->SetDecoderConfig(m_connection->m_DecoderConfig,
                                      static_cast<size_t>(m_connection->m_nDecoderConfigLen));
    // The camera address is read once, and every datagram's sender is compared with it.
    const std::string camera = m_session->CameraAddress();
    m_bitRate.Start(kplat::TickCount());
    m_frameRate.Reset();
    while (!StopRequested()) {
        bool timedOut = false;
        int n = m_session->RecvVideo(datagram.get(), &timedOut);
        if (StopRequested())
            break;
        // An n of 0 without a time-out is not a restart; it falls to the length check below and is
        // skipped.
        if (n < 0 || (n == 0 && timedOut)) {
            // A receive error, or no datagram within the receive time-out:
            // the source tears the session down and connects again.
            m_restart->Set();
            return;
        }
        // A datagram needs no more than an RTP header here: what its
        // payload must hold is the assembler's to check.
        if (n < kRtpHeaderLength || m_session->PeerIp() != camera) {
            m_skipped.fetch_add(1);
            continue;
        }
        int32_t kbps = 0;
        if (m_bitRate.Add(static_cast<uint32_t>(n - kRtpHeaderLength), kplat::TickCount(), &kbps))
            m_connection->m_nBitRate = kbps;
        // Push returns false for a datagram it could not use; frames it completes come back
        // through OnFrame before it returns.
        if (!m_assembler->Push(datagram.get(), n, this))
            m_skipped.fetch_add(1);
    }
}

bool CRTPVideoReceiver::OnFrame(const uint8_t* data, size_t length, const RtpFrameInfo& info, bool toDisplay)
{
    // Every frame is counted, but only complete ones feed the frame rate.
    m_frames.fetch_add(1);
    if (info.complete) {
        int32_t fps = 0;
        if (m_frameRate.Frame(kplat::TickCount(), &fps))
            m_connection->m_nRealFrameRate = fps + 1;
    }
    bool written = false;
    if (toDisplay && m_conduit)
        written = m_conduit->Write(data, static_cast<int>(length), 1, 0, info.key ? 1 : 0);
    if (m_recorder) {
        FrameRecord record{};
        record.payloadType = info.payloadType;
        record.width = info.width;
        record.height = info.height;
        record.nalType = info.lastNalType;
        record.keyFrame = info.key ? 1 : 0;
        record.kind = 0;
        record.timestamp = info.timestamp;
        // starts is true for a key frame that arrives while a recording channel is open but not
        // yet started.
        const bool starts = info.key && ((m_recorder->IsOpen1() && !m_recorder->IsStarted1()) ||
                                         (m_recorder->IsOpen2() && !m_recorder->IsStarted2()));
        const size_t configLength = static_cast<size_t>(m_connection->m_nDecoderConfigLen);
        // Example: a 20-byte configuration and a 5000-byte key frame not beginning with it give a
        // 5020-byte buffer, configuration first. A frame that already begins with it is passed as
        // it is.
        if (starts && info.payloadType == kPayloadMpeg4 && configLength > 0 &&
            (length < configLength || std::memcmp(data, m_connection->m_DecoderConfig, configLength) != 0)) {
            // A recording of MPEG-4 begins with the decoder configuration.
            m_withConfig.assign(m_connection->m_DecoderConfig, m_connection->m_DecoderConfig + configLength);
            m_withConfig.insert(m_withConfig.end(), data, data + length);
            m_recorder->OnFrame(m_withConfig.data(), m_withConfig.size(), record);
        } else {
            m_recorder->OnFrame(data, length, record);
        }
    }
    return written;
}

// ---- CAVSource_RTSP_UDP ----------------------------------------------------------

CAVSource_RTSP_UDP::CAVSource_RTSP_UDP(NET_AVPlayer* connection) : CAVSource(connection)
{
    // The format callback reads the connection each time it is called, so it returns the current
    // stream's SDP values; record messages pass the path to the connection's message function.
    m_record = std::make_unique<CRecordChannels>(
        [connection] {
            RecordFormat format;
            format.payloadType = connection->m_nPayloadType;
            format.width = connection->m_nVideoWidth;
            format.height = connection->m_nVideoHeight;
            format.frameRate = connection->m_nFrameRate;
            return format;
        },
        [connection](int message, const char* path) { connection->CallMsgFun(message, const_cast<char*>(path)); });
}

// The destructor stops and joins here, while this class's members still exist.
CAVSource_RTSP_UDP::~CAVSource_RTSP_UDP() { Stop(); }

int CAVSource_RTSP_UDP::Init(CRtspSession* session, CIConduit* conduit, IVideoDisplay* display)
{
    m_session = session;
    CAVSource::Init(session, conduit, display);
    // Unlike the TCP source, Init fails without a session.
    return m_session ? 1 : 0;
}

void CAVSource_RTSP_UDP::Uninit()
{
    m_receiver.reset();
    CAVSource::Uninit();
}

void CAVSource_RTSP_UDP::OnStopRequested()
{
    // m_wake is set first, so a source thread waiting on the receiver wakes even when there is no
    // session.
    m_wake.Set();
    if (!m_session)
        return;
    // TEARDOWN whenever the camera holds a session of ours (the session
    // knows, whatever phase this thread is in); the abort releases the
    // receiver's receive and a connect or request in progress.
    m_session->TearDownAndAbort();
}

CAVSource_RTSP_UDP::StreamParameters CAVSource_RTSP_UDP::CurrentParameters() const
{
    StreamParameters p;
    p.frameRate = m_connection->m_nFrameRate;
    p.height = m_connection->m_nVideoHeight;
    p.width = m_connection->m_nVideoWidth;
    p.payloadType = m_connection->m_nPayloadType;
    return p;
}

// The receiver is joined before its counter is read, so the total includes every datagram it
// skipped.
void CAVSource_RTSP_UDP::EndReceiver()
{
    if (!m_receiver)
        return;
    m_receiver->Stop();
    m_skippedTotal.fetch_add(m_receiver->Skipped());
    m_receiver.reset();
}

void CAVSource_RTSP_UDP::RecvLoop()
{
    if (!m_session)
        return;
    m_session->ClearAbort();
    bool played = false;
    StreamParameters previous;
    while (!StopRequested()) {
        // Reset on each attempt, so a signal left from the previous receiver does not end the next
        // wait at once.
        m_wake.Reset();
        // State 1 is written without a message; a message comes only with the attempt's outcome.
        m_connection->m_nStreamState = kStreamAttempt;
        int start = m_session->Create() == 0 ? m_session->Start() : 0;
        if (StopRequested())
            break;
        // A start of -1 reports state 5 first. Every failed start then pauses and reports state 2
        // with NET_MSG_RECONNECTING.
        if (start == -1)
            Report(kStreamAuthFailed, NET_MSG_RTSP_FAILED);
        if (start != 1) {
            if (WaitForStop(kRetryPauses * kRetryPauseMs))
                break;
            Report(kStreamRetrying, NET_MSG_RECONNECTING);
            continue;
        }
        ApplySdp(m_session->Sdp(), m_connection);
        // A display that cannot be set up ends the loop, and the stream is never reported playing.
        if (!StartDisplay())
            break;
        Report(kStreamPlaying, NET_MSG_CONNECTED);
        StreamParameters now = CurrentParameters();
        // Example: a reconnect whose SDP changes width from 1920 to 1280 closes the recordings
        // before frames of the new size reach them; the first connection closes nothing.
        if (played && now != previous)
            m_record->CloseOnFormatChange();
        previous = now;
        played = true;
        m_playing = true;
        try {
            m_receiver = std::make_unique<CRTPVideoReceiver>(m_session, m_conduit, &m_wake, m_record.get(),
                                                            m_connection);
        } catch (const std::bad_alloc&) {
            break;
        }
        if (!m_receiver->Start())
            break;
        // Blocks without a time-out until m_wake is set.
        m_wake.Wait(kplat::kInfinite);
        if (StopRequested())
            break;
        // The receiver could not receive: start again.
        m_record->PauseOpenChannels();
        EndReceiver();
        m_playing = false;
        m_session->TearDown();
        m_session->Close();
        StopDisplay();
    }
    EndReceiver();
    m_playing = false;
    // Closing the connection does not end the camera's session over UDP: a
    // session the stopping thread has not torn down yet (this thread left
    // first) is torn down here.
    m_session->TearDownTCP();
    m_session->Close();
    StopDisplay();
    // After an exit not caused by a stop (display, allocation or receiver start failure), the
    // state returns to connecting; after a stop, nothing is reported.
    if (!StopRequested())
        Report(kStreamConnecting, NET_MSG_CONNECTING);
}

} // namespace jxlpr
