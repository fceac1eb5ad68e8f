// Frame reassembly of RTP over UDP: the rebuilt RFC 2435 header decoded by
// FFmpeg, the picture-size and restart rules, H.264 frames ended by the time
// stamp, MPEG-4 waiting for its first I-VOP, and packets that must be skipped
// without ending the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media_support.h"
#include "video/JpegEncoder.h"
#include "video/RtpReassembly.h"

using namespace jxlpr;
using mediatest::Bytes;

namespace {

Bytes Rtp(uint8_t payloadType, uint16_t seq, uint32_t timestamp, bool marker, const Bytes& payload)
{
    Bytes p = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | payloadType), static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq), static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
               static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp), 0x12, 0x34, 0x56, 0x78};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A packet that carries the marker bit and no payload: a bare header, or
// one whose CSRC list, header extension or padding (afterHeader, announced by
// the first byte) make it longer.
Bytes MarkerOnly(uint8_t payloadType, uint16_t seq, uint32_t timestamp, uint8_t first, const Bytes& afterHeader)
{
    Bytes p = Rtp(payloadType, seq, timestamp, true, afterHeader);
    p[0] = first;
    return p;
}

struct MarkerPacketKind {
    const char* name;
    uint8_t first;
    Bytes afterHeader;
};
const MarkerPacketKind kMarkerPackets[] = {
    {"a bare header", 0x80, {}},
    {"a CSRC", 0x81, {1, 2, 3, 4}},
    {"a header extension", 0x90, {0xBE, 0xDE, 0, 1, 0x10, 0xAA, 0, 0}},
    {"padding", 0xA0, {0, 0, 0, 4}},
};

struct Frame {
    Bytes data;
    RtpFrameInfo info;
    bool toDisplay;
};

class Collector : public IRtpFrameSink {
public:
    bool OnFrame(const uint8_t* data, size_t length, const RtpFrameInfo& info, bool toDisplay) override
    {
        frames.push_back(Frame{Bytes(data, data + length), info, toDisplay});
        return accept;
    }
    std::vector<Frame> frames;
    bool accept = true;
};

// RTP/JPEG datagrams of one picture: main header (and restart header), the
// quantisation tables in band on the first fragment when q >= 128.
std::vector<Bytes> JpegDatagrams(const mediatest::JpegParts& jpeg, uint8_t type, uint8_t q, uint8_t widthByte,
                                 uint8_t heightByte, uint32_t timestamp, size_t fragment, uint16_t restart = 0)
{
    std::vector<Bytes> out;
    for (size_t offset = 0; offset < jpeg.scan.size(); offset += fragment) {
        Bytes payload = {0,
                         static_cast<uint8_t>(offset >> 16),
                         static_cast<uint8_t>(offset >> 8),
                         static_cast<uint8_t>(offset),
                         type,
                         q,
                         widthByte,
                         heightByte};
        if (type >= 64)
            payload.insert(payload.end(), {static_cast<uint8_t>(restart >> 8), static_cast<uint8_t>(restart), 0xFF, 0xFF});
        if (offset == 0 && q >= 128) {
            payload.insert(payload.end(), {0, 0, 0, 128});
            payload.insert(payload.end(), jpeg.tables, jpeg.tables + 128);
        }
        size_t n = std::min(fragment, jpeg.scan.size() - offset);
        payload.insert(payload.end(), jpeg.scan.begin() + static_cast<long>(offset),
                       jpeg.scan.begin() + static_cast<long>(offset + n));
        out.push_back(Rtp(26, static_cast<uint16_t>(out.size()), timestamp, offset + n == jpeg.scan.size(), payload));
    }
    return out;
}

// The RTP/JPEG parts of a test picture.
mediatest::JpegParts TestPicture(int width, int height)
{
    mediatest::JpegParts parts;
    EXPECT_TRUE(mediatest::SplitJpeg(mediatest::EncodeTestJpeg(width, height), &parts));
    return parts;
}

size_t Find(const Bytes& data, const Bytes& what)
{
    auto it = std::search(data.begin(), data.end(), what.begin(), what.end());
    return it == data.end() ? std::string::npos : static_cast<size_t>(it - data.begin());
}

} // namespace

