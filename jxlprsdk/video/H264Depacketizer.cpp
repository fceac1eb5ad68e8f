#include "video/H264Depacketizer.h"

#include <cstring>

namespace jxlpr {

bool ParseRtpPacket(const uint8_t* packet, int length, RtpPacketView* view)
{
    if (!packet || length < kRtpHeaderLength || (packet[0] >> 6) != 2)
        return false;
    int offset = kRtpHeaderLength + 4 * (packet[0] & 0x0F);
    if ((packet[0] & 0x10) != 0) {
        if (offset + 4 > length)
            return false;
        offset += 4 + 4 * ((packet[offset + 2] << 8) | packet[offset + 3]);
    }
    int end = length;
    if ((packet[0] & 0x20) != 0) {
        int padding = packet[length - 1];
        if (padding == 0 || padding > length)
            return false;
        end -= padding;
    }
    if (offset > end)
        return false;
    view->sequence = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
    view->timestamp = (uint32_t(packet[4]) << 24) | (uint32_t(packet[5]) << 16) | (uint32_t(packet[6]) << 8) | packet[7];
    view->payloadType = packet[1] & 0x7F;
    view->marker = (packet[1] & 0x80) != 0;
    view->payload = packet + offset;
    view->payloadLength = end - offset;
    return true;
}

RtpSequenceCheck::Verdict RtpSequenceCheck::Check(uint16_t sequence, uint32_t timestamp)
{
    const bool gap = m_haveSequence && sequence != static_cast<uint16_t>(m_sequence + 1);
    m_sequence = sequence;
    m_haveSequence = true;
    const bool sameFrame = m_haveTimestamp && timestamp == m_timestamp;
    if (gap && sameFrame) {
        m_skipBroken = true;
        return Verdict::GapSameFrame;
    }
    if (m_skipBroken && sameFrame)
        return Verdict::BrokenFrame;
    m_skipBroken = false;
    m_timestamp = timestamp;
    m_haveTimestamp = true;
    return gap ? Verdict::GapNewFrame : Verdict::InOrder;
}

H264Depacketizer::H264Depacketizer(size_t capacity)
    : m_frame(new uint8_t[capacity]), m_capacity(capacity), m_limit(capacity)
{
}

void H264Depacketizer::Reset()
{
    Discard();
    m_writeEnable = true;
    m_key = false;
    m_overflow = false;
}

void H264Depacketizer::Discard()
{
    m_length = 0;
    m_unitOpen = false;
}

void H264Depacketizer::SetFrameLimit(size_t limit) { m_limit = limit < m_capacity ? limit : m_capacity; }

bool H264Depacketizer::Append(const uint8_t* data, size_t length)
{
    if (m_overflow)
        return false;
    if (m_length + length > m_limit) {
        // The unit stays open: its fragments are discarded with it.
        m_overflow = true;
        m_length = 0;
        return false;
    }
    std::memcpy(m_frame.get() + m_length, data, length);
    m_length += length;
    return true;
}

bool H264Depacketizer::AppendStartCode(uint8_t header)
{
    const uint8_t unit[5] = {0, 0, 0, 1, header};
    return Append(unit, sizeof unit);
}

H264Depacketizer::Result H264Depacketizer::Complete(uint8_t lastType)
{
    if (m_overflow) {
        // The whole access unit is lost; the pictures after it would refer
        // to it, so wait for the next key frame or sequence parameter set.
        m_overflow = false;
        Discard();
        m_writeEnable = false;
        return Result::FrameDropped;
    }
    if (m_length == 0) {
        // An end fragment with nothing before it: there is no frame.
        return Result::None;
    }
    m_key = lastType == kNalIdr;
    if (!m_writeEnable && !m_key) {
        Discard();
        return Result::FrameSkipped;
    }
    return Result::FrameReady;
}

void H264Depacketizer::FrameWritten(bool written)
{
    m_writeEnable = written;
    Discard();
    m_key = false;
}

void H264Depacketizer::PacketsLost()
{
    // The access unit lacks a part: the pictures after it would refer to
    // what is missing.
    Discard();
    m_overflow = false;
    m_key = false;
    m_writeEnable = false;
}

H264Depacketizer::Result H264Depacketizer::Flush()
{
    if (m_length == 0 && !m_overflow)
        return Result::None;
    return Complete(m_lastType);
}

H264Depacketizer::Result H264Depacketizer::Push(const uint8_t* packet, int length)
{
    RtpPacketView view;
    if (!ParseRtpPacket(packet, length, &view))
        return Result::Ignored;
    return PushPayload(view.payload, view.payloadLength);
}

H264Depacketizer::Result H264Depacketizer::PushPayload(const uint8_t* payload, int length)
{
    if (!payload || length < 1)
        return Result::Ignored;
    uint8_t header = payload[0];
    uint8_t type = header & 0x1F;
    if (type >= 1 && type <= 23) {
        if (length < 2 && type != kNalEndOfSequence && type != kNalEndOfStream)
            return Result::Ignored;
        if (type == kNalSps) {
            // A sequence parameter set begins a new access unit: whatever
            // overflowed before it is over, and the gate opens again.
            m_writeEnable = true;
            m_overflow = false;
        }
        // A unit of its own: an FU-A unit still open lost its end mark.
        m_unitOpen = false;
        m_lastType = type;
        if (AppendStartCode(header))
            Append(payload + 1, static_cast<size_t>(length - 1));
        if (type == kNalSlice || type == kNalIdr)
            return Complete(type);
        return Result::None;
    }
    if (type == kNalFuA) {
        if (length < 2)
            return Result::Ignored;
        uint8_t fu = payload[1];
        uint8_t fragmentType = fu & 0x1F;
        if ((fu & 0x80) != 0) {
            m_unitOpen = true;
            m_unitType = fragmentType;
            AppendStartCode(static_cast<uint8_t>((header & 0xE0) | fragmentType));
        } else if (!m_unitOpen || fragmentType != m_unitType) {
            // A fragment of a unit whose start fragment never arrived: it
            // is no unit, and the access unit it belonged to is lost.
            PacketsLost();
            return Result::None;
        }
        m_lastType = fragmentType;
        Append(payload + 2, static_cast<size_t>(length - 2));
        if ((fu & 0x40) != 0) {
            m_unitOpen = false;
            return Complete(fragmentType);
        }
        return Result::None;
    }
    return Result::Ignored;
}

} // namespace jxlpr
