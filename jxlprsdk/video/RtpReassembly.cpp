#include "video/RtpReassembly.h"

#include <algorithm>
#include <cstring>

#include "video/JpegEncoder.h"
#include "video/RtspSession.h"

namespace jxlpr {

namespace {

constexpr size_t kJpegMainHeader = 8;
constexpr size_t kJpegRestartHeader = 4;
constexpr size_t kJpegQuantHeader = 4;
constexpr size_t kJpegFrameBuffer = 0x400000;
constexpr size_t kOtherFrameBuffer = 0x200000;

class Writer {
public:
    explicit Writer(uint8_t* p) : m_begin(p), m_p(p) {}
    void Byte(int b) { *m_p++ = static_cast<uint8_t>(b); }
    void Word(int w)
    {
        Byte(w >> 8);
        Byte(w);
    }
    void Bytes(const uint8_t* p, size_t n)
    {
        std::memcpy(m_p, p, n);
        m_p += n;
    }
    void Skip(size_t n) { m_p += n; }
    uint8_t* Here() { return m_p; }
    size_t Size() const { return static_cast<size_t>(m_p - m_begin); }

private:
    uint8_t* m_begin;
    uint8_t* m_p;
};

bool StartsWithStartCode(const uint8_t* p, size_t n) { return n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1; }

// An I-VOP as the cameras send it: the coding type (top two bits of the fifth
// byte) is 0.
bool IsIntraVop(const uint8_t* p, size_t n) { return n >= 5 && (p[4] & 0xC0) == 0; }

} // namespace

size_t BuildJpegHeader(uint8_t* out, int type, int width, int height, const uint8_t* lumaTable,
                       const uint8_t* chromaTable, int restartInterval)
{
    Writer w(out);
    w.Word(0xFFD8);
    const uint8_t* tables[2] = {lumaTable, chromaTable};
    for (int id = 0; id < 2; ++id) {
        w.Word(0xFFDB);
        w.Word(2 + 1 + 64);
        w.Byte(id);
        w.Bytes(tables[id], 64);
    }
    if (restartInterval != 0) {
        w.Word(0xFFDD);
        w.Word(4);
        w.Word(restartInterval & 0xFFFF);
    }
    w.Word(0xFFC0);
    w.Word(2 + 6 + 3 * 3);
    w.Byte(8);
    w.Word(height & 0xFFFF);
    w.Word(width & 0xFFFF);
    w.Byte(3);
    // Types 0 and 64 (the same with restart markers) are 4:2:2, the others 4:2:0.
    w.Byte(0);
    w.Byte((type & 0x3F) == 0 ? 0x21 : 0x22);
    w.Byte(0);
    for (int id = 1; id <= 2; ++id) {
        w.Byte(id);
        w.Byte(0x11);
        w.Byte(1);
    }
    w.Skip(jpeg_detail::WriteStandardHuffmanSegments(w.Here()));
    w.Word(0xFFDA);
    w.Word(2 + 1 + 3 * 2 + 3);
    w.Byte(3);
    w.Byte(0);
    w.Byte(0x00);
    w.Byte(1);
    w.Byte(0x11);
    w.Byte(2);
    w.Byte(0x11);
    w.Byte(0);
    w.Byte(63);
    w.Byte(0);
    return w.Size();
}

void MakeRtpJpegTables(int q, uint8_t lumaTable[64], uint8_t chromaTable[64])
{
    int factor = std::min(std::max(q, 1), 99);
    int scale = factor < 50 ? 5000 / factor : 200 - factor * 2;
    uint8_t base[2][64];
    jpeg_detail::BaseQuantTableZigzag(0, base[0]);
    jpeg_detail::BaseQuantTableZigzag(1, base[1]);
    uint8_t* out[2] = {lumaTable, chromaTable};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i)
            out[t][i] = static_cast<uint8_t>(std::min(std::max((base[t][i] * scale + 50) / 100, 1), 255));
}

