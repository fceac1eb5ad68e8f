// The main window: its rules (firmware check, status line, frame rate), the
// page switching with its messages, and every end of a session, driven
// through the control in host-login mode against the simulated camera.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "Messages.h"
#include "QelOrvanDlg.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "config/DlgBaseCfg.h"
#include "config/UserManage.h"
#include "res/ConfigPages.h"
#include "res/resource.h"
#include "message_boxes.h"
#include "shell_test_support.h"
#include "win32ui/Common.h"

namespace {

using uitest::Click;
using uitest::ModalCloser;
using uitest::PumpUntil;

// ---------------------------------------------------------------- rules

TEST(MainWindowRules, FirmwareCheckOfModelAndVersionTexts) {
  struct Case {
    const char* model;
    const char* version;
    const char* modelName;
    bool tooOld;
    wchar_t letter;
    int number;
  } cases[] = {
      {"R9040D", "V1.B111", "R9040D", true, L'B', 111},
      {"R9040D", "V1.B112", "R9040D", false, L'B', 112},
      {"KP3308", "X111", "R9040D", true, L'B', 111},  // no ".B": the number after the first character
      {"KP3308", "X112", "R9040D", false, L'B', 112},
      {"R9040MD", "V2.S129", "R9040MD", true, L'S', 129},
      {"R9040MD", "V2.S130", "R9040MD", false, L'S', 130},
      {"R9040A", "V2.S111", "R9040A", true, L'S', 111},
      {"R9040A", "V2.S112", "R9040A", false, L'S', 112},
      {"R9060D", "V2.S 111", "R9060D", true, L'S', 111},  // blanks before the number
      {"R9060D", "V2.S112.B1", "R9060D", false, L'S', 112},
      {"R9040", "V1.A216", "R9040", false, L'A', 216},
      {"KP330", "V1.A215", "R9040", true, L'A', 215},
      {"KP330", "V1.A215.S130", "R9040", false, L'A', 215},  // the ".S" line is new enough
      {"R9040", "V1.2.3.A100.S200", "R9040", true, L'A', 100},  // ".A" at 6: ".S" does not count
      {"CUSTOM", "V1.S130", "R9040", false, L'A', 1},          // unknown model: the R9040 rule
      {"", "", "R9040", true, L'A', 0},
      {"R9040D", "V", "R9040D", true, L'B', 0},  // nothing after the first character
      {"R9040MD", "V2.S-5", "R9040MD", true, L'S', -5},
      {"R9040A", "V2.S99999999999", "R9040A", false, L'S', 2147483647},
  };
  for (const auto& c : cases) {
    char model[32] = {}, version[32] = {};
    memcpy(model, c.model, strlen(c.model));
    memcpy(version, c.version, strlen(c.version));
    FirmwareVerdict v = CheckFirmware(model, sizeof(model), version, sizeof(version));
    EXPECT_EQ(v.modelName, c.modelName) << c.model << " " << c.version;
    EXPECT_EQ(v.tooOld, c.tooOld) << c.model << " " << c.version;
    EXPECT_EQ(v.letter, c.letter) << c.model << " " << c.version;
    EXPECT_EQ(v.number, c.number) << c.model << " " << c.version;
  }
  // Fields that fill their whole size without a terminator are read up to
  // their size only.
  char model[32], version[32];
  memset(model, 'R', sizeof(model));
  memcpy(version, "V2.S130", 7);
  memset(version + 7, '9', sizeof(version) - 7);
  FirmwareVerdict v = CheckFirmware(model, sizeof(model), version, sizeof(version));
  EXPECT_EQ(v.modelName, "R9040");
  EXPECT_EQ(VersionNumberAfter(L"", L".A"), 0);
  EXPECT_EQ(VersionNumberAfter(L".A", L".A"), 0);
}

TEST(MainWindowRules, FirmwareNoticeTexts) {
  EXPECT_EQ(FirmwareNotice(L'B', 111),
            L"当前连接摄像机程序版本过低，请联系供应商升级摄像机程序版本！\r\n\r\n           "
            L"(当前客户端软件版本为(V4.7.1)，相机软件版本为(B111))");
  EXPECT_EQ(FirmwareNotice(L'S', 129),
            L"当前连接摄像机程序版本过低，请联系供应商升级摄像机程序版本！\r\n\r\n           "
            L"(当前客户端软件版本为(V4.7.1)，相机软件版本为(S129))");
  EXPECT_EQ(FirmwareNotice(L'A', 215),
            L"当前连接摄像机程序版本过低，请联系供应商升级摄像机程序版本！\r\n\r\n           "
            L"(当前客户端软件版本为(V4.7.1)，相机软件版本为(A215))");
}

TEST(MainWindowRules, StatusLinePadding) {
  struct Case {
    size_t chars;
    size_t width;
  } cases[] = {{0, 130}, {10, 130}, {15, 130}, {16, 100}, {20, 100}, {97, 100}, {98, 101}, {120, 123}};
  for (const auto& c : cases) {
    const std::wstring text(c.chars, L'车');
    const std::wstring line = StatusLineText(text);
    EXPECT_EQ(line.size(), c.width) << c.chars;
    EXPECT_EQ(line.substr(0, 3 + c.chars), L"提示：" + text) << c.chars;
    EXPECT_EQ(line.find_first_not_of(L' ', 3 + c.chars), std::wstring::npos) << c.chars;
  }
}

TEST(MainWindowRules, FrameRateShown) {
  uint64_t tick = 0;
  std::vector<int> shown;
  for (int i = 0; i < 11; ++i) shown.push_back(ShownFrameRate("R9040A", 30, tick));
  EXPECT_EQ(shown, (std::vector<int>{24, 25, 25, 25, 25, 24, 25, 25, 25, 25, 24}));
  EXPECT_EQ(tick, 11u);
  for (const char* model : {"R9060D", "R9040MD", "R9040A"}) {
    uint64_t t = 3;
    EXPECT_EQ(ShownFrameRate(model, 0, t), 24) << model;
    EXPECT_EQ(ShownFrameRate(model, 0, t), 24) << model;
  }
  uint64_t t = 7;
  EXPECT_EQ(ShownFrameRate("R9040", 17, t), 17);
  EXPECT_EQ(ShownFrameRate("R9040D", 0, t), 0);
  EXPECT_EQ(t, 7u) << "other models leave the counter";
}

// ---------------------------------------------------------------- window

// The page messages the pages receive, in order.
struct PageMessage {
  HWND page;
  UINT msg;
  WPARAM code;
  LPARAM lp;
  bool operator==(const PageMessage& o) const { return page == o.page && msg == o.msg && code == o.code; }
};
std::vector<PageMessage> g_pageMessages;

LRESULT CALLBACK RecordPageMessages(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_LIVE_COMMAND || msg == WM_BASECFG_PAGE || msg == WM_INSIGHT_PAGE || msg == WM_MAINTAIN_PAGE ||
      (msg == WM_TIMER && wp == 10))
    g_pageMessages.push_back(PageMessage{hwnd, msg, wp, lp});
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK SwallowLiveOpen(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR);

// A connection message as the library reports it: from a thread of its own,
// with the reporting connection's handle, to the live page's callback.
void ReportFromLibrary(CDlgLive& live, int handle, int message) {
  std::thread([&] { CDlgLive::MsgCallBack(handle, message, nullptr, 0, &live); }).join();
}

// Handles every message posted so far, and every message those post in
// turn (the loop ends only when the queue is empty).
void Drain() { PumpUntil([] { return true; }); }

// The texts a label is given, in order.
LRESULT CALLBACK RecordLabelTexts(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR texts) {
  if (msg == WM_SETTEXT && lp)
    reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(reinterpret_cast<const wchar_t*>(lp));
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

class MainWindowTest : public ::testing::Test {
 protected:
  static constexpr const char* kAddress = "127.0.90.3";

  void SetUp() override {
    ASSERT_EQ(m_registration.result(), S_OK);
    std::string error;
    ASSERT_TRUE(m_camera.Open(kAddress, error)) << error;
    ASSERT_TRUE(m_camera.Reset());
    g_pageMessages.clear();
  }
  void TearDown() override {
    m_control.Destroy();
    EXPECT_TRUE(m_camera.WaitSessions(0)) << "the control's end closes its connection";
  }

  // The control in host-login mode with a fresh connection, handed over by
  // SetLoadInfo as the host does; waits until the main window reports the
  // connection and the firmware check ran.
  void StartHostSession() {
    m_handle = m_camera.OpenConnection();
    ASSERT_GT(m_handle, 0);
    ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
    ASSERT_NE(m_control.ctrl, nullptr);
    ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO,
                                        {ui::Variant(static_cast<long>(m_handle)), ui::Variant(L"127.0.90.3")}),
              S_OK);
    CQelOrvanDlg& main = Main();
    ASSERT_TRUE(PumpUntil([&] { return main.IsConnected() && !main.LivePage().ModelName().empty(); }));
    for (ui::Window* page : Pages()) ::SetWindowSubclass(page->m_hWnd, RecordPageMessages, 1, 0);
  }
  CQelOrvanDlg& Main() { return m_control.ctrl->MainWindow(); }
  std::vector<ui::Window*> Pages() {
    CQelOrvanDlg& m = Main();
    return {&m.LivePage(), &m.ConfigHost(), &m.InsightPage(), &m.MaintainPage(), &m.InOutHost()};
  }
  // Every copy of the handle is gone and the camera saw its connection end.
  void ExpectNoConnection(const char* what) {
    CQelOrvanDlg& m = Main();
    EXPECT_EQ(m.Handle(), 0) << what;
    EXPECT_EQ(m.DeviceInfo().handle, 0) << what;
    EXPECT_EQ(m.DeviceInfo().modelName[0], '\0') << what << ": the camera's model is forgotten";
    EXPECT_EQ(m.DeviceInfo().modelNumber, 0) << what;
    EXPECT_EQ(m.LivePage().Handle(), 0) << what;
    EXPECT_EQ(m_control.ctrl->Handle(), 0) << what;
    EXPECT_FALSE(m.IsConnected()) << what;
    EXPECT_TRUE(m_camera.WaitSessions(0)) << what;
  }
  std::vector<long> OcxEvents() {
    std::vector<long> types;
    for (const auto& e : m_control.events)
      if (e.id == DISPID_KESTREL_EVENT_OCXEVENT && e.args.size() == 1) types.push_back(e.args[0].lVal);
    return types;
  }

