// Baseline JPEG encoder for planar YUV 4:2:0 pictures.
//
// The file is a JFIF file (ITU-T T.81 baseline sequential DCT, Huffman coded,
// 8-bit samples) with 4:4:4 sampling: the chroma planes are brought to full
// resolution by repeating every sample on a 2 x 2 block. Quantisation uses
// the example tables of T.81 Annex K scaled by the IJG quality rule, Huffman
// coding the example tables of Annex K; the DCT is the AAN floating-point
// transform. The output depends only on the input picture and the quality:
// it is the same on every platform. The 32-bit x86 build needs a processor
// with SSE2 (and fails with -1 on one without).
#pragma once

#include <cstddef>
#include <cstdint>

namespace jxlpr {

// Encodes one picture into out[0 .. outCapacity).
//   y, u, v     the planes; the luma rows are yStride bytes apart, the chroma
//               rows uvStride bytes apart, and the chroma planes hold
//               ceil(width / 2) x ceil(height / 2) samples (decoders and
//               scalers align each plane's rows on their own, so the chroma
//               stride is not always half the luma stride)
//   width, height  1 .. 65535; sizes that are not multiples of 8 are encoded
//               with their last column and row repeated into the edge blocks
//   quality     1 .. 100 (values outside are clamped to the nearest)
// Returns 0 and stores the file length in *outLength; returns -1 with
// *outLength = 0 for invalid arguments or when the file does not fit into
// outCapacity bytes (nothing is ever written at or past out + outCapacity).
int EncodeYUV420ToJpeg(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int quality,
                       int yStride, int uvStride, uint8_t* out, std::size_t outCapacity, std::size_t* outLength);

namespace jpeg_detail {

// The encoder has interchangeable implementations of its block coding that
// give identical files; EncodeYUV420ToJpeg uses the fastest the processor
// runs (Best). (Portable matches the others only where float arithmetic is
// done in float precision, that is not on the 32-bit x87 unit; the encoder
// itself never uses it on x86.)
enum class Implementation { Best, Portable, Sse2, Avx2 };

// EncodeYUV420ToJpeg with a chosen implementation; -1 also when this build or
// processor lacks it.
int EncodeYUV420ToJpegWith(Implementation implementation, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                           int width, int height, int quality, int yStride, int uvStride, uint8_t* out,
                           std::size_t outCapacity, std::size_t* outLength);

// The transform and quantisation of one 8 x 8 block: samples (rows `stride`
// bytes apart) to quantised coefficients in zigzag order. `divisors` are the
// 64 reciprocal quantiser steps in natural order. Returns false (and does
// nothing) when this build or processor lacks the implementation or it is
// Best.
bool TransformBlock(Implementation implementation, const uint8_t* samples, std::ptrdiff_t stride,
                    const double* divisors, int16_t* coefficients);

// The four Huffman tables of T.81 Annex K, each in a DHT segment of its own,
// in the order DC 0, AC 0, DC 1, AC 1. out holds at least
// kStandardHuffmanSegmentsSize bytes; returns the bytes written.
constexpr std::size_t kStandardHuffmanSegmentsSize = 2 * (4 + 1 + 16 + 12) + 2 * (4 + 1 + 16 + 162);
std::size_t WriteStandardHuffmanSegments(uint8_t* out);

// The example quantisation table of T.81 Annex K (0 luminance, 1
// chrominance) in zigzag order, as a DQT segment carries it.
void BaseQuantTableZigzag(int index, uint8_t out[64]);

} // namespace jpeg_detail
} // namespace jxlpr
