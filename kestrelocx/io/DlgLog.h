// The camera log page: the camera's own event log by type and time range,
// twenty records a page, and an export of every matching record to a text
// file in the control's data folder.
#pragma once

#include <cstdint>
#include <string>

#include "ReportCtrl.h"
#include "config/ConfigPage.h"
#include "win32ui/Gdi.h"

class CDlgLog : public CConfigPage {
 public:
  CDlgLog();

  // Called by the host on tab selection: a page number below 1 becomes 1;
  // the page does not query.
  void ResetPageIfUnset() {
    if (m_page < 1) m_page = 1;
  }
  int CurrentPage() const { return m_page; }
  // Empties the list and forgets the last search's page, pages and total.
  void ResetForNewConnection() override;
  int PageCount() const { return m_pages; }
  // The folder exports go to (ends with a backslash).
  static std::wstring ExportFolder();
  // The path of the last export, empty before any.
  const std::wstring& LastExport() const { return m_lastExport; }
  // Only for tests: the most pages an export fetches (kMaxLogExportPages).
  void SetExportPageLimitForTest(int pages) { m_exportPageLimit = pages; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void Query();
  void Export();
  void ShowCounts() const;

  CReportCtrl m_list;
  ui::Font m_listFont;
  int m_type = 0;  // radio index 0..5
  int m_page = 1;
  int m_pages = 0;
  uint32_t m_total = 0;
  bool m_newSearch = false;
  std::wstring m_startText, m_endText;  // the default search times
  std::wstring m_lastExport;
  int m_exportPageLimit;
};