  uitest::ControlClassRegistration m_registration;
  uitest::ScopedInstallFolder m_folder;
  uitest::TestCamera m_camera;
  uitest::HostedControl m_control;
  int m_handle = 0;
};

TEST_F(MainWindowTest, WithoutAConnectionEveryPageIsRefused) {
  ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
  // A zero handle still shows the main window; the live page reports the
  // failed connection.
  ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(0L), ui::Variant(L"127.0.90.3")}),
            S_OK);
  CQelOrvanDlg& main = Main();
  ASSERT_TRUE(main.IsWindowVisible());
  uitest::Pump(200);
  EXPECT_FALSE(main.IsConnected());
  ModalCloser closer(L"提示");
  const int commands[] = {IDC_BTN_NAV_LIVE,     IDC_BTN_NAV_CONFIG,  IDC_BTN_NAV_INSIGHT,  IDC_BTN_NAV_MAINTAIN,
                          IDC_BTN_NAV_INOUT,    ID_CMD_SHOW_LIVE,    ID_CMD_SHOW_CONFIG,   ID_CMD_SHOW_INSIGHT,
                          ID_CMD_SHOW_MAINTAIN};
  for (int id : commands) Click(main.m_hWnd, id);
  ASSERT_EQ(closer.seen().size(), std::size(commands));
  for (const auto& seen : closer.seen()) EXPECT_EQ(seen.text, L"请先连接一台设备！");
  EXPECT_EQ(main.CurrentPage(), &main.LivePage());
  EXPECT_TRUE(main.LivePage().IsWindowVisible());
  EXPECT_FALSE(main.ConfigHost().IsWindowVisible());
  // A second hand-over is refused: it would leave the first one unowned.
  EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(5L), ui::Variant(L"127.0.90.3")}),
            E_UNEXPECTED);
  EXPECT_EQ(m_control.ctrl->Handle(), 0);
}

TEST_F(MainWindowTest, AConnectRequestWithoutAConnectionOpensTheAddressItNames) {
  ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
  ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(0L), ui::Variant(L"127.0.90.3")}),
            S_OK);
  CQelOrvanDlg& main = Main();
  uitest::Pump(200);
  ASSERT_FALSE(main.IsConnected());
  JxLPRLoadInfo("admin", "123456");  // the credentials of the last login

  // An address that is none: no connection, no traffic.
  LPR_DEVICE_NET_INFO* bad = NewConnectRequest();
  strcpy(bad->ip, "127.0.90");
  main.PostMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_DEVICE, reinterpret_cast<LPARAM>(bad));
  uitest::Pump(300);
  EXPECT_FALSE(main.IsConnected());
  EXPECT_EQ(m_camera.LoginRequests(), 0);

  // The search dialog's request names the camera: the main window connects to it.
  LPR_DEVICE_NET_INFO* request = NewConnectRequest();
  strcpy(request->ip, kAddress);
  main.PostMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_DEVICE, reinterpret_cast<LPARAM>(request));
  ASSERT_TRUE(PumpUntil([&] { return main.IsConnected(); }));
  EXPECT_GT(main.Handle(), 0);
  EXPECT_EQ(g_strDeviceIP, L"127.0.90.3");
  EXPECT_EQ(m_camera.Sessions(), 1);
}

