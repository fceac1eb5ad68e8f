// CDDrawRenderer: shows the decoded pictures of one connection in its video
// window with DirectDraw 7 and draws the overlays on top (Windows only).
//
// Surfaces: the primary surface with a clipper bound to the window; a
// window-sized back surface; a video-sized video surface that receives the
// converted picture; a screen-sized GDI surface for the overlays (absent when
// the driver cannot make one). Each picture is converted into the video
// surface, stretched onto the back surface (where LPR_DrawFunCallBack may
// draw), and presented: with an overlay callback through the GDI surface
// carrying the overlay record's drawing, with the static trigger loop through
// the GDI surface carrying the loop, otherwise straight from the back surface.
// A change of the window or its size, or of the picture size, sets the
// surfaces up again; lost surfaces are restored.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "JxLPRSDK.h"
#include "display/ColorSpace.h"
#include "display/Display.h"
#include "platform/Sync.h"

namespace jxlpr {

class NET_AVPlayer;

// Video surface types: the pixel format the converted picture is written in.
enum SurfaceType : int {
    kSurfaceUnknown = 0,
    kSurfacePacked422 = 2, // FOURCC surface filled with packed 4:2:2 (U, Y0, V, Y1)
    kSurfaceBGRA = 3,
    kSurfaceBGR = 4,
    kSurfaceRGB565 = 5,
    kSurfaceRGB555 = 6,
};
// The type of a surface's pixel format.
int SurfaceTypeOf(const DDPIXELFORMAT& format);

class CDDrawRenderer final : public IPictureRenderer {
public:
    explicit CDDrawRenderer(NET_AVPlayer& connection);
    ~CDDrawRenderer() override;
    CDDrawRenderer(const CDDrawRenderer&) = delete;
    CDDrawRenderer& operator=(const CDDrawRenderer&) = delete;

    // IPictureRenderer (each takes the renderer's mutex).
    void SetWindow(HWND window) override;
    void SetDrawDouble(int flag) override;
    int DrawDouble() const override { return m_drawDouble; }
    void SetSDKDrawFun(LPR_SDKDrawFunCallBack callback, void* user) override;
    void SetDrawFun(LPR_DrawFunCallBack callback) override;
    void Draw(HWND window, const YUVPicture& picture) override;
    bool RecreateRequested() const override { return m_recreate.load(); }
    // Releases the video, back, GDI and primary surfaces (with the clipper)
    // and the DirectDraw object, in this order.
    void Release() override;

    // Sets DirectDraw up for the window and the picture size: 1 or 0.
    int Create(HWND window, int videoWidth, int videoHeight);
    // After a lost surface.
    void Restore();

    // The surface types chosen by the last successful Create.
    int VideoSurfaceType() const { return m_videoType; }
    int PrimarySurfaceType() const { return m_primaryType; }
    bool HasGdiSurface() const { return m_gdi != nullptr; }
    // DirectDraw set-ups (successful Create calls) of all renderers of the
    // process so far.
    static int SetUpCount();
    // The largest GDI surface that set-ups try (0 x 0: every size of the
    // list). Lets a test meet a driver that offers only small surfaces.
    static void LimitGdiSurface(int width, int height);

private:
    // Stretches the video surface onto the back surface, runs the drawing
    // callbacks, draws the overlays and shows the frame: 1, or 0 when the
    // frame was not shown.
    int Present();
    void ReleaseLocked();
    // Writes the converted picture into the locked video surface, with the
    // static loop for 32-bit surfaces; with bmp set (a 32-bit surface locked
    // for reading too) also makes the BMP copy and hands it over.
    void Fill(uint8_t* surface, int pitch, const YUVPicture& picture, LPR_BMPCallBack bmp);
    bool ReadWindowRect(RECT* rect) const;
    // How a frame with overlays went through the GDI surface.
    enum class GdiPath { Shown, Unavailable, Failed };
    // The video surface stretched onto the GDI surface at (0, 0) and the
    // window's size, then shown from there with what draw puts on it.
    // Unavailable without a GDI surface or for a window larger than it.
    template <class DrawOnGdi>
    GdiPath PresentThroughGdi(const RECT& window, DrawOnGdi draw);
    // The frame with overlays: through the GDI surface, else drawn on the
    // window-sized back surface and shown from there. Only a GDI path that
    // failed after it had worked for this renderer asks for re-creation.
    template <class DrawOnGdi>
    void PresentWithOverlays(const RECT& window, DrawOnGdi draw);
    void BlitToPrimary(const RECT& window, IDirectDrawSurface7* source, const RECT& sourceRect);
    bool CreateVideoSurface(bool fourccUsable, bool stretchCapable);
    bool CreatePlainSurface(int width, int height, DWORD memoryCaps, IDirectDrawSurface7** surface);

    NET_AVPlayer& m_connection;
    int m_drawDouble = 0;

    IDirectDraw7* m_ddraw = nullptr;
    IDirectDrawSurface7* m_primary = nullptr;
    IDirectDrawClipper* m_clipper = nullptr;
    IDirectDrawSurface7* m_back = nullptr;
    IDirectDrawSurface7* m_video = nullptr;
    IDirectDrawSurface7* m_gdi = nullptr;
    int m_gdiWidth = 0;
    int m_gdiHeight = 0;

    RECT m_backRect = {};
    RECT m_sourceRect = {};
    bool m_initialised = false;
    HWND m_window = nullptr;
    int m_videoType = kSurfaceUnknown;
    int m_primaryType = kSurfaceUnknown;

    kplat::Mutex m_mutex;
    int m_videoWidth = 0;
    int m_videoHeight = 0;

    LPR_BMP_FRAME m_bmpFrame = {};
    std::unique_ptr<uint8_t[]> m_bmpBuffer;
    LPR_DRAW_OVERLAY m_overlay = {};
    // The window's client area in screen coordinates, read every frame.
    RECT m_windowRect = {};
    // The last blit onto the primary surface.
    HRESULT m_primaryResult = DD_OK;
    std::atomic<bool> m_recreate{false};
    // A frame went through the GDI surface since the last set-up.
    bool m_gdiWorked = false;
};

} // namespace jxlpr
