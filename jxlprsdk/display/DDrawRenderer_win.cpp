/*
 * Shows decoded YUV pictures in a window through DirectDraw. Create builds the DirectDraw object,
 * a primary surface clipped to the window, a back surface of the window's size, an optional GDI
 * surface picked from a size list, and a video surface of the picture's size in a format one of
 * the converters can write. Draw converts each picture into the locked video surface (Fill, with
 * an optional static loop and BMP copy), then Present stretches it onto the back surface, runs the
 * user drawing callback, adds overlays through the GDI or back surface and blits the result to the
 * primary. The public methods take m_mutex; ReleaseLocked, Fill and Present run with it already
 * held. Lost surfaces lead to Restore, and a changed window or picture size leads to a new Create
 * on the next Draw.
 */
#include "display/DDrawRenderer_win.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/Overlay.h"
#include "display/Snapshot.h"
#include "session/NetAVPlayer.h"

namespace jxlpr {

namespace {

// The BMP copy of a frame covers pictures up to 2304 x 1296 (rows of
// 2304 x 3 bytes need no padding).
constexpr int kBmpMaxWidth = 2304;
// The BMP buffer is a 54-byte header plus 2304 * 1296 * 3 bytes, which is 8958006 bytes. A
// full-width row of 6912 bytes is already a multiple of 4.
constexpr int kBmpMaxHeight = 1296;
constexpr size_t kBmpBufferSize = 54 + static_cast<size_t>(kBmpMaxWidth) * kBmpMaxHeight * 3;

// Sizes tried in turn for the GDI surface.
constexpr SIZE kGdiSurfaceSizes[] = {
    {1920, 1080}, {1920, 1440}, {1600, 1200}, {1280, 1024}, {1024, 768}, {1680, 1050},
    {1600, 900},  {1440, 900},  {1400, 1050}, {1366, 768},  {1360, 768}, {1280, 1024},
    {1280, 960},  {1280, 800},  {1280, 600},  {1152, 864},  {1280, 720}, {800, 690},
};

// The FOURCC of the packed 4:2:2 surface: the converter writes U, Y0, V, Y1.
constexpr DWORD kPacked422FourCC = MAKEFOURCC('U', 'Y', 'V', 'Y');

// Nulling the pointer lets ReleaseLocked run any number of times without releasing an object
// twice.
template <class T>
void SafeRelease(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Counts successful Create calls across all renderers of the process; SetUpCount reads it.
std::atomic<int> g_setUps{0};
// Process-wide limit on the GDI surface size, read by each later Create. A width of 0 means no
// limit, and the height limit is then ignored as well.
std::atomic<int> g_gdiLimitWidth{0};
std::atomic<int> g_gdiLimitHeight{0};

COLORREF ColourOf(overlay::Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }

// Returns nullptr for kSurfaceUnknown and any other value, in which case Fill converts nothing.
YV12ConvertFunc ConverterOf(int type)
{
    switch (type) {
    case kSurfacePacked422:
        return YV12ToUYVY;
    case kSurfaceBGRA:
        return YV12ToBGRA;
    case kSurfaceBGR:
        return YV12ToBGR;
    case kSurfaceRGB565:
        return YV12ToRGB565;
    case kSurfaceRGB555:
        return YV12ToRGB555;
    default:
        return nullptr;
    }
}

// A GDI object selected into a device context for the lifetime of the guard.
class Selected {
public:
    // A null object selects nothing. Stock objects are passed with owned false so the destructor
    // deselects them without deleting them.
    Selected(HDC dc, HGDIOBJ object, bool owned = true) : m_dc(dc), m_object(object), m_owned(owned)
    {
        m_previous = object ? SelectObject(dc, object) : nullptr;
    }
    // The previous object is selected back first, because a GDI object still selected into a
    // device context must not be deleted.
    ~Selected()
    {
        if (m_previous)
            SelectObject(m_dc, m_previous);
        if (m_owned && m_object)
            DeleteObject(m_object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_object;
    HGDIOBJ m_previous;
    bool m_owned;
};

void Line(HDC dc, const overlay::Segment& segment)
{
    MoveToEx(dc, segment.a.x, segment.a.y, nullptr);
    LineTo(dc, segment.b.x, segment.b.y);
}

// The brush is created and deleted on each call, so nothing stays selected in the device context.
void FillBox(HDC dc, const overlay::Rect& box, overlay::Rgb colour)
{
    HBRUSH brush = CreateSolidBrush(ColourOf(colour));
    const RECT rect{box.left, box.top, box.right, box.bottom};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A 2-pixel outline inside the box.
void OutlineBox(HDC dc, const overlay::Rect& box, overlay::Rgb colour)
{
    // The second FrameRect, inset by one pixel, makes the outline two pixels thick inside the box.
    HBRUSH brush = CreateSolidBrush(ColourOf(colour));
    RECT rect{box.left, box.top, box.right, box.bottom};
    FrameRect(dc, &rect, brush);
    InflateRect(&rect, -1, -1);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The caller owns the returned font; in this file it is always handed to a Selected guard, which
// deletes it.
HFONT OverlayFont(int height)
{
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, overlay::kOverlayFontName);
}

void Text(HDC dc, const overlay::Point& at, const wchar_t* text, int length)
{
    TextOutW(dc, at.x, at.y, text, length);
}

// The loop's edges and cross lines in the style of the highlight value.
void DrawLoop(HDC dc, const overlay::Quad& loop, bool secondLine, int32_t highlight)
{
    // The edges are drawn as one polyline starting at p[0] and ending at each edge's end point;
    // the cross lines are drawn as separate segments. The inner scope deselects and deletes the
    // edge pen before the cross pen is created.
    const overlay::LoopStyle style = overlay::LoopStyleOf(highlight);
    const int penStyle = style.dotted ? PS_DOT : PS_SOLID;
    const overlay::LoopLines lines = overlay::LoopLinesOf(loop, secondLine);
    SetBkMode(dc, TRANSPARENT);
    {
        Selected pen(dc, CreatePen(penStyle, 1, ColourOf(style.edge)));
        MoveToEx(dc, loop.p[0].x, loop.p[0].y, nullptr);
        for (const overlay::Segment& edge : lines.edges)
            LineTo(dc, edge.b.x, edge.b.y);
    }
    Selected pen(dc, CreatePen(penStyle, 1, ColourOf(style.cross)));
    for (const overlay::Segment& cross : lines.crosses)
        Line(dc, cross);
}

// The overlay record: loop, handles, box with ruler and label, signal bars,
// lower label, upper label. area: the window's place on the surface.
void DrawOverlayRecord(HDC dc, const LPR_DRAW_OVERLAY& record, const RECT& area)
{
    // The loop, box, bars and labels are all offset by the area's origin, so the same record can
    // be drawn on the GDI surface or on the back surface.
    const overlay::Quad loop = overlay::RecordLoop(record, area.left, area.top);
    DrawLoop(dc, loop, record.secondLine != 0, record.loopHighlight);

    {
        const overlay::LoopStyle style = overlay::LoopStyleOf(record.loopHighlight);
        Selected pen(dc, CreatePen(PS_SOLID, 1, ColourOf(style.handleOutline)));
        // Handles are filled yellow and outlined in the highlight style's handle colour.
        Selected brush(dc, CreateSolidBrush(ColourOf(overlay::kYellow)));
        for (const overlay::Handle& handle : overlay::HandlesOf(record, loop))
            Ellipse(dc, handle.centre.x - handle.radius, handle.centre.y - handle.radius,
                    handle.centre.x + handle.radius, handle.centre.y + handle.radius);
    }

    {
        const overlay::PlateBox box = overlay::PlateBoxOf(record, area.left, area.top);
        Selected pen(dc, CreatePen(PS_SOLID, 1, ColourOf(box.colour)));
        // The hollow stock brush makes Rectangle draw only the frame; it is not owned, so it is
        // never deleted.
        Selected hollow(dc, GetStockObject(NULL_BRUSH), false);
        Rectangle(dc, box.frame.left, box.frame.top, box.frame.right, box.frame.bottom);
        for (const overlay::Segment& segment : box.ruler)
            Line(dc, segment);
        Selected font(dc, OverlayFont(overlay::kBoxLabelFontHeight));
        SetTextColor(dc, ColourOf(box.colour));
        SetBkMode(dc, TRANSPARENT);
        // An int32 printed with %d takes at most 11 characters plus the terminator, which fits in
        // 16.
        wchar_t label[16];
        const int length = wsprintfW(label, L"%d", box.label);
        Text(dc, box.labelAt, label, length);
    }

    // The signal bars are placed from the area's top-right corner.
    for (const overlay::Bar& bar : overlay::SignalBars(record.signalLevel, area.top, area.right))
        FillBox(dc, bar.rect, bar.colour);

    const overlay::StreamLabels labels = overlay::StreamLabelsOf(record, area.left, area.bottom);
    Selected font(dc, OverlayFont(overlay::kStreamLabelFontHeight));
    SetTextColor(dc, ColourOf(overlay::kWhite));
    SetBkMode(dc, TRANSPARENT);
    // The lower label is drawn before the upper one, and the arrow is drawn only after the lower
    // label.
    for (const overlay::StreamLabel* label : {&labels.lower, &labels.upper}) {
        if (!label->shown)
            continue;
        if (label->boxFilled)
            FillBox(dc, label->box, overlay::kLabelOrange);
        else if (label->boxOutline)
            OutlineBox(dc, label->box, overlay::kLabelOrange);
        Text(dc, label->textAt, label->text, static_cast<int>(wcslen(label->text)));
        if (label == &labels.lower && labels.arrow) {
            Selected pen(dc, CreatePen(PS_SOLID, 2, ColourOf(overlay::kWhite)));
            MoveToEx(dc, labels.arrowPoints[0].x, labels.arrowPoints[0].y, nullptr);
            LineTo(dc, labels.arrowPoints[1].x, labels.arrowPoints[1].y);
            LineTo(dc, labels.arrowPoints[2].x, labels.arrowPoints[2].y);
        }
    }
}

} // namespace

// Only the packed 4:2:2 FOURCC and the 32-, 24- and 16-bit RGB formats are recognised. A 16-bit
// format is told apart by its red mask: 0xF800 means 565 and 0x7C00 means 555.
int SurfaceTypeOf(const DDPIXELFORMAT& format)
{
    if (format.dwFlags & DDPF_FOURCC)
        return format.dwFourCC == kPacked422FourCC ? kSurfacePacked422 : kSurfaceUnknown;
    if (!(format.dwFlags & DDPF_RGB))
        return kSurfaceUnknown;
    switch (format.dwRGBBitCount) {
    case 32:
        return kSurfaceBGRA;
    case 24:
        return kSurfaceBGR;
    case 16:
        if (format.dwRBitMask == 0xF800)
            return kSurfaceRGB565;
        if (format.dwRBitMask == 0x7C00)
            return kSurfaceRGB555;
        return kSurfaceUnknown;
    default:
        return kSurfaceUnknown;
    }
}

std::unique_ptr<IPictureRenderer> CreatePictureRenderer(NET_AVPlayer& connection)
{
    // With std::nothrow the unique_ptr is empty when the allocation fails.
    return std::unique_ptr<IPictureRenderer>(new (std::nothrow) CDDrawRenderer(connection));
}

int CDDrawRenderer::SetUpCount() { return g_setUps.load(); }

void CDDrawRenderer::LimitGdiSurface(int width, int height)
{
    g_gdiLimitWidth = width;
    g_gdiLimitHeight = height;
}

// Builds the colour tables before the first picture arrives.
CDDrawRenderer::CDDrawRenderer(NET_AVPlayer& connection) : m_connection(connection) { InitColorSpace(); }

CDDrawRenderer::~CDDrawRenderer() { Release(); }

// Clearing m_initialised makes the next Draw run Create for the new window.
void CDDrawRenderer::SetWindow(HWND window)
{
    kplat::LockGuard guard(m_mutex);
    m_window = window;
    m_initialised = false;
}

void CDDrawRenderer::SetDrawDouble(int flag)
{
    kplat::LockGuard guard(m_mutex);
    m_drawDouble = flag;
}

// The callback and its user pointer are stored on the connection, where Present reads them for
// each frame.
void CDDrawRenderer::SetSDKDrawFun(LPR_SDKDrawFunCallBack callback, void* user)
{
    kplat::LockGuard guard(m_mutex);
    m_connection.m_pSDKDrawUser = user;
    m_connection.m_pfnSDKDrawFun = callback;
}

void CDDrawRenderer::SetDrawFun(LPR_DrawFunCallBack callback)
{
    kplat::LockGuard guard(m_mutex);
    m_connection.m_pfnDrawFun = callback;
}

void CDDrawRenderer::Release()
{
    kplat::LockGuard guard(m_mutex);
    ReleaseLocked();
    m_initialised = false;
}

// Surfaces are released first, then the clipper is detached and released, then the primary, and
// the DirectDraw object last. Sizes and types are reset so a failed Create leaves no stale values
// behind.
void CDDrawRenderer::ReleaseLocked()
{
    SafeRelease(m_video);
    SafeRelease(m_back);
    SafeRelease(m_gdi);
    if (m_primary)
        m_primary->SetClipper(nullptr);
    SafeRelease(m_clipper);
    SafeRelease(m_primary);
    SafeRelease(m_ddraw);
    m_gdiWidth = m_gdiHeight = 0;
    m_videoType = m_primaryType = kSurfaceUnknown;
}

// Returns the client area in screen coordinates. For example, origin (100, 50) with a 640 x 480
// client area gives {100, 50, 740, 530}.
bool CDDrawRenderer::ReadWindowRect(RECT* rect) const
{
    RECT client;
    if (!m_window || !GetClientRect(m_window, &client))
        return false;
    POINT origin{0, 0};
    if (!ClientToScreen(m_window, &origin))
        return false;
    *rect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return true;
}

// A memoryCaps of 0 leaves the choice of memory to DirectDraw. No pixel format is given, so the
// surface takes the primary's format.
bool CDDrawRenderer::CreatePlainSurface(int width, int height, DWORD memoryCaps, IDirectDrawSurface7** surface)
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memoryCaps;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    return SUCCEEDED(m_ddraw->CreateSurface(&desc, surface, nullptr));
}

// Tries, in order: a FOURCC surface in video memory, a plain surface in video memory (only when
// the driver can stretch), and a plain surface in system memory. A plain surface is kept only if
// SurfaceTypeOf recognises its format.
bool CDDrawRenderer::CreateVideoSurface(bool fourccUsable, bool stretchCapable)
{
    auto tryFourcc = [this]() {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        // Pixel pairs: an odd width gets a last pair of its own.
        desc.dwWidth = static_cast<DWORD>((m_videoWidth + 1) & ~1);
        desc.dwHeight = static_cast<DWORD>(m_videoHeight);
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = kPacked422FourCC;
        if (FAILED(m_ddraw->CreateSurface(&desc, &m_video, nullptr)))
            return false;
        m_videoType = kSurfacePacked422;
        return true;
    };
    if (fourccUsable && tryFourcc())
        return true;
    // A driver without video memory (or out of it) still stretches from
    // system memory.
    if ((stretchCapable && CreatePlainSurface(m_videoWidth, m_videoHeight, DDSCAPS_VIDEOMEMORY, &m_video)) ||
        CreatePlainSurface(m_videoWidth, m_videoHeight, DDSCAPS_SYSTEMMEMORY, &m_video)) {
        DDPIXELFORMAT format{};
        format.dwSize = sizeof format;
        m_video->GetPixelFormat(&format);
        m_videoType = SurfaceTypeOf(format);
        if (m_videoType != kSurfaceUnknown)
            return true;
        // No converter writes this format.
        SafeRelease(m_video);
    }
    return false;
}

// Returns 1 when every surface needed is in place and 0 otherwise. Everything is released first,
// and each failure after DirectDrawCreateEx goes through fail, so nothing half-built is left
// behind.
int CDDrawRenderer::Create(HWND window, int videoWidth, int videoHeight)
{
    kplat::LockGuard guard(m_mutex);
    ReleaseLocked();
    m_initialised = false;
    if (!window || videoWidth <= 0 || videoHeight <= 0)
        return 0;
    m_window = window;
    m_videoWidth = videoWidth;
    m_videoHeight = videoHeight;
    m_sourceRect = RECT{0, 0, videoWidth, videoHeight};
    RECT windowRect;
    if (!ReadWindowRect(&windowRect))
        return 0;
    m_windowRect = windowRect;
    const int width = windowRect.right - windowRect.left;
    const int height = windowRect.bottom - windowRect.top;
    // m_backRect is set before the size check, so Present compares against this window size even
    // after a failure.
    m_backRect = RECT{0, 0, width, height};
    if (width <= 0 || height <= 0)
        return 0;

    auto fail = [this]() {
        ReleaseLocked();
        return 0;
    };
    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&m_ddraw), IID_IDirectDraw7, nullptr)))
        return fail();
    // Windowed: no window needs to be handed over (it belongs to another thread).
    if (FAILED(m_ddraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)))
        return fail();
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(m_ddraw->GetCaps(&caps, nullptr)))
        return fail();
    // Stretching counts only when the driver blits with stretch on both axes.
    const bool stretchCapable = (caps.dwCaps & DDCAPS_BLTSTRETCH) && (caps.dwFXCaps & DDFXCAPS_BLTSTRETCHX) &&
                                (caps.dwFXCaps & DDFXCAPS_BLTSTRETCHY);
    const bool fourccBlit = (caps.dwCaps & DDCAPS_BLTFOURCC) != 0;

    DDSURFACEDESC2 primary{};
    primary.dwSize = sizeof primary;
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(m_ddraw->CreateSurface(&primary, &m_primary, nullptr)))
        return fail();
    // The clipper ties blits to the primary to the window's visible region.
    if (FAILED(m_ddraw->CreateClipper(0, &m_clipper, nullptr)) || FAILED(m_clipper->SetHWnd(0, window)) ||
        FAILED(m_primary->SetClipper(m_clipper)))
        return fail();
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    m_primary->GetPixelFormat(&format);
    m_primaryType = SurfaceTypeOf(format);

    if (!CreatePlainSurface(width, height, 0, &m_back))
        return fail();
    DDSCAPS2 backCaps{};
    m_back->GetCaps(&backCaps);
    // A FOURCC video surface is tried only when the driver blits FOURCC and the back surface, its
    // blit target, lies in video memory.
    const bool backInVideoMemory = (backCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;

    // Sizes above a set limit are skipped in list order. For example, with a 1600 x 900 limit the
    // first size that fits is 1024 x 768, not the later 1600 x 900. If no GDI surface can be
    // created, m_gdi stays null and Create still succeeds.
    const int limitWidth = g_gdiLimitWidth.load();
    const int limitHeight = g_gdiLimitHeight.load();
    for (const SIZE& size : kGdiSurfaceSizes) {
        if (limitWidth > 0 && (size.cx > limitWidth || size.cy > limitHeight))
            continue;
        if (CreatePlainSurface(size.cx, size.cy, 0, &m_gdi)) {
            m_gdiWidth = size.cx;
            m_gdiHeight = size.cy;
            break;
        }
    }

    if (!CreateVideoSurface(fourccBlit && backInVideoMemory, stretchCapable))
        return fail();
    // The GDI path counts as working only once it has shown a frame with this set of surfaces.
    m_gdiWorked = false;
    ++g_setUps;
    return 1;
}

