// The input/output tab host and its whitelist page against the simulated
// camera: the first list is read once, paging, one entry added, changed
// and deleted through the entry editor (the camera's 64-bit index kept
// whole), a CSV of 10,000 entries imported and exported again, refused
// files sending nothing, and a time table painted on the grid that
// survives a reload. One picture per page and dialog.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "JxLPRSDK.h"
#include "KestrelOcxApi.h"
#include "Messages.h"
#include "QelOrvanDlg.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "config/4GConfig.h"
#include "config/ConfigPage.h"
#include "config/DlgBaseSubImg.h"
#include "config/DlgBaseSubTime.h"
#include "config/DlgInsight.h"
#include "config/PlatformConfig.h"
#include "config/UserManage.h"
#include "io/AddWhiteListPage.h"
#include "io/DlgBaseSubInOutput.h"
#include "io/ScheduleRules.h"
#include "io/WhiteListCsv.h"
#include "io/WhiteListRules.h"
#include "io_test_fixture.h"
#include "message_boxes.h"
#include "page_test_fixture.h"
#include "platform/Files.h"
#include "res/ConfigPages.h"
#include "res/DevicePages.h"
#include "res/InsightPages.h"
#include "res/IoPages.h"
#include "res/MaintainPages.h"
#include "res/ServerPages.h"
#include "res/resource.h"
#include "shell_test_support.h"
#include "text_file_bytes.h"
#include "win32ui/Common.h"

namespace {

using uitest::Boxes;
using uitest::DialogDriver;
using uitest::PumpUntil;

using iotest::kAddress;
// The second camera of the connection change.
using iotest::kAddressB;
// Indexes above 32 bits: the list, modify and delete must keep them whole.
constexpr int64_t kFirstIndex = (int64_t{1} << 32) + 5;

uitest::MainWindowLog g_main;  // what the stand-in main window got

LPR_WHITELIST_ENTRY MakeEntry(int i) {
  LPR_WHITELIST_ENTRY e{};
  wchar_t plate[16];
  swprintf(plate, 16, L"京A%05d", i);
  WideToField(e.plate, plate, 15);
  e.enabled = 1;
  wl::LocalToStored({2026, 1, 1 + i % 28, 0, 0, 0}, wl::kValidityShift, e.validFrom);
  wl::LocalToStored({2030, 12, 31, 23, 59, 59}, wl::kValidityShift, e.validUntil);
  e.plateType = i % 20;
  e.bodyColour = i % 10;
  return e;
}

void Screenshot(HWND hwnd, const wchar_t* name) {
  uitest::PagePicture expect;
  expect.minHeight = 150;
  expect.minDark = 200;
  expect.otherBackground = RGB(210, 210, 210);
  uitest::CheckPagePicture(hwnd, name, expect);
}

std::wstring ItemText(HWND dlg, int id) {
  wchar_t text[256] = {};
  ::GetDlgItemTextW(dlg, id, text, 256);
  return text;
}

// A CSV file in the ANSI code page.
bool WriteAnsiFile(const std::wstring& path, const std::wstring& text) {
  const long n = AnsiByteLength(text);
  std::string bytes(static_cast<size_t>(n) + 1, '\0');
  if (n < 0 || !WideToAnsi(&bytes[0], bytes.size(), text)) return false;
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
  return fclose(f) == 0 && ok;
}

std::wstring ReadAnsiFile(const std::wstring& path) {
  std::string bytes;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return L"";
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, got);
  fclose(f);
  return AnsiToWideString(bytes.c_str());
}

// The files in `folder` whose names begin with `prefix`, each with its
// content, by name.
std::vector<std::pair<std::wstring, std::wstring>> FilesAndContents(const std::wstring& folder,
                                                                    const std::wstring& prefix) {
  std::vector<std::pair<std::wstring, std::wstring>> files;
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW((folder + prefix + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    files.emplace_back(found.cFileName, ReadAnsiFile(folder + found.cFileName));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  std::sort(files.begin(), files.end());
  return files;
}

using iotest::ClickListRow;

// The row of the list that shows `plate`, -1 when none does.
int RowOfPlate(CReportCtrl& list, const wchar_t* plate) {
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (list.GetItemText(i, 1) == plate) return i;
  return -1;
}

class IoPagesTest : public uitest::TabHostPageTest<CDlgBaseSubInOutput, IDC_IO_TAB> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kAddress));
    ASSERT_EQ(m_camera.Cmd("WHITELIST CLEAR"), "OK");
    ASSERT_EQ(m_camera.Cmd("WHITELIST NEXT " + std::to_string(kFirstIndex)), "OK");
    g_main = uitest::MainWindowLog{};
    ASSERT_NO_FATAL_FAILURE(OpenHost(&g_main, 1200, 760, RECT{0, 0, 1180, 700}));
    m_info.handle = m_handle;
    m_info.modelNumber = 9040;
    strcpy(m_info.modelName, "R9040A");
    m_host.ShowWindow(SW_SHOW);
  }

  CDlgBaseSubWhiteList& Page() { return m_host.WhiteListPage(); }
  void AddEntries(int count) {
    LPR_WHITELIST_BATCH batch{};
    for (int i = 0; i < count; ++i) {
      batch.entries[batch.count++] = MakeEntry(i);
      if (batch.count == 20 || i == count - 1) {
        ASSERT_EQ(JxLPRClient_AddWhiteList(m_handle, &batch), 1);
        batch = LPR_WHITELIST_BATCH{};
      }
    }
  }
  uint32_t CameraTotal() { return uitest::CameraWhiteListTotal(m_handle); }
  LPR_WHITELIST_ENTRY CameraEntry(const char* plate) {
    char request[16] = {};
    strncpy(request, plate, 15);
    LPR_WHITELIST_ENTRY e{};
    JxLPRClient_QueryByChePai(m_handle, request, &e);
    return e;
  }
  int PageRequests() { return CommandRequests(0x7106); }
  void Click(int id) { uitest::Click(Page().m_hWnd, id); }
  void ClickRow(int row) { ClickListRow(Page(), row); }
  int RowOf(const wchar_t* plate) { return RowOfPlate(Page().List(), plate); }
  bool Enabled(int id) { return ::IsWindowEnabled(Page().GetDlgItem(id)) != FALSE; }
};

TEST_F(IoPagesTest, HostReadsTheFirstListOnceAndShowsOnePage) {
  AddEntries(45);
  HWND tab = m_host.GetDlgItem(IDC_IO_TAB);
  ASSERT_EQ(TabCtrl_GetItemCount(tab), CDlgBaseSubInOutput::kTabCount);
  for (int i = 0; i < CDlgBaseSubInOutput::kTabCount; ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    TabCtrl_GetItem(tab, i, &item);
    EXPECT_STREQ(text, CDlgBaseSubInOutput::kTabLabels[i]);
  }
  EXPECT_STREQ(CDlgBaseSubInOutput::kTabLabels[0], L"  白名单管理  ");
  EXPECT_STREQ(CDlgBaseSubInOutput::kTabLabels[10], L"  系统日志  ");
  EXPECT_EQ(Page().CurrentPage(), 0) << "nothing is read before the host is shown";
  const int before = PageRequests();

  m_host.ShowWhiteListPage(&m_info);
  EXPECT_EQ(PageRequests(), before + 1);
  EXPECT_EQ(Page().DeviceInfo().handle, m_handle);
  ASSERT_EQ(Page().List().GetItemCount(), 20);
  EXPECT_EQ(Page().List().GetItemText(0, 0), L"4294967301") << "the camera's index kept whole";
  EXPECT_EQ(Page().List().GetItemText(0, 1), L"京A00000");
  EXPECT_EQ(Page().List().GetItemText(0, 3), L"2026-01-01 00:00:00");
  EXPECT_EQ(Page().List().GetItemText(0, 4), L"2030-12-31 23:59:59");
  EXPECT_EQ(Page().List().GetItemText(1, 8), L"蓝牌");
  EXPECT_EQ(Page().List().GetItemText(1, 9), L"白色");
  EXPECT_EQ(ItemText(Page().m_hWnd, IDC_WL_TOTAL), L"共45条记录");
  EXPECT_EQ(ItemText(Page().m_hWnd, IDC_WL_POSITION), L"第1 / 3页");
  EXPECT_EQ(g_main.status.back(), L"查询成功！");
  EXPECT_TRUE(Page().IsWindowVisible());
  RECT display{};
  ::GetClientRect(tab, &display);
  TabCtrl_AdjustRect(tab, FALSE, &display);
  RECT rc = Page().GetRectInParent();
  EXPECT_TRUE(::EqualRect(&display, &rc)) << "the page fills the tab's display area";
  Screenshot(Page().m_hWnd, L"io_whitelist.png");

  // Showing the host again and selecting the tab again read nothing.
  Click(IDC_WL_NEXT);
  ASSERT_EQ(Page().CurrentPage(), 2);
  const int shown = PageRequests();
  m_host.ShowWhiteListPage(&m_info);
  SelectTab(CDlgBaseSubInOutput::kTabWhiteListCheck);
  EXPECT_FALSE(Page().IsWindowVisible());
  SelectTab(CDlgBaseSubInOutput::kTabWhiteList);
  EXPECT_TRUE(Page().IsWindowVisible());
  EXPECT_EQ(PageRequests(), shown);
  EXPECT_EQ(Page().CurrentPage(), 2);
  EXPECT_EQ(Page().List().GetItemText(0, 1), L"京A00020");
}

