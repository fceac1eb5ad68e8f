#include "video/JpegEncoder.h"

#include <array>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define JXLPR_JPEG_SSE2 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define JXLPR_JPEG_SSE2 0
#endif

namespace jxlpr {
namespace {

// The encoder's results must not depend on the platform, so all of its
// floating-point work is done in IEEE single and double precision. On x86 it
// is done with SSE2 instructions, also in the 32-bit build, where plain
// floating-point code would run on the x87 unit (whose wider registers
// change the rounding); processors without SSE2 are refused before any of
// that code runs.
// (The processor's features are read once: cpuid is slow in virtual
// machines.)
#if defined(__i386__)
bool DetectSse2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (edx & bit_SSE2) != 0;
}

bool ProcessorHasSse2()
{
    static const bool has = DetectSse2();
    return has;
}
#else
constexpr bool ProcessorHasSse2()
{
    return true;
}
#endif

int Encode(jpeg_detail::Implementation implementation, const uint8_t* y, const uint8_t* u, const uint8_t* v,
           int width, int height, int quality, int yStride, int uvStride, uint8_t* out, std::size_t outCapacity,
           std::size_t* outLength);

} // namespace

// Callers on 32-bit Windows may arrive with a stack aligned to 4 bytes only;
// the vector code needs 16.
#if defined(__i386__)
#define JXLPR_JPEG_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define JXLPR_JPEG_ALIGN_STACK
#endif

JXLPR_JPEG_ALIGN_STACK
int EncodeYUV420ToJpeg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int quality,
                       int yStride, int uvStride, uint8_t* out, std::size_t outCapacity, std::size_t* outLength)
{
    return jpeg_detail::EncodeYUV420ToJpegWith(jpeg_detail::Implementation::Best, y, u, v, width, height, quality,
                                               yStride, uvStride, out, outCapacity, outLength);
}

namespace jpeg_detail {

JXLPR_JPEG_ALIGN_STACK
int EncodeYUV420ToJpegWith(Implementation implementation, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                           int width, int height, int quality, int yStride, int uvStride, uint8_t* out,
                           std::size_t outCapacity, std::size_t* outLength)
{
    if (outLength != nullptr)
        *outLength = 0;
    if (!ProcessorHasSse2())
        return -1;
    return Encode(implementation, y, u, v, width, height, quality, yStride, uvStride, out, outCapacity, outLength);
}

} // namespace jpeg_detail

} // namespace jxlpr

#if defined(__i386__) && !defined(__SSE2__)
#pragma GCC push_options
#pragma GCC target("sse2")
#define JXLPR_JPEG_POP_TARGET 1
#endif

namespace jxlpr {
namespace {

constexpr int kFailure = -1;

// ---------------------------------------------------------------------------
// Tables

// Zigzag position k -> natural (row-major) index.
constexpr std::array<uint8_t, 64> MakeZigzagOrder()
{
    std::array<uint8_t, 64> order{};
    int row = 0, col = 0;
    for (int k = 0; k < 64; ++k) {
        order[k] = static_cast<uint8_t>(row * 8 + col);
        if ((row + col) % 2 == 0) { // moving up and right
            if (col == 7)
                ++row;
            else if (row == 0)
                ++col;
            else {
                --row;
                ++col;
            }
        } else { // moving down and left
            if (row == 7)
                ++col;
            else if (col == 0)
                ++row;
            else {
                ++row;
                --col;
            }
        }
    }
    return order;
}

constexpr std::array<uint8_t, 64> kZigzagToNatural = MakeZigzagOrder();

// A 64-bit mask over the coefficients in natural order to the same mask in
// zigzag order: the OR of one table entry per byte of the natural mask.
struct ZigzagMaskTables {
    uint64_t byte[8][256];
};

constexpr ZigzagMaskTables MakeZigzagMaskTables()
{
    ZigzagMaskTables t{};
    uint8_t zigzagOf[64] = {};
    for (int k = 0; k < 64; ++k)
        zigzagOf[kZigzagToNatural[k]] = static_cast<uint8_t>(k);
    for (int b = 0; b < 8; ++b)
        for (int value = 0; value < 256; ++value)
            for (int bit = 0; bit < 8; ++bit)
                if ((value >> bit) & 1)
                    t.byte[b][value] |= uint64_t{1} << zigzagOf[b * 8 + bit];
    return t;
}

constexpr ZigzagMaskTables kZigzagMaskTables = MakeZigzagMaskTables();

inline uint64_t ToZigzagMask(uint64_t natural)
{
    uint64_t zigzag = 0;
    for (int b = 0; b < 8; ++b)
        zigzag |= kZigzagMaskTables.byte[b][(natural >> (8 * b)) & 0xFF];
    return zigzag;
}

// T.81 Annex K tables K.1 (luminance) and K.2 (chrominance), natural order.
constexpr uint8_t kBaseQuant[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};

// AAN scale factors: a[0] = 1, a[k] = cos(k * pi / 16) * sqrt(2).
constexpr double kAanScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                 1.0, 0.785694958, 0.541196100, 0.275899379};

// Huffman tables of T.81 Annex K: the number of codes of each length 1..16
// and the symbols in code order.
struct HuffmanSpec {
    uint8_t bits[16];
    uint8_t symbols[162];
    int count;
};

constexpr HuffmanSpec kDcLuminance = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};

