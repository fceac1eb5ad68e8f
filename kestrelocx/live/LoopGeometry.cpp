/*
 * Converts the camera's per-mille trigger loop to window pixels and back, and decides whether the
 * pointer hits the loop or a corner and whether a dragged corner, the whole loop or the plate-size
 * ruler may take a new position. The editor works in pixels from LoopToPixels, checks each drag
 * with CornerMoveAllowed, LoopMoveAllowed, MoveRuler or ResizeRuler, and goes back through
 * LoopToPerMille and LoopToRecord. All area tests go through TwiceTriangleArea, whose 64-bit
 * doubled areas stay exact integers, so equal areas can be compared with ==. No state is kept
 * between calls; BuildOverlay only copies the editor's state into the library's record.
 */
#include "live/LoopGeometry.h"

#include <cmath>
#include <cstdlib>

namespace {

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

int64_t Area2(const LoopPx& l, int a, int b, int c) {
  return TwiceTriangleArea(l.x[a], l.y[a], l.x[b], l.y[b], l.x[c], l.y[c]);
}

// Twice the area of the triangle of P and the loop's corners a and b.
int64_t Area2P(const LoopPx& l, int32_t px, int32_t py, int a, int b) {
  return TwiceTriangleArea(px, py, l.x[a], l.y[a], l.x[b], l.y[b]);
}

// A camera may send values beyond 1000; the window shows them at its edge.
uint64_t ClampPm(uint32_t v) { return v > 1000 ? 1000 : v; }

// A size of 0 or less gives 0, and the clamp keeps the result within the size. For example, 275
// per mille of 704 pixels is 704 * 275 / 1000 = 193 (truncated).
int32_t Scale(uint32_t pm, int size) {
  if (size <= 0) return 0;
  return static_cast<int32_t>(static_cast<uint64_t>(size) * ClampPm(pm) / 1000);
}

}  // namespace

LoopPm LoopFromRecord(const LPR_TRIGGER_LOOP& loop) {
  LoopPm pm{};
  for (int i = 0; i < 4; ++i) {
    // A negative corner value wraps to a large unsigned number, which Scale then clamps to 1000,
    // the window's edge.
    pm.x[i] = static_cast<uint32_t>(loop.corner[i].x);
    pm.y[i] = static_cast<uint32_t>(loop.corner[i].y);
  }
  return pm;
}

LoopPm LoopFromRecord(const LPR_DEF_TRIGGER& loop) {
  LoopPm pm{};
  for (int i = 0; i < 4; ++i) {
    pm.x[i] = static_cast<uint32_t>(loop.corner[i].x);
    pm.y[i] = static_cast<uint32_t>(loop.corner[i].y);
  }
  return pm;
}

void LoopToRecord(const LoopPm& pm, LPR_TRIGGER_LOOP& loop) {
  for (int i = 0; i < 4; ++i) {
    loop.corner[i].x = static_cast<int32_t>(pm.x[i]);
    loop.corner[i].y = static_cast<int32_t>(pm.y[i]);
  }
}

LoopPx LoopToPixels(const LoopPm& pm, int width, int height) {
  LoopPx px{};
  for (int i = 0; i < 4; ++i) {
    px.x[i] = Scale(pm.x[i], width);
    px.y[i] = Scale(pm.y[i], height);
  }
  return px;
}

LoopPm LoopToPerMille(const LoopPx& px, int width, int height) {
  LoopPm pm{};
  for (int i = 0; i < 4; ++i) {
    // A pixel of 0 or less gives 0, and the 64-bit product cannot overflow. Truncation loses
    // precision: 193 of 704 pixels gives 193000 / 704 = 274, not the 275 it came from.
    pm.x[i] = width > 0 && px.x[i] > 0 ? static_cast<uint32_t>(int64_t{px.x[i]} * 1000 / width) : 0;
    pm.y[i] = height > 0 && px.y[i] > 0 ? static_cast<uint32_t>(int64_t{px.y[i]} * 1000 / height) : 0;
  }
  return pm;
}

bool LoopDiffers(const LoopPx& edited, const LoopPm& saved, int width, int height) {
  // The comparison is made in pixels against the saved loop scaled again, with 2 pixels of slack,
  // so the per-mille rounding of a round trip does not count as an edit.
  const LoopPx ref = LoopToPixels(saved, width, height);
  for (int i = 0; i < 4; ++i) {
    if (std::abs(edited.x[i] - ref.x[i]) > 2 || std::abs(edited.y[i] - ref.y[i]) > 2) return true;
  }
  return false;
}

