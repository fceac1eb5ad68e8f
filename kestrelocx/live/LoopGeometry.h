// The geometry of the live video window's loop editor, free of windows:
// per mille <-> window pixels, the loop's hit tests and the rules a dragged
// corner, a moved loop and the plate-size ruler must keep, and the overlay
// record handed to the library on every frame.
#pragma once

#include <cstdint>

#include "JxLPRSDK.h"

// The trigger loop as the camera keeps it: per mille of the picture's width
// and height; corner 0 top left, 1 top right, 2 bottom right, 3 bottom left.
struct LoopPm {
  uint32_t x[4];
  uint32_t y[4];
};

// The same loop in window pixels.
struct LoopPx {
  int32_t x[4];
  int32_t y[4];
};

struct BoxPx {
  int32_t left, top, right, bottom;
};

// The fixed default loop (when the camera's own default cannot be used).
constexpr LoopPm kFixedDefaultLoop = {{100, 900, 900, 100}, {275, 275, 725, 725}};

// Corners in per mille of a loop record and back (words 3..10).
LoopPm LoopFromRecord(const LPR_TRIGGER_LOOP& loop);
LoopPm LoopFromRecord(const LPR_DEF_TRIGGER& loop);
void LoopToRecord(const LoopPm& pm, LPR_TRIGGER_LOOP& loop);

// width x value / 1000 (unsigned arithmetic).
LoopPx LoopToPixels(const LoopPm& pm, int width, int height);
// value x 1000 / width (integer division); a zero size gives 0.
LoopPm LoopToPerMille(const LoopPx& px, int width, int height);
// True when any corner of `edited` lies more than 2 pixels from `saved`
// scaled to the window.
bool LoopDiffers(const LoopPx& edited, const LoopPm& saved, int width, int height);

// Twice the area of the triangle (shoelace formula), never negative.
int64_t TwiceTriangleArea(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy);
// True when (x, y) lies inside the loop or on its edges.
bool PointInLoop(const LoopPx& loop, int32_t x, int32_t y);
// The first corner (0..3) within 10 pixels of (x, y) (distance truncated),
// or -1.
int HitCorner(const LoopPx& loop, int32_t x, int32_t y);

// The loop's vertical limits: its left and right edges must be between 20 %
// and 55 % of the window height tall.
struct LoopLimits {
  int32_t minHeight;
  int32_t maxHeight;
};
LoopLimits LoopLimitsFor(int height);

// The window margins a corner must keep (strict), tested against the other
// corners of `loop`.
bool CornerInMargins(const LoopPx& loop, int corner, int32_t x, int32_t y, int width, int height);
// May `corner` of `loop` move to (x, y)? All rules: outside the triangle of
// the other corners by a margin, convex, corners in order, edge height within
// `limits`, window margins.
bool CornerMoveAllowed(const LoopPx& loop, int corner, int32_t x, int32_t y, int width, int height,
                       const LoopLimits& limits);
// May the whole loop move by (dx, dy)? Each moved corner keeps its margins,
// tested against the other corners before the move.
bool LoopMoveAllowed(const LoopPx& loop, int32_t dx, int32_t dy, int width, int height);

// The plate-size ruler.
constexpr BoxPx kInitialRuler = {348, 100, 412, 125};
bool PointInBox(const BoxPx& box, int32_t x, int32_t y);
// A press within 3 pixels of the ruler's right edge, between its top and
// bottom: the start of a resize.
bool OnRulerResizeEdge(const BoxPx& ruler, int32_t x, int32_t y);
// Moves the ruler by (dx, dy) when it stays inside the window; false leaves
// it unchanged.
bool MoveRuler(BoxPx& ruler, int32_t dx, int32_t dy, int width, int height);
// Resizes the ruler so its right edge is at `mouseX` when the width, scaled
// to a 1920-pixel picture, lies in 120..200; the height follows the width.
bool ResizeRuler(BoxPx& ruler, int32_t mouseX, int width);

// The two boxes of the stream label, from the window's bottom.
struct StreamLabels {
  BoxPx lower;
  BoxPx upper;
};
StreamLabels StreamLabelsFor(int bottom);

// Everything the overlay record is filled from.
struct OverlayState {
  int32_t signalLevel;
  BoxPx ruler;
  int32_t referenceWidth;
  bool cursorInRuler;
  bool rulerResizing;
  bool secondLine;
  LoopPx loop;
  bool cursorInLoop;
  bool modified;
  uint8_t cornerHover[4];
  // The stream label as the previous frame showed it.
  int32_t stream;
  bool lowerHover;
  bool upperHover;
  bool selectorClosed;
};
LPR_DRAW_OVERLAY BuildOverlay(const OverlayState& state);
