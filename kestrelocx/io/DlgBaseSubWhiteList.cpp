/*
 * Lists the camera's whitelist a page at a time and edits it. ShowPage checks the plate filter,
 * queries one page and refills the list view. It keeps each entry as read in m_entries, keyed by
 * its 64-bit index, so OnModify can give the editor the full record and send it back with only the
 * operator's changes. Add, modify, delete and clear call the SDK and then update the rows locally
 * without reading again. Import parses the whole CSV before sending it in batches. Export reads
 * page by page, with the filter of the last accepted query, into an atomic file named in the
 * install folder.
 */
#include "DlgBaseSubWhiteList.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "AddWhiteListPage.h"
#include "InstallFolder.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "WhiteListCsv.h"
#include "WhiteListRules.h"
#include "platform/Files.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"
#include "win32ui/ShellDialogs.h"

namespace {

// The same grey is used for the list background, the text background and every row in
// RecolourRows.
constexpr COLORREF kRowColour = RGB(210, 210, 210);
// Column 6, the periods text, has no constant. It is only written, never read back from a row.
constexpr int kColIndex = 0, kColPlate = 1, kColEnabled = 2, kColFrom = 3, kColUntil = 4, kColUsePeriods = 5,
              kColBlacklist = 7, kColKind = 8, kColColour = 9, kColRemark = 10;

// Only 1 reads as yes; 0 and any other value read as no.
const wchar_t* YesNo(uint8_t v) { return v == 1 ? L"是" : L"否"; }

}  // namespace

CDlgBaseSubWhiteList::CDlgBaseSubWhiteList()
    : CConfigPage(IDD_IO_WHITELIST, Hook::WhileEditing), m_exportPageLimit(wl::kMaxExportPages) {}

// The hooked edits are the plate filter and the page-number box.
bool CDlgBaseSubWhiteList::IsHookedEdit(int id) const { return id == IDC_WL_PLATE || id == IDC_WL_PAGENO; }

BOOL CDlgBaseSubWhiteList::OnInitDialog() {
  CConfigPage::OnInitDialog();
  EnableItem(IDC_WL_MODIFY, false);
  EnableItem(IDC_WL_DELETE, false);
  m_list.SubclassDlgItem(IDC_WL_LIST, m_hWnd);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
  // The eleven columns here must stay in the order of the kCol constants and column 6.
  m_list.SetColumnHeader(
      L"索引, 40;车牌号码, 95; 启用, 45; 生效时间, 145; 过期时间,145;启用时间段,78; 时间段,150;黑名单,55; "
      L"车牌类型,108;车身颜色,60; 车辆备注,75");
  ListView_SetBkColor(m_list.m_hWnd, kRowColour);
  ListView_SetTextBkColor(m_list.m_hWnd, kRowColour);
  ListView_SetTextColor(m_list.m_hWnd, RGB(0, 0, 0));
  m_listFont.Reset(ui::CreateUiFont(18, 13, FW_NORMAL));
  // The font is sent only if it was created; otherwise the list keeps its own.
  if (m_listFont) m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_listFont.Get()), TRUE);
  ColorButtons({IDC_WL_ADD, IDC_WL_MODIFY, IDC_WL_DELETE, IDC_WL_CLEAR, IDC_WL_QUERY, IDC_WL_IMPORT, IDC_WL_EXPORT,
                IDC_WL_FIRST, IDC_WL_PREV, IDC_WL_NEXT, IDC_WL_LAST, IDC_WL_GOTO, IDC_WL_OPENDIR});
  // Open folder stays disabled until an export succeeds.
  EnableItem(IDC_WL_OPENDIR, false);
  return TRUE;
}

void CDlgBaseSubWhiteList::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(IDC_WL_PLATE, m_strPlate);
  dx.Text(IDC_WL_TOTAL, m_strTotal);
  dx.Text(IDC_WL_POSITION, m_strPosition);
  dx.Text(IDC_WL_PAGENO, m_nJump);
}