constexpr HuffmanSpec kDcChrominance = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};

constexpr HuffmanSpec kAcLuminance = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
     0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
     0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
     0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
     0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
     0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
     0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
     0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
     0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};

constexpr HuffmanSpec kAcChrominance = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
     0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
     0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
     0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
     0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
     0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
     0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
     0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
     0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};

// Code and length per symbol, generated from the code lengths as in T.81
// Annex C (codes of one length are consecutive; each longer length continues
// from the doubled next code). The low four bits of every symbol the encoder
// writes are the number of additional bits that follow its code (DC: the
// size; AC: run << 4 | size; ZRL and EOB: none), so each entry holds the code
// already shifted left by that number and the total length:
// (code << size) << 5 | (length + size).
struct HuffmanCodes {
    uint32_t entry[256];
};

constexpr HuffmanCodes MakeCodes(const HuffmanSpec& spec)
{
    HuffmanCodes codes{};
    unsigned code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < spec.bits[len - 1]; ++i, ++k) {
            const int symbol = spec.symbols[k];
            const int extra = symbol & 15;
            codes.entry[symbol] = (code << extra) << 5 | static_cast<unsigned>(len + extra);
            ++code;
        }
        code <<= 1;
    }
    return codes;
}

struct ComponentCodes {
    HuffmanCodes dc;
    HuffmanCodes ac;
};

constexpr ComponentCodes kLuminanceCodes = {MakeCodes(kDcLuminance), MakeCodes(kAcLuminance)};
constexpr ComponentCodes kChrominanceCodes = {MakeCodes(kDcChrominance), MakeCodes(kAcChrominance)};

// Everything that depends on the quality.
struct QuantTables {
    uint8_t zigzag[2][64];        // table values in zigzag order, as written to DQT
    alignas(16) double divisors[2][64]; // reciprocal steps in natural order
};

int QualityScale(int quality)
{
    if (quality <= 0)
        return 5000;
    if (quality > 100)
        return 0;
    if (quality >= 50)
        return 200 - 2 * quality;
    return 5000 / quality;
}

// 1 / (q * a[row] * a[col] * 8), computed in double precision and rounded
// to single precision; quantisation multiplies by it in double precision.
double Divisor(int q, int row, int col)
{
#if JXLPR_JPEG_SSE2
    __m128d step = _mm_set_sd(static_cast<double>(q));
    step = _mm_mul_sd(step, _mm_set_sd(kAanScale[row]));
    step = _mm_mul_sd(step, _mm_set_sd(kAanScale[col]));
    step = _mm_mul_sd(step, _mm_set_sd(8.0));
    const __m128d reciprocal = _mm_div_sd(_mm_set_sd(1.0), step);
    const __m128d rounded = _mm_cvtss_sd(reciprocal, _mm_cvtsd_ss(_mm_setzero_ps(), reciprocal));
    double result;
    _mm_store_sd(&result, rounded);
    return result;
#else
    const double step = static_cast<double>(q) * kAanScale[row] * kAanScale[col] * 8.0;
    return static_cast<double>(static_cast<float>(1.0 / step));
#endif
}

void MakeQuantTables(int quality, QuantTables& t)
{
    const int scale = QualityScale(quality);
    for (int table = 0; table < 2; ++table) {
        uint8_t natural[64];
        for (int i = 0; i < 64; ++i) {
            int value = (kBaseQuant[table][i] * scale + 50) / 100;
            if (value < 1)
                value = 1;
            if (value > 255)
                value = 255;
            natural[i] = static_cast<uint8_t>(value);
        }
        for (int k = 0; k < 64; ++k)
            t.zigzag[table][k] = natural[kZigzagToNatural[k]];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                t.divisors[table][row * 8 + col] = Divisor(natural[row * 8 + col], row, col);
    }
}

// ---------------------------------------------------------------------------
// Entropy coding

// Bit writer over the caller's buffer: fills bytes from the most significant
// bit, stuffs a 0x00 after every 0xFF, and never writes at or past `end`
// (once a byte does not fit the writer only records the overflow). The block
// coder works on a local copy, so that the state stays in registers.
class BitWriter {
public:
    BitWriter(uint8_t* begin, uint8_t* end) : m_pos(begin), m_end(end) {}

