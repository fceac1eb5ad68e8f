// Baseline JPEG encoder: file layout, quantisation tables, exact output,
// decoding by FFmpeg and the bounded output buffer.
#include "video/JpegEncoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Pictures

struct Picture {
    // Rows are located by the strides, which may exceed the row width.
    int width;
    int height;
    int yStride;
    int uvStride;
    Bytes y, u, v; // chroma: ceil(height / 2) rows of ceil(width / 2) samples

    // Padding comes from yExtra and uvExtra. For example, Picture(37, 23, 8, 3) has yStride 45,
    // uvStride 19 + 3 = 22 and 12 chroma rows, so u holds 22 * 12 = 264 bytes. The padding bytes
    // stay 0.
    Picture(int w, int h, int yExtra = 0, int uvExtra = 0)
        : width(w), height(h), yStride(w + yExtra), uvStride((w + 1) / 2 + uvExtra),
          y(static_cast<size_t>(yStride) * h), u(static_cast<size_t>(uvStride) * ((h + 1) / 2)), v(u.size())
    {
    }
    // Samples at full resolution (chroma repeated on 2 x 2 blocks).
    int Y(int r, int c) const { return y[static_cast<size_t>(r) * yStride + c]; }
    // U and V map a full-resolution position to the chroma sample that covers its 2 x 2 block.
    // ReferenceFile and Psnr use them to work at full resolution.
    int U(int r, int c) const { return u[static_cast<size_t>(r / 2) * uvStride + c / 2]; }
    int V(int r, int c) const { return v[static_cast<size_t>(r / 2) * uvStride + c / 2]; }
};

// A camera-like scene: gradients, hard edges, stripes and a little noise.
Picture Scene(int w, int h, unsigned seed)
{
    // Scene pictures have padded rows (8 extra luma bytes and 3 extra chroma bytes), so every
    // encode of them reads through the strides.
    Picture p(w, h, 8, 3);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    // Every sample is held to the range 16..235.
    const auto clip = [](int x) { return static_cast<uint8_t>(std::min(235, std::max(16, x))); };
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // The horizontal gradient runs from 40 in column 0 to 190 in the last column. For
            // width 48, column 47 gives 40 + 150 * 47 / 47 = 190. max(1, ...) keeps a width of 1
            // from dividing by zero.
            int value = 40 + 150 * c / std::max(1, w - 1);
            if (std::abs(r - h / 2) < h / 6 && std::abs(c - w / 3) < w / 5)
                value = 220; // a plate-like bright box
            if ((c / 3) % 2 == 0 && r > 3 * h / 4)
                value -= 60; // fine vertical stripes
            p.y[static_cast<size_t>(r) * p.yStride + c] = clip(value + noise(rng));
        }
    }
    for (int r = 0; r < (h + 1) / 2; ++r) {
        for (int c = 0; c < (w + 1) / 2; ++c) {
            // U changes only with the column, and V with the row plus noise, so both chroma planes
            // carry detail.
            p.u[static_cast<size_t>(r) * p.uvStride + c] = clip(128 + (c - w / 4) / 2);
            p.v[static_cast<size_t>(r) * p.uvStride + c] = clip(100 + r + noise(rng));
        }
    }
    return p;
}

Picture Noise(int w, int h, unsigned seed)
{
    // Noise pictures have tight rows with a random byte in every sample of all three planes.
    // NeverWritesPastTheGivenSize relies on this to get its largest outputs.
    Picture p(w, h);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (Bytes* plane : {&p.y, &p.u, &p.v})
        for (uint8_t& s : *plane)
            s = static_cast<uint8_t>(byte(rng));
    return p;
}

using jxlpr::jpeg_detail::Implementation;

// Implementation::Best goes through the public entry point; any other value selects that
// implementation through the detail entry point. On failure the gtest check records the error and
// the result is empty.
Bytes Encode(const Picture& p, int quality, Implementation implementation = Implementation::Best)
{
    // 8 bytes per pixel plus 4096 leaves room for the headers and for noise at quality 100, which
    // takes a little over 4 bytes per pixel.
    Bytes out(static_cast<size_t>(p.width) * p.height * 8 + 4096);
    size_t length = 12345;
    const int rc = implementation == Implementation::Best
                       ? jxlpr::EncodeYUV420ToJpeg(p.y.data(), p.u.data(), p.v.data(), p.width, p.height, quality,
                                                   p.yStride, p.uvStride, out.data(), out.size(), &length)
                       : jxlpr::jpeg_detail::EncodeYUV420ToJpegWith(implementation, p.y.data(), p.u.data(),
                                                                    p.v.data(), p.width, p.height, quality,
                                                                    p.yStride, p.uvStride, out.data(), out.size(),
                                                                    &length);
    EXPECT_EQ(rc, 0);
    // The buffer is cut down to the length the encoder reports, so callers see exactly the file.
    out.resize(rc == 0 ? length : 0);
    return out;
}

