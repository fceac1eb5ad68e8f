// The fixture of the input/output page tests under Wine: the simulated
// camera of the program (127.0.90.6; 127.0.90.66 for a change of camera)
// and the input/output tab host in a stand-in main window that records the
// status texts it gets, with helpers to reach the host's pages.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "JxLPRSDK.h"
#include "ShellHelpers.h"
#include "camera_records.h"
#include "io/DlgBaseSubInOutput.h"
#include "page_test_fixture.h"
#include "res/IoPages.h"
#include "shell_test_support.h"

namespace iotest {

// Clicks row `row` of the whitelist page's list (none for -1).
inline void ClickListRow(CDlgBaseSubWhiteList& page, int row) {
  CReportCtrl& list = page.List();
  list.SetItemState(-1, 0, LVIS_SELECTED);
  if (row >= 0) list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  NMITEMACTIVATE nm{};
  nm.hdr = NMHDR{list.m_hWnd, IDC_WL_LIST, static_cast<UINT>(NM_CLICK)};
  nm.iItem = row;
  page.SendMessage(WM_NOTIFY, IDC_WL_LIST, reinterpret_cast<LPARAM>(&nm));
}

// The camera of the input/output tests, and the second camera of a change
// of connection.
inline constexpr const char* kAddress = "127.0.90.6";
inline constexpr const char* kAddressB = "127.0.90.66";

// The host of the input/output pages against the camera at kAddress, its
// record handed over as the main window hands it.
class IoPageTest : public uitest::TabHostPageTest<CDlgBaseSubInOutput, IDC_IO_TAB> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kAddress));
    m_camera.Cmd("CAMLOG CLEAR");
    m_camera.Cmd("REQUESTS CLEAR");
    m_main = uitest::MainWindowLog{};
    g_strInstallFolder = m_folder.path();
    ASSERT_NO_FATAL_FAILURE(OpenHost(&m_main, 1100, 720, RECT{0, 0, 1080, 660}));
    m_info = CURRENT_DEVICE_INFO{};
    m_info.handle = m_handle;
    m_info.modelNumber = 9040;
    strcpy(m_info.modelName, "R9040A");
    m_host.SetDeviceInfo(m_info);
    m_host.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    TabHostPageTest::TearDown();
    g_strInstallFolder.clear();
  }

  template <class Page>
  Page& PageOf(int tab) {
    auto* page = dynamic_cast<Page*>(m_host.Tabs().PageAt(tab));
    EXPECT_NE(page, nullptr) << tab;
    return *page;
  }
  bool Checked(const ui::Dialog& page, int id) { return page.IsDlgButtonChecked(id) == BST_CHECKED; }
  void SetCheck(const ui::Dialog& page, int id, bool on) { page.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
  std::wstring LastStatus() const { return m_main.status.empty() ? L"" : m_main.status.back(); }

  void Screenshot(HWND page, const wchar_t* name) { uitest::CheckPagePicture(page, name); }

  uitest::MainWindowLog m_main;  // what the stand-in main window got
};

}  // namespace iotest