    // Appends the low `count` bits of `bits` (count <= 32).
    void Put(uint32_t bits, int count)
    {
        m_acc = (m_acc << count) | bits;
        m_count += count;
        if (m_count >= 32) {
            m_count -= 32;
            const uint32_t w = static_cast<uint32_t>(m_acc >> m_count);
            const uint32_t inverted = ~w;
            const bool hasFF = ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
            if (!hasFF && m_end - m_pos >= 4) {
                const uint8_t bytes[4] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                                          static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
                std::memcpy(m_pos, bytes, 4);
                m_pos += 4;
            } else {
                Emit(w, 4);
            }
        }
    }

    // Completes the last byte with 1-bits and writes the pending bytes.
    void Flush()
    {
        const int pad = (8 - m_count % 8) % 8;
        m_acc = (m_acc << pad) | ((1u << pad) - 1);
        m_count += pad;
        const int bytes = m_count / 8;
        m_count = 0;
        Emit(static_cast<uint32_t>(m_acc << (32 - 8 * bytes)), bytes);
    }

    bool Overflowed() const { return m_overflow; }
    uint8_t* Position() const { return m_pos; }

private:
    struct Emitted {
        uint8_t* pos;
        bool overflow;
    };

    // The top `count` bytes of `w`, each 0xFF followed by 0x00.
    __attribute__((noinline)) static Emitted EmitBytes(uint8_t* pos, uint8_t* end, uint32_t w, int count)
    {
        for (int i = 0; i < count; ++i, w <<= 8) {
            const uint8_t b = static_cast<uint8_t>(w >> 24);
            for (int n = b == 0xFF ? 2 : 1; n > 0; --n) {
                if (pos == end)
                    return {pos, true};
                *pos++ = n == 2 ? b : (b == 0xFF ? 0x00 : b);
            }
        }
        return {pos, false};
    }

    void Emit(uint32_t w, int count)
    {
        const Emitted e = EmitBytes(m_pos, m_end, w, count);
        m_pos = e.pos;
        m_overflow = m_overflow || e.overflow;
    }

    uint64_t m_acc = 0;
    int m_count = 0; // valid bits in the low end of m_acc
    uint8_t* m_pos;
    uint8_t* m_end;
    bool m_overflow = false;
};

// Size category of a coefficient (number of bits of its magnitude).
inline int Category(int value)
{
    const unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

// The additional bits of a value of category `size`: the value itself, or
// value - 1 in the low bits for negative values.
inline uint32_t AdditionalBits(int value, int size)
{
    const int bits = value < 0 ? value - 1 : value;
    return static_cast<uint32_t>(bits) & ((1u << size) - 1);
}

// Bit k set when AC coefficient k (zigzag order) is non-zero; `natural`
// holds the coefficients in natural order.
inline uint64_t NonZeroAcMask(const int16_t* natural)
{
    uint64_t mask = 0;
#if JXLPR_JPEG_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + i * 16));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + i * 16 + 8));
        const __m128i isZero = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        mask |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(isZero))) << (i * 16);
    }
#else
    for (int i = 0; i < 64; ++i)
        if (natural[i] != 0)
            mask |= uint64_t{1} << i;
#endif
    return ToZigzagMask(mask) & ~uint64_t{1};
}

// The additional-bit sizes and values of a block's coefficients (held in
// natural order) for k in zigzag order: computed on demand...
struct LazyCoefficients {
    const int16_t* natural;
    uint32_t SizeAndBits(int k) const
    {
        const int value = natural[kZigzagToNatural[k]];
        const int size = Category(value);
        return static_cast<uint32_t>(size) << 24 | AdditionalBits(value, size);
    }
};

// ... or by vector code for all coefficients at once: size << 24 |
// additional bits, natural order.
struct PreparedCoefficients {
    const uint32_t* sizeAndBits;
    uint32_t SizeAndBits(int k) const { return sizeAndBits[kZigzagToNatural[k]]; }
};

// Huffman coding of one block: `dc` is coefficient 0, `nonZero` has bit k
// set for each non-zero AC coefficient k (zigzag order).
template <class Coefficients>
__attribute__((always_inline)) inline void EncodeBlock(BitWriter& writer, int dc, uint64_t nonZero,
                                                       const Coefficients& coefficients, int& previousDc,
                                                       const ComponentCodes& codes)
{
    BitWriter w = writer;
    const int diff = dc - previousDc;
    previousDc = dc;
    const int dcSize = Category(diff);
    const uint32_t dcEntry = codes.dc.entry[dcSize];
    w.Put((dcEntry >> 5) | AdditionalBits(diff, dcSize), dcEntry & 31);

    constexpr int kZeroRun = 0xF0;
    constexpr int kEndOfBlock = 0x00;
    int last = 0;
    while (nonZero != 0) {
        const int k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        int run = k - last - 1;
        last = k;
        while (run > 15) {
            w.Put(codes.ac.entry[kZeroRun] >> 5, codes.ac.entry[kZeroRun] & 31);
            run -= 16;
        }
        const uint32_t sizeAndBits = coefficients.SizeAndBits(k);
        const uint32_t entry = codes.ac.entry[(run << 4) | (sizeAndBits >> 24)];
        w.Put((entry >> 5) | (sizeAndBits & 0xFFFFFF), entry & 31);
    }
    if (last != 63)
        w.Put(codes.ac.entry[kEndOfBlock] >> 5, codes.ac.entry[kEndOfBlock] & 31);
    writer = w;
}

