/*
 * Paints a push button itself, in colors picked by whether the mouse is over it, it has focus, or
 * it is disabled, with an optional pair of icons beside or instead of its text. PreSubclassWindow
 * and the BM_SETSTYLE handler keep the control owner-drawn while remembering whether it is the
 * dialog's default button, so WM_DRAWITEM, reflected back through OnReflect, reaches Draw. Mouse
 * move and leave set the hover flag that CurrentColors and Draw read, and each change of it
 * repaints. Icons loaded from resource ids are owned and destroyed on the next SetIcon or at
 * PostNcDestroy; icons passed as handles are not.
 */
#include "win32ui/ColorButton.h"

#include <string>

#include "win32ui/Common.h"
#include "win32ui/Gdi.h"

namespace ui {

ColorButton::ColorButton() { SetDefaultColors(false); }

void ColorButton::PreSubclassWindow() {
  LONG_PTR style = GetStyle();
  // Read before the type bits are replaced, since afterwards only BS_OWNERDRAW is left in them.
  m_default = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  Invalidate();
}

void ColorButton::SetColor(ColorIndex which, COLORREF color, bool repaint) {
  // An index outside the color table is ignored without any repaint.
  if (which < 0 || which >= ColorCount) return;
  m_colors[which] = color;
  if (repaint && m_hWnd) Invalidate();
}

void ColorButton::SetDefaultColors(bool repaint) {
  // Hover, focus and plain states all start with the system button face and text colors, so the
  // button looks like a normal one until SetColor changes them.
  m_colors[BkIn] = m_colors[BkOut] = m_colors[BkFocus] = ::GetSysColor(COLOR_BTNFACE);
  m_colors[FgIn] = m_colors[FgOut] = m_colors[FgFocus] = ::GetSysColor(COLOR_BTNTEXT);
  if (repaint && m_hWnd) Invalidate();
}

void ColorButton::ReleaseOwnedIcons() {
  if (m_ownsIcons) {
    if (m_iconIn) ::DestroyIcon(m_iconIn);
    // When both states share one handle, it is destroyed only once.
    if (m_iconOut && m_iconOut != m_iconIn) ::DestroyIcon(m_iconOut);
  }
  m_iconIn = m_iconOut = nullptr;
  m_ownsIcons = false;
}

void ColorButton::SetIcon(HICON in, HICON out) {
  ReleaseOwnedIcons();
  m_iconIn = in;
  // A null second icon means the same icon is shown in both states.
  m_iconOut = out ? out : in;
  m_iconCx = m_iconCy = 0;
  ICONINFO ii{};
  if (in && ::GetIconInfo(in, &ii)) {
    BITMAP bm{};
    if (ii.hbmColor && ::GetObjectW(ii.hbmColor, sizeof(bm), &bm)) {
      m_iconCx = bm.bmWidth;
      m_iconCy = bm.bmHeight;
    } else if (ii.hbmMask && ::GetObjectW(ii.hbmMask, sizeof(bm), &bm)) {
      m_iconCx = bm.bmWidth;
      m_iconCy = bm.bmHeight / 2;
    }
    // GetIconInfo hands back bitmaps that the caller must delete, even though only their sizes
    // were needed.
    if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
    if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
  }
  if (m_hWnd) Invalidate();
}

void ColorButton::SetIcon(UINT idIn, UINT idOut, int cx, int cy) {
  // A nonzero cx or cy loads at that size; with both zero LR_DEFAULTSIZE takes the system icon
  // size.
  auto load = [&](UINT id) {
    return static_cast<HICON>(
        ::LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, cx || cy ? 0 : LR_DEFAULTSIZE));
  };
  HICON in = load(idIn);
  HICON out = idOut && idOut != idIn ? load(idOut) : in;
  SetIcon(in, out);
  // Set after SetIcon, because its call to ReleaseOwnedIcons clears the flag.
  m_ownsIcons = true;
}

void ColorButton::SetFlat(bool flat, bool repaint) {
  m_flat = flat;
  if (repaint && m_hWnd) Invalidate();
}

void ColorButton::DrawBorder(bool draw, bool repaint) {
  m_border = draw;
  if (repaint && m_hWnd) Invalidate();
}

void ColorButton::CurrentColors(COLORREF& bk, COLORREF& fg) const {
  // Hover wins over focus: a focused button under the mouse takes the In colors.
  bool focus = m_hWnd && ::GetFocus() == m_hWnd;
  if (m_hover) {
    bk = m_colors[BkIn];
    fg = m_colors[FgIn];
  } else if (focus) {
    bk = m_colors[BkFocus];
    fg = m_colors[FgFocus];
  } else {
    bk = m_colors[BkOut];
    fg = m_colors[FgOut];
  }
}

