/*
 * Wraps a list view in report mode in which every row carries a heap REPORT_ROW_DATA in its item
 * data: the page's pointer plus one text and one background colour per column, read back during
 * custom draw. Rows added through InsertItem get that record, and DeleteAllItems or FreeAllRows
 * free it, so the colour vectors follow the column layout. A header click copies every row out,
 * stable-sorts the copies with CompareCells and writes them back with their item data. A single
 * hidden edit child is the cell editor: StartEdit places it over a cell, and EndEdit writes its
 * text back and tells the parent.
 */
#include "ReportCtrl.h"

#include <oleauto.h>

#include <algorithm>
#include <cwchar>

#include "TextHelpers.h"

namespace {

// Strips only blanks and tabs at both ends; a text of nothing but these gives an empty string.
std::wstring Trim(const std::wstring& s) {
  size_t b = s.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return std::wstring();
  size_t e = s.find_last_not_of(L" \t");
  return s.substr(b, e - b + 1);
}

// Keeps empty parts, so "a;;b" gives "a", "", "b" and an empty text gives one empty part; callers
// can therefore always read element 0.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t delim) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t hit = text.find(delim, start);
    parts.push_back(text.substr(start, hit == std::wstring::npos ? std::wstring::npos : hit - start));
    if (hit == std::wstring::npos) break;
    start = hit + 1;
  }
  return parts;
}

// True only when the whole text is read in base 16 (wcstoul also takes leading blanks, a sign and
// a 0x prefix), so "ff" reads 255 and "12" reads 18; texts of digits alone keep their decimal
// order, and words made only of the letters a to f also read as numbers here.
bool ParseHex(const std::wstring& s, unsigned long& out) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  out = wcstoul(s.c_str(), &end, 16);
  return end && *end == L'\0' && end != s.c_str();
}

// Accepts a decimal or floating text with one optional trailing percent sign, so "12.5%" reads
// 12.5; any other trailing character fails the parse.
bool ParseNumber(const std::wstring& s, double& out) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  out = wcstod(s.c_str(), &end);
  if (!end || end == s.c_str()) return false;
  if (*end == L'%') ++end;
  return *end == L'\0';
}

// The OLE automation parser reads the text as a date or time in the user's locale; a DATE compares
// as a plain double.
bool ParseDate(const std::wstring& s, DATE& out) {
  return SUCCEEDED(::VarDateFromStr(const_cast<wchar_t*>(s.c_str()), LOCALE_USER_DEFAULT, 0, &out));
}

}  // namespace

CReportCtrl::CReportCtrl() = default;

// Row records can only be reached through the window's items, so they are freed only while the
// window still exists.
CReportCtrl::~CReportCtrl() {
  if (m_hWnd) FreeAllRows();
}

// Forces report view with scroll bars and removes label editing and LVS_NOSCROLL; full-row
// selection and sub-item images are added, and the other extended styles stay.
void CReportCtrl::PreSubclassWindow() {
  ModifyStyle(LVS_TYPEMASK | LVS_EDITLABELS | LVS_NOSCROLL, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | LVS_REPORT);
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
}

// The item data of an in-range row, read as its REPORT_ROW_DATA; null for a row outside the list
// or one whose record was never allocated.
REPORT_ROW_DATA* CReportCtrl::RowData(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return reinterpret_cast<REPORT_ROW_DATA*>(GetItemData(row));
}

BOOL CReportCtrl::SetColumnHeader(const std::wstring& text) {
  // Any open edit is committed and every row is deleted before the columns are rebuilt, so no row
  // keeps colour vectors from the old layout.
  EndEdit(TRUE);
  DeleteAllItems();
  while (GetColumnCount() > 0) DeleteColumn(0);
  int made = 0;
  for (const std::wstring& desc : Split(text, L';')) {
    if (Trim(desc).empty()) continue;
    std::vector<std::wstring> f = Split(desc, L',');
    std::wstring name = f[0];
    // Example: "Name,120,1;Size" gives Name, 120 pixels wide and centred, then Size, 100 wide and
    // left-aligned, because a missing or blank width means 100 and a missing format means 0; the
    // name itself is not trimmed.
    int width = f.size() > 1 && !Trim(f[1]).empty() ? _wtoi(f[1].c_str()) : 100;
    int format = f.size() > 2 ? _wtoi(f[2].c_str()) : 0;
    int fmt = format == 1 ? LVCFMT_CENTER : format == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    int col = GetColumnCount();
    // A column the list view refuses is skipped and not counted; UpdateColumnColors finds no rows
    // here, since they were deleted above.
    if (InsertColumn(col, name.c_str(), fmt, width) < 0) continue;
    UpdateColumnColors(col, TRUE);
    ++made;
  }
  return made > 0;
}