int64_t TwiceTriangleArea(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
  // The sign of the determinant depends on the order of the corners; taking its absolute value
  // makes the order irrelevant.
  const int64_t det = (int64_t{bx} - ax) * (int64_t{cy} - ay) - (int64_t{cx} - ax) * (int64_t{by} - ay);
  return Abs64(det);
}

bool PointInLoop(const LoopPx& l, int32_t x, int32_t y) {
  // The loop's doubled area is split along the diagonal 0-2. The four triangles from P to each
  // edge add up to exactly that area only when P is inside the loop or on an edge of a convex
  // loop, which CornerMoveAllowed keeps. Otherwise they add up to more: for the square 0..10, P at
  // (5,5) gives 4 * 50 = 200, which equals the whole.
  const int64_t whole = Area2(l, 0, 1, 2) + Area2(l, 0, 2, 3);
  const int64_t parts = Area2P(l, x, y, 0, 1) + Area2P(l, x, y, 1, 2) + Area2P(l, x, y, 2, 3) + Area2P(l, x, y, 3, 0);
  return parts == whole;
}

int HitCorner(const LoopPx& l, int32_t x, int32_t y) {
  for (int i = 0; i < 4; ++i) {
    const double dx = double(x) - l.x[i], dy = double(y) - l.y[i];
    // The distance is truncated, so 10.9 pixels still counts as a hit. When corners overlap, the
    // lowest index wins.
    if (static_cast<int64_t>(std::sqrt(dx * dx + dy * dy)) <= 10) return i;
  }
  return -1;
}

// Integer division truncates: a window 480 pixels high gives 96..264.
LoopLimits LoopLimitsFor(int height) { return {height * 20 / 100, height * 55 / 100}; }

// Each corner stays strictly more than 10 pixels inside the window's edges and 10 pixels short of
// its neighbours. Corner 1 must also stay above corner 3, not only above corner 2.
bool CornerInMargins(const LoopPx& l, int corner, int32_t x, int32_t y, int w, int h) {
  switch (corner) {
    case 0:
      return 10 < x && x < l.x[1] - 10 && 10 < y && y < l.y[3] - 10;
    case 1:
      return l.x[0] + 10 < x && x < w - 10 && 10 < y && y < l.y[2] - 10 && y < l.y[3] - 10;
    case 2:
      return l.x[3] + 10 < x && x < w - 10 && l.y[1] + 10 < y && y < h - 10;
    case 3:
      return 10 < x && x < l.x[2] - 10 && l.y[0] + 10 < y && y < h - 10;
    default:
      return false;
  }
}

