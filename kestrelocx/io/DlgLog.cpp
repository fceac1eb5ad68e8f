/*
 * Drives the camera log page. The constructor fills in the default search times. OnCommand turns
 * clicks into a page number and calls Query, which builds a request from the type radio and the
 * two time edits, fetches one page with JxLPRClient_QueryLog and refills the list. m_total is
 * taken from a reply only after a Search click sets m_newSearch, so paging keeps the total of the
 * search that started it. Export runs the same filter page by page into a new file under
 * ExportFolder, one CRLF line per record, and reports whether the whole log was written.
 */
#include "DlgLog.h"

#include <cstring>
#include <ctime>

#include "InstallFolder.h"
#include "IoPageLook.h"
#include "LogPageRules.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"

namespace {

const wchar_t kWrongNumber[] = L"请输入正确的数字！";
const wchar_t kTimeTooLong[] = L"搜索时间输入有误，请重新输入！";

// Writes the whole of `bytes`; false when the file took less.
bool WriteAll(HANDLE file, const std::string& bytes) {
  // WriteFile can succeed yet take fewer bytes, so the written count is compared with the size as
  // well as the return value.
  DWORD written = 0;
  return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// A text file line: "\n" written as CR LF.
std::string CrLf(std::string line) {
  // Only a final LF gets a CR before it: "abc\n" becomes "abc\r\n", while an empty line or one
  // with no trailing newline is returned unchanged.
  if (!line.empty() && line.back() == '\n') line.insert(line.size() - 1, "\r");
  return line;
}

}  // namespace

CDlgLog::CDlgLog() : CConfigPage(IDD_IO_LOG, Hook::None), m_exportPageLimit(kMaxLogExportPages) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // LogDefaultTimes derives the start and end texts from local time, and OnInitDialog writes them
  // into the time edits.
  localtime_s(&local, &now);
  std::wstring start, end;
  LogDefaultTimes(local, start, end);
  m_startText = start;
  m_endText = end;
}

BOOL CDlgLog::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_list.SubclassDlgItem(IDC_LOG_LIST, m_hWnd);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
  SetListColours(m_list);
  m_listFont.Reset(ui::CreateUiFont(18, 13, FW_NORMAL));
  m_list.SetFont(m_listFont);
  m_list.SetColumnHeader(L"索引,40,1;日志类型,120,0;接口,50,1;记录时间,145,1;日志信息,600,0");
  ColorButtons({IDC_LOG_SEARCH, IDC_LOG_FIRST, IDC_LOG_PREV, IDC_LOG_NEXT, IDC_LOG_LAST, IDC_LOG_GOTO, IDC_LOG_EXPORT});
  // Checking the first type radio matches m_type's starting value of 0.
  CheckDlgButton(IDC_LOG_TYPE, BST_CHECKED);
  SetDlgItemText(IDC_LOG_START, m_startText);
  SetDlgItemText(IDC_LOG_END, m_endText);
  SetDlgItemText(IDC_LOG_PAGENO, L"0");
  return TRUE;
}

void CDlgLog::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // With the page count at 0, Next, Last and Goto do nothing until a new query succeeds.
  m_page = 1;
  m_pages = 0;
  m_total = 0;
  m_newSearch = false;
  // Before the window exists there are no controls to clear, but the counters above are still
  // reset.
  if (!m_hWnd) return;
  m_list.DeleteAllItems();
  SetDlgItemText(IDC_LOG_TOTAL, L"");
  SetDlgItemText(IDC_LOG_POSITION, L"");
}

void CDlgLog::ShowCounts() const {
  SetDlgItemText(IDC_LOG_TOTAL, LogTotalText(m_total));
  SetDlgItemText(IDC_LOG_POSITION, LogPositionText(m_page, m_pages));
}

void CDlgLog::Query() {
  LPR_LOG_QUERY query;
  // A refused time range sends nothing and leaves the list and the counts as they were.
  if (!BuildLogQuery(m_page, LogRequestType(m_type), GetDlgItemText(IDC_LOG_START), GetDlgItemText(IDC_LOG_END),
                     query)) {
    Status(kTimeTooLong);
    return;
  }
  LPR_LOG_PAGE reply;
  // The reply is zeroed so that any field the client leaves unset reads as zero.
  std::memset(&reply, 0, sizeof(reply));
  if (JxLPRClient_QueryLog(Handle(), &query, &reply) != 1) {
    Status(L"查询失败！");
    return;
  }
  // Only a Search click takes the total from the reply, so the total label does not change while
  // the user pages through one search.
  if (m_newSearch) {
    m_total = reply.total;
    m_newSearch = false;
  }
  // A total of zero still gives one page, so the position shows page 1 of 1. Otherwise the count
  // comes from this reply's own total.
  m_pages = m_total == 0 ? 1 : LogPageCount(reply.total);
  ShowCounts();
  // Redraw stays off while the rows are rebuilt, so the list paints once after SetRedraw(TRUE) and
  // Invalidate.
  m_list.SetRedraw(FALSE);
  m_list.DeleteAllItems();
  const int rows = LogRowCount(reply);
  for (int i = 0; i < rows; ++i) {
    const LPR_LOG_RECORD& r = reply.records[i];
    // The index column counts from 1 on every page, not across the whole log.
    const int row = m_list.InsertItem(i, std::to_wstring(i + 1).c_str());
    // A failed insert stops the filling, and the rows already added stay.
    if (row < 0) break;
    m_list.SetItemText(row, 1, LogTypeText(r.type));
    m_list.SetItemNumber(row, 2, static_cast<unsigned int>(r.port));
    m_list.SetItemText(row, 3, FieldToWide(r.time, 24).c_str());
    m_list.SetItemText(row, 4, FieldToWide(r.text, 256).c_str());
    PaintRow(m_list, row, 5);
  }
  m_list.SetRedraw(TRUE);
  m_list.Invalidate();
  Status(L"查询成功！");
}