// DDERR_WRONGMODE means the display mode changed, so the surfaces cannot be restored and are built
// again by Create instead.
void CDDrawRenderer::Restore()
{
    kplat::LockGuard guard(m_mutex);
    if (!m_primary)
        return;
    if (m_primary->Restore() == DDERR_WRONGMODE) {
        m_initialised = Create(m_window, m_videoWidth, m_videoHeight) == 1;
        return;
    }
    if (m_back)
        m_back->Restore();
    if (m_video)
        m_video->Restore();
    if (m_gdi)
        m_gdi->Restore();
}

void CDDrawRenderer::Draw(HWND window, const YUVPicture& picture)
{
    kplat::LockGuard guard(m_mutex);
    // Invisible windows and incomplete pictures are skipped without touching any surface.
    if (!window || !IsWindowVisible(window) || !picture.y || !picture.u || !picture.v)
        return;
    if (window != m_window)
        m_initialised = false;
    // Surfaces are rebuilt after SetWindow, after a change of window or picture size, and when a
    // previous Create failed.
    if (!m_initialised || picture.width != m_videoWidth || picture.height != m_videoHeight || !m_video) {
        if (!Create(window, picture.width, picture.height))
            return;
        m_initialised = true;
    }
    // The BMP copy is read back out of the converted pixels: a surface locked
    // write-only promises nothing about reading, so while a copy is wanted the
    // lock allows it.
    const LPR_BMPCallBack bmp = m_videoType == kSurfaceBGRA && picture.width <= kBmpMaxWidth &&
                                        picture.height <= kBmpMaxHeight
                                    ? m_connection.m_pfnBMP.load()
                                    : nullptr;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // The write-only flag is dropped when a BMP copy is wanted, because BuildBmpFromBGRA reads the
    // converted pixels back.
    const DWORD lockFlags = DDLOCK_WAIT | DDLOCK_NOSYSLOCK | (bmp ? 0 : DDLOCK_WRITEONLY);
    const HRESULT locked = m_video->Lock(nullptr, &desc, lockFlags, nullptr);
    // A lost surface is restored and this frame dropped; the next Draw locks again.
    if (locked == DDERR_SURFACELOST) {
        Restore();
        return;
    }
    if (FAILED(locked) || !desc.lpSurface)
        return;
    Fill(static_cast<uint8_t*>(desc.lpSurface), static_cast<int>(desc.lPitch), picture, bmp);
    m_video->Unlock(nullptr);
    Present();
}