TEST_F(IoPagesTest, PagingAndThePlateFilter) {
  AddEntries(45);
  m_host.ShowWhiteListPage(&m_info);
  Click(IDC_WL_NEXT);
  Click(IDC_WL_NEXT);
  ASSERT_EQ(Page().CurrentPage(), 3);
  EXPECT_EQ(Page().List().GetItemCount(), 5);
  EXPECT_EQ(ItemText(Page().m_hWnd, IDC_WL_POSITION), L"第3 / 3页");
  int n = PageRequests();
  Click(IDC_WL_NEXT);  // already on the last page
  EXPECT_EQ(PageRequests(), n);
  Click(IDC_WL_FIRST);
  EXPECT_EQ(Page().CurrentPage(), 1);
  n = PageRequests();
  Click(IDC_WL_PREV);  // already on the first page
  EXPECT_EQ(PageRequests(), n);
  Click(IDC_WL_LAST);
  EXPECT_EQ(Page().CurrentPage(), 3);
  EXPECT_EQ(Page().List().GetItemText(4, 1), L"京A00044");
  {
    Boxes boxes;
    for (const wchar_t* number : {L"4", L"0"}) {
      Page().SetDlgItemText(IDC_WL_PAGENO, number);
      Click(IDC_WL_GOTO);
    }
    EXPECT_EQ(boxes.Texts(L"提示"), (std::vector<std::wstring>{L"请输入正确的数字！", L"请输入正确的数字！"}));
  }
  Page().SetDlgItemText(IDC_WL_PAGENO, L"2");
  Click(IDC_WL_GOTO);
  EXPECT_EQ(Page().CurrentPage(), 2);
  EXPECT_EQ(Page().List().GetItemText(0, 1), L"京A00020");

  // The filter selects plates containing the text.
  Page().SetDlgItemText(IDC_WL_PLATE, L" 京A0001 ");
  Click(IDC_WL_QUERY);
  EXPECT_EQ(Page().List().GetItemCount(), 10);
  EXPECT_EQ(ItemText(Page().m_hWnd, IDC_WL_TOTAL), L"共10条记录");
  // A filter that does not fit is refused: no query, the list stays.
  n = PageRequests();
  {
    Boxes boxes;
    Page().SetDlgItemText(IDC_WL_PLATE, L"京A000010000000000");
    Click(IDC_WL_QUERY);
    EXPECT_EQ(boxes.seen.size(), 1u);
  }
  EXPECT_EQ(PageRequests(), n);
  EXPECT_EQ(Page().List().GetItemCount(), 10);
  EXPECT_EQ(g_main.status.back(), L"查询失败！");
  Screenshot(Page().m_hWnd, L"io_whitelist_filtered.png");

  // The export uses the filter of the last query that ran, not the refused
  // one in the edit.
  m_camera.Cmd("REQUESTS CLEAR");
  {
    Boxes boxes;
    ASSERT_TRUE(Page().ExportCsv());
  }
  const auto exportQueries = CommandBodies(0x7106);
  ASSERT_EQ(exportQueries.size(), 1u);
  EXPECT_EQ(exportQueries[0].substr(8, 16), "bea9413030303100") << "page 1, filter 京A0001";
  const std::wstring exported = ReadAnsiFile(Page().LastExportPath());
  EXPECT_EQ(std::count(exported.begin(), exported.end(), L'\n'), 11) << "the header and the 10 filtered entries";

  // A refused filter leaves the page number as it was, whichever button
  // asked.
  Page().SetDlgItemText(IDC_WL_PLATE, L"");
  Click(IDC_WL_QUERY);
  Click(IDC_WL_NEXT);
  ASSERT_EQ(Page().CurrentPage(), 2);
  Page().SetDlgItemText(IDC_WL_PLATE, L"京A000010000000000");
  for (int button : {IDC_WL_NEXT, IDC_WL_PREV, IDC_WL_FIRST, IDC_WL_LAST}) {
    Boxes boxes;
    Click(button);
    EXPECT_EQ(boxes.seen.size(), 1u) << button;
    EXPECT_EQ(Page().CurrentPage(), 2) << button;
  }
  EXPECT_EQ(ItemText(Page().m_hWnd, IDC_WL_POSITION), L"第2 / 3页");
}

TEST_F(IoPagesTest, AddModifyAndDeleteOneEntryThroughTheEditor) {
  AddEntries(3);
  m_host.ShowWhiteListPage(&m_info);
  ASSERT_EQ(Page().List().GetItemCount(), 3);
  EXPECT_FALSE(Enabled(IDC_WL_MODIFY));
  EXPECT_FALSE(Enabled(IDC_WL_DELETE));

  // Add: a refused plate and reversed validity days keep the editor open;
  // then a good entry is sent.
  std::vector<std::wstring> refusals;
  {
    Boxes boxes;
    DialogDriver editor(L"白名单管理", [&](HWND dlg) {
      EXPECT_EQ(::IsDlgButtonChecked(dlg, IDC_WLE_ENABLED), BST_CHECKED) << "a new entry starts enabled";
      EXPECT_EQ(ItemText(dlg, IDC_WLE_KIND), L"蓝牌");
      EXPECT_EQ(ItemText(dlg, IDC_WLE_COLOUR), L"未知");
      Screenshot(dlg, L"io_entry_editor.png");
      ::SetDlgItemTextW(dlg, IDC_WLE_PLATE, L"民A12345");
      ::SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      ::SetDlgItemTextW(dlg, IDC_WLE_PLATE, L"粤b12345");  // lower case never reaches the text
      EXPECT_EQ(ItemText(dlg, IDC_WLE_PLATE), L"粤12345");
      ::SetDlgItemTextW(dlg, IDC_WLE_PLATE, L"粤B12345");
      SYSTEMTIME from{}, until{};
      from.wYear = 2027, from.wMonth = 3, from.wDay = 10;
      until.wYear = 2027, until.wMonth = 3, until.wDay = 9;
      DateTime_SetSystemtime(::GetDlgItem(dlg, IDC_WLE_FROM), GDT_VALID, &from);
      DateTime_SetSystemtime(::GetDlgItem(dlg, IDC_WLE_UNTIL), GDT_VALID, &until);
      ::SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      until.wYear = 2028;
      DateTime_SetSystemtime(::GetDlgItem(dlg, IDC_WLE_UNTIL), GDT_VALID, &until);
      ::SetDlgItemTextW(dlg, IDC_WLE_REMARK, L"访客");
      ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    Click(IDC_WL_ADD);
    EXPECT_EQ(editor.runs, 1);
    refusals = boxes.Texts(L"提示");
  }
  EXPECT_EQ(refusals, (std::vector<std::wstring>{L"输入有误， 请重新输入！", L"过期时间不能早于生效时间！"}));
  EXPECT_EQ(g_main.status.back(), L"添加成功！");
  LPR_WHITELIST_ENTRY added = CameraEntry("\xD4\xC1" "B12345");
  const int64_t index = kFirstIndex + 3;
  EXPECT_EQ(added.index, index);
  EXPECT_EQ(added.enabled, 1);
  EXPECT_EQ(added.plateType, 1);
  EXPECT_EQ(FieldToWide(added.remark, 32), L"访客");
  EXPECT_EQ(wl::StoredTimeText(added.validFrom, wl::kValidityShift), L"2027-03-10 00:00:00");
  EXPECT_EQ(wl::StoredTimeText(added.validUntil, wl::kValidityShift), L"2028-03-09 23:59:59");
  int row = RowOf(L"粤B12345");
  ASSERT_EQ(row, 3);
  EXPECT_EQ(Page().List().GetItemText(row, 0), L"4294967304");

  // Modify: the editor is preset from the row; the index goes back whole.
  ClickRow(row);
  EXPECT_TRUE(Enabled(IDC_WL_MODIFY));
  {
    Boxes boxes;
    DialogDriver editor(L"白名单管理", [&](HWND dlg) {
      EXPECT_EQ(ItemText(dlg, IDC_WLE_PLATE), L"粤B12345");
      EXPECT_EQ(ItemText(dlg, IDC_WLE_REMARK), L"访客");
      ::CheckDlgButton(dlg, IDC_WLE_BLACKLIST, BST_CHECKED);
      ::SendDlgItemMessageW(dlg, IDC_WLE_COLOUR, CB_SETCURSEL, 9, 0);
      // A remark the camera cannot store keeps the editor open: it is not
      // sent cut before its first such character.
      ::SetDlgItemTextW(dlg, IDC_WLE_REMARK, L"Nguyễn");
      ::SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      ::SetDlgItemTextW(dlg, IDC_WLE_REMARK, L"常客");
      ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    Click(IDC_WL_MODIFY);
    EXPECT_EQ(editor.runs, 1);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kTextWithoutAnsiForm});
  }
  EXPECT_EQ(g_main.status.back(), L"修改成功！");
  LPR_WHITELIST_ENTRY changed = CameraEntry("\xD4\xC1" "B12345");
  EXPECT_EQ(changed.index, index);
  EXPECT_EQ(changed.blacklist, 1);
  EXPECT_EQ(changed.bodyColour, 9);
  EXPECT_EQ(FieldToWide(changed.remark, 32), L"常客");
  EXPECT_EQ(changed.validFrom, added.validFrom);
  EXPECT_EQ(changed.validUntil, added.validUntil);
  EXPECT_EQ(CameraTotal(), 4u);
  row = RowOf(L"粤B12345");
  ASSERT_GE(row, 0);
  EXPECT_EQ(Page().List().GetItemText(row, 7), L"是");
  EXPECT_FALSE(Enabled(IDC_WL_MODIFY)) << "the moved row is not selected";

  // Delete by the whole index.
  ClickRow(row);
  ASSERT_TRUE(Enabled(IDC_WL_DELETE));
  Click(IDC_WL_DELETE);
  EXPECT_EQ(g_main.status.back(), L"删除成功!");
  EXPECT_EQ(CameraEntry("\xD4\xC1" "B12345").index, 0);
  EXPECT_EQ(CameraTotal(), 3u);
  EXPECT_EQ(RowOf(L"粤B12345"), -1);
  EXPECT_FALSE(Enabled(IDC_WL_DELETE));

  // Clear asks first; Cancel keeps everything.
  {
    Boxes boxes(Boxes::Answer::Command, L"提示");
    Click(IDC_WL_CLEAR);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"确定清空数据库？"});
  }
  EXPECT_EQ(CameraTotal(), 3u);
  {
    Boxes boxes;
    Click(IDC_WL_CLEAR);
  }
  EXPECT_EQ(CameraTotal(), 0u);
  EXPECT_EQ(Page().List().GetItemCount(), 0);
  EXPECT_EQ(g_main.status.back(), L"清除成功!");
}