// ---------------------------------------------------------------------------
// File structure

struct Segment {
    // marker is the byte that follows 0xFF, for example 0xDB for DQT.
    int marker;
    Bytes body; // without the length field
};

// The marker segments from SOI up to and including SOS; *scanStart is the
// offset of the entropy-coded data.
std::vector<Segment> ParseHeaders(const Bytes& file, size_t* scanStart)
{
    // Walks the segments after SOI by their length fields. It stops at SOS, at a byte that is not
    // 0xFF, at a length below 2, or at a length that runs past the file. *scanStart is set only
    // when SOS is reached.
    std::vector<Segment> segments;
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8)
        return segments;
    size_t pos = 2;
    while (pos + 4 <= file.size() && file[pos] == 0xFF) {
        const int marker = file[pos + 1];
        const size_t length = static_cast<size_t>(file[pos + 2]) << 8 | file[pos + 3];
        if (length < 2 || pos + 2 + length > file.size())
            break;
        // The body runs from pos + 4 to pos + 2 + length, because the stored length counts its own
        // two bytes but not the marker.
        segments.push_back({marker, Bytes(file.begin() + pos + 4, file.begin() + pos + 2 + length)});
        pos += 2 + length;
        if (marker == 0xDA) {
            *scanStart = pos;
            break;
        }
    }
    return segments;
}

// Zigzag position -> natural index, as listed in T.81 figure A.6.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Quantisation table `id` in natural order, from the file's DQT segments.
std::vector<int> QuantTable(const Bytes& file, int id)
{
    size_t scan = 0;
    for (const Segment& s : ParseHeaders(file, &scan)) {
        // Only a DQT segment that holds exactly one 8-bit table matches: a precision and id byte
        // plus 64 entries. body[0] == id therefore also requires precision 0. An empty result
        // tells callers that no such table exists.
        if (s.marker == 0xDB && s.body.size() == 65 && s.body[0] == id) {
            std::vector<int> natural(64);
            for (int k = 0; k < 64; ++k)
                natural[kZigzag[k]] = s.body[1 + k];
            return natural;
        }
    }
    return {};
}

