// YUV 4:2:0 to packed-pixel converters.
#include "display/ColorSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using jxlpr::YV12ConvertFunc;

// A planar 4:2:0 picture whose planes are allocated to their exact size, so
// that reading past them is caught by the address sanitizer.
struct Yuv420 {
    // Picture size in pixels; the chroma planes hold (width + 1) / 2 by (height + 1) / 2 samples,
    // so an odd last column or row gets a chroma sample of its own.
    int width;
    int height;
    // Row steps in bytes; a pad beyond the row's samples makes a converter that steps by the width
    // rather than the stride read the wrong samples.
    int yStride;
    int uvStride;
    // The planes are sized exactly, with no slack after the last row.
    std::vector<uint8_t> y, u, v;

    // Example: Yuv420(5, 3) has yStride 5 and uvStride 3, a 15-byte Y plane and U and V planes of
    // 3 × 2 = 6 bytes; v is sized from u, which works because u is declared, and so built, before
    // v.
    Yuv420(int w, int h, int yPad = 0, int uvPad = 0)
        : width(w), height(h), yStride(w + yPad), uvStride((w + 1) / 2 + uvPad),
          y(static_cast<size_t>(yStride) * h), u(static_cast<size_t>(uvStride) * ((h + 1) / 2)),
          v(u.size())
    {
    }

    // Writable reference to the luma sample of pixel (r, c).
    uint8_t& Y(int r, int c) { return y[static_cast<size_t>(r) * yStride + c]; }
    // Each 2 × 2 block of pixels shares one chroma sample: pixel (2, 4) of a 5 × 3 picture reads
    // u[1 * 3 + 2], the lone sample of the last row and column.
    uint8_t& U(int r, int c) { return u[static_cast<size_t>(r / 2) * uvStride + c / 2]; }
    uint8_t& V(int r, int c) { return v[static_cast<size_t>(r / 2) * uvStride + c / 2]; }

    // A uniform picture: every pixel has the same Y and every block the same U and V.
    void Fill(uint8_t yv, uint8_t uv, uint8_t vv)
    {
        std::fill(y.begin(), y.end(), yv);
        std::fill(u.begin(), u.end(), uv);
        std::fill(v.begin(), v.end(), vv);
    }

    // Draws Y, then U, then V from one generator, so a fixed seed gives the same picture on each
    // run.
    void Randomise(std::mt19937& rng)
    {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto* plane : {&y, &u, &v})
            for (auto& s : *plane)
                s = static_cast<uint8_t>(byte(rng));
    }
};

// Every destination byte starts as this value; one found changed in the padding shows a write past
// a row's pixels.
constexpr uint8_t kCanary = 0xA5;

// Destination rows with `pad` canary bytes after each row's pixels.
struct Packed {
    // Bytes of pixels in a row; stride adds the padding after them.
    int rowBytes;
    int stride;
    int height;
    std::vector<uint8_t> bytes;
    // The whole buffer, pixel area included, starts as canary bytes.
    Packed(int rowBytes_, int height_, int pad)
        : rowBytes(rowBytes_), stride(rowBytes_ + pad), height(height_),
          bytes(static_cast<size_t>(stride) * height_, kCanary)
    {
    }
    const uint8_t* Row(int r) const { return bytes.data() + static_cast<size_t>(r) * stride; }
    // Copies the two bytes out in the host's byte order, without an unaligned 16-bit read.
    uint16_t Pixel16(int r, int c) const
    {
        uint16_t p;
        std::memcpy(&p, Row(r) + 2 * c, 2);
        return p;
    }
    // Checks only the padding bytes between rowBytes and stride of each row; the pixels themselves
    // are not looked at.
    bool PaddingIntact() const
    {
        for (int r = 0; r < height; ++r)
            for (int i = rowBytes; i < stride; ++i)
                if (Row(r)[i] != kCanary)
                    return false;
        return true;
    }
};

// Builds a destination with `pad` canary bytes after each row and runs the converter with the
// picture's strides, so each conversion can be checked for overruns.
Packed Convert(YV12ConvertFunc f, int bytesPerPixel, Yuv420& pic, int vflip = 0, int pad = 5)
{
    Packed out(pic.width * bytesPerPixel, pic.height, pad);
    // Argument order: destination and its stride, the three planes, luma and chroma strides,
    // width, height, flip.
    f(out.bytes.data(), out.stride, pic.y.data(), pic.u.data(), pic.v.data(), pic.yStride, pic.uvStride,
      pic.width, pic.height, vflip);
    return out;
}

