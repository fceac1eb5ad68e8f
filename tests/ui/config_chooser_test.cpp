// The system choosers of the storage and maintenance pages, driven as the
// user drives them (system_dialogs.h): the picture root chosen in the folder
// browser is shown, kept and used; the firmware file and the configuration
// file typed into the open-file dialog are what the camera receives; the
// export lands in the chosen folder. Cancel changes and sends nothing.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/DlgMaintain.h"
#include "config_test_support.h"
// After the system headers the support header brings.
#include <shellapi.h>
#include "res/DevicePages.h"
#include "res/MaintainPages.h"
#include "res/resource.h"
#include "system_dialogs.h"

namespace {

using cfgtest::Boxes;
using cfgtest::g_main;
using uitest::ChooserDriver;

class ChooserPagesTest : public cfgtest::ConfigPagesTest {
 protected:
  void SetUp() override {
    cfgtest::ConfigPagesTest::SetUp();
    if (HasFatalFailure()) return;
    m_maintain.SetMainWindow(m_mainWnd);
    ASSERT_TRUE(m_maintain.Create(m_mainWnd, RECT{0, 0, 1080, 640}));
    m_maintain.ShowWindow(SW_HIDE);
    // Folders for the folder browser: on the drive's root, named like the
    // test's install folder.
    const std::wstring own = m_folder.path().substr(0, m_folder.path().size() - 1);
    m_browsable = L"C:\\" + own.substr(own.find_last_of(L'\\') + 1);
    ASSERT_TRUE(::CreateDirectoryW(m_browsable.c_str(), nullptr));
  }
  void TearDown() override {
    if (m_maintain.m_hWnd) m_maintain.DestroyWindow();
    // The folders and what the pages put into them.
    std::wstring from = m_browsable + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&op);
    cfgtest::ConfigPagesTest::TearDown();
  }
  void ShowMaintain() {
    m_maintain.SetDeviceInfo(m_info);
    m_host.ShowWindow(SW_HIDE);
    m_maintain.ShowWindow(SW_SHOW);
    m_maintain.RefreshDeviceInfo();
  }
  // Writes `bytes` to `name` in the test's folder and returns its path.
  std::wstring WriteFile(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = m_folder.path() + name;
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE) << AnsiByteLength(path);
    DWORD written = 0;
    if (f != INVALID_HANDLE_VALUE) {
      ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      ::CloseHandle(f);
    }
    EXPECT_EQ(written, bytes.size());
    return path;
  }
  // Clicks `id` of `page` and gives `answer` to the chooser it opens, which
  // must have opened once and closed on its answer; what it showed goes to
  // `seen` when asked for.
  void Choose(HWND page, int id, uitest::ChooserAnswer answer, ChooserDriver::Seen* seen = nullptr) {
    ChooserDriver driver(page, std::move(answer));
    uitest::Click(page, id);
    ASSERT_EQ(driver.seen.size(), 1u) << "one chooser opened";
    EXPECT_FALSE(driver.failed) << "the chooser had no field to answer";
    EXPECT_FALSE(driver.stuck) << "the chooser did not close on its answer";
    if (seen) *seen = driver.seen[0];
  }

  CDlgMaintain m_maintain;
  std::wstring m_browsable;
};

TEST_F(ChooserPagesTest, StorageRootChosenInTheFolderBrowserIsShownKeptAndUsed) {
  const std::wstring before = m_folder.path() + L"pictures";
  g_strPictureRoot = before;
  SelectTab(CDlgBaseCfg::kTabStorage);
  uitest::Pump(50);
  CDlgBaseSubStorage& page = m_host.StoragePage();
  ASSERT_TRUE(page.IsWindowVisible());
  ASSERT_EQ(Text(page, IDC_STORE_ROOT), before);
  const std::wstring savedBefore = uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeySavePath);

  // Cancel: the field, the setting and the live page's root stay.
  {
    ChooserDriver::Seen seen;
    ASSERT_NO_FATAL_FAILURE(Choose(page.m_hWnd, IDC_STORE_CHOOSE, uitest::CancelChooser(), &seen));
    EXPECT_TRUE(seen.folderBrowser);
    EXPECT_TRUE(seen.Shows(L"请选择目录")) << "the page's title in the browser";
  }
  EXPECT_EQ(Text(page, IDC_STORE_ROOT), before);
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeySavePath), savedBefore);
  EXPECT_EQ(g_strPictureRoot, before);

  // A folder with a Chinese name and a blank in it, chosen and confirmed.
  const std::wstring chosen = m_browsable + L"\\车道 2";
  ASSERT_TRUE(::CreateDirectoryW(chosen.c_str(), nullptr));
  {
    Boxes boxes;
    ASSERT_NO_FATAL_FAILURE(Choose(page.m_hWnd, IDC_STORE_CHOOSE, uitest::SelectFolder(chosen)));
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
  }
  EXPECT_EQ(Text(page, IDC_STORE_ROOT), chosen);
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeySavePath), chosen);
  EXPECT_EQ(g_strPictureRoot, chosen);
  SYSTEMTIME today;
  ::GetLocalTime(&today);
  wchar_t date[16];
  swprintf(date, 16, L"%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
  EXPECT_EQ(Text(page, IDC_STORE_AUTO_DIR), chosen + L"\\" + date + L"\\虚拟线圈");
  for (const wchar_t* name : {L"虚拟线圈", L"手动触发", L"手动抓图"})
    EXPECT_TRUE(IsDirectory(chosen + L"\\" + date + L"\\" + name)) << name;
}

