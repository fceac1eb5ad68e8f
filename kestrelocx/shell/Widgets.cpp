/*
 * Implements the shared widgets: a progress bar that paints its own bar and percentage, a
 * subnet-mask field that proposes a classful mask, bitmap strips cut into frames, a bitmap thumb
 * window, a slider drawn from strips, a GDI+ caption button and a notice dialog. CBitStrip keeps
 * its bitmap selected into a memory DC, and CBitWnd and CBitSlider copy frames or spans out of it.
 * A CBitSlider needs SetThumbStrip after its window exists. From then on the slider re-places the
 * thumb window on each paint, the thumb forwards its mouse messages to the slider in slider
 * coordinates, and the tooltip follows the position on mouse move and button release.
 */
#include "Widgets.h"

#include <algorithm>

#include "../res/resource.h"
#include "win32ui/Common.h"
#include "win32ui/GdiplusInc.h"

// ---------------------------------------------------------------- CMyProgress

int CMyProgress::SetPos(int pos) {
  // Without a window the position is not stored either.
  if (!m_hWnd) return -1;
  int old = m_nPos;
  m_nPos = pos;
  int width = 0;
  // An empty or inverted range gives width 0. Example: range 0..100, position 25, client width 200
  // gives a 50-pixel bar. A redraw happens only when the pixel width changes.
  if (m_nMax > m_nMin) {
    RECT rc = GetClientRect();
    width = static_cast<int>(static_cast<double>(pos - m_nMin) / (m_nMax - m_nMin) * (rc.right - rc.left));
  }
  if (width != m_nBarWidth) {
    m_nBarWidth = width;
    RedrawNow();
  }
  return old;
}

void CMyProgress::OnPaint() {
  ui::PaintDC dc(m_hWnd);
  Paint(dc);
}

bool CMyProgress::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  if (msg != WM_PRINTCLIENT) return false;
  Paint(reinterpret_cast<HDC>(wp));
  result = 0;
  return true;
}