// Expected colour as ints, so it compares against bytes read out and builds packed values by
// shifting.
struct Bgr {
    int b, g, r;
};

struct SamplePoint {
    uint8_t y, u, v;
    Bgr expected;
};

// Values of the 13-bit tables, worked out by hand.
const SamplePoint kSamplePoints[] = {
    {16, 128, 128, {0, 0, 0}},         // video black
    {235, 128, 128, {254, 254, 254}},  // video white
    {255, 128, 128, {255, 255, 255}},  // above white
    {255, 255, 128, {255, 228, 255}},  // blue and red clamped
    {128, 128, 128, {130, 130, 130}},  // mid grey
    {81, 90, 240, {0, 0, 254}},        // red
    {145, 54, 34, {0, 255, 0}},        // green
    {41, 240, 110, {255, 0, 0}},       // blue
    {100, 150, 90, {142, 120, 37}},    // an unsaturated colour
    {0, 0, 0, {0, 135, 0}},            // the lowest code values
};

// Which value is expected is settled by the build's target architecture, so each platform checks
// only its own result.
TEST(ColorSpace, InitReportsMmxOnX86)
{
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_EQ(jxlpr::InitColorSpace(), 1);
#else
    EXPECT_EQ(jxlpr::InitColorSpace(), 0);
#endif
}

// A 2 × 2 picture has a single chroma sample, so all four pixels must come out the same colour and
// each row is checked the same way.
TEST(ColorSpace, SamplePointsInEveryFormat)
{
    jxlpr::InitColorSpace();
    for (const SamplePoint& s : kSamplePoints) {
        // Each failure names the sample point it came from.
        SCOPED_TRACE(testing::Message() << "Y " << int(s.y) << " U " << int(s.u) << " V " << int(s.v));
        Yuv420 pic(2, 2);
        pic.Fill(s.y, s.u, s.v);
        const Bgr& e = s.expected;

        const Packed bgr = Convert(jxlpr::YV12ToBGR, 3, pic);
        const Packed bgra = Convert(jxlpr::YV12ToBGRA, 4, pic);
        const Packed rgb565 = Convert(jxlpr::YV12ToRGB565, 2, pic);
        const Packed rgb555 = Convert(jxlpr::YV12ToRGB555, 2, pic);
        for (int r = 0; r < 2; ++r) {
            const uint8_t* p3 = bgr.Row(r);
            const uint8_t* p4 = bgra.Row(r);
            // Two pixels of three bytes each, in B, G, R order.
            EXPECT_EQ((std::vector<int>{p3[0], p3[1], p3[2], p3[3], p3[4], p3[5]}),
                      (std::vector<int>{e.b, e.g, e.r, e.b, e.g, e.r}));
            // The fourth byte of each BGRA pixel is 0.
            EXPECT_EQ((std::vector<int>{p4[0], p4[1], p4[2], p4[3], p4[4], p4[5], p4[6], p4[7]}),
                      (std::vector<int>{e.b, e.g, e.r, 0, e.b, e.g, e.r, 0}));
            // The first pixel of a row has nothing carried into it.
            EXPECT_EQ(rgb565.Pixel16(r, 0), ((e.r >> 3) << 11) | ((e.g >> 2) << 5) | (e.b >> 3));
            // The top bits of each component packed into 16 bits: white (255, 255, 255) gives (31
            // << 11) | (63 << 5) | 31 = 0xFFFF in 565 and (31 << 10) | (31 << 5) | 31 = 0x7FFF in
            // 555.
            EXPECT_EQ(rgb555.Pixel16(r, 0), ((e.r >> 3) << 10) | ((e.g >> 3) << 5) | (e.b >> 3));
        }

        const Packed uyvy = Convert(jxlpr::YV12ToUYVY, 2, pic);
        for (int r = 0; r < 2; ++r) {
            const uint8_t* p = uyvy.Row(r);
            // UYVY takes a pixel pair as U, Y, V, Y; here both pixels share s.y.
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{s.u, s.y, s.v, s.y}));
        }
    }
}