void CDlgBaseSubWhiteList::AppendEntryRow(const LPR_WHITELIST_ENTRY& e) {
  // The row is appended at the end. If the insert fails, the entry is not recorded in m_entries
  // either.
  const int row = m_list.InsertItem(m_list.GetItemCount(), wl::IndexText(e.index).c_str());
  if (row < 0) return;
  // A second entry with the same index replaces the first record, so OnModify's re-append keeps
  // one record per index.
  m_entries[e.index] = e;
  m_list.SetItemText(row, kColPlate, FieldToWide(e.plate, 16).c_str());
  m_list.SetItemText(row, kColEnabled, YesNo(e.enabled));
  // StoredTimeText gets a start-of-day time text for From and an end-of-day one for Until. Both
  // use wl::kValidityShift.
  m_list.SetItemText(row, kColFrom, wl::StoredTimeText(e.validFrom, wl::kValidityShift, L"00:00:00").c_str());
  m_list.SetItemText(row, kColUntil, wl::StoredTimeText(e.validUntil, wl::kValidityShift, L"23:59:59").c_str());
  m_list.SetItemText(row, kColUsePeriods, YesNo(e.usePeriods));
  m_list.SetItemText(row, 6, wl::PeriodsText(e).c_str());
  m_list.SetItemText(row, kColBlacklist, YesNo(e.blacklist));
  m_list.SetItemText(row, kColKind, wl::KindName(e.plateType).c_str());
  m_list.SetItemText(row, kColColour, wl::ColourName(e.bodyColour).c_str());
  m_list.SetItemText(row, kColRemark, FieldToWide(e.remark, 32).c_str());
}

void CDlgBaseSubWhiteList::RecolourRows() {
  m_list.SetItemBkColor(-1, -1, kRowColour, FALSE);
  m_list.SetItemTextColor(-1, -1, RGB(0, 0, 0), FALSE);
  // UpdateData(FALSE) pushes the filter, total, position and page number to their controls.
  UpdateData(FALSE);
  Invalidate();
}

void CDlgBaseSubWhiteList::Select(int row) {
  // -1 means no row, which disables Modify and Delete.
  m_nSelected = row;
  EnableItem(IDC_WL_MODIFY, row >= 0);
  EnableItem(IDC_WL_DELETE, row >= 0);
}

void CDlgBaseSubWhiteList::ClearRows() {
  m_list.EndEdit(TRUE);
  m_list.DeleteAllItems();
  m_entries.clear();
  Select(-1);
}

// Re-reads the current page. After a reset that is page 0, so callers set a page first, as the
// host does.
void CDlgBaseSubWhiteList::QueryPage() { ShowPage(m_nCurPage); }

void CDlgBaseSubWhiteList::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // Page 0 marks the list as not read; the host reads page 1 at its next show.
  m_nCurPage = 0;
  m_nPageCount = 0;
  // The stored filter used by export goes back to all zeros.
  std::memset(m_plateFilter, 0, sizeof(m_plateFilter));
  m_strTotal.clear();
  m_strPosition.clear();
  m_nSelected = -1;
  m_entries.clear();
  // The members are cleared even without a window; the controls only with one.
  if (!m_hWnd) return;
  ClearRows();
  SetDlgItemText(IDC_WL_TOTAL, m_strTotal);
  SetDlgItemText(IDC_WL_POSITION, m_strPosition);
}

void CDlgBaseSubWhiteList::ShowPage(int pageNumber) {
  // This reads the plate edit into m_strPlate before it is checked.
  UpdateData(TRUE);
  // A filter that does not fit the request is refused: it would otherwise
  // list every entry instead of the ones asked for. The refused query
  // changes neither the page number nor the filter of the last query (the
  // export's).
  char filter[sizeof(m_plateFilter)];
  if (!wl::BuildPlateFilter(m_strPlate, filter)) {
    Status(L"查询失败！");
    Box(L"车牌号过长，请重新输入！", L"提示", MB_ICONEXCLAMATION);
    return;
  }
  // Page number and filter are stored only once the filter is accepted, so Prev, Next and export
  // work from the last query that passed. On a failed query m_nCurPage still keeps the requested
  // number.
  m_nCurPage = pageNumber;
  std::memcpy(m_plateFilter, filter, sizeof(m_plateFilter));
  LPR_WHITELIST_QUERY query{};
  query.page = m_nCurPage;
  std::memcpy(query.plate, m_plateFilter, sizeof(query.plate));
  LPR_WHITELIST_PAGE page{};
  // Only a return of 1 is success. On failure the rows, total and position stay as they were.
  if (JxLPRClient_QueryByPage(Handle(), &query, &page) == 1) {
    m_nPageCount = wl::PageCount(page.total);
    m_strTotal = ui::Format(L"共%u条记录", page.total);
    m_strPosition = ui::Format(L"第%d / %d页", m_nCurPage, m_nPageCount);
    // ClearRows also empties m_entries, so it holds only the page shown.
    ClearRows();
    const int n = wl::PageEntries(page);
    for (int i = 0; i < n; ++i) AppendEntryRow(page.entries[i]);
    RecolourRows();
    Status(L"查询成功！");
  } else {
    Status(L"查询失败！");
  }
  UpdateData(FALSE);
}

