// Geometry of the display's overlays: loop scaling and cross lines, corner
// handles, the plate-size box with its label, the signal bars, the stream
// labels, and the static loop drawn into 32-bit pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/Overlay.h"

namespace {

using namespace jxlpr::overlay;

// Zeroed record: no box, loop or flag set, so every overlay starts from "off".
LPR_DRAW_OVERLAY Record()
{
    LPR_DRAW_OVERLAY record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// Corners are kept in the order given, p[0] to p[3]. The edges and handle checks rely on that
// order.
Quad MakeQuad(Point a, Point b, Point c, Point d)
{
    Quad q;
    q.p[0] = a;
    q.p[1] = b;
    q.p[2] = c;
    q.p[3] = d;
    return q;
}

// Pins the binary layout of the record handed to SDK draw callbacks (see SdkDraw's
// LPR_DRAW_OVERLAY*). Moving any field would break callers built against the interface.
TEST(DisplayOverlay, RecordLayoutMatchesTheInterface)
{
    EXPECT_EQ(sizeof(LPR_DRAW_OVERLAY), 100u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, box), 4u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, boxRed), 40u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, secondLine), 42u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, loop), 44u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, allHandles), 76u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, loopHighlight), 80u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, cornerMarker), 84u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, cornerHover), 88u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, streamSelector), 92u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, lowerHighlighted), 96u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, upperHighlighted), 97u);
    EXPECT_EQ(offsetof(LPR_DRAW_OVERLAY, upperHidden), 98u);
}

TEST(DisplayOverlay, LoopCornersScaleFromPerMille)
{
    const int32_t x[4] = {100, 900, 900, 100};
    const int32_t y[4] = {275, 275, 725, 725};
    // Per-mille corners become pixels by value × size / 1000, truncated: 100 × 760 / 1000 = 76,
    // and 275 × 428 / 1000 = 117.7, which becomes 117.
    const Quad q = ScaleLoop(x, y, 760, 428, false);
    EXPECT_EQ(q.p[0], (Point{76, 117}));
    EXPECT_EQ(q.p[1], (Point{684, 117}));
    EXPECT_EQ(q.p[2], (Point{684, 310}));
    EXPECT_EQ(q.p[3], (Point{76, 310}));

    // Clipped to the picture: beyond the edges and negative values.
    const int32_t wild[4] = {-50, 1000, 2000, 999};
    // With clipping, results are bounded to [0, width−1] and [0, height−1]: −50 gives 0, 1000 ×
    // 320 / 1000 = 320 gives 319, and 999 × 240 / 1000 = 239.76 gives 239.
    const Quad clipped = ScaleLoop(wild, wild, 320, 240, true);
    EXPECT_EQ(clipped.p[0], (Point{0, 0}));
    EXPECT_EQ(clipped.p[1], (Point{319, 239}));
    EXPECT_EQ(clipped.p[2], (Point{319, 239}));
    EXPECT_EQ(clipped.p[3], (Point{319, 239}));
}

