// The frame the page tests under Wine share: the simulated camera of the
// test with a connection to it, a stand-in main window that records the
// status texts and re-login requests it gets, and a tab host of pages
// created in that window. A test's SetUp opens the camera, prepares its
// records and opens the host; TearDown closes both again.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceInfo.h"
#include "JxLPRSDK.h"
#include "Messages.h"
#include "ShellHelpers.h"
#include "camera_records.h"
#include "message_boxes.h"
#include "shell_test_support.h"

namespace uitest {

// What a stand-in main window received: status texts and re-login requests.
struct MainWindowLog {
  std::vector<std::wstring> status;
  int relogins = 0;
};

// Writes what a main window message brings into `log`.
inline void RecordMainWindowMessage(MainWindowLog& log, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MAINWND_NOTIFY && wp == MAINWND_STATUS_TEXT) log.status.push_back(reinterpret_cast<const wchar_t*>(lp));
  if (msg == WM_MAINWND_NOTIFY && wp == MAINWND_RELOGIN) ++log.relogins;
}

// The stand-in main window's subclass procedure; its reference data is the
// MainWindowLog to record into.
inline LRESULT CALLBACK RecordMainWindowInto(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR log) {
  RecordMainWindowMessage(*reinterpret_cast<MainWindowLog*>(log), msg, wp, lp);
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

// A page, or one group of a page, read twice: once as the camera answers,
// then with `gets` refused (a camera that stopped answering, or another
// camera after a new login). The save that follows sends nothing.
struct RereadCase {
  const char* name;
  std::function<HWND()> show;  // shows the page, which reads its settings; returns it
  std::vector<unsigned> gets;  // the reads that fail the second time; the first is waited for
  int save;                    // the save button
  std::vector<unsigned> sets;  // what the save would send
  std::function<void(HWND)> edit = nullptr;  // a change the user makes before saving
};

// A tab host of type Host (its tab control `kTabId`) in a stand-in main
// window, against the test's camera.
template <class Host, int kTabId>
class TabHostPageTest : public ::testing::Test {
 protected:
  // Connects to the camera at `address` and brings it back to a known state.
  void OpenCamera(const char* address) {
    std::string error;
    ASSERT_TRUE(m_camera.Open(address, error)) << error;
    ASSERT_TRUE(m_camera.Reset());
  }
  // Logs in to the camera, creates the main window (width x height), which
  // records into `log`, and the host in `rc` of it.
  void OpenHost(MainWindowLog* log, int width, int height, const RECT& rc) {
    m_handle = m_camera.OpenConnection();
    ASSERT_GT(m_handle, 0);
    m_log = log;
    m_mainWnd = CreateHostWindow(width, height);
    ::SetWindowSubclass(m_mainWnd, RecordMainWindowInto, 1, reinterpret_cast<DWORD_PTR>(log));
    CStatusSender::GetInstance().SetMainWindow(m_mainWnd);
    m_host.SetMainWindow(m_mainWnd);
    ASSERT_TRUE(m_host.Create(m_mainWnd, rc));
  }
  void TearDown() override {
    CStatusSender::GetInstance().SetMainWindow(nullptr);
    if (m_host.m_hWnd) m_host.DestroyWindow();
    if (m_mainWnd) ::DestroyWindow(m_mainWnd);
    if (m_handle > 0) JxLPRClient_Stop(m_handle);
    m_camera.Cmd("FAULT CLEAR");
  }

  void SetRecord(unsigned command, const void* data, size_t size) { SetCameraRecord(m_camera, command, data, size); }
  template <class T>
  T ReadRecord(unsigned command) {
    return ReadCameraRecord<T>(m_camera, command);
  }
  // Requests with `command` that reached the camera's command port.
  int CommandRequests(unsigned command) { return uitest::CommandRequests(m_camera, command); }
  std::vector<std::string> CommandBodies(unsigned command) { return uitest::CommandBodies(m_camera, command); }
  // A save of several calls with one of them refused: `save` on `page`
  // while the camera answers `command` once with another command. The save
  // reports one outcome, the failure: the status line ends with a failure,
  // no text it shows on the way tells of success (not even of a step that
  // went through), and every box the save shows tells of a failure, none
  // of success.
  void ExpectRefusedCallFailsTheSave(HWND page, int save, unsigned command) {
    SCOPED_TRACE("refused " + RecordCode(command));
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
    ASSERT_EQ(m_camera.Cmd("FAULT command " + RecordCode(command) + " wrong-command count=1"), "OK");
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    const size_t before = m_log->status.size();
    std::vector<std::wstring> boxes;
    {
      Boxes seen;
      Click(page, save);
      for (const Boxes::Seen& b : seen.seen) boxes.push_back(b.text);
    }
    EXPECT_GT(CommandRequests(command), 0) << "the refused call was made";
    ASSERT_GT(m_log->status.size(), before) << "the save reports";
    EXPECT_NE(m_log->status.back().find(L"失败"), std::wstring::npos) << "status: " << m_log->status.back();
    for (size_t i = before; i < m_log->status.size(); ++i)
      EXPECT_EQ(m_log->status[i].find(L"成功"), std::wstring::npos) << "status: " << m_log->status[i];
    for (const std::wstring& text : boxes) {
      EXPECT_NE(text.find(L"失败"), std::wstring::npos) << "box: " << text;
      EXPECT_EQ(text.find(L"成功"), std::wstring::npos) << "box: " << text;
    }
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  }
  // Runs `c`: the save after the first read is sent (every one of the
  // case's sets reaches the camera), so the first read succeeded; the same
  // save after the failed read is refused with `refusal` (message box and
  // status line) and none of the case's sets reaches the camera.
  void ExpectNoSaveAfterAFailedReread(const RereadCase& c, const wchar_t* refusal) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.gets.empty());
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
    HWND page = nullptr;
    for (bool fail : {false, true}) {
      if (fail) {
        for (unsigned get : c.gets)
          ASSERT_EQ(m_camera.Cmd("FAULT command " + RecordCode(get) + " wrong-command"), "OK");
      }
      ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
      {
        Boxes boxes;  // a page may report a failed read in a message box
        page = c.show();
        ASSERT_TRUE(page);
        ASSERT_TRUE(PumpUntil([&] { return CommandRequests(c.gets[0]) > 0; })) << "the page reads";
      }
      if (!fail) {
        ASSERT_NO_FATAL_FAILURE(ExpectSaveAfterTheFirstRead(c, page, refusal));
      }
    }
    if (c.edit) c.edit(page);
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    const size_t statusBefore = m_log->status.size();
    {
      Boxes boxes;
      Click(page, c.save);
      std::vector<std::wstring> texts;
      for (const Boxes::Seen& seen : boxes.seen) texts.push_back(seen.caption + L": " + seen.text);
      EXPECT_EQ(texts, std::vector<std::wstring>{std::wstring(L"提示: ") + refusal}) << "the refusal alone";
    }
    const std::vector<std::wstring> status(m_log->status.begin() + statusBefore, m_log->status.end());
    EXPECT_EQ(status, std::vector<std::wstring>{refusal});
    for (unsigned set : c.sets) EXPECT_EQ(CommandRequests(set), 0) << "sent: " << RecordCode(set);
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  }
  // The save of `c` right after the first read: a set-up record the page
  // could not read would leave the save refused there too, and the refusal
  // after the failed read would show nothing.
  void ExpectSaveAfterTheFirstRead(const RereadCase& c, HWND page, const wchar_t* refusal) {
    if (c.edit) c.edit(page);
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    const size_t statusBefore = m_log->status.size();
    {
      Boxes boxes;
      Click(page, c.save);
      for (const Boxes::Seen& seen : boxes.seen) EXPECT_NE(seen.text, refusal) << "the first read failed";
    }
    for (size_t i = statusBefore; i < m_log->status.size(); ++i)
      EXPECT_NE(m_log->status[i], refusal) << "the first read failed";
    for (unsigned set : c.sets) EXPECT_GT(CommandRequests(set), 0) << "not sent after the first read: " << RecordCode(set);
  }
  // Selects a tab as a click on it does.
  void SelectTab(int index) {
    HWND tab = m_host.GetDlgItem(kTabId);
    TabCtrl_SetCurSel(tab, index);
    NMHDR nm{tab, static_cast<UINT_PTR>(kTabId), static_cast<UINT>(TCN_SELCHANGE)};
    m_host.SendMessage(WM_NOTIFY, kTabId, reinterpret_cast<LPARAM>(&nm));
  }

  ScopedInstallFolder m_folder;
  TestCamera m_camera;
  Host m_host;
  CURRENT_DEVICE_INFO m_info{};
  HWND m_mainWnd = nullptr;
  MainWindowLog* m_log = nullptr;
  int m_handle = 0;
};

// How many whitelist entries the camera holds, asked through the library.
inline uint32_t CameraWhiteListTotal(LPR_HANDLE handle) {
  LPR_WHITELIST_QUERY q{};
  q.page = 1;
  LPR_WHITELIST_PAGE page{};
  EXPECT_EQ(JxLPRClient_QueryByPage(handle, &q, &page), 1);
  return page.total;
}

}  // namespace uitest
