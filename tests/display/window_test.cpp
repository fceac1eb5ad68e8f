// The display in a real window (Wine with its own X server): live video
// through DirectDraw, the overlays of the overlay record and the static loop
// read back from the screen at their computed places, the drawing callbacks
// in their order, the per-frame BMP copy (also of a picture whose BMP rows
// need padding, read from a surface locked for reading), a resized window, a
// window larger than the overlay surface, the loop's second line across a
// decoder re-open, and drawing callbacks that stop or reopen their own
// connection's video (a connection to the simulated camera of the test run).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CameraUnderTest.h"
#include "DisplayTestSupport.h"
#include "EventDeadline.h"
#include "SelfVideoCall.h"
#include "display/ColorSpace.h"
#include "display/DDrawRenderer_win.h"
#include "display/Overlay.h"
#include "session/DeferredWork.h"
#include "session/HandleTable.h"

namespace {

using displaytest::DisplayRig;
using jxlpr::overlay::Rgb;

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 450;

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

using testsupport::kEventDeadlineMs;

// Waits with the window's messages served.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kEventDeadlineMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpMessages();
        Sleep(5);
    }
    return true;
}

LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the video covers the whole client area
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateVideoWindow()
{
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = VideoWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestrelDisplayTest";
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    HWND window = CreateWindowExW(0, L"KestrelDisplayTest", L"display test", WS_POPUP | WS_VISIBLE, 40, 30,
                                  kClientWidth, kClientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        PumpMessages();
    }
    return window;
}

// What the callbacks saw, written on the display thread.
struct Seen {
    std::mutex lock;
    std::string order; // B (BMP), D (draw), S (overlay), V (frame shown)
    RECT drawRect{};
    HDC drawDc = nullptr;
    LPR_HANDLE drawHandle = 0;
    std::vector<uint8_t> bmp;
    int bmpFromWriteOnly = 0; // BMP copies made while the surface was locked write-only
    LPR_DRAW_OVERLAY overlay{};
    bool overlayZeroed = true;

    void Add(char c)
    {
        std::lock_guard<std::mutex> guard(lock);
        order += c;
    }
    size_t Count(char c)
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (char x : order)
            n += x == c ? 1 : 0;
        return n;
    }
};

Seen* g_seen = nullptr;

// Watches the locks of DirectDraw surfaces (their objects share one method
// table, whose Lock and Unlock entries it replaces while it lives): tells
// whether a surface is held locked write-only, that is, with memory that need
// not read back what was written.
class LockWatch {
public:
    LockWatch()
    {
        IDirectDraw7* ddraw = nullptr;
        IDirectDrawSurface7* surface = nullptr;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.dwWidth = desc.dwHeight = 8;
        if (SUCCEEDED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&ddraw), IID_IDirectDraw7, nullptr)) &&
            SUCCEEDED(ddraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) &&
            SUCCEEDED(ddraw->CreateSurface(&desc, &surface, nullptr))) {
            m_table = *reinterpret_cast<void***>(surface);
            DWORD old = 0;
            if (VirtualProtect(m_table + kLock, sizeof(void*) * (kUnlock - kLock + 1), PAGE_READWRITE, &old)) {
                s_lock = reinterpret_cast<LockFn>(m_table[kLock]);
                s_unlock = reinterpret_cast<UnlockFn>(m_table[kUnlock]);
                m_table[kLock] = reinterpret_cast<void*>(&Lock);
                m_table[kUnlock] = reinterpret_cast<void*>(&Unlock);
            } else {
                m_table = nullptr;
            }
        }
        if (surface)
            surface->Release();
        if (ddraw)
            ddraw->Release();
    }
    ~LockWatch()
    {
        if (m_table) {
            m_table[kLock] = reinterpret_cast<void*>(s_lock);
            m_table[kUnlock] = reinterpret_cast<void*>(s_unlock);
        }
    }
    LockWatch(const LockWatch&) = delete;
    LockWatch& operator=(const LockWatch&) = delete;

    bool Installed() const { return m_table != nullptr; }
    static bool WriteOnlyHeld() { return s_writeOnly.load() != nullptr; }
    static int Locks() { return s_locks.load(); }

