// KestrelAPP.exe as a user meets it, under Wine against the simulated
// camera: the login dialog refuses a wrong password and an address that is
// not dotted (a host name), and logs in with the right one, the control then shows the session (with video) inside the
// host's window, keys of the control's pages do not end the program,
// log-out starts the program's own file again and ends with code 1,
// closing the client ends with code 0, and in the login dialog Esc closes
// nothing while Enter logs in.
//
//   --simcam-state=<file>     state file of the simcam fixture (control port)
//   --screenshot-dir=<folder> where the pictures of the host go
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "Settings.h"
#include "host_driver.h"
#include "simcam_client.h"

namespace {

std::wstring g_simcamState;
std::wstring g_screenshotDir;
std::wstring g_binFolder;  // ends with a backslash
constexpr const char* kCamera = "127.0.91.2";
constexpr int kCloseButton = 254;
constexpr int kLogoutButton = 256;
constexpr int kNavLiveButton = 202;
constexpr int kLiveLensGroup = 2008;
constexpr COLORREF kPageBackground = RGB(234, 241, 249);

std::wstring HostExe() { return g_binFolder + L"KestrelAPP.exe"; }

std::wstring IniValue(const std::wstring& file, const wchar_t* key) {
  wchar_t buf[256] = {};
  ::GetPrivateProfileStringW(L"Orvan", key, L"<absent>", buf, 256, file.c_str());
  return buf;
}

std::wstring ImagePath(DWORD pid) {
  HANDLE p = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!p) return L"";
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  ::QueryFullProcessImageNameW(p, 0, path, &size);
  ::CloseHandle(p);
  return path;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_sim.IsOpen() || m_sim.Open(g_simcamState, error)) << error;
    const std::string cam = std::string(kCamera) + " ";
    ASSERT_TRUE(m_sim.Ok(cam + "RESET"));
    ASSERT_TRUE(m_sim.Ok(cam + "USERS CLEAR"));
    ASSERT_TRUE(m_sim.Ok(cam + "USER admin 123456"));
    // Fresh settings: no remembered address, user or password.
    ::DeleteFileW((g_binFolder + L"data\\user.ini").c_str());
    ::DeleteFileW((g_binFolder + L"data\\Config.ini").c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRememberedPasswordKey);
  }
  void TearDown() override {
    for (hostdrv::HostProcess* p : {&m_host, &m_next})
      if (p->process && p->WaitExit(0) == STILL_ACTIVE) ::TerminateProcess(p->process, 99);
  }
  int Sessions() { return m_sim.Number(std::string(kCamera) + " SESSIONS"); }
  bool WaitSessions(int n) {
    return m_sim.Send(std::string(kCamera) + " WAIT SESSIONS " + std::to_string(n) + " " + std::to_string(uitest::kEventDeadlineMs)) == "OK";
  }

  uitest::SimcamControl m_sim;
  hostdrv::HostProcess m_host;
  hostdrv::HostProcess m_next;
};