void RtpJpegPictureSize(uint8_t widthByte, uint8_t heightByte, int sdpWidth, int sdpHeight, int* width, int* height)
{
    // An SDP without a size cannot stand for the picture's size.
    if (sdpWidth > 0 && sdpHeight > 0 && widthByte == static_cast<uint8_t>((sdpWidth / 8) % 256)) {
        *width = sdpWidth;
        *height = sdpHeight;
        return;
    }
    *height = heightByte * 8;
    switch (widthByte) {
    case 68:
        *width = 2592;
        break;
    case 0:
        *width = 2048;
        break;
    case 152:
        *width = 3264;
        *height = 2464;
        break;
    default:
        *width = widthByte * 8;
        break;
    }
}

size_t RtpFrameAssembler::FrameCapacity(uint16_t payloadType)
{
    return payloadType == kPayloadJpeg ? kJpegFrameBuffer : kOtherFrameBuffer;
}

RtpFrameAssembler::RtpFrameAssembler(uint16_t payloadType, size_t capacity)
    : m_payloadType(payloadType), m_capacity(capacity ? capacity : FrameCapacity(payloadType))
{
    if (payloadType == kPayloadH264)
        m_h264 = std::make_unique<H264Depacketizer>(m_capacity);
    else
        m_frame.resize(m_capacity);
}

RtpFrameAssembler::~RtpFrameAssembler() = default;

void RtpFrameAssembler::SetPictureSize(int width, int height)
{
    m_sdpWidth = m_width = width;
    m_sdpHeight = m_height = height;
}

void RtpFrameAssembler::SetDecoderConfig(const uint8_t* config, size_t length)
{
    m_config.assign(config, config + length);
}

size_t RtpFrameAssembler::Length() const { return m_h264 ? m_h264->FrameLength() : m_length; }

bool RtpFrameAssembler::Append(const uint8_t* data, size_t length)
{
    if (m_overflow)
        return false;
    if (length > m_capacity - m_length) {
        m_overflow = true;
        return false;
    }
    std::memcpy(m_frame.data() + m_length, data, length);
    m_length += length;
    return true;
}

void RtpFrameAssembler::DropFrame()
{
    m_length = 0;
    m_overflow = false;
    m_jpegOpen = false;
}

bool RtpFrameAssembler::Deliver(const uint8_t* data, size_t length, bool key, bool complete, IRtpFrameSink* sink)
{
    RtpFrameInfo info;
    info.payloadType = m_payloadType;
    info.width = static_cast<uint16_t>(m_width);
    info.height = static_cast<uint16_t>(m_height);
    info.lastNalType = m_h264 ? m_h264->LastNalType() : 0;
    info.key = key;
    info.complete = complete;
    info.timestamp = m_timestamp;
    ++m_delivered;
    if (m_h264) {
        // The depacketiser keeps the write gate of H.264 streams: it passes
        // on only frames that may go to the display.
        bool written = sink ? sink->OnFrame(data, length, info, true) : false;
        m_h264->FrameWritten(written);
        return written;
    }
    bool toDisplay = m_writeEnable || (complete && key);
    bool written = sink ? sink->OnFrame(data, length, info, toDisplay) : false;
    if (toDisplay)
        m_writeEnable = written;
    return written;
}

void RtpFrameAssembler::FinishOnTimestamp(IRtpFrameSink* sink)
{
    if (m_h264) {
        H264Depacketizer::Result r = m_h264->Flush();
        if (r == H264Depacketizer::Result::FrameReady)
            Deliver(m_h264->Frame(), m_h264->FrameLength(), m_h264->IsKeyFrame(), false, sink);
        return;
    }
    if (m_length == 0 || m_overflow) {
        DropFrame();
        return;
    }
    if (m_payloadType == kPayloadMpeg4 && (!m_seenIntra || !StartsWithStartCode(m_frame.data(), m_length))) {
        DropFrame();
        return;
    }
    bool key = m_payloadType == kPayloadJpeg ? true : m_mpeg4Key;
    Deliver(m_frame.data(), m_length, key, false, sink);
    DropFrame();
}