// Everything about one block: transform, quantisation and Huffman coding.
// With `halfResolution` the samples are 4 x 4 chroma samples, each covering
// 2 x 2 samples of the block.
using BlockEncoder = void (*)(BitWriter& writer, const uint8_t* samples, std::ptrdiff_t stride, bool halfResolution,
                              const double* divisors, int& previousDc, const ComponentCodes& codes);

// The full-resolution block of 4 x 4 chroma samples.
inline void UpsampleChroma(const uint8_t* src, std::ptrdiff_t stride, uint8_t* block)
{
    for (int r = 0; r < 4; ++r, src += stride) {
        uint8_t* dst = block + r * 16;
#if JXLPR_JPEG_SSE2
        int32_t four;
        std::memcpy(&four, src, 4);
        const __m128i x = _mm_cvtsi32_si128(four);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(x, x));
#else
        for (int c = 0; c < 4; ++c) {
            dst[2 * c] = src[c];
            dst[2 * c + 1] = src[c];
        }
#endif
        std::memcpy(dst + 8, dst, 8);
    }
}

// ---------------------------------------------------------------------------
// Transform

// A constant for ForwardDct8, broadcast to the lanes of vector types.
template <class T>
inline T Splat(float f)
{
    return f;
}

// One-dimensional AAN forward DCT of eight values, in place (the IJG float
// form). Shared by the scalar and the vector code so that both perform the
// same operations in the same order.
template <class T>
__attribute__((always_inline)) inline void ForwardDct8(T& d0, T& d1, T& d2, T& d3, T& d4, T& d5, T& d6, T& d7)
{
    const T c4 = Splat<T>(static_cast<float>(0.707106781));
    const T c6 = Splat<T>(static_cast<float>(0.382683433));
    const T c2MinusC6 = Splat<T>(static_cast<float>(0.541196100));
    const T c2PlusC6 = Splat<T>(static_cast<float>(1.306562965));

    const T tmp0 = d0 + d7;
    const T tmp7 = d0 - d7;
    const T tmp1 = d1 + d6;
    const T tmp6 = d1 - d6;
    const T tmp2 = d2 + d5;
    const T tmp5 = d2 - d5;
    const T tmp3 = d3 + d4;
    const T tmp4 = d3 - d4;

    // Even part.
    T tmp10 = tmp0 + tmp3;
    const T tmp13 = tmp0 - tmp3;
    T tmp11 = tmp1 + tmp2;
    T tmp12 = tmp1 - tmp2;

    d0 = tmp10 + tmp11;
    d4 = tmp10 - tmp11;
    const T z1 = (tmp12 + tmp13) * c4;
    d2 = tmp13 + z1;
    d6 = tmp13 - z1;

    // Odd part.
    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;

    const T z5 = (tmp10 - tmp12) * c6;
    const T z2 = c2MinusC6 * tmp10 + z5;
    const T z4 = c2PlusC6 * tmp12 + z5;
    const T z3 = tmp11 * c4;

    const T z11 = tmp7 + z3;
    const T z13 = tmp7 - z3;

    d5 = z13 + z2;
    d3 = z13 - z2;
    d1 = z11 + z4;
    d7 = z11 - z4;
}

// Rounding of a scaled coefficient: + 16384.5 - 16384 in double precision,
// then truncation toward zero.
constexpr double kRoundingOffset = 16384.5;
constexpr double kRoundingBase = 16384.0;

inline int16_t Quantise(float coefficient, double divisor)
{
    const double scaled = static_cast<double>(coefficient) * divisor + kRoundingOffset - kRoundingBase;
    return static_cast<int16_t>(static_cast<int>(scaled));
}

