/*
 * Turns overlay records and per-mille loop corners into pixel geometry and colours, and rasterises
 * lines into 32-bit BGRA pictures. The geometry functions keep no state between calls; those
 * taking a window origin add left, top or bottom to the record's coordinates. The static loop goes
 * through ScaleLoop with clipping, then LoopLinesOf, then DrawLineBGRA for each edge and cross
 * line, which writes through PutPixel. Products of coordinates are formed in 64 bits so that large
 * inputs cannot overflow int.
 */
#include "display/Overlay.h"

#include <algorithm>
#include <cstdlib>

namespace jxlpr {
namespace overlay {

// "主码流", "子码流", "微软雅黑"
const wchar_t kMainStreamText[] = L"\u4E3B\u7801\u6D41";
const wchar_t kSubStreamText[] = L"\u5B50\u7801\u6D41";
const wchar_t kOverlayFontName[] = L"\u5FAE\u8F6F\u96C5\u9ED1";

namespace {

// With clip the result stays inside 0 .. extent - 1, without it only inside the int range. With
// extent 1920: 500 gives 960, 1000 gives 1920 clipped to 1919, and -5 gives -9 clipped to 0.
int ScaleClip(int32_t perMille, int extent, bool clip)
{
    const int64_t value = static_cast<int64_t>(perMille) * extent / 1000;
    if (!clip)
        return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value)));
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(extent - 1, value)));
}

// from + (to - from) x percent / 100, computed exactly and truncated toward zero.
int MoveTowards(int from, int to, int percent)
{
    // Scaling by 100 before the single division keeps the fraction to the end: 100 towards 200 at
    // 85 % gives (10000 + 8500) / 100 = 185; 0 towards -1 at 50 % gives 0.
    const int64_t scaled = static_cast<int64_t>(from) * 100 + (static_cast<int64_t>(to) - from) * percent;
    return static_cast<int>(scaled / 100);
}

// min(a, b) + |a - b| x percent / 100, truncated.
int LowerPlusShare(int a, int b, int percent)
{
    // Unlike MoveTowards, the start is always the smaller value, so the order of a and b does not
    // matter: 40 and 10 at 85 % give (1000 + 2550) / 100 = 35.
    const int64_t low = std::min(a, b);
    const int64_t scaled = low * 100 + std::llabs(static_cast<int64_t>(a) - b) * percent;
    return static_cast<int>(scaled / 100);
}

void PutPixel(uint8_t* pixels, int pitch, int width, int height, int x, int y, Rgb colour)
{
    // Pixels outside width x height are skipped; pitch is the row length in bytes, so rows may be
    // longer than width x 4.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * 4;
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
    p[3] = 0;
}

} // namespace

Quad ScaleLoop(const int32_t perMilleX[4], const int32_t perMilleY[4], int width, int height, bool clip)
{
    Quad q;
    for (int i = 0; i < 4; ++i) {
        q.p[i].x = ScaleClip(perMilleX[i], width, clip);
        q.p[i].y = ScaleClip(perMilleY[i], height, clip);
    }
    return q;
}

Quad RecordLoop(const LPR_DRAW_OVERLAY& record, int left, int top)
{
    Quad q;
    for (int i = 0; i < 4; ++i)
        q.p[i] = Point{record.loop[i].x + left, record.loop[i].y + top};
    return q;
}

Segment CrossLine(const Quad& loop, int percent)
{
    const Point& p1 = loop.p[0];
    const Point& p2 = loop.p[1];
    const Point& p3 = loop.p[2];
    const Point& p4 = loop.p[3];
    Segment s;
    // x moves from P1 towards P4, but y always starts at the smaller of y1 and y4: P1 (0, 0) and
    // P4 (0, 100) give A = (0, 85), and so do P1 (0, 100) and P4 (0, 0).
    s.a = Point{MoveTowards(p1.x, p4.x, percent), LowerPlusShare(p1.y, p4.y, percent)};
    s.b = Point{MoveTowards(p2.x, p3.x, percent), LowerPlusShare(p2.y, p3.y, percent)};
    return s;
}

LoopLines LoopLinesOf(const Quad& loop, bool secondLine)
{
    LoopLines lines;
    for (int i = 0; i < 4; ++i)
        lines.edges[i] = Segment{loop.p[i], loop.p[(i + 1) % 4]};
    // The 85 % line is always first in crosses; the 15 % line follows it.
    lines.crosses.push_back(CrossLine(loop, 85));
    if (secondLine)
        lines.crosses.push_back(CrossLine(loop, 15));
    return lines;
}