void CMyProgress::Paint(HDC dc) {
  // With an empty or inverted range nothing is painted, and OnEraseBkgnd paints no background
  // either.
  if (m_nMin >= m_nMax) return;
  RECT rc = GetClientRect();
  double fraction = static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin);
  RECT bar = rc;
  bar.right = rc.left + static_cast<int>((rc.right - rc.left) * fraction);
  // The bar is held inside the client area, but the text is not clamped: position 150 of 0..100
  // fills the whole bar and writes "150%".
  bar.right = std::max<LONG>(rc.left, std::min<LONG>(bar.right, rc.right));
  RECT rest = rc;
  rest.left = bar.right;
  ui::Brush barBrush = ui::SolidBrush(m_clrBar), bkBrush = ui::SolidBrush(m_clrBk);
  ::FillRect(dc, &bar, barBrush);
  ::FillRect(dc, &rest, bkBrush);
  wchar_t text[16];
  // The percentage is truncated, so a fraction of 0.999 shows "99%".
  swprintf(text, 16, L"%d%%", static_cast<int>(fraction * 100));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_clrText);
  ui::SelectObjectGuard font(dc, GetFont());
  ::DrawTextW(dc, text, -1, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

// ---------------------------------------------------------------- CSubNetMask

bool CSubNetMask::DefaultMask(BYTE first, DWORD& mask) {
  if (first <= 127)
    mask = MAKEIPADDRESS(255, 0, 0, 0);
  else if (first <= 191)
    mask = MAKEIPADDRESS(255, 255, 0, 0);
  else if (first <= 223)
    mask = MAKEIPADDRESS(255, 255, 255, 0);
  else
    return false;
  return true;
}

bool CSubNetMask::OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Only a blank mask gets the proposal: a mask the field shows (the
  // camera's own, or one the operator typed) stays as it is.
  if (msg == WM_COMMAND && HIWORD(wp) == EN_SETFOCUS && IsBlank() && m_pIPAddress && m_pIPAddress->m_hWnd) {
    BYTE a, b, c, d;
    m_pIPAddress->GetAddress(a, b, c, d);
    DWORD mask;
    if (DefaultMask(a, mask)) SetAddress(mask);
  }
  return false;  // the page sees the notification too
}

// ---------------------------------------------------------------- CBitStrip

CBitStrip::CBitStrip(UINT id, int frameWidth, int frameHeight)
    : m_bitmap(static_cast<HBITMAP>(
          ::LoadImageW(ui::ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
  // If the resource fails to load, m_bitmap is null and Init leaves the strip with no DC and zero
  // frames.
  Init(frameWidth, frameHeight);
}

CBitStrip::CBitStrip(HBITMAP bitmap, int frameWidth, int frameHeight) : m_bitmap(bitmap) {
  Init(frameWidth, frameHeight);
}

void CBitStrip::Init(int frameWidth, int frameHeight) {
  // Without a bitmap m_dc stays null, so DrawFrame and DrawSpan do nothing.
  if (!m_bitmap) return;
  BITMAP bm{};
  ::GetObjectW(m_bitmap, sizeof(bm), &bm);
  m_size = SIZE{bm.bmWidth, bm.bmHeight};
  m_nFrameWidth = frameWidth > 0 ? frameWidth : bm.bmWidth;
  m_nFrameHeight = frameHeight > 0 ? frameHeight : bm.bmHeight;
  // The shape decides the layout. Example: a 60x20 bitmap with frame width 20 holds 3 side-by-side
  // frames, and a 20x80 bitmap with frame height 20 holds 4 stacked frames.
  m_bVertical = bm.bmWidth < bm.bmHeight;
  // The max with 1 keeps a zero-size bitmap from dividing by zero.
  m_nFrames = m_bVertical ? bm.bmHeight / std::max(m_nFrameHeight, 1) : bm.bmWidth / std::max(m_nFrameWidth, 1);
  HDC screen = ::GetDC(nullptr);
  m_dc = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  // The DC's previous object is kept so the destructor can select it back before deleting the DC.
  m_old = ::SelectObject(m_dc, m_bitmap);
}

CBitStrip::~CBitStrip() {
  if (m_dc) {
    ::SelectObject(m_dc, m_old);
    ::DeleteDC(m_dc);
  }
}

void CBitStrip::DrawFrame(HDC dc, int index) const {
  if (!m_dc || m_nFrames <= 0) return;
  // Example: in a 3-frame strip, index 5 draws frame 2 and index -1 draws frame 0.
  index = std::max(0, std::min(index, m_nFrames - 1));
  int sx = m_bVertical ? 0 : index * m_nFrameWidth;
  int sy = m_bVertical ? index * m_nFrameHeight : 0;
  ::BitBlt(dc, m_x, m_y, m_nFrameWidth, m_nFrameHeight, m_dc, sx, sy, SRCCOPY);
}

// Source and destination use the same coordinate, so the strip must match the slider's pixel
// layout. The cross size is limited to the bitmap's height or width.
void CBitStrip::DrawSpan(HDC dc, int from, int to, bool horizontal, int crossSize) const {
  if (!m_dc || to <= from) return;
  if (horizontal)
    ::BitBlt(dc, from, 0, to - from, std::min(crossSize, static_cast<int>(m_size.cy)), m_dc, from, 0, SRCCOPY);
  else
    ::BitBlt(dc, 0, from, std::min(crossSize, static_cast<int>(m_size.cx)), to - from, m_dc, 0, from, SRCCOPY);
}

// ---------------------------------------------------------------- CBitWnd

BOOL CBitWnd::OnEraseBkgnd(HDC dc) {
  // The frame is drawn here; OnPaint only opens and closes a paint DC.
  if (m_pStrip) m_pStrip->DrawFrame(dc, m_nFrame);
  return TRUE;
}

void CBitWnd::OnPaint() { ui::PaintDC dc(m_hWnd); }

void CBitWnd::Forward(UINT msg, UINT flags, POINT pt) {
  HWND parent = GetParent();
  // The point is mapped into the parent's client coordinates, so the parent sees the mouse as if
  // it were over itself.
  if (!m_bForwardToParent || !parent) return;
  ::MapWindowPoints(m_hWnd, parent, &pt, 1);
  ::SendMessageW(parent, msg, flags, MAKELPARAM(pt.x, pt.y));
}

void CBitWnd::OnMouseMove(UINT flags, POINT pt) {
  if (!m_bTracking) {
    // A hover time of 1 ms shows the hover frame almost at once. The leave handler resets
    // m_bTracking, so the next move arms tracking again.
    TRACKMOUSEEVENT tme{sizeof(tme), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    m_bTracking = ::TrackMouseEvent(&tme);
  }
  Forward(WM_MOUSEMOVE, flags, pt);
}

void CBitWnd::OnMouseHover(UINT, POINT) {
  // Frame convention: 0 normal, 1 hover, 2 pressed or checked.
  m_nFrame = m_bChecked ? 2 : (Frames() > 1 ? 1 : 0);
  Repaint();
}

void CBitWnd::OnMouseLeave() {
  m_nFrame = m_bChecked && Frames() > 1 ? 2 : 0;
  m_bTracking = FALSE;
  Repaint();
}

void CBitWnd::OnLButtonDown(UINT flags, POINT pt) {
  // Only an unchecked button with at least 3 frames shows frame 2 while pressed. The toggle
  // happens after the frame is chosen.
  m_nFrame = !m_bChecked && Frames() > 2 ? 2 : 0;
  if (m_bToggle) m_bChecked = !m_bChecked;
  Repaint();
  // WM_COMMAND goes either on press or on release, never both; its notification code is 0
  // (BN_CLICKED) beside the control ID.
  if (m_bNotifyOnPress) ::SendMessageW(GetParent(), WM_COMMAND, GetDlgCtrlID(), reinterpret_cast<LPARAM>(m_hWnd));
  Forward(WM_LBUTTONDOWN, flags, pt);
}

void CBitWnd::OnLButtonUp(UINT flags, POINT pt) {
  // A checked button keeps the frame it has.
  if (!m_bChecked) m_nFrame = Frames() > 1 ? 1 : 0;
  Repaint();
  if (!m_bNotifyOnPress) ::SendMessageW(GetParent(), WM_COMMAND, GetDlgCtrlID(), reinterpret_cast<LPARAM>(m_hWnd));
  Forward(WM_LBUTTONUP, flags, pt);
}

BOOL CBitWnd::OnSetCursor(HWND hwnd, UINT hit, UINT msg) {
  if (!m_hCursor) return static_cast<BOOL>(Default());
  ::SetCursor(m_hCursor);
  return TRUE;
}

// ---------------------------------------------------------------- CBitSlider

CBitSlider::~CBitSlider() {
  // When both strips are the same object it is deleted only once.
  if (m_bOwnsStrips) {
    delete m_pStripBefore;
    if (m_pStripAfter != m_pStripBefore) delete m_pStripAfter;
    delete m_thumb.m_pStrip;
  }
}

bool CBitSlider::SetThumbStrip(CBitStrip* strip) {
  if (!m_hWnd || !strip) return false;
  // Later calls only swap the strip; PlaceThumb resizes the window to the new frame.
  if (m_thumb.m_hWnd) {
    m_thumb.m_pStrip = strip;
    PlaceThumb();
    return true;
  }
  const wchar_t* cls = ui::Window::RegisterClass(L"KestrelBitWnd", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                                                 static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)),
                                                 ::LoadCursorW(nullptr, IDC_ARROW));
  m_thumb.m_pStrip = strip;
  if (!m_thumb.CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE,
                        RECT{0, 0, strip->FrameWidth(), strip->FrameHeight()}, m_hWnd, 0))
    return false;
  // Forwarding lets the track bar handle clicks and drags made on the thumb bitmap.
  m_thumb.m_bForwardToParent = TRUE;
  // Both windows get a tool because the thumb window covers the track bar's own thumb.
  if (m_tooltip.Create(m_hWnd)) {
    m_tooltip.AddTool(m_hWnd, L"");
    m_tooltip.AddTool(m_thumb.m_hWnd, L"");
    m_tooltip.SetDelayTime(100);
    UpdateTooltip();
  }
  PlaceThumb();
  return true;
}

RECT CBitSlider::ThumbRect() const { return GetThumbRect(); }

void CBitSlider::PlaceThumb() {
  if (!m_thumb.m_hWnd || !m_thumb.m_pStrip) return;
  RECT rc = ThumbRect();
  int w = m_thumb.m_pStrip->FrameWidth(), h = m_thumb.m_pStrip->FrameHeight();
  int x, y;
  if (!IsVertical()) {
    // The cross-axis position is the fixed m_nThumbOffset, not taken from the track bar's thumb
    // rectangle.
    y = m_nThumbOffset;
    x = rc.left + (w - (rc.right - rc.left)) / 2;
  } else {
    x = m_nThumbOffset;
    y = rc.top + (h - (rc.bottom - rc.top)) / 2;
  }
  ::SetWindowPos(m_thumb.m_hWnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The raw position gets "%" appended, so the text reads as a percentage only for a 0..100 range.
std::wstring CBitSlider::TooltipText() const { return ui::Format(L"%d%%", GetPos()); }

void CBitSlider::UpdateTooltip() {
  if (!m_tooltip.m_hWnd) return;
  std::wstring text = TooltipText();
  m_tooltip.UpdateTipText(m_hWnd, text.c_str());
  if (m_thumb.m_hWnd) m_tooltip.UpdateTipText(m_thumb.m_hWnd, text.c_str());
}

BOOL CBitSlider::PreTranslateMessage(MSG* msg) {
  // Returns FALSE so the message is still dispatched after the tooltip has seen it.
  if (m_tooltip.m_hWnd) m_tooltip.RelayEvent(msg);
  return FALSE;
}

void CBitSlider::OnPaint() {
  // Until the thumb and both strips exist, the track bar paints itself.
  if (!m_thumb.m_hWnd || !m_pStripBefore || !m_pStripAfter) {
    Default();
    return;
  }
  ui::PaintDC dc(m_hWnd);
  RECT client = GetClientRect();
  RECT thumb = m_thumb.GetRectInParent();
  if (!IsVertical()) {
    // Example: width 200 with the thumb's right edge at 80 draws the before strip over [0,80) and
    // the after strip over [80,200).
    m_pStripBefore->DrawSpan(dc, 0, thumb.right, true, client.bottom);
    m_pStripAfter->DrawSpan(dc, thumb.right, client.right, true, client.bottom);
  } else {
    m_pStripBefore->DrawSpan(dc, 0, thumb.bottom, false, client.right);
    m_pStripAfter->DrawSpan(dc, thumb.bottom, client.bottom, false, client.right);
  }
  // Re-placing on every paint makes the thumb follow position changes made by the default
  // handling, for example by keyboard.
  PlaceThumb();
}

void CBitSlider::OnMouseMove(UINT flags, POINT pt) {
  // The default handling runs first so that a drag has moved the position before the before-strip
  // is redrawn up to the thumb.
  Default();
  if (m_thumb.m_hWnd && m_pStripBefore) {
    RECT thumb = m_thumb.GetRectInParent();
    RECT client = GetClientRect();
    ui::ClientDC dc(m_hWnd);
    if (!IsVertical())
      m_pStripBefore->DrawSpan(dc, 0, thumb.left, true, client.bottom);
    else
      m_pStripBefore->DrawSpan(dc, 0, thumb.top, false, client.right);
  }
  UpdateTooltip();
}

void CBitSlider::OnLButtonUp(UINT flags, POINT pt) {
  Default();
  // A full repaint after a drag ends redraws both strips around the thumb's final place.
  Invalidate();
  UpdateTooltip();
}

BOOL CBitSlider::OnSetCursor(HWND hwnd, UINT hit, UINT msg) {
  if (!m_hCursor) return static_cast<BOOL>(Default());
  ::SetCursor(m_hCursor);
  return TRUE;
}

void CBitSlider::OnDestroy() {
  if (m_tooltip.m_hWnd) m_tooltip.DestroyWindow();
  Default();
}

// ---------------------------------------------------------------- CDUIButton

int CDUIButton::FrameIndex() const {
  // Priority is disabled, then pressed, then hover. A state whose frame is missing falls back: a
  // 2-frame strip that is pressed and hovered shows frame 1.
  if (m_bDisabled && m_nFrames > 3) return 3;
  if (m_bPressed && m_nFrames > 2) return 2;
  if (m_bHover && m_nFrames >= 2) return 1;
  return 0;
}

void CDUIButton::Draw(Gdiplus::Graphics& g) const {
  const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(m_rect.left), static_cast<Gdiplus::REAL>(m_rect.top),
                           static_cast<Gdiplus::REAL>(m_rect.right - m_rect.left),
                           static_cast<Gdiplus::REAL>(m_rect.bottom - m_rect.top));
  if (m_pBackground && m_nFrames > 0) {
    // Example: a 400-pixel image with 4 frames gives 100-pixel frames, and frame 2 is read from x
    // 200.
    int fw = static_cast<int>(m_pBackground->GetWidth()) / m_nFrames;
    int fh = static_cast<int>(m_pBackground->GetHeight());
    Gdiplus::Rect dest(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    g.DrawImage(m_pBackground, dest, FrameIndex() * fw, 0, fw, fh, Gdiplus::UnitPixel);
  }
  Gdiplus::RectF textBox = box;
  Gdiplus::StringFormat format;
  if (m_pIcon) {
    g.DrawImage(m_pIcon, static_cast<INT>(m_ptIcon.x), static_cast<INT>(m_ptIcon.y),
                static_cast<INT>(m_pIcon->GetWidth()), static_cast<INT>(m_pIcon->GetHeight()));
    // The text starts 2 pixels right of the icon. Example: box at x 10 with a 16-pixel icon at x
    // 14 gives a shift of 22, so the text starts at 32.
    Gdiplus::REAL shift = static_cast<Gdiplus::REAL>(m_ptIcon.x + static_cast<int>(m_pIcon->GetWidth()) + 2) - box.X;
    textBox.X += shift;
    textBox.Width -= shift;
    format.SetFormatFlags(Gdiplus::StringFormatFlagsDirectionVertical);
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
  } else {
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  }
  // The background and icon are still drawn when there is no caption.
  if (m_strCaption.empty()) return;
  Gdiplus::FontFamily family(ui::kUiFontFace);
  Gdiplus::FontFamily fallback(ui::kUiFallbackFontFace);
  // 12 points in the UI face, or in the fallback face when the first one is not installed.
  Gdiplus::Font font(family.IsAvailable() ? &family : &fallback, 12, Gdiplus::FontStyleRegular,
                     Gdiplus::UnitPoint);
  // Opaque grey when disabled, opaque white otherwise.
  Gdiplus::SolidBrush brush(Gdiplus::Color(m_bDisabled ? 0xFF808080 : 0xFFFFFFFF));
  g.DrawString(m_strCaption.c_str(), -1, &font, textBox, &format, &brush);
}

// ---------------------------------------------------------------- CDlgPrompt

CDlgPrompt::CDlgPrompt() : ui::Dialog(IDD_DLG_PROMPT) {}

void CDlgPrompt::DoDataExchange(ui::DataExchange& dx) { dx.Text(IDC_STATIC_PROMPT, m_strText); }

BOOL CDlgPrompt::OnInitDialog() {
  m_brush.Reset(::CreateSolidBrush(RGB(0, 255, 0)));
  return ui::Dialog::OnInitDialog();
}

HBRUSH CDlgPrompt::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  HBRUSH hbr = ui::Dialog::OnCtlColor(dc, ctl, type);
  // With emphasis set, the prompt text is red. The OK caption is checked each time the prompt is
  // coloured and is set only when it differs.
  if (m_nEmphasis && type == CTLCOLOR_STATIC && ::GetDlgCtrlID(ctl) == IDC_STATIC_PROMPT) {
    ::SetTextColor(dc, RGB(255, 0, 0));
    if (GetDlgItemText(IDOK) != L"确定") SetDlgItemText(IDOK, L"确定");
  }
  return hbr;
}