// A connection that fails while the search dialog waits for it: the dialog
// hears of it (its button leaves "连接中..." with the failure's message) and
// the main window holds no connection any more.
TEST_F(MainWindowTest, AFailedConnectionReachesTheOpenSearchDialog) {
  StartHostSession();
  CQelOrvanDlg& main = Main();
  // The live page would reopen its connection on LIVE_OPEN; here the
  // connection fails instead, as when its stream ends.
  ::SetWindowSubclass(main.LivePage().m_hWnd, SwallowLiveOpen, 2, 0);
  main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECTION_LOST, m_handle);
  ASSERT_FALSE(main.IsConnected());

  std::wstring connecting, afterFailure;
  bool failedState = false;
  ModalCloser closer(L"提示");
  uitest::DialogDriver driver(L"搜索设备", [&](HWND dlg) {
    ::SetDlgItemTextW(dlg, IDC_EDIT_MANUAL_IP, L"127.0.90.3");
    Click(dlg, IDC_BTN_CONNECT_DEVICE);
    connecting = ui::GetWindowTextString(::GetDlgItem(dlg, IDC_BTN_CONNECT_DEVICE));
    main.PostMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_FAILED, m_handle);
    PumpUntil([&] {
      return !closer.seen().empty() && ui::GetWindowTextString(::GetDlgItem(dlg, IDC_BTN_CONNECT_DEVICE)) == L"连接";
    });
    afterFailure = ui::GetWindowTextString(::GetDlgItem(dlg, IDC_BTN_CONNECT_DEVICE));
    failedState = main.Handle() == 0 && !main.IsConnected() &&
                  main.GetDlgItemText(IDC_BTN_CONNECT_STATE) == L"连接状态：断开    ";
    // Connect again: the window opens a new connection to the address, and
    // the one the live page still held is stopped.
    Click(dlg, IDC_BTN_CONNECT_DEVICE);
    PumpUntil([&] { return main.IsConnected() && main.DeviceInfo().modelName[0] != 0; });
    Click(dlg, IDC_BTN_CNTDEVICE_CANCEL);
  });
  Click(main.m_hWnd, ID_CMD_CONNECT);  // runs the search dialog until the driver closes it
  ::RemoveWindowSubclass(main.LivePage().m_hWnd, SwallowLiveOpen, 2);
  ASSERT_EQ(driver.runs, 1);
  EXPECT_EQ(connecting, L"连接中...");
  ASSERT_EQ(closer.seen().size(), 1u);
  EXPECT_EQ(closer.seen()[0].text, L"连接失败！\r\n\r\n请重新操作.");
  EXPECT_EQ(afterFailure, L"连接");
  EXPECT_TRUE(failedState) << "no handle, not connected, \"连接状态：断开\"";

  ASSERT_TRUE(main.IsConnected());
  const int fresh = main.Handle();
  EXPECT_GT(fresh, 0);
  EXPECT_NE(fresh, m_handle);
  EXPECT_EQ(main.LivePage().Handle(), fresh);
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：正常    ");
  EXPECT_STREQ(main.DeviceInfo().modelName, "R9040A") << "the record is read again";
  EXPECT_TRUE(m_camera.WaitSessions(1)) << "one session at the camera: the failed connection was stopped";
  EXPECT_EQ(JxLPRClient_Stop(m_handle), 0) << "the failed connection's handle was freed";
}

// The search dialog reaches the address the operator chose, whatever the
// window holds: without a connection, with a live one and with a lost one,
// another address ends the connection held and opens the chosen camera. The
// held camera's own address reopens its connection, and "连接状态：正常"
// waits for that camera to answer. "连接中..." ends with the answer, so a
// later end of the connection is no failure of the connect.
TEST_F(MainWindowTest, TheSearchDialogConnectsToTheAddressChosen) {
  uitest::TestCamera second;
  std::string error;
  ASSERT_TRUE(second.Open("127.0.90.2", error)) << error;
  ASSERT_TRUE(second.Reset());
  ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
  ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(0L), ui::Variant(L"127.0.90.3")}),
            S_OK);
  CQelOrvanDlg& main = Main();
  CDlgLive& live = main.LivePage();
  uitest::Pump(200);
  ASSERT_FALSE(main.IsConnected());
  JxLPRLoadInfo("admin", "123456");  // the credentials of the last login

  std::vector<std::wstring> states;  // the texts of the state label
  HWND stateLabel = main.GetDlgItem(IDC_BTN_CONNECT_STATE);
  ::SetWindowSubclass(stateLabel, RecordLabelTexts, 3, reinterpret_cast<DWORD_PTR>(&states));
  ModalCloser closer(L"提示");
  uitest::DialogDriver driver(L"搜索设备", [&](HWND dlg) {
    const auto button = [&] { return ui::GetWindowTextString(::GetDlgItem(dlg, IDC_BTN_CONNECT_DEVICE)); };
    const auto connect = [&](const wchar_t* address) {
      ::SetDlgItemTextW(dlg, IDC_EDIT_MANUAL_IP, address);
      Click(dlg, IDC_BTN_CONNECT_DEVICE);
    };
    // The window, the live page and the dialog agree on the camera that answered.
    const auto connectedTo = [&](const wchar_t* address) {
      return main.IsConnected() && main.Handle() > 0 && live.Handle() == main.Handle() && live.Address() == address &&
             g_strDeviceIP == address && button() == L"连接";
    };
    struct Step {
      const char* what;
      std::function<void()> before;  // leaves the connection held as the step says
      const wchar_t* address;
      uitest::TestCamera* chosen;
      uitest::TestCamera* left;
    } steps[] = {
        {"no connection", [] {}, L"127.0.90.3", &m_camera, &second},
        {"a live connection to another camera", [] {}, L"127.0.90.2", &second, &m_camera},
        {"a lost connection to another camera",
         [&] {
           ReportFromLibrary(live, live.Handle(), NET_MSG_CONNECTING);
           Drain();
         },
         L"127.0.90.3", &m_camera, &second},
    };
    int held = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.before();
      connect(step.address);
      EXPECT_TRUE(PumpUntil([&] { return connectedTo(step.address); }));
      EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：正常    ");
      EXPECT_NE(main.Handle(), held);
      EXPECT_TRUE(step.chosen->WaitSessions(1)) << "the chosen camera is connected";
      EXPECT_TRUE(step.left->WaitSessions(0)) << "the other camera's connection was ended";
      if (held > 0) {
        EXPECT_EQ(JxLPRClient_Stop(held), 0) << "the connection held was freed";
      }
      held = main.Handle();
    }

    // The camera held goes away: its own address reopens the connection held,
    // and the state says "正常" only once the camera is back.
    EXPECT_EQ(m_camera.Cmd("STOP"), "OK");
    EXPECT_TRUE(PumpUntil([&] { return !main.IsConnected(); }));
    Drain();
    states.clear();
    connect(L"127.0.90.3");
    uitest::Pump(500);
    EXPECT_EQ(live.Handle(), held) << "reopened, not replaced";
    EXPECT_EQ(main.Handle(), held);
    EXPECT_FALSE(main.IsConnected());
    for (const std::wstring& state : states) EXPECT_EQ(state, L"连接状态：断开    ");
    EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：断开    ");
    EXPECT_EQ(button(), L"连接中...");
    EXPECT_EQ(m_camera.Cmd("START"), "OK");
    EXPECT_TRUE(m_camera.WaitCount("PUSHSESSIONS", 1));
    EXPECT_TRUE(m_camera.WaitCount("RTSPSESSIONS", 1));
    EXPECT_TRUE(PumpUntil([&] { return connectedTo(L"127.0.90.3"); }));
    Drain();
    EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：正常    ");
    EXPECT_EQ(main.Handle(), held);

    // Much later the connection ends: the connect had its answer long ago.
    ReportFromLibrary(live, held, NET_MSG_STREAM_ENDED);
    Drain();
    EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：断开    ");
    EXPECT_EQ(button(), L"连接");
    Click(dlg, IDC_BTN_CNTDEVICE_CANCEL);
  });
  Click(main.m_hWnd, ID_CMD_CONNECT);  // runs the search dialog until the driver closes it
  ::RemoveWindowSubclass(stateLabel, RecordLabelTexts, 3);
  EXPECT_EQ(driver.runs, 1);
  EXPECT_TRUE(closer.seen().empty()) << "no connect failed";
  EXPECT_TRUE(second.WaitSessions(0));
}