TEST_F(IoPagesTest, ImportTenThousandEntriesAndExportThemAgain) {
  m_host.ShowWhiteListPage(&m_info);
  // An older plain export's header, then entries with every kind of field:
  // periods, quoted remarks with commas and quotes, a remark a spreadsheet
  // would run.
  std::wstring text = L"索引,车牌号码,是否启用,生效时间,过期时间,创建时间,是否启用时间段,时间段,是否为黑名单,车辆类型,车身颜色,车辆备注,\r\n";
  std::vector<std::vector<std::wstring>> source;
  for (int i = 0; i < 10000; ++i) {
    wchar_t plate[16], from[32], created[32];
    swprintf(plate, 16, L"苏E%05d", i);
    swprintf(from, 32, L"2026-%02d-%02d 00:00:00", 1 + i % 12, 1 + i % 28);
    swprintf(created, 32, L"2025-06-%02d 12:%02d:%02d", 1 + i % 30, i % 60, (i * 7) % 60);
    std::vector<std::wstring> f = {L"0",       plate,
                                   i % 3 ? L"是" : L"否", from,
                                   L"2031-12-31 23:59:59", created,
                                   i % 2 ? L"是" : L"否", i % 2 ? L"周一(08:00-09:30);周五(22:00-24:00);" : L"",
                                   i % 5 ? L"否" : L"是", wl::kPlateKinds[i % 20],
                                   wl::kBodyColours[i % 10], i % 4 == 0 ? L"=1+2" : (i % 4 == 1 ? L"a,\"b\"" : L"访客")};
    source.push_back(f);
    text += i % 2 ? wl::CsvLine(f) : [&] {
      // Plain lines as older exports wrote them (no quoting needed here).
      std::wstring line;
      for (const std::wstring& s : f) line += (s == L"=1+2" ? L"'=1+2" : s == L"a,\"b\"" ? L"\"a,\"\"b\"\"\"" : s) + L",";
      return line + L"\r\n";
    }();
  }
  const std::wstring csv = m_folder.path() + L"import.csv";
  ASSERT_TRUE(WriteAnsiFile(csv, text));
  {
    Boxes boxes;
    ASSERT_TRUE(Page().ImportCsvFile(csv));
    EXPECT_EQ(boxes.Texts(L"提示框"), std::vector<std::wstring>{L"白名单导入成功！"});
  }
  EXPECT_EQ(CameraTotal(), 10000u);
  EXPECT_EQ(Page().CurrentPage(), 1);
  EXPECT_EQ(ItemText(Page().m_hWnd, IDC_WL_TOTAL), L"共10000条记录");

  {
    Boxes boxes;
    ASSERT_TRUE(Page().ExportCsv());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"文件导出成功\r\n 文件名:" + Page().LastExportPath() + L"!");
  }
  EXPECT_TRUE(::IsWindowEnabled(Page().GetDlgItem(IDC_WL_OPENDIR)));
  EXPECT_EQ(Page().LastExportPath().compare(0, m_folder.path().size() + 10, m_folder.path() + L"WhiteList_"), 0);
  const std::wstring exported = ReadAnsiFile(Page().LastExportPath());
  wl::CsvReader reader(exported);
  std::vector<std::wstring> fields;
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields, std::vector<std::wstring>(wl::kCsvHeader, wl::kCsvHeader + wl::kCsvFields));
  size_t i = 0;
  for (; reader.Next(fields); ++i) {
    ASSERT_LT(i, source.size());
    ASSERT_EQ(fields.size(), 12u) << i;
    EXPECT_EQ(fields[0], std::to_wstring(kFirstIndex + static_cast<int64_t>(i))) << i;
    std::vector<std::wstring> expect = source[i];
    expect[0] = fields[0];
    if (expect[11] == L"=1+2") expect[11] = L"'=1+2";  // written so a spreadsheet does not run it
    EXPECT_EQ(fields, expect) << "line " << i + 2;
    if (HasFailure()) break;
  }
  EXPECT_EQ(i, source.size());
}

TEST_F(IoPagesTest, RefusedAndUnreadableFilesSendNothing) {
  AddEntries(2);
  m_host.ShowWhiteListPage(&m_info);
  struct Case {
    const wchar_t* line3;  // the second entry
    const wchar_t* detail;
  } cases[] = {
      {L"0,京B2,是,2026-01-01,2040-01-01,,否,,否,,,,", L"第3行：过期时间"},  // past 2038
      {L"0,京京京京京京京京B,是,,,,否,,否,,,,", L"第3行：车牌号码"},          // 17 bytes
      {L"0,京B2,是,,,,是,周一(10:00-25:00);,否,,,,", L"第3行：时间段"},
      {L"0,京B2,是,soon,,,否,,否,,,,", L"第3行：生效时间"},
  };
  for (const Case& c : cases) {
    const std::wstring csv = m_folder.path() + L"bad.csv";
    ASSERT_TRUE(WriteAnsiFile(csv, std::wstring(L"header\r\n0,京B1,是,,,,否,,否,,,,\r\n") + c.line3 + L"\r\n"));
    Boxes boxes;
    EXPECT_FALSE(Page().ImportCsvFile(csv));
    EXPECT_EQ(boxes.Texts(L"提示框"), std::vector<std::wstring>{std::wstring(L"白名单导入失败！\r\n") + c.detail});
    EXPECT_EQ(g_main.status.back(), L"白名单导入失败！");
    EXPECT_EQ(CameraTotal(), 2u) << c.line3;
  }
  Boxes boxes;
  EXPECT_FALSE(Page().ImportCsvFile(m_folder.path() + L"missing.csv"));
  EXPECT_EQ(boxes.Texts(L"提示框"), std::vector<std::wstring>{L"白名单导入失败！"});
  EXPECT_EQ(CameraTotal(), 2u);
}