TEST_F(HostTest, LoginShowsTheControlWithVideoAndLogOutRestartsTheProgram) {
  ASSERT_TRUE(hostdrv::Start(HostExe(), m_host));
  HWND login = hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsLoginDialog, uitest::kEventDeadlineMs);
  ASSERT_NE(login, nullptr);
  if (!g_screenshotDir.empty()) {
    EXPECT_TRUE(hostdrv::SaveWindowPng(login, g_screenshotDir + L"\\kestrelapp-login.png"));
  }

  // A wrong password: the refusal's message, and the dialog stays.
  hostdrv::SubmitLogin(login, L"127.0.91.2", L"admin", L"wrong");
  HWND box = hostdrv::WaitMessageBox(m_host.pid, L"提示", uitest::kEventDeadlineMs);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(hostdrv::MessageBoxText(box), L"用户和密码不匹配,请检查输入密码！");
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(m_host.WaitExit(300), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(::IsWindowVisible(login));
  EXPECT_EQ(IniValue(g_binFolder + L"data\\user.ini", L"LastIP"), L"<absent>") << "nothing is stored on a refusal";

  // The right one, remembered: the control shows the session inside the host's window.
  hostdrv::SubmitLogin(login, L"127.0.91.2", L"admin", L"123456", true);
  HWND main = hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsMainDialog, uitest::kEventDeadlineMs);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Sessions(), 1);
  // The login opened the connection with video: the camera streams.
  EXPECT_EQ(m_sim.Send(std::string(kCamera) + " WAIT RTSPSESSIONS 1 " + std::to_string(uitest::kEventDeadlineMs)), "OK");
  EXPECT_EQ(IniValue(g_binFolder + L"data\\user.ini", L"LastIP"), L"127.0.91.2");
  EXPECT_EQ(IniValue(g_binFolder + L"data\\user.ini", L"User"), L"admin");
  // The password is kept in the protected form that the control reads too.
  EXPECT_EQ(ReadRememberedPassword(L"admin"), L"123456");

  // Nothing of the control's main window is clipped by the host's window.
  HWND logout = hostdrv::FindDescendant(main, kLogoutButton);
  ASSERT_NE(logout, nullptr);
  HWND controlMain = ::GetParent(logout);
  RECT client{}, inner{};
  ::GetClientRect(main, &client);
  ::MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&client), 2);
  ::GetWindowRect(controlMain, &inner);
  EXPECT_GE(inner.left, client.left);
  EXPECT_GE(inner.top, client.top);
  EXPECT_LE(inner.right, client.right) << "the control's main window is clipped at the right";
  EXPECT_LE(inner.bottom, client.bottom);
  RECT btn{};
  HWND close = hostdrv::FindDescendant(main, kCloseButton);
  ASSERT_NE(close, nullptr);
  ::GetWindowRect(close, &btn);
  EXPECT_LE(btn.right, client.right) << "the close button is cut off";

  // The video shows in the live page's video window, on the screen.
  EXPECT_TRUE(hostdrv::WaitVideo(main, uitest::kEventDeadlineMs)) << "no live video on the screen";
  if (!g_screenshotDir.empty()) {
    EXPECT_TRUE(hostdrv::SaveWindowPng(main, g_screenshotDir + L"\\kestrelapp-main.png"));
  }
  // Inside the lens group box, right of its buttons, the page's background
  // shows (not what the screen held before the page).
  HWND lens = hostdrv::FindDescendant(main, kLiveLensGroup);
  ASSERT_NE(lens, nullptr);
  RECT frame{};
  ::GetClientRect(lens, &frame);
  EXPECT_EQ(hostdrv::ScreenPixel(lens, frame.right - 6, (frame.top + frame.bottom) / 2), kPageBackground);

  // Enter and Esc in a page reach the host's dialog manager: the program stays.
  HWND page = hostdrv::FindDescendant(main, kNavLiveButton);
  ASSERT_NE(page, nullptr);
  for (WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
    ::PostMessageW(page, WM_KEYDOWN, key, 1);
    ::PostMessageW(page, WM_KEYUP, key, 0xC0000001);
  }
  EXPECT_EQ(m_host.WaitExit(700), static_cast<DWORD>(STILL_ACTIVE)) << "a key ended the program";
  EXPECT_EQ(Sessions(), 1);

  // Log-out: the session ends, a new instance of the same file starts with
  // its login dialog, and this one ends with code 1.
  hostdrv::PressButton(logout);
  EXPECT_EQ(m_host.WaitExit(uitest::kEventDeadlineMs), 1u);
  EXPECT_TRUE(WaitSessions(0));
  HWND nextLogin = hostdrv::WaitTopWindow(0, hostdrv::IsLoginDialog, uitest::kEventDeadlineMs, m_host.pid);
  ASSERT_NE(nextLogin, nullptr) << "no new instance after the log-out";
  DWORD nextPid = 0;
  ::GetWindowThreadProcessId(nextLogin, &nextPid);
  EXPECT_EQ(_wcsicmp(ImagePath(nextPid).c_str(), HostExe().c_str()), 0) << "the restart started another file";
  m_next.process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, nextPid);
  m_next.pid = nextPid;
  ASSERT_NE(m_next.process, nullptr);
  // The remembered address comes back in the new login dialog.
  wchar_t text[64] = {};
  ::GetDlgItemTextW(nextLogin, 224, text, 64);
  EXPECT_STREQ(text, L"127.0.91.2");
  EXPECT_EQ(::SendMessageW(::GetDlgItem(nextLogin, 225), BM_GETCHECK, 0, 0), BST_CHECKED) << "password remembered";

  // "退出" in the login dialog ends the program with code 0.
  hostdrv::PressButton(::GetDlgItem(nextLogin, IDCANCEL));
  EXPECT_EQ(m_next.WaitExit(uitest::kEventDeadlineMs), 0u);
}