// The transforms: samples to quantised coefficients in natural order.
void TransformPortable(const uint8_t* samples, std::ptrdiff_t stride, const double* divisors, int16_t* coefficients)
{
    float d[64];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            d[r * 8 + c] = static_cast<float>(samples[r * stride + c] - 128);
    for (int r = 0; r < 8; ++r) {
        float* row = d + r * 8;
        ForwardDct8(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
    }
    for (int c = 0; c < 8; ++c) {
        float* col = d + c;
        ForwardDct8(col[0], col[8], col[16], col[24], col[32], col[40], col[48], col[56]);
    }
    for (int i = 0; i < 64; ++i)
        coefficients[i] = Quantise(d[i], divisors[i]);
}

// A block encoder from a transform.
template <void (*Transform)(const uint8_t*, std::ptrdiff_t, const double*, int16_t*)>
void EncodeBlockUsing(BitWriter& writer, const uint8_t* samples, std::ptrdiff_t stride, bool halfResolution,
                      const double* divisors, int& previousDc, const ComponentCodes& codes)
{
    alignas(16) uint8_t block[64];
    if (halfResolution) {
        UpsampleChroma(samples, stride, block);
        samples = block;
        stride = 8;
    }
    alignas(16) int16_t natural[64];
    Transform(samples, stride, divisors, natural);
    EncodeBlock(writer, natural[0], NonZeroAcMask(natural), LazyCoefficients{natural}, previousDc, codes);
}

#if JXLPR_JPEG_SSE2

// Four floats with the arithmetic operators, for ForwardDct8.
struct Float4 {
    __m128 v;
    Float4() = default;
    Float4(__m128 x) : v(x) {}
};

template <>
inline Float4 Splat<Float4>(float f)
{
    return _mm_set1_ps(f);
}

inline Float4 operator+(Float4 a, Float4 b)
{
    return _mm_add_ps(a.v, b.v);
}
inline Float4 operator-(Float4 a, Float4 b)
{
    return _mm_sub_ps(a.v, b.v);
}
inline Float4 operator*(Float4 a, Float4 b)
{
    return _mm_mul_ps(a.v, b.v);
}

inline void Transpose4(Float4& a, Float4& b, Float4& c, Float4& d)
{
    const __m128 t0 = _mm_unpacklo_ps(a.v, b.v);
    const __m128 t1 = _mm_unpacklo_ps(c.v, d.v);
    const __m128 t2 = _mm_unpackhi_ps(a.v, b.v);
    const __m128 t3 = _mm_unpackhi_ps(c.v, d.v);
    a = _mm_movelh_ps(t0, t1);
    b = _mm_movehl_ps(t1, t0);
    c = _mm_movelh_ps(t2, t3);
    d = _mm_movehl_ps(t3, t2);
}

// Four quantised coefficients as 32-bit integers.
inline __m128i Quantise4(__m128 coefficients, const double* divisors)
{
    const __m128d offset = _mm_set1_pd(kRoundingOffset);
    const __m128d base = _mm_set1_pd(kRoundingBase);
    __m128d lo = _mm_cvtps_pd(coefficients);
    __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(coefficients, coefficients));
    lo = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(lo, _mm_loadu_pd(divisors)), offset), base);
    hi = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(hi, _mm_loadu_pd(divisors + 2)), offset), base);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

void TransformSse2(const uint8_t* samples, std::ptrdiff_t stride, const double* divisors, int16_t* coefficients)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128 center = _mm_set1_ps(128.0f);

    // lo[r] / hi[r]: columns 0..3 / 4..7 of row r.
    Float4 lo[8], hi[8];
    for (int r = 0; r < 8; ++r) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + r * stride));
        const __m128i words = _mm_unpacklo_epi8(bytes, zero);
        lo[r] = _mm_sub_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)), center);
        hi[r] = _mm_sub_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero)), center);
    }

    // Row pass: with the block transposed, each vector holds one column of
    // four rows and the eight columns go through the butterfly side by side.
    for (int half = 0; half < 8; half += 4) {
        Float4* a = lo + half;
        Float4* b = hi + half;
        Transpose4(a[0], a[1], a[2], a[3]);
        Transpose4(b[0], b[1], b[2], b[3]);
        ForwardDct8(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
        Transpose4(a[0], a[1], a[2], a[3]);
        Transpose4(b[0], b[1], b[2], b[3]);
    }

    // Column pass: each vector holds four columns of one row.
    ForwardDct8(lo[0], lo[1], lo[2], lo[3], lo[4], lo[5], lo[6], lo[7]);
    ForwardDct8(hi[0], hi[1], hi[2], hi[3], hi[4], hi[5], hi[6], hi[7]);

    for (int r = 0; r < 8; ++r) {
        const __m128i left = Quantise4(lo[r].v, divisors + r * 8);
        const __m128i right = Quantise4(hi[r].v, divisors + r * 8 + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + r * 8), _mm_packs_epi32(left, right));
    }
}


// The same with eight lanes. Only the plain AVX2 operations are used (no
// fused multiply-add), so each lane computes exactly what the scalar code
// does.
#define JXLPR_AVX2 __attribute__((target("avx2")))

struct Float8 {
    __m256 v;
    Float8() = default;
    JXLPR_AVX2 Float8(__m256 x) : v(x) {}
};

template <>
JXLPR_AVX2 inline Float8 Splat<Float8>(float f)
{
    return _mm256_set1_ps(f);
}

JXLPR_AVX2 inline Float8 operator+(Float8 a, Float8 b)
{
    return _mm256_add_ps(a.v, b.v);
}
JXLPR_AVX2 inline Float8 operator-(Float8 a, Float8 b)
{
    return _mm256_sub_ps(a.v, b.v);
}
JXLPR_AVX2 inline Float8 operator*(Float8 a, Float8 b)
{
    return _mm256_mul_ps(a.v, b.v);
}

