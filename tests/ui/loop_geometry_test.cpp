// The loop editor's geometry without windows: per mille <-> pixels, hit
// tests, the rules a dragged corner, a moved loop and the ruler keep, and the
// overlay record the library draws.
#include "live/LoopGeometry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The fixed default loop in a 704 x 576 window (the sub stream's size):
// corners (70, 158), (633, 158), (633, 417), (70, 417).
constexpr int kW = 704, kH = 576;
LoopPx DefaultPx() { return LoopToPixels(kFixedDefaultLoop, kW, kH); }

LoopPx Loop(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
  return LoopPx{{x0, x1, x2, x3}, {y0, y1, y2, y3}};
}

TEST(LoopScale, PerMilleToPixelsAndBack) {
  const LoopPx px = DefaultPx();
  EXPECT_EQ(px.x[0], 70);
  EXPECT_EQ(px.y[0], 158);
  EXPECT_EQ(px.x[2], 633);
  EXPECT_EQ(px.y[2], 417);
  const LoopPm pm = LoopToPerMille(px, kW, kH);
  // Integer division both ways: (70, 158) comes back as (99, 274).
  EXPECT_EQ(pm.x[0], 99u);
  EXPECT_EQ(pm.y[0], 274u);
  EXPECT_EQ(pm.x[1], 899u);
  EXPECT_EQ(pm.y[2], 723u);
  // ...which the window still shows as the same loop.
  EXPECT_FALSE(LoopDiffers(px, pm, kW, kH));

  // Values beyond 1000 from a camera stay at the window's edge; no size, no pixels.
  const LoopPm wild = {{5000, 0xFFFFFFFFu, 1000, 0}, {1001, 0, 0, 0}};
  const LoopPx edge = LoopToPixels(wild, kW, kH);
  EXPECT_EQ(edge.x[0], kW);
  EXPECT_EQ(edge.x[1], kW);
  EXPECT_EQ(edge.y[0], kH);
  EXPECT_EQ(LoopToPixels(kFixedDefaultLoop, 0, 0).x[1], 0);
  EXPECT_EQ(LoopToPerMille(px, 0, 0).x[1], 0u);
}

TEST(LoopScale, SavingAndReloadingNeverCountsAsAnEdit) {
  // Every pixel position of every corner, through per mille and back, lands
  // within a pixel of where it was (two above 1000 pixels).
  const int sizes[][2] = {{704, 576}, {640, 480}, {1280, 720}, {777, 333}};
  for (const auto& s : sizes) {
    for (int v = 0; v <= s[0]; ++v) {
      const int vy = v % (s[1] + 1);
      const LoopPx px = Loop(v, vy, v, vy, v, vy, v, vy);
      const LoopPm pm = LoopToPerMille(px, s[0], s[1]);
      const LoopPx back = LoopToPixels(pm, s[0], s[1]);
      ASSERT_LE(std::abs(back.x[0] - v), (s[0] + 999) / 1000) << s[0] << "x" << s[1] << " x=" << v;
      ASSERT_LE(std::abs(back.y[0] - vy), (s[1] + 999) / 1000) << s[0] << "x" << s[1] << " y=" << vy;
      ASSERT_FALSE(LoopDiffers(px, pm, s[0], s[1]));
    }
  }
}

TEST(LoopScale, ModifiedMeansMoreThanTwoPixels) {
  const LoopPx base = DefaultPx();
  const struct {
    int corner, dx, dy;
    bool modified;
  } cases[] = {{0, 2, 0, false}, {0, 3, 0, true}, {3, 0, -2, false}, {3, 0, -3, true}, {2, -2, 2, false},
               {1, 0, 3, true}};
  for (const auto& c : cases) {
    LoopPx l = base;
    l.x[c.corner] += c.dx;
    l.y[c.corner] += c.dy;
    EXPECT_EQ(LoopDiffers(l, kFixedDefaultLoop, kW, kH), c.modified) << c.corner << " " << c.dx << "," << c.dy;
  }
}