bool CDlgBaseSubWhiteList::OnNotify(NMHDR* nm, LRESULT& result) {
  // Only a click updates m_nSelected. GetNextItem returns -1 when the click leaves no row
  // selected, which disables Modify and Delete.
  if (nm->idFrom == IDC_WL_LIST && nm->code == NM_CLICK) {
    Select(m_list.GetNextItem(-1, LVNI_SELECTED));
    result = 0;
    return true;
  }
  return CConfigPage::OnNotify(nm, result);
}

bool CDlgBaseSubWhiteList::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_WL_QUERY:
    case IDC_WL_FIRST:
      ShowPage(1);
      return true;
    case IDC_WL_PREV:
      // On page 1, or before any query (page 0), Prev does nothing.
      if (m_nCurPage > 1) ShowPage(m_nCurPage - 1);
      return true;
    case IDC_WL_NEXT:
      // Next needs a known page count from a successful query.
      if (m_nPageCount > 0 && m_nCurPage < m_nPageCount) ShowPage(m_nCurPage + 1);
      return true;
    case IDC_WL_LAST:
      ShowPage(m_nPageCount);
      return true;
    case IDC_WL_GOTO:
      OnGoto();
      return true;
    case IDC_WL_ADD:
      OnAdd();
      return true;
    case IDC_WL_MODIFY:
      OnModify();
      return true;
    case IDC_WL_DELETE:
      OnDelete();
      return true;
    case IDC_WL_CLEAR:
      OnClear();
      return true;
    case IDC_WL_IMPORT:
      OnImport();
      return true;
    case IDC_WL_EXPORT:
      ExportCsv();
      return true;
    case IDC_WL_OPENDIR:
      OnOpenFolder();
      return true;
    default:
      return CConfigPage::OnCommand(id, code, ctl);
  }
}

void CDlgBaseSubWhiteList::OnGoto() {
  if (!UpdateData(TRUE)) return;
  // The accepted range is 1 to m_nPageCount. Before any successful query the count is 0, so every
  // number is refused.
  if (m_nJump >= 1 && m_nJump <= m_nPageCount) {
    ShowPage(m_nJump);
  } else {
    Box(L"请输入正确的数字！", L"提示", MB_ICONEXCLAMATION);
  }
}

void CDlgBaseSubWhiteList::OnAdd() {
  LPR_WHITELIST_ENTRY entry{};
  CAddWhiteListPage editor(&entry);
  // Nothing is sent unless the editor returned IDOK and the handle is positive.
  if (editor.DoModal(m_hWnd) != IDOK || Handle() <= 0) return;
  if (JxLPRClient_AddOneWhite(Handle(), &entry) == 1) {
    // The new row goes to the end of the current page without reading the page again.
    AppendEntryRow(entry);
    RecolourRows();
    Status(L"添加成功！");
  } else {
    Status(L"添加失败！");
    Box(L"添加失败！", L"提示框", MB_ICONEXCLAMATION);
  }
}