TEST(DisplayOverlay, CrossLinesLieAt85And15PercentTruncated)
{
    struct Case {
        Quad loop;
        int percent;
        Segment expected;
    } cases[] = {
        // A plain rectangle: horizontal lines at 85 % and 15 % of its height.
        {MakeQuad({100, 100}, {300, 100}, {300, 200}, {100, 200}), 85, {{100, 185}, {300, 185}}},
        {MakeQuad({100, 100}, {300, 100}, {300, 200}, {100, 200}), 15, {{100, 115}, {300, 115}}},
        // Slanted sides; y runs from the smaller value whichever corner holds it.
        {MakeQuad({10, 0}, {50, 7}, {70, 47}, {0, 20}), 85, {{1, 17}, {67, 41}}},
        // Moving left: 10 - 8.5 = 1.5 truncates to 1 (not 10 - 8 = 2).
        {MakeQuad({10, 0}, {20, 0}, {20, 10}, {0, 10}), 85, {{1, 8}, {20, 8}}},
        // Corners above the first: the line still starts from the smaller y.
        {MakeQuad({0, 100}, {40, 100}, {40, 0}, {0, 0}), 85, {{0, 85}, {40, 85}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CrossLine(c.loop, c.percent), c.expected)
            << "percent " << c.percent << " first corner " << c.loop.p[0].x << "," << c.loop.p[0].y;
    }

    // edges[3] closes the loop from p[3] back to p[0]. The second argument adds the 15 % line as
    // crosses[1] next to the 85 % line.
    const LoopLines single = LoopLinesOf(cases[0].loop, false);
    ASSERT_EQ(single.crosses.size(), 1u);
    EXPECT_EQ(single.edges[3], (Segment{{100, 200}, {100, 100}}));
    const LoopLines both = LoopLinesOf(cases[0].loop, true);
    ASSERT_EQ(both.crosses.size(), 2u);
    EXPECT_EQ(both.crosses[1], cases[1].expected);
}

TEST(DisplayOverlay, LoopStyleFollowsTheHighlight)
{
    // Only the value 100 selects the dotted yellow edge, red cross and yellow handle outline. The
    // neighbours 99 and 101, and 0 and 1, all give the solid green style.
    const LoopStyle edited = LoopStyleOf(100);
    EXPECT_TRUE(edited.dotted);
    EXPECT_EQ(edited.edge, kYellow);
    EXPECT_EQ(edited.cross, kRed);
    EXPECT_EQ(edited.handleOutline, kYellow);
    for (int32_t value : {0, 1, 99, 101}) {
        const LoopStyle saved = LoopStyleOf(value);
        EXPECT_FALSE(saved.dotted) << value;
        EXPECT_EQ(saved.edge, kGreen) << value;
        EXPECT_EQ(saved.handleOutline, kCyan) << value;
    }
}

TEST(DisplayOverlay, HandlesByShowAllAndMarkerFlags)
{
    const Quad loop = MakeQuad({1, 2}, {3, 4}, {5, 6}, {7, 8});
    LPR_DRAW_OVERLAY record = Record();
    // With no flag set, no handle is produced at all.
    EXPECT_TRUE(HandlesOf(record, loop).empty());

    // allHandles gives all four corners with radius 6. The cornerHover flag set alongside changes
    // neither the count nor the radius.
    record.allHandles = 1;
    record.cornerHover[2] = 1;
    std::vector<Handle> all = HandlesOf(record, loop);
    ASSERT_EQ(all.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].centre, loop.p[i]);
        EXPECT_EQ(all[i].radius, 6);
    }

    // Without allHandles, only flagged corners get a handle, each of radius 10, listed in corner
    // order: p[0] from cornerMarker and p[2] from cornerHover.
    record.allHandles = 0;
    record.cornerMarker[0] = 1;
    std::vector<Handle> marked = HandlesOf(record, loop);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].centre, loop.p[0]);
    EXPECT_EQ(marked[1].centre, loop.p[2]);
    EXPECT_EQ(marked[0].radius, 10);
    EXPECT_EQ(marked[1].radius, 10);
}

