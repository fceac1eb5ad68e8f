/*
 * Keeps each result view's picture as a padded 24-bit buffer under that view's mutex and paints it
 * stretched with StretchDIBits. SetImage may run on any thread; it copies through
 * CopyIntoPictureBuffer and only invalidates the window. OnPaint draws under the same lock. A
 * double click on the scene view copies the picture out under the lock into a modal preview
 * dialog. The preview owns that copy, so its painting needs no lock.
 */
#include "live/ResultViews.h"

#include <utility>

#include "../res/resource.h"
#include "win32ui/Common.h"

void PaintPicture(HDC dc, const RECT& rc, const PictureBuffer& pic, bool roundWidth) {
  if (pic.pixels.empty() || pic.width <= 0 || pic.height <= 0) return;
  // A client area 704 pixels wide (right - left = 704) gives 705 & ~3 = 704, while one 702 pixels
  // wide gives 703 & ~3 = 700.
  const int w = roundWidth ? ((rc.right - rc.left + 1) & ~3) : rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  ::SetStretchBltMode(dc, w < pic.width ? HALFTONE : COLORONCOLOR);
  // After switching to HALFTONE, GDI needs the brush origin set again.
  if (w < pic.width) ::SetBrushOrgEx(dc, 0, 0, nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = pic.width;
  // A negative height makes the rows top-down, which matches the buffer's order.
  bi.bmiHeader.biHeight = -pic.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  ::StretchDIBits(dc, rc.left, rc.top, w, h, 0, 0, pic.width, pic.height, pic.pixels.data(), &bi, DIB_RGB_COLORS,
                  SRCCOPY);
}

RstSmPicShow::~RstSmPicShow() = default;

bool RstSmPicShow::SetImage(const uint8_t* pixels, int width, int height, int stride) {
  bool stored;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    stored = CopyIntoPictureBuffer(m_picture, pixels, width, height, stride);
    // Once set, the flag stays true. A later failed store keeps the previous picture and the flag.
    if (stored) m_bValid = true;
  }
  // The window is invalidated after the lock is released; this only queues a repaint.
  if (stored && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return stored;
}

bool RstSmPicShow::IsValid() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bValid;
}

PictureBuffer RstSmPicShow::Copy() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_picture;
}

void RstSmPicShow::OnPaint() {
  ui::PaintDC paint(m_hWnd);
  std::lock_guard<std::mutex> guard(m_lock);
  // Painting goes to the window's own device context, kept from the first paint and released in
  // OnDestroy, rather than to the paint context.
  if (!m_hDC) m_hDC = ::GetDC(m_hWnd);
  if (!m_hDC || m_picture.pixels.empty()) return;
  PaintPicture(m_hDC, GetClientRect(), m_picture, true);
}

void RstSmPicShow::OnDestroy() {
  if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
  m_hDC = nullptr;
  Default();
}

void RstBmPicShow::OnLButtonDblClk(UINT, POINT) {
  // The copy is taken under the view's lock, so the modal preview does not hold that lock while it
  // is open.
  PictureBuffer copy = Copy();
  if (copy.pixels.empty()) return;
  CDlgShowPic preview(std::move(copy));
  preview.DoModal(m_hWnd);
}

CDlgShowPic::CDlgShowPic(PictureBuffer picture)
    : ui::Dialog(IDD_SHOW_PIC), m_picture(std::move(picture)), m_brush(::CreateSolidBrush(ui::kPageBackground)) {}

BOOL CDlgShowPic::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  return TRUE;
}

void CDlgShowPic::OnPaint() {
  ui::PaintDC paint(m_hWnd);
  PaintPicture(paint, GetClientRect(), m_picture, false);
}

void CDlgShowPic::OnSize(UINT, int, int) {
  Default();
  Invalidate(FALSE);
}

BOOL CDlgShowPic::OnEraseBkgnd(HDC dc) {
  // A stored picture is stretched over the whole client area, so erasing first would only cause
  // flicker.
  if (!m_picture.pixels.empty()) return TRUE;
  RECT rc = GetClientRect();
  ::FillRect(dc, &rc, m_brush);
  return TRUE;
}

HBRUSH CDlgShowPic::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  if (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    return m_brush;
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}

bool CDlgShowPic::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The client area reports itself as caption, so dragging the body moves the dialog. The real
  // caption and the system menu report nowhere, so they cannot be used for dragging.
  if (msg == WM_NCHITTEST) {
    const LRESULT hit = DefWindowProc(msg, wp, lp);
    if (hit == HTCLIENT)
      result = HTCAPTION;
    else if (hit == HTCAPTION || hit == HTSYSMENU)
      result = HTNOWHERE;
    else
      result = hit;
    return true;
  }
  if (msg == WM_NCLBUTTONDBLCLK) {
    // Because the body now counts as caption, a double click anywhere on it arrives here and
    // maximises the dialog.
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    result = 0;
    return true;
  }
  return false;
}