TEST(RtpJpeg, RebuiltHeaderDecodesLikeTheOriginalPicture)
{
    const Bytes jpeg = mediatest::EncodeTestJpeg(320, 240);
    mediatest::JpegParts parts;
    ASSERT_TRUE(mediatest::SplitJpeg(jpeg, &parts));
    const mediatest::Decoded original = mediatest::DecodeAll("mjpeg", {jpeg});
    ASSERT_EQ(original.pictures, 1);

    RtpFrameAssembler assembler(26);
    assembler.SetPictureSize(320, 240);
    Collector sink;
    for (const Bytes& d : JpegDatagrams(parts, 1, 255, 40, 30, 1000, 700))
        EXPECT_TRUE(assembler.Push(d.data(), static_cast<int>(d.size()), &sink));
    ASSERT_EQ(sink.frames.size(), 1u);
    const Frame& f = sink.frames[0];
    EXPECT_TRUE(f.info.key);
    EXPECT_TRUE(f.info.complete);
    EXPECT_TRUE(f.toDisplay);
    EXPECT_EQ(f.info.width, 320);
    EXPECT_EQ(f.info.height, 240);

    const mediatest::Decoded rebuilt = mediatest::DecodeAll("mjpeg", {f.data});
    EXPECT_EQ(rebuilt.errors, 0);
    ASSERT_EQ(rebuilt.pictures, 1);
    EXPECT_EQ(rebuilt.width, 320);
    EXPECT_EQ(rebuilt.height, 240);
    EXPECT_EQ(rebuilt.lastLuma, original.lastLuma);
}

TEST(RtpJpeg, PictureSizeRules)
{
    struct Case {
        uint8_t widthByte, heightByte;
        int sdpWidth, sdpHeight;
        int width, height;
    } cases[] = {
        {68, 243, 0, 0, 2592, 1944},      // 2,592 does not fit the byte
        {240, 135, 1920, 1080, 1920, 1080}, // matches the SDP: its size
        {0, 192, 0, 0, 2048, 1536},
        {152, 10, 0, 0, 3264, 2464},
        {80, 45, 1280, 720, 640, 360}, // another size than the SDP's
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        RtpJpegPictureSize(c.widthByte, c.heightByte, c.sdpWidth, c.sdpHeight, &w, &h);
        EXPECT_EQ(w, c.width) << int(c.widthByte);
        EXPECT_EQ(h, c.height) << int(c.widthByte);
    }
}

TEST(RtpJpeg, HeaderSegments)
{
    uint8_t luma[64], chroma[64];
    MakeRtpJpegTables(50, luma, chroma);
    uint8_t base[64];
    jpeg_detail::BaseQuantTableZigzag(0, base);
    EXPECT_EQ(Bytes(luma, luma + 64), Bytes(base, base + 64)); // Q 50 is the table itself

    uint8_t header[kMaxRebuiltJpegHeader];
    // Type 65 carries restart markers: DRI with the interval, high byte first.
    size_t n = BuildJpegHeader(header, 65, 2592, 1944, luma, chroma, 0x1234);
    Bytes h(header, header + n);
    EXPECT_NE(Find(h, {0xFF, 0xDD, 0x00, 0x04, 0x12, 0x34}), std::string::npos);
    // SOF0: 8 bits, 1944 x 2592, components 0 (2x2), 1 and 2 (1x1).
    EXPECT_NE(Find(h, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x07, 0x98, 0x0A, 0x20, 0x03, 0x00, 0x22, 0x00, 0x01, 0x11,
                       0x01, 0x02, 0x11, 0x01}),
              std::string::npos);
    n = BuildJpegHeader(header, 0, 640, 480, luma, chroma, 0);
    h.assign(header, header + n);
    EXPECT_EQ(Find(h, {0xFF, 0xDD}), std::string::npos);
    EXPECT_NE(Find(h, {0x03, 0x00, 0x21, 0x00}), std::string::npos); // type 0 is 4:2:2
    EXPECT_EQ(Bytes(h.end() - 14, h.end()),
              (Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x00, 0x00, 0x01, 0x11, 0x02, 0x11, 0x00, 0x3F, 0x00}));
}