bool CDlgLog::OnCommand(UINT id, UINT code, HWND ctl) {
  // Only button clicks are handled here; every other notification goes to the base page.
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  // The type radios form one contiguous id range, so IDC_LOG_TYPE + 2 gives m_type 2. Choosing a
  // type resets the page to 1 but does not query; the next Search uses it.
  if (id >= IDC_LOG_TYPE && id < IDC_LOG_TYPE + kLogTypeButtons) {
    m_type = static_cast<int>(id) - IDC_LOG_TYPE;
    m_page = 1;
    return true;
  }
  switch (id) {
    case IDC_LOG_SEARCH:
      m_page = 1;
      m_newSearch = true;
      Query();
      return true;
    case IDC_LOG_FIRST:
      m_page = 1;
      Query();
      return true;
    case IDC_LOG_PREV:
      if (m_page > 1) {
        --m_page;
        Query();
      }
      return true;
    case IDC_LOG_NEXT:
      // Before any successful query m_pages is 0, so Next does nothing.
      if (m_pages > 0 && m_page < m_pages) {
        ++m_page;
        Query();
      }
      return true;
    case IDC_LOG_LAST:
      // Before any search there is no last page to go to.
      if (m_pages > 0) {
        m_page = m_pages;
        Query();
      }
      return true;
    case IDC_LOG_GOTO: {
      BOOL ok = FALSE;
      const int page = GetDlgItemInt(IDC_LOG_PAGENO, &ok);
      if (!ok) {
        Box(L"请输入一个整数。", L"提示", MB_ICONEXCLAMATION);
        return true;
      }
      // With m_pages still 0, every page number is refused.
      if (page < 1 || page > m_pages) {
        Box(kWrongNumber, L"提示", MB_ICONEXCLAMATION);
        return true;
      }
      m_page = page;
      Query();
      return true;
    }
    case IDC_LOG_EXPORT:
      Export();
      return true;
    default:
      return CConfigPage::OnCommand(id, code, ctl);
  }
}

std::wstring CDlgLog::ExportFolder() {
  // The root comes from the global install folder, then from GetInstallFolder, then from the
  // current directory. If all three are empty, the result is just the relative "Data\\".
  std::wstring root = g_strInstallFolder;
  if (root.empty()) root = GetInstallFolder();
  if (root.empty()) {
    wchar_t current[MAX_PATH] = {};
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, current);
    // A return of MAX_PATH or more is the size the buffer would need, so that text is not used.
    if (n > 0 && n < MAX_PATH) root = std::wstring(current) + L"\\";
  }
  return root + L"Data\\";
}

void CDlgLog::Export() {
  LPR_LOG_QUERY query;
  // The time range is checked before any file is created, so a refused range leaves no empty file
  // behind.
  if (!BuildLogQuery(1, LogRequestType(m_type), GetDlgItemText(IDC_LOG_START), GetDlgItemText(IDC_LOG_END), query)) {
    Status(kTimeTooLong);
    return;
  }
  const std::wstring folder = ExportFolder();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  // A new file every time: an export never replaces an earlier one.
  std::wstring path;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (IsDirectory(folder) || CreateDirectoryTree(folder)) {
    // CREATE_NEW fails with ERROR_FILE_EXISTS when a name is taken, and the next attempt number is
    // tried, up to 100 names. Any other error stops at once.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
      path = folder + LogExportFileName(local, attempt);
      file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
      if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    // The message box names the path that failed, or the folder when no path was tried because the
    // folder could not be made.
    const std::wstring text = L"文件导出失败！\r\n 无法创建文件:" + (path.empty() ? folder : path);
    Status(L"文件导出失败！" + folder);
    Box(text, L"提示框", MB_ICONEXCLAMATION);
    return;
  }
  bool complete = true;
  int pages = 1;
  // pages starts at 1, so only page 1 is fetched until its reply gives the real count.
  for (int page = 1; page <= pages; ++page) {
    query.page = page;
    LPR_LOG_PAGE reply;
    std::memset(&reply, 0, sizeof(reply));
    if (JxLPRClient_QueryLog(Handle(), &query, &reply) != 1) {
      complete = false;
      if (page == 1) break;  // without the first page the number of pages is unknown
      continue;
    }
    if (page == 1) {
      // The page count is capped at m_exportPageLimit. When the log is longer, the export is
      // marked incomplete, but the file keeps what was fetched.
      pages = LogExportPageCount(reply.total, m_exportPageLimit);
      if (LogExportIsCut(reply.total, m_exportPageLimit)) complete = false;
    }
    const int rows = LogRowCount(reply);
    for (int i = 0; i < rows; ++i) {
      if (!WriteAll(file, CrLf(LogExportLine(reply.records[i])))) {
        complete = false;
        // Setting page to pages ends the outer loop once this inner break is taken.
        page = pages;  // the disk refuses more: stop
        break;
      }
    }
  }
  ::CloseHandle(file);
  // The path is recorded even when the export is incomplete, because the file exists and holds the
  // lines that were written.
  m_lastExport = path;
  if (complete) {
    Status(L"文件导出成功！" + path);
    Box(L"文件导出成功\r\n 文件名:" + path + L"!", L"提示框", MB_ICONEXCLAMATION);
  } else {
    Status(L"文件导出失败！" + path);
    Box(L"文件导出失败，日志不完整\r\n 文件名:" + path + L"!", L"提示框", MB_ICONEXCLAMATION);
  }
}
