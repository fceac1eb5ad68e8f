/*
 * Lets the operator add, rename, redraw and delete time tables, keeping a caller-owned vector of
 * SCHEDULE_TABLE, a two-column list and a CScheduleWnd grid in step. The vector is held by pointer
 * and must outlive the dialog. List row i always shows vector element i. A click selects a row and
 * copies its table into the grid. Add and Modify copy the grid's table back into the vector, and
 * each successful change then rewrites the whole schedule file through SaveAndReport. Built-in
 * tables (index below kFirstUserIndex) can be shown but not modified or deleted.
 */
#include "ScheduleConfig.h"

#include <cstring>

#include "AddWhiteListPage.h"
#include "ShellHelpers.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"

CScheduleConfig::CScheduleConfig(std::vector<SCHEDULE_TABLE>* tables)
    : ui::Dialog(IDD_IO_SCHEDULE), m_pTables(tables), m_brushBk(ui::SolidBrush(ui::kPageBackground)) {}

BOOL CScheduleConfig::OnInitDialog() {
  RECT rc = GetClientRect();
  // The grid takes the client area from 150 px below the top to 50 px above the bottom, leaving
  // room above it for the list and name edit.
  RECT grid{rc.left + 10, rc.top + 150, rc.right - 5, rc.bottom - 50};
  m_wndSchedule.Create(m_hWnd, grid);
  m_list.SubclassDlgItem(IDC_SCH_LIST, m_hWnd);
  m_edtName.SubclassDlgItem(IDC_SCH_NAME, m_hWnd);
  m_edtName.SetLimitText(sched::kMaxNameChars);
  // Modify and Delete stay disabled until a user table is selected.
  EnableChange(false);
  m_list.InsertColumn(0, L"索引", LVCFMT_CENTER, 80);
  m_list.InsertColumn(1, L"名称", LVCFMT_CENTER, 400);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // Rows are numbered from 1 in vector order; Add and Delete keep this numbering.
  for (size_t i = 0; i < m_pTables->size(); ++i) {
    const int row = m_list.InsertItem(static_cast<int>(i), ui::Format(L"%d", static_cast<int>(i + 1)).c_str());
    m_list.SetItemText(row, 1, sched::NameOf((*m_pTables)[i]).c_str());
  }
  m_btnAdd.SubclassDlgItem(IDC_SCH_ADD, m_hWnd);
  m_btnModify.SubclassDlgItem(IDC_SCH_MODIFY, m_hWnd);
  m_btnDelete.SubclassDlgItem(IDC_SCH_DELETE, m_hWnd);
  SetButtonColors(m_btnAdd);
  SetButtonColors(m_btnModify);
  SetButtonColors(m_btnDelete);
  return TRUE;
}

HBRUSH CScheduleConfig::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  // The dialog and its static text share the page background brush, and statics draw transparently
  // so no box shows around their text.
  if (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    return m_brushBk.Get();
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}

void CScheduleConfig::EnableChange(bool on) {
  EnableItem(IDC_SCH_MODIFY, on);
  EnableItem(IDC_SCH_DELETE, on);
}

void CScheduleConfig::SaveAndReport(const wchar_t* done) {
  // One outcome per action: a change the file did not take is not reported done.
  if (sched::WriteFile(CAddWhiteListPage::ScheduleFilePath(), m_nNextIndex, *m_pTables))
    MessageBox(done, L"提示", MB_OK);
  else
    MessageBox(L"时间表保存失败！", L"提示", MB_ICONEXCLAMATION);
}

bool CScheduleConfig::OnNotify(NMHDR* nm, LRESULT& result) {
  if (nm->idFrom != IDC_SCH_LIST || nm->code != NM_CLICK) return ui::Dialog::OnNotify(nm, result);
  // NM_CLICK carries no position here, so the cursor position is converted to list coordinates and
  // hit-tested. A click below the last row yields -1, which clears the selection.
  LVHITTESTINFO hit{};
  ::GetCursorPos(&hit.pt);
  ::ScreenToClient(m_list.m_hWnd, &hit.pt);
  SelectRow(m_list.SubItemHitTest(&hit));
  result = 0;
  return true;
}

void CScheduleConfig::SelectRow(int row) {
  EnableChange(false);
  m_nSelected = row;
  // Any row outside the vector, including -1, takes the else branch and empties the grid and name.
  if (row >= 0 && row < static_cast<int>(m_pTables->size())) {
    const SCHEDULE_TABLE& t = (*m_pTables)[static_cast<size_t>(row)];
    SetDlgItemText(IDC_SCH_NAME, sched::NameOf(t));
    // The grid edits a copy; the vector changes only on Add or Modify.
    m_wndSchedule.m_table = t;
    m_wndSchedule.ResetCurrentRow();
    m_wndSchedule.Invalidate(FALSE);
    m_list.Invalidate();
    // Built-in tables are displayed but keep Modify and Delete disabled.
    EnableChange(t.index >= sched::kFirstUserIndex);
  } else {
    m_nSelected = -1;
    std::memset(m_wndSchedule.m_table.slots, 0, sizeof(m_wndSchedule.m_table.slots));
    m_wndSchedule.ResetCurrentRow();
    m_wndSchedule.Invalidate(FALSE);
    // The list is repainted only when a name was shown, so repeated empty clicks do not redraw it.
    if (!GetDlgItemText(IDC_SCH_NAME).empty()) m_list.Invalidate();
    SetDlgItemText(IDC_SCH_NAME, L"");
  }
}