JXLPR_AVX2 inline void Transpose8(Float8* r)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0].v, r[1].v);
    const __m256 t1 = _mm256_unpackhi_ps(r[0].v, r[1].v);
    const __m256 t2 = _mm256_unpacklo_ps(r[2].v, r[3].v);
    const __m256 t3 = _mm256_unpackhi_ps(r[2].v, r[3].v);
    const __m256 t4 = _mm256_unpacklo_ps(r[4].v, r[5].v);
    const __m256 t5 = _mm256_unpackhi_ps(r[4].v, r[5].v);
    const __m256 t6 = _mm256_unpacklo_ps(r[6].v, r[7].v);
    const __m256 t7 = _mm256_unpackhi_ps(r[6].v, r[7].v);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

JXLPR_AVX2 inline __m128i Quantise4Avx(__m128 coefficients, const double* divisors)
{
    const __m256d scaled = _mm256_mul_pd(_mm256_cvtps_pd(coefficients), _mm256_loadu_pd(divisors));
    const __m256d rounded = _mm256_sub_pd(_mm256_add_pd(scaled, _mm256_set1_pd(kRoundingOffset)),
                                          _mm256_set1_pd(kRoundingBase));
    return _mm256_cvttpd_epi32(rounded);
}

// The block's quantised coefficients in natural order, one row per vector.
// With `halfResolution` the samples are 4 x 4 chroma samples, repeated on
// 2 x 2.
JXLPR_AVX2 __attribute__((always_inline)) inline void TransformAvx2Rows(const uint8_t* samples,
                                                                       std::ptrdiff_t stride, bool halfResolution,
                                                                       const double* divisors, __m128i* rows)
{
    const __m256 center = _mm256_set1_ps(128.0f);
    Float8 d[8]; // d[r]: row r
    if (halfResolution) {
        for (int r = 0; r < 8; r += 2) {
            int32_t four;
            std::memcpy(&four, samples + (r / 2) * stride, 4);
            const __m128i x = _mm_cvtsi32_si128(four);
            d[r] = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpacklo_epi8(x, x))), center);
            d[r + 1] = d[r];
        }
    } else {
        for (int r = 0; r < 8; ++r) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + r * stride));
            d[r] = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), center);
        }
    }
    // Row pass on the transposed block (d[c]: column c), then back.
    Transpose8(d);
    ForwardDct8(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    Transpose8(d);
    // Column pass.
    ForwardDct8(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);

    for (int r = 0; r < 8; ++r) {
        const __m128i left = Quantise4Avx(_mm256_castps256_ps128(d[r].v), divisors + r * 8);
        const __m128i right = Quantise4Avx(_mm256_extractf128_ps(d[r].v, 1), divisors + r * 8 + 4);
        rows[r] = _mm_packs_epi32(left, right);
    }
}

JXLPR_AVX2 void TransformAvx2(const uint8_t* samples, std::ptrdiff_t stride, const double* divisors,
                              int16_t* coefficients)
{
    __m128i rows[8];
    TransformAvx2Rows(samples, stride, false, divisors, rows);
    for (int r = 0; r < 8; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + 8 * r), rows[r]);
}

// With more non-zero coefficients than this, their sizes and additional bits
// are computed for the whole block at once.
constexpr int kVectorPreparationFrom = 12;

JXLPR_AVX2 void EncodeBlockAvx2(BitWriter& writer, const uint8_t* samples, std::ptrdiff_t stride,
                                bool halfResolution, const double* divisors, int& previousDc,
                                const ComponentCodes& codes)
{
    __m128i rows[8];
    TransformAvx2Rows(samples, stride, halfResolution, divisors, rows);
    alignas(16) int16_t natural[64];
    for (int r = 0; r < 8; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(natural + 8 * r), rows[r]);
    const uint64_t nonZero = NonZeroAcMask(natural);

    if (__builtin_popcountll(nonZero) < kVectorPreparationFrom) {
        EncodeBlock(writer, natural[0], nonZero, LazyCoefficients{natural}, previousDc, codes);
        return;
    }

    // Size categories and additional bits of all 64 coefficients: the size
    // is the exponent of the magnitude as a float (exact for these values).
    alignas(32) uint32_t sizeAndBits[64];
    const __m256i one = _mm256_set1_epi32(1);
    for (int r = 0; r < 8; ++r) {
        const __m256i value = _mm256_cvtepi16_epi32(rows[r]);
        const __m256i magnitude = _mm256_abs_epi32(value);
        const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(magnitude)), 23);
        const __m256i size =
            _mm256_max_epi32(_mm256_sub_epi32(exponent, _mm256_set1_epi32(126)), _mm256_setzero_si256());
        const __m256i mask = _mm256_sub_epi32(_mm256_sllv_epi32(one, size), one);
        const __m256i bits = _mm256_and_si256(_mm256_add_epi32(value, _mm256_srai_epi32(value, 31)), mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sizeAndBits + 8 * r),
                            _mm256_or_si256(bits, _mm256_slli_epi32(size, 24)));
    }
    EncodeBlock(writer, natural[0], nonZero, PreparedCoefficients{sizeAndBits}, previousDc, codes);
}

