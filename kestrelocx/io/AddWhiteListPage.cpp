/*
 * Edits one whitelist entry in a modal dialog that works directly on the caller's
 * LPR_WHITELIST_ENTRY. OnInitDialog fills the combos and splits the remark into its text and a
 * schedule table name. It also reads the schedule tables from the install folder and sets the
 * shown values through data exchange. OnOK checks the input and then writes into the entry only
 * the fields that Changed reports, so an entry read from the camera keeps its other fields as
 * read. The schedule button edits the tables in a nested dialog, rewrites the schedule file and
 * remembers which table names were edited. m_bUpdating is raised around each programmatic text
 * change, so OnCommand passes the resulting notifications to the base class.
 */
#include "AddWhiteListPage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

#include "InstallFolder.h"
#include "ScheduleConfig.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "WhiteListRules.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"

namespace {

// Pairs the picker's date with a fixed time, so a validity start is taken at 00:00:00 and an end
// at 23:59:59 of its day.
wl::DateTime DayOf(const SYSTEMTIME& st, int hour, int minute, int second) {
  return wl::DateTime{st.wYear, st.wMonth, st.wDay, hour, minute, second};
}

}  // namespace

// Only the pointer is kept: OnOK writes into the caller's entry through it. Both validity days
// start as today's local time.
CAddWhiteListPage::CAddWhiteListPage(LPR_WHITELIST_ENTRY* entry)
    : ui::Dialog(IDD_IO_WLENTRY), m_pEntry(entry), m_brushBk(ui::SolidBrush(ui::kPageBackground)) {
  ::GetLocalTime(&m_validFrom);
  m_validUntil = m_validFrom;
}

std::wstring CAddWhiteListPage::ScheduleFilePath() { return GetInstallFolder() + L"Data\\Schedule.file"; }

// out is assigned as a whole, and only when the text parses.
bool CAddWhiteListPage::DateFromText(const std::wstring& text, SYSTEMTIME& out) {
  wl::DateTime t;
  if (!wl::ParseDateTime(text, t)) return false;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  st.wSecond = static_cast<WORD>(t.second);
  out = st;
  return true;
}

BOOL CAddWhiteListPage::OnInitDialog() {
  m_edtPlate.SubclassDlgItem(IDC_WLE_PLATE, m_hWnd);
  m_edtRemark.SubclassDlgItem(IDC_WLE_REMARK, m_hWnd);
  m_cmbKind.SubclassDlgItem(IDC_WLE_KIND, m_hWnd);
  m_cmbColour.SubclassDlgItem(IDC_WLE_COLOUR, m_hWnd);
  m_cmbTable.SubclassDlgItem(IDC_WLE_TABLE, m_hWnd);
  for (const wchar_t* name : wl::kPlateKinds) m_cmbKind.AddString(name);
  for (const wchar_t* name : wl::kBodyColours) m_cmbColour.AddString(name);
  m_nKind = 0;
  m_nColour = 0;
  // The table name split off here is the one FillTableCombo looks for.
  wl::SplitRemark(m_strRemarkPreset, m_strRemark, m_strTableName);
  // Fills m_nHeader and m_tables, which OnSchedule writes back to the same file.
  sched::ReadFile(ScheduleFilePath(), m_nHeader, m_tables);
  FillTableCombo();
  if (m_pEntry->index != 0 && m_bFromRead) {
    // A code no choice fits shows no choice, and goes back as read.
    m_nColour = m_nColourPreset;
    m_nKind = m_nKindPreset;
  } else if (m_pEntry->index != 0) {
    if (m_nColourPreset >= 0 && m_nColourPreset <= 9) m_nColour = m_nColourPreset;
    if (m_nKindPreset >= 0 && m_nKindPreset <= 19) m_nKind = m_nKindPreset;
  } else {
    m_nEnabled = BST_CHECKED;
    m_nUsePeriods = BST_UNCHECKED;
    m_nBlacklist = BST_UNCHECKED;
    m_nKind = 1;  // "蓝牌"
  }
  // Keeps the EN_CHANGE notifications raised by UpdateData(FALSE) away from the plate and remark
  // filters.
  m_bUpdating = true;
  UpdateData(FALSE);
  m_bUpdating = false;
  // These are the days as first shown; DayChanged compares the pickers against them in OnOK.
  m_fromGiven = m_validFrom;
  m_untilGiven = m_validUntil;
  NoteShown(IDC_WLE_PLATE);
  NoteShown(IDC_WLE_REMARK);
  NoteShown(IDC_WLE_TABLE);
  m_btnOk.SubclassDlgItem(IDOK, m_hWnd);
  m_btnCancel.SubclassDlgItem(IDCANCEL, m_hWnd);
  m_btnSchedule.SubclassDlgItem(IDC_WLE_SCHEDULE, m_hWnd);
  SetButtonColors(m_btnOk);
  SetButtonColors(m_btnCancel);
  SetButtonColors(m_btnSchedule);
  return TRUE;
}