// The control takes a dotted address only: the login dialog refuses every
// other form with its message before any login, whether typed or remembered
// from an earlier run, and the program stays with its dialog.
TEST_F(HostTest, AnAddressThatIsNotDottedIsRefusedBeforeTheLogin) {
  // "127.0.23298" is the resolver's short form of the camera's address, and
  // it reads the "002" of "127.0.91.002" as octal: both would log in to it.
  ::CreateDirectoryW((g_binFolder + L"data").c_str(), nullptr);
  ::WritePrivateProfileStringW(L"Orvan", L"LastIP", L"127.0.23298", (g_binFolder + L"data\\user.ini").c_str());
  ASSERT_TRUE(m_sim.Ok(std::string(kCamera) + " REQUESTS CLEAR"));
  ASSERT_TRUE(hostdrv::Start(HostExe(), m_host));
  HWND login = hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsLoginDialog, uitest::kEventDeadlineMs);
  ASSERT_NE(login, nullptr);
  wchar_t remembered[64] = {};
  ::GetDlgItemTextW(login, 224, remembered, 64);
  EXPECT_STREQ(remembered, L"127.0.23298");
  for (const wchar_t* address : {L"127.0.23298", L"localhost", L"127.0.91.2 ", L"127.0.91.2.", L"0x7f.0.91.2",
                                 L"127.0.91.002"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(address)));
    hostdrv::SubmitLogin(login, address, L"admin", L"123456");
    HWND box = hostdrv::WaitMessageBox(m_host.pid, L"提示", uitest::kEventDeadlineMs);
    ASSERT_NE(box, nullptr) << "no message";
    EXPECT_EQ(hostdrv::MessageBoxText(box), L"设备IP格式不正确！");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(m_host.WaitExit(300), static_cast<DWORD>(STILL_ACTIVE)) << "the program ended";
    EXPECT_TRUE(::IsWindowVisible(login));
    EXPECT_EQ(m_sim.SendList(std::string(kCamera) + " REQUESTS login").size(), 1u) << "no login was tried";
  }
  EXPECT_EQ(IniValue(g_binFolder + L"data\\user.ini", L"LastIP"), L"127.0.23298") << "nothing is stored on a refusal";
  EXPECT_EQ(Sessions(), 0);
  hostdrv::PressButton(::GetDlgItem(login, IDCANCEL));
  EXPECT_EQ(m_host.WaitExit(uitest::kEventDeadlineMs), 0u);
}

// Control characters never enter the password: set into the field from
// another program among its characters, or typed (Ctrl+Backspace types
// U+007F). The login sends what was typed, and that is what is remembered.
TEST_F(HostTest, ThePasswordFieldTakesNoControlCharacters) {
  ASSERT_TRUE(hostdrv::Start(HostExe(), m_host));
  HWND login = hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsLoginDialog, uitest::kEventDeadlineMs);
  ASSERT_NE(login, nullptr);
  const auto send = [](HWND to, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    EXPECT_NE(::SendMessageTimeoutW(to, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &result), 0) << msg;
  };
  HWND password = ::GetDlgItem(login, 1138);
  send(::GetDlgItem(login, 224), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"127.0.91.2"));
  send(::GetDlgItem(login, 226), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"admin"));
  send(password, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\u202E1\u200E2\x1F" L"34"));
  send(password, EM_SETSEL, 100, 100);
  for (wchar_t c : {L'\x7F', L'5', L'\x7F', L'6', L'\x7F'}) send(password, WM_CHAR, c, 1);
  send(::GetDlgItem(login, 225), BM_SETCHECK, BST_CHECKED, 0);
  hostdrv::PressButton(::GetDlgItem(login, IDOK));
  HWND main = hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsMainDialog, uitest::kEventDeadlineMs);
  if (!main) {
    HWND box = hostdrv::WaitMessageBox(m_host.pid, L"提示", 100);
    ADD_FAILURE() << "no login: " << (box ? "refused" : "no answer");
    return;
  }
  EXPECT_EQ(Sessions(), 1);
  EXPECT_EQ(ReadRememberedPassword(L"admin"), L"123456");
  hostdrv::PressButton(hostdrv::FindDescendant(main, kCloseButton));
  HWND box = hostdrv::WaitMessageBox(m_host.pid, L"提示", uitest::kEventDeadlineMs);
  ASSERT_NE(box, nullptr);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(m_host.WaitExit(uitest::kEventDeadlineMs), 0u);
  EXPECT_TRUE(WaitSessions(0));
}