bool RtpFrameAssembler::Push(const uint8_t* datagram, int length, IRtpFrameSink* sink)
{
    RtpPacketView packet;
    if (!datagram || !ParseRtpPacket(datagram, length, &packet) ||
        packet.payloadType != (m_rtpPayloadNumber >= 0 ? m_rtpPayloadNumber : m_payloadType)) {
        ++m_skipped;
        return false;
    }
    // Every packet of the stream counts for the sequence, even one too short
    // to carry anything. Beyond its RTP header a packet needs only what its
    // payload format needs (checked there): a picture may end one byte past
    // a packet boundary.
    const RtpSequenceCheck::Verdict order = m_sequenceCheck.Check(packet.sequence, packet.timestamp);
    if (order == RtpSequenceCheck::Verdict::GapNewFrame || order == RtpSequenceCheck::Verdict::GapSameFrame) {
        // A packet is missing or out of order: the frame being assembled may
        // lack its middle or its end. A packet of that same frame ends it and
        // the rest of it is skipped; a packet of a new frame begins that one
        // (a frame whose beginning was lost fails its own checks: JPEG
        // fragment offsets, the MPEG-4 start code, FU-A start bits).
        if (Length() > 0 || m_jpegOpen) {
            ++m_framesBroken;
            if (!m_h264)
                DropFrame();
        }
        // H.264 pictures after a lost one lack their reference: the stream
        // goes on from its next key frame.
        if (m_h264)
            m_h264->PacketsLost();
    }
    if (order == RtpSequenceCheck::Verdict::GapSameFrame || order == RtpSequenceCheck::Verdict::BrokenFrame) {
        ++m_skipped;
        return false;
    }
    if (m_haveTimestamp && packet.timestamp != m_timestamp && Length() > 0)
        FinishOnTimestamp(sink);
    if (m_haveTimestamp && packet.timestamp != m_timestamp && m_h264 == nullptr && m_overflow)
        DropFrame();
    m_timestamp = packet.timestamp;
    m_haveTimestamp = true;
    bool used = false;
    if (m_payloadType == kPayloadJpeg)
        used = PushJpeg(packet, sink);
    else if (m_payloadType == kPayloadMpeg4)
        used = PushMpeg4(packet, sink);
    else
        used = PushH264(packet, sink);
    if (!used)
        ++m_skipped;
    return used;
}

bool RtpFrameAssembler::PushH264(const RtpPacketView& packet, IRtpFrameSink* sink)
{
    H264Depacketizer::Result r = m_h264->PushPayload(packet.payload, packet.payloadLength);
    if (r == H264Depacketizer::Result::Ignored)
        return false;
    if (r == H264Depacketizer::Result::FrameReady)
        Deliver(m_h264->Frame(), m_h264->FrameLength(), m_h264->IsKeyFrame(), true, sink);
    return true;
}