private:
    // Places in IDirectDrawSurface7's method table.
    static constexpr int kLock = 25;
    static constexpr int kUnlock = 32;
    using LockFn = HRESULT(STDMETHODCALLTYPE*)(IDirectDrawSurface7*, RECT*, DDSURFACEDESC2*, DWORD, HANDLE);
    using UnlockFn = HRESULT(STDMETHODCALLTYPE*)(IDirectDrawSurface7*, RECT*);

    static HRESULT STDMETHODCALLTYPE Lock(IDirectDrawSurface7* self, RECT* rect, DDSURFACEDESC2* desc, DWORD flags,
                                          HANDLE event)
    {
        const HRESULT result = s_lock(self, rect, desc, flags, event);
        if (SUCCEEDED(result)) {
            ++s_locks;
            if (flags & DDLOCK_WRITEONLY)
                s_writeOnly = self;
        }
        return result;
    }
    static HRESULT STDMETHODCALLTYPE Unlock(IDirectDrawSurface7* self, RECT* rect)
    {
        IDirectDrawSurface7* expected = self;
        s_writeOnly.compare_exchange_strong(expected, nullptr);
        return s_unlock(self, rect);
    }

    void** m_table = nullptr;
    static inline LockFn s_lock = nullptr;
    static inline UnlockFn s_unlock = nullptr;
    static inline std::atomic<IDirectDrawSurface7*> s_writeOnly{nullptr};
    static inline std::atomic<int> s_locks{0};
};

void JXLPR_CALL OnBmp(void* user, const LPR_BMP_FRAME* frame)
{
    Seen* seen = static_cast<Seen*>(user);
    seen->Add('B');
    std::lock_guard<std::mutex> guard(seen->lock);
    seen->bmp.assign(frame->data, frame->data + frame->length);
    seen->bmpFromWriteOnly += LockWatch::WriteOnlyHeld() ? 1 : 0;
}

void JXLPR_CALL OnDraw(LPR_HANDLE handle, HDC dc, RECT picture, void* user)
{
    Seen* seen = static_cast<Seen*>(user);
    seen->Add('D');
    {
        std::lock_guard<std::mutex> guard(seen->lock);
        seen->drawRect = picture;
        seen->drawDc = dc;
        seen->drawHandle = handle;
    }
    // A magenta square at the picture's top-left corner (seen only where the
    // picture is shown without overlays).
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    RECT square{5, 5, 15, 15};
    FillRect(dc, &square, brush);
    DeleteObject(brush);
}

void JXLPR_CALL OnOverlay(LPR_HANDLE, void* user, LPR_DRAW_OVERLAY* record)
{
    Seen* seen = static_cast<Seen*>(user);
    seen->Add('S');
    std::lock_guard<std::mutex> guard(seen->lock);
    const LPR_DRAW_OVERLAY zero{};
    seen->overlayZeroed = seen->overlayZeroed && std::memcmp(record, &zero, sizeof zero) == 0;
    *record = seen->overlay;
}

void JXLPR_CALL OnShown(void* user, const LPR_IMAGE* scene)
{
    if (!scene)
        static_cast<Seen*>(user)->Add('V');
}

Rgb ScreenPixel(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
}