// ITU-R BT.601 video range in floating point.
Bgr Reference(int y, int u, int v)
{
    // Clamps to 0..255 and rounds to the nearest integer.
    const auto clamp = [](double x) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, x)))); };
    // Example: video white Y 235, U and V 128 gives 1.164 × 219 = 254.9, rounded to 255, where the
    // table gives 254: a difference of 1, within the bound checked below.
    const double yy = 1.164 * (y - 16);
    return {clamp(yy + 2.018 * (u - 128)), clamp(yy - 0.391 * (u - 128) - 0.813 * (v - 128)),
            clamp(yy + 1.596 * (v - 128))};
}

TEST(ColorSpace, RandomPicturesMatchFloatingPointReference)
{
    // A fixed seed keeps the pictures the same on each run.
    std::mt19937 rng(1234);
    struct Size {
        int w, h;
    };
    // Odd sizes and single rows or columns leave the last chroma sample covering fewer than four
    // pixels.
    for (const Size size : {Size{64, 48}, Size{33, 17}, Size{1, 1}, Size{7, 2}, Size{2, 9}}) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        // Padding of 3 on luma rows and 1 on chroma rows tests that the strides are used.
        Yuv420 pic(size.w, size.h, 3, 1);
        pic.Randomise(rng);
        const Packed bgr = Convert(jxlpr::YV12ToBGR, 3, pic);
        const Packed bgra = Convert(jxlpr::YV12ToBGRA, 4, pic);
        EXPECT_TRUE(bgr.PaddingIntact());
        EXPECT_TRUE(bgra.PaddingIntact());
        int worst = 0;
        for (int r = 0; r < pic.height; ++r) {
            for (int c = 0; c < pic.width; ++c) {
                const Bgr e = Reference(pic.Y(r, c), pic.U(r, c), pic.V(r, c));
                const uint8_t* p3 = bgr.Row(r) + 3 * c;
                const uint8_t* p4 = bgra.Row(r) + 4 * c;
                // BGR and BGRA agree byte for byte on colour.
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(p3[k], p4[k]) << "row " << r << " col " << c;
                ASSERT_EQ(p4[3], 0);
                // The largest difference of any component from the floating-point reference over
                // the whole picture.
                worst = std::max({worst, std::abs(p3[0] - e.b), std::abs(p3[1] - e.g), std::abs(p3[2] - e.r)});
            }
        }
        // One step either way allows for the rounding of the fixed-point tables.
        EXPECT_LE(worst, 1);
    }
}

struct ConverterCase {
    const char* name;
    YV12ConvertFunc convert;
    int bytesPerPixel;
};

// UYVY is left out: its rows are whole pixel pairs, tested on their own below.
const ConverterCase kConverters[] = {
    {"BGR", jxlpr::YV12ToBGR, 3},
    {"BGRA", jxlpr::YV12ToBGRA, 4},
    {"RGB565", jxlpr::YV12ToRGB565, 2},
    {"RGB555", jxlpr::YV12ToRGB555, 2},
};

TEST(ColorSpace, FlipReversesTheRows)
{
    std::mt19937 rng(99);
    for (const ConverterCase& cc : kConverters) {
        // An even and an odd height: the odd one has a last chroma row covering a single luma row.
        for (int height : {6, 7}) {
            SCOPED_TRACE(testing::Message() << cc.name << ", height " << height);
            // Luma rows padded by 2, so the flipped writes must still step by the destination
            // stride.
            Yuv420 pic(10, height, 2, 0);
            pic.Randomise(rng);
            // The same picture converted upright and flipped.
            const Packed up = Convert(cc.convert, cc.bytesPerPixel, pic, 0);
            const Packed down = Convert(cc.convert, cc.bytesPerPixel, pic, 1);
            EXPECT_TRUE(down.PaddingIntact());
            // Row r of the upright result must equal row height - 1 - r of the flipped one, over
            // the row's pixel bytes only.
            for (int r = 0; r < height; ++r)
                EXPECT_EQ(0, std::memcmp(up.Row(r), down.Row(height - 1 - r), static_cast<size_t>(up.rowBytes)))
                    << "row " << r;
        }
    }
}

