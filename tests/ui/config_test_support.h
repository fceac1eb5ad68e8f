// The fixture of the configuration page tests under Wine: the simulated
// camera on 127.0.90.5 with its records, the tab host in a stand-in main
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
#include "res/ConfigPages.h"
#include "camera_records.h"
#include "message_boxes.h"
#include "shell_test_support.h"

namespace cfgtest {

using uitest::PumpUntil;

inline constexpr const char* kAddress = "127.0.90.5";

using uitest::FromHex;
using uitest::ToHex;

// What the stand-in main window received: status texts and re-login requests.
struct MainWindowLog {
  std::vector<std::wstring> status;
  int relogins = 0;
};
inline MainWindowLog g_main;

inline LRESULT CALLBACK RecordMainWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_MAINWND_NOTIFY && wp == MAINWND_STATUS_TEXT) g_main.status.push_back(reinterpret_cast<const wchar_t*>(lp));
  if (msg == WM_MAINWND_NOTIFY && wp == MAINWND_RELOGIN) ++g_main.relogins;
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

class ConfigPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_camera.Open(kAddress, error)) << error;
    ASSERT_TRUE(m_camera.Reset());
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

    m_handle = m_camera.OpenConnection();
    ASSERT_GT(m_handle, 0);
    g_strDeviceIP = L"127.0.90.5";
    m_mainWnd = uitest::CreateHostWindow(1100, 700);
    ::SetWindowSubclass(m_mainWnd, RecordMainWindow, 1, 0);
    CStatusSender::GetInstance().SetMainWindow(m_mainWnd);
    RECT rc{0, 0, 1080, 640};
    m_host.SetMainWindow(m_mainWnd);
    ASSERT_TRUE(m_host.Create(m_mainWnd, rc));
    CURRENT_DEVICE_INFO info{};
    info.handle = m_handle;
    info.modelNumber = 9040;
    strcpy(info.modelName, "R9040A");
    m_info = info;
    m_host.ShowWindow(SW_SHOW);
    m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&m_info));
  }
  void TearDown() override {
    CStatusSender::GetInstance().SetMainWindow(nullptr);
    if (m_host.m_hWnd) m_host.DestroyWindow();
    if (m_mainWnd) ::DestroyWindow(m_mainWnd);
    if (m_handle > 0) JxLPRClient_Stop(m_handle);
    m_camera.Cmd("FAULT CLEAR");
  }

  void SetRecord(unsigned command, const void* data, size_t size) {
    char cmd[16];
    snprintf(cmd, sizeof cmd, "0x%x", command);
    ASSERT_EQ(m_camera.Cmd(std::string("RECORD ") + cmd + " " + ToHex(data, size)), "OK");
  }
  template <class T>
  T ReadRecord(unsigned command) {
    char cmd[16];
    snprintf(cmd, sizeof cmd, "0x%x", command);
    std::string reply = m_camera.Cmd(std::string("READ ") + cmd);
    T rec{};
    EXPECT_TRUE(reply.size() > 3 && FromHex(reply.substr(3), &rec, sizeof(rec))) << reply;
    return rec;
  }
  // Requests with `command` that reached the camera's command port.
  int CommandRequests(unsigned command) {
    char code[16];
    snprintf(code, sizeof code, "0x%08x", command);
    int n = 0;
    for (const std::string& line : m_camera.control.SendList(std::string(kAddress) + " REQUESTS command"))
      if (line.find(code) != std::string::npos) ++n;
    return n;
  }
  // Selects a tab as a click on it does.
  void SelectTab(int index) {
    HWND tab = m_host.GetDlgItem(IDC_CFG_TAB);
    TabCtrl_SetCurSel(tab, index);
    NMHDR nm{tab, IDC_CFG_TAB, static_cast<UINT>(TCN_SELCHANGE)};
    m_host.SendMessage(WM_NOTIFY, IDC_CFG_TAB, reinterpret_cast<LPARAM>(&nm));
  }
  void Screenshot(HWND page, const wchar_t* name) {
    uitest::Capture c = uitest::CaptureWindow(page);
    ASSERT_GT(c.width, 200);
    ASSERT_GT(c.height, 200);
    // The page background and something drawn on it (labels, controls).
    int background = 0, dark = 0;
    for (DWORD p : c.pixels) {
      COLORREF color = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      if (uitest::NearColor(color, RGB(234, 241, 249), 4)) ++background;
      if (GetRValue(color) < 80 && GetGValue(color) < 80 && GetBValue(color) < 80) ++dark;
    }
    EXPECT_GT(background, static_cast<int>(c.pixels.size() / 2)) << "the page background RGB(234,241,249)";
    EXPECT_GT(dark, 200) << "texts are drawn";
    if (!uitest::g_screenshotDir.empty()) {
      ::CreateDirectoryW(uitest::g_screenshotDir.c_str(), nullptr);
      EXPECT_TRUE(uitest::SavePng(c, uitest::g_screenshotDir + L"\\" + name));
    }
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

  uitest::ScopedInstallFolder m_folder;
  uitest::TestCamera m_camera;
  CDlgBaseCfg m_host;
  CURRENT_DEVICE_INFO m_info{};
  HWND m_mainWnd = nullptr;
  int m_handle = 0;
};

}  // namespace cfgtest
