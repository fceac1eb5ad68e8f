#include "PagePlaceholders.h"

#include "Messages.h"
#include "win32ui/Common.h"

CPagePlaceholder::CPagePlaceholder() : m_brushBk(::CreateSolidBrush(ui::kPageBackground)) {}

bool CPagePlaceholder::Create(HWND parent, const RECT& rc) {
  const wchar_t* cls = ui::Window::RegisterClass(L"KestrelOcx.PagePlaceholder", CS_DBLCLKS);
  return CreateEx(WS_EX_CONTROLPARENT, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rc, parent, 0);
}

BOOL CPagePlaceholder::OnEraseBkgnd(HDC dc) {
  RECT rc = GetClientRect();
  ::FillRect(dc, &rc, m_brushBk);
  // Returning TRUE tells Windows the background is already erased.
  return TRUE;
}