// Converts without flipping. The loop is drawn into the pixels only for BGRA and only when there
// is no GDI surface, since with one Present draws the loop through GDI instead.
void CDDrawRenderer::Fill(uint8_t* surface, int pitch, const YUVPicture& picture, LPR_BMPCallBack bmp)
{
    const YV12ConvertFunc convert = ConverterOf(m_videoType);
    if (!convert)
        return;
    convert(surface, pitch, picture.y, picture.u, picture.v, picture.yStride, picture.uvStride, picture.width,
            picture.height, 0);
    if (m_videoType != kSurfaceBGRA)
        return;
    if (m_connection.m_nShowLoops && !m_gdi) {
        // The loop is clipped to the smaller of the picture size and the decoded size.
        const int width = std::min(picture.width, m_connection.m_nDecodedWidth.load());
        const int height = std::min(picture.height, m_connection.m_nDecodedHeight.load());
        int32_t loopX[4], loopY[4];
        m_connection.GetLoopCorners(loopX, loopY);
        overlay::DrawStaticLoopBGRA(surface, pitch, width, height, loopX, loopY, m_drawDouble != 0);
    }
    if (!bmp)
        return;
    // The buffer is allocated on first use and kept for later frames. If the allocation fails, no
    // BMP copy is delivered.
    if (!m_bmpBuffer)
        m_bmpBuffer.reset(new (std::nothrow) uint8_t[kBmpBufferSize]);
    size_t length = 0;
    if (!m_bmpBuffer ||
        !BuildBmpFromBGRA(surface, pitch, picture.width, picture.height, m_bmpBuffer.get(), kBmpBufferSize, &length))
        return;
    // m_bmpFrame points into the renderer's buffer, which the next BMP copy overwrites.
    m_bmpFrame.length = static_cast<int32_t>(length);
    m_bmpFrame.data = m_bmpBuffer.get();
    bmp(m_connection.m_pUser, &m_bmpFrame);
}

