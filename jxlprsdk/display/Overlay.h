// Geometry of what the display draws over the live picture: the trigger loop
// with its cross lines and corner handles, the plate-size box with its ruler
// and label, the signal bars and the main/sub stream labels.
//
// Everything here is pure: positions, sizes and colours from the overlay
// record (LPR_DRAW_OVERLAY) or the connection's static loop, for a window
// rectangle given as left, top, right, bottom. The Windows renderer draws the
// results with GDI; DrawStaticLoopBGRA also draws into 32-bit pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "JxLPRSDK.h"

namespace jxlpr {
namespace overlay {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// Right and bottom are exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// From a to b; the end point belongs to the segment.
struct Segment {
    Point a;
    Point b;
    bool operator==(const Segment& o) const { return a == o.a && b == o.b; }
};

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kBarGrey{187, 187, 178};
constexpr Rgb kLabelOrange{255, 133, 11};
constexpr Rgb kWhite{255, 255, 255};
// The static loop drawn straight into the picture.
constexpr Rgb kStaticLoopEdge{250, 250, 0};
constexpr Rgb kStaticLoopCross{160, 0, 0};

// Loop highlight value of LPR_DRAW_OVERLAY that draws the loop dotted.
constexpr int32_t kLoopHighlighted = 100;
// Stream selector value that puts the main stream into the lower label.
constexpr int32_t kSelectorMainBelow = 4;

// The four corners P1..P4 of a loop.
struct Quad {
    Point p[4];
};

// Corners in per mille of a picture or window scaled to pixels: value x
// extent / 1000, each kept inside 0 .. extent - 1 when clip is set.
Quad ScaleLoop(const int32_t perMilleX[4], const int32_t perMilleY[4], int width, int height, bool clip);
// The loop of an overlay record (window pixels) moved by the window origin.
Quad RecordLoop(const LPR_DRAW_OVERLAY& record, int left, int top);

// A cross line of a loop at percent (85 for the first, 15 for the second):
// A lies between P1 and P4 (x moved from x1 towards x4, y from the smaller of
// y1, y4 by percent of their difference), B likewise between P2 and P3;
// results truncated.
Segment CrossLine(const Quad& loop, int percent);

// The loop's four edges P1-P2, P2-P3, P3-P4, P4-P1 and its cross lines (85 %,
// then 15 % with the second line).
struct LoopLines {
    Segment edges[4];
    std::vector<Segment> crosses;
};
LoopLines LoopLinesOf(const Quad& loop, bool secondLine);

struct LoopStyle {
    bool dotted = false; // yellow dotted loop, dotted red cross lines
    Rgb edge;            // loop edges
    Rgb cross;           // cross lines
    Rgb handleOutline;
};
LoopStyle LoopStyleOf(int32_t highlight);

struct Handle {
    Point centre;
    int radius = 0;
};
// Filled yellow circles: all four corners with radius 6 when the record's
// show-all flag is set, else radius 10 at each corner whose marker flag (either
// set) is on.
std::vector<Handle> HandlesOf(const LPR_DRAW_OVERLAY& record, const Quad& loop);

// The plate-size box with its ruler and label.
struct PlateBox {
    Rect frame;                    // hollow, point 1 to point 3
    Rgb colour;                    // red or cyan
    std::vector<Segment> ruler;    // ticks, lines and arrow heads above the box
    int label = 0;                 // the shown width value
    Point labelAt;                 // text origin (top-left)
};
PlateBox PlateBoxOf(const LPR_DRAW_OVERLAY& record, int left, int top);
// The value shown for a box width in window pixels: width x 1920 / 760,
// with 119 and 121 shown as 120, 161 as 160, 199 and 202 as 200.
int PlateWidthLabel(int widthPixels);

struct Bar {
    Rect rect;
    Rgb colour;
};
// The five signal bars for level 1..6 at the window's top-right corner; no
// bars for other levels.
std::vector<Bar> SignalBars(int32_t level, int top, int right);

// The stream labels at the window's bottom-left area.
struct StreamLabel {
    bool shown = false;
    const wchar_t* text = L"";
    Point textAt;
    Rect box;
    bool boxFilled = false;  // filled orange
    bool boxOutline = false; // 2-pixel orange outline inside the box
};
struct StreamLabels {
    StreamLabel lower;
    StreamLabel upper;
    bool arrow = false;
    Point arrowPoints[3];
};
StreamLabels StreamLabelsOf(const LPR_DRAW_OVERLAY& record, int left, int bottom);

extern const wchar_t kMainStreamText[];
extern const wchar_t kSubStreamText[];
extern const wchar_t kOverlayFontName[];
constexpr int kBoxLabelFontHeight = 10;
constexpr int kStreamLabelFontHeight = 15;

// Draws the pixels of a line of the given width (centred on the ideal line),
// clipped to width x height, into 32-bit pixels (blue, green, red, 0). End
// points more than four picture sizes outside the picture draw nothing.
void DrawLineBGRA(uint8_t* pixels, int pitch, int width, int height, Segment line, Rgb colour, int lineWidth);
// The static trigger loop drawn into a picture: corners in per mille scaled
// to the picture and clipped to it, edges in kStaticLoopEdge, cross line(s) in
// kStaticLoopCross, 3 pixels wide.
void DrawStaticLoopBGRA(uint8_t* pixels, int pitch, int width, int height, const int32_t perMilleX[4],
                        const int32_t perMilleY[4], bool secondLine);

} // namespace overlay
} // namespace jxlpr