TEST(ColorSpace, OddWidthWritesOnlyThePicture)
{
    // 5 x 3: the last column and the last row have chroma samples of their
    // own; the destination rows are followed by canary bytes.
    std::mt19937 rng(7);
    for (const ConverterCase& cc : kConverters) {
        SCOPED_TRACE(cc.name);
        Yuv420 pic(5, 3);
        pic.Randomise(rng);
        // Four canary bytes after each destination row.
        const Packed out = Convert(cc.convert, cc.bytesPerPixel, pic, 0, 4);
        EXPECT_TRUE(out.PaddingIntact());
        // Only the 24- and 32-bit formats are compared with the reference: the 16-bit ones carry
        // rounding from pixel to pixel.
        if (cc.bytesPerPixel >= 3) {
            // Column 4 of row 2, the bottom-right pixel.
            const uint8_t* last = out.Row(2) + 4 * cc.bytesPerPixel;
            const Bgr e = Reference(pic.Y(2, 4), pic.U(2, 4), pic.V(2, 4));
            EXPECT_NEAR(last[0], e.b, 1);
            EXPECT_NEAR(last[1], e.g, 1);
            EXPECT_NEAR(last[2], e.r, 1);
        }
    }
    // The same with the destination rows packed tightly: nothing may land in
    // the next row or past the buffer.
    Yuv420 pic(5, 3);
    pic.Randomise(rng);
    const Packed loose = Convert(jxlpr::YV12ToBGR, 3, pic, 0, 4);
    // Three rows of 5 × 3 = 15 bytes, the exact size, so a write past the end leaves the vector.
    std::vector<uint8_t> tight(15 * 3);
    // A destination stride of 15 equals the row's bytes: no padding between rows.
    jxlpr::YV12ToBGR(tight.data(), 15, pic.y.data(), pic.u.data(), pic.v.data(), pic.yStride, pic.uvStride, 5, 3, 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(0, std::memcmp(tight.data() + 15 * r, loose.Row(r), 15)) << "row " << r;
}

TEST(ColorSpace, UyvyLayoutAndOddWidth)
{
    // A 3 × 3 picture with Y values 10 × row + column, so each output Y names its own pixel.
    Yuv420 pic(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pic.Y(r, c) = static_cast<uint8_t>(10 * r + c);
    // Two chroma samples per row, two chroma rows: U 100 to 103 and V 200 to 203.
    pic.u = {100, 101, 102, 103};
    pic.v = {200, 201, 202, 203};
    // A UYVY row is whole pixel pairs: 2 pairs for 3 pixels.
    Packed out(8, 3, 3);
    // Destination rows of 8 bytes for 3 pixels, followed by 3 canary bytes.
    jxlpr::YV12ToUYVY(out.bytes.data(), out.stride, pic.y.data(), pic.u.data(), pic.v.data(), pic.yStride,
                      pic.uvStride, 3, 3, 0);
    // The second pair of each row holds only pixel 2: its second Y repeats pixel 2 and its chroma
    // is the row's second sample; rows 0 and 1 share chroma row 0, row 2 uses chroma row 1.
    const std::vector<std::vector<int>> expected = {
        {100, 0, 200, 1, 101, 2, 201, 2},
        {100, 10, 200, 11, 101, 12, 201, 12},
        {102, 20, 202, 21, 103, 22, 203, 22},
    };
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(std::vector<int>(out.Row(r), out.Row(r) + 8), expected[r]) << "row " << r;
    // Nothing was written past the 8 bytes of a row.
    EXPECT_TRUE(out.PaddingIntact());
}

// The 16-bit formats carry what a pixel cannot show on to the next pixel of
// the row: the row's sum of shown values stays within one step of the sum of
// the exact values.
TEST(ColorSpace, SixteenBitErrorDiffusion)
{
    // Y 20 with neutral chroma: every component is 4. In five bits that is
    // half a step (pixels alternate 0, 1), in six bits a whole one.
    {
        // A 6 × 2 uniform picture: each row is checked for the same alternating pattern.
        Yuv420 pic(6, 2);
        pic.Fill(20, 128, 128);
        const Packed rgb565 = Convert(jxlpr::YV12ToRGB565, 2, pic);
        const Packed rgb555 = Convert(jxlpr::YV12ToRGB555, 2, pic);
        for (int r = 0; r < 2; ++r) { // every row starts afresh
            for (int c = 0; c < 6; ++c) {
                const int odd = c % 2;
                // In 565 green is 4 >> 2 = 1 exactly on every pixel, while red and blue, 4 >> 3 =
                // 0 with half a step left over, alternate 0 then 1.
                EXPECT_EQ(rgb565.Pixel16(r, c), (odd << 11) | (1 << 5) | odd) << r << "," << c;
                // In 555 all three components alternate 0 then 1.
                EXPECT_EQ(rgb555.Pixel16(r, c), (odd << 10) | (odd << 5) | odd) << r << "," << c;
            }
        }
    }

    struct Format {
        YV12ConvertFunc convert;
        // Width of the green field: 6 in 565 and 5 in 555; red and blue are always 5.
        int greenBits;
    };
    std::mt19937 rng(5);
    // Samples from 20 to 200 keep the colours away from the extremes.
    std::uniform_int_distribution<int> sample(20, 200);
    for (const Format fmt : {Format{jxlpr::YV12ToRGB565, 6}, Format{jxlpr::YV12ToRGB555, 5}}) {
        for (int trial = 0; trial < 20; ++trial) {
            const uint8_t y = static_cast<uint8_t>(sample(rng)), u = static_cast<uint8_t>(sample(rng)),
                          v = static_cast<uint8_t>(sample(rng));
            // A 40-pixel row gives the carry room to build up over many pixels.
            Yuv420 pic(40, 2);
            pic.Fill(y, u, v);
            // The exact 8-bit value of the uniform picture, taken from its first BGR pixel.
            const Packed exact = Convert(jxlpr::YV12ToBGR, 3, pic);
            const int b = exact.Row(0)[0], g = exact.Row(0)[1], r = exact.Row(0)[2];
            if (std::max({b, g, r}) >= 248) // would saturate with the carry added
                continue;
            const Packed out = Convert(fmt.convert, 2, pic);
            long sumB = 0, sumG = 0, sumR = 0;
            for (int c = 0; c < 40; ++c) {
                const int p = out.Pixel16(0, c);
                // Each field is shifted back to 8-bit scale: a 5-bit value v stands for v << 3.
                sumB += (p & 31) << 3;
                sumG += ((p >> 5) & ((1 << fmt.greenBits) - 1)) << (8 - fmt.greenBits);
                sumR += ((p >> (5 + fmt.greenBits)) & 31) << 3;
            }
            SCOPED_TRACE(testing::Message() << "Y " << int(y) << " U " << int(u) << " V " << int(v));
            // The sum never exceeds the exact one and falls short by less than one 5-bit step of
            // 8.
            EXPECT_GE(sumB, 40L * b - 7);
            EXPECT_LE(sumB, 40L * b);
            // Green's step is 4 in 565 and 8 in 555, so the allowed shortfall is 3 or 7.
            EXPECT_GE(sumG, 40L * g - ((1 << (8 - fmt.greenBits)) - 1));
            EXPECT_LE(sumG, 40L * g);
            EXPECT_GE(sumR, 40L * r - 7);
            EXPECT_LE(sumR, 40L * r);
        }
    }
}

TEST(ColorSpace, InvalidArgumentsWriteNothing)
{
    // A valid 4 × 4 picture; each call below spoils one argument.
    Yuv420 pic(4, 4);
    pic.Fill(200, 128, 128);
    for (const ConverterCase& cc : kConverters) {
        SCOPED_TRACE(cc.name);
        // 64 bytes cover 4 rows at the stride of 16 used below.
        std::vector<uint8_t> out(64, kCanary);
        // Width 0, then height -1, then a missing Y plane, a missing V plane and a missing
        // destination.
        cc.convert(out.data(), 16, pic.y.data(), pic.u.data(), pic.v.data(), 4, 2, 0, 4, 0);
        cc.convert(out.data(), 16, pic.y.data(), pic.u.data(), pic.v.data(), 4, 2, 4, -1, 0);
        cc.convert(out.data(), 16, nullptr, pic.u.data(), pic.v.data(), 4, 2, 4, 4, 0);
        cc.convert(out.data(), 16, pic.y.data(), pic.u.data(), nullptr, 4, 2, 4, 4, 0);
        cc.convert(nullptr, 16, pic.y.data(), pic.u.data(), pic.v.data(), 4, 2, 4, 4, 0);
        // No call may have written a byte.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kCanary; }));
    }
}

} // namespace
