// The control in own-login mode: its login page against the simulated
// camera, the settings it reads and writes, the hand-over to the main
// window and the own-login end of a session; and pictures of the control
// for a person to look at.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "Messages.h"
#include "camera_records.h"
#include "config/DlgBaseCfg.h"
#include "config/UserManage.h"
#include "res/ConfigPages.h"
#include "res/ServerPages.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "res/resource.h"
#include "shell_test_support.h"
#include "win32ui/Common.h"

namespace {

using uitest::Click;
using uitest::ModalCloser;
using uitest::PumpUntil;
using uitest::ScopedInstallFolder;

class LoginPageTest : public ::testing::Test {
 protected:
  static constexpr const char* kAddress = "127.0.90.2";

  void SetUp() override {
    ASSERT_EQ(m_registration.result(), S_OK);
    std::string error;
    ASSERT_TRUE(m_camera.Open(kAddress, error)) << error;
    ASSERT_TRUE(m_camera.Reset());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRememberedPasswordKey);  // no password remembered yet
  }
  void TearDown() override {
    m_control.Destroy();
    EXPECT_TRUE(m_camera.WaitSessions(0));
  }

  // A fresh control in own-login mode: login page shown, main window hidden.
  void CreateControl() {
    m_control.Destroy();
    ASSERT_EQ(m_control.Create(m_registration, LOADTYPE_OWN_LOGIN), S_OK);
    ASSERT_NE(m_control.ctrl, nullptr);
    ASSERT_TRUE(Page().IsWindowVisible());
    ASSERT_NE(Main().m_hWnd, nullptr);
    ASSERT_FALSE(Main().IsWindowVisible());
    ASSERT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {ui::Variant(L"127.0.90.2")}), S_OK);
  }
  CLoadDevice& Page() { return m_control.ctrl->LoginPage(); }
  CQelOrvanDlg& Main() { return m_control.ctrl->MainWindow(); }

  // Types the texts and presses OK; returns the messages shown.
  std::vector<uitest::SeenWindow> Login(const std::wstring& user, const std::wstring& password, bool remember) {
    Page().SetDlgItemText(IDC_EDIT_USER, user);
    Page().SetDlgItemText(IDC_EDIT_PASSWORD, password);
    Page().CheckDlgButton(IDC_CHECK_REMEMBER, remember ? BST_CHECKED : BST_UNCHECKED);
    ModalCloser closer(L"提示");
    Click(Page().m_hWnd, IDOK);
    uitest::Pump(50);
    return closer.seen();
  }
  void ExpectStillOnLoginPage(const char* what) {
    EXPECT_TRUE(Page().IsWindowVisible()) << what;
    EXPECT_FALSE(Main().IsWindowVisible()) << what;
    EXPECT_EQ(Main().Handle(), 0) << what;
    EXPECT_EQ(m_control.ctrl->Handle(), -1) << what;
    EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"<absent>") << what;
  }
  // Logs in and waits until the main window has the connection.
  void LoginSuccessfully(const std::wstring& password, bool remember) {
    auto seen = Login(L"admin", password, remember);
    EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : "message shown");
    ASSERT_GT(Page().Handle(), 0);
    EXPECT_FALSE(Page().IsWindowVisible());
    EXPECT_TRUE(Main().IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected(); }));
    EXPECT_EQ(Main().Handle(), Page().Handle());
    EXPECT_EQ(m_control.ctrl->Handle(), Page().Handle());
    EXPECT_EQ(Main().LivePage().Address(), L"127.0.90.2");
  }

  uitest::ControlClassRegistration m_registration;
  ScopedInstallFolder m_folder;
  uitest::TestCamera m_camera;
  uitest::HostedControl m_control;
};