// The stream ends for good (message 4): the connection ends there, its push
// channel with it, so nothing it would still report (its push channel
// connecting again and reporting 0) shows "连接状态：正常" without video and
// with an empty record.
// The host's login dialog stores its user just before it hands the
// connection over; a later login of another program rewrites that file.
// The session keeps its own user: the users page's rights follow it.
TEST_F(MainWindowTest, AHostSessionKeepsTheUserItsHostLoggedInWith) {
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyUser, L"guard1"));
  StartHostSession();
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyUser, L"admin"));
  uitest::Click(Main().m_hWnd, IDC_BTN_NAV_CONFIG);
  CDlgBaseCfg& config = Main().ConfigHost();
  uitest::SelectHostTab(config.m_hWnd, IDC_CFG_TAB, CDlgBaseCfg::kTabUsers);
  EXPECT_EQ(Main().LoginUser(), L"guard1");
  EXPECT_EQ(config.UsersPage().LoginUser(), L"guard1");
}

TEST_F(MainWindowTest, AFailedConnectionEndsAtTheFailure) {
  StartHostSession();
  CQelOrvanDlg& main = Main();
  CDlgLive& live = main.LivePage();
  ASSERT_TRUE(m_camera.WaitCount("PUSHSESSIONS", 1));

  ReportFromLibrary(live, m_handle, NET_MSG_STREAM_ENDED);
  Drain();
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：断开    ");
  const CURRENT_DEVICE_INFO empty{};
  EXPECT_EQ(0, memcmp(&main.DeviceInfo(), &empty, sizeof empty));
  EXPECT_FALSE(::IsWindowEnabled(live.GetDlgItem(IDC_LIVE_TRIGGER)));
  EXPECT_EQ(live.Viewer().ConnectionState(), kViewerConnClosed);
  ExpectNoConnection("stream ended");
  EXPECT_TRUE(m_camera.WaitCount("PUSHSESSIONS", 0)) << "its push channel ended with it";
  EXPECT_EQ(JxLPRClient_Stop(m_handle), 0) << "the handle was freed";

  // What the failed connection would still report changes nothing.
  ReportFromLibrary(live, m_handle, NET_MSG_CONNECTED);
  Drain();
  EXPECT_FALSE(main.IsConnected());
  EXPECT_EQ(main.Handle(), 0);
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：断开    ");
  ModalCloser closer(L"提示");
  Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
  ASSERT_EQ(closer.seen().size(), 1u);
  EXPECT_EQ(closer.seen()[0].text, L"请先连接一台设备！");
}

// Reports that the replaced connection made just before a new one was handed
// over reach the windows after the hand-over: they carry the old handle and
// leave the new connection alone, not even for a moment (the new
// connection's own push channel reports 0 soon after and would hide it).
TEST_F(MainWindowTest, ReportsOfAReplacedConnectionLeaveTheNewOneAlone) {
  enum class To { LivePage, MainWindow };
  struct Row {
    const char* what;
    To to;
    int code;  // a library message to the live page, or a report the live page forwarded
  } rows[] = {
      {"connection lost, forwarded before the hand-over", To::MainWindow, MAINWND_CONNECTION_LOST},
      {"connecting (lost)", To::LivePage, NET_MSG_CONNECTING},
      {"stream ended", To::LivePage, NET_MSG_STREAM_ENDED},
      {"video refused (closes the page's connection)", To::LivePage, 5},
  };
  StartHostSession();
  CQelOrvanDlg& main = Main();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int old = main.LivePage().Handle();
    ASSERT_GT(old, 0);
    if (row.to == To::LivePage)
      ReportFromLibrary(main.LivePage(), old, row.code);
    else
      main.PostMessage(WM_MAINWND_NOTIFY, row.code, old);
    // The new connection is handed over before the report is taken.
    const int fresh = m_camera.OpenConnection();
    ASSERT_GT(fresh, 0);
    main.SetConnection(fresh, L"127.0.90.3", m_control.ctrl);
    std::vector<std::wstring> states;
    HWND stateLabel = main.GetDlgItem(IDC_BTN_CONNECT_STATE);
    ::SetWindowSubclass(stateLabel, RecordLabelTexts, 3, reinterpret_cast<DWORD_PTR>(&states));
    Drain();
    ::RemoveWindowSubclass(stateLabel, RecordLabelTexts, 3);

    for (const std::wstring& state : states) EXPECT_EQ(state, L"连接状态：正常    ");
    EXPECT_TRUE(main.IsConnected());
    EXPECT_EQ(main.Handle(), fresh);
    EXPECT_EQ(main.DeviceInfo().handle, fresh);
    EXPECT_EQ(main.LivePage().Handle(), fresh);
    EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：正常    ");
    EXPECT_TRUE(m_camera.WaitSessions(1)) << "the hand-over stopped the old connection";
    EXPECT_EQ(JxLPRClient_Stop(old), 0) << "the old handle was freed";
  }
}

TEST_F(MainWindowTest, SetLoadInfoChecksItsAddress) {
  ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
  for (const wchar_t* bad : {L"", L"..\\..\\Windows", L"127.0.90.3 ", L"1234567890123456789012"})
    EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(1L), ui::Variant(bad)}),
              E_INVALIDARG)
        << bad;
  EXPECT_EQ(Main().m_hWnd, nullptr) << "no window for a refused hand-over";
  EXPECT_EQ(m_control.ctrl->Handle(), -1);
}