TEST(RtpJpeg, TablesAreTakenFromThePacketOnlyWhenQSaysSo)
{
    const mediatest::JpegParts parts = TestPicture(160, 96);
    ASSERT_FALSE(parts.scan.empty());
    RtpFrameAssembler assembler(26);
    Collector sink;
    // Q 60: the tables are computed; every byte after the main header is scan data.
    for (const Bytes& d : JpegDatagrams(parts, 1, 60, 20, 12, 1, 100000))
        assembler.Push(d.data(), static_cast<int>(d.size()), &sink);
    ASSERT_EQ(sink.frames.size(), 1u);
    const Bytes& frame = sink.frames[0].data;
    uint8_t luma[64], chroma[64];
    MakeRtpJpegTables(60, luma, chroma);
    Bytes dqt = {0xFF, 0xDB, 0x00, 0x43, 0x00};
    dqt.insert(dqt.end(), luma, luma + 64);
    EXPECT_EQ(Find(frame, dqt), 2u);
    ASSERT_GE(frame.size(), parts.scan.size());
    EXPECT_EQ(Bytes(frame.end() - static_cast<long>(parts.scan.size()), frame.end()), parts.scan);
}

TEST(RtpJpeg, DamagedDatagramsAreSkippedAndTheStreamGoesOn)
{
    const mediatest::JpegParts parts = TestPicture(160, 96);
    ASSERT_FALSE(parts.scan.empty());
    RtpFrameAssembler assembler(26);
    Collector sink;
    std::vector<Bytes> first = JpegDatagrams(parts, 1, 255, 20, 12, 100, 300);
    ASSERT_GE(first.size(), 3u);
    Bytes truncatedTables = first[0];
    truncatedTables.resize(12 + 8 + 4 + 60);
    Bytes badPrecision = first[0];
    badPrecision[12 + 8 + 1] = 1; // 16-bit tables
    const std::vector<Bytes> hostile = {
        Bytes(first[0].begin(), first[0].begin() + 16), // shorter than 20 bytes
        truncatedTables,
        badPrecision,
        first[2], // a middle fragment without its frame's beginning
        Rtp(96, 9, 100, true, Bytes(40, 0)), // another payload type
    };
    for (const Bytes& d : hostile)
        EXPECT_FALSE(assembler.Push(d.data(), static_cast<int>(d.size()), &sink));
    // A frame that lost its second fragment is not delivered...
    std::vector<Bytes> lossy = JpegDatagrams(parts, 1, 255, 20, 12, 200, 300);
    for (size_t i = 0; i < lossy.size(); ++i)
        if (i != 1)
            assembler.Push(lossy[i].data(), static_cast<int>(lossy[i].size()), &sink);
    EXPECT_TRUE(sink.frames.empty());
    // ...and the next whole frame is.
    for (const Bytes& d : JpegDatagrams(parts, 1, 255, 20, 12, 300, 300))
        assembler.Push(d.data(), static_cast<int>(d.size()), &sink);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(mediatest::DecodeAll("mjpeg", {sink.frames[0].data}).pictures, 1);
    EXPECT_GE(assembler.PacketsSkipped(), hostile.size());
}

TEST(RtpJpeg, FrameLargerThanTheBufferIsDropped)
{
    RtpFrameAssembler assembler(26, 4096);
    Collector sink;
    const mediatest::JpegParts parts = TestPicture(320, 240);
    ASSERT_GT(parts.scan.size(), 4096u);
    for (const Bytes& d : JpegDatagrams(parts, 1, 255, 40, 30, 7, 1000))
        assembler.Push(d.data(), static_cast<int>(d.size()), &sink);
    EXPECT_TRUE(sink.frames.empty());
}

