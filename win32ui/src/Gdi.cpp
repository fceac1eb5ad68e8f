/*
 * Small wrappers over GDI and GDI+. Icon::Load loads an icon resource from the module. MemoryDC
 * owns a compatible DC, optionally with its own bitmap, and puts the DC's original bitmap back
 * before deleting it. GdiplusSession starts GDI+ and shuts it down only if startup succeeded.
 */
#include "win32ui/Gdi.h"

#include "win32ui/GdiplusInc.h"

#include "win32ui/Common.h"

namespace ui {

Icon Icon::Load(UINT id, int cx, int cy) {
  // When both sizes are zero, the icon's default system size is used.
  return Icon(static_cast<HICON>(::LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy,
                                              cx || cy ? 0 : LR_DEFAULTSIZE)));
}

MemoryDC::MemoryDC(HDC ref, int cx, int cy) : m_dc(::CreateCompatibleDC(ref)) {
  if (cx > 0 && cy > 0) {
    m_own.Reset(::CreateCompatibleBitmap(ref, cx, cy));
    if (m_own) m_oldBitmap = ::SelectObject(m_dc, m_own);
  }
}

MemoryDC::~MemoryDC() {
  if (m_oldBitmap) ::SelectObject(m_dc, m_oldBitmap);
  if (m_dc) ::DeleteDC(m_dc);
}

bool MemoryDC::SelectBitmap(HBITMAP bmp) {
  if (!bmp) return false;
  HGDIOBJ old = ::SelectObject(m_dc, bmp);
  // Only the first swap is remembered, so the destructor restores the DC's original bitmap and not
  // one selected later.
  if (!m_oldBitmap) m_oldBitmap = old;
  return true;
}

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
}

GdiplusSession::~GdiplusSession() {
  if (m_ok) Gdiplus::GdiplusShutdown(m_token);
}

}  // namespace ui