// The result is stored in m_primaryResult so that Present can detect a lost primary after either
// overlay path.
void CDDrawRenderer::BlitToPrimary(const RECT& window, IDirectDrawSurface7* source, const RECT& sourceRect)
{
    RECT target = window;
    RECT from = sourceRect;
    m_primaryResult = m_primary->Blt(&target, source, &from, DDBLT_WAIT, nullptr);
}

// Unavailable means there is no GDI surface or the window is larger than it; Failed means the
// stretch blit failed; Shown means the frame reached the primary.
template <class DrawOnGdi>
CDDrawRenderer::GdiPath CDDrawRenderer::PresentThroughGdi(const RECT& window, DrawOnGdi draw)
{
    // The window's picture lies at the surface's top-left corner, so any
    // window up to the surface's size can carry overlays, wherever it is on
    // the desktop.
    const RECT area{0, 0, window.right - window.left, window.bottom - window.top};
    // For example, a 1280 x 720 window with a 1024 x 768 GDI surface is Unavailable because 1280 >
    // 1024.
    if (!m_gdi || area.right > m_gdiWidth || area.bottom > m_gdiHeight)
        return GdiPath::Unavailable;
    RECT target = area;
    RECT source = m_sourceRect;
    // The picture is stretched from the video surface itself, not from the back surface, so user
    // drawing on the back surface does not appear on this path.
    if (FAILED(m_gdi->Blt(&target, m_video, &source, DDBLT_WAIT, nullptr)))
        return GdiPath::Failed;
    HDC dc = nullptr;
    // If no device context can be obtained, the overlays are skipped but the picture is still
    // shown.
    if (SUCCEEDED(m_gdi->GetDC(&dc))) {
        draw(dc, area);
        m_gdi->ReleaseDC(dc);
    }
    BlitToPrimary(window, m_gdi, area);
    return GdiPath::Shown;
}

