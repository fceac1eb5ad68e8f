// The time-table dialog: the list of time tables with add, rename, change
// and delete, and the grid on which the selected table is painted. Works
// on the entry editor's list and writes the time-table file after each
// change.
#pragma once

#include <vector>

#include "ScheduleRules.h"
#include "ScheduleWnd.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Controls.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

class CScheduleConfig : public ui::Dialog {
 public:
  explicit CScheduleConfig(std::vector<SCHEDULE_TABLE>* tables);

  CScheduleWnd& Grid() { return m_wndSchedule; }
  // Selects the row of the list as a click on it does (-1: none).
  void SelectRow(int row);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;

 private:
  void OnAdd();
  void OnModify();
  void OnDelete();
  bool CheckName(std::wstring& name, int self, bool adding);
  // Writes the tables; shows `done` when the file took them, else the
  // failure alone.
  void SaveAndReport(const wchar_t* done);
  void EnableChange(bool on);

  std::vector<SCHEDULE_TABLE>* m_pTables;
  int m_nSelected = 0;
  int m_nNextIndex = sched::kFirstUserIndex;
  CScheduleWnd m_wndSchedule;
  ui::ListView m_list;
  ui::Edit m_edtName;
  ui::ColorButton m_btnAdd, m_btnModify, m_btnDelete;
  ui::Brush m_brushBk;
};