TEST_F(LoginPageTest, OpeningReadsAndWritesTheSharedSettings) {
  struct Case {
    const wchar_t* ratioBefore;  // null: no value stored
    const wchar_t* ratioAfter;
  } cases[] = {{L"D1", L"D1"}, {L"300W", L"1080P"}, {nullptr, L"<absent>"}, {L"1080P", L"1080P"}};
  for (const auto& c : cases) {
    ::WritePrivateProfileStringW(L"Orvan", L"ResolutionRatio", c.ratioBefore, m_folder.ConfigIni().c_str());
    CreateControl();
    EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.ConfigIni(), L"ResolutionRatio"), c.ratioAfter)
        << (c.ratioBefore ? "stored" : "absent");
  }

  // The last user and the password remembered for that user.
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyUser, L"operator"));
  ASSERT_TRUE(WriteRememberedPassword(L"operator", L"口令1"));
  CreateControl();
  EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_USER), L"operator");
  EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_PASSWORD), L"口令1");
  EXPECT_EQ(Page().IsDlgButtonChecked(IDC_CHECK_REMEMBER), static_cast<UINT>(BST_CHECKED));
  ASSERT_TRUE(WriteRememberedPassword(L"operator", L""));
  CreateControl();
  EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_USER), L"operator");
  EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_PASSWORD), L"");
  EXPECT_EQ(Page().IsDlgButtonChecked(IDC_CHECK_REMEMBER), static_cast<UINT>(BST_UNCHECKED));
  // The page's own controls: only the form is shown.
  for (int id : {IDC_COMBO_DEVICE_IP, IDCANCEL, IDC_BTN_LOGIN_SEARCH, IDC_BTN_SUB_STREAM, IDC_BTN_MAIN_STREAM})
    EXPECT_FALSE(::IsWindowVisible(Page().GetDlgItem(id))) << id;
  EXPECT_EQ(Page().GetDlgItemText(IDC_BTN_SUB_STREAM), L"子码流");
  EXPECT_EQ(Page().GetDlgItemText(IDC_BTN_MAIN_STREAM), L"主码流");
}

TEST_F(LoginPageTest, RefusalsAndAnUnansweredLoginKeepThePage) {
  CreateControl();
  const std::wstring longUser(49, L'u');
  struct Case {
    const char* camera;  // camera command before the attempt
    std::wstring user;
    int result;
    const wchar_t* message;
  } cases[] = {
      {"LOGINSTATUS 1", L"admin", LPR_LOGIN_NO_USER, L"账号或密码错误！"},
      {"LOGINSTATUS 2", L"admin", LPR_LOGIN_BAD_PASSWORD, L"账号或密码错误！"},
      {"LOGINSTATUS 3", L"admin", LPR_LOGIN_TOO_MANY, L"账号或密码错误！"},
      // A user name of more than 48 characters goes out empty: no such user.
      {"LOGINSTATUS normal", longUser, LPR_LOGIN_NO_USER, L"账号或密码错误！"},
      {"FAULT login 0x1000 no-answer", L"admin", 0, L"网络连接失败！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    ASSERT_EQ(m_camera.Cmd("LOGINSTATUS normal"), "OK");
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
    ASSERT_EQ(m_camera.Cmd(c.camera), "OK");
    const int attempts = m_camera.LoginRequests();
    auto seen = Login(c.user, L"123456", true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, L"提示");
    EXPECT_EQ(seen[0].text, c.message);
    EXPECT_EQ(Page().Handle(), c.result);
    EXPECT_GT(m_camera.LoginRequests(), attempts) << "the camera was asked";
    EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_USER), c.user) << "the user text stays";
    EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_PASSWORD), c.result < 0 ? L"" : L"123456");
    ExpectStillOnLoginPage(c.camera);
    if (c.user == longUser) {
      auto logins = m_camera.control.SendList(std::string(kAddress) + " LOGINS");
      EXPECT_EQ(logins.back().substr(0, 6), "1 1 - ") << logins.back();
    }
  }
  EXPECT_EQ(ReadRememberedPassword(L"admin"), L"") << "nothing remembered without a login";

  // A user or password with a character the camera's code page lacks is
  // refused before the camera is asked: not sent empty, nor with a
  // stand-in or a look-alike.
  ASSERT_EQ(m_camera.Cmd("LOGINSTATUS normal"), "OK");
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  const struct {
    const wchar_t* user;
    const wchar_t* password;
  } lacking[] = {{L"admin³", L"123456"}, {L"admin", L"pass😀"}};
  for (const auto& c : lacking) {
    const int attempts = m_camera.LoginRequests();
    auto seen = Login(c.user, c.password, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, kTextWithoutAnsiForm);
    EXPECT_EQ(m_camera.LoginRequests(), attempts) << "the camera was not asked";
    ExpectStillOnLoginPage("a text the camera cannot store");
  }
}