TEST(RtpH264, FramesWithoutEndMarksAreDeliveredByTheTimeStamp)
{
    RtpFrameAssembler assembler(96);
    Collector sink;
    const Bytes sps = {0x67, 1, 2, 3}, idrStart = {0x7C, 0x85, 9, 9}, idrMiddle = {0x7C, 0x05, 8, 8};
    const Bytes pSlice = {0x41, 5, 5, 5};
    std::vector<Bytes> packets = {
        Rtp(96, 1, 1000, false, sps),
        Rtp(96, 2, 1000, false, idrStart),  // FU-A start, the end fragment is lost
        Rtp(96, 3, 1000, false, idrMiddle),
        Rtp(96, 4, 4600, false, {0x7C, 0x81, 7}), // FU-A of a P picture, its end lost
        Rtp(96, 5, 8200, true, pSlice),           // a whole P picture
    };
    for (const Bytes& p : packets)
        EXPECT_TRUE(assembler.Push(p.data(), static_cast<int>(p.size()), &sink));
    ASSERT_EQ(sink.frames.size(), 3u);
    EXPECT_EQ(sink.frames[0].data, (Bytes{0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x65, 9, 9, 8, 8}));
    EXPECT_TRUE(sink.frames[0].info.key);
    EXPECT_FALSE(sink.frames[0].info.complete);
    EXPECT_EQ(sink.frames[0].info.timestamp, 1000u);
    EXPECT_EQ(sink.frames[1].data, (Bytes{0, 0, 0, 1, 0x61, 7}));
    EXPECT_FALSE(sink.frames[1].info.key);
    EXPECT_EQ(sink.frames[2].data, (Bytes{0, 0, 0, 1, 0x41, 5, 5, 5}));
    EXPECT_TRUE(sink.frames[2].info.complete);
}

TEST(RtpH264, UnknownUnitsAreSkippedAndTheStreamGoesOn)
{
    RtpFrameAssembler assembler(96);
    Collector sink;
    const std::vector<Bytes> hostile = {
        Rtp(96, 1, 10, false, {0x78, 0, 4, 0x67, 1, 2, 3}), // STAP-A
        Rtp(96, 2, 10, false, {0x7E, 1, 2}),                // type 30
        Rtp(96, 3, 10, false, {0x60}),                      // no unit
        Bytes{0x80, 96, 0, 4, 0, 0, 0, 10, 0, 0, 0},        // shorter than a header
        Bytes(20, 0),                                       // not RTP
    };
    for (const Bytes& p : hostile)
        EXPECT_FALSE(assembler.Push(p.data(), static_cast<int>(p.size()), &sink));
    const Bytes p1 = Rtp(96, 4, 20, true, {0x41, 1, 2});
    EXPECT_TRUE(assembler.Push(p1.data(), static_cast<int>(p1.size()), &sink));
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].data, (Bytes{0, 0, 0, 1, 0x41, 1, 2}));
}

TEST(RtpH264, AFrameTheDisplayRefusedClosesTheGateUntilTheNextKeyFrame)
{
    RtpFrameAssembler assembler(96);
    Collector sink;
    sink.accept = false;
    const Bytes p1 = Rtp(96, 1, 10, true, {0x41, 1});
    assembler.Push(p1.data(), static_cast<int>(p1.size()), &sink);
    sink.accept = true;
    const Bytes p2 = Rtp(96, 2, 20, true, {0x41, 2});
    assembler.Push(p2.data(), static_cast<int>(p2.size()), &sink);
    const Bytes sps = Rtp(96, 3, 30, false, {0x67, 3});
    const Bytes idr = Rtp(96, 4, 30, true, {0x65, 4});
    assembler.Push(sps.data(), static_cast<int>(sps.size()), &sink);
    assembler.Push(idr.data(), static_cast<int>(idr.size()), &sink);
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0].data.back(), 1);
    EXPECT_EQ(sink.frames[1].data, (Bytes{0, 0, 0, 1, 0x67, 3, 0, 0, 0, 1, 0x65, 4}));
}

