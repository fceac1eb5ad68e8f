/*
 * Converts planar 4:2:0 pictures into packed UYVY, BGRA, BGR, RGB565 and RGB555 rows. The four RGB
 * converters share the ConvertToRgb template: it walks the source rows (optionally flipped), looks
 * up fixed-point luma and chroma terms in tables built once per process, and hands each pixel's
 * three sums to a writer type that packs them. The 16-bit writers carry rounding remainders along
 * the row. YV12ToUYVY copies samples directly and never uses the tables.
 */
#include "display/ColorSpace.h"

#include <cstddef>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace jxlpr {
namespace {

// The fixed-point scale is 2^13 = 8192, so 1.164 becomes 9535 and a sum shifted right by 13 is a
// whole 8-bit component.
constexpr int kScaleBits = 13;

// BT.601 video range: factors scaled by 2^13.
constexpr int32_t kYFactor = 9535;       // 1.164
constexpr int32_t kUBlueFactor = 16531;  // 2.018
constexpr int32_t kUGreenFactor = 3203;  // 0.391
constexpr int32_t kVGreenFactor = 6660;  // 0.813
constexpr int32_t kVRedFactor = 13074;   // 1.596

struct ConversionTables {
    int32_t y[256];
    int32_t uBlue[256];
    int32_t uGreen[256];
    int32_t vGreen[256];
    int32_t vRed[256];
};

// Each entry is a factor times the sample minus its offset (16 for luma, 128 for chroma), so
// entries below those offsets are negative. For example y[235] = 9535 * 219 = 2088165. The largest
// sum of a luma and a chroma entry stays far inside int32.
ConversionTables MakeTables()
{
    ConversionTables t{};
    for (int32_t i = 0; i < 256; ++i) {
        t.y[i] = kYFactor * (i - 16);
        t.uBlue[i] = kUBlueFactor * (i - 128);
        t.uGreen[i] = kUGreenFactor * (i - 128);
        t.vGreen[i] = kVGreenFactor * (i - 128);
        t.vRed[i] = kVRedFactor * (i - 128);
    }
    return t;
}

// Filled on first use; the initialisation of a function-local static is
// thread-safe, so concurrent first calls wait for one another.
const ConversionTables& Tables()
{
    static const ConversionTables tables = MakeTables();
    return tables;
}

// __get_cpuid returns 0 when leaf 1 is not supported, and that counts as no MMX. On non-x86 builds
// the result is always 0.
int ProcessorHasMmx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return 0;
    return (edx & bit_MMX) != 0 ? 1 : 0;
#else
    return 0;
#endif
}

// A fixed-point sum to an 8-bit component.
inline int ToComponent(int32_t sum)
{
    // Negative sums become 0, and sums of 256 << 13 = 2097152 or more become 255. For example
    // 2088165 (luma 235 with neutral chroma) gives 2088165 >> 13 = 254.
    if (sum < 0)
        return 0;
    if (sum >= (256 << kScaleBits))
        return 255;
    return sum >> kScaleBits;
}

bool ValidArguments(const uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                    int height)
{
    return dst != nullptr && y != nullptr && u != nullptr && v != nullptr && width > 0 && height > 0;
}

struct RowPointers {
    uint8_t* dst;
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
};

// Picks the pointers for source row 'row'. Two luma rows share each chroma row, so rows 4 and 5
// both read chroma row 2. With vflip, row 0 of a 4-row picture goes to destination row 3.
RowPointers Row(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                int uvStride, int height, int vflip, int row)
{
    const int dstRow = vflip != 0 ? height - 1 - row : row;
    const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(row / 2) * uvStride;
    return {dst + static_cast<ptrdiff_t>(dstRow) * dstStride, y + static_cast<ptrdiff_t>(row) * yStride,
            u + chromaOffset, v + chromaOffset};
}

// Writers of one destination row. Put receives the three fixed-point sums of
// pixel x; a new writer starts every row.
// 3 bytes (blue, green, red) or 4 (the same and 0) per pixel.
template <int Bytes>
struct BgrWriter {
    void Put(uint8_t* row, int x, int32_t b, int32_t g, int32_t r)
    {
        uint8_t* p = row + static_cast<ptrdiff_t>(x) * Bytes;
        p[0] = static_cast<uint8_t>(ToComponent(b));
        p[1] = static_cast<uint8_t>(ToComponent(g));
        p[2] = static_cast<uint8_t>(ToComponent(r));
        if (Bytes == 4)
            p[3] = 0;
    }
};

