// The whitelist page: the camera's whitelist one page of 20 entries at a
// time, with a plate filter, paging, add, modify, delete, clear, and CSV
// import and export. The first tab of the input/output host.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "JxLPRSDK.h"
#include "ReportCtrl.h"
#include "config/ConfigPage.h"
#include "win32ui/Gdi.h"

class CDlgBaseSubWhiteList : public CConfigPage {
 public:
  CDlgBaseSubWhiteList();

  // Reads the current page from the camera into the list.
  void QueryPage();
  // Empties the list, the selection, the labels and the page numbers: the
  // host queries again at the next show.
  void ResetForNewConnection() override;
  int CurrentPage() const { return m_nCurPage; }
  void SetCurrentPage(int page) { m_nCurPage = page; }
  int PageCount() const { return m_nPageCount; }
  CReportCtrl& List() { return m_list; }

  // Adds the entries of a CSV file to the camera, 20 at a time; true when
  // every entry was sent. Every line is checked before the first is sent.
  bool ImportCsvFile(const std::wstring& path);
  // Writes the camera's list (with the last query's filter) to a new CSV
  // file in the install folder; true when the whole list was written.
  bool ExportCsv();
  const std::wstring& LastExportPath() const { return m_strExportPath; }
  // Only for tests: the most pages an export asks for (wl::kMaxExportPages).
  void SetExportPageLimitForTest(int pages) { m_exportPageLimit = pages; }

  // One row per entry, as the list shows it.
  void AppendEntryRow(const LPR_WHITELIST_ENTRY& entry);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  bool IsHookedEdit(int id) const override;

 private:
  void OnAdd();
  void OnModify();
  void OnDelete();
  void OnClear();
  void OnGoto();
  void OnImport();
  void OnOpenFolder();
  // Queries page `pageNumber` with the filter in the edit; a refused filter
  // queries nothing and keeps the page number and the last query's filter.
  void ShowPage(int pageNumber);
  void Select(int row);
  void ClearRows();
  void RecolourRows();
  // Sends a whole batch; false on a failure.
  bool SendBatch(LPR_WHITELIST_BATCH& batch);

  int m_nCurPage = 0;    // 0 until the first query
  int m_nPageCount = 0;  // 0 until the first successful query
  int m_nSelected = -1;
  char m_plateFilter[16] = {};
  std::wstring m_strPlate, m_strTotal, m_strPosition;
  int m_nJump = 0;
  std::wstring m_strExportPath;
  int m_exportPageLimit;
  // The entries the list shows, as the camera gave them, by index: a
  // change through the editor starts from the entry read.
  std::map<int64_t, LPR_WHITELIST_ENTRY> m_entries;
  CReportCtrl m_list;
  ui::Font m_listFont;
};