TEST_F(LoginPageTest, ARefusedAddressLeavesNoEarlierOneForTheLogin) {
  CreateControl();  // SetConnectIP 127.0.90.2
  const int attempts = m_camera.LoginRequests();
  EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {ui::Variant(L"127.0.90.222222222")}),
            E_INVALIDARG);
  auto seen = Login(L"admin", L"123456", false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, L"网络连接失败！");
  EXPECT_EQ(m_camera.LoginRequests(), attempts) << "no login reached the earlier address";
  EXPECT_EQ(Page().Address(), std::string());
  ExpectStillOnLoginPage("refused address");
}

// Another copy of the program logs in as someone else and rewrites the
// shared settings file: the users page keeps the rights of this session's
// login.
TEST_F(LoginPageTest, TheUsersPageKeepsTheRightsOfItsOwnSessionsLogin) {
  struct Case {
    const wchar_t* session;  // who logs in here
    const wchar_t* other;    // who logs in on the other copy
    bool mayEditOthers;
  } cases[] = {{L"guard1", L"admin", false}, {L"admin", L"guard1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.session)));
    ASSERT_TRUE(m_camera.Reset());
    ASSERT_EQ(m_camera.Cmd("USER guard1 g1111"), "OK");
    LPR_USER_LOAD_INFO accounts{};
    strcpy(accounts.adminPassword, "123456");
    strcpy(accounts.users[0].name, "bobby");
    strcpy(accounts.users[0].password, "b1111");
    strcpy(accounts.users[1].name, "guard1");
    strcpy(accounts.users[1].password, "g1111");
    uitest::SetCameraRecord(m_camera, 0x1800, &accounts, sizeof accounts);
    CreateControl();
    auto seen = Login(c.session, std::wstring(c.session) == L"admin" ? L"123456" : L"g1111", false);
    ASSERT_TRUE(seen.empty());
    ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected(); }));
    ASSERT_EQ(ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyUser), c.session);
    ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyUser, c.other));  // the other copy's login

    Click(Main().m_hWnd, IDC_BTN_NAV_CONFIG);
    CDlgBaseCfg& config = Main().ConfigHost();
    uitest::SelectHostTab(config.m_hWnd, IDC_CFG_TAB, CDlgBaseCfg::kTabUsers);
    CUserManage& users = config.UsersPage();
    ASSERT_TRUE(PumpUntil([&] { return users.GetDlgItemText(IDC_USR_ROW_NAME + 1) == L"bobby"; }));
    EXPECT_EQ(users.LoginUser(), c.session);

    // Another user's row.
    ModalCloser closer(L"提示");
    Click(users.m_hWnd, IDC_USR_ROW_EDIT + 1);
    uitest::Pump(50);
    if (c.mayEditOthers) {
      EXPECT_TRUE(closer.seen().empty());
      EXPECT_EQ(users.GetDlgItemText(IDC_USR_NAME), L"bobby");
    } else {
      ASSERT_EQ(closer.seen().size(), 1u);
      EXPECT_EQ(closer.seen()[0].text, L"当前用户，无法编辑或删除该用户！");
      EXPECT_EQ(users.GetDlgItemText(IDC_USR_NAME), L"");
    }
    m_control.Destroy();
    ASSERT_TRUE(m_camera.WaitSessions(0));
  }
}