TEST_F(MainWindowTest, PagesSwitchAndGetTheirShowAndHideCodes) {
  StartHostSession();
  CQelOrvanDlg& main = Main();
  EXPECT_EQ(main.Handle(), m_handle);
  EXPECT_EQ(main.DeviceInfo().handle, m_handle);
  EXPECT_EQ(main.DeviceInfo().modelNumber, 9040);
  EXPECT_STREQ(main.DeviceInfo().modelName, "R9040A");
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CURRENT_IP), L"当前IP:127.0.90.3" + std::wstring(10, L' '));
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：正常    ");
  EXPECT_EQ(g_strDeviceIP, L"127.0.90.3");
  EXPECT_EQ(g_strPictureRoot, L"C:\\PictureSave") << "no SavePath stored";
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeySavePath), L"C:\\PictureSave");
  EXPECT_TRUE(IsDirectory(L"C:\\PictureSave"));

  HWND live = main.LivePage().m_hWnd, cfg = main.ConfigHost().m_hWnd, ins = main.InsightPage().m_hWnd,
       mnt = main.MaintainPage().m_hWnd, io = main.InOutHost().m_hWnd;
  const PageMessage cfgHide{cfg, WM_BASECFG_PAGE, BASECFG_HIDE, 0}, cfgShow{cfg, WM_BASECFG_PAGE, BASECFG_SHOW, 0},
      insHide{ins, WM_INSIGHT_PAGE, INSIGHT_HIDE, 0}, insShow{ins, WM_INSIGHT_PAGE, INSIGHT_SHOW, 0},
      mntHide{mnt, WM_MAINTAIN_PAGE, MAINTAIN_HIDE, 0}, mntShow{mnt, WM_MAINTAIN_PAGE, MAINTAIN_SHOW, 0},
      liveShow{live, WM_LIVE_COMMAND, LIVE_SHOW, 0};
  struct Step {
    int command;
    HWND shown;
    std::vector<PageMessage> messages;
  } steps[] = {
      {IDC_BTN_NAV_CONFIG, cfg, {cfgHide, insHide, mntHide, cfgShow}},
      {IDC_BTN_NAV_CONFIG, cfg, {insHide, mntHide}},  // already shown: no second show code
      {IDC_BTN_NAV_INSIGHT, ins, {insHide, mntHide, insShow}},
      {IDC_BTN_NAV_MAINTAIN, mnt, {cfgHide, mntHide, mntShow}},
      {IDC_BTN_NAV_INOUT, io, {cfgHide, insHide}},
      {IDC_BTN_NAV_LIVE, live, {cfgHide, insHide, mntHide, liveShow}},
      {ID_CMD_SHOW_CONFIG, cfg, {cfgHide, insHide, mntHide, cfgShow}},
      {ID_CMD_SHOW_LIVE, live, {insHide, mntHide, liveShow}},
  };
  for (const Step& step : steps) {
    g_pageMessages.clear();
    Click(main.m_hWnd, step.command);
    uitest::Pump(50);
    EXPECT_EQ(main.CurrentPage()->m_hWnd, step.shown) << step.command;
    for (ui::Window* page : Pages())
      EXPECT_EQ(page->IsWindowVisible() != FALSE, page->m_hWnd == step.shown) << step.command;
    EXPECT_EQ(g_pageMessages, step.messages) << "after command " << step.command;
    for (const PageMessage& m : g_pageMessages) {
      const bool show = m == cfgShow || m == insShow || m == mntShow || m == liveShow;
      if (show) {
        EXPECT_EQ(m.lp, reinterpret_cast<LPARAM>(&main.DeviceInfo())) << "the record goes with the show code";
      }
    }
  }
  // The hosts got the record before they were shown.
  for (CMainWindowPage* page : std::initializer_list<CMainWindowPage*>{&main.ConfigHost(), &main.InsightPage(),
                                                                        &main.MaintainPage(), &main.InOutHost()}) {
    EXPECT_EQ(page->DeviceInfo().handle, m_handle);
    EXPECT_STREQ(page->DeviceInfo().modelName, "R9040A");
    EXPECT_EQ(page->MainWindow(), main.m_hWnd);
  }
}

TEST_F(MainWindowTest, StatusLineAndConnectionState) {
  StartHostSession();
  CQelOrvanDlg& main = Main();
  for (size_t chars : {0u, 10u, 15u, 16u, 20u}) {
    const std::wstring text(chars, L'存');
    CStatusSender::GetInstance().SendStatusText(text);
    EXPECT_EQ(main.GetDlgItemText(IDC_BTN_STATUS_LINE), StatusLineText(text)) << chars;
    EXPECT_EQ(main.GetDlgItemText(IDC_BTN_STATUS_LINE).size(), chars < 16 ? 130u : 100u) << chars;
  }
  main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_STATUS_TEXT, 0);  // no text: nothing changes
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_STATUS_LINE).size(), 100u);

  main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECTION_LOST, m_handle);
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：断开    ");
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_STATUS_LINE), L"");
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_FRAME_RATE), L"");
  EXPECT_FALSE(main.IsConnected());
  {
    ModalCloser closer(L"提示");
    Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, L"请先连接一台设备！");
  }
  // The live page's connection comes back.
  main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECTED, m_handle);
  EXPECT_TRUE(main.IsConnected());
  EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：正常    ");
}