int CReportCtrl::InsertItem(int row, const wchar_t* text) {
  EndEdit(TRUE);
  // A new row breaks any earlier order, so the sort state is cleared and the next header click
  // sorts ascending.
  ResetSort();
  int index = ui::ListView::InsertItem(row, text);
  // The record goes to the index the list view chose, which may differ from `row`.
  if (index >= 0) AllocItemData(index);
  return index;
}

int CReportCtrl::DeleteAllItems() {
  EndEdit(FALSE);
  int count = GetItemCount();
  // Redraw is suspended while each row's record is freed and the items are removed, so the list is
  // not repainted row by row.
  SetRedraw(FALSE);
  FreeAllRows();
  SetRedraw(TRUE);
  return count;
}

void CReportCtrl::FreeAllRows() {
  // Records are freed before the items go, since their pointers can no longer be reached after
  // ui::ListView::DeleteAllItems.
  int count = GetItemCount();
  for (int i = 0; i < count; ++i) FreeItemData(i);
  ui::ListView::DeleteAllItems();
}

BOOL CReportCtrl::SetItemText(int row, int column, const wchar_t* text) {
  EndEdit(TRUE);
  ResetSort();
  // A changed cell may break the order, so the sort state is cleared as in InsertItem.
  return ui::ListView::SetItemText(row, column, text);
}

BOOL CReportCtrl::SetItemNumber(int row, int column, unsigned int value) {
  wchar_t buf[16];
  swprintf(buf, 16, L"%u", value);
  return SetItemText(row, column, buf);
}

BOOL CReportCtrl::AllocItemData(int row) {
  if (row < 0 || row >= GetItemCount()) return FALSE;
  FreeItemData(row);  // a row holds one record at a time
  auto* data = new REPORT_ROW_DATA;
  // One entry per current column, filled with the system window-text and window colours, which the
  // getters also return for cells without an entry.
  size_t cols = static_cast<size_t>(std::max(GetColumnCount(), 0));
  data->textColors.assign(cols, ::GetSysColor(COLOR_WINDOWTEXT));
  data->bkColors.assign(cols, ::GetSysColor(COLOR_WINDOW));
  return SetItemData(row, reinterpret_cast<LPARAM>(data));
}

void CReportCtrl::FreeItemData(int row) {
  REPORT_ROW_DATA* data = RowData(row);
  if (!data) return;
  // The item data is cleared before the record is deleted, so RowData never hands out a freed
  // pointer.
  SetItemData(row, 0);
  delete data;
}

void CReportCtrl::UpdateColumnColors(int column, BOOL insert) {
  // Keeps each row's colour vectors in step with a column inserted or removed at `column`; a
  // negative column changes nothing.
  int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    REPORT_ROW_DATA* d = RowData(i);
    if (!d || column < 0) continue;
    size_t c = static_cast<size_t>(column);
    if (insert) {
      // An insert past the end appends: a row with two colours and column 5 gets its new entry at
      // index 2.
      c = std::min(c, d->textColors.size());
      d->textColors.insert(d->textColors.begin() + static_cast<long>(c), ::GetSysColor(COLOR_WINDOWTEXT));
      d->bkColors.insert(d->bkColors.begin() + static_cast<long>(c), ::GetSysColor(COLOR_WINDOW));
    } else if (c < d->textColors.size()) {
      d->textColors.erase(d->textColors.begin() + static_cast<long>(c));
      d->bkColors.erase(d->bkColors.begin() + static_cast<long>(c));
    }
  }
}

