// The video source's packet handling: RTP headers, H.264 access units in
// Annex B form with the key-frame and write-gate rules, the receiver report
// that answers the camera's RTCP, and the rate measurements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "video/H264Depacketizer.h"
#include "video/RateMeter.h"
#include "video/RtcpReport.h"

using namespace jxlpr;
using Bytes = std::vector<uint8_t>;
using Result = H264Depacketizer::Result;

namespace {

Bytes Rtp(const Bytes& payload, uint16_t sequence = 1, uint8_t payloadType = 96)
{
    Bytes p = {0x80, payloadType, static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence), 0, 0, 0, 0,
               0x11, 0x22, 0x33, 0x44};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes Nal(uint8_t header, size_t bodyLength, uint8_t fill)
{
    Bytes n(1 + bodyLength, fill);
    n[0] = header;
    return n;
}

// An FU-A fragment of a unit with the given F/NRI bits and type.
Bytes FuA(uint8_t nri, uint8_t type, bool start, bool end, const Bytes& body)
{
    Bytes p = {static_cast<uint8_t>((nri & 0xE0) | kNalFuA),
               static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | type)};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

Bytes AnnexB(const std::vector<Bytes>& units)
{
    Bytes out;
    for (const Bytes& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

Result Push(H264Depacketizer& d, const Bytes& payload)
{
    const Bytes packet = Rtp(payload);
    return d.Push(packet.data(), static_cast<int>(packet.size()));
}

Bytes Frame(const H264Depacketizer& d) { return Bytes(d.Frame(), d.Frame() + d.FrameLength()); }

TEST(RtpHeader, ParseTable)
{
    const struct {
        const char* name;
        Bytes packet;
        bool ok;
        int offset, length;
    } cases[] = {
        {"plain", Rtp({1, 2, 3}), true, 12, 3},
        {"two CSRCs", {0x82, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 8, 8, 8, 8, 0x65, 7}, true, 20, 2},
        {"header extension of one word",
         {0x90, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 0x41, 5},
         true,
         20,
         2},
        {"padding of 3", {0xA0, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 5, 6, 0, 0, 3}, true, 12, 3},
        {"shorter than the header", {0x80, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0},
        {"version 1", {0x40, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false, 0, 0},
        {"CSRC list beyond the packet", {0x8F, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, false, 0, 0},
        {"extension beyond the packet", {0x90, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE, 0, 9, 1}, false, 0, 0},
        {"padding beyond the packet", {0xA0, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 40}, false, 0, 0},
    };
    for (const auto& c : cases) {
        RtpPacketView view;
        bool ok = ParseRtpPacket(c.packet.data(), static_cast<int>(c.packet.size()), &view);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok && c.ok) {
            EXPECT_EQ(view.payload - c.packet.data(), c.offset) << c.name;
            EXPECT_EQ(view.payloadLength, c.length) << c.name;
            EXPECT_EQ(view.sequence, 1) << c.name;
            EXPECT_EQ(view.payloadType, 96) << c.name;
        }
    }
}

TEST(H264Depacketizer, SingleUnitsMakeOneKeyFrame)
{
    H264Depacketizer d(1 << 20);
    const Bytes sps = Nal(0x67, 10, 0xA1), pps = Nal(0x68, 4, 0xB2), idr = Nal(0x65, 300, 0xC3);
    EXPECT_EQ(Push(d, sps), Result::None);
    EXPECT_EQ(Push(d, pps), Result::None);
    ASSERT_EQ(Push(d, idr), Result::FrameReady);
    EXPECT_EQ(Frame(d), AnnexB({sps, pps, idr}));
    EXPECT_TRUE(d.IsKeyFrame());
    d.FrameWritten(true);
    EXPECT_EQ(d.FrameLength(), 0u);

    const Bytes sei = Nal(0x06, 5, 0x01), slice = Nal(0x41, 200, 0xD4);
    EXPECT_EQ(Push(d, sei), Result::None);
    ASSERT_EQ(Push(d, slice), Result::FrameReady);
    EXPECT_EQ(Frame(d), AnnexB({sei, slice}));
    EXPECT_FALSE(d.IsKeyFrame());
}

TEST(H264Depacketizer, FuAUnitIsRebuilt)
{
    const struct {
        const char* name;
        uint8_t nri, type;
        bool key;
    } cases[] = {
        {"IDR with NRI 3", 0x60, kNalIdr, true},
        {"slice with NRI 2", 0x40, kNalSlice, false},
        {"forbidden bit kept", 0xE0, kNalIdr, true},
    };
    for (const auto& c : cases) {
        H264Depacketizer d(1 << 20);
        const Bytes a(1000, 0x11), b(1000, 0x22), e(17, 0x33);
        EXPECT_EQ(Push(d, FuA(c.nri, c.type, true, false, a)), Result::None) << c.name;
        EXPECT_EQ(Push(d, FuA(c.nri, c.type, false, false, b)), Result::None) << c.name;
        ASSERT_EQ(Push(d, FuA(c.nri, c.type, false, true, e)), Result::FrameReady) << c.name;
        Bytes unit = {static_cast<uint8_t>((c.nri & 0xE0) | c.type)};
        unit.insert(unit.end(), a.begin(), a.end());
        unit.insert(unit.end(), b.begin(), b.end());
        unit.insert(unit.end(), e.begin(), e.end());
        EXPECT_EQ(Frame(d), AnnexB({unit})) << c.name;
        EXPECT_EQ(d.IsKeyFrame(), c.key) << c.name;
    }
}

// An end fragment whose earlier fragments were lost, with an empty body,
// leaves nothing to deliver: no empty frame goes to the display.
TEST(H264Depacketizer, LoneEmptyEndFragmentIsNoFrame)
{
    H264Depacketizer d(4096);
    EXPECT_EQ(Push(d, FuA(0x60, kNalSlice, false, true, Bytes())), Result::None);
    EXPECT_EQ(d.FrameLength(), 0u);
    EXPECT_EQ(Push(d, FuA(0x60, kNalIdr, true, true, Bytes(4, 7))), Result::FrameReady);
    EXPECT_GT(d.FrameLength(), 0u);
}

// Fragments belong to a unit only from its start fragment on. A fragment
// without one (its start was lost, or it belongs to another unit than the
// open one), or packets lost inside a unit, cost the whole access unit, and
// the pictures after it wait for the next key frame or sequence parameter
// set: no frame without its start code reaches the decoder, marked key or
// not.
TEST(H264Depacketizer, FragmentsWithoutTheirStartCostTheAccessUnit)
{
    const Bytes sps = Nal(0x67, 4, 0xA1), pps = Nal(0x68, 3, 0xB2), idr = Nal(0x65, 20, 0xC3);
    const Bytes pSlice = Nal(0x41, 10, 0xD4);
    const Bytes kLost; // the packets before the next one were lost
    struct Delivered {
        Bytes frame;
        bool key;
    };
    const struct {
        const char* name;
        std::vector<Bytes> packets;
        std::vector<Delivered> frames;
    } rows[] = {
        {"parameter sets, then the IDR slice without its start fragment",
         {sps, pps, FuA(0x60, kNalIdr, false, false, Bytes(50, 1)), FuA(0x60, kNalIdr, false, true, {2, 3, 4}), pSlice,
          sps, idr, pSlice},
         {{AnnexB({sps, idr}), true}, {AnnexB({pSlice}), false}}},
        {"an end fragment of three bytes alone after a whole picture",
         {pSlice, FuA(0x60, kNalIdr, false, true, {2, 3, 4}), pSlice, idr},
         {{AnnexB({pSlice}), false}, {AnnexB({idr}), true}}},
        {"an IDR end fragment after a slice's start fragment",
         {FuA(0x40, kNalSlice, true, false, Bytes(30, 5)), FuA(0x60, kNalIdr, false, true, {6, 7}), pSlice, idr},
         {{AnnexB({idr}), true}}},
        {"packets lost inside an IDR slice",
         {sps, pps, FuA(0x60, kNalIdr, true, false, Bytes(30, 5)), kLost, FuA(0x60, kNalIdr, false, false, Bytes(30, 6)),
          FuA(0x60, kNalIdr, false, true, {7}), pSlice, sps, idr},
         {{AnnexB({sps, idr}), true}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        H264Depacketizer d(1 << 20);
        std::vector<Delivered> frames;
        for (const Bytes& packet : row.packets) {
            if (packet.empty()) {
                d.PacketsLost();
                continue;
            }
            if (Push(d, packet) == Result::FrameReady) {
                frames.push_back({Frame(d), d.IsKeyFrame()});
                d.FrameWritten(true);
            }
        }
        EXPECT_EQ(frames.size(), row.frames.size());
        for (size_t i = 0; i < std::min(frames.size(), row.frames.size()); ++i) {
            EXPECT_EQ(frames[i].frame, row.frames[i].frame) << i;
            EXPECT_EQ(frames[i].key, row.frames[i].key) << i;
        }
    }
}

TEST(H264Depacketizer, IgnoredPackets)
{
    H264Depacketizer d(1 << 20);
    const Bytes sps = Nal(0x67, 4, 1);
    EXPECT_EQ(Push(d, sps), Result::None);
    // STAP-A, FU-B, reserved types, a bare header and a too-short RTP packet
    // leave the frame being assembled alone.
    EXPECT_EQ(Push(d, {0x78, 0, 2, 0x67, 1}), Result::Ignored);
    EXPECT_EQ(Push(d, {0x7D, 0x85, 0, 0, 1}), Result::Ignored);
    EXPECT_EQ(Push(d, {0x1E, 1, 2}), Result::Ignored);
    EXPECT_EQ(Push(d, {0x65}), Result::Ignored);
    const Bytes shortPacket = {0x80, 96, 0, 1};
    EXPECT_EQ(d.Push(shortPacket.data(), static_cast<int>(shortPacket.size())), Result::Ignored);
    const Bytes idr = Nal(0x65, 8, 2);
    ASSERT_EQ(Push(d, idr), Result::FrameReady);
    EXPECT_EQ(Frame(d), AnnexB({sps, idr}));
}

TEST(H264Depacketizer, WriteGateWaitsForKeyFrameOrSps)
{
    H264Depacketizer d(1 << 20);
    const Bytes p1 = Nal(0x41, 50, 1);
    ASSERT_EQ(Push(d, p1), Result::FrameReady);
    d.FrameWritten(false); // the conduit was full
    EXPECT_FALSE(d.WriteEnabled());
    EXPECT_EQ(Push(d, p1), Result::FrameSkipped);
    EXPECT_EQ(d.FrameLength(), 0u);
    // A key frame passes the closed gate.
    ASSERT_EQ(Push(d, Nal(0x65, 50, 2)), Result::FrameReady);
    EXPECT_TRUE(d.IsKeyFrame());
    d.FrameWritten(true);
    ASSERT_EQ(Push(d, p1), Result::FrameReady);
    d.FrameWritten(false);
    // A sequence parameter set opens it for the frame it begins.
    EXPECT_EQ(Push(d, Nal(0x67, 4, 3)), Result::None);
    EXPECT_TRUE(d.WriteEnabled());
    EXPECT_EQ(Push(d, p1), Result::FrameReady);
}

TEST(H264Depacketizer, OversizeFrameIsDroppedUntilNextKeyFrame)
{
    // The reader's buffer takes 1,000 bytes: a larger access unit is dropped
    // whole, the pictures after it wait for the next key frame, and then the
    // stream goes on.
    for (bool fragmented : {true, false}) {
        SCOPED_TRACE(fragmented ? "FU-A" : "single units");
        H264Depacketizer d(1 << 20);
        d.SetFrameLimit(1000);
        if (fragmented) {
            EXPECT_EQ(Push(d, FuA(0x60, kNalIdr, true, false, Bytes(600, 1))), Result::None);
            EXPECT_EQ(Push(d, FuA(0x60, kNalIdr, false, false, Bytes(600, 2))), Result::None);
            EXPECT_EQ(Push(d, FuA(0x60, kNalIdr, false, true, Bytes(10, 3))), Result::FrameDropped);
        } else {
            EXPECT_EQ(Push(d, Nal(0x06, 700, 1)), Result::None);
            EXPECT_EQ(Push(d, Nal(0x65, 700, 2)), Result::FrameDropped);
        }
        EXPECT_EQ(d.FrameLength(), 0u);
        EXPECT_EQ(Push(d, Nal(0x41, 100, 4)), Result::FrameSkipped);
        const Bytes idr = Nal(0x65, 900, 5);
        ASSERT_EQ(Push(d, idr), Result::FrameReady);
        EXPECT_EQ(Frame(d), AnnexB({idr}));
        d.FrameWritten(true);
        ASSERT_EQ(Push(d, Nal(0x41, 100, 6)), Result::FrameReady);
    }
}

TEST(H264Depacketizer, FrameExactlyAtTheLimitPasses)
{
    H264Depacketizer d(1 << 20);
    d.SetFrameLimit(105); // start code, header and 100 bytes
    ASSERT_EQ(Push(d, Nal(0x65, 100, 7)), Result::FrameReady);
    EXPECT_EQ(d.FrameLength(), 105u);
    d.FrameWritten(true);
    EXPECT_EQ(Push(d, Nal(0x65, 101, 7)), Result::FrameDropped);
}

TEST(H264Depacketizer, SpsEndsAnOverflowedUnit)
{
    // An access unit that overflowed and never completed is over when the
    // next sequence parameter set arrives.
    H264Depacketizer d(1 << 20);
    d.SetFrameLimit(500);
    EXPECT_EQ(Push(d, FuA(0x60, kNalIdr, true, false, Bytes(600, 1))), Result::None);
    const Bytes sps = Nal(0x67, 4, 2), idr = Nal(0x65, 20, 3);
    EXPECT_EQ(Push(d, sps), Result::None);
    ASSERT_EQ(Push(d, idr), Result::FrameReady);
    EXPECT_EQ(Frame(d), AnnexB({sps, idr}));
}

TEST(RtcpReporter, AnswerBeforeAnySenderReport)
{
    RtcpReporter r(0x01020304);
    r.OnRtpSequence(77);
    const Bytes receiverReport = {0x81, 0xC9, 0, 7, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    r.OnRtcpPacket(receiverReport.data(), static_cast<int>(receiverReport.size()));
    uint8_t out[kRtcpAnswerLength];
    r.BuildAnswer(out);
    const Bytes expected = {
        '$',  1,    0,    64,                    // interleave header: the two packets below
        0x81, 0xC9, 0,    7,    1, 2, 3, 4,      // RR header, own SSRC
        0,    0,    0,    0,                     // SSRC of sender: none yet
        0,    0,    0,    0,                     // lost
        0,    0,    0,    0,                     // extended highest sequence
        0,    0,    0,    0,                     // jitter
        0,    0,    0,    0,                     // last SR
        0,    0,    0,    0,                     // delay since last SR
        0x81, 0xCA, 0,    7,    1, 2, 3, 4,      // SDES header, own SSRC
        1,    4,    '9',  '5',  '2', '7',        // CNAME "9527"
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // end of items, padding
    EXPECT_EQ(Bytes(out, out + kRtcpAnswerLength), expected);
}

TEST(RtcpReporter, SenderReportFieldsAndWraps)
{
    RtcpReporter r(0xAABBCCDD);
    auto senderReport = [](uint32_t ssrc, uint32_t ntpMiddle) {
        Bytes sr(28, 0);
        sr[0] = 0x80;
        sr[1] = kRtcpSenderReport;
        sr[3] = 6;
        for (int i = 0; i < 4; ++i) {
            sr[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
            sr[10 + i] = static_cast<uint8_t>(ntpMiddle >> (24 - 8 * i));
        }
        sr[8] = 0xEE; // outside the middle 32 bits
        sr[14] = 0xEE;
        return sr;
    };
    auto field = [](const uint8_t* out, int offset) {
        return (static_cast<uint32_t>(out[offset]) << 24) | (out[offset + 1] << 16) | (out[offset + 2] << 8) |
               out[offset + 3];
    };
    uint8_t out[kRtcpAnswerLength];

    r.OnRtpSequence(65000);
    Bytes sr = senderReport(0x11223344, 0x55667788);
    r.OnRtcpPacket(sr.data(), static_cast<int>(sr.size()));
    r.BuildAnswer(out);
    EXPECT_EQ(field(out, 8), 0xAABBCCDDu);
    EXPECT_EQ(field(out, 12), 0x11223344u);
    EXPECT_EQ(field(out, 20), 65000u);
    EXPECT_EQ(field(out, 28), 0x55667788u);
    EXPECT_EQ(field(out, 40), 0xAABBCCDDu);

    // The sequence wrapped between two reports.
    r.OnRtpSequence(120);
    sr = senderReport(0x11223344, 0x99AABBCC);
    r.OnRtcpPacket(sr.data(), static_cast<int>(sr.size()));
    r.BuildAnswer(out);
    EXPECT_EQ(field(out, 20), 65536u + 120u);
    EXPECT_EQ(field(out, 28), 0x99AABBCCu);

    // Another packet type and a truncated report keep the last values.
    r.OnRtpSequence(500);
    const Bytes bye = {0x81, 203, 0, 1, 1, 2, 3, 4};
    r.OnRtcpPacket(bye.data(), static_cast<int>(bye.size()));
    const Bytes truncated = {0x80, 200, 0, 6, 9, 9, 9, 9, 9};
    r.OnRtcpPacket(truncated.data(), static_cast<int>(truncated.size()));
    r.BuildAnswer(out);
    EXPECT_EQ(field(out, 12), 0x11223344u);
    EXPECT_EQ(field(out, 20), 65536u + 120u);
    EXPECT_EQ(field(out, 28), 0x99AABBCCu);
}

TEST(RateMeters, BitAndFrameRates)
{
    BitRateMeter bits;
    bits.Start(0xFFFFFF00u); // the tick count wraps inside the window
    int32_t kbps = -1;
    EXPECT_FALSE(bits.Add(100000, 0xFFFFFF00u + 1000, &kbps));
    EXPECT_EQ(kbps, -1);
    EXPECT_TRUE(bits.Add(25000, 0xFFFFFF00u + 1250, &kbps));
    EXPECT_EQ(kbps, 125000 * 8 / 1250);
    EXPECT_FALSE(bits.Add(1, 0xFFFFFF00u + 1300, &kbps)); // a new window began

    FrameRateMeter frames;
    int32_t fps = -1;
    EXPECT_FALSE(frames.Frame(1000, &fps)); // the first frame only opens the window
    bool closed = false;
    for (uint32_t t = 1040; t <= 6000 && !closed; t += 40)
        closed = frames.Frame(t, &fps);
    EXPECT_FALSE(closed); // 5,000 ms are not more than the window
    EXPECT_TRUE(frames.Frame(6040, &fps));
    EXPECT_EQ(fps, 126 * 1000 / 5040);
    EXPECT_FALSE(frames.Frame(6080, &fps)); // counted in the next window
}

} // namespace
