/*
 * Two list pages, the plate filter and the plate remapping, share CPlateListPage for the list
 * control, the enable box, the delete and clear buttons and input cleaning. Each row carries the
 * record slot it was read from as list user data, so a save can send rows read in their own slot's
 * bytes and tell added rows apart. Every add, delete, clear or enable click sends the whole list
 * at once through Save, which each page builds from its columns and passes to SendList with its
 * record type. These clicks are refused while the page's last read failed.
 */
#include "PlateListPages.h"

#include <cstring>

#include "IoPageLook.h"
#include "TextHelpers.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"

// ---- Shared list behaviour -----------------------------------------------------

CPlateListPage::CPlateListPage(UINT templateId, int listId, int deleteId, int clearId, int enableId, int tipId,
                               int tipGroupId)
    : CIoRecordPage(templateId, Hook::WhileEditing),
      m_listId(listId),
      m_deleteId(deleteId),
      m_clearId(clearId),
      m_enableId(enableId),
      m_tipId(tipId),
      m_tipGroupId(tipGroupId) {}

// Delete starts disabled; SetSelectedRow enables it only while a row is selected.
BOOL CPlateListPage::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  m_list.SubclassDlgItem(m_listId, m_hWnd);
  m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
  m_list.SetColumnHeader(Columns());
  SetListColours(m_list);
  m_font.Reset(ui::CreateUiFont(20, FW_NORMAL));
  SetItemsFont(m_hWnd, {m_listId, m_tipId, m_tipGroupId}, m_font);
  ColorButtons({AddId(), m_deleteId, m_clearId});
  EnableItem(m_deleteId, false);
  SetDlgItemText(m_tipId, TipText());
  return TRUE;
}

// The fields are reset even before the dialog exists; the controls only once it does.
void CPlateListPage::ResetForNewConnection() {
  CIoRecordPage::ResetForNewConnection();
  m_selectedRow = -1;
  m_readEnable = 0;
  if (!m_hWnd) return;
  EmptyList();
  CheckDlgButton(m_enableId, BST_UNCHECKED);
  EnableItem(m_clearId, false);
}

// Column 0 holds the row number, so the texts sit in column 1 and, for remapping, column 2.
std::vector<std::wstring> CPlateListPage::Column(int column) const {
  std::vector<std::wstring> texts;
  for (int i = 0; i < m_list.GetItemCount(); ++i) texts.push_back(m_list.GetItemText(i, column));
  return texts;
}

// User data holds slot + 1, so a row without data (0) reads as -1, an added row; slot 3 is stored
// as 4.
int CPlateListPage::SlotOf(int row) const {
  return static_cast<int>(reinterpret_cast<intptr_t>(m_list.GetItemUserData(row))) - 1;
}

void CPlateListPage::AppendRow(const std::vector<std::wstring>& cells, int slot) {
  const int row = m_list.InsertItem(m_list.GetItemCount(), L"");
  if (row < 0) return;
  // Stored one higher so that 0 stands for a row with no slot.
  m_list.SetItemUserData(row, reinterpret_cast<void*>(static_cast<intptr_t>(slot + 1)));
  for (size_t c = 0; c < cells.size(); ++c) m_list.SetItemText(row, static_cast<int>(c) + 1, cells[c].c_str());
  // PaintRow covers the number column too, hence cells + 1.
  PaintRow(m_list, row, static_cast<int>(cells.size()) + 1);
  Renumber();
}

void CPlateListPage::Renumber() {
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemText(i, 0, std::to_wstring(i + 1).c_str());
}

void CPlateListPage::EmptyList() {
  m_list.DeleteAllItems();
  SetSelectedRow(-1);
}

void CPlateListPage::SetSelectedRow(int row) {
  m_selectedRow = row;
  EnableItem(m_deleteId, row >= 0);
}

void CPlateListPage::CleanPlateEdit(int id) const {
  HWND edit = ::GetDlgItem(m_hWnd, id);
  const std::wstring before = GetDlgItemText(id);
  std::wstring text = before;
  FilterPlateInput(text);
  // Setting the text raises EN_CHANGE again; the second pass finds nothing to clean and returns
  // here, ending the loop.
  if (text == before) return;
  DWORD end = 0;
  ::SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
  const DWORD removed = static_cast<DWORD>(before.size() - text.size());
  // The caret moves left by the number of characters removed, never below 0: caret 5 with 2
  // removed lands on 3.
  const DWORD caret = end > removed ? end - removed : 0;
  SetDlgItemText(id, text);
  ::SendMessageW(edit, EM_SETSEL, caret, caret);
}

void CPlateListPage::ShowEnable(int32_t enable) {
  // The value read is kept so that EnableToSave can send it back while the box is untouched.
  m_readEnable = enable;
  ShowCheck(m_enableId, enable);
}

int32_t CPlateListPage::EnableToSave() const {
  int32_t enable = m_readEnable;
  // A read of 2 shows unchecked and goes back as 2 unless the box was clicked, which sends 1 or 0.
  LayCheck(m_enableId, enable);
  return enable;
}