void CReportCtrl::FillRowColors(int row, std::vector<COLORREF> REPORT_ROW_DATA::*colors, COLORREF color) {
  int count = GetItemCount();
  int first = row, last = row;
  // A row outside the list selects every row: with 4 rows, row -1 fills rows 0 to 3; an empty list
  // gives first 0 and last -1, so the loop does not run.
  if (row < 0 || row >= count) {
    first = 0;
    last = count - 1;
  }
  for (int i = first; i <= last; ++i)
    if (REPORT_ROW_DATA* d = RowData(i)) std::fill((d->*colors).begin(), (d->*colors).end(), color);
}

// Only the row is read: every cell of the row gets the colour, which shows at the next custom
// draw.
void CReportCtrl::SetItemTextColor(int row, int, COLORREF color, BOOL) {
  FillRowColors(row, &REPORT_ROW_DATA::textColors, color);
}

void CReportCtrl::SetItemBkColor(int row, int, COLORREF color, BOOL) {
  FillRowColors(row, &REPORT_ROW_DATA::bkColors, color);
}

// Falls back to the system colour for a row without a record or a column past its vector.
COLORREF CReportCtrl::GetItemTextColor(int row, int column) const {
  REPORT_ROW_DATA* d = RowData(row);
  return d && column >= 0 && static_cast<size_t>(column) < d->textColors.size() ? d->textColors[column]
                                                                                : ::GetSysColor(COLOR_WINDOWTEXT);
}

COLORREF CReportCtrl::GetItemBkColor(int row, int column) const {
  REPORT_ROW_DATA* d = RowData(row);
  return d && column >= 0 && static_cast<size_t>(column) < d->bkColors.size() ? d->bkColors[column]
                                                                              : ::GetSysColor(COLOR_WINDOW);
}

// The page's pointer is only stored; freeing a row's record leaves what it points to alone.
void* CReportCtrl::GetItemUserData(int row) const {
  REPORT_ROW_DATA* d = RowData(row);
  return d ? d->pUserData : nullptr;
}

BOOL CReportCtrl::SetItemUserData(int row, void* data) {
  REPORT_ROW_DATA* d = RowData(row);
  if (!d) return FALSE;
  d->pUserData = data;
  return TRUE;
}

// Tries the readings in a fixed order, each only when both cells pass it: base 16, then decimal
// with optional percent, then date, then text; "10" and "9" compare as 16 and 9, while "1.5" and
// "10" fall to the decimal reading.
int CReportCtrl::CompareCells(const std::wstring& a, const std::wstring& b) {
  unsigned long ha, hb;
  if (ParseHex(a, ha) && ParseHex(b, hb)) return ha < hb ? -1 : ha > hb ? 1 : 0;
  double fa, fb;
  if (ParseNumber(a, fa) && ParseNumber(b, fb)) return fa < fb ? -1 : fa > fb ? 1 : 0;
  DATE da, db;
  if (ParseDate(a, da) && ParseDate(b, db)) return da < db ? -1 : da > db ? 1 : 0;
  // Code unit by code unit (UTF-16), case-sensitive.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned>(a[i]) < static_cast<unsigned>(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void CReportCtrl::SortByColumn(int column) {
  // Worked out before the checks: a second click on the sorted column flips the direction, and any
  // other column starts ascending.
  BOOL ascending = column != m_sortColumn || !m_sortAscending;
  EndEdit(TRUE);
  int columns = GetColumnCount();
  if (column < 0 || column >= columns) return;
  if (GetStyle() & LVS_NOCOLUMNHEADER) return;
  HWND header = GetHeader();
  // Without a header whose items act as buttons nothing is sorted and the sort state stays as it
  // was.
  if (!header || !(::GetWindowLongPtrW(header, GWL_STYLE) & HDS_BUTTONS)) return;
  m_sortColumn = column;
  m_sortAscending = ascending;

  struct Row {
    std::vector<std::wstring> texts;
    UINT state;
    int image;
    LPARAM data;
  };
  // Each row is copied with its texts, state, image and item data, so the REPORT_ROW_DATA pointer,
  // and with it the cell colours and page data, moves with its row.
  int count = GetItemCount();
  std::vector<Row> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Row& r = rows[static_cast<size_t>(i)];
    for (int c = 0; c < columns; ++c) r.texts.push_back(GetItemText(i, c));
    LVITEMW it{};
    it.mask = LVIF_STATE | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = i;
    it.stateMask = static_cast<UINT>(-1);
    GetItem(&it);
    r.state = it.state;
    r.image = it.iImage;
    r.data = it.lParam;
  }
  // A merge sort: it stays within the rows whatever the mixed comparison says.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    int c = CompareCells(a.texts[static_cast<size_t>(column)], b.texts[static_cast<size_t>(column)]);
    return ascending ? c < 0 : c > 0;
  });
  // The copies go back through the base SetItemText, which leaves the sort state just set
  // untouched.
  SetRedraw(FALSE);
  for (int i = 0; i < count; ++i) {
    const Row& r = rows[static_cast<size_t>(i)];
    for (int c = 0; c < columns; ++c) ui::ListView::SetItemText(i, c, r.texts[static_cast<size_t>(c)].c_str());
    LVITEMW it{};
    it.mask = LVIF_STATE | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = i;
    it.state = r.state;  // the check state is part of the state image bits
    it.stateMask = static_cast<UINT>(-1);
    it.iImage = r.image;
    it.lParam = r.data;
    SetItem(&it);
  }
  // After the repaint, the parent gets WM_REPORTCTRL_SORTED with the column in wParam and 1 for
  // ascending or 0 in lParam.
  SetRedraw(TRUE);
  Invalidate();
  ::SendMessageW(GetParent(), WM_REPORTCTRL_SORTED, static_cast<WPARAM>(column), ascending ? 1 : 0);
}