template <class DrawOnGdi>
void CDDrawRenderer::PresentWithOverlays(const RECT& window, DrawOnGdi draw)
{
    const GdiPath path = PresentThroughGdi(window, draw);
    if (path == GdiPath::Shown) {
        m_gdiWorked = true;
        return;
    }
    // The back surface has the window's size and already holds the picture
    // (and what the drawing callback drew): the overlays go on top of it. A
    // new set-up would find the same surfaces, so only a GDI path that broke
    // after working asks for one.
    HDC dc = nullptr;
    if (SUCCEEDED(m_back->GetDC(&dc))) {
        draw(dc, m_backRect);
        m_back->ReleaseDC(dc);
    }
    BlitToPrimary(window, m_back, m_backRect);
    // m_recreate is set only when the GDI path fails after having shown frames; an unavailable
    // path never asks for it.
    if (path == GdiPath::Failed && m_gdiWorked)
        m_recreate = true;
}

// Returns 1 when the frame was handed to the primary and 0 when it was dropped.
int CDDrawRenderer::Present()
{
    RECT window;
    if (!ReadWindowRect(&window))
        return 0;
    m_windowRect = window;
    // A resized window makes the next Draw rebuild the surfaces, and this frame is dropped.
    if (window.right - window.left != m_backRect.right || window.bottom - window.top != m_backRect.bottom) {
        m_initialised = false;
        return 0;
    }
    RECT backRect = m_backRect;
    RECT sourceRect = m_sourceRect;
    const HRESULT stretched = m_back->Blt(&backRect, m_video, &sourceRect, DDBLT_WAIT, nullptr);
    if (stretched == DDERR_SURFACELOST) {
        Restore();
        return 0;
    }
    if (FAILED(stretched))
        return 0;

    const LPR_HANDLE self = m_connection.m_hSelf;
    // The user's drawing callback draws on the back surface in window-sized coordinates.
    if (const LPR_DrawFunCallBack drawFun = m_connection.m_pfnDrawFun) {
        HDC dc = nullptr;
        if (SUCCEEDED(m_back->GetDC(&dc))) {
            drawFun(self, dc, window, m_connection.m_pUser);
            m_back->ReleaseDC(dc);
        }
    }

    // Reset so that a lost-surface result from an earlier frame is not acted on again.
    m_primaryResult = DD_OK;
    const LPR_SDKDrawFunCallBack sdkDraw = m_connection.m_pfnSDKDrawFun;
    void* const sdkUser = m_connection.m_pSDKDrawUser;
    // The overlay record is zeroed before the callback, so any field the callback does not set is
    // 0.
    if (sdkDraw && sdkUser) {
        std::memset(&m_overlay, 0, sizeof m_overlay);
        if (!self)
            return 0;
        sdkDraw(self, sdkUser, &m_overlay);
        PresentWithOverlays(window,
                            [this](HDC dc, const RECT& area) { DrawOverlayRecord(dc, m_overlay, area); });
    } else if (m_connection.m_nShowLoops && m_gdi) {
        // (Without a GDI surface the loop is in the picture's pixels.)
        PresentWithOverlays(window, [this](HDC dc, const RECT& area) {
            int32_t loopX[4], loopY[4];
            m_connection.GetLoopCorners(loopX, loopY);
            // The loop is scaled to the area's size and then moved to its origin, matching the GDI
            // or back surface it is drawn on.
            overlay::Quad loop = overlay::ScaleLoop(loopX, loopY, area.right - area.left, area.bottom - area.top, false);
            for (overlay::Point& p : loop.p) {
                p.x += area.left;
                p.y += area.top;
            }
            DrawLoop(dc, loop, m_drawDouble != 0, m_overlay.loopHighlight);
        });
    } else {
        // With no overlays, the back surface holding the picture and the user drawing goes
        // straight to the primary.
        BlitToPrimary(window, m_back, m_backRect);
    }

    if (m_primaryResult == DDERR_SURFACELOST) {
        Restore();
        return 0;
    }
    // The loop-drawn callback is always told with a null second argument.
    if (const LPR_DrawVLoopsCallBack drawn = m_connection.m_pfnDrawVLoops)
        drawn(m_connection.m_pUser, nullptr);
    return 1;
}

} // namespace jxlpr