// After a save rows fill the slots from the first in list order, so row i now stands for slot i
// (stored as i + 1).
void CPlateListPage::MarkRowsSaved() {
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    m_list.SetItemUserData(i, reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
}

void CPlateListPage::ReportSave(const wchar_t* prefix, bool ok) const {
  Status(std::wstring(prefix) + (ok ? L"成功!" : L"失败!"));
  // Clear all is usable only while the list has rows.
  EnableItem(m_clearId, m_list.GetItemCount() > 0);
}

bool CPlateListPage::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code == BN_CLICKED) {
    const int item = static_cast<int>(id);
    // The enable box counts as a list change because its click sends the list at once.
    const bool changesList = item == AddId() || item == m_deleteId || item == m_clearId || item == m_enableId;
    if (changesList && !SaveAllowed()) {
      // The check box keeps the state the failed read left.
      if (item == m_enableId) CheckDlgButton(m_enableId, BST_UNCHECKED);
      return true;
    }
    if (item == AddId()) {
      OnAdd();
      return true;
    }
    if (item == m_deleteId) {
      OnDelete();
      return true;
    }
    if (item == m_clearId) {
      OnClearAll();
      return true;
    }
    if (item == m_enableId) {
      Save(EnablePrefix(Enabled()));
      return true;
    }
  }
  return CIoRecordPage::OnCommand(id, code, ctl);
}

bool CPlateListPage::OnNotify(NMHDR* nm, LRESULT& result) {
  if (static_cast<int>(nm->idFrom) == m_listId && nm->code == NM_CLICK) {
    // GetNextItem returns -1 when the click leaves no row selected, which disables delete.
    SetSelectedRow(m_list.GetNextItem(-1, LVNI_SELECTED));
    result = 0;
    return true;
  }
  return CIoRecordPage::OnNotify(nm, result);
}

void CPlateListPage::OnDelete() {
  // A stale index only clears the selection.
  if (m_selectedRow < 0 || m_selectedRow >= m_list.GetItemCount()) {
    SetSelectedRow(-1);
    return;
  }
  m_list.DeleteItem(m_selectedRow);
  // Rows are renumbered by position before the whole list is sent.
  Renumber();
  SetSelectedRow(-1);
  Save(DeletePrefix());
}

