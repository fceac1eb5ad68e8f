// CAVSource_RTSP_UDP: the video source of a connection whose transport is
// UDP. The source thread negotiates the stream (RTP and RTCP on UDP ports of
// their own) and reconnects; a second thread, CRTPVideoReceiver, receives the
// RTP datagrams, reassembles the frames (H.264, JPEG, MPEG-4) and writes them
// into the conduit for the display and into the open recordings.
//
// Datagrams are taken only from the camera's address. The source waits for
// the receiver without a time-out: the stream plays until a stop or until the
// receiver cannot receive (a receive error, or no datagram within the
// session's 5 s receive time-out), which tears the session down and starts a
// new attempt.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Sync.h"
#include "platform/WorkerThread.h"
#include "video/AVSource.h"
#include "video/RateMeter.h"
#include "video/RecordChannels.h"
#include "video/RtpReassembly.h"

namespace jxlpr {

// The authorised DESCRIBE was refused.
constexpr int NET_MSG_RTSP_FAILED = 5;
constexpr int kStreamAttempt = 1;
constexpr int kStreamAuthFailed = 5;

class CRTPVideoReceiver : public kplat::WorkerThread, private IRtpFrameSink {
public:
    // restart: set when the receiver ends because it cannot receive.
    CRTPVideoReceiver(CRtspSession* session, CIConduit* conduit, kplat::Event* restart, CRecordChannels* recorder,
                      NET_AVPlayer* connection);
    ~CRTPVideoReceiver() override;

    // Datagrams skipped: from another sender, too short, not assembled.
    uint64_t Skipped() const { return m_skipped.load(); }
    uint64_t Frames() const { return m_frames.load(); }

protected:
    void Thread() override;

private:
    bool OnFrame(const uint8_t* data, size_t length, const RtpFrameInfo& info, bool toDisplay) override;

    CRtspSession* m_session;
    CIConduit* m_conduit;
    kplat::Event* m_restart;
    CRecordChannels* m_recorder;
    NET_AVPlayer* m_connection;
    std::unique_ptr<RtpFrameAssembler> m_assembler;
    BitRateMeter m_bitRate;
    FrameRateMeter m_frameRate;
    std::vector<uint8_t> m_withConfig;
    std::atomic<uint64_t> m_skipped{0};
    std::atomic<uint64_t> m_frames{0};
};

class CAVSource_RTSP_UDP : public CAVSource {
public:
    explicit CAVSource_RTSP_UDP(NET_AVPlayer* connection);
    ~CAVSource_RTSP_UDP() override;

    int Init(CRtspSession* session, CIConduit* conduit, IVideoDisplay* display) override;
    void Uninit() override;
    bool IsPlaying() const { return m_playing.load(); }
    // The two recording channels of the stream.
    CRecordChannels& Record() { return *m_record; }
    // The current receiver's counters (0 without one).
    uint64_t ReceiverSkipped() const { return m_skippedTotal.load(); }

protected:
    void RecvLoop() override;
    void OnStopRequested() override;

private:
    struct StreamParameters {
        int frameRate = 0;
        int height = 0;
        int width = 0;
        uint16_t payloadType = 0;
        bool operator!=(const StreamParameters& o) const
        {
            return frameRate != o.frameRate || height != o.height || width != o.width || payloadType != o.payloadType;
        }
    };
    StreamParameters CurrentParameters() const;
    void EndReceiver();

    CRtspSession* m_session = nullptr;
    std::unique_ptr<CRecordChannels> m_record;
    std::unique_ptr<CRTPVideoReceiver> m_receiver;
    // Set by the receiver when it cannot receive, and by a stop request.
    kplat::Event m_wake{false, false};
    std::atomic<bool> m_playing{false};
    std::atomic<uint64_t> m_skippedTotal{0};
};

} // namespace jxlpr