bool DetectAvx2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0)
        return false;
    // The system must save the vector registers (XMM and YMM state in XCR0).
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6) != 6 || __get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0;
}

bool ProcessorHasAvx2()
{
    static const bool has = DetectAvx2();
    return has;
}

#endif

// ---------------------------------------------------------------------------
// Headers

class HeaderWriter {
public:
    explicit HeaderWriter(uint8_t* p) : m_begin(p), m_pos(p) {}
    void Byte(int b) { *m_pos++ = static_cast<uint8_t>(b); }
    void Word(int w)
    {
        Byte(w >> 8);
        Byte(w & 0xFF);
    }
    void Bytes(const uint8_t* p, int n)
    {
        std::memcpy(m_pos, p, static_cast<std::size_t>(n));
        m_pos += n;
    }
    std::size_t Size() const { return static_cast<std::size_t>(m_pos - m_begin); }

private:
    uint8_t* m_begin;
    uint8_t* m_pos;
};

constexpr std::size_t kHeaderSize = 2 + 18 + 2 * 69 + 19 + 2 * 33 + 2 * 183 + 14;
constexpr std::size_t kTrailerSize = 2;

void WriteHuffmanTable(HeaderWriter& h, int classAndId, const HuffmanSpec& spec)
{
    h.Word(0xFFC4);
    h.Word(2 + 1 + 16 + spec.count);
    h.Byte(classAndId);
    h.Bytes(spec.bits, 16);
    h.Bytes(spec.symbols, spec.count);
}

std::size_t WriteHeaders(uint8_t* out, const QuantTables& q, int width, int height)
{
    HeaderWriter h(out);
    h.Word(0xFFD8); // SOI

    h.Word(0xFFE0); // APP0 (JFIF 1.01, no units, 1:1, no thumbnail)
    h.Word(16);
    static const uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
    h.Bytes(kJfif, 5);
    h.Byte(1);
    h.Byte(1);
    h.Byte(0);
    h.Word(1);
    h.Word(1);
    h.Byte(0);
    h.Byte(0);

    for (int table = 0; table < 2; ++table) { // DQT
        h.Word(0xFFDB);
        h.Word(67);
        h.Byte(table);
        h.Bytes(q.zigzag[table], 64);
    }

    h.Word(0xFFC0); // SOF0
    h.Word(17);
    h.Byte(8);
    h.Word(height);
    h.Word(width);
    h.Byte(3);
    for (int id = 1; id <= 3; ++id) {
        h.Byte(id);
        h.Byte(0x11);
        h.Byte(id == 1 ? 0 : 1);
    }

    WriteHuffmanTable(h, 0x00, kDcLuminance);
    WriteHuffmanTable(h, 0x01, kDcChrominance);
    WriteHuffmanTable(h, 0x10, kAcLuminance);
    WriteHuffmanTable(h, 0x11, kAcChrominance);

    h.Word(0xFFDA); // SOS
    h.Word(12);
    h.Byte(3);
    for (int id = 1; id <= 3; ++id) {
        h.Byte(id);
        h.Byte(id == 1 ? 0x00 : 0x11);
    }
    h.Byte(0);
    h.Byte(63);
    h.Byte(0);
    return h.Size();
}

// ---------------------------------------------------------------------------
// Picture

// The block encoder of an implementation; null when the processor lacks it.
BlockEncoder BlockEncoderFor(jpeg_detail::Implementation implementation)
{
    using jpeg_detail::Implementation;
    switch (implementation) {
    case Implementation::Best:
#if JXLPR_JPEG_SSE2
        return ProcessorHasAvx2() ? EncodeBlockAvx2 : EncodeBlockUsing<TransformSse2>;
#else
        return EncodeBlockUsing<TransformPortable>;
#endif
    case Implementation::Portable:
        return EncodeBlockUsing<TransformPortable>;
#if JXLPR_JPEG_SSE2
    case Implementation::Sse2:
        return EncodeBlockUsing<TransformSse2>;
    case Implementation::Avx2:
        return ProcessorHasAvx2() ? EncodeBlockAvx2 : nullptr;
#endif
    default:
        return nullptr;
    }
}

struct Planes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    std::ptrdiff_t yStride;
    std::ptrdiff_t uvStride;
    int width;
    int height;
};

// A block reaching over the right or bottom edge: samples beyond the picture
// repeat its last column and row. `shift` is 1 for the half-resolution
// chroma planes.
void GatherEdgeBlock(const uint8_t* plane, std::ptrdiff_t stride, int shift, const Planes& p, int row0, int col0,
                     uint8_t* block)
{
    for (int r = 0; r < 8; ++r) {
        const int row = row0 + r < p.height ? row0 + r : p.height - 1;
        const uint8_t* src = plane + (row >> shift) * stride;
        for (int c = 0; c < 8; ++c) {
            const int col = col0 + c < p.width ? col0 + c : p.width - 1;
            block[r * 8 + c] = src[col >> shift];
        }
    }
}

