// The fixture of the configuration page tests under Wine: the simulated
// camera of the program (KESTREL_CONFIG_CAMERA, 127.0.90.5 unless the
// program names another) with its records, the tab host in a stand-in main
// window that records status texts and re-login requests, and the helpers
// that answer message boxes, read and preload the camera's records and
// take a picture of a page.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "Messages.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "config/DlgBaseCfg.h"
#include "config/DlgInsight.h"
#include "res/ConfigPages.h"
#include "res/DevicePages.h"
#include "camera_records.h"
#include "message_boxes.h"
#include "page_test_fixture.h"
#include "shell_test_support.h"

namespace cfgtest {

using uitest::PumpUntil;

#ifndef KESTREL_CONFIG_CAMERA
#define KESTREL_CONFIG_CAMERA "127.0.90.5"
#endif
inline constexpr const char* kAddress = KESTREL_CONFIG_CAMERA;

using uitest::FromHex;
using uitest::ToHex;

// What the stand-in main window received: status texts and re-login requests.
using uitest::MainWindowLog;
inline MainWindowLog g_main;

inline LRESULT CALLBACK RecordMainWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  uitest::RecordMainWindowMessage(g_main, msg, wp, lp);
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

using uitest::Boxes;
using uitest::PressKey;

// Clicks `id` of `page`, answers the message boxes it shows with OK and
// returns the texts of those with `caption`.
inline std::vector<std::wstring> ClickForTexts(HWND page, int id, const wchar_t* caption) {
  Boxes boxes;
  uitest::Click(page, id);
  return boxes.Texts(caption);
}

class ConfigPagesTest : public uitest::TabHostPageTest<CDlgBaseCfg, IDC_CFG_TAB> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kAddress));
    g_main = MainWindowLog{};
    // The camera's network settings as a camera on the test's address has them.
    LPR_NET_CONFIG net{};
    strcpy(net.ip, kAddress);
    strcpy(net.mask, "255.0.0.0");
    strcpy(net.gateway, "127.0.90.1");
    strcpy(net.dns, "127.0.0.53");
    net.port = 8060;
    SetRecord(0x3000, &net, sizeof(net));
    LPR_4G_MSG modem{};
    strcpy(modem.type, "EC20");
    strcpy(modem.user, "card");
    strcpy(modem.password, "pin");
    modem.start = 1;
    modem.connected = 1;
    strcpy(modem.ip, "10.64.1.2");
    SetRecord(0x3004, &modem, sizeof(modem));

    g_strDeviceIP = AnsiToWideString(kAddress);
    ASSERT_NO_FATAL_FAILURE(OpenHost(&g_main, 1100, 700, RECT{0, 0, 1080, 640}));
    CURRENT_DEVICE_INFO info{};
    info.handle = m_handle;
    info.modelNumber = 9040;
    strcpy(info.modelName, "R9040A");
    m_info = info;
    m_host.ShowWindow(SW_SHOW);
    m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&m_info));
  }

  void Screenshot(HWND page, const wchar_t* name) {
    uitest::PagePicture expect;
    expect.backgroundShare = 2;
    expect.minDark = 200;
    uitest::CheckPagePicture(page, name, expect);
  }
  // Selects sub-tab `index` of the video tab just shown, as a click on it
  // does: the tab first shows its first page, which reads on a posted message.
  void SelectVideoSubTab(int index) {
    EXPECT_TRUE(uitest::PumpUntil([&] { return CommandRequests(0x5000) > 0; })) << "the first page reads";
    CDlgBaseSubVideo& video = m_host.VideoPage();
    HWND tab = video.GetDlgItem(IDC_VIDEO_TABS);
    TabCtrl_SetCurSel(tab, index);
    NMHDR nm{tab, IDC_VIDEO_TABS, static_cast<UINT>(TCN_SELCHANGE)};
    video.SendMessage(WM_NOTIFY, IDC_VIDEO_TABS, reinterpret_cast<LPARAM>(&nm));
  }
  // The camera's address becomes 127.0.0.1, the one loopback address Wine
  // binds a socket to: the control-board page looks for its board there.
  void PutCameraOnLoopback() {
    LPR_NET_CONFIG net = ReadRecord<LPR_NET_CONFIG>(0x3000);
    strcpy(net.ip, "127.0.0.1");
    SetRecord(0x3000, &net, sizeof(net));
  }
  std::wstring Text(const ui::Dialog& page, int id) { return page.GetDlgItemText(id); }
  std::wstring Address(const ui::Dialog& page, int id) {
    DWORD a = 0;
    if (::SendMessageW(page.GetDlgItem(id), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a)) == 0) return L"";
    wchar_t text[16];
    swprintf(text, 16, L"%u.%u.%u.%u", FIRST_IPADDRESS(a), SECOND_IPADDRESS(a), THIRD_IPADDRESS(a),
             FOURTH_IPADDRESS(a));
    return text;
  }
  void SetAddress(const ui::Dialog& page, int id, BYTE a, BYTE b, BYTE c, BYTE d) {
    ::SendMessageW(page.GetDlgItem(id), IPM_SETADDRESS, 0, MAKEIPADDRESS(a, b, c, d));
  }
};

// The recognition page beside the configuration host, in the same stand-in
// main window; a test creates it once it has preloaded the camera's records.
class InsightPagesTest : public ConfigPagesTest {
 protected:
  void CreateInsight() {
    m_insight.SetMainWindow(m_mainWnd);
    ASSERT_TRUE(m_insight.Create(m_mainWnd, RECT{0, 0, 1080, 640}));
  }
  void TearDown() override {
    if (m_insight.m_hWnd) m_insight.DestroyWindow();
    ConfigPagesTest::TearDown();
  }
  void SetValue(unsigned command, int32_t value) { SetRecord(command, &value, sizeof value); }

  CDlgInsight m_insight;
};

}  // namespace cfgtest