LoopStyle LoopStyleOf(int32_t highlight)
{
    LoopStyle style;
    // Only the exact value kLoopHighlighted makes the loop dotted; the cross lines are red either
    // way.
    style.dotted = highlight == kLoopHighlighted;
    style.edge = style.dotted ? kYellow : kGreen;
    style.cross = kRed;
    style.handleOutline = style.dotted ? kYellow : kCyan;
    return style;
}

std::vector<Handle> HandlesOf(const LPR_DRAW_OVERLAY& record, const Quad& loop)
{
    std::vector<Handle> handles;
    for (int i = 0; i < 4; ++i) {
        // The show-all flag overrides the per-corner flags; a corner with neither flag gets no
        // handle, so the result may be empty.
        if (record.allHandles)
            handles.push_back(Handle{loop.p[i], 6});
        else if (record.cornerMarker[i] || record.cornerHover[i])
            handles.push_back(Handle{loop.p[i], 10});
    }
    return handles;
}

int PlateWidthLabel(int widthPixels)
{
    // The division truncates: a width of 48 gives 92160 / 760 = 121, which is shown as 120.
    const int value = static_cast<int>(static_cast<int64_t>(widthPixels) * 1920 / 760);
    switch (value) {
    case 119:
    case 121:
        return 120;
    case 161:
        return 160;
    case 199:
    case 202:
        return 200;
    default:
        return value;
    }
}

PlateBox PlateBoxOf(const LPR_DRAW_OVERLAY& record, int left, int top)
{
    PlateBox box;
    const int x1 = record.box[0].x + left;
    const int y1 = record.box[0].y + top;
    const int x2 = record.box[1].x + left;
    const int x3 = record.box[2].x + left;
    const int y3 = record.box[2].y + top;
    box.frame = Rect{x1, y1, x3, y3};
    box.colour = record.boxRed ? kRed : kCyan;
    // Half the box width less 11, the length of each ruler half, leaving a gap for the label. A
    // box 100 wide gives a = 39: halves from x1 + 2 to x1 + 39 and from x3 - 39 to x3 - 1, label
    // at x1 + 44.
    const int a = (x3 - x1) / 2 - 11;
    // Ticks from 3 to 15 pixels above the top edge.
    box.ruler.push_back(Segment{{x1 + 1, y1 - 3}, {x1 + 1, y1 - 15}});
    box.ruler.push_back(Segment{{x3 - 1, y1 - 3}, {x3 - 1, y1 - 15}});
    // The two halves of the line, 7 pixels above, leaving room for the label.
    box.ruler.push_back(Segment{{x1 + 2, y1 - 7}, {x1 + a, y1 - 7}});
    box.ruler.push_back(Segment{{x3 - a, y1 - 7}, {x3 - 1, y1 - 7}});
    // Arrow heads pointing outwards at both ticks.
    box.ruler.push_back(Segment{{x1 + 3, y1 - 7}, {x1 + 8, y1 - 10}});
    box.ruler.push_back(Segment{{x1 + 3, y1 - 7}, {x1 + 8, y1 - 5}});
    box.ruler.push_back(Segment{{x3 - 3, y1 - 7}, {x3 - 8, y1 - 10}});
    box.ruler.push_back(Segment{{x3 - 3, y1 - 7}, {x3 - 8, y1 - 5}});
    // The label uses point 2's x, while the frame spans point 1 to point 3.
    box.label = PlateWidthLabel(x2 - x1);
    box.labelAt = Point{x1 + 5 + a, y1 - 15};
    return box;
}

std::vector<Bar> SignalBars(int32_t level, int top, int right)
{
    std::vector<Bar> bars;
    if (level < 1 || level > 6)
        return bars;
    // Bar 0 is the tallest (rightmost); the level turns the tallest ones grey.
    const int grey = level == 6 ? 5 : level - 1;
    for (int i = 0; i < 5; ++i) {
        const int height = 15 - 3 * i;
        const int x = right - 10 - 5 * i;
        Bar bar;
        bar.rect = Rect{x, top + 20 - height, x + 3, top + 20};
        if (i < grey)
            bar.colour = kBarGrey;
        else if (level == 5)
            bar.colour = kRed;
        else
            bar.colour = kGreen;
        bars.push_back(bar);
    }
    return bars;
}