bool CornerMoveAllowed(const LoopPx& loop, int corner, int32_t x, int32_t y, int w, int h,
                       const LoopLimits& limits) {
  if (corner < 0 || corner > 3) return false;
  // 1. P stays outside the triangle of the other three corners, by a margin
  //    of 200 square pixels: the two triangles P forms with the edges that
  //    meet at the opposite corner together exceed that triangle.
  static const int kTri[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  // Each row holds two edges that meet at the corner opposite the dragged one. Corner 0 uses edges
  // 2-3 and 1-2, which meet at corner 2.
  static const int kEdges[4][4] = {{2, 3, 1, 2}, {0, 3, 2, 3}, {0, 1, 0, 3}, {0, 1, 1, 2}};
  const int64_t tri = Area2(loop, kTri[corner][0], kTri[corner][1], kTri[corner][2]);
  const int64_t around = Area2P(loop, x, y, kEdges[corner][0], kEdges[corner][1]) +
                         Area2P(loop, x, y, kEdges[corner][2], kEdges[corner][3]);
  if (tri > around - 400) return false;  // areas doubled: 200 square pixels
  // 2. Convex: both diagonals split the same area.
  LoopPx moved = loop;
  moved.x[corner] = x;
  moved.y[corner] = y;
  // A reflex or self-crossing loop makes the two diagonal splits give different sums, so any such
  // shape is refused.
  if (Area2(moved, 0, 1, 2) + Area2(moved, 0, 2, 3) != Area2(moved, 0, 1, 3) + Area2(moved, 1, 2, 3)) return false;
  // 3. Top corners stay above the bottom ones across the loop.
  switch (corner) {
    case 0: if (y > loop.y[2]) return false; break;
    case 1: if (y > loop.y[3]) return false; break;
    case 2: if (y < loop.y[0]) return false; break;
    default: if (y < loop.y[1]) return false; break;
  }
  // 4. The edge through the corner keeps its height within the limits.
  const int32_t edge = (corner == 0 || corner == 3) ? std::abs(moved.y[3] - moved.y[0])
                                                    : std::abs(moved.y[2] - moved.y[1]);
  // The height is measured on the moved loop: the left edge (0-3) for corners 0 and 3, the right
  // edge (1-2) for corners 1 and 2.
  if (edge < limits.minHeight || edge > limits.maxHeight) return false;
  // 5. Window margins.
  return CornerInMargins(loop, corner, x, y, w, h);
}

bool LoopMoveAllowed(const LoopPx& loop, int32_t dx, int32_t dy, int w, int h) {
  for (int i = 0; i < 4; ++i) {
    if (!CornerInMargins(loop, i, loop.x[i] + dx, loop.y[i] + dy, w, h)) return false;
  }
  return true;
}

bool PointInBox(const BoxPx& b, int32_t x, int32_t y) {
  // The box is half-open: a point on its right or bottom edge is outside.
  return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

bool OnRulerResizeEdge(const BoxPx& r, int32_t x, int32_t y) {
  // Both ends are inclusive, which gives a band 7 pixels wide around the right edge.
  return std::abs(x - r.right) <= 3 && y >= r.top && y <= r.bottom;
}

bool MoveRuler(BoxPx& r, int32_t dx, int32_t dy, int w, int h) {
  const BoxPx m = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  // The whole moved box must stay strictly more than 5 pixels from the left, right and bottom
  // edges and 20 pixels from the top; otherwise nothing changes.
  if (!(m.left > 5 && m.top > 20 && m.right < w - 5 && m.bottom < h - 5)) return false;
  r = m;
  return true;
}

bool ResizeRuler(BoxPx& r, int32_t mouseX, int width) {
  if (width <= 0) return false;
  const int32_t px = mouseX - r.left;
  // In a window 704 pixels wide, 44 pixels scales to 44 * 1920 / 704 = 120 (accepted) and 74
  // pixels to 201 (refused). A pointer left of the ruler gives a negative width, which is refused.
  const int64_t scaled = int64_t{px} * 1920 / width;
  if (scaled < 120 || scaled > 200) return false;
  r.right = mouseX;
  // The height steps follow the unscaled pixel width: under 60 gives 25, 60..69 gives 28, 70..80
  // gives 31. Above 80 the bottom stays where it was.
  if (px < 60)
    r.bottom = r.top + 25;
  else if (px < 70)
    r.bottom = r.top + 28;
  else if (px <= 80)
    r.bottom = r.top + 31;
  return true;
}

StreamLabels StreamLabelsFor(int bottom) {
  // Both boxes span x 680..750. The lower box is 5..25 pixels above the bottom, the upper box
  // 25..45 pixels above it, and the two share the line bottom - 25.
  return {{680, bottom - 25, 750, bottom - 5}, {680, bottom - 45, 750, bottom - 25}};
}

LPR_DRAW_OVERLAY BuildOverlay(const OverlayState& s) {
  LPR_DRAW_OVERLAY o{};
  o.signalLevel = s.signalLevel;
  o.box[0] = {s.ruler.left, s.ruler.top};
  o.box[1] = {s.ruler.right, s.ruler.top};
  o.box[2] = {s.ruler.right, s.ruler.bottom};
  o.box[3] = {s.ruler.left, s.ruler.bottom};
  o.referenceWidth = s.referenceWidth;
  // The ruler is drawn red while the pointer is over it and throughout a resize.
  o.boxRed = (s.cursorInRuler || s.rulerResizing) ? 1 : 0;
  o.boxResizing = s.rulerResizing ? 1 : 0;
  o.secondLine = s.secondLine ? 1 : 0;
  for (int i = 0; i < 4; ++i) o.loop[i] = {s.loop.x[i], s.loop.y[i]};
  o.allHandles = s.cursorInLoop ? 1 : 0;
  o.loopHighlight = s.modified ? 100 : 0;
  for (int i = 0; i < 4; ++i) o.cornerHover[i] = s.cornerHover[i] ? 1 : 0;
  o.streamSelector = s.stream;
  o.lowerHighlighted = s.lowerHover ? 1 : 0;
  o.upperHighlighted = s.upperHover ? 1 : 0;
  o.upperHidden = s.selectorClosed ? 1 : 0;
  return o;
}