// Asks for item and then sub-item notifications so that each cell's colours come from its row
// record.
LRESULT CReportCtrl::OnCustomDraw(NMLVCUSTOMDRAW* cd) {
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      int row = static_cast<int>(cd->nmcd.dwItemSpec);
      cd->clrText = GetItemTextColor(row, cd->iSubItem);
      cd->clrTextBk = GetItemBkColor(row, cd->iSubItem);
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

bool CReportCtrl::OnReflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Handles two notifications reflected from the parent, custom draw for the colours and a header
  // click for the sort; all others go on unhandled.
  if (msg != WM_NOTIFY) return false;
  auto* nm = reinterpret_cast<NMHDR*>(lp);
  if (nm->code == NM_CUSTOMDRAW) {
    result = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lp));
    return true;
  }
  if (nm->code == LVN_COLUMNCLICK) {
    SortByColumn(reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem);
    result = 0;
    return true;
  }
  return false;
}

void CReportCtrl::OnMouseButton(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The hit test, selection state and check state are read before Default() lets the list view
  // handle the button, so the code can see what that handling changed.
  LVHITTESTINFO hit{};
  hit.pt = POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  SubItemHitTest(&hit);
  int row = hit.iItem, column = hit.iSubItem;
  bool wasSelectedFocused = row >= 0 && (GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED) ==
                                         (LVIS_SELECTED | LVIS_FOCUSED));
  BOOL checkBefore = row >= 0 ? GetCheck(row) : FALSE;
  EndEdit(TRUE);
  result = Default();
  // A toggled check box leaves the clicked row as the only selected and focused row, and the
  // parent gets WM_REPORTCTRL_CLICKED with the row and the mouse message; no edit starts.
  if (row >= 0 && GetCheck(row) != checkBefore) {
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
      SetItemState(i, 0, LVIS_SELECTED);
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SendMessageW(GetParent(), WM_REPORTCTRL_CLICKED, static_cast<WPARAM>(row), static_cast<LPARAM>(msg));
    return;
  }
  // Editing starts only when the left button hits a row that was selected and focused before this
  // click, so a first click selects and a second one edits.
  if (m_editable && wasSelectedFocused && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK))
    StartEdit(row, column);
}

bool CReportCtrl::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    // Each of these messages goes to OnMouseButton, which runs the list view's own handling
    // through Default().
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      OnMouseButton(msg, wp, lp, result);
      return true;
    default:
      return false;
  }
}

void CReportCtrl::OnDestroy() {
  // The edit is dropped uncommitted and the row records are freed while the window and its items
  // still exist.
  EndEdit(FALSE);
  FreeAllRows();
  if (m_edit.m_hWnd) m_edit.DestroyWindow();
  m_images.Destroy();
  m_headerImages.Destroy();
  Default();
}