TEST(DisplayOverlay, PlateBoxLabelRulerAndColour)
{
    LPR_DRAW_OVERLAY record = Record();
    record.box[0] = {100, 100};
    record.box[1] = {176, 100};
    record.box[2] = {176, 140};
    record.box[3] = {100, 140};
    // The two offsets are added to the box: (100 + 20, 100 + 30) to (176 + 20, 140 + 30) gives the
    // frame (120, 130, 196, 170). The label uses the box width 176 − 100 = 76.
    const PlateBox box = PlateBoxOf(record, 20, 30);
    EXPECT_EQ(box.frame, (Rect{120, 130, 196, 170}));
    EXPECT_EQ(box.label, 192); // 76 x 1920 / 760
    EXPECT_EQ(box.colour, kCyan);
    // a = 76 / 2 - 11 = 27
    EXPECT_EQ(box.labelAt, (Point{120 + 5 + 27, 130 - 15}));
    ASSERT_GE(box.ruler.size(), 4u);
    // The ruler sits above the frame. Two ticks are inset one pixel, at x = 121 and 195, running
    // from y 127 up to 115. The horizontal line at y 123 is split into 122–147 and 169–195,
    // leaving a gap for the label.
    EXPECT_EQ(box.ruler[0], (Segment{{121, 127}, {121, 115}}));
    EXPECT_EQ(box.ruler[1], (Segment{{195, 127}, {195, 115}}));
    EXPECT_EQ(box.ruler[2], (Segment{{122, 123}, {147, 123}}));
    EXPECT_EQ(box.ruler[3], (Segment{{169, 123}, {195, 123}}));

    record.boxRed = 1;
    // boxRed switches the colour to red. Zero offsets are accepted.
    EXPECT_EQ(PlateBoxOf(record, 0, 0).colour, kRed);

    // width x 1920 / 760, with 121 shown as 120, 161 as 160, 199 and 202 as 200.
    const struct {
        int width;
        int label;
    } labels[] = {{0, 0}, {47, 118}, {48, 120}, {63, 159}, {64, 160}, {78, 197},
                  {79, 200}, {80, 200}, {81, 204}, {760, 1920}};
    for (const auto& l : labels)
        EXPECT_EQ(PlateWidthLabel(l.width), l.label) << l.width;
}