TEST_F(LoginPageTest, ALoginHandsTheConnectionToTheMainWindowAndReloginEndsIt) {
  const std::wstring password = L"密码Ab1";
  ASSERT_TRUE(m_camera.Reset(password));
  CreateControl();
  LoginSuccessfully(password, true);
  // What the camera received: the texts in the ANSI code page.
  auto logins = m_camera.control.SendList(std::string(kAddress) + " LOGINS");
  ASSERT_GE(logins.size(), 2u);
  const std::string last = logins.back();
  EXPECT_NE(last.find(" 61646d696e "), std::string::npos) << last;
  EXPECT_NE(last.find(" " + uitest::SimcamControl::HexText(password).substr(2) + " "), std::string::npos) << last;
  // The settings of a successful login.
  EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"127.0.90.2");
  EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyUser), L"admin");
  EXPECT_EQ(ReadRememberedPassword(L"admin"), password);
  // Own-login mode has no host buttons.
  for (int id : {IDC_BTN_CLOSE_CLIENT, IDC_BTN_MINIMIZE, IDC_BTN_LOGOUT})
    EXPECT_FALSE(::IsWindowVisible(Main().GetDlgItem(id))) << id;
  EXPECT_EQ(m_control.ctrl->HostLoginControl(), nullptr);

  // A re-login request: the connection ends, ReLogin carries LastIP.
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyLastIP, L"127.0.90.7"));
  Main().SendMessage(WM_MAINWND_NOTIFY, MAINWND_RELOGIN, 0);
  ASSERT_EQ(m_control.events.size(), 1u);
  EXPECT_EQ(m_control.events[0].id, DISPID_KESTREL_EVENT_RELOGIN);
  EXPECT_EQ(ui::BstrToString(m_control.events[0].args[0].bstrVal), L"127.0.90.7");
  EXPECT_EQ(Main().Handle(), 0);
  EXPECT_EQ(Main().LivePage().Handle(), 0);
  EXPECT_EQ(m_control.ctrl->Handle(), 0);
  EXPECT_TRUE(m_camera.WaitSessions(0));

  // The next opening offers the remembered password; a login without
  // "记住密码" forgets it, and a camera restart ends with CloseWebNow.
  CreateControl();
  EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_USER), L"admin");
  EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_PASSWORD), password);
  EXPECT_EQ(Page().IsDlgButtonChecked(IDC_CHECK_REMEMBER), static_cast<UINT>(BST_CHECKED));
  LoginSuccessfully(password, false);
  EXPECT_EQ(ReadRememberedPassword(L"admin"), L"");
  Main().SendMessage(WM_MAINWND_NOTIFY, MAINWND_DEVICE_RESTART, 0);
  ASSERT_EQ(m_control.events.size(), 1u);
  EXPECT_EQ(m_control.events[0].id, DISPID_KESTREL_EVENT_CLOSEWEBNOW);
  EXPECT_EQ(m_control.ctrl->Handle(), 0);
  EXPECT_TRUE(m_camera.WaitSessions(0));
  CreateControl();
  EXPECT_EQ(Page().GetDlgItemText(IDC_EDIT_PASSWORD), L"");
  EXPECT_EQ(Page().IsDlgButtonChecked(IDC_CHECK_REMEMBER), static_cast<UINT>(BST_UNCHECKED));
}

// Control characters never enter the password, however they come: set
// into the field from outside among its characters, typed (Ctrl+Backspace
// types U+007F) or put in at the caret as the edit's menu of Unicode control
// characters does. The login sends what was typed and remembers it.
TEST_F(LoginPageTest, ThePasswordFieldTakesNoControlCharacters) {
  CreateControl();
  HWND password = Page().GetDlgItem(IDC_EDIT_PASSWORD);
  const auto text = [&] { return ui::GetWindowTextString(password); };
  const auto caret = [&] {
    DWORD start = 0, end = 0;
    ::SendMessageW(password, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return end;
  };
  Page().SetDlgItemText(IDC_EDIT_USER, L"admin");
  ::SendMessageW(password, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1\u200E2\x1F" L"3"));
  EXPECT_EQ(text(), L"123");
  ::SendMessageW(password, EM_SETSEL, 3, 3);
  for (wchar_t c : {L'4', L'\x7F'}) ::SendMessageW(password, WM_CHAR, c, 1);
  EXPECT_EQ(text(), L"1234");
  const wchar_t* menu[] = {L"\u200E", L"\u200F", L"\u200D", L"\u200C", L"\u202A", L"\u202B", L"\u202D",
                           L"\u202E", L"\u202C", L"\u206E", L"\u206F", L"\u206B", L"\u206A", L"\u206D",
                           L"\u206C", L"\x1E",   L"\x1F"};
  for (const wchar_t* c : menu) ::SendMessageW(password, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c));
  EXPECT_EQ(text(), L"1234");
  EXPECT_EQ(caret(), 4u) << "the caret stays after the typed text";
  ::SendMessageW(password, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"5\u202E6"));
  EXPECT_EQ(text(), L"123456");
  EXPECT_EQ(caret(), 6u);

  Page().CheckDlgButton(IDC_CHECK_REMEMBER, BST_CHECKED);
  ModalCloser closer(L"提示");
  Click(Page().m_hWnd, IDOK);
  uitest::Pump(50);
  EXPECT_TRUE(closer.seen().empty()) << "the login was refused";
  ASSERT_GT(Page().Handle(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected(); }));
  EXPECT_EQ(ReadRememberedPassword(L"admin"), L"123456");
}