StreamLabels StreamLabelsOf(const LPR_DRAW_OVERLAY& record, int left, int bottom)
{
    StreamLabels labels;
    const bool mainBelow = record.streamSelector == kSelectorMainBelow;
    const bool lowerLit = record.lowerHighlighted != 0;
    const bool upperHidden = record.upperHidden == 1;

    StreamLabel& lower = labels.lower;
    lower.shown = true;
    lower.text = mainBelow ? kMainStreamText : kSubStreamText;
    lower.textAt = Point{left + 683, bottom - 23};
    lower.box = Rect{left + 680, bottom - 25, left + 750, bottom - 5};
    lower.boxFilled = lowerLit;
    // The outline needs upperHidden to be exactly 0 while hiding needs exactly 1, so any other
    // value leaves an unlit lower box with neither fill nor outline.
    lower.boxOutline = !lowerLit && record.upperHidden == 0;

    // The arrow is left out only when the lower box is unlit and the upper label is hidden. It
    // points up (apex at bottom - 18) while the upper label is hidden, else down.
    labels.arrow = !(!lowerLit && upperHidden);
    if (upperHidden) {
        labels.arrowPoints[0] = Point{left + 738, bottom - 12};
        labels.arrowPoints[1] = Point{left + 741, bottom - 18};
        labels.arrowPoints[2] = Point{left + 744, bottom - 12};
    } else {
        labels.arrowPoints[0] = Point{left + 738, bottom - 18};
        labels.arrowPoints[1] = Point{left + 741, bottom - 12};
        labels.arrowPoints[2] = Point{left + 744, bottom - 18};
    }

    StreamLabel& upper = labels.upper;
    upper.shown = !upperHidden;
    upper.text = mainBelow ? kSubStreamText : kMainStreamText;
    upper.textAt = Point{left + 683, bottom - 44};
    upper.box = Rect{left + 680, bottom - 45, left + 750, bottom - 25};
    upper.boxFilled = upper.shown && record.upperHighlighted != 0;
    upper.boxOutline = upper.shown && record.upperHighlighted == 0;
    return labels;
}

void DrawLineBGRA(uint8_t* pixels, int pitch, int width, int height, Segment line, Rgb colour, int lineWidth)
{
    if (!pixels || width < 1 || height < 1 || lineWidth < 1)
        return;
    // Callers pass end points inside or near the picture; a line reaching
    // far beyond it is not drawn (the walk below stays short).
    const int64_t limit = 4 * static_cast<int64_t>(std::max(width, height)) + 16;
    auto outside = [limit](const Point& p) { return std::llabs(p.x) > limit || std::llabs(p.y) > limit; };
    if (outside(line.a) || outside(line.b))
        return;
    int64_t x0 = line.a.x, y0 = line.a.y;
    const int64_t x1 = line.b.x, y1 = line.b.y;
    const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The width spreads across the line's minor direction.
    const bool steep = -dy > dx;
    // The pixels placed before the ideal line: width 3 covers offsets -1..1, width 4 covers -1..2.
    const int before = (lineWidth - 1) / 2;
    int64_t err = dx + dy;
    for (;;) {
        for (int k = -before; k < lineWidth - before; ++k) {
            const int64_t px = steep ? x0 + k : x0;
            const int64_t py = steep ? y0 : y0 + k;
            if (px >= 0 && py >= 0 && px < width && py < height)
                PutPixel(pixels, pitch, width, height, static_cast<int>(px), static_cast<int>(py), colour);
        }
        // The end point is drawn before this test, so both end points belong to the line. Each
        // pixel is clipped on its own, so a partly visible line draws its visible part.
        if (x0 == x1 && y0 == y1)
            break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void DrawStaticLoopBGRA(uint8_t* pixels, int pitch, int width, int height, const int32_t perMilleX[4],
                        const int32_t perMilleY[4], bool secondLine)
{
    const Quad loop = ScaleLoop(perMilleX, perMilleY, width, height, true);
    const LoopLines lines = LoopLinesOf(loop, secondLine);
    for (const Segment& edge : lines.edges)
        DrawLineBGRA(pixels, pitch, width, height, edge, kStaticLoopEdge, 3);
    // Cross lines are drawn after the edges, so they lie on top where they meet.
    for (const Segment& cross : lines.crosses)
        DrawLineBGRA(pixels, pitch, width, height, cross, kStaticLoopCross, 3);
}

} // namespace overlay
} // namespace jxlpr