BOOL CReportCtrl::StartEdit(int row, int column) {
  // Refuses unless editing was enabled with SetEditable and the cell lies inside the list; an
  // editor open on another cell is committed first.
  if (!m_editable || row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return FALSE;
  EndEdit(TRUE);
  SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  LVCOLUMNW col{};
  col.mask = LVCF_FMT;
  GetColumn(column, &col);
  // The editor's alignment follows the column format; because it is a creation style, an editor
  // made with another alignment is destroyed and created again.
  int align = (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER  ? ES_CENTER
              : (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? ES_RIGHT
                                                               : ES_LEFT;
  if (m_edit.m_hWnd && m_editFormat != align) m_edit.DestroyWindow();
  if (!m_edit.m_hWnd) {
    if (!m_edit.CreateEx(0, L"Edit", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL | align,
                         RECT{0, 0, 10, 10}, m_hWnd, 0))
      return FALSE;
    m_editFormat = align;
  }
  m_edit.SetFont(GetFont());
  RECT rc{};
  GetSubItemRect(row, column, LVIR_LABEL, &rc);
  LVITEMW it{};
  it.mask = LVIF_IMAGE;
  it.iItem = row;
  it.iSubItem = column;
  // In columns after the first, a cell that shows an image from the list's image list has its
  // editor moved 16 pixels right to clear the icon.
  if (column > 0 && GetItem(&it) && it.iImage >= 0 && m_images.Get()) rc.left += 16;
  m_edit.MoveWindow(rc);
  m_editRow = row;
  m_editColumn = column;
  // The editor opens with the cell's text fully selected and takes the keyboard focus.
  m_edit.SetWindowText(GetItemText(row, column));
  m_edit.SetSel(0, -1);
  m_edit.SendMessage(EM_SCROLLCARET);
  m_edit.ShowWindow(SW_SHOW);
  m_edit.SetFocus();
  return TRUE;
}

BOOL CReportCtrl::EndEdit(BOOL commit) {
  if (!m_editable || m_editRow < 0 || m_editColumn < 0 || !m_edit.m_hWnd) return FALSE;
  int row = m_editRow, column = m_editColumn;
  // The edit position is cleared first, so a nested call, such as one made while the parent
  // handles WM_REPORTCTRL_EDITED or while the editor is hidden, returns FALSE at once.
  m_editRow = m_editColumn = -1;
  std::wstring text = m_edit.GetWindowText();
  BOOL changed = FALSE;
  // The text is written back only when committing, while the row still exists and the text has
  // changed; then the sort is cleared and the parent gets WM_REPORTCTRL_EDITED with row and
  // column. Cancelling only hides the editor.
  if (commit && row < GetItemCount() && text != GetItemText(row, column)) {
    ui::ListView::SetItemText(row, column, text.c_str());
    ResetSort();
    changed = TRUE;
    ::SendMessageW(GetParent(), WM_REPORTCTRL_EDITED, static_cast<WPARAM>(row), static_cast<LPARAM>(column));
  }
  m_edit.ShowWindow(SW_HIDE);
  return changed;
}

BOOL CReportCtrl::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return FALSE;
  bool editing = m_editRow >= 0 && m_edit.m_hWnd && msg->hwnd == m_edit.m_hWnd;
  // Outside editing, a Space key-down aimed at the list itself returns TRUE, and every other key
  // returns FALSE.
  if (!editing) return msg->hwnd == m_hWnd && msg->wParam == VK_SPACE;
  int row = m_editRow, column = m_editColumn;
  switch (msg->wParam) {
    case VK_TAB: {
      EndEdit(TRUE);
      // Tab commits and moves to the next column of the same row, wrapping from the last column to
      // column 0.
      int next = column + 1 >= GetColumnCount() ? 0 : column + 1;
      StartEdit(row, next);
      return TRUE;
    }
    case VK_RETURN:
      EndEdit(TRUE);
      return TRUE;
    case VK_ESCAPE:
      EndEdit(FALSE);
      return TRUE;
    case VK_UP:
    case VK_DOWN: {
      int target = msg->wParam == VK_UP ? row - 1 : row + 1;
      // At the first or last row the arrow key is swallowed and the editor stays open on its cell.
      if (target < 0 || target >= GetItemCount()) return TRUE;
      EndEdit(TRUE);
      EnsureVisible(target);
      StartEdit(target, column);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