int Encode(jpeg_detail::Implementation implementation, const uint8_t* y, const uint8_t* u, const uint8_t* v,
           int width, int height, int quality, int yStride, int uvStride, uint8_t* out, std::size_t outCapacity,
           std::size_t* outLength)
{
    const BlockEncoder encodeBlock = BlockEncoderFor(implementation);
    if (encodeBlock == nullptr)
        return kFailure;
    if (y == nullptr || u == nullptr || v == nullptr || out == nullptr || outLength == nullptr)
        return kFailure;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return kFailure;
    if (yStride < width || uvStride < (width + 1) / 2)
        return kFailure;
    if (outCapacity < kHeaderSize + kTrailerSize)
        return kFailure;

    QuantTables tables;
    MakeQuantTables(quality, tables);
    const std::size_t headerSize = WriteHeaders(out, tables, width, height);

    const Planes p{y, u, v, yStride, uvStride, width, height};
    BitWriter writer(out + headerSize, out + outCapacity - kTrailerSize);
    int previousDc[3] = {0, 0, 0};
    alignas(16) uint8_t block[64];
    const double* lumaDivisors = tables.divisors[0];
    const double* chromaDivisors = tables.divisors[1];

    for (int row0 = 0; row0 < height && !writer.Overflowed(); row0 += 8) {
        for (int col0 = 0; col0 < width; col0 += 8) {
            const bool inside = row0 + 8 <= height && col0 + 8 <= width;

            if (inside)
                encodeBlock(writer, y + row0 * p.yStride + col0, p.yStride, false, lumaDivisors, previousDc[0],
                            kLuminanceCodes);
            else {
                GatherEdgeBlock(y, p.yStride, 0, p, row0, col0, block);
                encodeBlock(writer, block, 8, false, lumaDivisors, previousDc[0], kLuminanceCodes);
            }

            const uint8_t* chroma[2] = {u, v};
            for (int c = 0; c < 2; ++c) {
                if (inside)
                    encodeBlock(writer, chroma[c] + (row0 / 2) * p.uvStride + col0 / 2, p.uvStride, true,
                                chromaDivisors, previousDc[1 + c], kChrominanceCodes);
                else {
                    GatherEdgeBlock(chroma[c], p.uvStride, 1, p, row0, col0, block);
                    encodeBlock(writer, block, 8, false, chromaDivisors, previousDc[1 + c], kChrominanceCodes);
                }
            }
        }
    }
    writer.Flush();
    if (writer.Overflowed())
        return kFailure;

    uint8_t* end = writer.Position();
    end[0] = 0xFF; // EOI (room for it was kept back from the writer)
    end[1] = 0xD9;
    *outLength = static_cast<std::size_t>(end + kTrailerSize - out);
    return 0;
}

} // namespace

namespace jpeg_detail {

JXLPR_JPEG_ALIGN_STACK
bool TransformBlock(Implementation implementation, const uint8_t* samples, std::ptrdiff_t stride,
                    const double* divisors, int16_t* coefficients)
{
    void (*transform)(const uint8_t*, std::ptrdiff_t, const double*, int16_t*) = nullptr;
    switch (implementation) {
    case Implementation::Portable:
        transform = TransformPortable;
        break;
#if JXLPR_JPEG_SSE2
    case Implementation::Sse2:
        transform = ProcessorHasSse2() ? TransformSse2 : nullptr;
        break;
    case Implementation::Avx2:
        transform = ProcessorHasAvx2() ? TransformAvx2 : nullptr;
        break;
#endif
    default:
        break;
    }
    if (transform == nullptr)
        return false;
    int16_t natural[64];
    transform(samples, stride, divisors, natural);
    for (int k = 0; k < 64; ++k)
        coefficients[k] = natural[kZigzagToNatural[k]];
    return true;
}

} // namespace jpeg_detail
} // namespace jxlpr

#if defined(JXLPR_JPEG_POP_TARGET)
#pragma GCC pop_options
#endif

namespace jxlpr {
namespace jpeg_detail {

size_t WriteStandardHuffmanSegments(uint8_t* out)
{
    HeaderWriter h(out);
    WriteHuffmanTable(h, 0x00, kDcLuminance);
    WriteHuffmanTable(h, 0x10, kAcLuminance);
    WriteHuffmanTable(h, 0x01, kDcChrominance);
    WriteHuffmanTable(h, 0x11, kAcChrominance);
    return h.Size();
}

void BaseQuantTableZigzag(int index, uint8_t out[64])
{
    for (int k = 0; k < 64; ++k)
        out[k] = kBaseQuant[index == 0 ? 0 : 1][kZigzagToNatural[k]];
}

} // namespace jpeg_detail
} // namespace jxlpr