std::string Text(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool Near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The clip's two halves after decoding and conversion.
constexpr Rgb kClipLeft{192, 32, 32};
constexpr Rgb kClipRight{32, 32, 192};
constexpr int kColourTolerance = 24;

class DisplayWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = CreateVideoWindow();
        ASSERT_NE(m_window, nullptr);
        g_seen = &m_seen;
        m_rig.reset(new DisplayRig());
        NET_AVPlayer& c = *m_rig->connection;
        c.m_hSelf = 0x4D2;
        c.m_nFrameRate = 100;
        c.m_pUser = &m_seen;
        c.m_pfnBMP = OnBmp;
        c.m_pfnDrawVLoops = OnShown;
        ASSERT_EQ(m_rig->display->SetDisplayWnd(m_window), 1);
        ASSERT_EQ(m_rig->display->SetSetDrawFun(OnDraw), 1);
        ASSERT_EQ(m_rig->display->SetSDKDrawFun(OnOverlay, &m_seen), 1);
        ASSERT_EQ(m_rig->display->OpenDecoder(), 1);
        ASSERT_EQ(m_rig->display->StartDisplay(), 0);
    }

    void TearDown() override
    {
        m_rig.reset();
        g_seen = nullptr;
        if (m_window)
            DestroyWindow(m_window);
        PumpMessages();
    }

    // Plays the whole clip and waits until its last picture is on the screen
    // (expected: the number of pictures shown).
    void Play(size_t expected = displayclip::kPictures)
    {
        const size_t shown = m_seen.Count('V');
        ASSERT_TRUE(m_rig->WriteClip());
        ASSERT_TRUE(WaitFor([&] { return m_seen.Count('V') >= shown + expected; }))
            << "pictures shown: " << m_seen.Count('V') - shown;
        PumpMessages();
        Sleep(50);
    }

    // No overlay callback, the camera's static loop shown: corners at 100
    // and 900 per mille across, 200 and 800 per mille down.
    void ShowStaticLoop()
    {
        ASSERT_EQ(m_rig->display->SetSDKDrawFun(nullptr, nullptr), 1);
        NET_AVPlayer& c = *m_rig->connection;
        const int32_t x[4] = {100, 900, 900, 100};
        const int32_t y[4] = {200, 200, 800, 800};
        c.SetLoopCorners(x, y);
        c.m_nShowLoops = 1;
    }

    void ExpectPixel(int x, int y, Rgb expected, const char* what)
    {
        const Rgb actual = ScreenPixel(m_window, x, y);
        EXPECT_EQ(actual, expected) << what << " at " << x << "," << y << ": " << Text(actual);
    }
    void ExpectVideo(int x, int y, Rgb expected, const char* what)
    {
        const Rgb actual = ScreenPixel(m_window, x, y);
        EXPECT_TRUE(Near(actual, expected, kColourTolerance)) << what << " at " << x << "," << y << ": " << Text(actual);
    }

    using NET_AVPlayer = jxlpr::NET_AVPlayer;
    HWND m_window = nullptr;
    Seen m_seen;
    std::unique_ptr<DisplayRig> m_rig;
};

LPR_DRAW_OVERLAY TestOverlay()
{
    LPR_DRAW_OVERLAY o{};
    o.signalLevel = 5;
    o.box[0] = {400, 150};
    o.box[1] = {476, 150};
    o.box[2] = {476, 190};
    o.box[3] = {400, 190};
    o.boxRed = 1;
    o.loop[0] = {100, 100};
    o.loop[1] = {300, 100};
    o.loop[2] = {300, 200};
    o.loop[3] = {100, 200};
    o.allHandles = 1;
    o.streamSelector = 4;
    o.lowerHighlighted = 1;
    return o;
}

