// Assembly of H.264 access units from RTP packets (RFC 6184 packetisation,
// single NAL units and FU-A fragments) into Annex B byte streams.
//
// Every NAL unit is written behind a 00 00 00 01 start code. Parameter sets
// and SEI stay in the frame in front of the picture that follows; a picture
// slice (type 1 or 5) or the last fragment of an FU-A completes the frame.
// STAP-A, FU-B and the other aggregation types are ignored. The RTP marker
// bit ends nothing here, so a marker packet without payload is ignored too.
//
// FU-A fragments belong to a unit only from its start fragment on: a middle
// or end fragment without one (its start was lost, or it is of another type
// than the unit begun) means the unit is lost, and with it the access unit
// being assembled, as when packets were lost inside it (PacketsLost).
//
// The depacketiser also keeps the write gate of the video source: after a
// frame that could not be delivered (a full conduit, or a frame larger than
// the reader can take) frames are passed on again only from the next key
// frame or sequence parameter set, so the decoder never gets pictures whose
// references are missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace jxlpr {

constexpr int kRtpHeaderLength = 12;

enum : uint8_t {
    kNalSlice = 1,
    kNalIdr = 5,
    kNalSps = 7,
    kNalEndOfSequence = 10,
    kNalEndOfStream = 11,
    kNalStapA = 24,
    kNalFuA = 28,
};

// The parts of an RTP packet the video source uses. The payload begins after
// the fixed header, the CSRC list and a header extension and ends before any
// padding.
struct RtpPacketView {
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint8_t payloadType = 0;
    bool marker = false;
    const uint8_t* payload = nullptr;
    int payloadLength = 0;
};

// false for packets shorter than the fixed header, of another RTP version,
// or whose CSRC list, extension or padding do not fit the packet.
bool ParseRtpPacket(const uint8_t* packet, int length, RtpPacketView* view);

// Follows the sequence numbers of one RTP stream. A packet that does not
// follow the one before (packets were lost, or came out of order) breaks the
// frame being assembled. When it carries that frame's time stamp it belongs
// to the broken frame: it and the rest of that frame are skipped; otherwise
// it begins a new frame.
class RtpSequenceCheck {
public:
    enum class Verdict {
        InOrder,      // follows the packet before
        GapNewFrame,  // packets before it are missing; it begins a new frame
        GapSameFrame, // packets before it are missing; skip it and the rest of its frame
        BrokenFrame,  // skip: the rest of a frame that lost packets
    };
    Verdict Check(uint16_t sequence, uint32_t timestamp);
    // Starts a new stream.
    void Reset() { *this = RtpSequenceCheck(); }

private:
    bool m_haveSequence = false;
    uint16_t m_sequence = 0;
    // The time stamp of the last packet that was not skipped.
    bool m_haveTimestamp = false;
    uint32_t m_timestamp = 0;
    bool m_skipBroken = false;
};

class H264Depacketizer {
public:
    enum class Result {
        None,          // consumed; the frame is not complete yet
        Ignored,       // not assembled (shorter than its unit needs, unsupported NAL type, not H.264)
        FrameReady,    // a frame is complete and should be written (Frame(), FrameLength(), IsKeyFrame())
        FrameSkipped,  // a frame completed but the write gate is closed; it was discarded
        FrameDropped,  // a frame grew beyond the limit and was discarded
    };

    // capacity: the frame buffer, the largest frame the source passes on.
    // It is not filled: its pages are touched only as frames reach them.
    explicit H264Depacketizer(size_t capacity);
    size_t Capacity() const { return m_capacity; }

    // Starts a new stream: empties the frame, opens the write gate.
    void Reset();
    // The largest frame that is passed on (the reader's buffer); frames
    // beyond it (or beyond the capacity) are dropped whole.
    void SetFrameLimit(size_t limit);
    size_t FrameLimit() const { return m_limit; }

    // Feeds one RTP packet of an H.264 stream.
    Result Push(const uint8_t* packet, int length);
    // Feeds the payload of an RTP packet (from the NAL unit header on). A
    // single unit needs its header, and one byte after it unless it is an end
    // of sequence or of stream (every other unit's RBSP ends with a stop
    // bit); an FU-A fragment needs its indicator and FU header.
    Result PushPayload(const uint8_t* payload, int length);
    // Ends the frame being assembled as it stands (its last unit was lost or
    // carried no end mark): as a completing unit would, or None when no
    // unit is buffered.
    Result Flush();
    // Packets of the stream were lost (a gap in the sequence numbers): the
    // frame being assembled is dropped with the unit it was in, and frames
    // pass again from the next key frame or sequence parameter set.
    void PacketsLost();
    // The type of the last NAL unit appended.
    uint8_t LastNalType() const { return m_lastType; }

    const uint8_t* Frame() const { return m_frame.get(); }
    size_t FrameLength() const { return m_length; }
    bool IsKeyFrame() const { return m_key; }
    // Reports whether the frame of the last FrameReady was written (the write
    // gate takes the result) and empties the frame buffer.
    void FrameWritten(bool written);
    bool WriteEnabled() const { return m_writeEnable; }

private:
    bool Append(const uint8_t* data, size_t length);
    bool AppendStartCode(uint8_t header);
    Result Complete(uint8_t lastType);
    // Empties the frame; no unit is open.
    void Discard();

    std::unique_ptr<uint8_t[]> m_frame;
    size_t m_capacity;
    size_t m_length = 0;
    size_t m_limit;
    bool m_writeEnable = true;
    bool m_key = false;
    // The frame overflowed: its remaining NAL units are discarded up to the
    // unit that would have completed it.
    bool m_overflow = false;
    uint8_t m_lastType = 0;
    // An FU-A start fragment of this type began a unit that has not ended.
    bool m_unitOpen = false;
    uint8_t m_unitType = 0;
};

} // namespace jxlpr