TEST(LoopHitTests, InsideTheLoopAndNearACorner) {
  // A trapezoid: narrower at the top.
  const LoopPx l = Loop(200, 100, 400, 100, 500, 300, 100, 300);
  const struct {
    int x, y;
    bool inside;
  } points[] = {{300, 200, true},  {200, 100, true}, {300, 100, true},  {450, 200, true},  // corner, edge, slanted edge
                {451, 200, false}, {300, 99, false}, {150, 150, false}, {100, 301, false}, {600, 600, false}};
  for (const auto& p : points) EXPECT_EQ(PointInLoop(l, p.x, p.y), p.inside) << p.x << "," << p.y;

  const struct {
    int x, y, corner;
  } hits[] = {{200, 100, 0}, {210, 100, 0}, {207, 108, 0},  // 10.6 pixels, truncated to 10
              {208, 108, -1}, {211, 100, -1}, {500, 290, 2}, {95, 305, 3}, {300, 200, -1}};
  for (const auto& h : hits) EXPECT_EQ(HitCorner(l, h.x, h.y), h.corner) << h.x << "," << h.y;
  // Two corners in reach: the lower number wins.
  EXPECT_EQ(HitCorner(Loop(100, 100, 110, 100, 110, 300, 100, 300), 105, 100), 0);
}

TEST(LoopCornerDrag, RulesOfADraggedCorner) {
  const LoopLimits lim = LoopLimitsFor(kH);  // 115 .. 316 pixels
  EXPECT_EQ(lim.minHeight, 115);
  EXPECT_EQ(lim.maxHeight, 316);
  const LoopPx def = DefaultPx();
  // A loop whose right edge slants inwards at the bottom.
  const LoopPx slant = Loop(70, 158, 633, 158, 500, 417, 70, 417);
  // A loop whose bottom right corner is higher than the bottom left, in a
  // 1000-pixel-high window (limits 200 .. 550).
  const LoopPx tall = Loop(100, 100, 600, 100, 600, 300, 100, 600);
  const struct {
    const char* what;
    LoopPx loop;
    int w, h, corner, x, y;
    bool allowed;
  } cases[] = {
      {"ordinary move", def, kW, kH, 0, 100, 170, true},
      {"inside the triangle of the others", def, kW, kH, 0, 400, 350, false},
      // The diagonal 1-3 passes x = 352 at y = 287.3.
      {"just outside the triangle, within 200 square pixels", def, kW, kH, 0, 352, 287, false},
      {"outside the triangle by more than 200 square pixels", def, kW, kH, 0, 352, 284, true},
      {"left edge exactly 55 %", def, kW, kH, 3, 70, 158 + 316, true},
      {"left edge above 55 %", def, kW, kH, 3, 70, 158 + 317, false},
      {"left edge exactly 20 %", def, kW, kH, 0, 70, 417 - 115, true},
      {"left edge below 20 %", def, kW, kH, 0, 70, 417 - 114, false},
      {"right edge above 55 %", def, kW, kH, 2, 633, 158 + 317, false},
      {"10 pixels from the left", def, kW, kH, 0, 10, 158, false},
      {"11 pixels from the left", def, kW, kH, 0, 11, 158, true},
      {"10 pixels from the right", def, kW, kH, 1, kW - 10, 158, false},
      {"11 pixels from the right", def, kW, kH, 1, kW - 11, 158, true},
      {"10 pixels from the top", Loop(70, 158, 633, 100, 633, 300, 70, 417), kW, kH, 1, 633, 10, false},
      {"11 pixels from the top", Loop(70, 158, 633, 100, 633, 300, 70, 417), kW, kH, 1, 633, 11, true},
      {"concave at the neighbour", slant, kW, kH, 0, 620, 300, false},
      {"top left below the bottom right", tall, 1000, 1000, 0, 100, 301, false},
      {"top left level with the bottom right", tall, 1000, 1000, 0, 100, 300, true},
      {"no such corner", def, kW, kH, 4, 100, 170, false},
  };
  for (const auto& c : cases) {
    const LoopLimits l = LoopLimitsFor(c.h);
    EXPECT_EQ(CornerMoveAllowed(c.loop, c.corner, c.x, c.y, c.w, c.h, l), c.allowed) << c.what;
  }
}

