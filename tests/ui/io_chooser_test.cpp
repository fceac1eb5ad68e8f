// The whitelist page's CSV import from the system's open-file dialog,
// driven as the user drives it (system_dialogs.h): Cancel sends nothing; a
// file typed into the dialog is what the camera receives, in batches, and
// the page shows the new list.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "Messages.h"
#include "TextHelpers.h"
#include "io/DlgBaseSubInOutput.h"
#include "message_boxes.h"
#include "page_test_fixture.h"
#include "res/IoPages.h"
#include "shell_test_support.h"
#include "system_dialogs.h"

namespace {

constexpr const char* kCameraAddress = "127.0.90.6";

class WhiteListChooserTest : public uitest::TabHostPageTest<CDlgBaseSubInOutput, IDC_IO_TAB> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kCameraAddress));
    ASSERT_EQ(m_camera.Cmd("WHITELIST CLEAR"), "OK");
    ASSERT_NO_FATAL_FAILURE(OpenHost(&m_log, 1200, 760, RECT{0, 0, 1180, 700}));
    m_info.handle = m_handle;
    m_info.modelNumber = 9040;
    strcpy(m_info.modelName, "R9040A");
    m_host.ShowWindow(SW_SHOW);
    m_host.ShowWhiteListPage(&m_info);
    ASSERT_TRUE(Page().IsWindowVisible());
  }
  CDlgBaseSubWhiteList& Page() { return m_host.WhiteListPage(); }
  int BatchRequests() { return CommandRequests(0x7101); }
  uint32_t CameraTotal() { return uitest::CameraWhiteListTotal(m_handle); }
  // Clicks "导入白名单" while `answer` answers the open-file dialog; returns
  // the texts of the page's message boxes.
  std::vector<std::wstring> Import(uitest::ChooserAnswer answer, uitest::ChooserDriver::Seen* shown = nullptr) {
    uitest::Boxes boxes;
    uitest::ChooserDriver driver(Page().m_hWnd, std::move(answer));
    uitest::Click(Page().m_hWnd, IDC_WL_IMPORT);
    EXPECT_EQ(driver.seen.size(), 1u) << "one open-file dialog";
    EXPECT_FALSE(driver.failed) << "the dialog had no file-name field";
    EXPECT_FALSE(driver.stuck) << "the dialog did not close on its answer";
    if (shown && !driver.seen.empty()) *shown = driver.seen[0];
    return boxes.Texts(L"提示框");
  }

  uitest::MainWindowLog m_log;
};

TEST_F(WhiteListChooserTest, CsvTypedIntoTheOpenDialogIsImported) {
  // 21 entries: a full batch and one more.
  std::wstring text = L"索引,车牌号码,是否启用,生效时间,过期时间,创建时间,是否启用时间段,时间段,是否为黑名单,车辆类型,车身颜色,车辆备注,\r\n";
  for (int i = 0; i < 21; ++i) text += L"0,粤B" + std::to_wstring(10000 + i) + L",是,,,,否,,否,,,访客,\r\n";
  std::string bytes(static_cast<size_t>(AnsiByteLength(text)) + 1, '\0');
  ASSERT_TRUE(WideToAnsi(&bytes[0], bytes.size(), text));
  bytes.pop_back();
  const std::wstring csv = m_folder.path() + L"白名单 车道2.csv";
  {
    FILE* f = _wfopen(csv.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");

  // Cancel: no box, nothing sent.
  uitest::ChooserDriver::Seen shown;
  EXPECT_TRUE(Import(uitest::CancelChooser(), &shown).empty());
  EXPECT_TRUE(shown.Shows(L"文件 (*.csv)")) << "the page's filter is offered";
  EXPECT_EQ(BatchRequests(), 0);
  EXPECT_EQ(CameraTotal(), 0u);

  // The file typed with its whole path: two batches, the list shows it.
  EXPECT_EQ(Import(uitest::TypeFileName(csv)), std::vector<std::wstring>{L"白名单导入成功！"});
  EXPECT_NE(std::find(m_log.status.begin(), m_log.status.end(), L"白名单导入成功！"), m_log.status.end());
  EXPECT_EQ(BatchRequests(), 2);
  EXPECT_EQ(CameraTotal(), 21u);
  wchar_t total[64] = {};
  ::GetDlgItemTextW(Page().m_hWnd, IDC_WL_TOTAL, total, 64);
  EXPECT_STREQ(total, L"共21条记录");
  LPR_WHITELIST_ENTRY e{};
  char plate[16] = {};
  ASSERT_TRUE(WideToField(plate, L"粤B10020", 15));
  JxLPRClient_QueryByChePai(m_handle, plate, &e);
  EXPECT_EQ(FieldToWide(e.remark, 32), L"访客") << "the last entry of the second batch";
}

}  // namespace