void CAddWhiteListPage::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(IDC_WLE_PLATE, m_strPlate);
  dx.Text(IDC_WLE_REMARK, m_strRemark);
  dx.Check(IDC_WLE_ENABLED, m_nEnabled);
  dx.Check(IDC_WLE_USEPERIODS, m_nUsePeriods);
  dx.Check(IDC_WLE_BLACKLIST, m_nBlacklist);
  dx.CBIndex(IDC_WLE_KIND, m_nKind);
  dx.CBIndex(IDC_WLE_COLOUR, m_nColour);
  dx.DateTime(IDC_WLE_FROM, m_validFrom);
  dx.DateTime(IDC_WLE_UNTIL, m_validUntil);
}

HBRUSH CAddWhiteListPage::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  if (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC || type == CTLCOLOR_BTN) {
    ::SetBkMode(dc, TRANSPARENT);
    return m_brushBk.Get();
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}

int CAddWhiteListPage::Box(const std::wstring& text, UINT type) const { return MessageBox(text, L"提示", type); }

// Outside an entry read from the camera, every day counts as changed, so a new entry always writes
// both validity days. A picker without a valid time also counts as changed. Only year, month and
// day are compared, because OnOK supplies the times itself.
bool CAddWhiteListPage::DayChanged(int id, const SYSTEMTIME& given) const {
  if (!m_bFromRead) return true;
  SYSTEMTIME shown{};
  if (::SendMessageW(GetDlgItem(id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)) != GDT_VALID) return true;
  return shown.wYear != given.wYear || shown.wMonth != given.wMonth || shown.wDay != given.wDay;
}

// Selects the first table whose name matches m_strTableName. With duplicate names only the first
// is selected, and with no match nothing is.
void CAddWhiteListPage::FillTableCombo() {
  m_cmbTable.ResetContent();
  int selected = -1;
  for (const SCHEDULE_TABLE& t : m_tables) {
    const std::wstring name = sched::NameOf(t);
    const int at = m_cmbTable.AddString(name.c_str());
    if (selected < 0 && !m_strTableName.empty() && name == m_strTableName) selected = at;
  }
  m_cmbTable.SetCurSel(selected);
}

bool CAddWhiteListPage::OnCommand(UINT id, UINT code, HWND ctl) {
  if (m_bUpdating) return ui::Dialog::OnCommand(id, code, ctl);
  if (id == IDC_WLE_PLATE && code == EN_CHANGE) {
    OnPlateChange();
    return true;
  }
  if (id == IDC_WLE_REMARK && code == EN_CHANGE) {
    OnRemarkChange();
    return true;
  }
  if (id == IDC_WLE_SCHEDULE && code == BN_CLICKED) {
    OnSchedule();
    return true;
  }
  return ui::Dialog::OnCommand(id, code, ctl);
}