// One component of a 16-bit pixel: keeps the low bits that the previous
// pixel of the row could not show and adds them to the next one.
template <int Bits>
struct DiffusedComponent {
    int carry = 0;
    // With 5 bits, the low 3 bits carry over. Two pixels of 100 give 100 >> 3 = 12 with carry 4,
    // then 104 >> 3 = 13 with carry 0, averaging the 12.5 that 100 stands for. The sum plus carry
    // is clamped to 255 before the new carry is taken.
    int Next(int32_t sum)
    {
        int value = ToComponent(sum) + carry;
        if (value > 255)
            value = 255;
        carry = value & ((1 << (8 - Bits)) - 1);
        return value >> (8 - Bits);
    }
};

template <int GreenBits>
struct Rgb16Writer {
    DiffusedComponent<5> red;
    DiffusedComponent<GreenBits> green;
    DiffusedComponent<5> blue;
    void Put(uint8_t* row, int x, int32_t b, int32_t g, int32_t r)
    {
        // Red sits above green and blue: it is shifted by 11 for 565 and by 10 for 555, which
        // leaves bit 15 clear because red is at most 31. memcpy stores the pixel in native byte
        // order without needing an aligned address.
        const int bits = (red.Next(r) << (GreenBits + 5)) | (green.Next(g) << 5) | blue.Next(b);
        const uint16_t pixel = static_cast<uint16_t>(bits);
        std::memcpy(row + static_cast<ptrdiff_t>(x) * 2, &pixel, sizeof pixel);
    }
};

template <class Writer>
void ConvertToRgb(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                  int uvStride, int width, int height, int vflip)
{
    if (!ValidArguments(dst, y, u, v, width, height))
        return;
    const ConversionTables& t = Tables();
    for (int row = 0; row < height; ++row) {
        const RowPointers p = Row(dst, dstStride, y, u, v, yStride, uvStride, height, vflip, row);
        // A fresh writer for each row means the diffusion carry never passes from one row's last
        // pixel to the next row's first.
        Writer writer;
        // Pixels are taken in pairs that share one chroma sample; the second pixel of the last
        // pair is skipped when the width is odd.
        for (int x = 0; x < width; x += 2) {
            const uint8_t cu = p.u[x / 2];
            const uint8_t cv = p.v[x / 2];
            const int32_t blue = t.uBlue[cu];
            // Green subtracts both chroma terms, which is why the sums below use y minus green.
            const int32_t green = t.uGreen[cu] + t.vGreen[cv];
            const int32_t red = t.vRed[cv];
            const int32_t y0 = t.y[p.y[x]];
            writer.Put(p.dst, x, y0 + blue, y0 - green, y0 + red);
            if (x + 1 < width) {
                const int32_t y1 = t.y[p.y[x + 1]];
                writer.Put(p.dst, x + 1, y1 + blue, y1 - green, y1 + red);
            }
        }
    }
}

} // namespace

int InitColorSpace()
{
    Tables();
    // The CPUID check runs only on the first call; later calls return the stored result.
    static const int hasMmx = ProcessorHasMmx();
    return hasMmx;
}

void YV12ToUYVY(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                int uvStride, int width, int height, int vflip)
{
    if (!ValidArguments(dst, y, u, v, width, height))
        return;
    for (int row = 0; row < height; ++row) {
        const RowPointers p = Row(dst, dstStride, y, u, v, yStride, uvStride, height, vflip, row);
        for (int x = 0; x < width; x += 2) {
            uint8_t* out = p.dst + static_cast<ptrdiff_t>(x) * 2;
            out[0] = p.u[x / 2];
            out[1] = p.y[x];
            out[2] = p.v[x / 2];
            // With an odd width, the last pair repeats its only luma sample so the row still
            // consists of whole pairs.
            out[3] = p.y[x + 1 < width ? x + 1 : x];
        }
    }
}

void YV12ToBGRA(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                int uvStride, int width, int height, int vflip)
{
    ConvertToRgb<BgrWriter<4>>(dst, dstStride, y, u, v, yStride, uvStride, width, height, vflip);
}

void YV12ToBGR(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
               int uvStride, int width, int height, int vflip)
{
    ConvertToRgb<BgrWriter<3>>(dst, dstStride, y, u, v, yStride, uvStride, width, height, vflip);
}

void YV12ToRGB565(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                  int uvStride, int width, int height, int vflip)
{
    ConvertToRgb<Rgb16Writer<6>>(dst, dstStride, y, u, v, yStride, uvStride, width, height, vflip);
}

void YV12ToRGB555(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                  int uvStride, int width, int height, int vflip)
{
    ConvertToRgb<Rgb16Writer<5>>(dst, dstStride, y, u, v, yStride, uvStride, width, height, vflip);
}

} // namespace jxlpr
