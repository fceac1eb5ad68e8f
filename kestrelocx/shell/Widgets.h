// Small widgets shared by the pages: the progress bar that writes its
// percentage, the subnet-mask field, the bitmap slider with its thumb, the
// caption buttons of the main window and the long notice dialog.
#pragma once

#include <windows.h>

#include <string>

#include "win32ui/Controls.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

namespace Gdiplus {
class Graphics;
class Image;
}  // namespace Gdiplus

// A progress bar that draws its bar and "%d%%" itself.
class CMyProgress : public ui::Progress {
 public:
  COLORREF m_clrBar = RGB(0, 0, 255);
  COLORREF m_clrBk = RGB(255, 255, 255);
  COLORREF m_clrThird = RGB(0, 0, 0);  // kept, not drawn
  COLORREF m_clrText = RGB(0, 0, 0);
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
  int m_nBarWidth = 0;

  // Stores the position and redraws at once when the bar width changed;
  // returns the former position, or -1 without a window.
  int SetPos(int pos);
  void SetRange(int lo, int hi) {
    m_nMin = lo;
    m_nMax = hi;
  }
  // Draws the bar and the percentage into `dc` (also for WM_PRINTCLIENT).
  void Paint(HDC dc);

 protected:
  void OnPaint() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
};

// A subnet-mask field that, when it gets the focus while blank, fills in the
// classful default mask of the address in its paired field.
class CSubNetMask : public ui::IPAddress {
 public:
  ui::IPAddress* m_pIPAddress = nullptr;

  // The classful default mask of an address whose first octet is `first`;
  // false for 224..255 (the mask stays as it is).
  static bool DefaultMask(BYTE first, DWORD& mask);

 protected:
  bool OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

// A bitmap resource cut into equal frames, drawn from a memory DC.
class CBitStrip {
 public:
  // Loads bitmap `id` of the module; a frame size of 0 is the whole bitmap.
  CBitStrip(UINT id, int frameWidth = 0, int frameHeight = 0);
  // Uses an outside bitmap (taken over by the strip).
  CBitStrip(HBITMAP bitmap, int frameWidth, int frameHeight);
  ~CBitStrip();
  CBitStrip(const CBitStrip&) = delete;
  CBitStrip& operator=(const CBitStrip&) = delete;

  bool IsLoaded() const { return m_bitmap.Get() != nullptr; }
  int FrameCount() const { return m_nFrames; }
  int FrameWidth() const { return m_nFrameWidth; }
  int FrameHeight() const { return m_nFrameHeight; }
  bool IsVertical() const { return m_bVertical; }
  SIZE BitmapSize() const { return m_size; }
  int m_x = 0;  // drawing position
  int m_y = 0;
  // Draws frame `index` (clamped to the strip) at the drawing position.
  void DrawFrame(HDC dc, int index) const;
  // Copies the part [from, to) of the strip's first frame along its long
  // axis into `dc` at the same coordinate.
  void DrawSpan(HDC dc, int from, int to, bool horizontal, int crossSize) const;

 private:
  void Init(int frameWidth, int frameHeight);
  ui::Bitmap m_bitmap;
  HDC m_dc = nullptr;
  HGDIOBJ m_old = nullptr;
  int m_nFrames = 0;
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  bool m_bVertical = false;
  SIZE m_size{};
};

// The thumb of CBitSlider (and a bitmap button of its own).
class CBitWnd : public ui::Window {
 public:
  int m_nFrame = 0;
  CBitStrip* m_pStrip = nullptr;
  BOOL m_bChecked = FALSE;
  BOOL m_bToggle = FALSE;
  BOOL m_bNotifyOnPress = FALSE;
  BOOL m_bForwardToParent = FALSE;
  BOOL m_bTracking = FALSE;
  HCURSOR m_hCursor = nullptr;

 protected:
  BOOL OnEraseBkgnd(HDC dc) override;
  void OnPaint() override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnMouseHover(UINT flags, POINT pt) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  BOOL OnSetCursor(HWND hwnd, UINT hit, UINT msg) override;

 private:
  int Frames() const { return m_pStrip ? m_pStrip->FrameCount() : 0; }
  void Forward(UINT msg, UINT flags, POINT pt);
  void Repaint() { RedrawNow(); }
};

// A slider drawn from bitmap strips, with a bitmap thumb and a tooltip that
// shows the position as a percentage.
class CBitSlider : public ui::TrackBar {
 public:
  CBitSlider() = default;
  ~CBitSlider() override;

  CBitWnd m_thumb;
  CBitStrip* m_pStripBefore = nullptr;  // drawn before the thumb
  CBitStrip* m_pStripAfter = nullptr;   // drawn after it
  int m_nThumbOffset = 0;
  HCURSOR m_hCursor = nullptr;
  BOOL m_bOwnsStrips = FALSE;

  // Gives the thumb its strip; the first call creates the thumb window and
  // the tooltip.
  bool SetThumbStrip(CBitStrip* strip);
  // Places the thumb window over the slider's own thumb.
  void PlaceThumb();
  std::wstring TooltipText() const;
  const ui::ToolTip& Tooltip() const { return m_tooltip; }

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnLButtonUp(UINT flags, POINT pt) override;
  BOOL OnMouseWheel(UINT, short, POINT) override { return TRUE; }
  BOOL OnSetCursor(HWND hwnd, UINT hit, UINT msg) override;
  void OnDestroy() override;

 private:
  bool IsVertical() const { return (GetStyle() & TBS_VERT) != 0; }
  RECT ThumbRect() const;
  void UpdateTooltip();
  ui::ToolTip m_tooltip;
};

// A caption button drawn with GDI+ from a strip of frames.
class CDUIButton {
 public:
  std::wstring m_strCaption;
  RECT m_rect{};
  BOOL m_bHover = FALSE;
  BOOL m_bPressed = FALSE;
  BOOL m_bDisabled = FALSE;
  Gdiplus::Image* m_pBackground = nullptr;  // frames side by side (not owned)
  int m_nFrames = 1;
  Gdiplus::Image* m_pIcon = nullptr;  // not owned
  POINT m_ptIcon{};

  // The frame to draw for the current state.
  int FrameIndex() const;
  void Draw(Gdiplus::Graphics& g) const;
};

// The modal notice with a long text.
class CDlgPrompt : public ui::Dialog {
 public:
  CDlgPrompt();
  std::wstring m_strText;
  int m_nEmphasis = 0;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;

 private:
  ui::Brush m_brush;
};