bool ColorButton::OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_DRAWITEM) return false;
  Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
  result = TRUE;
  return true;
}

bool ColorButton::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case BM_SETSTYLE:
      // The dialog manager moves the default-button style around; the button
      // stays owner-drawn and only remembers whether it is the default one.
      m_default = (wp & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      result = DefWindowProc(msg, (wp & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lp);
      return true;
    case WM_LBUTTONDBLCLK:
      // An owner-drawn button takes a double click as two clicks.
      result = DefWindowProc(WM_LBUTTONDOWN, wp, lp);
      return true;
    case WM_GETDLGCODE:
      result = DefWindowProc(msg, wp, lp) | (m_default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      return true;
    default:
      return false;
  }
}

void ColorButton::OnMouseMove(UINT flags, POINT pt) {
  if (!m_hover) {
    m_hover = true;
    Invalidate();
  }
  if (!m_tracking) {
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
    // TrackMouseEvent posts one WM_MOUSELEAVE and then stops, so OnMouseLeave clears m_tracking
    // for the next move to ask again.
    m_tracking = ::TrackMouseEvent(&tme) != FALSE;
  }
  Default();
}

void ColorButton::OnMouseLeave() {
  m_tracking = false;
  if (m_hover) {
    m_hover = false;
    Invalidate();
  }
  Default();
}

void ColorButton::OnKillFocus(HWND newFocus) {
  Default();
  // Invalidate only marks the button for a later paint, by which time GetFocus names another
  // window, so CurrentColors drops the focus colors.
  Invalidate();
}

void ColorButton::PostNcDestroy() {
  m_hover = m_tracking = false;
  ReleaseOwnedIcons();
}

void ColorButton::Draw(const DRAWITEMSTRUCT& dis) {
  HDC dc = dis.hDC;
  RECT rc = dis.rcItem;
  bool pressed = (dis.itemState & ODS_SELECTED) != 0;
  bool disabled = (dis.itemState & ODS_DISABLED) != 0;
  COLORREF bk, fg;
  CurrentColors(bk, fg);
  // A disabled button uses the plain background; its text goes gray unless m_keepColorsDisabled
  // keeps the plain text color.
  if (disabled && !m_keepColorsDisabled) {
    bk = m_colors[BkOut];
    fg = ::GetSysColor(COLOR_GRAYTEXT);
  } else if (disabled) {
    bk = m_colors[BkOut];
    fg = m_colors[FgOut];
  }

  Brush brush = SolidBrush(bk);
  ::FillRect(dc, &rc, brush);

  if (m_border) {
    if (m_flat) {
      if (pressed)
        ::DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
      else if (m_hover && !disabled)
        ::DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
    } else {
      ::DrawEdge(dc, &rc, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
  }

  // Example: rcItem 0,0,100,30 gives content 3,3,97,27, or 4,4,98,28 while pressed, so the face
  // seems to shift down and right.
  RECT content = rc;
  ::InflateRect(&content, -3, -3);
  if (pressed) ::OffsetRect(&content, 1, 1);

  std::wstring text = GetWindowTextString(m_hWnd);
  HICON icon = m_hover ? m_iconIn : m_iconOut;
  if (icon) {
    // A zero size, left when the icon's bitmaps could not be read, falls back to 32.
    int cx = m_iconCx ? m_iconCx : 32, cy = m_iconCy ? m_iconCy : 32;
    // Alone, an icon is centered; with text it sits at the left. For a 16x16 icon in content
    // 3,3,97,27: no text gives x=3+(94-16)/2=42 and y=3+(24-16)/2=7; with text x=5 and the text
    // starts at 23.
    int x = text.empty() ? content.left + (content.right - content.left - cx) / 2 : content.left + 2;
    int y = content.top + (content.bottom - content.top - cy) / 2;
    ::DrawIconEx(dc, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
    if (!text.empty()) content.left = x + cx + 2;
  }
  if (!text.empty()) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, fg);
    HFONT font = GetFont();
    SelectObjectGuard sel(dc, font);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &content,
                DT_SINGLELINE | DT_VCENTER | (icon ? DT_LEFT : DT_CENTER));
  }
  // Flat buttons show no focus rectangle.
  if ((dis.itemState & ODS_FOCUS) && !m_flat) {
    RECT f = rc;
    ::InflateRect(&f, -4, -4);
    ::DrawFocusRect(dc, &f);
  }
}

}  // namespace ui
