/*
 * Keeps a tab control and a page list in step, so tab i shows m_pages[i]. Add, Clear and Select
 * act on the tab control only when m_tab is set. Pages that are null or have no window handle are
 * skipped whenever pages are shown, hidden or moved.
 */
#include "win32ui/TabHost.h"

namespace ui {

int TabHost::Add(const wchar_t* label, Window* page) {
  // The new index is the count before insertion, so with three pages the new one gets index 3.
  int index = Count();
  if (m_tab) m_tab->InsertItem(index, label);
  m_pages.push_back(page);
  return index;
}

void TabHost::Clear() {
  // Pages are hidden before the list is dropped, so no orphaned page stays visible.
  HideAll();
  if (m_tab) m_tab->DeleteAllItems();
  m_pages.clear();
}

Window* TabHost::PageAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return m_pages[static_cast<size_t>(index)];
}

void TabHost::FitPages() const {
  if (!m_tab || !m_tab->m_hWnd) return;
  // The tab control's display rect is the area left for page content, and every page is moved to
  // it.
  RECT rc = m_tab->GetDisplayRect();
  for (Window* page : m_pages)
    if (page && page->m_hWnd) page->MoveWindow(rc);
}

bool TabHost::Select(int index) const {
  if (index < 0 || index >= Count()) return false;
  // SetCurSel runs only when the selection differs, and out-of-range indexes return false with
  // nothing changed.
  if (m_tab && m_tab->GetCurSel() != index) m_tab->SetCurSel(index);
  Window* shown = m_pages[static_cast<size_t>(index)];
  for (Window* page : m_pages)
    if (page && page != shown && page->m_hWnd) page->ShowWindow(SW_HIDE);
  if (shown && shown->m_hWnd) shown->ShowWindow(SW_SHOW);
  return true;
}

void TabHost::HideAll() const {
  for (Window* page : m_pages)
    if (page && page->m_hWnd) page->ShowWindow(SW_HIDE);
}

bool TabHost::SetTabFont(int height, int fallbackHeight) {
  auto make = [](const wchar_t* face, int h) {
    return ::CreateFontW(h, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face);
  };
  HFONT font = make(L"微软雅黑", height);
  // If the first face fails at height, the second face is tried at fallbackHeight.
  if (!font) font = make(L"宋体", fallbackHeight);
  if (!font) return false;
  // m_font keeps the handle so the tab control can go on using it.
  m_font.Reset(font);
  if (m_tab && m_tab->m_hWnd) m_tab->SetFont(m_font);
  return true;
}

}  // namespace ui