// EM_GETSEL fills only the selection end, taken before filtering. After the rewrite the caret
// returns to that offset, clamped to the new length: an end of 6 in a text filtered down to 4
// characters puts the caret at 4. Text the filter leaves unchanged returns early, so the filter's
// own write does not run it again.
void CAddWhiteListPage::OnPlateChange() {
  std::wstring text = GetDlgItemText(IDC_WLE_PLATE);
  DWORD end = 0;
  m_edtPlate.SendMessage(EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
  std::wstring cleaned = text;
  FilterPlateInput(cleaned);
  if (cleaned == text) return;
  m_bUpdating = true;
  SetDlgItemText(IDC_WLE_PLATE, cleaned);
  m_bUpdating = false;
  const int caret = static_cast<int>(end > cleaned.size() ? cleaned.size() : end);
  m_edtPlate.SetSel(caret, caret);
}

void CAddWhiteListPage::OnRemarkChange() {
  std::wstring text = GetDlgItemText(IDC_WLE_REMARK);
  std::wstring cleaned;
  for (wchar_t c : text)
    if (c != L'#') cleaned += c;
  bool changed = cleaned != text;
  // At 15 characters or more, the text without '#' is shown first and the warning box appears.
  // Only after that is the text cut to 14 and written again, so 16 typed characters end as the
  // first 14.
  if (cleaned.size() >= 15) {
    m_bUpdating = true;
    SetDlgItemText(IDC_WLE_REMARK, cleaned);
    m_bUpdating = false;
    Box(L"输入最多不能超过14个字符！", MB_OK);
    cleaned.resize(14);
    changed = true;
  }
  if (!changed) return;
  m_bUpdating = true;
  SetDlgItemText(IDC_WLE_REMARK, cleaned);
  m_bUpdating = false;
  m_edtRemark.SetSel(static_cast<int>(cleaned.size()), static_cast<int>(cleaned.size()));
}

namespace {

// The tables of `name`, in list order: what an entry using that name gets.
std::vector<SCHEDULE_TABLE> TablesNamed(const std::vector<SCHEDULE_TABLE>& tables, const std::wstring& name) {
  std::vector<SCHEDULE_TABLE> out;
  for (const SCHEDULE_TABLE& t : tables)
    if (sched::NameOf(t) == name) out.push_back(t);
  return out;
}

// Compares bytewise and in order, so the same tables listed in a different order count as
// different.
bool SameTables(const std::vector<SCHEDULE_TABLE>& a, const std::vector<SCHEDULE_TABLE>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace

// A copy is taken before the nested dialog changes m_tables in place. Each name present before
// whose tables differ afterwards is added to m_editedTables once. Names that were only added in
// the dialog are not recorded.
void CAddWhiteListPage::OnSchedule() {
  const std::vector<SCHEDULE_TABLE> before = m_tables;
  {
    CScheduleConfig dialog(&m_tables);
    dialog.DoModal(m_hWnd);
  }
  for (const SCHEDULE_TABLE& t : before) {
    const std::wstring name = sched::NameOf(t);
    if (std::find(m_editedTables.begin(), m_editedTables.end(), name) == m_editedTables.end() &&
        !SameTables(TablesNamed(before, name), TablesNamed(m_tables, name)))
      m_editedTables.push_back(name);
  }
  // The file is written even when nothing changed. On failure the edited tables stay in memory and
  // are still used by this dialog.
  if (!sched::WriteFile(ScheduleFilePath(), m_nHeader, m_tables)) Box(L"时间表保存失败！");
  // The selected name is taken before refilling, so the same name is selected again if it still
  // exists.
  const int sel = m_cmbTable.GetCurSel();
  if (sel >= 0) m_strTableName = m_cmbTable.GetLBText(sel);
  FillTableCombo();
}

// usePeriods is set before the selection is checked. Each table with the chosen name adds its
// periods of non-zero length in list order until kPeriodCount slots are used, and the rest are
// dropped. Two tables of three periods each fill slots 0..5.
void CAddWhiteListPage::FillPeriodsFromTable() {
  m_pEntry->usePeriods = 1;
  const int sel = m_cmbTable.GetCurSel();
  if (sel < 0) return;
  const std::wstring name = m_cmbTable.GetLBText(sel);
  // Every table of that name, in list order, fills the periods in turn.
  LPR_WHITELIST_ENTRY collected;
  std::memset(&collected, 0, sizeof(collected));
  int used = 0;
  for (const SCHEDULE_TABLE& t : m_tables) {
    if (sched::NameOf(t) != name) continue;
    LPR_WHITELIST_ENTRY part;
    std::memset(&part, 0, sizeof(part));
    sched::FillPeriods(t, part);
    for (const auto& p : part.periods)
      if (p.length != 0 && used < wl::kPeriodCount) collected.periods[used++] = p;
  }
  std::memcpy(m_pEntry->periods, collected.periods, sizeof(collected.periods));
}

// Every check runs before the first write to the entry, so a refusal leaves *m_pEntry as it was
// and keeps the dialog open.
void CAddWhiteListPage::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A change of an entry read checks and writes only what the operator
  // changed; the rest goes back as read.
  const bool plateChanged = Changed(IDC_WLE_PLATE);
  if (plateChanged) {
    const wl::PlateCheck check = wl::CheckPlate(m_strPlate);
    if (check != wl::PlateCheck::Ok) {
      Box(wl::PlateCheckMessage(check));
      return;
    }
  }
  const bool usePeriods = m_nUsePeriods == BST_CHECKED;
  const int sel = m_cmbTable.GetCurSel();
  // A table edited in "时间表" is a change of the entry that uses it, also
  // with the same table still selected.
  const bool tableEdited = usePeriods && sel >= 0 &&
                           std::find(m_editedTables.begin(), m_editedTables.end(), m_cmbTable.GetLBText(sel)) !=
                               m_editedTables.end();
  const bool periodsChanged = Changed(IDC_WLE_USEPERIODS) || Changed(IDC_WLE_TABLE) || tableEdited;
  // Turning periods off also counts as a change, but it needs no table, since usePeriods is then
  // false.
  if (periodsChanged && usePeriods && sel < 0) {
    Box(L"请先选择时间段！");
    return;
  }
  // A remark or table name with a character the camera's code page lacks
  // would go out cut before it.
  if ((Changed(IDC_WLE_REMARK) || periodsChanged) &&
      (!HasAnsiForm(m_strRemark) || (usePeriods && sel >= 0 && !HasAnsiForm(m_cmbTable.GetLBText(sel))))) {
    Box(kTextWithoutAnsiForm);
    return;
  }
  // Validity days: both must fit the record, and the last may not come
  // before the first.
  LPR_WHITELIST_ENTRY& e = *m_pEntry;
  // from and until start as the stored values, so only a changed day is converted. The order check
  // still runs when only one day changed, comparing it against the other day's stored value.
  const bool fromChanged = DayChanged(IDC_WLE_FROM, m_fromGiven);
  const bool untilChanged = DayChanged(IDC_WLE_UNTIL, m_untilGiven);
  int32_t from = e.validFrom, until = e.validUntil;
  // The start is taken at 00:00:00 and the end at 23:59:59. So choosing the same day for both
  // gives a start earlier than the end.
  if ((fromChanged && !wl::LocalToStored(DayOf(m_validFrom, 0, 0, 0), wl::kValidityShift, from)) ||
      (untilChanged && !wl::LocalToStored(DayOf(m_validUntil, 23, 59, 59), wl::kValidityShift, until))) {
    Box(L"日期超出范围，请重新选择！");
    return;
  }
  if ((fromChanged || untilChanged) && !wl::ValidityInOrder(from, until)) {
    Box(L"过期时间不能早于生效时间！");
    return;
  }
  if (plateChanged) WideToField(e.plate, m_strPlate, 8);
  if (Changed(IDC_WLE_REMARK) || periodsChanged) {
    // With the periods as read (no table of theirs listed here), the name
    // of the table read stays with the remark.
    const std::wstring table = !usePeriods ? std::wstring() : sel >= 0 ? m_cmbTable.GetLBText(sel) : m_strTableName;
    wl::BuildRemark(m_strRemark, table, usePeriods && !table.empty(), e.remark);
  }
  // A combo with no selection (-1) stores 0.
  if (Changed(IDC_WLE_KIND)) e.plateType = m_nKind < 0 ? 0 : m_nKind;
  if (Changed(IDC_WLE_COLOUR)) e.bodyColour = m_nColour < 0 ? 0 : m_nColour;
  if (Changed(IDC_WLE_ENABLED)) e.enabled = m_nEnabled == BST_CHECKED ? 1 : 0;
  if (Changed(IDC_WLE_BLACKLIST)) e.blacklist = m_nBlacklist == BST_CHECKED ? 1 : 0;
  // The periods are cleared first so that turning them off leaves none. FillPeriodsFromTable then
  // sets usePeriods to 1 again.
  if (periodsChanged) {
    e.usePeriods = 0;
    std::memset(e.periods, 0, sizeof(e.periods));
    if (usePeriods) FillPeriodsFromTable();
  }
  // Both days are always assigned, but an unchanged day is assigned its own stored value.
  e.validFrom = from;
  e.validUntil = until;
  // createTime is refreshed on every OK and clamped to INT32_MAX so the count fits the 32-bit
  // field.
  const long long now = static_cast<long long>(::time(nullptr));
  e.createTime = now > INT32_MAX ? INT32_MAX : static_cast<int32_t>(now);
  // Shows the final values without letting the filters run on them, then closes the dialog.
  m_bUpdating = true;
  UpdateData(FALSE);
  m_bUpdating = false;
  EndDialog(IDOK);
}