TEST_F(MainWindowTest, FirmwareNoticesEndTheSession) {
  struct Case {
    const char* model;
    const char* version;
    const wchar_t* notice;  // null: the camera passes
    const char* modelName;
    int version_number;  // handed to the live page when it passes
  } cases[] = {
      {"R9040D", "V1.B111", L"B111", "R9040D", 0},
      {"R9040D", "V1.B112", nullptr, "R9040D", 112},
      {"R9040MD", "V2.S129", L"S129", "R9040MD", 0},
      {"R9060D", "V2.S112", nullptr, "R9060D", 112},
      {"KP330", "V1.A215", L"A215", "R9040", 0},
      {"KP330", "V1.A216", nullptr, "R9040", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.version);
    ASSERT_TRUE(m_camera.Reset(L"123456", c.model, c.version));
    const int handle = m_camera.OpenConnection();
    ASSERT_GT(handle, 0);
    uitest::HostedControl control;
    ASSERT_EQ(control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
    ModalCloser closer(L"提示", IDC_STATIC_PROMPT);
    int redPixels = 0;  // of the notice's text, as shown
    closer.onSeen = [&](HWND dlg) {
      HWND text = ::GetDlgItem(dlg, IDC_STATIC_PROMPT);
      ::RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      const uitest::Capture c = uitest::CaptureWindow(text);
      for (DWORD p : c.pixels) redPixels += uitest::NearColor(RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF), RGB(255, 0, 0), 60);
      if (!uitest::g_screenshotDir.empty())
        uitest::SavePng(uitest::CaptureWindow(dlg), uitest::g_screenshotDir + L"\\firmware-notice.png");
    };
    ASSERT_EQ(control.host.CallMethod(DISPID_KESTREL_SETLOADINFO,
                                      {ui::Variant(static_cast<long>(handle)), ui::Variant(L"127.0.90.3")}),
              S_OK);
    CQelOrvanDlg& main = control.ctrl->MainWindow();
    ASSERT_TRUE(PumpUntil([&] { return !closer.seen().empty() || !main.LivePage().ModelName().empty(); }));
    uitest::Pump(100);
    if (c.notice) {
      ASSERT_EQ(closer.seen().size(), 1u);
      EXPECT_EQ(closer.seen()[0].text,
                L"当前连接摄像机程序版本过低，请联系供应商升级摄像机程序版本！\r\n\r\n           "
                L"(当前客户端软件版本为(V4.7.1)，相机软件版本为(" +
                    std::wstring(c.notice) + L"))");
      // Emphasised: red text and "确定".
      EXPECT_EQ(closer.seen()[0].okText, L"确定");
      EXPECT_GT(redPixels, 40) << "the notice's text is red";
      ASSERT_EQ(control.events.size(), 1u);
      EXPECT_EQ(control.events[0].id, DISPID_KESTREL_EVENT_OCXEVENT);
      EXPECT_EQ(control.events[0].args[0].lVal, OCXEVENT_CLOSE_CLIENT);
      EXPECT_EQ(main.Handle(), 0);
      EXPECT_EQ(main.LivePage().Handle(), 0);
      EXPECT_EQ(control.ctrl->Handle(), 0);
      EXPECT_TRUE(m_camera.WaitSessions(0));
      EXPECT_TRUE(main.LivePage().ModelName().empty());
      // The record forgets the camera with its stopped connection.
      EXPECT_STREQ(main.DeviceInfo().modelName, "");
      EXPECT_EQ(main.DeviceInfo().modelNumber, 0);
    } else {
      EXPECT_TRUE(closer.seen().empty());
      EXPECT_TRUE(control.events.empty());
      EXPECT_EQ(main.LivePage().ModelName(), c.modelName);
      EXPECT_EQ(main.LivePage().FirmwareVersion(), c.version_number);
      EXPECT_EQ(main.Handle(), handle);
      EXPECT_EQ(m_camera.Sessions(), 1);
      EXPECT_STREQ(main.DeviceInfo().modelName, c.modelName);
      EXPECT_EQ(main.DeviceInfo().modelNumber, 9040);
    }
    control.Destroy();
    EXPECT_TRUE(m_camera.WaitSessions(0));
  }
}

TEST_F(MainWindowTest, EveryEndOfASessionStopsItsConnectionOnceAndEverywhere) {
  enum class Action { Logout, CloseClientButton, Relogin, DeviceRestart, WmClose, CloseClientMethod, Disconnect };
  struct Case {
    const char* name;
    Action action;
    std::vector<long> events;
  } cases[] = {
      {"log-out", Action::Logout, {OCXEVENT_LOGOUT}},
      {"close client", Action::CloseClientButton, {OCXEVENT_CLOSE_CLIENT}},
      {"re-login", Action::Relogin, {OCXEVENT_LOGOUT}},
      {"camera restart", Action::DeviceRestart, {OCXEVENT_LOGOUT}},
      {"WM_CLOSE", Action::WmClose, {}},
      {"CloseClient", Action::CloseClientMethod, {}},
      {"disconnect through the live page", Action::Disconnect, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartHostSession();
    CQelOrvanDlg& main = Main();
    WriteProfileText(m_folder.UserIni(), kKeyLastIP, L"127.0.90.9");
    ModalCloser closer(L"提示");
    switch (c.action) {
      case Action::Logout:
        Click(main.m_hWnd, IDC_BTN_LOGOUT);
        break;
      case Action::CloseClientButton:
        Click(main.m_hWnd, IDC_BTN_CLOSE_CLIENT);
        ASSERT_EQ(closer.seen().size(), 1u);
        EXPECT_EQ(closer.seen()[0].text, L"确定关闭客户端！");
        break;
      case Action::Relogin:
        main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_RELOGIN, 0);
        break;
      case Action::DeviceRestart:
        main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_DEVICE_RESTART, 0);
        break;
      case Action::WmClose:
        main.SendMessage(WM_CLOSE);
        break;
      case Action::CloseClientMethod:
        EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
        EXPECT_EQ(main.m_hWnd, nullptr) << "the windows are closed";
        break;
      case Action::Disconnect:
        Click(main.m_hWnd, ID_CMD_CONNECT);
        ASSERT_EQ(closer.seen().size(), 1u);
        EXPECT_EQ(closer.seen()[0].text, L"您确定要断开设备连接吗？");
        break;
    }
    uitest::Pump(100);
    EXPECT_EQ(OcxEvents(), c.events);
    ExpectNoConnection(c.name);
    // A late report of the stopped connection does not bring its handle back.
    if (main.m_hWnd) {
      main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECTED, m_handle);
      EXPECT_EQ(main.Handle(), 0);
      EXPECT_FALSE(main.IsConnected());
    }
    // Further ends find nothing left to stop and fire nothing more.
    EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
    EXPECT_EQ(OcxEvents(), c.events);
    EXPECT_EQ(JxLPRClient_Stop(m_handle), 0) << "the handle was freed";
    m_control.Destroy();
  }
}

// The stream label of the video window switches the stream of the
// connection held; once the connection is stopped (log-out, disconnect) a
// click on it opens nothing behind the main window's back.
TEST_F(MainWindowTest, AfterAStopTheStreamLabelOpensNothing) {
  // An account the switch can log in with.
  ASSERT_TRUE(WriteProfileText(m_folder.ConfigIni(), kKeyStreamUser, L"admin"));
  ASSERT_TRUE(WriteProfileText(m_folder.ConfigIni(), kKeyStreamPassword, L"123456"));
  const std::string logins = std::string(kAddress) + " LOGINS";
  for (bool logout : {true, false}) {
    SCOPED_TRACE(logout ? "log-out" : "disconnect");
    StartHostSession();
    CQelOrvanDlg& main = Main();
    HWND view = main.LivePage().Viewer().m_hWnd;
    RECT rc{};
    ::GetClientRect(view, &rc);
    // The lower label opens the selector, the upper one picks the other stream.
    auto clickLabels = [&] {
      for (int y : {static_cast<int>(rc.bottom) - 15, static_cast<int>(rc.bottom) - 35}) {
        const LPARAM pt = MAKELPARAM(700, y);
        ::SendMessageW(view, WM_MOUSEMOVE, 0, pt);
        ::SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, pt);
        ::SendMessageW(view, WM_LBUTTONUP, 0, pt);
      }
    };
    // Held: the clicks switch the stream.
    clickLabels();
    ASSERT_GT(main.LivePage().Handle(), 0);
    ASSERT_NE(main.LivePage().Handle(), m_handle) << "the stream was switched";
    ASSERT_TRUE(PumpUntil([&] { return main.IsConnected() && main.Handle() == main.LivePage().Handle(); }));

    if (logout) {
      Click(main.m_hWnd, IDC_BTN_LOGOUT);
    } else {
      ModalCloser closer(L"提示");
      Click(main.m_hWnd, ID_CMD_CONNECT);
      ASSERT_EQ(closer.seen().size(), 1u);
    }
    uitest::Pump(100);
    ExpectNoConnection("stopped");
    const size_t loginsBefore = m_camera.control.SendList(logins).size();
    clickLabels();
    uitest::Pump(300);
    EXPECT_EQ(main.LivePage().Handle(), 0);
    EXPECT_FALSE(main.IsConnected());
    EXPECT_EQ(m_camera.control.SendList(logins).size(), loginsBefore) << "no login";
    EXPECT_EQ(m_camera.Sessions(), 0);
    m_control.Destroy();
  }
}