TEST_F(ChooserPagesTest, FirmwareFileTypedIntoTheOpenDialogIsDigestedAndSent) {
  ShowMaintain();
  // Cancel: no path, no digest.
  {
    ChooserDriver::Seen seen;
    ASSERT_NO_FATAL_FAILURE(Choose(m_maintain.m_hWnd, IDC_MT_FIRMWARE_BROWSE, uitest::CancelChooser(), &seen));
    EXPECT_FALSE(seen.folderBrowser);
  }
  EXPECT_EQ(Text(m_maintain, IDC_MT_FIRMWARE_PATH), L"");
  EXPECT_EQ(Text(m_maintain, IDC_MT_MD5), L"");

  // The MD5 test vector of RFC 1321's suite for this text.
  const std::string content = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const std::wstring firmware = WriteFile(L"固件 v2.bin", content);
  ASSERT_NO_FATAL_FAILURE(Choose(m_maintain.m_hWnd, IDC_MT_FIRMWARE_BROWSE, uitest::TypeFileName(firmware)));
  EXPECT_EQ(Text(m_maintain, IDC_MT_FIRMWARE_PATH), firmware);
  EXPECT_EQ(Text(m_maintain, IDC_MT_MD5), L"57EDF4A22BE3C955AC49DA2E2107B67A");

  // Opening the chooser again and cancelling keeps the chosen file; the
  // upgrade then sends that file.
  ASSERT_NO_FATAL_FAILURE(Choose(m_maintain.m_hWnd, IDC_MT_FIRMWARE_BROWSE, uitest::CancelChooser()));
  EXPECT_EQ(Text(m_maintain, IDC_MT_FIRMWARE_PATH), firmware);
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  {
    uitest::ModalCloser prompt(L"提示", IDC_STATIC_PROMPT);
    uitest::Click(m_maintain.m_hWnd, IDC_MT_UPGRADE);
    ASSERT_EQ(prompt.seen().size(), 1u) << "the download notice";
  }
  const std::string upgrade = m_camera.Cmd("UPGRADE");
  EXPECT_EQ(upgrade.compare(0, 8, "OK 1 80 "), 0) << upgrade << ": one upgrade of the chosen file's 80 bytes";
  EXPECT_EQ(g_main.status.back(), L"下载成功，正在升级!");
}

TEST_F(ChooserPagesTest, ConfigurationFileChosenForImportAndFolderChosenForExport) {
  ShowMaintain();
  // Import: Cancel leaves no path; a chosen describe file is what the
  // camera stores.
  {
    ChooserDriver::Seen seen;
    ASSERT_NO_FATAL_FAILURE(Choose(m_maintain.m_hWnd, IDC_MT_IMPORT_BROWSE, uitest::CancelChooser(), &seen));
    EXPECT_TRUE(seen.Shows(L"Describe Files (*.xml)")) << "the page's filter is offered";
  }
  EXPECT_EQ(Text(m_maintain, IDC_MT_IMPORT_PATH), L"");

  const std::string describe = "<config lane=\"2\">\r\n  <gate open=\"1\"/>\r\n</config>\r\n";
  const std::wstring file = WriteFile(L"设备配置.xml", describe);
  ASSERT_NO_FATAL_FAILURE(Choose(m_maintain.m_hWnd, IDC_MT_IMPORT_BROWSE, uitest::TypeFileName(file)));
  EXPECT_EQ(Text(m_maintain, IDC_MT_IMPORT_PATH), file);
  {
    Boxes boxes;
    uitest::Click(m_maintain.m_hWnd, IDC_MT_IMPORT);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"文件导入成功,设备即将重启！"});
  }
  std::vector<uint8_t> area(LPR_CONFIG_AREA_SIZE);
  const std::string stored = m_camera.Cmd("READ 0x1005");
  ASSERT_TRUE(cfgtest::FromHex(stored.substr(3), area.data(), area.size())) << stored.substr(0, 40);
  uint32_t length = 0;
  std::memcpy(&length, area.data(), 4);
  ASSERT_EQ(length, describe.size());
  EXPECT_EQ(std::string(area.begin() + 4, area.begin() + 4 + length), describe);

  // Export: Cancel leaves no path; a chosen folder gets a time-stamped
  // describe file holding the camera's configuration.
  m_maintain.RefreshDeviceInfo();
  {
    ChooserDriver::Seen seen;
    ASSERT_NO_FATAL_FAILURE(Choose(m_maintain.m_hWnd, IDC_MT_EXPORT_BROWSE, uitest::CancelChooser(), &seen));
    EXPECT_TRUE(seen.folderBrowser);
    EXPECT_TRUE(seen.Shows(L"请选择需要打包的目录：")) << "the page's title in the browser";
  }
  EXPECT_EQ(Text(m_maintain, IDC_MT_EXPORT_PATH), L"");
  const std::wstring folder = m_browsable + L"\\导出 目录";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_NO_FATAL_FAILURE(Choose(m_maintain.m_hWnd, IDC_MT_EXPORT_BROWSE, uitest::SelectFolder(folder)));
  const std::wstring exportPath = Text(m_maintain, IDC_MT_EXPORT_PATH);
  ASSERT_EQ(exportPath.compare(0, folder.size() + 1, folder + L"\\"), 0) << AnsiByteLength(exportPath);
  ASSERT_GT(exportPath.size(), folder.size() + 5);
  EXPECT_EQ(exportPath.substr(exportPath.size() - 4), L".xml");
  {
    Boxes boxes;
    uitest::Click(m_maintain.m_hWnd, IDC_MT_EXPORT);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"导出成功！"});
  }
  EXPECT_EQ(uitest::FileBytes(exportPath), describe) << "the configuration the import left on the camera";
}

}  // namespace
