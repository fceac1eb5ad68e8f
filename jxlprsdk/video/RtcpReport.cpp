#include "video/RtcpReport.h"

#include <cstring>

namespace jxlpr {

namespace {

void PutU32BE(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t GetU32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

} // namespace

void RtcpReporter::Reset(uint32_t ssrc)
{
    m_ssrc = ssrc;
    m_senderSsrc = 0;
    m_lastSrTimestamp = 0;
    m_extendedHighest = 0;
    m_wraps = 0;
    m_lastSequence = 0;
    m_sequenceAtLastSr = 0;
}

void RtcpReporter::OnRtcpPacket(const uint8_t* packet, int length)
{
    // The fields used end with the middle of the NTP time stamp (byte 13).
    if (!packet || length < 14 || packet[1] != kRtcpSenderReport)
        return;
    m_senderSsrc = GetU32BE(packet + 4);
    m_lastSrTimestamp = GetU32BE(packet + 10);
    if (m_lastSequence < m_sequenceAtLastSr)
        ++m_wraps;
    m_sequenceAtLastSr = m_lastSequence;
    m_extendedHighest = m_wraps * 65536u + m_lastSequence;
}

void RtcpReporter::BuildAnswer(uint8_t out[kRtcpAnswerLength]) const
{
    std::memset(out, 0, kRtcpAnswerLength);
    out[0] = '$';
    out[1] = 1;
    out[2] = 0;
    out[3] = kRtcpAnswerLength - 4;
    // Receiver report: version 2, one report block, type 201, 7 words after the first.
    out[4] = 0x81;
    out[5] = 0xC9;
    out[7] = 7;
    PutU32BE(out + 8, m_ssrc);
    PutU32BE(out + 12, m_senderSsrc);
    // Fraction and cumulative lost (16..19), jitter (24..27) and delay since
    // the last report (32..35) stay 0.
    PutU32BE(out + 20, m_extendedHighest);
    PutU32BE(out + 28, m_lastSrTimestamp);
    // Source description: version 2, one chunk, type 202, 7 words after the first.
    out[36] = 0x81;
    out[37] = 0xCA;
    out[39] = 7;
    PutU32BE(out + 40, m_ssrc);
    out[44] = 1; // CNAME
    out[45] = 4;
    std::memcpy(out + 46, "9527", 4);
}

} // namespace jxlpr