bool RtpFrameAssembler::PushJpeg(const RtpPacketView& packet, IRtpFrameSink* sink)
{
    const uint8_t* p = packet.payload;
    const size_t n = static_cast<size_t>(packet.payloadLength);
    if (n == 0 && packet.marker && m_jpegOpen) {
        // The marker on a packet of its own, without payload, still ends
        // the picture begun.
        FinishJpeg(sink);
        return true;
    }
    if (n < kJpegMainHeader)
        return false;
    const uint32_t offset = (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    const uint8_t type = p[4];
    const uint8_t q = p[5];
    size_t pos = kJpegMainHeader;
    int restartInterval = 0;
    if (type >= 64 && type < 128) {
        if (n < pos + kJpegRestartHeader)
            return false;
        restartInterval = (p[pos] << 8) | p[pos + 1];
        pos += kJpegRestartHeader;
    } else if (type >= 128 || q == 0) {
        return false; // dynamically defined types and Q 0 are not assembled
    }

    if (offset == 0) {
        DropFrame();
        uint8_t tables[128];
        if (q >= 128) {
            // The tables travel in band, in the first fragment of the frame.
            if (n < pos + kJpegQuantHeader)
                return false;
            const uint8_t precision = p[pos + 1];
            const size_t tableLength = (size_t(p[pos + 2]) << 8) | p[pos + 3];
            pos += kJpegQuantHeader;
            if (tableLength == 0 && m_haveInBandTables && m_inBandQ == q && q != 255) {
                std::memcpy(tables, m_inBandTables, sizeof tables);
            } else if (precision == 0 && tableLength == 128 && n >= pos + tableLength) {
                std::memcpy(tables, p + pos, sizeof tables);
                std::memcpy(m_inBandTables, tables, sizeof tables);
                m_inBandQ = q;
                m_haveInBandTables = true;
                pos += tableLength;
            } else {
                return false;
            }
        } else {
            MakeRtpJpegTables(q, tables, tables + 64);
        }
        int width = 0;
        int height = 0;
        RtpJpegPictureSize(p[6], p[7], m_sdpWidth, m_sdpHeight, &width, &height);
        m_width = width;
        m_height = height;
        m_length = BuildJpegHeader(m_frame.data(), type, width, height, tables, tables + 64, restartInterval);
        m_jpegHeaderLength = m_length;
        m_jpegOpen = true;
    } else if (!m_jpegOpen || offset != m_length - m_jpegHeaderLength) {
        // A fragment of a frame whose beginning (or a middle part) was lost.
        DropFrame();
        return false;
    }
    Append(p + pos, n - pos);
    if (packet.marker)
        FinishJpeg(sink);
    return true;
}

void RtpFrameAssembler::FinishJpeg(IRtpFrameSink* sink)
{
    // The scan travels without its EOI marker (senders may keep it): a
    // frame leaves as a whole JPEG file.
    static const uint8_t kEoi[2] = {0xFF, 0xD9};
    if (m_length < m_jpegHeaderLength + 2 || std::memcmp(m_frame.data() + m_length - 2, kEoi, 2) != 0)
        Append(kEoi, sizeof kEoi);
    if (m_overflow) {
        DropFrame();
        return;
    }
    m_writeEnable = true;
    Deliver(m_frame.data(), m_length, true, true, sink);
    DropFrame();
}

bool RtpFrameAssembler::PushMpeg4(const RtpPacketView& packet, IRtpFrameSink* sink)
{
    // Any piece of a VOP, down to a single byte. An empty packet carries
    // none, but its marker ends the VOP all the same.
    if (packet.payloadLength > 0)
        Append(packet.payload, static_cast<size_t>(packet.payloadLength));
    else if (!packet.marker)
        return false;
    if (!packet.marker)
        return true;
    m_writeEnable = true;
    if (m_overflow || !StartsWithStartCode(m_frame.data(), m_length)) {
        DropFrame();
        return true;
    }
    m_mpeg4Key = IsIntraVop(m_frame.data(), m_length);
    if (!m_seenIntra) {
        if (!m_mpeg4Key) {
            DropFrame();
            return true;
        }
        // The decoder configuration goes in front of the first I-VOP.
        if (!m_config.empty()) {
            if (m_config.size() > m_capacity - m_length) {
                DropFrame();
                return true;
            }
            std::memmove(m_frame.data() + m_config.size(), m_frame.data(), m_length);
            std::memcpy(m_frame.data(), m_config.data(), m_config.size());
            m_length += m_config.size();
        }
        m_seenIntra = true;
    }
    Deliver(m_frame.data(), m_length, m_mpeg4Key, true, sink);
    DropFrame();
    return true;
}

} // namespace jxlpr
