// Frame reassembly of RTP streams received over UDP: H.264 (single NAL units
// and FU-A, RFC 6184), JPEG (RFC 2435, with the JPEG header rebuilt in front
// of the scan data and EOI after it) and MPEG-4 visual (payload after the
// RTP header).
//
// A frame ends when the RTP time stamp changes (the frame that was being
// assembled is delivered first), or with the unit, fragment or marker bit
// that completes it. Every append is bounded by the frame buffer: a frame
// that would outgrow it is dropped whole. A packet whose sequence number does
// not follow the one before (a lost packet, or one out of order) drops the
// frame being assembled and the rest of its own frame; after that an H.264
// stream goes on from its next key frame. The marker bit ends a JPEG or
// MPEG-4 frame also on a packet without payload. Packets that cannot be
// assembled (too short, unknown unit types, missing JPEG headers, another
// payload type) are skipped; the stream goes on with the next packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/H264Depacketizer.h"

namespace jxlpr {

// ---- RFC 2435 JPEG header --------------------------------------------------

// The longest header BuildJpegHeader writes.
constexpr size_t kMaxRebuiltJpegHeader = 1024;

// The JPEG header a receiver puts in front of RTP/JPEG scan data: SOI, two
// DQT segments (tables in zigzag order as received), DRI when
// restartInterval is not 0, SOF0 (8-bit, three components 0, 1, 2; luma
// sampled 2x1 for type 0 and 64, 2x2 otherwise), the four Annex K Huffman
// tables and SOS. out holds kMaxRebuiltJpegHeader bytes; returns the length.
size_t BuildJpegHeader(uint8_t* out, int type, int width, int height, const uint8_t* lumaTable,
                       const uint8_t* chromaTable, int restartInterval);

// The quantisation tables (zigzag order) that RFC 2435 derives from a Q value
// of 1..99 (out-of-band tables; values beyond are clamped).
void MakeRtpJpegTables(int q, uint8_t lumaTable[64], uint8_t chromaTable[64]);

// The picture size of an RTP/JPEG frame: the SDP size when the SDP has one
// and the width byte matches it, else the bytes x 8, with three width bytes standing for sizes
// the byte cannot hold (68: 2,592; 0: 2,048; 152: 3,264 x 2,464).
void RtpJpegPictureSize(uint8_t widthByte, uint8_t heightByte, int sdpWidth, int sdpHeight, int* width,
                        int* height);

// ---- Reassembly ------------------------------------------------------------

// What is known about one finished frame (the record handed to recordings).
struct RtpFrameInfo {
    uint16_t payloadType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t lastNalType = 0; // H.264
    bool key = false;
    // Ended by its completing unit, fragment or marker bit (not by the next
    // time stamp); such frames count for the frame rate.
    bool complete = false;
    uint32_t timestamp = 0;
};

class IRtpFrameSink {
public:
    virtual ~IRtpFrameSink() = default;
    // A finished frame. toDisplay: it should be written to the display's
    // conduit; the result (whether it was written) opens or closes the
    // write gate. Recordings take every frame.
    virtual bool OnFrame(const uint8_t* data, size_t length, const RtpFrameInfo& info, bool toDisplay) = 0;
};

class RtpFrameAssembler {
public:
    // The frame buffer of each payload type: 4 MiB for JPEG, 2 MiB otherwise.
    static size_t FrameCapacity(uint16_t payloadType);

    // payloadType: 96 H.264, 26 JPEG, 97 MPEG-4. capacity: 0 for the default.
    explicit RtpFrameAssembler(uint16_t payloadType, size_t capacity = 0);
    ~RtpFrameAssembler();

    // The stream's size from the SDP (JPEG picture size, frame records).
    void SetPictureSize(int width, int height);
    // The payload number of the stream's packets (the SDP's); packets with
    // another number are skipped. Without it, the payload type itself.
    void SetRtpPayloadNumber(int number) { m_rtpPayloadNumber = number; }
    // MPEG-4: the decoder configuration from the SDP, put in front of the
    // first I-VOP.
    void SetDecoderConfig(const uint8_t* config, size_t length);

    // Feeds one datagram; returns false when it was skipped.
    bool Push(const uint8_t* datagram, int length, IRtpFrameSink* sink);

    uint16_t PayloadType() const { return m_payloadType; }
    uint64_t FramesDelivered() const { return m_delivered; }
    uint64_t PacketsSkipped() const { return m_skipped; }
    // Frames dropped for a lost or reordered packet.
    uint64_t FramesBroken() const { return m_framesBroken; }

private:
    bool PushJpeg(const RtpPacketView& packet, IRtpFrameSink* sink);
    // Delivers the JPEG picture being assembled: its marker arrived.
    void FinishJpeg(IRtpFrameSink* sink);
    bool PushMpeg4(const RtpPacketView& packet, IRtpFrameSink* sink);
    bool PushH264(const RtpPacketView& packet, IRtpFrameSink* sink);
    // Delivers the frame being assembled when the time stamp moves on.
    void FinishOnTimestamp(IRtpFrameSink* sink);
    bool Deliver(const uint8_t* data, size_t length, bool key, bool complete, IRtpFrameSink* sink);
    bool Append(const uint8_t* data, size_t length);
    void DropFrame();
    size_t Length() const;

    uint16_t m_payloadType;
    int m_rtpPayloadNumber = -1;
    size_t m_capacity;
    int m_sdpWidth = 0;
    int m_sdpHeight = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_config;
    bool m_writeEnable = true;
    bool m_haveTimestamp = false;
    uint32_t m_timestamp = 0;
    RtpSequenceCheck m_sequenceCheck;
    uint64_t m_framesBroken = 0;
    uint64_t m_delivered = 0;
    uint64_t m_skipped = 0;

    // JPEG and MPEG-4: the frame buffer.
    std::vector<uint8_t> m_frame;
    size_t m_length = 0;
    bool m_overflow = false;
    // JPEG: a first fragment has begun the frame; the scan data's offset.
    bool m_jpegOpen = false;
    size_t m_jpegHeaderLength = 0;
    uint8_t m_inBandQ = 0;
    uint8_t m_inBandTables[128] = {};
    bool m_haveInBandTables = false;
    // MPEG-4: an I-VOP has been delivered; the key flag of the last frame.
    bool m_seenIntra = false;
    bool m_mpeg4Key = false;
    // H.264
    std::unique_ptr<H264Depacketizer> m_h264;
};

} // namespace jxlpr