TEST_F(DisplayWindow, LiveVideoWithOverlaysAndCallbacks)
{
    m_seen.overlay = TestOverlay();
    Play();

    // The video, stretched from 320 x 240 to the window.
    ExpectVideo(50, 300, kClipLeft, "left half of the picture");
    ExpectVideo(600, 300, kClipRight, "right half of the picture");

    // Loop (solid green), its cross line at 85 % (red), a corner handle.
    ExpectPixel(200, 100, jxlpr::overlay::kGreen, "loop top edge");
    ExpectPixel(300, 150, jxlpr::overlay::kGreen, "loop right edge");
    ExpectPixel(200, 185, jxlpr::overlay::kRed, "cross line");
    ExpectPixel(102, 102, jxlpr::overlay::kYellow, "corner handle");
    // Plate-size box (red).
    ExpectPixel(400, 170, jxlpr::overlay::kRed, "box left edge");
    ExpectPixel(438, 150, jxlpr::overlay::kRed, "box top edge");
    // Signal level 5: four grey bars, the smallest red.
    ExpectPixel(791, 10, jxlpr::overlay::kBarGrey, "tallest bar");
    ExpectPixel(776, 16, jxlpr::overlay::kBarGrey, "fourth bar");
    ExpectPixel(771, 18, jxlpr::overlay::kRed, "smallest bar");
    ExpectVideo(791, 3, kClipRight, "above the tallest bar");
    // Stream labels: lower one filled, upper one outlined.
    ExpectPixel(748, 443, jxlpr::overlay::kLabelOrange, "lower label box");
    ExpectPixel(680, 415, jxlpr::overlay::kLabelOrange, "upper label outline");
    ExpectPixel(681, 415, jxlpr::overlay::kLabelOrange, "upper label outline, second pixel");
    ExpectPixel(749, 415, jxlpr::overlay::kLabelOrange, "upper label outline, right");
    ExpectVideo(745, 409, kClipRight, "inside the upper label");

    // Callbacks per frame: BMP copy, drawing, overlay, shown.
    std::string order;
    {
        std::lock_guard<std::mutex> guard(m_seen.lock);
        order = m_seen.order;
        EXPECT_TRUE(m_seen.overlayZeroed);
        EXPECT_EQ(m_seen.drawHandle, 0x4D2);
        EXPECT_NE(m_seen.drawDc, nullptr);
        RECT client;
        GetClientRect(m_window, &client);
        POINT origin{0, 0};
        ClientToScreen(m_window, &origin);
        EXPECT_EQ(m_seen.drawRect.left, origin.x);
        EXPECT_EQ(m_seen.drawRect.top, origin.y);
        EXPECT_EQ(m_seen.drawRect.right, origin.x + kClientWidth);
        EXPECT_EQ(m_seen.drawRect.bottom, origin.y + kClientHeight);
    }
    ASSERT_GE(order.size(), 4u * displayclip::kPictures);
    for (size_t i = 0; i + 4 <= order.size(); i += 4)
        ASSERT_EQ(order.substr(i, 4), "BDSV") << "frame " << i / 4 << " in " << order;

    // The BMP copy of the last frame: 320 x 240, top-down, red left, blue right.
    std::vector<uint8_t> bmp;
    {
        std::lock_guard<std::mutex> guard(m_seen.lock);
        bmp = m_seen.bmp;
    }
    ASSERT_EQ(bmp.size(), 54u + 320u * 3u * 240u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    int32_t height = 0;
    std::memcpy(&height, bmp.data() + 22, 4);
    EXPECT_EQ(height, -240);
    auto bmpPixel = [&](int x, int y) {
        const uint8_t* p = bmp.data() + 54 + (static_cast<size_t>(y) * 320 + x) * 3;
        return Rgb{p[2], p[1], p[0]};
    };
    EXPECT_TRUE(Near(bmpPixel(20, 200), kClipLeft, kColourTolerance)) << Text(bmpPixel(20, 200));
    EXPECT_TRUE(Near(bmpPixel(300, 200), kClipRight, kColourTolerance)) << Text(bmpPixel(300, 200));
}

// The last picture of a stream as FFmpeg decodes it, converted to 24 bits
// (blue, green, red) by the library's converter: rows of width x 3 bytes.
std::vector<uint8_t> LastPictureBGR(const std::vector<displaytest::AccessUnit>& units, int* width, int* height)
{
    std::vector<uint8_t> pixels;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (context && packet && frame && avcodec_open2(context, codec, nullptr) >= 0) {
        auto take = [&] {
            while (avcodec_receive_frame(context, frame) >= 0) {
                *width = frame->width;
                *height = frame->height;
                pixels.assign(static_cast<size_t>(frame->width) * frame->height * 3, 0);
                jxlpr::YV12ToBGR(pixels.data(), frame->width * 3, frame->data[0], frame->data[1], frame->data[2],
                                 frame->linesize[0], frame->linesize[1], frame->width, frame->height, 0);
            }
        };
        for (const displaytest::AccessUnit& unit : units) {
            std::vector<uint8_t> bytes(unit.bytes);
            bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = bytes.data();
            packet->size = static_cast<int>(unit.bytes.size());
            if (avcodec_send_packet(context, packet) >= 0)
                take();
        }
        avcodec_send_packet(context, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pixels;
}

int32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(DisplayWindow, BmpCopyOfAPictureWithPaddedRows)
{
    // 350 pixels of 3 bytes: each BMP row carries 2 bytes of padding.
    const std::vector<displaytest::AccessUnit> units =
        displaytest::SplitAccessUnits(displayclip::kBarsStream, sizeof displayclip::kBarsStream);
    ASSERT_EQ(units.size(), size_t(displayclip::kBarsPictures));
    int width = 0, height = 0;
    const std::vector<uint8_t> expected = LastPictureBGR(units, &width, &height);
    ASSERT_EQ(width, displayclip::kBarsWidth);
    ASSERT_EQ(height, displayclip::kBarsHeight);

    LockWatch watch;
    ASSERT_TRUE(watch.Installed());
    const int locks = LockWatch::Locks();
    const size_t shown = m_seen.Count('V');
    for (const displaytest::AccessUnit& unit : units)
        ASSERT_TRUE(m_rig->Write(unit));
    ASSERT_TRUE(WaitFor([&] { return m_seen.Count('V') >= shown + units.size(); }))
        << "pictures shown: " << m_seen.Count('V') - shown;
    EXPECT_GE(LockWatch::Locks() - locks, displayclip::kBarsPictures);

    std::vector<uint8_t> bmp;
    {
        std::lock_guard<std::mutex> guard(m_seen.lock);
        bmp = m_seen.bmp;
        // The copy is read out of the video surface, which must then be
        // locked for reading as well.
        EXPECT_EQ(m_seen.bmpFromWriteOnly, 0);
    }
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    ASSERT_EQ(stride, size_t(width) * 3 + 2);
    ASSERT_EQ(bmp.size(), 54 + stride * height);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), static_cast<int32_t>(bmp.size()));
    EXPECT_EQ(Le32(bmp, 10), 54);
    EXPECT_EQ(Le32(bmp, 18), width);
    EXPECT_EQ(Le32(bmp, 22), -height);
    EXPECT_EQ(bmp[28], 24);
    int wrongRows = 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* got = bmp.data() + 54 + stride * row;
        const uint8_t* want = expected.data() + static_cast<size_t>(width) * 3 * row;
        const bool same = std::memcmp(got, want, static_cast<size_t>(width) * 3) == 0 &&
                          got[width * 3] == 0 && got[width * 3 + 1] == 0;
        if (!same && wrongRows++ < 3)
            ADD_FAILURE() << "BMP row " << row << " differs from the decoded picture";
    }
    EXPECT_EQ(wrongRows, 0);
}