TEST(LoopCornerDrag, ConcaveCaseIsRefusedOnlyForItsShape) {
  // (620, 300) lies right of the edge 1-2 (x = 560 there), above the
  // diagonal 1-3, within the margins and the height limits: only the shape
  // refuses it. The same loop takes a convex position at that height.
  const LoopPx slant = Loop(70, 158, 633, 158, 500, 417, 70, 417);
  const LoopLimits l = LoopLimitsFor(kH);
  EXPECT_FALSE(CornerMoveAllowed(slant, 0, 620, 300, kW, kH, l));
  EXPECT_TRUE(CornerMoveAllowed(slant, 0, 400, 200, kW, kH, l));
  EXPECT_TRUE(CornerMoveAllowed(slant, 0, 300, 300, kW, kH, l));
}

TEST(LoopMove, TheWholeLoopKeepsItsMargins) {
  const LoopPx def = DefaultPx();
  const struct {
    int dx, dy;
    bool allowed;
  } cases[] = {{5, -5, true},   {-59, 0, true},  {-60, 0, false},  // corners 0 and 3 reach x = 10
               {60, 0, true},   {61, 0, false},                    // corner 1 reaches w - 10
               {0, -147, true}, {0, -148, false}, {0, 148, true}, {0, 149, false}};
  for (const auto& c : cases) EXPECT_EQ(LoopMoveAllowed(def, c.dx, c.dy, kW, kH), c.allowed) << c.dx << "," << c.dy;
}

TEST(PlateRuler, MoveAndResize) {
  // Moves stay 5 pixels inside (20 at the top).
  const struct {
    int dx, dy;
    bool moved;
  } moves[] = {{-342, 0, true}, {-343, 0, false}, {0, -79, true}, {0, -80, false}, {286, 0, true}, {287, 0, false},
               {0, 445, true},  {0, 446, false}};
  for (const auto& m : moves) {
    BoxPx r = kInitialRuler;
    EXPECT_EQ(MoveRuler(r, m.dx, m.dy, kW, kH), m.moved) << m.dx << "," << m.dy;
    EXPECT_EQ(r.left, m.moved ? kInitialRuler.left + m.dx : kInitialRuler.left);
    EXPECT_EQ(r.top, m.moved ? kInitialRuler.top + m.dy : kInitialRuler.top);
  }

  // Resizes: the width scaled to 1920 pixels lies in 120..200; the height
  // follows the width in window pixels.
  const struct {
    int width, px;  // window width, new ruler width in window pixels
    bool resized;
    int height;
  } sizes[] = {
      {1920, 119, false, 25}, {1920, 120, true, 25}, {1920, 200, true, 25}, {1920, 201, false, 25},
      {704, 43, false, 25},   {704, 44, true, 25},   {704, 59, true, 25},   {704, 60, true, 28},
      {704, 69, true, 28},    {704, 70, true, 31},   {704, 73, true, 31},   {704, 74, false, 25},
      {1280, 80, true, 31},   {1280, 81, true, 25},  {0, 100, false, 25},
  };
  for (const auto& s : sizes) {
    BoxPx r = kInitialRuler;
    EXPECT_EQ(ResizeRuler(r, r.left + s.px, s.width), s.resized) << s.width << "/" << s.px;
    EXPECT_EQ(r.right, s.resized ? r.left + s.px : kInitialRuler.right) << s.width << "/" << s.px;
    EXPECT_EQ(r.bottom - r.top, s.height) << s.width << "/" << s.px;
  }
  // Above 80 pixels the height stays what it was.
  BoxPx r = kInitialRuler;
  ASSERT_TRUE(ResizeRuler(r, r.left + 80, 1280));
  ASSERT_TRUE(ResizeRuler(r, r.left + 100, 1280));
  EXPECT_EQ(r.bottom - r.top, 31);

  EXPECT_TRUE(OnRulerResizeEdge(kInitialRuler, 415, 100));
  EXPECT_TRUE(OnRulerResizeEdge(kInitialRuler, 409, 125));
  EXPECT_FALSE(OnRulerResizeEdge(kInitialRuler, 416, 110));
  EXPECT_FALSE(OnRulerResizeEdge(kInitialRuler, 412, 126));
}

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