TEST_F(LoginPageTest, CloseClientBeforeTheHandOverStopsTheConnection) {
  CreateControl();
  auto seen = Login(L"admin", L"123456", false);
  ASSERT_TRUE(seen.empty());
  ASSERT_GT(Page().Handle(), 0);
  EXPECT_EQ(m_camera.Sessions(), 1);
  // Within the 100 ms before the main window gets the connection.
  EXPECT_EQ(m_control.host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
  EXPECT_TRUE(m_camera.WaitSessions(0));
  EXPECT_EQ(m_control.ctrl->Handle(), 0);
  uitest::Pump(300);
  EXPECT_EQ(Main().m_hWnd, nullptr);
  EXPECT_EQ(Page().m_hWnd, nullptr);
  EXPECT_EQ(JxLPRClient_Stop(Page().Handle()), 0) << "already freed";
}

// Pictures of the control for a person to look at: the login page, then the
// main window after the login. They go to the folder --screenshot-dir names.
TEST_F(LoginPageTest, PicturesOfTheLoginPageAndTheMainWindow) {
  CreateControl();
  Page().SetDlgItemText(IDC_EDIT_USER, L"admin");
  Page().SetDlgItemText(IDC_EDIT_PASSWORD, L"123456");
  uitest::Pump(200);
  uitest::Capture login = uitest::CaptureWindow(m_control.parent);
  ASSERT_GT(login.width, 600);
  // The header of the background, then the white form area.
  EXPECT_TRUE(uitest::NearColor(login.At(10, 10), RGB(0x2A, 0x73, 0xC4), 40)) << std::hex << login.At(10, 10);
  EXPECT_TRUE(uitest::NearColor(login.At(10, 300), RGB(255, 255, 255), 8)) << std::hex << login.At(10, 300);

  auto seen = Login(L"admin", L"123456", true);
  ASSERT_TRUE(seen.empty());
  ASSERT_TRUE(PumpUntil([&] { return Main().IsConnected() && !Main().LivePage().ModelName().empty(); }));
  CStatusSender::GetInstance().SendStatusText(L"设备连接成功");
  uitest::Pump(200);
  uitest::Capture main = uitest::CaptureWindow(m_control.parent);
  // The navigation bar, then a page.
  EXPECT_TRUE(uitest::NearColor(main.At(4, 35), RGB(0x1F, 0x58, 0xA0), 40)) << std::hex << main.At(4, 35);
  EXPECT_TRUE(uitest::NearColor(main.At(4, 120), RGB(234, 241, 249), 8)) << std::hex << main.At(4, 120);

  if (uitest::g_screenshotDir.empty()) return;
  ::CreateDirectoryW(uitest::g_screenshotDir.c_str(), nullptr);
  EXPECT_TRUE(uitest::SavePng(login, uitest::g_screenshotDir + L"\\kestrelocx-login.png"));
  EXPECT_TRUE(uitest::SavePng(main, uitest::g_screenshotDir + L"\\kestrelocx-main.png"));
}

}  // namespace