TEST(RtpMpeg4, NothingBeforeTheFirstIntraVopWhichCarriesTheConfiguration)
{
    RtpFrameAssembler assembler(97);
    const Bytes config = {0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB5, 9};
    assembler.SetDecoderConfig(config.data(), config.size());
    Collector sink;
    const Bytes pVop = {0, 0, 1, 0xB6, 0x40, 1, 2};
    const Bytes iVop = {0, 0, 1, 0xB6, 0x10, 3, 4};
    const std::vector<Bytes> packets = {
        Rtp(97, 1, 10, true, pVop),
        Rtp(97, 2, 20, false, Bytes(iVop.begin(), iVop.begin() + 4)),
        Rtp(97, 3, 20, true, Bytes(iVop.begin() + 4, iVop.end())),
        Rtp(97, 4, 30, true, {9, 9, 9, 9, 9}), // no start code: dropped
        Rtp(97, 5, 40, true, pVop),
    };
    for (const Bytes& p : packets)
        assembler.Push(p.data(), static_cast<int>(p.size()), &sink);
    ASSERT_EQ(sink.frames.size(), 2u);
    Bytes first = config;
    first.insert(first.end(), iVop.begin(), iVop.end());
    EXPECT_EQ(sink.frames[0].data, first);
    EXPECT_TRUE(sink.frames[0].info.key);
    EXPECT_EQ(sink.frames[1].data, pVop);
    EXPECT_FALSE(sink.frames[1].info.key);
}

TEST(RtpSequence, ALostOrLatePacketCostsItsFrameAndH264WaitsForTheNextKeyFrame)
{
    // H.264, the sequence numbers wrapping on the way: a P picture in FU-A
    // fragments loses its middle one; the P picture after it refers to it
    // and is held back too; the next key frame plays again.
    RtpFrameAssembler h264(96);
    Collector sink;
    const std::vector<Bytes> packets = {
        Rtp(96, 65534, 10, false, {0x67, 1}),
        Rtp(96, 65535, 10, true, {0x65, 2}),
        Rtp(96, 0, 20, false, {0x7C, 0x81, 3}), // FU-A start
        Rtp(96, 2, 20, true, {0x7C, 0x41, 5}),  // FU-A end; 1 was lost
        Rtp(96, 3, 30, true, {0x41, 6}),
        Rtp(96, 4, 40, false, {0x67, 7}),
        Rtp(96, 5, 40, true, {0x65, 8}),
    };
    for (const Bytes& p : packets)
        h264.Push(p.data(), static_cast<int>(p.size()), &sink);
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0].data, (Bytes{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x65, 2}));
    EXPECT_EQ(sink.frames[1].data, (Bytes{0, 0, 0, 1, 0x67, 7, 0, 0, 0, 1, 0x65, 8}));
    EXPECT_EQ(h264.FramesBroken(), 1u);

    // MPEG-4 on the payload number of its SDP (96): an I-VOP whose packets
    // come out of order is dropped whole, packets of payload 97 are not this
    // stream's, and the next I-VOP and the P-VOP after it arrive whole.
    RtpFrameAssembler mpeg4(97);
    mpeg4.SetRtpPayloadNumber(96);
    Collector vops;
    const Bytes iVop = {0, 0, 1, 0xB6, 0x10, 1, 2, 3, 4, 5, 6};
    const Bytes pVop = {0, 0, 1, 0xB6, 0x50, 7, 8};
    const std::vector<Bytes> stream = {
        Rtp(96, 10, 100, false, Bytes(iVop.begin(), iVop.begin() + 4)),
        Rtp(96, 12, 100, true, Bytes(iVop.begin() + 8, iVop.end())),
        Rtp(96, 11, 100, false, Bytes(iVop.begin() + 4, iVop.begin() + 8)),
        Rtp(97, 13, 200, true, iVop),
        Rtp(96, 13, 200, true, iVop),
        Rtp(96, 14, 300, true, pVop),
    };
    for (const Bytes& p : stream)
        mpeg4.Push(p.data(), static_cast<int>(p.size()), &vops);
    ASSERT_EQ(vops.frames.size(), 2u);
    EXPECT_EQ(vops.frames[0].data, iVop);
    EXPECT_TRUE(vops.frames[0].info.key);
    EXPECT_EQ(vops.frames[1].data, pVop);
    EXPECT_EQ(mpeg4.FramesBroken(), 1u);
}