TEST(OverlayRecord, BytesAtTheirOffsets) {
  OverlayState s{};
  s.signalLevel = 3;
  s.ruler = {348, 100, 412, 125};
  s.referenceWidth = 720;
  s.cursorInRuler = true;
  s.secondLine = true;
  s.loop = Loop(70, 158, 633, 159, 632, 417, 71, 416);
  s.cursorInLoop = true;
  s.modified = true;
  s.cornerHover[2] = 1;
  s.stream = 2;
  s.upperHover = true;
  s.selectorClosed = false;
  LPR_DRAW_OVERLAY o = BuildOverlay(s);
  uint8_t b[100];
  static_assert(sizeof o == sizeof b, "record size");
  std::memcpy(b, &o, sizeof b);

  EXPECT_EQ(At<int32_t>(b, 0), 3);
  const int32_t box[8] = {348, 100, 412, 100, 412, 125, 348, 125};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At<int32_t>(b, 4 + 4 * i), box[i]) << "box word " << i;
  EXPECT_EQ(At<int32_t>(b, 36), 720);
  EXPECT_EQ(b[40], 1);  // cursor in the ruler
  EXPECT_EQ(b[41], 0);
  EXPECT_EQ(b[42], 1);
  EXPECT_EQ(b[43], 0);
  const int32_t loop[8] = {70, 158, 633, 159, 632, 417, 71, 416};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At<int32_t>(b, 44 + 4 * i), loop[i]) << "loop word " << i;
  EXPECT_EQ(b[76], 1);
  EXPECT_EQ(At<int32_t>(b, 80), 100);
  for (int i = 84; i < 88; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[88] | b[89] | b[91], 0);
  EXPECT_EQ(b[90], 1);
  EXPECT_EQ(At<int32_t>(b, 92), 2);
  EXPECT_EQ(b[96], 0);
  EXPECT_EQ(b[97], 1);
  EXPECT_EQ(b[98], 0);
  EXPECT_EQ(b[99], 0);

  // Resizing alone also reddens the box; unmodified loop, closed selector.
  s.cursorInRuler = false;
  s.rulerResizing = true;
  s.modified = false;
  s.selectorClosed = true;
  o = BuildOverlay(s);
  std::memcpy(b, &o, sizeof b);
  EXPECT_EQ(b[40], 1);
  EXPECT_EQ(b[41], 1);
  EXPECT_EQ(At<int32_t>(b, 80), 0);
  EXPECT_EQ(b[98], 1);
}

TEST(StreamLabel, BoxesFromTheBottom) {
  const StreamLabels l = StreamLabelsFor(576);
  EXPECT_TRUE(PointInBox(l.lower, 680, 551));
  EXPECT_TRUE(PointInBox(l.lower, 749, 570));
  EXPECT_FALSE(PointInBox(l.lower, 750, 560));
  EXPECT_FALSE(PointInBox(l.lower, 700, 571));
  EXPECT_TRUE(PointInBox(l.upper, 700, 531));
  EXPECT_FALSE(PointInBox(l.upper, 700, 551));
}

}  // namespace
