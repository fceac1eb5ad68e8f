// The receiver's answer to the camera's RTCP packets on the interleaved
// connection: a receiver report with one report block and a source
// description with the CNAME "9527": 64 bytes of RTCP, which the interleave
// header announces, 68 with it.
#pragma once

#include <cstdint>

namespace jxlpr {

constexpr int kRtcpAnswerLength = 68;
constexpr uint8_t kRtcpSenderReport = 200;

class RtcpReporter {
public:
    // ssrc: this stream's own synchronisation source.
    explicit RtcpReporter(uint32_t ssrc = 0) { Reset(ssrc); }

    // Starts a new stream: no sender report and no sequence numbers yet.
    void Reset(uint32_t ssrc);
    // Notes the sequence number of each received RTP packet.
    void OnRtpSequence(uint16_t sequence) { m_lastSequence = sequence; }
    // Takes the report fields from a sender report; other packets change
    // nothing. length is the RTCP packet's length without interleave header.
    void OnRtcpPacket(const uint8_t* packet, int length);
    // Writes the 68-byte interleaved answer (channel 1).
    void BuildAnswer(uint8_t out[kRtcpAnswerLength]) const;

    uint32_t Ssrc() const { return m_ssrc; }
    uint32_t ExtendedHighestSequence() const { return m_extendedHighest; }

private:
    uint32_t m_ssrc = 0;
    uint32_t m_senderSsrc = 0;
    uint32_t m_lastSrTimestamp = 0;
    uint32_t m_extendedHighest = 0;
    uint32_t m_wraps = 0;
    uint16_t m_lastSequence = 0;
    uint16_t m_sequenceAtLastSr = 0;
};

} // namespace jxlpr