TEST_F(MainWindowTest, SessionsThatGoOn) {
  StartHostSession();
  CQelOrvanDlg& main = Main();
  // Close client cancelled, minimise, re-login without a stored address:
  // the session goes on.
  {
    ModalCloser closer(L"提示", 0xFFFF, IDCANCEL);
    Click(main.m_hWnd, IDC_BTN_CLOSE_CLIENT);
    EXPECT_EQ(closer.seen().size(), 1u);
  }
  Click(main.m_hWnd, IDC_BTN_MINIMIZE);
  main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_RELOGIN, 0);
  EXPECT_EQ(OcxEvents(), std::vector<long>{OCXEVENT_MINIMIZE});
  EXPECT_EQ(main.Handle(), m_handle);
  EXPECT_EQ(main.LivePage().Handle(), m_handle);
  EXPECT_TRUE(main.IsConnected());
  EXPECT_EQ(m_camera.Sessions(), 1);
}

TEST_F(MainWindowTest, LogoutBeforeTheFirmwareCheckCancelsIt) {
  m_handle = m_camera.OpenConnection();
  ASSERT_GT(m_handle, 0);
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_HOST_LOGIN), S_OK);
  ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETLOADINFO,
                                      {ui::Variant(static_cast<long>(m_handle)), ui::Variant(L"127.0.90.3")}),
            S_OK);
  // The live page's opening reads (loop, fill light, fan, clock) are done
  // inside the hand-over; what counts is what follows the log-out.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  Click(Main().m_hWnd, IDC_BTN_LOGOUT);  // before the 35-ms check
  uitest::Pump(300);
  EXPECT_EQ(OcxEvents(), std::vector<long>{OCXEVENT_LOGOUT});
  ExpectNoConnection("log-out");
  auto requests = m_camera.control.SendList(std::string(kAddress) + " REQUESTS command");
  EXPECT_EQ(requests[0], "OK 0") << "no request on the stopped handle";
}

TEST_F(MainWindowTest, MovingRepaintsTheNoPlatePictureOnlyWhenShown) {
  StartHostSession();
  CQelOrvanDlg& main = Main();
  auto timerTicks = [] {
    int n = 0;
    for (const PageMessage& m : g_pageMessages) n += m.msg == WM_TIMER;
    return n;
  };
  EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_MOVEWINDOW, {ui::Variant(5L), ui::Variant(6L)}), S_OK);
  main.MoveWindow(1, 1, 600, 400);
  uitest::Pump(300);
  EXPECT_EQ(timerTicks(), 0);

  main.LivePage().m_bNoPlateShown = true;
  EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_MOVEWINDOW, {ui::Variant(5L), ui::Variant(6L)}), S_OK);
  // The tick is waited for; then a while more shows it was the only one.
  EXPECT_TRUE(PumpUntil([&] { return timerTicks() >= 1; }));
  uitest::Pump(300);
  EXPECT_EQ(timerTicks(), 1) << "timer 10 runs once";
  main.MoveWindow(2, 2, 600, 400);
  EXPECT_TRUE(PumpUntil([&] { return timerTicks() >= 2; })) << "the main window's move starts it too";
  uitest::Pump(300);
  EXPECT_EQ(timerTicks(), 2);

  EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETOCXSIZE, {ui::Variant(5L), ui::Variant(6L)}), S_OK);
  EXPECT_FALSE(main.IsWindowVisible());
  EXPECT_EQ(main.Handle(), m_handle) << "hiding keeps the session";
}