TEST(JpegEncoder, HeaderLayout)
{
    const Picture pic = Scene(48, 24, 1);
    const Bytes file = Encode(pic, 60);
    ASSERT_GT(file.size(), 700u);

    const Bytes prefix = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46,
                          0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + prefix.size()), prefix);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);

    size_t scanStart = 0;
    const std::vector<Segment> segments = ParseHeaders(file, &scanStart);
    std::vector<int> markers;
    for (const Segment& s : segments)
        markers.push_back(s.marker);
    // APP0, DQT x2, SOF0, DHT x4, SOS: no restart interval, no comment.
    EXPECT_EQ(markers, (std::vector<int>{0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    ASSERT_EQ(segments.size(), 9u);
    // 623 = SOI 2 + APP0 18 + two DQT of 69 + SOF0 19 + two DC DHT of 33 + two AC DHT of 183 + SOS
    // 14. The table sizes are fixed, so every file here has these headers at this size.
    EXPECT_EQ(scanStart, 623u);

    EXPECT_EQ(segments[1].body.size(), 65u);
    EXPECT_EQ(segments[1].body[0], 0x00);
    EXPECT_EQ(segments[2].body[0], 0x01);

    // SOF0: 8 bits, height 24, width 48, Y 1x1 table 0, Cb and Cr 1x1 table 1.
    EXPECT_EQ(segments[3].body, (Bytes{8, 0, 24, 0, 48, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));

    // DHT: class and id, and the symbol set of each table.
    const int dhtIds[4] = {0x00, 0x01, 0x10, 0x11};
    for (int t = 0; t < 4; ++t) {
        const Bytes& body = segments[4 + t].body;
        SCOPED_TRACE(testing::Message() << "DHT " << t);
        // A DHT body is 1 class and id byte, 16 bit counts, then the symbols: 1 + 16 + 12 = 29 for
        // DC, and 1 + 16 + 162 = 179 for AC.
        ASSERT_EQ(body.size(), t < 2 ? 29u : 179u);
        EXPECT_EQ(body[0], dhtIds[t]);
        int count = 0;
        for (int i = 1; i <= 16; ++i)
            count += body[i];
        EXPECT_EQ(static_cast<size_t>(count), body.size() - 17);
        const std::set<int> symbols(body.begin() + 17, body.end());
        EXPECT_EQ(symbols.size(), body.size() - 17) << "a symbol appears twice";
        std::set<int> expected;
        // DC tables must hold the sizes 0..11. AC tables must hold EOB (0x00), ZRL (0xF0) and
        // every run/size pair with sizes 1..10, which is 2 + 160 = 162 symbols.
        if (t < 2) {
            for (int size = 0; size <= 11; ++size)
                expected.insert(size);
        } else {
            expected = {0x00, 0xF0};
            for (int run = 0; run < 16; ++run)
                for (int size = 1; size <= 10; ++size)
                    expected.insert(run << 4 | size);
        }
        EXPECT_EQ(symbols, expected);
    }

    // SOS: Y with tables 0/0, Cb and Cr with 1/1, spectral 0..63, Ah/Al 0.
    EXPECT_EQ(segments[8].body, (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
}

// T.81 tables K.1 and K.2, natural order.
constexpr int kLuminanceBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// The top-left 4 x 4 corner of table K.2; ChrominanceBase returns 99 for every other entry.
constexpr int kChrominanceTop[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};

int ChrominanceBase(int i)
{
    const int r = i / 8, c = i % 8;
    return r < 4 && c < 4 ? kChrominanceTop[r][c] : 99;
}

TEST(JpegEncoder, QualityToTables)
{
    struct Case {
        int quality;
        int scale;          // percent applied to the base tables
        int lumaDc;         // luminance entry 16 (the DC step)
        int chroma99;       // a chrominance entry 99
    };
    // The scale column follows 5000 / quality below 50 and 200 - 2 * quality from 50 on, with
    // quality held to 1..100. For example, 49 gives 5000 / 49 = 102, 60 gives 80, -20 is treated
    // as 1 (5000), and 250 as 100 (0).
    const Case cases[] = {
        {-20, 5000, 255, 255}, {0, 5000, 255, 255}, {1, 5000, 255, 255},  {2, 2500, 255, 255},
        {10, 500, 80, 255},    {25, 200, 32, 198},  {49, 102, 16, 101},   {50, 100, 16, 99},
        {60, 80, 13, 79},      {75, 50, 8, 50},     {90, 20, 3, 20},      {99, 2, 1, 2},
        {100, 0, 1, 1},        {101, 0, 1, 1},      {250, 0, 1, 1},
    };
    const Picture pic = Scene(16, 16, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality);
        const Bytes file = Encode(pic, c.quality);
        const std::vector<int> luma = QuantTable(file, 0);
        const std::vector<int> chroma = QuantTable(file, 1);
        ASSERT_EQ(luma.size(), 64u);
        ASSERT_EQ(chroma.size(), 64u);
        EXPECT_EQ(luma[0], c.lumaDc);
        EXPECT_EQ(chroma[63], c.chroma99);
        for (int i = 0; i < 64; ++i) {
            // Each entry is base * scale / 100, rounded half up and held to 1..255. At quality 25,
            // luma DC is (16 * 200 + 50) / 100 = 32 and chroma 99 is (99 * 200 + 50) / 100 = 198.
            // At quality 10, chroma 99 would be 495 and is held at 255. At quality 100, every
            // entry is raised from 0 to 1.
            const auto scaled = [&](int base) { return std::min(255, std::max(1, (base * c.scale + 50) / 100)); };
            EXPECT_EQ(luma[i], scaled(kLuminanceBase[i])) << "luminance entry " << i;
            EXPECT_EQ(chroma[i], scaled(ChrominanceBase(i))) << "chrominance entry " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Exact output: an independent, straightforward encoder that follows the
// algorithm step by step (working planes at full resolution, 8 x 8 blocks,
// float AAN DCT, double-precision rounding, a byte-at-a-time bit writer) and
// takes its tables from the headers of the file under test.

constexpr double kAan[8] = {1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.541196100, 0.275899379};

// Works in place on 64 floats in row order. The first pass transforms each row (elements 1 apart,
// rows 8 apart) and the second pass each column. The outputs keep the per-frequency kAan factors
// and a factor of 8, which the divisors in ReferenceFile remove.
void ReferenceDct(float* data)
{
    typedef float F;
    for (int pass = 0; pass < 2; ++pass) {
        const int step = pass == 0 ? 1 : 8;   // along a row, then along a column
        const int next = pass == 0 ? 8 : 1;
        for (int n = 0; n < 8; ++n) {
            F* p = data + n * next;
            F tmp0 = p[0 * step] + p[7 * step], tmp7 = p[0 * step] - p[7 * step];
            F tmp1 = p[1 * step] + p[6 * step], tmp6 = p[1 * step] - p[6 * step];
            F tmp2 = p[2 * step] + p[5 * step], tmp5 = p[2 * step] - p[5 * step];
            F tmp3 = p[3 * step] + p[4 * step], tmp4 = p[3 * step] - p[4 * step];
            F tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
            p[0 * step] = tmp10 + tmp11;
            p[4 * step] = tmp10 - tmp11;
            F z1 = (tmp12 + tmp13) * (F)0.707106781;
            p[2 * step] = tmp13 + z1;
            p[6 * step] = tmp13 - z1;
            tmp10 = tmp4 + tmp5;
            tmp11 = tmp5 + tmp6;
            tmp12 = tmp6 + tmp7;
            F z5 = (tmp10 - tmp12) * (F)0.382683433;
            F z2 = (F)0.541196100 * tmp10 + z5;
            F z4 = (F)1.306562965 * tmp12 + z5;
            F z3 = tmp11 * (F)0.707106781;
            F z11 = tmp7 + z3, z13 = tmp7 - z3;
            p[5 * step] = z13 + z2;
            p[3 * step] = z13 - z2;
            p[1 * step] = z11 + z4;
            p[7 * step] = z11 - z4;
        }
    }
}

struct ReferenceHuffman {
    // code and size are indexed by symbol; a symbol the table does not hold keeps size 0.
    int code[256] = {};
    int size[256] = {};
};

// Annex C: code sizes from the bit counts, then consecutive codes.
ReferenceHuffman HuffmanFromDht(const Bytes& body)
{
    ReferenceHuffman h;
    std::vector<int> sizes;
    for (int len = 1; len <= 16; ++len)
        for (int i = 0; i < body[len]; ++i)
            sizes.push_back(len);
    int code = 0;
    size_t k = 0;
    // Codes of one length are consecutive, and moving to the next length appends a 0 bit. For
    // example, sizes {2, 2, 3} give codes 00, 01, then 2 << 1 = 100. Lengths with no codes still
    // double the code, as the loop does.
    int si = sizes.empty() ? 0 : sizes[0];
    while (k < sizes.size()) {
        while (k < sizes.size() && sizes[k] == si) {
            h.code[body[17 + k]] = code++;
            h.size[body[17 + k]] = si;
            ++k;
        }
        code <<= 1;
        ++si;
    }
    return h;
}

// Writes bits most significant first into out. It adds a 0x00 after every 0xFF byte, as JPEG scan
// data requires, and Finish pads the last byte with 1 bits.
class ReferenceBitWriter {
public:
    void Bits(int code, int size)
    {
        for (int i = size - 1; i >= 0; --i) {
            // m_free counts the unused low bits of m_byte, so the next bit lands at position
            // m_free - 1.
            m_byte = static_cast<uint8_t>(m_byte | (((code >> i) & 1) << (m_free - 1)));
            if (--m_free == 0)
                Complete();
        }
    }
    void Finish()
    {
        if (m_free != 8) {
            // For example, with 3 bits free the low bits become 111 before the byte is stored,
            // with stuffing if it turns into 0xFF.
            m_byte = static_cast<uint8_t>(m_byte | ((1 << m_free) - 1));
            Complete();
        }
    }
    Bytes out;

private:
    void Complete()
    {
        out.push_back(m_byte);
        if (m_byte == 0xFF)
            out.push_back(0x00);
        m_byte = 0;
        m_free = 8;
    }
    uint8_t m_byte = 0;
    int m_free = 8;
};

// Returns the number of bits in |v|, the JPEG size category. For example, 5 and -5 both give 3,
// and 0 gives 0, which writes no extra bits.
int SizeOf(int v)
{
    int n = 0;
    for (int a = std::abs(v); a != 0; a >>= 1)
        ++n;
    return n;
}

int ExtraBits(int v, int n)
{
    // A negative value is sent as the low n bits of v - 1. For example, -5 with n = 3 gives -6 & 7
    // = 010, while 5 gives 101.
    return (v < 0 ? v - 1 : v) & ((1 << n) - 1);
}

// The whole file the algorithm produces for `pic`, built around the headers
// of `encoded`.
Bytes ReferenceFile(const Picture& pic, const Bytes& encoded)
{
    size_t scanStart = 0;
    const std::vector<Segment> segments = ParseHeaders(encoded, &scanStart);
    std::vector<ReferenceHuffman> dc, ac;
    for (const Segment& s : segments)
        if (s.marker == 0xC4)
            (s.body[0] >> 4 ? ac : dc).push_back(HuffmanFromDht(s.body));
    if (dc.size() != 2 || ac.size() != 2)
        return {};

    float divisors[2][64];
    for (int t = 0; t < 2; ++t) {
        const std::vector<int> q = QuantTable(encoded, t);
        if (q.size() != 64)
            return {};
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                divisors[t][r * 8 + c] = (float)(1.0 / ((double)q[r * 8 + c] * kAan[r] * kAan[c] * 8.0));
    }

    // Working planes at full resolution, the edge blocks filled with the
    // last column and row.
    const int blocksX = (pic.width + 7) / 8, blocksY = (pic.height + 7) / 8;
    // The working planes are whole blocks. For example, 37 x 23 gives 5 x 3 blocks and a 40 x 24
    // plane: columns 37..39 repeat column 36 and row 23 repeats row 22. Chroma is repeated to full
    // resolution because the SOF gives every component 1x1 sampling.
    const int w = blocksX * 8, h = blocksY * 8;
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(static_cast<size_t>(w) * h));
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const int sr = std::min(r, pic.height - 1), sc = std::min(c, pic.width - 1);
            planes[0][static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(pic.Y(sr, sc));
            planes[1][static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(pic.U(sr, sc));
            planes[2][static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(pic.V(sr, sc));
        }
    }

    ReferenceBitWriter bw;
    int predictor[3] = {0, 0, 0};
    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx) {
            for (int comp = 0; comp < 3; ++comp) {
                // Y uses quantisation and Huffman tables 0, and both chroma components use tables
                // 1, matching the SOF and SOS checked in HeaderLayout.
                const int t = comp == 0 ? 0 : 1;
                float d[64];
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c)
                        d[r * 8 + c] = (float)(planes[comp][static_cast<size_t>(by * 8 + r) * w + bx * 8 + c] - 128);
                ReferenceDct(d);
                int zz[64];
                for (int k = 0; k < 64; ++k) {
                    const int i = kZigzag[k];
                    const double x = (double)d[i] * (double)divisors[t][i] + 16384.5 - 16384;
                    zz[k] = (int)x;
                }
                // Each component keeps its own DC predictor. It starts at 0 and is never reset,
                // since the file has no restart interval.
                const int diff = zz[0] - predictor[comp];
                predictor[comp] = zz[0];
                const int n = SizeOf(diff);
                bw.Bits(dc[t].code[n], dc[t].size[n]);
                bw.Bits(ExtraBits(diff, n), n);
                int lastNonZero = 0;
                for (int k = 1; k < 64; ++k)
                    if (zz[k] != 0)
                        lastNonZero = k;
                int run = 0;
                // Zero runs are counted only up to the last nonzero coefficient. For example, 17
                // zeros followed by 3 give one ZRL, then symbol 0x12 (run 1, size 2) and the bits
                // of 3.
                for (int k = 1; k <= lastNonZero; ++k) {
                    if (zz[k] == 0) {
                        ++run;
                        continue;
                    }
                    while (run >= 16) {
                        bw.Bits(ac[t].code[0xF0], ac[t].size[0xF0]);
                        run -= 16;
                    }
                    const int s = SizeOf(zz[k]);
                    bw.Bits(ac[t].code[run << 4 | s], ac[t].size[run << 4 | s]);
                    bw.Bits(ExtraBits(zz[k], s), s);
                    run = 0;
                }
                // EOB is written only when zeros follow the last nonzero coefficient; a block
                // whose coefficient 63 is nonzero ends without it.
                if (lastNonZero != 63)
                    bw.Bits(ac[t].code[0x00], ac[t].size[0x00]);
            }
        }
    }
    bw.Finish();

    // The headers come from the file under test, so this comparison covers the scan data and EOI.
    // The headers themselves are checked in HeaderLayout and QualityToTables.
    Bytes file(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(scanStart));
    file.insert(file.end(), bw.out.begin(), bw.out.end());
    file.push_back(0xFF);
    file.push_back(0xD9);
    return file;
}

// The implementations this build and processor run (the portable one only
// where float expressions are evaluated in float).
std::vector<Implementation> AvailableImplementations()
{
    std::vector<Implementation> available = {Implementation::Best};
    const uint8_t block[64] = {};
    const double divisors[64] = {};
    int16_t coefficients[64];
    for (const Implementation i : {Implementation::Portable, Implementation::Sse2, Implementation::Avx2}) {
        if (i == Implementation::Portable && FLT_EVAL_METHOD != 0)
            continue;
        // TransformBlock returns false for an implementation that this build or processor cannot
        // run. The zero block and zero divisors serve only as the probe.
        if (jxlpr::jpeg_detail::TransformBlock(i, block, 8, divisors, coefficients))
            available.push_back(i);
    }
    return available;
}

TEST(JpegEncoder, OutputIsExactlyTheAlgorithms)
{
    const std::vector<Implementation> implementations = AvailableImplementations();
    struct Case {
        int width, height, quality;
        bool noise;
    };
    // The cases cover widths and heights that are not multiples of 8 (37 x 23, 9 x 7, 1 x 1) to
    // exercise the edge fill, qualities 1 and 100 for the extreme tables, and noise for the
    // largest coefficients.
    const Case cases[] = {
        {64, 48, 60, false},  {64, 48, 100, false}, {64, 48, 1, false},  {96, 32, 85, true},
        {40, 40, 100, true},  {37, 23, 75, false},  {9, 7, 50, true},    {1, 1, 90, false},
        {320, 184, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " quality " << c.quality);
        const Picture pic = c.noise ? Noise(c.width, c.height, 11) : Scene(c.width, c.height, 11);
        for (const Implementation implementation : implementations) {
            SCOPED_TRACE(testing::Message() << "implementation " << static_cast<int>(implementation));
            const Bytes file = Encode(pic, c.quality, implementation);
            const Bytes expected = ReferenceFile(pic, file);
            ASSERT_FALSE(expected.empty());
            // Sizes are compared first, so that the mismatch search below stays within expected.
            ASSERT_EQ(file.size(), expected.size());
            EXPECT_TRUE(file == expected) << "first difference at byte "
                                          << (std::mismatch(file.begin(), file.end(), expected.begin()).first -
                                              file.begin());
        }
    }
#if defined(__x86_64__)
    EXPECT_GE(implementations.size(), 3u); // best, portable, SSE2 at least
#endif
}

TEST(JpegEncoder, PortableAndVectorTransformsAgree)
{
    // On the x87 unit the portable code computes in wider registers; the
    // encoder does not use it there.
#if FLT_EVAL_METHOD != 0
    GTEST_SKIP() << "float expressions are evaluated in excess precision";
#endif
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> byte(0, 255), step(1, 255), kind(0, 3);
    int vectorRuns = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        double divisors[64];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                divisors[r * 8 + c] =
                    (double)(float)(1.0 / ((double)(trial % 5 == 0 ? 1 : step(rng)) * kAan[r] * kAan[c] * 8.0));
        // The block is 8 rows of 10 bytes passed with stride 10, so each row must be found by the
        // stride rather than by 8.
        uint8_t block[10 * 8];
        const int k = kind(rng);
        for (int i = 0; i < 80; ++i) {
            const int r = i / 10, c = i % 10;
            // The patterns by k are: 0 random bytes, 1 a checkerboard of 0 and 255, 2 a flat 0 or
            // 255 by trial parity, and 3 a ramp with slight noise.
            block[i] = static_cast<uint8_t>(k == 0 ? byte(rng) : k == 1 ? ((r + c) % 2) * 255
                                                    : k == 2 ? 255 * (trial % 2)
                                                             : std::min(255, 30 * c + 3 * r + byte(rng) % 4));
        }
        int16_t portable[64];
        ASSERT_TRUE(jxlpr::jpeg_detail::TransformBlock(Implementation::Portable, block, 10, divisors, portable));
        for (const Implementation kind : {Implementation::Sse2, Implementation::Avx2}) {
            int16_t vector[64];
            if (jxlpr::jpeg_detail::TransformBlock(kind, block, 10, divisors, vector)) {
                ++vectorRuns;
                // The vector transforms must give bit-identical coefficients, not merely close
                // ones.
                ASSERT_EQ(0, std::memcmp(portable, vector, sizeof portable))
                    << "trial " << trial << ", implementation " << static_cast<int>(kind);
            }
        }
    }
#if defined(__x86_64__)
    // 3000 runs across 3000 trials means that SSE2 ran in every trial.
    EXPECT_GE(vectorRuns, 3000); // SSE2 at least
#endif
    (void)vectorRuns;
}

// ---------------------------------------------------------------------------
// Decoding by FFmpeg

struct Decoded {
    int width = 0;
    int height = 0;
    // A width of 0 and a format of -1 stay when decoding fails, and the size assertions catch
    // them.
    int format = -1;
    Bytes planes[3]; // full resolution, tightly packed
};

Decoded DecodeWithFfmpeg(const Bytes& file)
{
    Decoded result;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr)
        return result;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!ctx || !packet || !frame || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return result;
    // FFmpeg needs AV_INPUT_BUFFER_PADDING_SIZE bytes after the packet data, set to zero here, so
    // the file is copied into a larger buffer while size still covers only the file.
    Bytes padded(file.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), file.data(), file.size());
    packet->data = padded.data();
    packet->size = static_cast<int>(file.size());
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
        return result;
    result.width = frame->width;
    result.height = frame->height;
    result.format = frame->format;
    // Only 4:4:4 frames are copied, because every component is coded at 1x1 sampling. Any other
    // format leaves the planes empty, and the format assertion in the test stops it before Psnr.
    if (frame->format != AV_PIX_FMT_YUVJ444P && frame->format != AV_PIX_FMT_YUV444P)
        return result;
    for (int p = 0; p < 3; ++p) {
        result.planes[p].resize(static_cast<size_t>(frame->width) * frame->height);
        // linesize can exceed the width, so rows are copied one at a time into tightly packed
        // planes.
        for (int r = 0; r < frame->height; ++r)
            std::memcpy(result.planes[p].data() + static_cast<size_t>(r) * frame->width,
                        frame->data[p] + static_cast<std::ptrdiff_t>(r) * frame->linesize[p],
                        static_cast<size_t>(frame->width));
    }
    return result;
}

// Mean squared error over every sample of all three planes, with source chroma repeated to full
// resolution; 99 stands for an exact match. For example, an MSE of 1 gives 10 * log10(65025) ≈
// 48.1 dB.
double Psnr(const Decoded& d, const Picture& pic)
{
    double squared = 0;
    for (int r = 0; r < pic.height; ++r) {
        for (int c = 0; c < pic.width; ++c) {
            const size_t i = static_cast<size_t>(r) * pic.width + c;
            const int source[3] = {pic.Y(r, c), pic.U(r, c), pic.V(r, c)};
            for (int p = 0; p < 3; ++p) {
                const double e = d.planes[p][i] - source[p];
                squared += e * e;
            }
        }
    }
    const double mse = squared / (3.0 * pic.width * pic.height);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(JpegEncoder, FfmpegDecodesTheFiles)
{
    struct Case {
        int quality;
        double minPsnr;
    };
    const Case cases[] = {{1, 20.0}, {10, 26.0}, {30, 31.0}, {60, 33.0}, {85, 37.0}, {100, 50.0}};
    struct Size {
        int w, h;
    };
    // 2304 x 1296 is a large frame, 176 x 144 divides into whole blocks, and 77 x 45 leaves
    // partial blocks in both directions.
    for (const Size size : {Size{2304, 1296}, Size{176, 144}, Size{77, 45}}) {
        const Picture pic = Scene(size.w, size.h, 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " quality " << c.quality);
            const Bytes file = Encode(pic, c.quality);
            const Decoded d = DecodeWithFfmpeg(file);
            ASSERT_EQ(d.width, size.w);
            ASSERT_EQ(d.height, size.h);
            ASSERT_TRUE(d.format == AV_PIX_FMT_YUVJ444P || d.format == AV_PIX_FMT_YUV444P) << d.format;
            EXPECT_GE(Psnr(d, pic), c.minPsnr);
        }
    }
}

TEST(JpegEncoder, BlackPictureDecodesUniform)
{
    // Y of 0 with chroma of 128 gives a uniform picture, so a decoder that follows the file must
    // give one value per plane, whatever the quality.
    Picture pic(64, 32);
    std::fill(pic.y.begin(), pic.y.end(), 0);
    std::fill(pic.u.begin(), pic.u.end(), 128);
    std::fill(pic.v.begin(), pic.v.end(), 128);
    for (int quality : {1, 60, 100}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        const Decoded d = DecodeWithFfmpeg(Encode(pic, quality));
        ASSERT_EQ(d.width, 64);
        for (int p = 0; p < 3; ++p) {
            const auto [lo, hi] = std::minmax_element(d.planes[p].begin(), d.planes[p].end());
            EXPECT_EQ(*lo, *hi) << "plane " << p;
            // The coarsest steps cannot hit the level (luma DC step 255).
            if (quality >= 60) {
                EXPECT_NEAR(*lo, p == 0 ? 0 : 128, 2) << "plane " << p;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Bounded output and argument checks

TEST(JpegEncoder, NeverWritesPastTheGivenSize)
{
    // Noise at quality 100 is about the largest output there is: here over
    // 4 bytes per pixel.
    const Picture pic = Noise(256, 128, 21);
    const Bytes full = Encode(pic, 100);
    ASSERT_FALSE(full.empty());
    EXPECT_GT(full.size(), 4u * 256 * 128);

    constexpr uint8_t kCanary = 0x5A;
    constexpr size_t kGuard = 64;
    // Runs of consecutive sizes, so that the end falls on every position
    // within the writer's words.
    std::vector<size_t> capacities = {0, 1, 600, 623, 625, 626, 1000};
    for (size_t c = full.size() / 2 - 4; c < full.size() / 2 + 4; ++c)
        capacities.push_back(c);
    // The last run ends at full.size() + 1, so the exact size and one byte more must both succeed.
    for (size_t c = full.size() - 12; c <= full.size() + 1; ++c)
        capacities.push_back(c);
    for (const size_t capacity : capacities) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity << " of " << full.size());
        // Exactly `capacity` bytes on the heap (caught by the address
        // sanitizer), and the same with canary bytes behind them.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[capacity == 0 ? 1 : capacity]);
        Bytes guarded(capacity + kGuard, kCanary);
        size_t lengths[2] = {777, 777};
        uint8_t* buffers[2] = {exact.get(), guarded.data()};
        for (int b = 0; b < 2; ++b) {
            const int rc = jxlpr::EncodeYUV420ToJpeg(pic.y.data(), pic.u.data(), pic.v.data(), pic.width, pic.height,
                                                     100, pic.yStride, pic.uvStride, buffers[b], capacity,
                                                     &lengths[b]);
            // Any capacity at least the full size must give the same bytes as the unbounded
            // encode. Anything smaller must return -1 and set length to 0.
            if (capacity >= full.size()) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(lengths[b], full.size());
                EXPECT_EQ(0, std::memcmp(buffers[b], full.data(), full.size()));
            } else {
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(lengths[b], 0u);
            }
        }
        // The canary bytes past capacity must be untouched, even when the encode fails.
        EXPECT_TRUE(std::all_of(guarded.begin() + static_cast<std::ptrdiff_t>(capacity), guarded.end(),
                                [](uint8_t x) { return x == kCanary; }));
    }
}

TEST(JpegEncoder, StridesOnlyLocateTheRows)
{
    // The same picture with tight rows and with padded rows of unrelated
    // lengths (the chroma stride not half the luma stride) gives one file.
    for (const int w : {64, 37}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        const Picture padded = Scene(w, 24, 4);
        Picture tight(w, 24);
        const auto copyRows = [](const Bytes& from, int fromStride, Bytes& to, int toStride, int rows, int n) {
            for (int r = 0; r < rows; ++r)
                std::memcpy(&to[static_cast<size_t>(r) * toStride], &from[static_cast<size_t>(r) * fromStride],
                            static_cast<size_t>(n));
        };
        copyRows(padded.y, padded.yStride, tight.y, tight.yStride, 24, w);
        copyRows(padded.u, padded.uvStride, tight.u, tight.uvStride, 12, (w + 1) / 2);
        copyRows(padded.v, padded.uvStride, tight.v, tight.uvStride, 12, (w + 1) / 2);
        // For width 64 the strides are 72 and 35, and for width 37 they are 45 and 22, so the
        // chroma stride is never half the luma stride.
        ASSERT_NE(padded.uvStride * 2, padded.yStride);
        EXPECT_TRUE(Encode(tight, 75) == Encode(padded, 75));
    }
}

TEST(JpegEncoder, RefusesInvalidArguments)
{
    Picture pic(16, 16);
    Bytes out(100000);
    size_t length = 5;
    struct Case {
        const char* what;
        const uint8_t *y, *u, *v;
        int width, height, yStride, uvStride;
        uint8_t* out;
        size_t* length;
    };
    // Each case breaks one rule. Width 15 needs (15 + 1) / 2 = 8 chroma samples per row, so a
    // stride of 7 is one short. 70000 does not fit the 16-bit width field seen in the SOF.
    const Case cases[] = {
        {"no luma plane", nullptr, pic.u.data(), pic.v.data(), 16, 16, 16, 8, out.data(), &length},
        {"no chroma plane", pic.y.data(), pic.u.data(), nullptr, 16, 16, 16, 8, out.data(), &length},
        {"no output", pic.y.data(), pic.u.data(), pic.v.data(), 16, 16, 16, 8, nullptr, &length},
        {"no length", pic.y.data(), pic.u.data(), pic.v.data(), 16, 16, 16, 8, out.data(), nullptr},
        {"zero width", pic.y.data(), pic.u.data(), pic.v.data(), 0, 16, 16, 8, out.data(), &length},
        {"negative height", pic.y.data(), pic.u.data(), pic.v.data(), 16, -8, 16, 8, out.data(), &length},
        {"luma stride below width", pic.y.data(), pic.u.data(), pic.v.data(), 16, 16, 15, 8, out.data(), &length},
        {"chroma stride below width", pic.y.data(), pic.u.data(), pic.v.data(), 15, 16, 16, 7, out.data(), &length},
        {"width above 65535", pic.y.data(), pic.u.data(), pic.v.data(), 70000, 1, 70000, 35000, out.data(), &length},
    };
    for (const Case& c : cases) {
        // length is reset to 5 before every call, so reading 0 afterwards shows that the encoder
        // wrote 0 when it refused.
        length = 5;
        EXPECT_EQ(jxlpr::EncodeYUV420ToJpeg(c.y, c.u, c.v, c.width, c.height, 80, c.yStride, c.uvStride, c.out,
                                            out.size(), c.length),
                  -1)
            << c.what;
        if (c.length != nullptr) {
            EXPECT_EQ(length, 0u) << c.what;
        }
    }
}

} // namespace