TEST(DisplayOverlay, SignalBarsPerLevel)
{
    // Only levels 1 to 6 draw bars. Higher levels grey out more bars from the tallest down, level
    // 5 turns the last bar red, and 0, 7 and −1 draw nothing.
    const Rgb G = kGreen, Y = kBarGrey, R = kRed;
    struct Case {
        int32_t level;
        std::vector<Rgb> colours; // tallest (rightmost) first
    } cases[] = {
        {1, {G, G, G, G, G}}, {2, {Y, G, G, G, G}}, {3, {Y, Y, G, G, G}},
        {4, {Y, Y, Y, G, G}}, {5, {Y, Y, Y, Y, R}}, {6, {Y, Y, Y, Y, Y}},
        {0, {}},              {7, {}},              {-1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Bar> bars = SignalBars(c.level, 50, 800);
        ASSERT_EQ(bars.size(), c.colours.size()) << "level " << c.level;
        for (size_t i = 0; i < bars.size(); ++i)
            EXPECT_EQ(bars[i].colour, c.colours[i]) << "level " << c.level << " bar " << i;
    }
    const std::vector<Bar> bars = SignalBars(1, 50, 800);
    // Bars step 5 pixels leftwards from 800 − 10, are 3 pixels wide, and share the bottom 50 + 20
    // = 70. Their heights fall by 3 from the tallest, so bar 0 spans (790, 55) to (793, 70).
    const int heights[] = {15, 12, 9, 6, 3};
    for (int i = 0; i < 5; ++i) {
        const int left = 800 - 10 - 5 * i;
        EXPECT_EQ(bars[i].rect, (Rect{left, 70 - heights[i], left + 3, 70})) << i;
    }
}

TEST(DisplayOverlay, StreamLabelsBySelectorAndFlags)
{
    LPR_DRAW_OVERLAY record = Record();
    record.streamSelector = 4;
    // Selector 4 puts the main-stream text below and the sub-stream text above. The lower box ends
    // 5 pixels above y = 500 and is 20 high, and the upper box sits directly on top of it.
    StreamLabels labels = StreamLabelsOf(record, 10, 500);
    EXPECT_STREQ(labels.lower.text, kMainStreamText);
    EXPECT_STREQ(labels.upper.text, kSubStreamText);
    EXPECT_EQ(labels.lower.box, (Rect{690, 475, 760, 495}));
    EXPECT_EQ(labels.upper.box, (Rect{690, 455, 760, 475}));
    EXPECT_EQ(labels.lower.textAt, (Point{693, 477}));
    EXPECT_EQ(labels.upper.textAt, (Point{693, 456}));
    EXPECT_TRUE(labels.lower.boxOutline);
    EXPECT_FALSE(labels.lower.boxFilled);
    EXPECT_TRUE(labels.upper.shown);
    EXPECT_TRUE(labels.upper.boxOutline);
    EXPECT_TRUE(labels.arrow);
    // Pointing down.
    EXPECT_EQ(labels.arrowPoints[0], (Point{748, 482}));
    EXPECT_EQ(labels.arrowPoints[1], (Point{751, 488}));
    EXPECT_EQ(labels.arrowPoints[2], (Point{754, 482}));

    // Selector 2 swaps the two texts. A highlighted label gets a filled box, and the upper one
    // then loses its outline.
    record.streamSelector = 2;
    record.lowerHighlighted = 1;
    record.upperHighlighted = 1;
    labels = StreamLabelsOf(record, 0, 500);
    EXPECT_STREQ(labels.lower.text, kSubStreamText);
    EXPECT_STREQ(labels.upper.text, kMainStreamText);
    EXPECT_TRUE(labels.lower.boxFilled);
    EXPECT_TRUE(labels.upper.boxFilled);
    EXPECT_FALSE(labels.upper.boxOutline);

    // Selector closed: upper label hidden; the arrow points up while the
    // lower label is highlighted, and is absent otherwise.
    record.upperHidden = 1;
    labels = StreamLabelsOf(record, 0, 500);
    EXPECT_FALSE(labels.upper.shown);
    EXPECT_FALSE(labels.upper.boxFilled);
    EXPECT_TRUE(labels.arrow);
    EXPECT_EQ(labels.arrowPoints[1], (Point{741, 482}));
    record.lowerHighlighted = 0;
    labels = StreamLabelsOf(record, 0, 500);
    EXPECT_FALSE(labels.arrow);
    EXPECT_FALSE(labels.lower.boxFilled);
    EXPECT_FALSE(labels.lower.boxOutline);
    EXPECT_TRUE(labels.lower.shown);
}

// A picture with a guard band around it, to see that drawing stays inside.
struct Pixels {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    static constexpr int kGuardRows = 2;
    Pixels(int w, int h, int extraPitch) : width(w), height(h), pitch(w * 4 + extraPitch),
        bytes(static_cast<size_t>(pitch) * (h + 2 * kGuardRows), 0x5A) {}
    // Drawing starts after the guard rows, so row 0 of the picture is row kGuardRows of the
    // buffer.
    uint8_t* Picture() { return bytes.data() + static_cast<size_t>(pitch) * kGuardRows; }
    Rgb At(int x, int y) const
    {
        const uint8_t* p = bytes.data() + static_cast<size_t>(pitch) * (y + kGuardRows) + x * 4;
        // Pixels are stored blue, green, red, x, so byte 2 is red.
        return Rgb{p[2], p[1], p[0]};
    }
    // Checks every byte of the guard rows and the pitch padding of each picture row. Only the
    // first width × 4 bytes of the picture rows are exempt.
    bool GuardsIntact() const
    {
        for (int row = 0; row < height + 2 * kGuardRows; ++row) {
            const bool inside = row >= kGuardRows && row < height + kGuardRows;
            for (int col = 0; col < pitch; ++col) {
                if (inside && col < width * 4)
                    continue;
                if (bytes[static_cast<size_t>(row) * pitch + col] != 0x5A)
                    return false;
            }
        }
        return true;
    }
};

// The static loop drawn into a fresh picture.
Pixels DrawnLoop(int width, int height, int extraPitch, const int32_t (&x)[4], const int32_t (&y)[4], bool second)
{
    Pixels pixels(width, height, extraPitch);
    DrawStaticLoopBGRA(pixels.Picture(), pixels.pitch, width, height, x, y, second);
    return pixels;
}

TEST(DisplayOverlay, StaticLoopDrawnThreePixelsWideInsideThePicture)
{
    const int32_t x[4] = {100, 900, 900, 100};
    const int32_t y[4] = {200, 200, 800, 800};
    // Per-mille corners scaled to 200 × 100: 100 gives x = 20 and 900 gives 180, while 200 gives y
    // = 20 and 800 gives 80. The loop therefore runs from (20, 20) to (180, 80).
    const Pixels pixels = DrawnLoop(200, 100, 12, x, y, false);
    // Top edge from (20, 20) to (180, 20): rows 19..21 coloured, 18 and 22 not.
    EXPECT_EQ(pixels.At(100, 19), kStaticLoopEdge);
    EXPECT_EQ(pixels.At(100, 20), kStaticLoopEdge);
    EXPECT_EQ(pixels.At(100, 21), kStaticLoopEdge);
    EXPECT_NE(pixels.At(100, 18), kStaticLoopEdge);
    EXPECT_NE(pixels.At(100, 22), kStaticLoopEdge);
    // Left edge x = 20: columns 19..21.
    EXPECT_EQ(pixels.At(19, 50), kStaticLoopEdge);
    EXPECT_EQ(pixels.At(21, 50), kStaticLoopEdge);
    EXPECT_NE(pixels.At(22, 50), kStaticLoopEdge);
    // Cross line at 85 %: y = 20 + 60 x 0.85 = 71.
    EXPECT_EQ(pixels.At(100, 71), kStaticLoopCross);
    EXPECT_EQ(pixels.At(100, 70), kStaticLoopCross);
    EXPECT_NE(pixels.At(100, 29), kStaticLoopCross);
    EXPECT_TRUE(pixels.GuardsIntact());

    // Passing true adds the 15 % line. With no extra pitch, the guard check then covers only the
    // guard rows.
    const Pixels both = DrawnLoop(200, 100, 0, x, y, true);
    EXPECT_EQ(both.At(100, 29), kStaticLoopCross); // 20 + 60 x 0.15
    EXPECT_TRUE(both.GuardsIntact());

    // A loop reaching over every edge is clipped to the picture.
    const int32_t wideX[4] = {0, 1000, 1000, 0};
    const int32_t wideY[4] = {0, 0, 1000, 1000};
    // Corners at 0 and 1000 per mille put the edges on the border. Pixels (0, 0) and (63, 47) are
    // still coloured, with nothing written past them.
    const Pixels edges = DrawnLoop(64, 48, 0, wideX, wideY, true);
    EXPECT_EQ(edges.At(0, 0), kStaticLoopEdge);
    EXPECT_EQ(edges.At(63, 47), kStaticLoopEdge);
    EXPECT_TRUE(edges.GuardsIntact());
}

TEST(DisplayOverlay, LinesFarOutsideDrawNothing)
{
    Pixels pixels(16, 16, 0);
    // Endpoints far outside, up to the int32 limits, must not colour any pixel or touch the guard
    // bytes.
    DrawLineBGRA(pixels.Picture(), pixels.pitch, 16, 16, Segment{{-1000000, 5}, {1000000, 5}}, kRed, 3);
    DrawLineBGRA(pixels.Picture(), pixels.pitch, 16, 16, Segment{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}},
                 kRed, 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_NE(pixels.At(x, y), kRed);
    EXPECT_TRUE(pixels.GuardsIntact());
    // Partly outside but near: the visible part is drawn.
    DrawLineBGRA(pixels.Picture(), pixels.pitch, 16, 16, Segment{{-10, 8}, {30, 8}}, kRed, 1);
    EXPECT_EQ(pixels.At(0, 8), kRed);
    EXPECT_EQ(pixels.At(15, 8), kRed);
    EXPECT_TRUE(pixels.GuardsIntact());
}

} // namespace