// The entries of a camera's list, as the camera holds them.
std::vector<LPR_WHITELIST_ENTRY> CameraEntries(uitest::TestCamera& camera) {
  std::vector<LPR_WHITELIST_ENTRY> entries;
  const auto lines = camera.control.SendList(camera.address + " WHITELIST");
  for (size_t i = 1; i < lines.size(); ++i) {
    LPR_WHITELIST_ENTRY e{};
    if (lines[i].size() != 2 * sizeof(e)) continue;
    auto* bytes = reinterpret_cast<unsigned char*>(&e);
    for (size_t b = 0; b < sizeof(e); ++b) bytes[b] = static_cast<unsigned char>(std::stoul(lines[i].substr(2 * b, 2), nullptr, 16));
    entries.push_back(e);
  }
  return entries;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::vector<std::string> CameraPlates(uitest::TestCamera& camera) {
  std::vector<std::string> plates;
  for (const LPR_WHITELIST_ENTRY& e : CameraEntries(camera)) plates.emplace_back(e.plate, strnlen(e.plate, 16));
  return plates;
}

// Files as Notepad and spreadsheet programs save them: the camera gets the
// plates in GBK, or a refused file sends nothing and names its line.
TEST_F(IoPagesTest, ImportReadsEveryEncodingASpreadsheetWritesAndRefusesBrokenLines) {
  m_host.ShowWhiteListPage(&m_info);
  const std::wstring header = L"索引,车牌号码,是否启用,生效时间,\r\n";
  const std::wstring two = header + L"0,京A12345,是,\r\n,,,,,,,,,,,,\r\n0,沪B54321,否,\r\n";
  const std::vector<std::string> plates = {"\xBE\xA9" "A12345", "\xBB\xA6" "B54321"};
  std::string nulInLine3 = WideToAnsiString(header + L"0,京A12345,是,\r\n0,沪B54321,否,\r\n0,粤C1,是,\r\n");
  nulInLine3.insert(nulInLine3.find("\xBB\xA6") + 5, 1, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring refusal;  // empty: imported
    std::vector<std::string> imported = {};  // empty: `plates`
  } cases[] = {
      {"UTF-16 LE with mark (Notepad's Unicode)", uitest::Utf16Bytes(two, false), L""},
      {"UTF-8 with mark (CSV UTF-8)", "\xEF\xBB\xBF" + uitest::Utf8Bytes(two), L""},
      {"UTF-8 without mark", uitest::Utf8Bytes(two), L""},
      {"GBK", WideToAnsiString(two), L""},
      {"NUL in line 3", nulInLine3, L"第3行：含有空字符"},
      {"empty plate in line 3", WideToAnsiString(header + L"0,京A12345,是,\r\n0,,是,\r\n"),
       L"第3行：车牌不能为空，请输入车牌信息！"},
      // GBK whose bytes are UTF-8 too ("豫" D4 A5, "鲁" C2 B3): the plates
      // as written, not a stand-in or a look-alike of another reading.
      {"GBK whose plates are UTF-8 too", WideToAnsiString(L"index,plate\r\n1,豫A12345\r\n2,鲁B67890\r\n"), L"",
       {"\xD4\xA5" "A12345", "\xC2\xB3" "B67890"}},
      // Texts the camera cannot store refuse their line; nothing is sent.
      {"UTF-8 remark GBK lacks", uitest::Utf8Bytes(L"index,plate\r\n1,京A12345,是,,,,,,,,,Nguyễn 🚗\r\n"),
       L"第2行：车辆备注"},
      {"UTF-8 plate with an emoji", uitest::Utf8Bytes(L"index,plate\r\n1,京A12345\r\n2,粤A1234😀\r\n"),
       L"第3行：车牌号码"},
  };
  const std::wstring csv = m_folder.path() + L"import.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(m_camera.Cmd("WHITELIST CLEAR"), "OK");
    ASSERT_TRUE(WriteBytes(csv, c.bytes));
    Boxes boxes;
    EXPECT_EQ(Page().ImportCsvFile(csv), c.refusal.empty());
    EXPECT_EQ(boxes.Texts(L"提示框"),
              std::vector<std::wstring>{c.refusal.empty() ? L"白名单导入成功！" : L"白名单导入失败！\r\n" + c.refusal});
    EXPECT_EQ(CameraPlates(m_camera),
              !c.refusal.empty() ? std::vector<std::string>{} : c.imported.empty() ? plates : c.imported);
  }

  // The camera refuses the second batch: the first stays, the message says
  // how many entries arrived and from which line on none did, and the page
  // shows the camera's list again.
  ASSERT_EQ(m_camera.Cmd("WHITELIST CLEAR"), "OK");
  std::wstring many = header;
  for (int i = 0; i < 45; ++i) many += ui::Format(L"0,苏E%05d,是,\r\n", i);
  ASSERT_TRUE(WriteBytes(csv, WideToAnsiString(many)));
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7101 close-at-once after=1"), "OK");
  {
    Boxes boxes;
    EXPECT_FALSE(Page().ImportCsvFile(csv));
    EXPECT_EQ(boxes.Texts(L"提示框"), std::vector<std::wstring>{L"白名单导入失败！\r\n已导入20条，第22行起未导入"});
  }
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  EXPECT_EQ(CameraTotal(), 20u);
  EXPECT_EQ(ItemText(Page().m_hWnd, IDC_WL_TOTAL), L"共20条记录");
  EXPECT_EQ(Page().List().GetItemCount(), 20);
  EXPECT_EQ(g_main.status.back(), L"白名单导入失败！");
}

TEST_F(IoPagesTest, EntriesOfEveryKindExportClearAndImportBackFieldByField) {
  // Entries a camera holds (some the entry editor would not write).
  std::vector<LPR_WHITELIST_ENTRY> held;
  auto add = [&](int i, void (*fill)(LPR_WHITELIST_ENTRY&)) {
    LPR_WHITELIST_ENTRY e = MakeEntry(i);
    e.createTime = 1767225600 + i * 3671;  // 2026, to the second
    fill(e);
    held.push_back(e);
  };
  add(1, [](LPR_WHITELIST_ENTRY& e) { std::memcpy(e.plate, "\xBE\xA9" "ABCDEFGHIJKLMN", 16); });  // fills 16 bytes
  add(2, [](LPR_WHITELIST_ENTRY& e) {  // a remark filling its 32 bytes
    WideToField(e.remark, L"一二三四五六七八九十一二三四五", 15);
    std::memcpy(e.remark + 30, "AB", 2);
  });
  add(3, [](LPR_WHITELIST_ENTRY& e) {  // valid until the day before valid from
    wl::LocalToStored({2027, 3, 10, 0, 0, 0}, wl::kValidityShift, e.validFrom);
    wl::LocalToStored({2027, 3, 9, 23, 59, 59}, wl::kValidityShift, e.validUntil);
  });
  add(4, [](LPR_WHITELIST_ENTRY& e) {  // periods across midnight and a whole day from 08:00
    e.usePeriods = 1;
    e.periods[0] = {8520, 240};
    e.periods[1] = {1440 + 480, 1440};
    e.periods[2] = {6 * 1440 + 1380, 120};
    WideToField(e.remark, L"夜班#夜班", 31);
  });
  add(5, [](LPR_WHITELIST_ENTRY& e) { std::memcpy(e.remark, "'=1+2", 5); });
  add(6, [](LPR_WHITELIST_ENTRY& e) {
    e.blacklist = 1;
    e.enabled = 0;
    WideToField(e.remark, L"a,\"b\"\r\nc", 31);
  });
  LPR_WHITELIST_BATCH batch{};
  for (const auto& e : held) batch.entries[batch.count++] = e;
  ASSERT_EQ(JxLPRClient_AddWhiteList(m_handle, &batch), 1);
  const std::vector<LPR_WHITELIST_ENTRY> before = CameraEntries(m_camera);
  ASSERT_EQ(before.size(), held.size());

  m_host.ShowWhiteListPage(&m_info);
  {
    Boxes boxes;
    ASSERT_TRUE(Page().ExportCsv());
  }
  ASSERT_EQ(JxLPRClient_ClearWhiteList(m_handle), 1);
  ASSERT_EQ(CameraTotal(), 0u);
  {
    Boxes boxes;
    EXPECT_TRUE(Page().ImportCsvFile(Page().LastExportPath()));
    EXPECT_EQ(boxes.Texts(L"提示框"), std::vector<std::wstring>{L"白名单导入成功！"});
  }
  const std::vector<LPR_WHITELIST_ENTRY> after = CameraEntries(m_camera);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const LPR_WHITELIST_ENTRY &b = before[i], &a = after[i];
    EXPECT_EQ(std::string(a.plate, 16), std::string(b.plate, 16)) << i;
    EXPECT_EQ(a.createTime, b.createTime) << i;
    EXPECT_EQ(a.validFrom, b.validFrom) << i;
    EXPECT_EQ(a.validUntil, b.validUntil) << i;
    EXPECT_EQ(a.enabled, b.enabled) << i;
    EXPECT_EQ(a.blacklist, b.blacklist) << i;
    EXPECT_EQ(a.bodyColour, b.bodyColour) << i;
    EXPECT_EQ(a.plateType, b.plateType) << i;
    EXPECT_EQ(a.usePeriods, b.usePeriods) << i;
    for (int k = 0; k < 21; ++k) {
      EXPECT_EQ(a.periods[k].start, b.periods[k].start) << i << " period " << k;
      EXPECT_EQ(a.periods[k].length, b.periods[k].length) << i << " period " << k;
    }
    EXPECT_EQ(std::string(a.remark, 32), std::string(b.remark, 32)) << i;
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&a) + 8, reinterpret_cast<const char*>(&b) + 8, sizeof(a) - 8), 0)
        << i << ": every byte but the camera's index";
  }
}

TEST_F(IoPagesTest, ExportStopsAtTheFirstShortPageWhateverTotalTheCameraStates) {
  AddEntries(45);
  m_host.ShowWhiteListPage(&m_info);
  ASSERT_EQ(m_camera.Cmd("WHITELIST TOTAL 1000"), "OK");  // 50 pages, says the camera
  m_camera.Cmd("REQUESTS CLEAR");
  {
    Boxes boxes;
    ASSERT_TRUE(Page().ExportCsv());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"文件导出成功\r\n 文件名:" + Page().LastExportPath() + L"!");
  }
  EXPECT_EQ(PageRequests(), 3) << "page 3 holds 5 entries: the list ends there";
  const std::wstring exported = ReadAnsiFile(Page().LastExportPath());
  EXPECT_EQ(std::count(exported.begin(), exported.end(), L'\n'), 46);

  // Full pages up to the export's bound (three pages here) and a total that
  // says there is more: the file is cut, and that is a failure, which
  // leaves no file and replaces none (an export of the same second has the
  // same name).
  AddEntries(60);
  Page().SetExportPageLimitForTest(3);
  m_camera.Cmd("REQUESTS CLEAR");
  const auto before = FilesAndContents(m_folder.path(), L"WhiteList_");
  ASSERT_FALSE(before.empty());
  {
    Boxes boxes;
    EXPECT_FALSE(Page().ExportCsv());
    EXPECT_EQ(boxes.Texts(L"提示框"), std::vector<std::wstring>{L"文件导出失败！"});
  }
  EXPECT_EQ(g_main.status.back(), L"文件导出失败！");
  EXPECT_EQ(PageRequests(), 3) << "no page beyond the bound";
  EXPECT_TRUE(FilesAndContents(m_folder.path(), L"WhiteList_") == before) << "the export folder as it was";
}