void CDlgBaseSubWhiteList::OnModify() {
  const int row = m_nSelected;
  LPR_WHITELIST_ENTRY entry{};
  // The camera's index is kept whole (64 bits).
  if (row < 0 || !wl::ParseIndex(m_list.GetItemText(row, kColIndex), entry.index)) return;
  // The entry as the camera gave it: the editor sends it with the
  // operator's changes laid over it.
  const auto read = m_entries.find(entry.index);
  // Without a stored record, the editor starts from an empty entry holding only the index.
  // m_bFromRead is then false, so every control counts as changed.
  if (read != m_entries.end()) entry = read->second;
  CAddWhiteListPage editor(&entry);
  editor.m_bFromRead = read != m_entries.end();
  editor.m_nEnabled = m_list.GetItemText(row, kColEnabled) == L"是" ? BST_CHECKED : BST_UNCHECKED;
  editor.m_strPlate = m_list.GetItemText(row, kColPlate);
  CAddWhiteListPage::DateFromText(m_list.GetItemText(row, kColFrom), editor.m_validFrom);
  CAddWhiteListPage::DateFromText(m_list.GetItemText(row, kColUntil), editor.m_validUntil);
  editor.m_nUsePeriods = m_list.GetItemText(row, kColUsePeriods) == L"是" ? BST_CHECKED : BST_UNCHECKED;
  editor.m_nBlacklist = m_list.GetItemText(row, kColBlacklist) == L"是" ? BST_CHECKED : BST_UNCHECKED;
  // For a read entry the exact codes go to the editor; otherwise the cell names are mapped back to
  // codes.
  editor.m_nKindPreset = editor.m_bFromRead ? entry.plateType : wl::KindCode(m_list.GetItemText(row, kColKind));
  editor.m_nColourPreset = editor.m_bFromRead ? entry.bodyColour : wl::ColourCode(m_list.GetItemText(row, kColColour));
  editor.m_strRemarkPreset = m_list.GetItemText(row, kColRemark);
  if (editor.DoModal(m_hWnd) != IDOK) return;
  if (JxLPRClient_ModifyWhiteList(Handle(), &entry) == 1) {
    m_list.EndEdit(TRUE);
    // The old row is removed and the entry appended at the end, so a changed entry moves to the
    // bottom. AppendEntryRow replaces its m_entries record under the same index.
    m_list.DeleteItem(row);
    Select(-1);
    AppendEntryRow(entry);
    RecolourRows();
    Status(L"修改成功！");
  } else {
    Status(L"修改失败！");
    Box(L"修改失败！", L"提示", MB_ICONEXCLAMATION);
  }
}

void CDlgBaseSubWhiteList::OnDelete() {
  const int row = m_nSelected;
  int64_t index = 0;
  // No row, an unparsable index and an SDK refusal all lead to the same failure message. The SDK
  // is called only when the first two pass.
  if (row >= 0 && wl::ParseIndex(m_list.GetItemText(row, kColIndex), index) &&
      JxLPRClient_DeleteOneWhite(Handle(), &index) == 1) {
    m_list.EndEdit(TRUE);
    m_list.DeleteItem(row);
    // The record is erased by index, which keeps m_entries in step with the rows.
    m_entries.erase(index);
    Select(-1);
    Status(L"删除成功!");
    return;
  }
  Status(L"删除失败!");
  Box(L"删除失败！", L"提示", MB_ICONEXCLAMATION);
}

