// Conversion of planar YUV 4:2:0 pictures (ITU-R BT.601, video range) into
// the packed pixel formats of the display surfaces and the plate pictures.
//
// Every converter takes the same arguments:
//   dst, dstStride     destination and its row stride in bytes
//   y, u, v            the three planes; u and v hold one sample per 2 x 2
//                      block of luma samples
//   yStride, uvStride  the row strides of the luma and chroma planes (bytes,
//                      may be negative)
//   width, height      picture size in pixels; odd sizes are converted
//                      exactly: only width x height pixels are written and
//                      only ceil(width / 2) x ceil(height / 2) chroma samples
//                      are read
//   vflip              non-zero: the first source row goes to the last
//                      destination row and the rows move upward
// A converter with a null pointer or a size below 1 does nothing.
//
// RGB values come from 13-bit fixed-point tables (see InitColorSpace): for a
// pixel with luma Y and the chroma U, V of its 2 x 2 block
//   blue  = (Y' + Ub) >> 13,  green = (Y' - Ug - Vg) >> 13,
//   red   = (Y' + Vr) >> 13,
// each clamped to 0..255. The 16-bit formats carry the part of each component
// that does not fit into its 5 or 6 bits on to the next pixel of the row, so
// flat areas keep their average colour (error diffusion).
#pragma once

#include <cstdint>

namespace jxlpr {

// Fills the process-wide conversion tables (once per process; concurrent
// and repeated calls are harmless) and reports whether the processor has MMX
// (1) or not (0). The converters are portable code that gives the same
// results on every processor; they also work without a prior call.
int InitColorSpace();

// Packed 4:2:2, 4 bytes per pixel pair in the order U, Y0, V, Y1. A UYVY row
// consists of whole pixel pairs: with an odd width the last pair repeats the
// last luma sample, so a destination row holds ceil(width / 2) * 4 bytes.
void YV12ToUYVY(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                int yStride, int uvStride, int width, int height, int vflip);
// 4 bytes per pixel: blue, green, red, 0.
void YV12ToBGRA(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                int yStride, int uvStride, int width, int height, int vflip);
// 3 bytes per pixel: blue, green, red.
void YV12ToBGR(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
               int yStride, int uvStride, int width, int height, int vflip);
// 16 bits per pixel (native byte order): red 15..11, green 10..5, blue 4..0.
void YV12ToRGB565(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                  int yStride, int uvStride, int width, int height, int vflip);
// 16 bits per pixel (native byte order): red 14..10, green 9..5, blue 4..0,
// bit 15 clear.
void YV12ToRGB555(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                  int yStride, int uvStride, int width, int height, int vflip);

// The signature shared by the converters, for callers that pick one by
// surface type.
using YV12ConvertFunc = void (*)(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u,
                                 const uint8_t* v, int yStride, int uvStride, int width, int height,
                                 int vflip);

} // namespace jxlpr