TEST_F(IoPagesTest, GridPaintsATableThatSurvivesAReload) {
  m_host.ShowWhiteListPage(&m_info);
  const std::wstring file = CAddWhiteListPage::ScheduleFilePath();
  ::DeleteFileW(file.c_str());
  ::RemoveDirectoryW((m_folder.path() + L"Data").c_str());
  std::vector<std::wstring> tablesSeen;
  Boxes boxes;
  DialogDriver schedule(L"时间表配置", [&](HWND dlg) {
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_SCH_MODIFY)));
    HWND grid = ::FindWindowExW(dlg, nullptr, L"KestrelOcx.ScheduleWnd", nullptr);
    ASSERT_NE(grid, nullptr);
    RECT rc{};
    ::GetClientRect(grid, &rc);
    sched::Grid g;
    g.Layout(rc.left, rc.top, rc.right, rc.bottom);
    // Monday (row 1): press on 09:15 (cell 37) and release on 08:00 (cell
    // 32): 08:00 to 09:30 selected.
    auto at = [&](int row, int col) { return MAKELPARAM(g.X0() + col * g.cellW + g.cellW / 2, g.RowY(row) + 8); };
    ::SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, at(1, 37));
    ::SendMessageW(grid, WM_MOUSEMOVE, MK_LBUTTON, at(1, 34));
    ::SendMessageW(grid, WM_MOUSEMOVE, MK_LBUTTON, at(1, 32));
    ::SendMessageW(grid, WM_LBUTTONUP, 0, at(1, 32));
    ::UpdateWindow(grid);
    Screenshot(dlg, L"io_schedule.png");
    ::SetDlgItemTextW(dlg, IDC_SCH_NAME, L"早班");
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_SCH_ADD, BN_CLICKED), 0);
    ::SetDlgItemTextW(dlg, IDC_SCH_NAME, L"早班");  // the same name again is refused
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_SCH_ADD, BN_CLICKED), 0);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_SCH_MODIFY)));
    ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  DialogDriver editor(L"白名单管理", [&](HWND dlg) {
    HWND combo = ::GetDlgItem(dlg, IDC_WLE_TABLE);
    EXPECT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 3) << "the built-in tables";
    EXPECT_EQ(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "no file before the dialog ran";
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_WLE_SCHEDULE, BN_CLICKED), 0);
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t name[64] = {};
      ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
      tablesSeen.push_back(name);
    }
    ::SendMessageW(combo, CB_SETCURSEL, count - 1, 0);
    ::CheckDlgButton(dlg, IDC_WLE_USEPERIODS, BST_CHECKED);
    ::SetDlgItemTextW(dlg, IDC_WLE_PLATE, L"浙C77777");
    ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  Click(IDC_WL_ADD);
  EXPECT_EQ(schedule.runs, 1);
  EXPECT_EQ(boxes.Texts(L"提示"), (std::vector<std::wstring>{L"添加成功!", L"时间表名字已经存在"}));
  EXPECT_EQ(tablesSeen, (std::vector<std::wstring>{L"全天", L"周一到周五", L"周六到周日", L"早班"}));

  // The entry got the painted periods and the table's name in its remark.
  LPR_WHITELIST_ENTRY e = CameraEntry("\xD5\xE3" "C77777");
  EXPECT_EQ(e.usePeriods, 1);
  EXPECT_EQ(wl::PeriodsText(e), L"周一(08:00-09:30);");
  EXPECT_EQ(FieldToWide(e.remark, 32), L"#早班");

  // The file holds the table as painted; a fresh read gets it back.
  int32_t header = 0;
  std::vector<SCHEDULE_TABLE> tables;
  sched::ReadFile(file, header, tables);
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(sched::NameOf(tables[3]), L"早班");
  EXPECT_EQ(tables[3].index, 10);
  for (int s = 0; s < 96; ++s) EXPECT_EQ(tables[3].slots[1][s], s >= 32 && s <= 37 ? 3 : 0) << s;
  EXPECT_EQ(sched::RunTip(tables[3], 1, 33), L"08:00-09:30");
}

TEST_F(IoPagesTest, TimeTableChangesTheFileDidNotTakeReportOnlyTheFailure) {
  m_host.ShowWhiteListPage(&m_info);
  ::DeleteFileW(CAddWhiteListPage::ScheduleFilePath().c_str());
  Boxes boxes;
  DialogDriver schedule(L"时间表配置", [&](HWND dlg) {
    auto press = [&](int id) { ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    // Every write of the tables fails on the disk: add, change and delete.
    kplat::SetFileFaultHook([](kplat::FileStep step, const std::string&) { return step == kplat::FileStep::Write; });
    ::SetDlgItemTextW(dlg, IDC_SCH_NAME, L"夜班");
    press(IDC_SCH_ADD);
    ::SetDlgItemTextW(dlg, IDC_SCH_NAME, L"夜班二");
    press(IDC_SCH_MODIFY);
    press(IDC_SCH_DELETE);
    // The disk takes it again.
    kplat::SetFileFaultHook(nullptr);
    ::SetDlgItemTextW(dlg, IDC_SCH_NAME, L"早班");
    press(IDC_SCH_ADD);
    ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  DialogDriver editor(L"白名单管理", [&](HWND dlg) {
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_WLE_SCHEDULE, BN_CLICKED), 0);
    ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  Click(IDC_WL_ADD);
  kplat::SetFileFaultHook(nullptr);
  EXPECT_EQ(schedule.runs, 1);
  EXPECT_EQ(boxes.Texts(L"提示"), (std::vector<std::wstring>{L"时间表保存失败！", L"时间表保存失败！",
                                                             L"确定删除时间表 \"夜班二\"", L"时间表保存失败！",
                                                             L"添加成功!"}));
  int32_t header = 0;
  std::vector<SCHEDULE_TABLE> tables;
  sched::ReadFile(CAddWhiteListPage::ScheduleFilePath(), header, tables);
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(sched::NameOf(tables[3]), L"早班");
}

// The control's main window connected to camera A, then, in the same window,
// to camera B through the search dialog, as an operator with two cameras
// does. The cameras hold different lists under the same indexes: whatever
// the pages kept of A, written to B, would hit B's entries.
class IoNewConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_registration.result(), S_OK);
    std::string error;
    ASSERT_TRUE(m_a.Open(kAddress, error)) << error;
    ASSERT_TRUE(m_b.Open(kAddressB, error)) << error;
    for (uitest::TestCamera* camera : {&m_a, &m_b}) {
      ASSERT_TRUE(camera->Reset());
      ASSERT_EQ(camera->Cmd("WHITELIST CLEAR"), "OK");
      ASSERT_EQ(camera->Cmd("WHITELIST NEXT " + std::to_string(kFirstIndex)), "OK");
      ASSERT_EQ(camera->Cmd("CAMLOG CLEAR"), "OK");
    }
    for (int i = 0; i < 3; ++i) {
      ASSERT_NO_FATAL_FAILURE(AddEntry(m_a, L"京A", i));
      ASSERT_NO_FATAL_FAILURE(AddEntry(m_b, L"沪B", i));
    }
    ASSERT_EQ(m_a.Cmd("CAMLOG ADD 1 1 2026-12-12 10:00:00 camera-a"), "OK");
  }
  void TearDown() override {
    m_control.Destroy();
    EXPECT_TRUE(m_a.WaitSessions(0));
    EXPECT_TRUE(m_b.WaitSessions(0));
  }

  static void AddEntry(uitest::TestCamera& camera, const wchar_t* prefix, int i) {
    LPR_WHITELIST_ENTRY e = MakeEntry(i);
    wchar_t plate[16];
    swprintf(plate, 16, L"%ls%05d", prefix, i);
    std::memset(e.plate, 0, sizeof(e.plate));
    WideToField(e.plate, plate, 15);
    std::string hex;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&e);
    for (size_t b = 0; b < sizeof(e); ++b) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", bytes[b]);
      hex += two;
    }
    ASSERT_EQ(camera.Cmd("WHITELIST ADD " + hex).compare(0, 2, "OK"), 0);
  }
  static std::vector<std::wstring> Plates(uitest::TestCamera& camera) {
    std::vector<std::wstring> plates;
    for (const LPR_WHITELIST_ENTRY& e : CameraEntries(camera)) plates.push_back(FieldToWide(e.plate, 16));
    return plates;
  }
  CQelOrvanDlg& Main() { return m_control.ctrl->MainWindow(); }
  CDlgBaseSubWhiteList& WhiteList() { return Main().InOutHost().WhiteListPage(); }
  std::vector<std::wstring> ListedPlates() {
    std::vector<std::wstring> plates;
    for (int i = 0; i < WhiteList().List().GetItemCount(); ++i) plates.push_back(WhiteList().List().GetItemText(i, 1));
    return plates;
  }
  CDlgLog& LogPage() {
    return *dynamic_cast<CDlgLog*>(Main().InOutHost().Tabs().PageAt(CDlgBaseSubInOutput::kTabLog));
  }
  void SelectIoTab(int index) {
    CDlgBaseSubInOutput& host = Main().InOutHost();
    HWND tab = host.GetDlgItem(IDC_IO_TAB);
    TabCtrl_SetCurSel(tab, index);
    NMHDR nm{tab, static_cast<UINT_PTR>(IDC_IO_TAB), static_cast<UINT>(TCN_SELCHANGE)};
    host.SendMessage(WM_NOTIFY, IDC_IO_TAB, reinterpret_cast<LPARAM>(&nm));
  }
  void ClickRow(int row) { ClickListRow(WhiteList(), row); }

  // Camera A, handed over by SetLoadInfo as the host program does; waits
  // for the connection and the firmware check.
  void ConnectA() {
    m_handleA = m_a.OpenConnection();
    ASSERT_GT(m_handleA, 0);
    ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
    ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO,
                                        {ui::Variant(static_cast<long>(m_handleA)), ui::Variant(L"127.0.90.6")}),
              S_OK);
    CQelOrvanDlg& main = Main();
    ASSERT_TRUE(PumpUntil([&] { return main.IsConnected() && !main.LivePage().ModelName().empty(); }));
  }
  // A disconnected, then camera B connected from the search dialog with the
  // credentials of the last login.
  void ChangeToB() {
    CQelOrvanDlg& main = Main();
    {
      uitest::ModalCloser closer(L"提示");
      uitest::Click(main.m_hWnd, ID_CMD_CONNECT);
      ASSERT_EQ(closer.seen().size(), 1u);
    }
    ASSERT_TRUE(PumpUntil([&] { return main.Handle() == 0 && !main.IsConnected(); }));
    ASSERT_TRUE(m_a.WaitSessions(0));
    JxLPRLoadInfo("admin", "123456");
    uitest::DialogDriver search(L"搜索设备", [&](HWND dlg) {
      ::SetDlgItemTextW(dlg, IDC_EDIT_MANUAL_IP, L"127.0.90.66");
      uitest::Click(dlg, IDC_BTN_CONNECT_DEVICE);
      PumpUntil([&] { return main.IsConnected(); });
      uitest::Click(dlg, IDC_BTN_CNTDEVICE_CANCEL);
    });
    uitest::Click(main.m_hWnd, ID_CMD_CONNECT);
    ASSERT_EQ(search.runs, 1);
    ASSERT_TRUE(main.IsConnected());
    ASSERT_EQ(m_b.Sessions(), 1);
  }

  uitest::ControlClassRegistration m_registration;
  uitest::ScopedInstallFolder m_folder;
  uitest::TestCamera m_a, m_b;
  uitest::HostedControl m_control;
  int m_handleA = 0;
};