void CDlgBaseSubWhiteList::OnClear() {
  // The clear is sent only after the operator confirms with OK.
  if (Box(L"确定清空数据库？", L"提示", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  if (JxLPRClient_ClearWhiteList(Handle()) == 1) {
    ClearRows();
    Status(L"清除成功!");
  } else {
    Status(L"清除失败!");
    Box(L"清除失败！", L"提示", MB_ICONEXCLAMATION);
  }
}

void CDlgBaseSubWhiteList::OnImport() {
  std::wstring path;
  if (!ui::ChooseFile(m_hWnd, false, L"文件 (*.csv)|*.csv||", L"csv", path)) return;
  ImportCsvFile(path);
}

bool CDlgBaseSubWhiteList::SendBatch(LPR_WHITELIST_BATCH& batch) {
  // The batch is zeroed after each send, success or not, so count restarts at 0 for the next
  // batch.
  const bool ok = JxLPRClient_AddWhiteList(Handle(), &batch) == 1;
  std::memset(&batch, 0, sizeof(batch));
  return ok;
}

bool CDlgBaseSubWhiteList::ImportCsvFile(const std::wstring& path) {
  auto fail = [&](const std::wstring& detail) {
    Status(L"白名单导入失败！");
    Box(detail.empty() ? L"白名单导入失败！" : L"白名单导入失败！\r\n" + detail, L"提示框", MB_ICONEXCLAMATION);
    return false;
  };
  // The whole file is read and checked first: a file with a line that
  // cannot be taken sends nothing.
  std::string bytes;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return fail(L"");
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, got);
  const bool readError = ferror(f) != 0;
  fclose(f);
  if (readError) return fail(L"");
  std::vector<LPR_WHITELIST_ENTRY> entries;
  std::vector<size_t> lines;
  size_t badLine = 0;
  std::wstring error;
  // lines holds, for each entry, the file line it came from; the failure message below uses it.
  if (!wl::ParseCsvFile(bytes, entries, lines, badLine, error))
    return fail(ui::Format(L"第%u行：%ls", static_cast<unsigned>(badLine), error.c_str()));
  // Batches of 20. A batch the camera refuses stops the import; the
  // batches before it stay on the camera: the message says how many and
  // from which line on nothing was taken, and the list is read again.
  LPR_WHITELIST_BATCH batch{};
  for (size_t i = 0; i < entries.size(); ++i) {
    batch.entries[batch.count++] = entries[i];
    // A batch is sent when it holds wl::kPerPage entries or at the last entry. With 20 per batch
    // and 45 entries, sends happen at i = 19, 39 and 44, the last one with count 5.
    if (batch.count < wl::kPerPage && i + 1 < entries.size()) continue;
    // first is the number already sent. For the third batch above it is 45 - 5 = 40, and lines[40]
    // is the line of the first entry not taken.
    const size_t first = i + 1 - batch.count;
    if (!SendBatch(batch)) {
      ShowPage(1);
      return fail(
          ui::Format(L"已导入%u条，第%u行起未导入", static_cast<unsigned>(first), static_cast<unsigned>(lines[first])));
    }
  }
  Status(L"白名单导入成功！");
  // In both outcomes the list is read again from page 1.
  ShowPage(1);
  Box(L"白名单导入成功！", L"提示框", MB_OK);
  return true;
}

bool CDlgBaseSubWhiteList::ExportCsv() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_s(&t, &now);
  // The file name is built from the local time and the install folder.
  const std::wstring path = wl::ExportFileName(GetInstallFolder(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                               t.tm_hour, t.tm_min, t.tm_sec);
  // Written whole or not at all: an export that fails leaves no cut file.
  kplat::AtomicFile file;
  if (!file.Open(path.c_str())) {
    Box(L"无法创建文件 " + path, L"提示框", MB_ICONEXCLAMATION);
    return false;
  }
  bool ok = true;
  auto write = [&](const std::wstring& text) {
    const std::string ansi = WideToAnsiString(text);
    // An empty conversion of non-empty text counts as a failure. Once ok is false, the loop stops
    // at its next check.
    if (ansi.empty() != text.empty() || !file.Write(ansi.data(), ansi.size())) ok = false;
  };
  write(wl::CsvHeaderLine());
  LPR_WHITELIST_QUERY query{};
  // The filter used is the last accepted query's, not what the plate edit now holds.
  std::memcpy(query.plate, m_plateFilter, sizeof(query.plate));
  LPR_WHITELIST_PAGE page{};
  // The camera's total gives the number of pages, bounded; a page shorter
  // than 20 entries ends the list whatever the total said.
  uint32_t total = 0;
  int pages = 0;
  bool listEnded = false;
  // Page 1 is always read, and its total sets pages. For example, with pages 3 and only 5 entries
  // on page 3, listEnded stops the loop there.
  for (int n = 1; ok && !listEnded && (n == 1 || n <= pages); ++n) {
    query.page = n;
    std::memset(&page, 0, sizeof(page));
    if (JxLPRClient_QueryByPage(Handle(), &query, &page) != 1) {
      ok = false;
      break;
    }
    if (n == 1) {
      total = page.total;
      pages = wl::ExportPageCount(total, m_exportPageLimit);
    }
    std::wstring rows;
    const int count = wl::PageEntries(page);
    for (int i = 0; i < count; ++i) rows += wl::CsvLine(wl::EntryFields(page.entries[i]));
    write(rows);
    listEnded = count < wl::kPerPage;
  }
  // Every page the bound allowed was full and the total says there is more:
  // the file is cut.
  if (ok && !listEnded && wl::PageCount(total) > pages) ok = false;
  if (ok && !file.Commit()) ok = false;
  if (!ok) {
    Status(L"文件导出失败！");
    Box(L"文件导出失败！", L"提示框", MB_ICONEXCLAMATION);
    return false;
  }
  // The path is kept, and Open folder opens the install folder the file name was built from.
  m_strExportPath = path;
  EnableItem(IDC_WL_OPENDIR, true);
  Status(L"文件导出成功！");
  Box(L"文件导出成功\r\n 文件名:" + path + L"!", L"提示框", MB_ICONEXCLAMATION);
  return true;
}

void CDlgBaseSubWhiteList::OnOpenFolder() {
  UpdateData(TRUE);
  ::ShellExecuteW(nullptr, L"Open", GetInstallFolder().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