void CPlateListPage::OnClearAll() {
  if (Box(L"确定全部删除？", L"提示", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  // Both pages forget the selection with the rows: no later delete acts on
  // a row that is gone. The switch goes off with the list.
  EmptyList();
  CheckDlgButton(m_enableId, BST_UNCHECKED);
  // Zeroing the remembered value makes EnableToSave send 0 even though the box itself counts as
  // untouched.
  m_readEnable = 0;
  Save(DeletePrefix());
}

// ---- Plate filter ----------------------------------------------------------------

CDlgPlateFilter::CDlgPlateFilter()
    : CPlateListPage(IDD_IO_PLATEFILTER, IDC_FLT_LIST, IDC_FLT_DELETE, IDC_FLT_CLEAR, IDC_FLT_ENABLE, IDC_FLT_TIP,
                     IDC_FLT_TIPGROUP) {}

int CDlgPlateFilter::AddId() const { return IDC_FLT_ADD; }

bool CDlgPlateFilter::IsHookedEdit(int id) const { return id == IDC_FLT_TEXT; }

const wchar_t* CDlgPlateFilter::TipText() const {
  return L"    车牌过滤主要针对某些现场安装环境容易产生误识别的现象。\n"
         L"    比如：护栏、减速带等。因其特殊的成像纹路，容易导致误识别成“粤DLLLLL”、“粤B11111”等。"
         L"通过“开启过滤”输入连续的“LLLL”、“1111”，摄像机会根据添加的过滤规则，屏蔽掉此类车牌的输出。";
}

void CDlgPlateFilter::LoadPlateFilter() {
  // Cleared before the read so that a failed read shows an empty list and an unchecked box.
  CheckDlgButton(IDC_FLT_ENABLE, BST_UNCHECKED);
  EmptyList();
  LPR_PLATE_FILTER rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetPlateFilter(Handle(), &rec) == 1;
  NoteRead(ok);
  if (ok) {
    m_read = rec;
    ShowEnable(rec.enable);
    for (const FilterSlot& s : PlateFilterRows(rec)) {
      AppendRow({s.text}, s.slot);
      m_list.SetItemText(m_list.GetItemCount() - 1, 0, std::to_wstring(s.slot + 1).c_str());
    }
  }
  EnableItem(IDC_FLT_CLEAR, m_list.GetItemCount() > 0);
}

bool CDlgPlateFilter::OnCommand(UINT id, UINT code, HWND ctl) {
  // Each change of the text edit cleans its input at once.
  if (id == IDC_FLT_TEXT && code == EN_CHANGE) {
    CleanPlateEdit(IDC_FLT_TEXT);
    return true;
  }
  return CPlateListPage::OnCommand(id, code, ctl);
}

void CDlgPlateFilter::OnAdd() {
  const std::wstring text = GetDlgItemText(IDC_FLT_TEXT);
  // Checked against the texts already listed in column 1.
  if (const wchar_t* refusal = FilterAddRefusal(text, Column(1))) {
    Box(refusal, L"提示", MB_OK);
    return;
  }
  // The new row has no slot; Save sends the list straight away.
  AppendRow({text});
  Save(L"添加过滤");
  // The edit is emptied after the send, whatever its outcome.
  SetDlgItemText(IDC_FLT_TEXT, L"");
}

void CDlgPlateFilter::ResetForNewConnection() {
  CPlateListPage::ResetForNewConnection();
  m_read = LPR_PLATE_FILTER{};
}

void CDlgPlateFilter::Save(const wchar_t* prefix) {
  std::vector<FilterSlot> rows;
  const auto texts = Column(1);
  // Each text goes with the slot it was read from, or -1 for a row added since.
  for (size_t i = 0; i < texts.size(); ++i) rows.push_back({SlotOf(static_cast<int>(i)), texts[i]});
  // The sender reports success only for a reply of 1.
  SendList(prefix, m_read, rows, PlateFilterToSave,
           [this](const LPR_PLATE_FILTER& rec) { return JxLPRClient_SetPlateFilter(Handle(), &rec) == 1; });
}

// ---- Plate remapping -----------------------------------------------------------

CDlgPlatereMap::CDlgPlatereMap()
    : CPlateListPage(IDD_IO_PLATEMAP, IDC_MAP_LIST, IDC_MAP_DELETE, IDC_MAP_CLEAR, IDC_MAP_ENABLE, IDC_MAP_TIP,
                     IDC_MAP_TIPGROUP) {}

int CDlgPlatereMap::AddId() const { return IDC_MAP_ADD; }

bool CDlgPlatereMap::IsHookedEdit(int id) const { return id == IDC_MAP_RECOGNISED || id == IDC_MAP_OUTPUT; }

const wchar_t* CDlgPlatereMap::TipText() const {
  return L"车牌映射规则是针对个别车牌由于污损导致某一位或几位容易识别错误的一类现象，作特殊处理。\n"
         L"比如固定车【粤B1234F】的最后一位经常识别错，被识别成【粤B1234E】，通过在识别结果中输入“粤B1234E”，"
         L"映射结果中输入“粤B1234F”，即可有效的处理此类问题。";
}

void CDlgPlatereMap::OnShowWindow(BOOL show, UINT status) {
  CPlateListPage::OnShowWindow(show, status);
  // The page drops its message hook whenever it is hidden.
  if (!show) RemoveMessageHook();
}

void CDlgPlatereMap::LoadPlatereMap() {
  CheckDlgButton(IDC_MAP_ENABLE, BST_UNCHECKED);
  EmptyList();
  LPR_PLATE_REMAP rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetPlatereMap(Handle(), &rec) == 1;
  NoteRead(ok);
  if (ok) {
    m_read = rec;
    ShowEnable(rec.enable);
    for (const RemapSlot& s : PlateRemapRows(rec)) {
      AppendRow({s.row.recognised, s.row.output}, s.slot);
      m_list.SetItemText(m_list.GetItemCount() - 1, 0, std::to_wstring(s.slot + 1).c_str());
    }
  }
  EnableItem(IDC_MAP_CLEAR, m_list.GetItemCount() > 0);
}

bool CDlgPlatereMap::OnCommand(UINT id, UINT code, HWND ctl) {
  // Both edits are cleaned as they change.
  if ((id == IDC_MAP_RECOGNISED || id == IDC_MAP_OUTPUT) && code == EN_CHANGE) {
    CleanPlateEdit(static_cast<int>(id));
    return true;
  }
  return CPlateListPage::OnCommand(id, code, ctl);
}

void CDlgPlatereMap::OnAdd() {
  const std::wstring recognised = GetDlgItemText(IDC_MAP_RECOGNISED);
  const std::wstring output = GetDlgItemText(IDC_MAP_OUTPUT);
  // Only the recognised column is checked against, so outputs may repeat.
  if (const wchar_t* refusal = RemapAddRefusal(recognised, output, Column(1))) {
    Box(refusal, L"提示", MB_OK);
    return;
  }
  // Unlike the filter page, the edits keep their texts after the add.
  AppendRow({recognised, output});
  Save(L"添加映射");
}

void CDlgPlatereMap::ResetForNewConnection() {
  CPlateListPage::ResetForNewConnection();
  m_read = LPR_PLATE_REMAP{};
}

void CDlgPlatereMap::Save(const wchar_t* prefix) {
  std::vector<RemapSlot> rows;
  const auto recognised = Column(1), output = Column(2);
  for (size_t i = 0; i < recognised.size(); ++i)
    rows.push_back({SlotOf(static_cast<int>(i)), {recognised[i], output[i]}});
  SendList(prefix, m_read, rows, PlateRemapToSave,
           [this](const LPR_PLATE_REMAP& rec) { return JxLPRClient_SetPlatereMap(Handle(), &rec) == 1; });
}