TEST_F(IoNewConnectionTest, TheListOfTheCameraBeforeIsNeverEditedOnTheNextOne) {
  // Camera A, handed over as the host program does; its list is shown and
  // its log searched.
  ASSERT_NO_FATAL_FAILURE(ConnectA());
  CQelOrvanDlg& main = Main();
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_INOUT);
  ASSERT_EQ(ListedPlates(), (std::vector<std::wstring>{L"京A00000", L"京A00001", L"京A00002"}));
  ClickRow(1);
  SelectIoTab(CDlgBaseSubInOutput::kTabLog);
  LogPage().SetDlgItemText(IDC_LOG_START, L"2026-12-12 00:00:0");
  LogPage().SetDlgItemText(IDC_LOG_END, L"2026-12-12 23:59:59");
  uitest::Click(LogPage().m_hWnd, IDC_LOG_SEARCH);
  ASSERT_EQ(ListView_GetItemCount(LogPage().GetDlgItem(IDC_LOG_LIST)), 1);
  SelectIoTab(CDlgBaseSubInOutput::kTabWhiteList);

  // Disconnected; camera B connected from the search dialog.
  ASSERT_NO_FATAL_FAILURE(ChangeToB());
  const std::vector<std::wstring> platesB = Plates(m_b);
  ASSERT_EQ(platesB, (std::vector<std::wstring>{L"沪B00000", L"沪B00001", L"沪B00002"}));

  // Nothing of A is left on the pages before they are shown again.
  EXPECT_EQ(WhiteList().List().GetItemCount(), 0);
  EXPECT_FALSE(::IsWindowEnabled(WhiteList().GetDlgItem(IDC_WL_DELETE))) << "no row of A stays selected";
  EXPECT_EQ(ListView_GetItemCount(LogPage().GetDlgItem(IDC_LOG_LIST)), 0) << "A's log";
  EXPECT_EQ(LogPage().GetDlgItemText(IDC_LOG_TOTAL), L"");

  // The first show after connecting reads B's list.
  ASSERT_EQ(m_b.Cmd("REQUESTS CLEAR"), "OK");
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_INOUT);
  EXPECT_EQ(uitest::CommandRequests(m_b, 0x7106), 1) << "B's list is read";
  EXPECT_EQ(ListedPlates(), platesB);
  ASSERT_EQ(WhiteList().List().GetItemCount(), 3);
  Screenshot(main.m_hWnd, L"io_whitelist_second_camera.png");

  // The operator changes the remark of a row they see, then deletes another
  // row they see: B changes as they saw it, and in nothing else.
  ClickRow(0);
  const std::wstring changed = WhiteList().List().GetItemText(0, 1);
  {
    uitest::Boxes boxes;
    uitest::DialogDriver editor(L"白名单管理", [&](HWND dlg) {
      ::SetDlgItemTextW(dlg, IDC_WLE_REMARK, L"换了相机");
      ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    uitest::Click(WhiteList().m_hWnd, IDC_WL_MODIFY);
    ASSERT_EQ(editor.runs, 1);
  }
  EXPECT_EQ(Plates(m_b), platesB) << "no plate of A written to B";
  for (const LPR_WHITELIST_ENTRY& e : CameraEntries(m_b))
    EXPECT_EQ(FieldToWide(e.remark, 32), FieldToWide(e.plate, 16) == changed ? L"换了相机" : L"")
        << FieldToWide(e.plate, 16);
  ClickRow(1);
  const std::wstring deleted = WhiteList().List().GetItemText(1, 1);
  uitest::Click(WhiteList().m_hWnd, IDC_WL_DELETE);
  std::vector<std::wstring> expected = platesB;
  expected.erase(std::remove(expected.begin(), expected.end(), deleted), expected.end());
  EXPECT_EQ(Plates(m_b), expected) << "B lost the row deleted, and only it";
  EXPECT_EQ(Plates(m_a), (std::vector<std::wstring>{L"京A00000", L"京A00001", L"京A00002"}));
}

// Every page the main window holds, the tab hosts and the pages of their
// tabs, with a name for the messages.
struct HeldPage {
  std::string name;
  CConfigPage* page;
};

// Types `text` into a masked password field as the keyboard does and waits
// until it shows a mask for each character.
void TypeMasked(HWND edit, const std::wstring& text) {
  const int masks = ::GetWindowTextLengthW(edit) + static_cast<int>(text.size());
  ::SetFocus(edit);
  for (wchar_t c : text) ::PostMessageW(edit, WM_CHAR, c, 1);
  EXPECT_TRUE(PumpUntil([&] { return ::GetWindowTextLengthW(edit) == masks; }));
}

void SelectHostTab(ui::Window& host, int tabId, int index) { uitest::SelectHostTab(host.m_hWnd, tabId, index); }

bool Checked(ui::Window& page, int id) { return ::IsDlgButtonChecked(page.m_hWnd, id) == BST_CHECKED; }

// The input/output pages of the whitelist match, the output matrix, the
// special plates, the strobe light, the gate-open time and the serial port
// show camera A's settings (`a`), or nothing at all.
void ExpectIoPagesShow(CDlgBaseSubInOutput& host, bool a) {
  auto page = [&](int tab) -> ui::Dialog& { return *dynamic_cast<ui::Dialog*>(host.Tabs().PageAt(tab)); };
  ui::Dialog& match = page(CDlgBaseSubInOutput::kTabWhiteListMatch);
  EXPECT_EQ(Checked(match, IDC_WLM_FUZZY), a) << "whitelist match";
  EXPECT_EQ(Checked(match, IDC_WLM_LEN2), a) << "whitelist match";
  EXPECT_EQ(Checked(match, IDC_WLM_IGNORE), a) << "whitelist match";
  ui::Dialog& output = page(CDlgBaseSubInOutput::kTabOutput);
  for (int id : {IDC_OUT_BOX, IDC_OUT_BOX + 1, IDC_OUT_BOX + 5 * 4, IDC_OUT_BOX + 6 * 4 + 1})
    EXPECT_EQ(Checked(output, id), a) << "output matrix " << id;
  ui::Dialog& special = page(CDlgBaseSubInOutput::kTabSpecialPlate);
  for (int n = 0; n < 21; ++n) EXPECT_EQ(Checked(special, IDC_SPC_BOX + n), a) << "special plate " << n;
  ui::Dialog& strobe = page(CDlgBaseSubInOutput::kTabStrobe);
  for (int id : {IDC_LED_ENABLE, IDC_LED_INPUT1, IDC_LED_INPUT2, IDC_LED_OUTPUT1, IDC_LED_OUTPUT2})
    EXPECT_EQ(Checked(strobe, id), a) << "strobe " << id;
  EXPECT_EQ(strobe.GetDlgItemText(IDC_LED_TRIGGER), a ? L"120" : L"");
  EXPECT_EQ(strobe.GetDlgItemText(IDC_LED_DELAY), a ? L"140" : L"");
  ui::Dialog& gate = page(CDlgBaseSubInOutput::kTabDoorDelay);
  EXPECT_EQ(gate.GetDlgItemText(IDC_DOOR_TIME), a ? L"4500" : L"");
  ui::Dialog& serial = page(CDlgBaseSubInOutput::kTabSerial);
  for (int id : {IDC_SER_PORT, IDC_SER_BAUD, IDC_SER_PARITY, IDC_SER_STOP, IDC_SER_DATA, IDC_SER_FUNCTION})
    EXPECT_EQ(::SendMessageW(serial.GetDlgItem(id), CB_GETCURSEL, 0, 0) >= 0, a) << "serial " << id;
}

// A new connection takes nothing of the camera before: camera A's settings
// are read on every page of every host (and a password typed on the users
// page), then camera B is connected, whose device information cannot be
// read. The main window's record and the live page know no model, every
// page holds no record and no read, the live page shows none of A's
// settings and saves none of them on B, the maintenance page shows none of
// A's information, and "保存" of the users page sends nothing typed for A.
TEST_F(IoNewConnectionTest, NothingOfTheCameraBeforeStaysOnAnyPage) {
  const std::string descriptionA = "camera-a";
  char description[128] = {};
  std::memcpy(description, descriptionA.data(), descriptionA.size());
  uitest::SetCameraRecord(m_a, 0x0F001001, description, sizeof description);
  const int32_t fleet = 1, farDistance = 3;
  uitest::SetCameraRecord(m_a, 0x6005, &fleet, sizeof fleet);
  uitest::SetCameraRecord(m_a, 0x500C, &farDistance, sizeof farDistance);
  const std::string descriptionB = "camera-b";
  std::memset(description, 0, sizeof description);
  std::memcpy(description, descriptionB.data(), descriptionB.size());
  uitest::SetCameraRecord(m_b, 0x0F001001, description, sizeof description);
  ASSERT_EQ(m_b.Cmd("FAULT command 0x1000 wrong-command"), "OK");  // B's device information
  // A's NTP server and interval, 4G access point and login, and recognition
  // settings; B answers none of these reads (but the overlay switches,
  // whose failed reads ask with a message box).
  LPR_DEV_NTP_PARAM ntp{1, "ntp.camera-a", 3600};
  uitest::SetCameraRecord(m_a, 0x4002, &ntp, sizeof ntp);
  LPR_4G_MSG modem{"apn-a", "user-a", "pass-a", 1, 1, 1, 1, 0, ""};
  uitest::SetCameraRecord(m_a, 0x3004, &modem, sizeof modem);
  const int32_t quality = 3;
  const LPR_MAX_PLATE_SIZE size{300, 90};
  uitest::SetCameraRecord(m_a, 0x5004, &quality, sizeof quality);
  uitest::SetCameraRecord(m_a, 0x7006, &size, sizeof size);
  LPR_P2P_INFO p2p{1, "p2p-a", "p2p-pass-a", "p2p.camera-a:8000", "relay.camera-a"};
  uitest::SetCameraRecord(m_a, 0x0F00100A, &p2p, sizeof p2p);
  for (unsigned get : {0x4002u, 0x3004u, 0x5004u, 0x7006u, 0x7011u, 0x7002u, 0x7015u, 0x0F00100Au})
    ASSERT_EQ(m_b.Cmd("FAULT command " + uitest::RecordCode(get) + " wrong-command"), "OK");
  // A's image settings and input/output settings; B answers none of these
  // reads either.
  const LPR_EXP_GAIN exposure{1, 20, 37, 1, 2000, 3000};
  const LPR_IMG_BASE picture{60, 55, 45, 70};
  const int32_t strongLight = 1;
  const LPR_BLC_TIME_PARA window{1, 2, 3, 4};
  const LPR_BLC_PARA strongValues{80, 100, 12};
  uitest::SetCameraRecord(m_a, 0x5000, &exposure, sizeof exposure);
  uitest::SetCameraRecord(m_a, 0x5002, &picture, sizeof picture);
  uitest::SetCameraRecord(m_a, 0x5008, &strongLight, sizeof strongLight);
  uitest::SetCameraRecord(m_a, 0x5010, &window, sizeof window);
  uitest::SetCameraRecord(m_a, 0x500E, &strongValues, sizeof strongValues);
  const LPR_WHITELIST_MATCH match{2, 2, 1, {0, 0}};
  LPR_OUTPUT_PARAM outputs{};
  for (int e = 0; e < 7; ++e) {
    outputs.rules[e].event = e;
    outputs.rules[e].output1 = outputs.rules[e].output2 = 1;
  }
  LPR_SPECIAL_PLATE special{};
  std::memset(special.special, 1, sizeof special.special);
  const LPR_LED_STROBE strobe{1, 120, 130, 140, 1, 1, {}, 1, 1, {}};
  const int32_t gateOpen = 4500;
  uitest::SetCameraRecord(m_a, 0x7202, &match, sizeof match);
  uitest::SetCameraRecord(m_a, 0x7204, &outputs, sizeof outputs);
  uitest::SetCameraRecord(m_a, 0x7206, &special, sizeof special);
  uitest::SetCameraRecord(m_a, 0x7208, &strobe, sizeof strobe);
  uitest::SetCameraRecord(m_a, 0x720C, &gateOpen, sizeof gateOpen);
  for (unsigned get : {0x5000u, 0x5002u, 0x5008u, 0x5010u, 0x500Eu, 0x7202u, 0x7204u, 0x7206u, 0x7208u, 0x720Cu,
                       0x6100u})
    ASSERT_EQ(m_b.Cmd("FAULT command " + uitest::RecordCode(get) + " wrong-command"), "OK");
  // The login user "admin" may set every account's password.
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyUser, L"admin"));

  ASSERT_NO_FATAL_FAILURE(ConnectA());
  CQelOrvanDlg& main = Main();
  CDlgLive& live = main.LivePage();
  ASSERT_EQ(live.GetDlgItemText(IDC_LIVE_DESCRIPTION), L"camera-a");
  ASSERT_TRUE(Checked(live, IDC_LIVE_FLEET));
  ASSERT_TRUE(Checked(live, IDC_LIVE_DISTANCE_FAR));

  // Every page of every host reads A.
  CDlgBaseCfg& config = main.ConfigHost();
  CDlgBaseSubVideo& video = config.VideoPage();
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
  ASSERT_TRUE(PumpUntil([&] { return video.DeviceInfo().handle == m_handleA; }));
  for (int i = 0; i < TabCtrl_GetItemCount(video.GetDlgItem(IDC_VIDEO_TABS)); ++i)
    SelectHostTab(video, IDC_VIDEO_TABS, i);
  for (int i = 1; i < CDlgBaseCfg::kTabCount; ++i) {
    SelectHostTab(config, IDC_CFG_TAB, i);
    uitest::Pump(20);
  }
  CUserManage& users = config.UsersPage();
  SelectHostTab(config, IDC_CFG_TAB, CDlgBaseCfg::kTabUsers);
  TypeMasked(users.GetDlgItem(IDC_USR_PASSWORD), L"typed-for-a");
  TypeMasked(users.GetDlgItem(IDC_USR_CONFIRM), L"typed-for-a");
  ASSERT_EQ(users.GetDlgItemText(IDC_USR_NAME), L"admin");
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_INSIGHT);
  ASSERT_TRUE(PumpUntil([&] { return main.InsightPage().SettingsPage().DeviceInfo().handle == m_handleA; }));
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_MAINTAIN);
  ASSERT_FALSE(main.MaintainPage().GetDlgItemText(IDC_MT_MODEL).empty());
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_INOUT);
  for (int i = 1; i < main.InOutHost().Tabs().Count(); ++i) SelectIoTab(i);
  ExpectIoPagesShow(main.InOutHost(), true);
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_LIVE);
  CDlgBaseSubImg& image = video.ImagePage();
  ASSERT_EQ(image.GetDlgItemText(IDC_IMG_MANUAL_GAIN), L"37");
  ASSERT_EQ(image.GetDlgItemText(IDC_IMG_BRIGHTNESS_TEXT), L"60");
  ASSERT_TRUE(Checked(image, IDC_IMG_BLC_ENABLE));
  ASSERT_EQ(image.GetDlgItemText(IDC_IMG_END_MINUTE), L"04");
  const std::string modelA = live.ModelName();

  std::vector<HeldPage> pages = {{"configuration host", &config},
                                 {"video: image", &video.ImagePage()},
                                 {"video: OSD", &video.OsdPage()},
                                 {"video: encoding", &video.EncodePage()},
                                 {"recognition", &main.InsightPage()},
                                 {"recognition settings", &main.InsightPage().SettingsPage()},
                                 {"maintenance", &main.MaintainPage()},
                                 {"input/output host", &main.InOutHost()}};
  ASSERT_EQ(config.Tabs().Count(), CDlgBaseCfg::kTabCount);
  for (int i = 0; i < config.Tabs().Count(); ++i)
    pages.push_back({"configuration tab " + std::to_string(i), dynamic_cast<CConfigPage*>(config.Tabs().PageAt(i))});
  for (int i = 0; i < main.InOutHost().Tabs().Count(); ++i)
    pages.push_back(
        {"input/output tab " + std::to_string(i), dynamic_cast<CConfigPage*>(main.InOutHost().Tabs().PageAt(i))});
  for (const HeldPage& p : pages) {
    ASSERT_NE(p.page, nullptr) << p.name;
    ASSERT_EQ(p.page->DeviceInfo().handle, m_handleA) << p.name << " got A's record";
  }

  ASSERT_NO_FATAL_FAILURE(ChangeToB());
  ASSERT_TRUE(PumpUntil([&] { return uitest::CommandRequests(m_b, 0x1000) > 0; })) << "the firmware check";
  uitest::Pump(100);

  // No model: B's could not be read, A's is not B's.
  EXPECT_EQ(main.DeviceInfo().modelName[0], '\0');
  EXPECT_EQ(main.DeviceInfo().modelNumber, 0);
  EXPECT_EQ(live.ModelName(), "");
  EXPECT_EQ(live.FirmwareVersion(), 0);
  for (const HeldPage& p : pages) {
    EXPECT_EQ(p.page->DeviceInfo().handle, 0) << p.name;
    EXPECT_EQ(p.page->DeviceInfo().modelName[0], '\0') << p.name;
    EXPECT_FALSE(p.page->HasRead()) << p.name;
  }
  EXPECT_EQ(users.GetDlgItemText(IDC_USR_NAME), L"");
  EXPECT_EQ(users.GetDlgItemText(IDC_USR_PASSWORD), L"");
  EXPECT_EQ(users.GetDlgItemText(IDC_USR_CONFIRM), L"");

  // The live page shows nothing of A and saves nothing unread on B.
  EXPECT_EQ(live.GetDlgItemText(IDC_LIVE_DESCRIPTION), L"");
  EXPECT_FALSE(Checked(live, IDC_LIVE_FLEET));
  EXPECT_FALSE(Checked(live, IDC_LIVE_DISTANCE_NEAR) || Checked(live, IDC_LIVE_DISTANCE_FAR));
  if (!uitest::g_screenshotDir.empty()) {
    // The video covers part of the page: the picture is taken from the
    // screen, once what the page changed has reached it.
    uitest::Pump(300);
    ::CreateDirectoryW(uitest::g_screenshotDir.c_str(), nullptr);
    EXPECT_TRUE(uitest::SavePng(uitest::CaptureScreenOf(main.m_hWnd),
                                uitest::g_screenshotDir + L"\\live_second_camera_unread.png"));
  }
  ASSERT_EQ(m_b.Cmd("REQUESTS CLEAR"), "OK");
  {
    uitest::Boxes boxes;
    uitest::Click(live.m_hWnd, IDC_LIVE_SAVE_DESCRIPTION);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
    live.SetDlgItemText(IDC_LIVE_DESCRIPTION, L"camera-a");
    uitest::Click(live.m_hWnd, IDC_LIVE_SAVE_DESCRIPTION);
    EXPECT_EQ(boxes.Texts(L"提示").size(), 2u);
    // A click checks the box or radio before the page hears of it.
    ::CheckDlgButton(live.m_hWnd, IDC_LIVE_FLEET, BST_CHECKED);
    uitest::Click(live.m_hWnd, IDC_LIVE_FLEET);
    ::CheckDlgButton(live.m_hWnd, IDC_LIVE_DISTANCE_FAR, BST_CHECKED);
    uitest::Click(live.m_hWnd, IDC_LIVE_DISTANCE_FAR);
    EXPECT_EQ(boxes.Texts(L"警告"), std::vector<std::wstring>{});
  }
  for (unsigned set : {0x0F001002u, 0x6006u, 0x500Du})
    EXPECT_EQ(uitest::CommandRequests(m_b, set), 0) << "sent to B: " << uitest::RecordCode(set);
  const auto descriptionOfB = uitest::ReadCameraRecord<std::array<char, 128>>(m_b, 0x0F001001);
  EXPECT_EQ(std::string(descriptionOfB.data()), descriptionB);
  EXPECT_FALSE(Checked(live, IDC_LIVE_FLEET) || Checked(live, IDC_LIVE_DISTANCE_FAR)) << "no choice B did not make";

  // The maintenance page cannot read B's information: it shows none of A's.
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_MAINTAIN);
  for (int id : {IDC_MT_MODEL, IDC_MT_SOFTWARE, IDC_MT_SERIAL, IDC_MT_MAC})
    EXPECT_EQ(main.MaintainPage().GetDlgItemText(id), L"") << id;

  // The pages whose reads fail on B show nothing of A.
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
  ASSERT_TRUE(PumpUntil([&] { return video.DeviceInfo().handle == main.Handle(); }));
  SelectHostTab(config, IDC_CFG_TAB, CDlgBaseCfg::kTabTime);
  SelectHostTab(config, IDC_CFG_TAB, CDlgBaseCfg::kTab4G);
  for (int id : {IDC_TIME_NTP_SERVER, IDC_TIME_NTP_HOURS, IDC_TIME_NTP_MINUTES, IDC_TIME_NTP_SECONDS})
    EXPECT_EQ(config.TimePage().GetDlgItemText(id), L"") << "time page " << id;
  EXPECT_FALSE(Checked(config.TimePage(), IDC_TIME_NTP_ENABLE));
  for (int id : {IDC_4G_TYPE, IDC_4G_USER, IDC_4G_PASSWORD})
    EXPECT_EQ(config.ModemPage().GetDlgItemText(id), L"") << "4G page " << id;
  for (int id : {IDC_4G_START, IDC_4G_DEFAULT_LOGIN, IDC_4G_ASYNCMAP, IDC_4G_AUTOCONNECT})
    EXPECT_FALSE(Checked(config.ModemPage(), id)) << "4G page " << id;
  Screenshot(config.ModemPage().m_hWnd, L"config_4g_second_camera_unread.png");
  SelectHostTab(config, IDC_CFG_TAB, CDlgBaseCfg::kTabP2P);
  for (int id : {IDC_P2P_USER, IDC_P2P_PASSWORD, IDC_P2P_SERVER, IDC_P2P_RELAY})
    EXPECT_EQ(config.P2PPage().GetDlgItemText(id), L"") << "P2P page " << id;
  EXPECT_FALSE(Checked(config.P2PPage(), IDC_P2P_ENABLE));
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_INSIGHT);
  CDlgInsightSubBaseCfg& insight = main.InsightPage().SettingsPage();
  ASSERT_TRUE(PumpUntil([&] { return insight.DeviceInfo().handle == main.Handle(); }));
  uitest::Pump(50);
  for (int id : {IDC_INS_QUALITY, IDC_INS_MIN_WIDTH, IDC_INS_MAX_WIDTH, IDC_INS_INTERVAL, IDC_INS_PROVINCE1,
                 IDC_INS_DIRECTION})
    EXPECT_EQ(insight.GetDlgItemText(id), L"") << "recognition page " << id;
  for (int id : {IDC_INS_GROUND_LOOP, IDC_INS_VIRTUAL_LINE, IDC_INS_KIND_FIRST})
    EXPECT_FALSE(Checked(insight, id)) << "recognition page " << id;
  Screenshot(insight.m_hWnd, L"insight_second_camera_unread.png");

  // Nor do the image page (shown for B as for a camera of A's model whose
  // image reads fail) and the input/output pages.
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
  ASSERT_TRUE(PumpUntil([&] { return video.DeviceInfo().handle == main.Handle(); }));
  CURRENT_DEVICE_INFO withModel = main.DeviceInfo();
  std::strncpy(withModel.modelName, modelA.c_str(), sizeof withModel.modelName - 1);
  config.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&withModel));
  ASSERT_TRUE(PumpUntil([&] { return image.IsWindowVisible() != FALSE; }));
  ASSERT_EQ(image.DeviceInfo().handle, main.Handle());
  for (int id : {IDC_IMG_AUTO_GAIN, IDC_IMG_MANUAL_GAIN, IDC_IMG_AUTO_EXPOSURE, IDC_IMG_MANUAL_EXPOSURE,
                 IDC_IMG_BRIGHTNESS_TEXT, IDC_IMG_CONTRAST_TEXT, IDC_IMG_SATURATION_TEXT, IDC_IMG_SHARPNESS_TEXT,
                 IDC_IMG_AMBIENT, IDC_IMG_HIGHLIGHT, IDC_IMG_TARGET, IDC_IMG_START_HOUR, IDC_IMG_START_MINUTE,
                 IDC_IMG_END_HOUR, IDC_IMG_END_MINUTE})
    EXPECT_EQ(image.GetDlgItemText(id), L"") << "image page " << id;
  for (int id : {IDC_IMG_GAIN_AUTO, IDC_IMG_GAIN_MANUAL, IDC_IMG_SHUTTER_AUTO, IDC_IMG_SHUTTER_MANUAL,
                 IDC_IMG_BLC_ENABLE})
    EXPECT_FALSE(Checked(image, id)) << "image page " << id;
  for (int id : {IDC_IMG_BRIGHTNESS, IDC_IMG_CONTRAST, IDC_IMG_SATURATION, IDC_IMG_SHARPNESS}) {
    HWND slider = image.GetDlgItem(id);
    EXPECT_EQ(::SendMessageW(slider, TBM_GETPOS, 0, 0), ::SendMessageW(slider, TBM_GETRANGEMIN, 0, 0))
        << "image page slider " << id;
  }
  Screenshot(image.m_hWnd, L"config_image_second_camera_unread.png");
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_INOUT);
  for (int i = 1; i < main.InOutHost().Tabs().Count(); ++i) SelectIoTab(i);
  ExpectIoPagesShow(main.InOutHost(), false);
  SelectIoTab(CDlgBaseSubInOutput::kTabStrobe);
  Screenshot(main.InOutHost().m_hWnd, L"io_strobe_second_camera_unread.png");

  // B's accounts are read; "保存" finds no name and no password typed.
  ASSERT_EQ(m_b.Cmd("REQUESTS CLEAR"), "OK");
  uitest::Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
  ASSERT_TRUE(PumpUntil([&] { return video.DeviceInfo().handle == main.Handle(); }));
  SelectHostTab(config, IDC_CFG_TAB, CDlgBaseCfg::kTabUsers);
  ASSERT_EQ(uitest::CommandRequests(m_b, 0x1800), 1);
  Screenshot(users.m_hWnd, L"config_users_second_camera.png");
  {
    uitest::Boxes boxes;
    uitest::Click(users.m_hWnd, IDC_USR_SAVE);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"用户名输入不少于5个字符！"});
  }
  EXPECT_EQ(uitest::CommandRequests(m_b, 0x1801), 0) << "a password typed for A set on B";
  ASSERT_EQ(m_b.Cmd("FAULT CLEAR"), "OK");
}

}  // namespace