TEST_F(DisplayWindow, StaticLoopAndThePlainPicture)
{
    // No overlay callback: the camera's loop is drawn (solid, window-scaled).
    ShowStaticLoop();
    Play();
    // Corners (80, 90) .. (720, 360); cross line at 90 + 270 x 0.85 = 319.
    ExpectPixel(400, 90, jxlpr::overlay::kGreen, "static loop top edge");
    ExpectPixel(720, 200, jxlpr::overlay::kGreen, "static loop right edge");
    ExpectPixel(400, 319, jxlpr::overlay::kRed, "static loop cross line");
    ExpectVideo(500, 300, kClipRight, "inside the loop");

    // Neither: the picture as stretched onto the back surface, with what the
    // drawing callback drew on it.
    m_rig->connection->m_nShowLoops = 0;
    Play();
    ExpectPixel(10, 10, Rgb{255, 0, 255}, "the drawing callback's square");
    ExpectVideo(50, 300, kClipLeft, "left half of the picture");
    ExpectVideo(500, 90, kClipRight, "where the loop was");
}

TEST_F(DisplayWindow, ResizedWindowGetsNewSurfaces)
{
    m_seen.overlay = TestOverlay();
    Play();
    ExpectPixel(791, 10, jxlpr::overlay::kBarGrey, "tallest bar before");

    SetWindowPos(m_window, nullptr, 0, 0, 640, 360, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    // The first picture after the change finds the surfaces of the old size
    // and is skipped; the next sets them up again.
    Play(displayclip::kPictures - 1);
    // The bars follow the new right edge; the picture fills the new size.
    ExpectPixel(631, 10, jxlpr::overlay::kBarGrey, "tallest bar after");
    ExpectVideo(40, 300, kClipLeft, "left half of the picture");
    ExpectVideo(500, 300, kClipRight, "right half of the picture");
}

TEST_F(DisplayWindow, WindowLargerThanTheOverlaySurface)
{
    // A driver whose largest GDI (overlay) surface is the list's smallest,
    // 800 x 690, and a window wider and taller than that: the overlays go
    // onto the window-sized back surface, and DirectDraw is set up once for
    // the new size, not again for every picture.
    jxlpr::CDDrawRenderer::LimitGdiSurface(800, 690);
    m_seen.overlay = TestOverlay();
    SetWindowPos(m_window, nullptr, 0, 0, 1000, 720, SWP_NOZORDER);
    PumpMessages();
    const int setUps = jxlpr::CDDrawRenderer::SetUpCount();
    Play();
    EXPECT_EQ(jxlpr::CDDrawRenderer::SetUpCount() - setUps, 1);
    ExpectPixel(200, 100, jxlpr::overlay::kGreen, "loop top edge");
    ExpectPixel(200, 185, jxlpr::overlay::kRed, "cross line");
    ExpectPixel(102, 102, jxlpr::overlay::kYellow, "corner handle");
    ExpectPixel(400, 170, jxlpr::overlay::kRed, "box left edge");
    ExpectPixel(991, 10, jxlpr::overlay::kBarGrey, "tallest bar at the right edge");
    ExpectVideo(50, 600, kClipLeft, "left half of the picture");
    ExpectVideo(900, 600, kClipRight, "right half of the picture");

    // The camera's static loop in the same window (scaled to 1000 x 720:
    // corners (100, 144) .. (900, 576), cross line at 144 + 432 x 0.85 = 511).
    ShowStaticLoop();
    const int before = jxlpr::CDDrawRenderer::SetUpCount();
    Play();
    EXPECT_EQ(jxlpr::CDDrawRenderer::SetUpCount(), before);
    ExpectPixel(500, 144, jxlpr::overlay::kGreen, "static loop top edge");
    ExpectPixel(500, 511, jxlpr::overlay::kRed, "static loop cross line");
    jxlpr::CDDrawRenderer::LimitGdiSurface(0, 0);
}

TEST_F(DisplayWindow, SecondLoopLineSurvivesADecoderReopen)
{
    ShowStaticLoop();
    m_rig->display->SetDrawDouble(1);
    // As a stream that (re)starts: the decoder is opened again, which ends
    // the thread and lets its renderer go; the next one keeps the choice.
    ASSERT_EQ(m_rig->display->OpenDecoder(), 1);
    ASSERT_EQ(m_rig->display->StartDisplay(), 0);
    m_rig->conduit->Reset(); // (stopping the thread aborted it)
    Play();
    // Corners (80, 90) .. (720, 360): lines at 85 % (319) and 15 % (130).
    ExpectPixel(400, 319, jxlpr::overlay::kRed, "cross line at 85 %");
    ExpectPixel(400, 130, jxlpr::overlay::kRed, "second cross line at 15 %");
}

// A drawing callback (display thread) that stops or reopens the video of its
// own connection, or stops the connection: the call returns at once, the
// display thread is not waited for by itself, and what was asked for happens
// once the callback has returned.
TEST(DisplayThreadCallbacks, StopOrReopenTheirOwnVideo)
{
    HWND window = CreateVideoWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(JxLPRClient_Setup(), 1);
    const selfcall::Action actions[] = {selfcall::Action::StopVideo, selfcall::Action::Reopen,
                                        selfcall::Action::StopConnection};
    int n = 0;
    for (selfcall::Action action : actions) {
        SCOPED_TRACE(n);
        simcam::SimConfig config;
        config.address = "127.0.93." + std::to_string(10 + n++);
        camtest::CameraUnderTest camera(config);
        std::string error;
        ASSERT_TRUE(camera.Start(&error)) << error;
        const int handle = JxLPRClient_OpenEx(config.address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin");
        ASSERT_GT(handle, 0);
        std::weak_ptr<jxlpr::NET_AVPlayer> weak = jxlpr::HandleTable::Instance().Find<jxlpr::NET_AVPlayer>(handle);
        ASSERT_FALSE(weak.expired());
        selfcall::SelfCall self;
        self.action = action;
        self.handle = handle;
        self.trigger = -1; // only the drawing callback acts
        ASSERT_EQ(JxLPRClient_SetMsgCallBack(handle, &selfcall::ActOnMessage, &self), 1);
        ASSERT_EQ(JxLPRClient_StartRealPlay(handle, window), 1);
        JxLPRClient_DrawVLoopsCallback(handle, &selfcall::ActOnShownFrame);
        ASSERT_TRUE(WaitFor([&] { return self.calls.load() >= 3; })) << "no picture shown";
        self.armed = 1;
        ASSERT_TRUE(WaitFor([&] { return self.done.load() == 1; }));
        // The calls returned at once: nothing waited for the calling thread
        // (such a wait never ends) nor sat out an answer of the camera (5 s).
        EXPECT_LT(self.spentMs.load(), 3000u);
        auto plays = [&] {
            size_t count = 0;
            for (const simcam::Request& r : camera.Requests(simcam::Channel::kRtsp))
                count += std::string(r.body.begin(), r.body.end()).compare(0, 5, "PLAY ") == 0 ? 1 : 0;
            return count;
        };
        const size_t playsBefore = plays();
        switch (action) {
        case selfcall::Action::StopVideo: {
            EXPECT_EQ(self.results.load(), 1);
            EXPECT_TRUE(camera.WaitForRtspSessions(0, kEventDeadlineMs));
            EXPECT_TRUE(WaitFor(
                [&] {
                    std::shared_ptr<jxlpr::NET_AVPlayer> c = weak.lock();
                    return c && !c->IsStreamOpen();
                }));
            const int calls = self.calls.load();
            WaitFor([] { return false; }, 500);
            EXPECT_EQ(self.calls.load(), calls) << "no picture after the stop";
            break;
        }
        case selfcall::Action::Reopen: {
            EXPECT_EQ(self.results.load(), 2);
            // Open again (a PLAY after the callback), with the window the
            // reopen detached.
            EXPECT_TRUE(WaitFor(
                [&] {
                    std::shared_ptr<jxlpr::NET_AVPlayer> c = weak.lock();
                    return plays() > playsBefore && c && c->IsStreamOpen() && !c->m_hPlayWnd;
                }));
            const int calls = self.calls.load();
            EXPECT_EQ(JxLPRClient_StartRealPlay(handle, window), 1);
            EXPECT_TRUE(WaitFor([&] { return self.calls.load() >= calls + 3; })) << "no picture after the reopen";
            EXPECT_EQ(camera.RtspSessions(), 1);
            break;
        }
        case selfcall::Action::StopConnection:
            EXPECT_EQ(self.results.load(), 1);
            EXPECT_TRUE(camera.WaitForRtspSessions(0, kEventDeadlineMs));
            EXPECT_TRUE(camera.WaitForLoginSessions(0, kEventDeadlineMs));
            EXPECT_EQ(JxLPRClient_Stop(handle), 0) << "the handle is gone";
            break;
        }
        if (action != selfcall::Action::StopConnection) {
            EXPECT_EQ(JxLPRClient_Stop(handle), 1);
        }
        JxLPRClient_Cleanup();
        EXPECT_EQ(jxlpr::DeferredWork::Instance().Count(), 0u);
        EXPECT_TRUE(weak.expired());
    }
    DestroyWindow(window);
    PumpMessages();
}

} // namespace