bool CScheduleConfig::CheckName(std::wstring& name, int self, bool adding) {
  const std::wstring raw = GetDlgItemText(IDC_SCH_NAME);
  const std::wstring message = sched::CheckName(raw, *m_pTables, self, adding);
  if (!message.empty()) {
    MessageBox(message, L"提示", MB_OK);
    // For the invalid-character message from sched::CheckName, all the edit's text is selected so
    // the operator can retype it at once.
    if (message.compare(0, 4, L"非法字符") == 0) {
      m_edtName.SetFocus();
      m_edtName.SetSel(0, -1);
    }
    return false;
  }
  // sched::CheckName has already rejected an all-blank name, so b is a valid position here.
  // Example: "  Night " gives b=2, e=6, name "Night".
  const size_t b = raw.find_first_not_of(L" \t"), e = raw.find_last_not_of(L" \t");
  name = raw.substr(b, e - b + 1);
  return true;
}

bool CScheduleConfig::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return ui::Dialog::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_SCH_ADD:
      OnAdd();
      return true;
    case IDC_SCH_MODIFY:
      OnModify();
      return true;
    case IDC_SCH_DELETE:
      OnDelete();
      return true;
    default:
      return ui::Dialog::OnCommand(id, code, ctl);
  }
}

void CScheduleConfig::OnAdd() {
  std::wstring name;
  if (!CheckName(name, -1, true)) return;
  // More than kMaxRunsOnAdd separate selected runs in the week is refused only on Add; CountRuns
  // counts a run as it begins.
  if (sched::CountRuns(m_wndSchedule.m_table) > sched::kMaxRunsOnAdd) {
    MessageBox(L"选择的时间段太多，请不要多于15个！", L"提示", MB_OK);
    return;
  }
  SCHEDULE_TABLE t = m_wndSchedule.m_table;
  sched::SetName(t, name);
  // The index is taken and advanced before the write, so a failed save still uses up that index.
  t.index = m_nNextIndex++;
  const int row = m_list.InsertItem(m_list.GetItemCount(), ui::Format(L"%d", m_list.GetItemCount() + 1).c_str());
  m_list.SetItemText(row, 1, name.c_str());
  // The new row becomes the selection, so Modify and Delete act on it next.
  m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  m_nSelected = row;
  m_pTables->push_back(t);
  EnableChange(true);
  SaveAndReport(L"添加成功!");
}

void CScheduleConfig::OnModify() {
  // Acts only on a selected user table; built-in ones are silently ignored.
  if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_pTables->size())) return;
  SCHEDULE_TABLE& selected = (*m_pTables)[static_cast<size_t>(m_nSelected)];
  if (selected.index < sched::kFirstUserIndex) return;
  std::wstring name;
  if (!CheckName(name, m_nSelected, false)) return;
  m_list.SetItemText(m_nSelected, 1, name.c_str());
  // The grid's copy may hold another index, so the stored index is restored after the whole table
  // is overwritten.
  const int32_t index = selected.index;
  selected = m_wndSchedule.m_table;
  selected.index = index;
  sched::SetName(selected, name);
  SaveAndReport(L"修改成功!");
}

void CScheduleConfig::OnDelete() {
  if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_pTables->size())) return;
  const SCHEDULE_TABLE& selected = (*m_pTables)[static_cast<size_t>(m_nSelected)];
  if (selected.index < sched::kFirstUserIndex) return;
  if (MessageBox(L"确定删除时间表 \"" + sched::NameOf(selected) + L"\"", L"提示", MB_OKCANCEL | MB_ICONEXCLAMATION) !=
      IDOK)
    return;
  // The vector and list are erased at the same position so row i still matches element i; the rows
  // are then renumbered from 1.
  m_pTables->erase(m_pTables->begin() + m_nSelected);
  m_list.DeleteItem(m_nSelected);
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemText(i, 0, ui::Format(L"%d", i + 1).c_str());
  std::memset(m_wndSchedule.m_table.slots, 0, sizeof(m_wndSchedule.m_table.slots));
  m_wndSchedule.ResetCurrentRow();
  m_wndSchedule.Invalidate(FALSE);
  SetDlgItemText(IDC_SCH_NAME, L"");
  m_nSelected = 0;
  EnableChange(false);
  SaveAndReport(L"删除成功!");
}
