// The pages of a tab control: one page per tab (a tab may have none yet),
// every page moved to the tab control's display area, one page shown at a
// time, and the tab font with its fallback.
#pragma once

#include <windows.h>

#include <vector>

#include "win32ui/Controls.h"
#include "win32ui/Gdi.h"

namespace ui {

class TabHost {
 public:
  // The tab control the pages belong to (bound by the caller).
  void Attach(TabCtrl& tab) { m_tab = &tab; }
  TabCtrl* Tab() const { return m_tab; }

  // Appends a tab with `label`; `page` may be null (the tab then shows
  // nothing). Returns the tab's index.
  int Add(const wchar_t* label, Window* page);
  // Removes every tab (the pages stay, hidden).
  void Clear();
  int Count() const { return static_cast<int>(m_pages.size()); }
  // The page of tab `index`, or null (also for an index out of range).
  Window* PageAt(int index) const;

  // Moves every page to the tab control's display area (TCM_ADJUSTRECT).
  void FitPages() const;
  // Selects tab `index`, shows its page and hides every other page. False
  // (and nothing changes) for an index out of range.
  bool Select(int index) const;
  int Selected() const { return m_tab ? m_tab->GetCurSel() : -1; }
  // Hides every page (a page's hook goes with it).
  void HideAll() const;

  // Gives the tab control the font "微软雅黑" of `height`, or "宋体" of
  // `fallbackHeight` when that cannot be created (normal weight, default
  // character set, FF_SWISS). False when neither could be created: the tab
  // keeps its font.
  bool SetTabFont(int height, int fallbackHeight);

 private:
  TabCtrl* m_tab = nullptr;
  std::vector<Window*> m_pages;
  Font m_font;
};

}  // namespace ui
