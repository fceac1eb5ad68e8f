// CAVSource: the video source thread of one camera connection.
//
// It plays the camera's RTSP stream with RTP interleaved on the control
// connection (CAVSource_RTSP_TCP), assembles H.264 access units (a packet
// lost on the way costs its access unit and the pictures up to the next key
// frame), writes them into the frame conduit for the display, answers the
// camera's RTCP with receiver reports, measures bit rate and frame rate,
// keeps the connection's stream state current and reports the connection
// messages.
// After the stream has played once, a lost stream is tried again without
// limit; before that, a bounded number of attempts.
//
// Stopping sends TEARDOWN, aborts the session (which releases the blocked
// receive at once) and joins the thread; the thread is never killed and the
// objects it uses outlive it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/WorkerThread.h"
#include "video/H264Depacketizer.h"
#include "video/RateMeter.h"
#include "video/RtcpReport.h"

namespace jxlpr {

class NET_AVPlayer;
class CRtspSession;
class CIConduit;
struct SdpInfo;
struct RtspTarget;

// What the source drives on the connection's display thread.
class IVideoDisplay {
public:
    virtual ~IVideoDisplay() = default;
    // Non-zero when the decoder for the connection's payload is open.
    virtual int OpenDecoder() = 0;
    // Starts the display thread: 0 on success.
    virtual int StartDisplay() = 0;
    // Stops the display thread and waits for it.
    virtual void StopDisplay() = 0;
    virtual void CloseDecoder() = 0;
    // The largest frame the display reads (its frame buffer).
    virtual int MaxFrameLength() const = 0;
};

// The stream states of NET_AVPlayer::m_nStreamState.
enum StreamState : int {
    kStreamPlaying = 0,
    kStreamRetrying = 2,
    kStreamConnecting = 3,
    kStreamEnded = 4,
};

// The session's target from the connection: address, RTSP port, user name,
// password and transport.
RtspTarget RtspTargetOf(const NET_AVPlayer& connection);

// Writes what the SDP said into the connection: payload type, picture size
// and frame rate (when the SDP had them), MPEG-4 decoder configuration.
void ApplySdp(const SdpInfo& sdp, NET_AVPlayer* connection);

class CAVSource : public kplat::WorkerThread {
public:
    explicit CAVSource(NET_AVPlayer* connection);
    ~CAVSource() override;

    // Takes the connection's stream objects (not owned). Returns 1.
    virtual int Init(CRtspSession* session, CIConduit* conduit, IVideoDisplay* display);
    // Frees the frame buffer.
    virtual void Uninit();
    // Starts the source thread.
    bool Start();
    // Ends the thread (see the class comment) and waits for it.
    virtual void Stop();

protected:
    void Thread() override { RecvLoop(); }
    virtual void RecvLoop() = 0;
    // Writes the stream state, then sends the message.
    void Report(int state, int message);
    // Unless the connection is without video (or has no display), opens the
    // decoder, starts the display thread and empties the conduit: false when
    // that fails (nothing is left started then).
    bool StartDisplay();
    // Stops the display thread and closes the decoder when they were started.
    void StopDisplay();

    NET_AVPlayer* m_connection;
    CIConduit* m_conduit = nullptr;
    IVideoDisplay* m_display = nullptr;
    bool m_displayStarted = false;
    std::unique_ptr<H264Depacketizer> m_frames;
};

class CAVSource_RTSP_TCP : public CAVSource {
public:
    // Attempts before the stream has played once; then the loop ends with
    // NET_MSG_STREAM_ENDED.
    static constexpr int kMaxFirstAttempts = 10;
    static constexpr uint32_t kRetryPauseMs = 500;

    explicit CAVSource_RTSP_TCP(NET_AVPlayer* connection);
    ~CAVSource_RTSP_TCP() override;

    int Init(CRtspSession* session, CIConduit* conduit, IVideoDisplay* display) override;
    bool IsPlaying() const { return m_playing.load(); }
    // The frame buffer of the stream being played, in bytes (0 before one).
    size_t FrameBufferBytes() const { return m_frameBufferBytes.load(); }

protected:
    void RecvLoop() override;
    void OnStopRequested() override;

private:
    enum class Outcome { Retry, End };

    // Starts the display and receives until the stream breaks or a stop.
    Outcome Play();
    void OnRtp(const uint8_t* packet, int length);
    void OnRtcp(const uint8_t* packet, int length);

    CRtspSession* m_session = nullptr;
    std::atomic<bool> m_playing{false};
    std::atomic<size_t> m_frameBufferBytes{0};
    uint16_t m_payloadType = 0;
    BitRateMeter m_bitRate;
    FrameRateMeter m_frameRate;
    RtcpReporter m_rtcp;
    // A gap in the sequence numbers costs the access unit it falls in.
    RtpSequenceCheck m_sequenceCheck;
};

} // namespace jxlpr