TEST_F(HostTest, EnterLogsInEscDoesNotCloseAndCloseClientEndsWithZero) {
  ASSERT_TRUE(hostdrv::Start(HostExe(), m_host));
  HWND login = hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsLoginDialog, uitest::kEventDeadlineMs);
  ASSERT_NE(login, nullptr);
  ::SendMessageW(::GetDlgItem(login, 224), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"127.0.91.2"));
  ::SendMessageW(::GetDlgItem(login, 226), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"admin"));
  ::SendMessageW(::GetDlgItem(login, 1138), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"123456"));
  HWND password = ::GetDlgItem(login, 1138);
  // Esc does not close the dialog; a release of Enter whose press this
  // dialog never saw (the one that closed a message box) does not log in.
  ::PostMessageW(password, WM_KEYDOWN, VK_ESCAPE, 1);
  ::PostMessageW(password, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  ::PostMessageW(password, WM_KEYUP, VK_RETURN, 0xC0000001);
  EXPECT_EQ(hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsMainDialog, 1500), nullptr);
  EXPECT_EQ(m_host.WaitExit(0), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(::IsWindowVisible(login));
  EXPECT_EQ(Sessions(), 0);
  // Enter pressed and released in the password box logs in.
  ::PostMessageW(password, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(password, WM_KEYUP, VK_RETURN, 0xC0000001);
  HWND main = hostdrv::WaitTopWindow(m_host.pid, hostdrv::IsMainDialog, uitest::kEventDeadlineMs);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(Sessions(), 1);
  HWND close = hostdrv::FindDescendant(main, kCloseButton);
  ASSERT_NE(close, nullptr);

  // The confirmation first: Cancel keeps everything.
  hostdrv::PressButton(close);
  HWND box = hostdrv::WaitMessageBox(m_host.pid, L"提示", uitest::kEventDeadlineMs);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(hostdrv::MessageBoxText(box), L"确定关闭客户端！");
  ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(m_host.WaitExit(500), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(Sessions(), 1);

  hostdrv::PressButton(close);
  box = hostdrv::WaitMessageBox(m_host.pid, L"提示", uitest::kEventDeadlineMs);
  ASSERT_NE(box, nullptr);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(m_host.WaitExit(uitest::kEventDeadlineMs), 0u);
  EXPECT_TRUE(WaitSessions(0));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i], state = L"--simcam-state=", shots = L"--screenshot-dir=";
    if (arg.compare(0, state.size(), state) == 0) g_simcamState = arg.substr(state.size());
    if (arg.compare(0, shots.size(), shots) == 0) g_screenshotDir = arg.substr(shots.size());
  }
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  g_binFolder = self;
  g_binFolder.erase(g_binFolder.find_last_of(L'\\') + 1);
  if (!g_screenshotDir.empty()) ::CreateDirectoryW(g_screenshotDir.c_str(), nullptr);

  WSADATA wsa;
  ::WSAStartup(MAKEWORD(2, 2), &wsa);
  // The host finds the control by its registration: the built KestrelOcx.ocx.
  HMODULE ocx = ::LoadLibraryW((g_binFolder + L"KestrelOcx.ocx").c_str());
  auto reg = ocx ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                       reinterpret_cast<void*>(::GetProcAddress(ocx, "DllRegisterServer")))
                 : nullptr;
  if (!reg || FAILED(reg())) {
    fprintf(stderr, "KestrelOcx.ocx could not be registered\n");
    return 1;
  }
  ::FreeLibrary(ocx);
  int rc = RUN_ALL_TESTS();
  ::WSACleanup();
  return rc;
}