TEST(RtpSequence, AFragmentWithoutItsStartIsNoPictureAndH264WaitsForTheNextKeyFrame)
{
    // An IDR slice whose start fragment was the first packet of its time
    // stamp and was lost, or never had one: its other fragments make no
    // frame (none without a start code, none marked key), and the P pictures
    // after it wait for the next key frame.
    const Bytes pSlice = {0x41, 1, 2};
    const Bytes idrMiddle = {0x7C, 0x05, 8, 8, 8}, idrEnd = {0x7C, 0x45, 9, 9, 9};
    const struct {
        const char* name;
        std::vector<Bytes> packets;
    } rows[] = {
        {"the start fragment lost",
         {Rtp(96, 1, 10, true, pSlice), Rtp(96, 3, 20, false, idrMiddle), Rtp(96, 4, 20, true, idrEnd),
          Rtp(96, 5, 30, true, pSlice), Rtp(96, 6, 40, false, {0x67, 7}), Rtp(96, 7, 40, true, {0x65, 7})}},
        {"no start fragment sent",
         {Rtp(96, 1, 10, true, pSlice), Rtp(96, 2, 20, false, idrMiddle), Rtp(96, 3, 20, true, idrEnd),
          Rtp(96, 4, 30, true, pSlice), Rtp(96, 5, 40, false, {0x67, 7}), Rtp(96, 6, 40, true, {0x65, 7})}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RtpFrameAssembler assembler(96);
        Collector sink;
        for (const Bytes& p : row.packets)
            assembler.Push(p.data(), static_cast<int>(p.size()), &sink);
        EXPECT_EQ(sink.frames.size(), 2u);
        if (sink.frames.size() != 2)
            continue;
        EXPECT_EQ(sink.frames[0].data, (Bytes{0, 0, 0, 1, 0x41, 1, 2}));
        EXPECT_FALSE(sink.frames[0].info.key);
        EXPECT_EQ(sink.frames[1].data, (Bytes{0, 0, 0, 1, 0x67, 7, 0, 0, 0, 1, 0x65, 7}));
        EXPECT_TRUE(sink.frames[1].info.key);
    }
}

TEST(RtpPayloadMinimum, APictureEndingInAOneBytePacketArrivesWholeAndEmptyPiecesAreSkipped)
{
    // A packet needs its RTP header and what its payload format needs: MPEG-4
    // one byte of the VOP, an H.264 FU-A its indicator and FU header, a single
    // H.264 unit its header (end of sequence and of stream are nothing else)
    // and one byte after it otherwise, JPEG its main header. A packet without
    // payload carries nothing of a picture, but its marker ends an MPEG-4 or
    // JPEG picture.
    struct Row {
        std::string name;
        uint8_t payloadType;
        std::vector<Bytes> packets;
        std::vector<Bytes> frames; // each ended by its own marker, unit or fragment
        uint64_t skipped;
    };
    const Bytes iVop = {0, 0, 1, 0xB6, 0x10, 1, 2, 3};
    const Bytes pVop = {0, 0, 1, 0xB6, 0x50, 4, 5, 6, 7};
    const mediatest::JpegParts jpeg = TestPicture(160, 96);
    ASSERT_GT(jpeg.scan.size(), 2u);
    // The JPEG picture as it arrives in packets of any size, and in a first
    // packet of all its scan data but the last byte and a second of that byte.
    const std::vector<Bytes> jpegWhole = JpegDatagrams(jpeg, 1, 255, 20, 12, 50, 1 << 20);
    const std::vector<Bytes> jpegOneByteTail = JpegDatagrams(jpeg, 1, 255, 20, 12, 50, jpeg.scan.size() - 1);
    ASSERT_EQ(jpegOneByteTail.size(), 2u);
    ASSERT_EQ(jpegOneByteTail[1].size(), 12u + 8u + 1u);
    RtpFrameAssembler reference(26);
    Collector whole;
    reference.Push(jpegWhole[0].data(), static_cast<int>(jpegWhole[0].size()), &whole);
    ASSERT_EQ(whole.frames.size(), 1u);

    std::vector<Row> rows = {
        {"MPEG-4 VOPs whose marker packets carry one byte",
         97,
         {Rtp(97, 1, 10, false, Bytes(iVop.begin(), iVop.end() - 1)), Rtp(97, 2, 10, true, {iVop.back()}),
          Rtp(97, 3, 20, false, Bytes(pVop.begin(), pVop.end() - 1)), Rtp(97, 4, 20, true, {pVop.back()})},
         {iVop, pVop},
         0},
        {"MPEG-4 packet without payload",
         97,
         {Rtp(97, 1, 10, false, Bytes(iVop.begin(), iVop.end() - 1)), Rtp(97, 2, 10, false, {}),
          Rtp(97, 3, 10, true, {iVop.back()})},
         {iVop},
         1},
        {"H.264 FU-A end fragment of one byte",
         96,
         {Rtp(96, 1, 10, false, {0x7C, 0x85, 1, 2}), Rtp(96, 2, 10, true, {0x7C, 0x45, 3})},
         {{0, 0, 0, 1, 0x65, 1, 2, 3}},
         0},
        {"H.264 end of sequence and end of stream: units of one byte",
         96,
         {Rtp(96, 1, 10, true, {0x65, 1}), Rtp(96, 2, 20, false, {0x0A}), Rtp(96, 3, 20, false, {0x67, 2}),
          Rtp(96, 4, 20, true, {0x65, 3}), Rtp(96, 5, 30, false, {0x0B}), Rtp(96, 6, 30, true, {0x41, 4})},
         {{0, 0, 0, 1, 0x65, 1},
          {0, 0, 0, 1, 0x0A, 0, 0, 0, 1, 0x67, 2, 0, 0, 0, 1, 0x65, 3},
          {0, 0, 0, 1, 0x0B, 0, 0, 0, 1, 0x41, 4}},
         0},
        {"H.264 FU-A of its indicator alone, a slice of its header alone",
         96,
         {Rtp(96, 1, 10, false, {0x7C}), Rtp(96, 2, 10, false, {0x41}), Rtp(96, 3, 10, true, {0x65, 1})},
         {{0, 0, 0, 1, 0x65, 1}},
         2},
        {"JPEG whose last packet carries one byte of the scan", 26, jpegOneByteTail, {whole.frames[0].data}, 0},
        {"JPEG packet shorter than its main header",
         26,
         {Rtp(26, 65535, 40, false, {0, 0, 0, 0, 1, 255, 20}), jpegWhole[0]},
         {whole.frames[0].data},
         1},
    };
    // The marker on a packet of its own that carries no payload ends the
    // picture all the same (H.264 pictures end with their units instead).
    Bytes jpegUnmarked = jpegWhole[0];
    jpegUnmarked[1] &= 0x7F;
    for (const MarkerPacketKind& k : kMarkerPackets) {
        rows.push_back({"MPEG-4 VOPs each ended by a marker packet of " + std::string(k.name),
                        97,
                        {Rtp(97, 1, 10, false, iVop), MarkerOnly(97, 2, 10, k.first, k.afterHeader),
                         Rtp(97, 3, 20, false, Bytes(pVop.begin(), pVop.end() - 1)), Rtp(97, 4, 20, false, {pVop.back()}),
                         MarkerOnly(97, 5, 20, k.first, k.afterHeader)},
                        {iVop, pVop},
                        0});
        rows.push_back({"JPEG picture ended by a marker packet of " + std::string(k.name),
                        26,
                        {jpegUnmarked, MarkerOnly(26, 1, 50, k.first, k.afterHeader)},
                        {whole.frames[0].data},
                        0});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RtpFrameAssembler assembler(row.payloadType);
        Collector sink;
        for (const Bytes& p : row.packets)
            assembler.Push(p.data(), static_cast<int>(p.size()), &sink);
        EXPECT_EQ(sink.frames.size(), row.frames.size());
        for (size_t i = 0; i < std::min(row.frames.size(), sink.frames.size()); ++i) {
            EXPECT_EQ(sink.frames[i].data, row.frames[i]) << i;
            EXPECT_TRUE(sink.frames[i].info.complete) << i;
        }
        EXPECT_EQ(assembler.PacketsSkipped(), row.skipped);
        EXPECT_EQ(assembler.FramesBroken(), 0u);
    }
}
