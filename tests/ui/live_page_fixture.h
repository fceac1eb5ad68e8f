// The live page's test fixture against the simulated camera (127.0.91.3):
// the control in host-login mode with a connection handed over, the camera's
// recorded requests, and picture checks. Shared by the live page's test files
// of the ui_live program.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "KestrelOcxApi.h"
#include "LoadDevice.h"
#include "Messages.h"
#include "QelOrvanDlg.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "live/DlgLive.h"
#include "live/ModifyAddr.h"
#include "res/resource.h"
#include "shell_test_support.h"
#include "win32ui/Common.h"

namespace {

using uitest::ModalCloser;
using uitest::PumpUntil;
using uitest::ScopedInstallFolder;

constexpr const char* kAddress = "127.0.91.3";
constexpr const wchar_t* kAddressW = L"127.0.91.3";

std::string Hex(const void* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<const uint8_t*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
std::string HexLe32(int32_t v) { return Hex(&v, 4); }

// The fields of a REQUESTS line: "<seq> <channel> <magic> <cmd> <length> <parameter> <body hex> <plain hex>".
struct RecordedRequest {
  unsigned command = 0;
  std::string body;
};
std::vector<RecordedRequest> CommandRequests(uitest::TestCamera& cam) {
  std::vector<RecordedRequest> out;
  const auto lines = cam.control.SendList(std::string(kAddress) + " REQUESTS command");
  for (size_t i = 1; i < lines.size(); ++i) {
    char channel[16] = {}, body[70000] = {};
    unsigned seq = 0, magic = 0, cmd = 0, length = 0, parameter = 0;
    if (sscanf(lines[i].c_str(), "%u %15s %x %x %u %u %69999s", &seq, channel, &magic, &cmd, &length, &parameter,
               body) >= 6) {
      RecordedRequest r;
      r.command = cmd;
      r.body = body[0] == '-' ? "" : body;
      out.push_back(r);
    }
  }
  return out;
}

// Whether the window's place on the screen shows a picture (the video, not
// the window's own painting): at least minColors colours.
[[maybe_unused]] bool HasContent(HWND hwnd, int minColors = 16) {
  uitest::Capture c = uitest::CaptureScreenOf(hwnd);
  if (c.width == 0) return false;
  std::vector<DWORD> seen;
  for (size_t i = 0; i < c.pixels.size() && static_cast<int>(seen.size()) < minColors; i += 7)
    if (std::find(seen.begin(), seen.end(), c.pixels[i]) == seen.end()) seen.push_back(c.pixels[i]);
  return static_cast<int>(seen.size()) >= minColors;
}

// Counts the messages `msg` (with `wParam` when it is given) that a window
// receives while the counter lives: a test waits for the window to have
// done something, never for a time.
class MessageCounter {
 public:
  MessageCounter(HWND hwnd, UINT msg, WPARAM wp = kAnyWParam) : m_hwnd(hwnd), m_msg(msg), m_wp(wp) {
    ::SetWindowSubclass(m_hwnd, &Count, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
  }
  ~MessageCounter() { ::RemoveWindowSubclass(m_hwnd, &Count, reinterpret_cast<UINT_PTR>(this)); }
  MessageCounter(const MessageCounter&) = delete;
  MessageCounter& operator=(const MessageCounter&) = delete;
  int count() const { return m_count; }
  static constexpr WPARAM kAnyWParam = ~WPARAM{0};

 private:
  static LRESULT CALLBACK Count(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
    auto* counter = reinterpret_cast<MessageCounter*>(self);
    if (msg == counter->m_msg && (counter->m_wp == kAnyWParam || wp == counter->m_wp)) ++counter->m_count;
    return ::DefSubclassProc(hwnd, msg, wp, lp);
  }
  HWND m_hwnd;
  UINT m_msg;
  WPARAM m_wp;
  int m_count = 0;
};

class LivePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_registration.result(), S_OK);
    std::string error;
    ASSERT_TRUE(m_camera.Open(kAddress, error)) << error;
    ASSERT_TRUE(m_camera.Reset());
    // Fill light in smart mode at level 3 of 7; fan on.
    LPR_LED_LIGHT_CONTROL led{0, 3, 7};
    m_camera.Cmd("RECORD 0x6000 " + Hex(&led, sizeof(led)));
    m_camera.Cmd("RECORD 0x6002 " + HexLe32(1));
    ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeySavePath, m_folder.path() + L"pictures"));
  }
  void TearDown() override {
    m_control.Destroy();
    EXPECT_TRUE(m_camera.WaitSessions(0)) << "the control's end closes its connection";
  }

  // Host-login mode: the test opens the connection with video as the host
  // program does and hands it over with SetLoadInfo.
  void StartHostSession() {
    m_handle = JxLPRClient_OpenEx(kAddress, LPR_RTSP_PORT_MAIN, "admin", "123456");
    ASSERT_GT(m_handle, 0);
    ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
    ASSERT_NE(m_control.ctrl, nullptr);
    ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO,
                                        {ui::Variant(static_cast<long>(m_handle)), ui::Variant(kAddressW)}),
              S_OK);
    ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected() && !Live().ModelName().empty(); }));
    ASSERT_TRUE(m_camera.WaitCount("PUSHSESSIONS", 1));
    m_camera.Cmd("REQUESTS CLEAR");
  }
  // Gives the camera network settings with the gateway 127.0.91.254 (not the
  // x.y.z.1 of its address) and returns them.
  LPR_NET_CONFIG CameraBehindGateway254() {
    LPR_NET_CONFIG config{};
    strcpy(config.ip, kAddress);
    strcpy(config.mask, "255.255.255.0");
    strcpy(config.gateway, "127.0.91.254");
    strcpy(config.dns, "8.8.4.4");
    config.port = 8062;
    m_camera.Cmd("RECORD 0x3000 " + Hex(&config, sizeof(config)));
    return config;
  }
  CQelOrvanDlg& Main() { return m_control.ctrl->MainWindow(); }
  CDlgLive& Live() { return Main().LivePage(); }
  std::wstring StatusText() {
    std::wstring s = Main().GetDlgItemText(IDC_BTN_STATUS_LINE);
    const size_t end = s.find_last_not_of(L' ');
    s = end == std::wstring::npos ? L"" : s.substr(0, end + 1);
    return s.compare(0, 3, L"提示：") == 0 ? s.substr(3) : s;
  }
  // Pushes a plate result and returns the camera's answer.
  std::string PushPlate(const std::string& args) { return m_camera.Cmd("PUSHPLATE " + args); }
  bool WaitRows(int n) {
    return PumpUntil([&] { return Live().ResultList().GetItemCount() == n; });
  }
  std::wstring Cell(int row, int col) { return Live().ResultList().GetItemText(row, col); }
  // Waits until a result the camera pushed has reached the page and waits
  // in its queue, without letting the page take it: every other message is
  // dispatched meanwhile.
  bool WaitResultQueued() {
    const DWORD start = ::GetTickCount();
    for (;;) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, WM_LIVE_RESULT - 1, PM_REMOVE) ||
             ::PeekMessageW(&msg, nullptr, WM_LIVE_RESULT + 1, ~0u, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      // Checked last: a result posted after this look wakes the wait below.
      if (::PeekMessageW(&msg, Live().m_hWnd, WM_LIVE_RESULT, WM_LIVE_RESULT, PM_NOREMOVE)) return true;
      const DWORD waited = ::GetTickCount() - start;
      if (waited >= static_cast<DWORD>(uitest::kEventDeadlineMs)) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, uitest::kEventDeadlineMs - waited, QS_ALLINPUT);
    }
  }
  // Dispatches messages until the page has taken every result queued for it.
  bool WaitResultsTaken() {
    return PumpUntil([&] {
      MSG queued;
      return !::PeekMessageW(&queued, Live().m_hWnd, WM_LIVE_RESULT, WM_LIVE_RESULT, PM_NOREMOVE);
    });
  }
  void Screenshot(HWND hwnd, const wchar_t* name) {
    if (uitest::g_screenshotDir.empty()) return;
    ::CreateDirectoryW(uitest::g_screenshotDir.c_str(), nullptr);
    EXPECT_TRUE(uitest::SavePng(uitest::CaptureScreenOf(hwnd), uitest::g_screenshotDir + L"\\" + name));
  }

  uitest::ControlClassRegistration m_registration;
  ScopedInstallFolder m_folder;
  uitest::TestCamera m_camera;
  uitest::HostedControl m_control;
  int m_handle = 0;
};

}  // namespace