// The client area starts 70 pixels below the window's top; the pages and the
// status bar follow it, so the status bar stays whole and on top.
TEST_F(MainWindowTest, ClientStripKeepsTheStatusBarVisible) {
  StartHostSession();
  CQelOrvanDlg& main = Main();
  for (SIZE size : {SIZE{1000, 650}, SIZE{1120, 720}}) {
    SCOPED_TRACE(size.cx);
    ::SetWindowPos(main.m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    uitest::Pump(100);
    RECT rw, rc;
    ::GetWindowRect(main.m_hWnd, &rw);
    rc = main.GetClientRect();
    POINT origin{0, 0};
    ::ClientToScreen(main.m_hWnd, &origin);
    EXPECT_EQ(origin.y - rw.top, 70);
    EXPECT_EQ(origin.x, rw.left);
    EXPECT_EQ(rc.bottom, size.cy - 70);
    for (int id : {IDC_BTN_CURRENT_IP, IDC_BTN_CONNECT_STATE, IDC_BTN_FRAME_RATE, IDC_BTN_STATUS_LINE}) {
      HWND label = main.GetDlgItem(id);
      RECT r;
      ::GetWindowRect(label, &r);
      EXPECT_LE(r.bottom, rw.bottom) << id << " inside the window";
      EXPECT_GE(r.top, origin.y + rc.bottom - 30) << id << " in the last 30 pixels";
      // No page covers it: the topmost child at its middle and both lower
      // corners is the label (disabled, so asked of the parent).
      for (POINT p : {POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, POINT{r.left + 1, r.bottom - 1},
                      POINT{r.right - 1, r.bottom - 1}}) {
        ::ScreenToClient(main.m_hWnd, &p);
        HWND hit = ::ChildWindowFromPointEx(main.m_hWnd, p, CWP_SKIPINVISIBLE);
        EXPECT_EQ(hit, label) << id << " covered by " << ::GetDlgCtrlID(hit);
      }
    }
    for (ui::Window* page : Pages()) {
      RECT r;
      ::GetWindowRect(page->m_hWnd, &r);
      EXPECT_EQ(r.top, origin.y + 70);
      EXPECT_EQ(r.bottom - r.top, rc.bottom - 100);
      EXPECT_EQ(r.right - r.left, rc.right);
    }
  }
  uitest::Capture strip;
  {
    // The strip above the client area shows the bar's picture, not garbage.
    HDC screen = ::GetDC(nullptr);
    RECT rw;
    ::GetWindowRect(main.m_hWnd, &rw);
    ::RedrawWindow(main.m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const COLORREF a = ::GetPixel(screen, rw.left + 10, rw.top + 35);
    const COLORREF b = ::GetPixel(screen, rw.left + 10, rw.top + 70 + 35);  // the bar in the client area
    ::ReleaseDC(nullptr, screen);
    EXPECT_TRUE(uitest::NearColor(a, b, 40)) << std::hex << a << " vs " << b;
  }
  if (!uitest::g_screenshotDir.empty()) {
    ::CreateDirectoryW(uitest::g_screenshotDir.c_str(), nullptr);
    uitest::SavePng(uitest::CaptureWindow(m_control.parent), uitest::g_screenshotDir + L"\\main-window-strip.png");
  }
}

// The page notifications that change the main window's record, its live
// page and its labels.
// Subclass procedure that swallows the live page's LIVE_OPEN command.
LRESULT CALLBACK SwallowLiveOpen(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
  if (msg == WM_LIVE_COMMAND && wp == LIVE_OPEN) return 0;
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

TEST_F(MainWindowTest, PageNotifications) {
  ASSERT_TRUE(m_camera.Reset(L"123456", "R9040D", "V1.B112"));  // a model whose frame rate is shown as measured
  StartHostSession();
  CQelOrvanDlg& main = Main();
  // The live page would act on LIVE_OPEN; here it is only recorded.
  // (A plain function: a lambda does not convert to a stdcall pointer on 32-bit.)
  SUBCLASSPROC swallowOpen = SwallowLiveOpen;
  ::RemoveWindowSubclass(main.LivePage().m_hWnd, RecordPageMessages, 1);
  ::SetWindowSubclass(main.LivePage().m_hWnd, swallowOpen, 2, 0);
  ::SetWindowSubclass(main.LivePage().m_hWnd, RecordPageMessages, 1, 0);
  HWND live = main.LivePage().m_hWnd;
  const void* record = &main.DeviceInfo();

  struct Row {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  };
  LPR_DEVICE_NET_INFO* request = nullptr;
  std::vector<unsigned char> requestBytes;  // what the request held when it was sent
  std::vector<uitest::SeenWindow> boxes;
  const Row rows[] = {
      {"frame-rate label: the measured rate",
       [&] { main.SendMessage(WM_TIMER, 2, 0); },
       [&] {
         const int rate = JxLPRClient_GetRealFR(m_handle);
         EXPECT_EQ(main.GetDlgItemText(IDC_BTN_FRAME_RATE), L"帧率:" + std::to_wstring(rate) + L"F/S ");
       }},
      {"show live from another page",
       [&] {
         Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
         uitest::Pump(50);
         g_pageMessages.clear();
         main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_SHOW_LIVE, 0);
         uitest::Pump(50);
       },
       [&] {
         EXPECT_EQ(main.CurrentPage()->m_hWnd, live);
         EXPECT_TRUE(main.LivePage().IsWindowVisible());
         EXPECT_FALSE(main.ConfigHost().IsWindowVisible());
         ASSERT_EQ(g_pageMessages.size(), 1u);
         EXPECT_EQ(g_pageMessages[0], (PageMessage{live, WM_LIVE_COMMAND, LIVE_SHOW, 0}));
         EXPECT_EQ(g_pageMessages[0].lp, reinterpret_cast<LPARAM>(record));
       }},
      {"show live while shown: nothing",
       [&] {
         g_pageMessages.clear();
         main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_SHOW_LIVE, 0);
         uitest::Pump(50);
       },
       [&] { EXPECT_TRUE(g_pageMessages.empty()); }},
      {"connect device to the camera held: the request is copied and handed on",
       [&] {
         request = NewConnectRequest();
         for (size_t i = 0; i < kDeviceNetInfoSize; ++i) reinterpret_cast<unsigned char*>(request)[i] = uint8_t(i * 7 + 1);
         memset(request->ip, 0, sizeof(request->ip));
         strcpy(request->ip, kAddress);
         const auto* bytes = reinterpret_cast<const unsigned char*>(request);
         requestBytes.assign(bytes, bytes + kDeviceNetInfoSize);
         g_pageMessages.clear();
         main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_DEVICE, reinterpret_cast<LPARAM>(request));
         uitest::Pump(50);
       },
       [&] {
         for (size_t i = 0; i < kDeviceNetInfoSize; ++i) ASSERT_EQ(main.DeviceInfo().request[i], requestBytes[i]) << i;
         ASSERT_EQ(g_pageMessages.size(), 1u);
         EXPECT_EQ(g_pageMessages[0], (PageMessage{live, WM_LIVE_COMMAND, LIVE_OPEN, 0}));
         EXPECT_EQ(g_pageMessages[0].lp, reinterpret_cast<LPARAM>(main.DeviceInfo().request));
       }},
      {"connect device without a request: nothing",
       [&] {
         g_pageMessages.clear();
         main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_DEVICE, 0);
         uitest::Pump(50);
       },
       [&] { EXPECT_TRUE(g_pageMessages.empty()); }},
      {"connect failed about a connection no longer held: nothing",
       [&] { main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_FAILED, m_handle + 1000); },
       [&] {
         EXPECT_EQ(main.Handle(), m_handle);
         EXPECT_EQ(main.DeviceInfo().handle, m_handle);
         EXPECT_TRUE(main.IsConnected());
       }},
      {"connect failed: the record, the handle and the connected state are cleared",
       [&] { main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_CONNECT_FAILED, m_handle); },
       [&] {
         const CURRENT_DEVICE_INFO empty{};
         EXPECT_EQ(0, memcmp(&main.DeviceInfo(), &empty, sizeof empty));
         EXPECT_EQ(main.Handle(), 0);
         EXPECT_FALSE(main.IsConnected());
         EXPECT_EQ(main.GetDlgItemText(IDC_BTN_CONNECT_STATE), L"连接状态：断开    ");
         ModalCloser closer(L"提示");
         Click(main.m_hWnd, IDC_BTN_NAV_CONFIG);
         ASSERT_EQ(closer.seen().size(), 1u);
         EXPECT_EQ(closer.seen()[0].text, L"请先连接一台设备！") << "no page acts on the dead connection";
         EXPECT_EQ(main.LivePage().Handle(), m_handle) << "the live page still holds it, to be stopped at the end";
       }},
      {"disconnect failed: the handle is dropped and the user told",
       [&] {
         ModalCloser closer(L"提示");
         main.SendMessage(WM_MAINWND_NOTIFY, MAINWND_DISCONNECT_FAILED, 0);
         boxes = closer.seen();
       },
       [&] {
         ASSERT_EQ(boxes.size(), 1u);
         EXPECT_EQ(boxes[0].text, L"断开设备连接失败！\r\n\r\n请重试...");
         EXPECT_EQ(main.Handle(), 0);
         EXPECT_EQ(main.DeviceInfo().handle, 0);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.act();
    r.check();
  }
  ::RemoveWindowSubclass(live, swallowOpen, 2);
}

}  // namespace
