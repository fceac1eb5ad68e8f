// The HTTP push, P2P and GA/T 1400 pages, the users page, the control-board
// page and the picture browser in the configuration tab host against the
// simulated camera (and, for the control board, a board on loopback): each
// page loads, changes, saves and reloads a setting; refused input sends
// nothing; accounts that could not be read are never written, and only the
// login user "admin" changes another's; the browser
// downloads a picture, never replaces a file and refuses a hostile name;
// one picture per page.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "board_peer.h"
#include "config_test_support.h"
#include "res/ServerPages.h"

namespace {

using cfgtest::Boxes;
using cfgtest::ClickForTexts;
using cfgtest::ConfigPagesTest;
using cfgtest::g_main;
using uitest::PumpUntil;

// A 64 x 48 JPEG of the colour RGB(200,30,30).
#include "config_server_pages_jpeg.inc"

std::vector<std::wstring> One(const wchar_t* text) { return {text}; }

// The thirteen values of a control board's read B: light-on, light-off and
// the first byte of switches set, the rest zero.
std::vector<uint8_t> BoardValuesB(uint8_t lightOn, uint8_t lightOff, uint8_t switches) {
  std::vector<uint8_t> b(13, 0);
  b[4] = lightOn;
  b[5] = lightOff;
  b[6] = switches;
  return b;
}

bool Contains(const std::vector<std::wstring>& texts, const wchar_t* text) {
  for (const auto& t : texts)
    if (t == text) return true;
  return false;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  ::CloseHandle(f);
}

int ComboSel(const ui::Dialog& page, int id) { return static_cast<int>(::SendMessageW(page.GetDlgItem(id), CB_GETCURSEL, 0, 0)); }

bool Visible(const ui::Dialog& page, int id) { return ::IsWindowVisible(page.GetDlgItem(id)) != FALSE; }

// ---------------------------------------------------------------- HTTP push

TEST_F(ConfigPagesTest, HttpPushPageGroupsLoadSaveAndReload) {
  LPR_NET_RABBITMQ mq{};
  mq.enable = 1;
  strcpy(mq.ip, "10.0.0.9");
  strcpy(mq.user, "mquser");
  strcpy(mq.password, "mqpass");
  SetRecord(0x0F001008, &mq, sizeof(mq));
  LPR_NET_PLATFORM_TCP tcp{};
  tcp.port = 9009;
  strcpy(tcp.ip, "10.0.0.7");
  strcpy(tcp.deviceId, "CAM01");
  SetRecord(0x0F001004, &tcp, sizeof(tcp));
  LPR_NET_HTTP_POST_MSG post{};
  post.enable = 1;
  post.port = 9003;
  post.timeout = 3;
  post.resendCount = 2;
  post.pushResults = 1;
  post.withPictures = 1;
  strcpy(post.server, "http://10.0.0.8/push");
  SetRecord(0x0F001006, &post, sizeof(post));
  const int32_t quality = 2;
  SetRecord(0x5004, &quality, sizeof(quality));

  SelectTab(CDlgBaseCfg::kTabHttp);
  CHttpConfig& page = m_host.HttpPage();
  ASSERT_TRUE(page.IsWindowVisible());
  EXPECT_TRUE(page.HasMessageHook());
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_HTTP_MQ_ENABLE), BST_CHECKED);
  EXPECT_EQ(Address(page, IDC_HTTP_MQ_IP), L"10.0.0.9");
  EXPECT_EQ(Text(page, IDC_HTTP_MQ_USER), L"mquser");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_HTTP_MQ_USER)));
  EXPECT_EQ(Text(page, IDC_HTTP_TCP_PORT), L"9009");
  EXPECT_EQ(Text(page, IDC_HTTP_TCP_ID), L"CAM01");
  EXPECT_EQ(Text(page, IDC_HTTP_PUSH_PORT), L"9003");
  EXPECT_EQ(ComboSel(page, IDC_HTTP_TIMEOUT), 2) << "3 s";
  EXPECT_EQ(ComboSel(page, IDC_HTTP_RESEND), 2);
  EXPECT_EQ(Text(page, IDC_HTTP_QUALITY), L"80%");
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_HTTP_QUALITY)));
  EXPECT_EQ(Text(page, IDC_HTTP_PUSH_SERVER), L"http://10.0.0.8/push");
  Screenshot(page.m_hWnd, L"config_http.png");

  // The queue group: switched off; the credentials go back as read.
  page.CheckDlgButton(IDC_HTTP_MQ_ENABLE, BST_UNCHECKED);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_HTTP_MQ_SAVE, L"提示"), One(L" 队列服务器设置成功"));
  auto mqBack = ReadRecord<LPR_NET_RABBITMQ>(0x0F001008);
  EXPECT_EQ(mqBack.enable, 0);
  EXPECT_STREQ(mqBack.user, "mquser");
  EXPECT_STREQ(mqBack.password, "mqpass");
  EXPECT_TRUE(Contains(g_main.status, L" 队列服务器设置成功！"));

  // The platform group: a port out of range is refused and left as typed.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  page.SetDlgItemText(IDC_HTTP_TCP_PORT, L"70000");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_HTTP_TCP_SAVE, L"提示"), One(L"请输入一个从1到65535的正整数!"));
  EXPECT_EQ(Text(page, IDC_HTTP_TCP_PORT), L"70000");
  EXPECT_EQ(CommandRequests(0x0F001005), 0);
  page.SetDlgItemText(IDC_HTTP_TCP_PORT, L"9100");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_HTTP_TCP_SAVE, L"提示"), One(L"平台服务器连接信息设置成功"));
  EXPECT_EQ(ReadRecord<LPR_NET_PLATFORM_TCP>(0x0F001004).port, 9100);

  // A text with a character the camera's code page lacks is refused, with
  // nothing sent (not the text cut before it, nor a stand-in or a
  // look-alike in its place); the typed text stays.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  page.SetDlgItemText(IDC_HTTP_TCP_ID, L"CAM😀");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_HTTP_TCP_SAVE, L"提示"), One(kTextWithoutAnsiForm));
  EXPECT_EQ(Text(page, IDC_HTTP_TCP_ID), L"CAM😀");
  page.SetDlgItemText(IDC_HTTP_TCP_ID, L"CAM01");
  page.SetDlgItemText(IDC_HTTP_PUSH_SERVER, L"http://10.0.0.8/m³");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_HTTP_PUSH_SAVE, L"提示"), One(kTextWithoutAnsiForm));
  EXPECT_EQ(CommandRequests(0x0F001005), 0);
  EXPECT_EQ(CommandRequests(0x0F001007), 0);
  EXPECT_EQ(CommandRequests(0x5005), 0) << "nor the quality";
  EXPECT_STREQ(ReadRecord<LPR_NET_HTTP_POST_MSG>(0x0F001006).server, "http://10.0.0.8/push");
  page.SetDlgItemText(IDC_HTTP_PUSH_SERVER, L"http://10.0.0.8/push");

  // The push group: a failing quality set stops the save before the push settings.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x5005 close-at-once"), "OK");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_HTTP_PUSH_SAVE);
    EXPECT_EQ(boxes.Texts(L"警告"), One(L"设置失败！\r\n\r\n设置照片质量失败，请重试！"));
  }
  EXPECT_EQ(CommandRequests(0x0F001007), 0);
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  // Clearing the results switch greys out "send pictures", which keeps its check and is sent.
  page.CheckDlgButton(IDC_HTTP_PUSH_RESULTS, BST_UNCHECKED);
  uitest::Click(page.m_hWnd, IDC_HTTP_PUSH_RESULTS);
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_HTTP_WITH_PICTURES)));
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_HTTP_WITH_PICTURES), BST_CHECKED);
  ::SendMessageW(page.GetDlgItem(IDC_HTTP_QUALITY), CB_SETCURSEL, 4, 0);
  page.SetDlgItemText(IDC_HTTP_PUSH_PORT, L"9004");
  const size_t statusBefore = g_main.status.size();
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_HTTP_PUSH_SAVE, L"提示"), One(L"http推送配置信息设置成功"));
  auto postBack = ReadRecord<LPR_NET_HTTP_POST_MSG>(0x0F001006);
  EXPECT_EQ(postBack.port, 9004);
  EXPECT_EQ(postBack.pushResults, 0);
  EXPECT_EQ(postBack.withPictures, 1);
  EXPECT_EQ(postBack.timeout, 3);
  EXPECT_EQ(postBack.resendCount, 2);
  EXPECT_EQ(ReadRecord<int32_t>(0x5004), 4);
  // One outcome for the quality and the push settings together.
  EXPECT_EQ(std::vector<std::wstring>(g_main.status.begin() + statusBefore, g_main.status.end()),
            std::vector<std::wstring>{L"http推送配置信息设置成功！"});

  // Reloaded: what the camera now holds.
  page.SetDlgItemText(IDC_HTTP_PUSH_PORT, L"1");
  SelectTab(CDlgBaseCfg::kTabP2P);
  SelectTab(CDlgBaseCfg::kTabHttp);
  EXPECT_EQ(Text(page, IDC_HTTP_PUSH_PORT), L"9004");
  EXPECT_EQ(Text(page, IDC_HTTP_TCP_PORT), L"9100");
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_HTTP_MQ_ENABLE), BST_UNCHECKED);
  EXPECT_EQ(Text(page, IDC_HTTP_QUALITY), L"60%");
}

TEST_F(ConfigPagesTest, HttpPushGroupThatCouldNotBeReadIsNotWritten) {
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x0F001008 close-at-once"), "OK");
  SelectTab(CDlgBaseCfg::kTabHttp);
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  EXPECT_EQ(ClickForTexts(m_host.HttpPage().m_hWnd, IDC_HTTP_MQ_SAVE, L"提示"), One(kUnreadSaveRefused));
  EXPECT_EQ(CommandRequests(0x0F001009), 0) << "the queue's credentials were not read: nothing is sent";
}

// ---------------------------------------------------------------- P2P and GA/T 1400

TEST_F(ConfigPagesTest, P2PAndGat1400PagesLoadSaveAndReload) {
  LPR_P2P_INFO p2p{};
  p2p.enable = 1;
  strcpy(p2p.user, "p2puser");
  strcpy(p2p.password, "p2ppass");
  strcpy(p2p.server, "p2p.example:9000");
  SetRecord(0x0F00100A, &p2p, sizeof(p2p));
  SelectTab(CDlgBaseCfg::kTabP2P);
  CP2PConfig& p = m_host.P2PPage();
  EXPECT_FALSE(p.HasMessageHook());
  EXPECT_EQ(p.IsDlgButtonChecked(IDC_P2P_ENABLE), BST_CHECKED);
  EXPECT_EQ(Text(p, IDC_P2P_SERVER), L"p2p.example:9000");
  Screenshot(p.m_hWnd, L"config_p2p.png");
  p.SetDlgItemText(IDC_P2P_RELAY, L"relay.example");
  p.SetDlgItemText(IDC_P2P_USER, std::wstring(30, L'u'));  // one character too many
  EXPECT_EQ(ClickForTexts(p.m_hWnd, IDC_P2P_SAVE, L"提示"), One(L" P2P设置成功"));
  auto back = ReadRecord<LPR_P2P_INFO>(0x0F00100A);
  EXPECT_STREQ(back.relayServer, "relay.example");
  EXPECT_STREQ(back.user, "");
  EXPECT_STREQ(back.password, "p2ppass");
  // A text the camera's code page cannot hold: refused, nothing sent.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  p.SetDlgItemText(IDC_P2P_SERVER, L"p2p.example:9000²");
  EXPECT_EQ(ClickForTexts(p.m_hWnd, IDC_P2P_SAVE, L"提示"), One(kTextWithoutAnsiForm));
  EXPECT_EQ(CommandRequests(0x0F00100B), 0);
  EXPECT_STREQ(ReadRecord<LPR_P2P_INFO>(0x0F00100A).server, "p2p.example:9000");
  p.SetDlgItemText(IDC_P2P_RELAY, L"");
  SelectTab(CDlgBaseCfg::kTabHttp);
  SelectTab(CDlgBaseCfg::kTabP2P);
  EXPECT_EQ(Text(p, IDC_P2P_RELAY), L"relay.example");

  LPR_GAT1400_MSG gat{};
  gat.enable = 1;
  strcpy(gat.server, "10.2.2.2");
  gat.port = 5060;
  gat.timeout = 20;
  strcpy(gat.deviceId, "34020000001190000001");
  strcpy(gat.registerAddress, "/VIID/System/Register");
  SetRecord(0x0F001400, &gat, sizeof(gat));
  SelectTab(CDlgBaseCfg::kTabGat1400);
  CGAT1400Config& g = m_host.Gat1400Page();
  EXPECT_EQ(Text(g, IDC_GAT_PORT), L"5060");
  EXPECT_EQ(Text(g, IDC_GAT_TIMEOUT), L"20S");
  EXPECT_EQ(Text(g, IDC_GAT_REGISTER), L"/VIID/System/Register");
  Screenshot(g.m_hWnd, L"config_gat1400.png");
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  g.SetDlgItemText(IDC_GAT_PORT, L"port");
  EXPECT_EQ(ClickForTexts(g.m_hWnd, IDC_GAT_SAVE, L"提示"), One(L"请输入一个从1到65535的正整数!"));
  EXPECT_EQ(Text(g, IDC_GAT_PORT), L"port");
  EXPECT_EQ(CommandRequests(0x0F001500), 0);
  g.SetDlgItemText(IDC_GAT_PORT, L"5060");
  g.SetDlgItemText(IDC_GAT_DEVICE_ID, L"3402000000119000000😀");
  EXPECT_EQ(ClickForTexts(g.m_hWnd, IDC_GAT_SAVE, L"提示"), One(kTextWithoutAnsiForm));
  EXPECT_EQ(CommandRequests(0x0F001500), 0);
  g.SetDlgItemText(IDC_GAT_DEVICE_ID, L"34020000001190000001");
  g.SetDlgItemText(IDC_GAT_PORT, L"5070abc");
  ::SendMessageW(g.GetDlgItem(IDC_GAT_TIMEOUT), CB_SETCURSEL, 4, 0);
  EXPECT_EQ(ClickForTexts(g.m_hWnd, IDC_GAT_SAVE, L"提示"), One(L"http推送配置信息设置成功"));
  auto gatBack = ReadRecord<LPR_GAT1400_MSG>(0x0F001400);
  EXPECT_EQ(gatBack.port, 5070);
  EXPECT_EQ(gatBack.timeout, 50);
  EXPECT_STREQ(gatBack.deviceId, "34020000001190000001");
  EXPECT_EQ(gatBack.enable, 1);
  SelectTab(CDlgBaseCfg::kTabP2P);
  SelectTab(CDlgBaseCfg::kTabGat1400);
  EXPECT_EQ(Text(g, IDC_GAT_PORT), L"5070");
  EXPECT_EQ(Text(g, IDC_GAT_TIMEOUT), L"50S");

  // A failed read empties the texts; they are not written over the camera's.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x0F001400 close-at-once"), "OK");
  SelectTab(CDlgBaseCfg::kTabP2P);
  SelectTab(CDlgBaseCfg::kTabGat1400);
  EXPECT_EQ(Text(g, IDC_GAT_PORT), L"0");
  EXPECT_EQ(Text(g, IDC_GAT_DEVICE_ID), L"");
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  g.SetDlgItemText(IDC_GAT_PORT, L"5080");
  EXPECT_EQ(ClickForTexts(g.m_hWnd, IDC_GAT_SAVE, L"提示"), One(kUnreadSaveRefused));
  EXPECT_EQ(CommandRequests(0x0F001500), 0);
}

// ---------------------------------------------------------------- users

LPR_USER_LOAD_INFO Accounts() {
  LPR_USER_LOAD_INFO a{};
  strcpy(a.adminPassword, "adm1");  // short, as some cameras have it
  strcpy(a.users[0].name, "bob");   // a short name
  strcpy(a.users[0].password, "pw");
  strcpy(a.users[1].name, "carol");
  strcpy(a.users[1].password, "c1111");
  return a;
}

// Waits until the masked field `edit` shows `n` masks.
bool ShowsMasks(HWND edit, size_t n) {
  return PumpUntil([&] {
    wchar_t text[64] = {};
    ::GetWindowTextW(edit, text, 64);
    return std::wstring(text) == std::wstring(n, L'\u30FB');
  });
}

// Types `text` into a masked field and waits until it shows a mask for each character.
void TypeInto(HWND edit, const std::wstring& text) {
  const size_t masks = static_cast<size_t>(::GetWindowTextLengthW(edit)) + text.size();
  ::SetFocus(edit);
  for (wchar_t c : text) ::PostMessageW(edit, WM_CHAR, c, 1);
  EXPECT_TRUE(ShowsMasks(edit, masks));
}

// The session's login: the main window hands the pages the user it logged
// in with in the device record, each time it shows the host. The shared
// settings file names the last login of any program: another user.
void LogIn(const uitest::ScopedInstallFolder& folder, CDlgBaseCfg& host, CURRENT_DEVICE_INFO& info,
           const wchar_t* user) {
  std::wmemset(info.loginUser, 0, kLoginUserChars + 1);
  std::wcsncpy(info.loginUser, user, kLoginUserChars);
  host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&info));
  ASSERT_TRUE(WriteProfileText(folder.UserIni(), kKeyUser, std::wstring(user) == L"admin" ? L"guard1" : L"admin"));
}

TEST_F(ConfigPagesTest, UsersPageKeepsEveryAccountItCouldReadAndMasksPasswords) {
  const LPR_USER_LOAD_INFO accounts = Accounts();
  SetRecord(0x1800, &accounts, sizeof(accounts));
  LogIn(m_folder, m_host, m_info, L"admin");
  SelectTab(CDlgBaseCfg::kTabUsers);
  CUserManage& page = m_host.UsersPage();
  EXPECT_EQ(page.LoginUser(), L"admin") << "the session's login, not the settings file's";
  EXPECT_TRUE(page.HasMessageHook());
  EXPECT_EQ(Text(page, IDC_USR_ROW_NAME + 1), L"bob");
  EXPECT_EQ(Text(page, IDC_USR_ROW_NAME + 2), L"carol");
  EXPECT_TRUE(Visible(page, IDC_USR_ROW_EDIT) && Visible(page, IDC_USR_ROW_DELETE + 2));
  EXPECT_FALSE(Visible(page, IDC_USR_ROW_EDIT + 3) || Visible(page, IDC_USR_ROW_DELETE + 3));

  // Typed passwords show masks; the page keeps the typed text. The name
  // becomes "admin" when the first character is typed.
  HWND password = page.GetDlgItem(IDC_USR_PASSWORD);
  TypeInto(password, L"d2X22");
  EXPECT_EQ(Text(page, IDC_USR_PASSWORD), std::wstring(5, L'\u30FB'));
  EXPECT_EQ(Text(page, IDC_USR_NAME), L"admin");
  // Backspace after the third character removes "X"; then "2" typed there.
  ::SendMessageW(password, EM_SETSEL, 3, 3);
  cfgtest::PressKey(password, VK_BACK);
  PumpUntil([] { return false; }, 150);
  ::SendMessageW(password, EM_SETSEL, 2, 2);
  ::PostMessageW(password, WM_CHAR, L'2', 1);
  PumpUntil([] { return false; }, 100);
  TypeInto(page.GetDlgItem(IDC_USR_CONFIRM), L"d2222");
  page.SetDlgItemText(IDC_USR_NAME, L"david");
  Screenshot(page.m_hWnd, L"config_users.png");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户信息设置成功！"));
  auto back = ReadRecord<LPR_USER_LOAD_INFO>(0x1800);
  EXPECT_STREQ(back.users[2].name, "david") << "the first free row";
  EXPECT_STREQ(back.users[2].password, "d2222") << "the typed text, the Backspace applied";
  EXPECT_STREQ(back.adminPassword, "adm1") << "a short administrator password is not erased";
  EXPECT_STREQ(back.users[0].name, "bob") << "a short name is not erased";
  EXPECT_STREQ(back.users[0].password, "pw");
  EXPECT_STREQ(back.users[1].name, "carol");
  EXPECT_EQ(Text(page, IDC_USR_PASSWORD), L"") << "the fields are emptied after the save";
  EXPECT_TRUE(Visible(page, IDC_USR_ROW_DELETE + 3));

  // All rows in use: another name is refused before anything is sent.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  page.SetDlgItemText(IDC_USR_NAME, L"erika");
  TypeInto(password, L"e1111");
  TypeInto(page.GetDlgItem(IDC_USR_CONFIRM), L"e1111");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户名数目受到限制！"));
  EXPECT_EQ(CommandRequests(0x1801), 0);

  // A read that fails: nothing is sent, whatever is asked for.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x1800 close-at-once"), "OK");
  SelectTab(CDlgBaseCfg::kTabP2P);
  SelectTab(CDlgBaseCfg::kTabUsers);
  page.SetDlgItemText(IDC_USR_NAME, L"admin");
  TypeInto(password, L"n1111");
  TypeInto(page.GetDlgItem(IDC_USR_CONFIRM), L"n1111");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(kUnreadSaveRefused));
  EXPECT_EQ(CommandRequests(0x1801), 0);
}

TEST_F(ConfigPagesTest, UsersPageChangesOnlyTheAccountsOfItsLoginUser) {
  const LPR_USER_LOAD_INFO accounts = Accounts();
  SetRecord(0x1800, &accounts, sizeof(accounts));
  LogIn(m_folder, m_host, m_info, L"carol");
  SelectTab(CDlgBaseCfg::kTabUsers);
  CUserManage& page = m_host.UsersPage();
  ASSERT_EQ(page.LoginUser(), L"carol");
  HWND password = page.GetDlgItem(IDC_USR_PASSWORD);
  HWND confirm = page.GetDlgItem(IDC_USR_CONFIRM);
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");

  // Another user's row, the administrator's and a new account are refused.
  for (const wchar_t* name : {L"admin", L"david"}) {
    page.SetDlgItemText(IDC_USR_NAME, name);
    TypeInto(password, L"x1111");
    TypeInto(confirm, L"x1111");
    EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"当前用户，无法编辑或删除该用户！"))
        << testing::PrintToString(std::wstring(name));
    page.SetDlgItemText(IDC_USR_PASSWORD, L"");
    page.SetDlgItemText(IDC_USR_CONFIRM, L"");
  }
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_ROW_DELETE + 1, L"提示"), One(L"当前用户，无法编辑或删除该用户！"));
  EXPECT_EQ(CommandRequests(0x1801), 0);

  // Its own password is changed.
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_ROW_EDIT + 2, L"提示"), std::vector<std::wstring>{});
  EXPECT_EQ(Text(page, IDC_USR_NAME), L"carol");
  TypeInto(password, L"c2222");
  TypeInto(confirm, L"c2222");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户信息设置成功！"));
  auto back = ReadRecord<LPR_USER_LOAD_INFO>(0x1800);
  EXPECT_STREQ(back.users[1].password, "c2222");
  EXPECT_STREQ(back.adminPassword, "adm1");
  EXPECT_STREQ(back.users[2].name, "");

  // The administrator logs in: the next showing of the page lets it add an account.
  LogIn(m_folder, m_host, m_info, L"admin");
  SelectTab(CDlgBaseCfg::kTabP2P);
  SelectTab(CDlgBaseCfg::kTabUsers);
  ASSERT_EQ(page.LoginUser(), L"admin");
  page.SetDlgItemText(IDC_USR_NAME, L"david");
  TypeInto(password, L"d1111");
  TypeInto(confirm, L"d1111");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户信息设置成功！"));
  back = ReadRecord<LPR_USER_LOAD_INFO>(0x1800);
  EXPECT_STREQ(back.users[2].name, "david");
  EXPECT_STREQ(back.users[2].password, "d1111");
}

TEST_F(ConfigPagesTest, UsersPagePasswordFollowsEditsOfASelection) {
  LPR_USER_LOAD_INFO accounts = Accounts();
  SetRecord(0x1800, &accounts, sizeof(accounts));
  LogIn(m_folder, m_host, m_info, L"admin");
  SelectTab(CDlgBaseCfg::kTabUsers);
  CUserManage& page = m_host.UsersPage();
  HWND password = page.GetDlgItem(IDC_USR_PASSWORD);
  HWND confirm = page.GetDlgItem(IDC_USR_CONFIRM);
  TypeInto(password, L"abcdefg");
  EXPECT_EQ(Text(page, IDC_USR_NAME), L"admin");
  // Backspace over "bcd", Ctrl+X of "a", "f" replaced by a paste of "XY",
  // Delete over "g": "eXY" is left.
  ::SendMessageW(password, EM_SETSEL, 1, 4);
  cfgtest::PressKey(password, VK_BACK);
  ASSERT_TRUE(ShowsMasks(password, 4));
  ::SendMessageW(password, EM_SETSEL, 0, 1);
  ::PostMessageW(password, WM_CHAR, 0x18, 1);  // Ctrl+X
  ASSERT_TRUE(ShowsMasks(password, 3));
  ::SendMessageW(password, EM_SETSEL, 1, 2);
  ::SendMessageW(password, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"XY"));
  ASSERT_TRUE(ShowsMasks(password, 4));
  ::SendMessageW(password, EM_SETSEL, 3, 4);
  cfgtest::PressKey(password, VK_DELETE);
  ASSERT_TRUE(ShowsMasks(password, 3));
  TypeInto(confirm, L"eXY");
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"密码输入不少于5个字符！"))
      << "three characters are left, whatever the field showed before";
  EXPECT_EQ(CommandRequests(0x1801), 0);

  // Two more at the end of each field: the password as typed is saved.
  ::SendMessageW(password, EM_SETSEL, 3, 3);
  TypeInto(password, L"12");
  TypeInto(confirm, L"12");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户信息设置成功！"));
  EXPECT_STREQ(ReadRecord<LPR_USER_LOAD_INFO>(0x1800).adminPassword, "eXY12");
}

// Undo in a masked field would put back the masks an edit took away, and
// they would count as typed: the fields refuse it, whether it comes as
// Ctrl+Z, WM_UNDO (the edit's menu) or EM_UNDO. A paste that begins with
// the mask character puts that character in as typed.
TEST_F(ConfigPagesTest, UsersPageUndoNeverBringsMasksBackAsTypedText) {
  LPR_USER_LOAD_INFO accounts = Accounts();
  SetRecord(0x1800, &accounts, sizeof(accounts));
  LogIn(m_folder, m_host, m_info, L"admin");
  SelectTab(CDlgBaseCfg::kTabUsers);
  CUserManage& page = m_host.UsersPage();
  HWND password = page.GetDlgItem(IDC_USR_PASSWORD);
  HWND confirm = page.GetDlgItem(IDC_USR_CONFIRM);
  const auto undo = [](HWND edit, int way) {
    if (way == 0) ::PostMessageW(edit, WM_CHAR, 0x1A, 1);  // Ctrl+Z
    if (way == 1) ::SendMessageW(edit, WM_UNDO, 0, 0);
    if (way == 2) ::SendMessageW(edit, EM_UNDO, 0, 0);
    PumpUntil([] { return false; }, 150);
  };
  const auto masks = [](HWND edit) {
    wchar_t text[64] = {};
    ::GetWindowTextW(edit, text, 64);
    return std::wstring(text);
  };

  // "abcdef", Backspace, undo: "abcde" is what was typed.
  TypeInto(password, L"abcdef");
  ::SendMessageW(password, EM_SETSEL, 6, 6);
  cfgtest::PressKey(password, VK_BACK);
  ASSERT_TRUE(ShowsMasks(password, 5));
  for (int way = 0; way < 3; ++way) {
    undo(password, way);
    EXPECT_EQ(masks(password), std::wstring(5, L'\u30FB')) << "undo " << way;
  }
  TypeInto(confirm, L"abcde");
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户信息设置成功！"));
  EXPECT_STREQ(ReadRecord<LPR_USER_LOAD_INFO>(0x1800).adminPassword, "abcde");

  // Both fields typed, emptied (select all, Delete) and undone: nothing
  // was typed, and the save says so.
  page.SetDlgItemText(IDC_USR_NAME, L"admin");
  int way = 0;
  for (HWND edit : {password, confirm}) {
    TypeInto(edit, L"zzzzz");
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    cfgtest::PressKey(edit, VK_DELETE);
    ASSERT_TRUE(PumpUntil([&] { return masks(edit).empty(); }));
    undo(edit, way++);
    EXPECT_EQ(masks(edit), L"");
  }
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"密码输入不少于5个字符！"));
  EXPECT_EQ(CommandRequests(0x1801), 0);

  // "ab", then "・pq" pasted after the "a": "a・pqb"; the pasted mask
  // deleted and "c" typed at the end: "apqbc".
  TypeInto(password, L"ab");
  ::SendMessageW(password, EM_SETSEL, 1, 1);
  ::SendMessageW(password, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\u30FBpq"));
  ASSERT_TRUE(ShowsMasks(password, 5));
  ::SendMessageW(password, EM_SETSEL, 1, 2);
  cfgtest::PressKey(password, VK_DELETE);
  ASSERT_TRUE(ShowsMasks(password, 4));
  ::SendMessageW(password, EM_SETSEL, 4, 4);
  TypeInto(password, L"c");
  TypeInto(confirm, L"apqbc");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户信息设置成功！"));
  EXPECT_STREQ(ReadRecord<LPR_USER_LOAD_INFO>(0x1800).adminPassword, "apqbc");
}

// Control characters never become part of a typed password: Ctrl+Backspace
// (U+007F) and what the edit's menu puts in (direction marks, joiners)
// leave the field and its hidden text as they were. Masks set into a field
// from outside (WM_SETTEXT) stand for nothing: the field is left empty, and
// the save says no password was typed.
TEST_F(ConfigPagesTest, UsersPageFieldsTakeNoControlCharactersAndNoMasksFromOutside) {
  LPR_USER_LOAD_INFO accounts = Accounts();
  SetRecord(0x1800, &accounts, sizeof(accounts));
  LogIn(m_folder, m_host, m_info, L"admin");
  SelectTab(CDlgBaseCfg::kTabUsers);
  CUserManage& page = m_host.UsersPage();
  HWND password = page.GetDlgItem(IDC_USR_PASSWORD);
  HWND confirm = page.GetDlgItem(IDC_USR_CONFIRM);

  TypeInto(password, L"abc");
  ::PostMessageW(password, WM_CHAR, 0x7F, 1);  // Ctrl+Backspace
  PumpUntil([] { return false; }, 150);
  ::SendMessageW(password, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\u200E\u202E\u200D\x1F"));
  ASSERT_TRUE(ShowsMasks(password, 3));
  TypeInto(password, L"de");
  ASSERT_TRUE(ShowsMasks(password, 5));

  ::SendMessageW(confirm, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\u30FB\u30FB\u30FB\u30FB\u30FB"));
  EXPECT_TRUE(ShowsMasks(confirm, 0));
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"密码输入不一致！"));
  EXPECT_EQ(CommandRequests(0x1801), 0);

  // Typed again in both: the typed password is saved.
  page.SetDlgItemText(IDC_USR_NAME, L"admin");
  TypeInto(password, L"abcde");
  TypeInto(confirm, L"abcde");
  ::PostMessageW(confirm, WM_CHAR, 0x7F, 1);
  PumpUntil([] { return false; }, 150);
  ASSERT_TRUE(ShowsMasks(confirm, 5));
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_USR_SAVE, L"提示"), One(L"用户信息设置成功！"));
  EXPECT_STREQ(ReadRecord<LPR_USER_LOAD_INFO>(0x1800).adminPassword, "abcde");
}

// ---------------------------------------------------------------- control board

TEST_F(ConfigPagesTest, ControlBoardPageTalksToItsBoard) {
  // The board sits at the camera's own address.
  PutCameraOnLoopback();
  BoardPeer board;
  ASSERT_TRUE(board.Start("127.0.0.1", 9801));
  board.SetA({0x01, 0x00, 0x00, 0x77});  // entrance; the last byte is not the page's
  // "0牌车自动开闸" off (bit 0 set), loop detection on
  board.SetB(BoardValuesB(40, 150, 0x09));
  SelectTab(CDlgBaseCfg::kTabControlBoard);
  CDlgControlPanel& page = m_host.BoardPage();
  EXPECT_EQ(page.BoardAddress(), "127.0.0.1");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_BRD_SAVE)));
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_BRD_READ);
    EXPECT_TRUE(boxes.seen.empty()) << "a successful read shows no box";
  }
  EXPECT_TRUE(Contains(g_main.status, L"参数读取成功！"));
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_BRD_SAVE)));
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_BRD_ENTRANCE), BST_CHECKED);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_BRD_LOOP), BST_CHECKED);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_BRD_ZERO_PLATE), BST_UNCHECKED);
  EXPECT_EQ(Text(page, IDC_BRD_LIGHT_ON), L"40");
  EXPECT_EQ(Text(page, IDC_BRD_LIGHT_OFF), L"150");
  Screenshot(page.m_hWnd, L"config_board.png");

  // Refused values stay in their field as typed and send nothing.
  board.ClearReceived();
  page.SetDlgItemText(IDC_BRD_LIGHT_ON, L"256");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_BRD_SAVE, L"提示"), One(L"开启值只能是0--255之间的整数！"));
  EXPECT_EQ(Text(page, IDC_BRD_LIGHT_ON), L"256");
  page.SetDlgItemText(IDC_BRD_LIGHT_ON, L"150");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_BRD_SAVE, L"提示"), One(L"亮度关闭值不能等于或小于开启值！"));
  EXPECT_TRUE(board.Received().empty());

  // The exit, 50 and 120, every check box cleared: saved on the board.
  page.CheckDlgButton(IDC_BRD_ENTRANCE, BST_UNCHECKED);
  page.CheckDlgButton(IDC_BRD_EXIT, BST_CHECKED);
  page.CheckDlgButton(IDC_BRD_LOOP, BST_UNCHECKED);
  page.SetDlgItemText(IDC_BRD_LIGHT_ON, L"50");
  page.SetDlgItemText(IDC_BRD_LIGHT_OFF, L"120");
  for (int id = IDC_BRD_INNER_PARK; id <= IDC_BRD_CANCEL_FEE; ++id) page.CheckDlgButton(id, BST_UNCHECKED);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_BRD_SAVE, L"提示"), One(L"参数保存成功！"));
  EXPECT_EQ(board.B(), (std::vector<uint8_t>{0, 0, 0, 0, 0x32, 0x78, 0x01, 0x00, 0x8F, 0, 0, 0, 0}));
  EXPECT_EQ(board.A(), (std::vector<uint8_t>{0x40, 0x01, 0x10, 0x77})) << "the exit; the board's own byte kept";

  // A board that answers read A but not read B.
  board.SetFault(BoardPeer::Fault::SilentOnReadB);
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_BRD_READ);
    EXPECT_EQ(boxes.Texts(L"提示"), One(L"参数读取失败！"));
  }
  // After that failed read the page holds no values of the board: its save
  // is off, and a save sends nothing.
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_BRD_SAVE)));
  board.ClearReceived();
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_BRD_SAVE);
    EXPECT_TRUE(boxes.seen.empty());
  }
  EXPECT_TRUE(board.Received().empty());
}

// A brightness the save refuses stays in its field as the operator typed
// it. When he then mends only the other field, the next save is refused
// again: no value he did not type (the field's default) goes to the board.
TEST_F(ConfigPagesTest, ControlBoardRefusalLeavesTheFieldsAsTyped) {
  PutCameraOnLoopback();
  BoardPeer board;
  ASSERT_TRUE(board.Start("127.0.0.1", 9801));
  board.SetA({0x01, 0x00, 0x00, 0x00});
  board.SetB(BoardValuesB(40, 150, 0));
  SelectTab(CDlgBaseCfg::kTabControlBoard);
  CDlgControlPanel& page = m_host.BoardPage();
  struct Row {
    const char* name;
    const wchar_t *on, *off;  // typed
    const wchar_t* refusal;
    int mended;  // the field the operator then mends ...
    const wchar_t* mendedTo;  // ... with this text
    const wchar_t* again;  // the next save's refusal, null when it saves
    uint8_t sentOn, sentOff;
  } rows[] = {
      {"light-on not a number", L"4x", L"abc", L"低于亮度设置只能是0--255之间的整数！", IDC_BRD_LIGHT_OFF, L"200",
       L"低于亮度设置只能是0--255之间的整数！"},
      {"light-off empty", L"60", L"", L"高于亮度设置只能是0--255之间的整数！", IDC_BRD_LIGHT_ON, L"70",
       L"高于亮度设置只能是0--255之间的整数！"},
      {"light-on above 255", L"256", L"150", L"开启值只能是0--255之间的整数！", IDC_BRD_LIGHT_OFF, L"160",
       L"开启值只能是0--255之间的整数！"},
      {"light-off above 255", L"60", L"300", L"关闭值只能是0--255之间的整数！", IDC_BRD_LIGHT_ON, L"50",
       L"关闭值只能是0--255之间的整数！"},
      // Mending the other field is what this refusal asks for.
      {"light-off not above light-on", L"150", L"150", L"亮度关闭值不能等于或小于开启值！", IDC_BRD_LIGHT_OFF, L"160",
       nullptr, 150, 160},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      Boxes boxes;
      uitest::Click(page.m_hWnd, IDC_BRD_READ);
      ASSERT_TRUE(boxes.seen.empty()) << "a successful read shows no box";
    }
    board.ClearReceived();
    page.SetDlgItemText(IDC_BRD_LIGHT_ON, r.on);
    page.SetDlgItemText(IDC_BRD_LIGHT_OFF, r.off);
    EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_BRD_SAVE, L"提示"), One(r.refusal));
    EXPECT_EQ(Text(page, IDC_BRD_LIGHT_ON), r.on) << "as typed";
    EXPECT_EQ(Text(page, IDC_BRD_LIGHT_OFF), r.off) << "as typed";
    if (&r == &rows[0]) Screenshot(page.m_hWnd, L"config_board_refused.png");
    page.SetDlgItemText(r.mended, r.mendedTo);
    if (r.again) {
      EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_BRD_SAVE, L"提示"), One(r.again));
      EXPECT_TRUE(board.Received().empty()) << "nothing sent";
      continue;
    }
    EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_BRD_SAVE, L"提示"), One(L"参数保存成功！"));
    const std::vector<uint8_t> sent = board.B();
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent[4], r.sentOn);
    EXPECT_EQ(sent[5], r.sentOff);
  }
}

// The main window hands the pages a new connection; its camera gives the
// same board address (a camera replaced at the same place, or two sites
// with the factory address). What was read from the board before is not
// written to this one before it was read.
TEST_F(ConfigPagesTest, ControlBoardOfANewConnectionIsReadBeforeItIsWritten) {
  PutCameraOnLoopback();
  BoardPeer board;
  ASSERT_TRUE(board.Start("127.0.0.1", 9801));
  board.SetA({0x01, 0x00, 0x00, 0x77});
  board.SetB(BoardValuesB(40, 150, 0x08));  // "0牌车自动开闸" and loop detection on
  SelectTab(CDlgBaseCfg::kTabControlBoard);
  CDlgControlPanel& page = m_host.BoardPage();
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_BRD_READ);
  }
  ASSERT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_BRD_SAVE)));
  ASSERT_EQ(page.IsDlgButtonChecked(IDC_BRD_ENTRANCE), BST_CHECKED);
  ASSERT_EQ(page.IsDlgButtonChecked(IDC_BRD_LOOP), BST_CHECKED);
  ASSERT_EQ(page.IsDlgButtonChecked(IDC_BRD_ZERO_PLATE), BST_CHECKED);
  ASSERT_EQ(Text(page, IDC_BRD_LIGHT_ON), L"40");

  // The new connection's page shows nothing of the board before, also
  // after a read of this board that fails.
  m_host.ResetForNewConnection();
  m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&m_info));
  SelectTab(CDlgBaseCfg::kTabControlBoard);
  EXPECT_EQ(page.BoardAddress(), "127.0.0.1");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_BRD_SAVE)));
  board.SetFault(BoardPeer::Fault::Silent);
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_BRD_READ);
    EXPECT_EQ(boxes.Texts(L"提示"), One(L"参数读取失败！"));
  }
  for (int id : {IDC_BRD_ENTRANCE, IDC_BRD_EXIT})
    EXPECT_EQ(page.IsDlgButtonChecked(id), BST_UNCHECKED) << "lane " << id;
  for (int id = IDC_BRD_INNER_PARK; id <= IDC_BRD_CANCEL_FEE; ++id)
    EXPECT_EQ(page.IsDlgButtonChecked(id), BST_UNCHECKED) << "check box " << id;
  EXPECT_EQ(Text(page, IDC_BRD_LIGHT_ON), L"");
  EXPECT_EQ(Text(page, IDC_BRD_LIGHT_OFF), L"");
  Screenshot(page.m_hWnd, L"config_board_new_connection.png");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_BRD_SAVE)));
  board.SetFault(BoardPeer::Fault::None);
  board.ClearReceived();
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_BRD_SAVE);
    EXPECT_TRUE(boxes.seen.empty());
  }
  EXPECT_TRUE(board.Received().empty()) << "nothing sent before this board was read";
}

TEST_F(ConfigPagesTest, ControlBoardFillLightFollowsTheModel) {
  // Off for the models without a fill light by brightness, on again for a
  // later camera that has one.
  struct Case {
    const char* model;
    bool enabled;
  } cases[] = {{"R9040", false}, {"R9040A", true}, {"R9040D", false}, {"R9060D", true}};
  for (const Case& c : cases) {
    strcpy(m_info.modelName, c.model);
    m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&m_info));
    SelectTab(CDlgBaseCfg::kTabControlBoard);
    CDlgControlPanel& page = m_host.BoardPage();
    for (int id : {IDC_BRD_LIGHT, IDC_BRD_LIGHT_ON, IDC_BRD_LIGHT_OFF})
      EXPECT_EQ(::IsWindowEnabled(page.GetDlgItem(id)) != FALSE, c.enabled) << c.model << " control " << id;
  }
}

// ---------------------------------------------------------------- picture browser

class PictureBrowserTest : public ConfigPagesTest {
 protected:
  void SetUp() override {
    ConfigPagesTest::SetUp();
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    g_strPictureRoot = std::wstring(temp) + L"kestrel-pictures-" + std::to_wstring(::GetCurrentProcessId());
    m_root = g_strPictureRoot;
  }
  void TearDown() override {
    ConfigPagesTest::TearDown();
    // Leaves nothing behind: the files of the download folder, then the folders.
    const std::wstring folder = m_root + L"\\DownPic\\127.0.90.5\\";
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do ::DeleteFileW((folder + fd.cFileName).c_str());
      while (::FindNextFileW(h, &fd));
      ::FindClose(h);
    }
    ::RemoveDirectoryW(folder.c_str());
    ::RemoveDirectoryW((m_root + L"\\DownPic").c_str());
    ::DeleteFileW((m_root + L"\\DownPic\\evil.jpg").c_str());
    ::RemoveDirectoryW(m_root.c_str());
  }
  HTREEITEM Child(HWND tree, HTREEITEM parent, const std::wstring& text) {
    for (HTREEITEM i = TreeView_GetChild(tree, parent); i; i = TreeView_GetNextSibling(tree, i)) {
      wchar_t buf[128] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = i;
      item.pszText = buf;
      item.cchTextMax = 128;
      TreeView_GetItem(tree, &item);
      if (text == buf) return i;
    }
    return nullptr;
  }
  int Children(HWND tree, HTREEITEM parent) {
    int n = 0;
    for (HTREEITEM i = TreeView_GetChild(tree, parent); i; i = TreeView_GetNextSibling(tree, i)) ++n;
    return n;
  }
  std::wstring m_root;
};

TEST_F(PictureBrowserTest, BrowsesPreviewsAndDownloadsWithoutReplacingOrEscaping) {
  const std::string jpeg = kRedJpegHex;
  ASSERT_EQ(m_camera.Cmd("CARDFILE 20261212/night/a.jpg " + jpeg), "OK");
  ASSERT_EQ(m_camera.Cmd("CARDFILE 20261212/b.jpg " + jpeg), "OK");
  ASSERT_EQ(m_camera.Cmd("CARDFILE top.jpg " + jpeg), "OK");  // a picture at the root: not shown
  // A name that would leave the download folder.
  const std::string hostile = "20261212/night/..\\..\\evil.jpg";
  ASSERT_EQ(m_camera.Cmd("CARDFILE x:" + cfgtest::ToHex(hostile.data(), hostile.size()) + " " + jpeg), "OK");

  SelectTab(CDlgBaseCfg::kTabPicture);
  CDlgPicView& page = m_host.PicturePage();
  HWND tree = page.Tree();
  HTREEITEM root = TreeView_GetRoot(tree);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Children(tree, root), 1) << "only the folder of the root";
  HTREEITEM day = Child(tree, root, L"20261212");
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(Text(page, IDC_PIC_PATH), L"/");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_PIC_DOWNLOAD)));

  // Folders are listed on their first selection, with the camera's paths.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  TreeView_SelectItem(tree, day);
  EXPECT_EQ(Text(page, IDC_PIC_PATH), L"20261212");
  HTREEITEM night = Child(tree, day, L"night");
  ASSERT_NE(night, nullptr);
  TreeView_SelectItem(tree, night);
  EXPECT_EQ(Text(page, IDC_PIC_PATH), L"20261212/night/");
  EXPECT_EQ(Children(tree, night), 2);
  TreeView_SelectItem(tree, day);
  EXPECT_EQ(CommandRequests(0x7301), 2) << "a listed folder is not asked for again";
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_PIC_DOWNLOAD)));

  {
    // The page is mostly its two group boxes: the picture shows the tree
    // with the camera's folders in the tree's text colour.
    uitest::Capture c = uitest::CaptureWindow(page.m_hWnd);
    int treeText = 0;
    for (DWORD p : c.pixels)
      if (uitest::NearColor(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), RGB(127, 0, 0), 40)) ++treeText;
    EXPECT_GT(treeText, 40);
    if (!uitest::g_screenshotDir.empty()) {
      ::CreateDirectoryW(uitest::g_screenshotDir.c_str(), nullptr);
      EXPECT_TRUE(uitest::SavePng(c, uitest::g_screenshotDir + L"\\config_pictures.png"));
    }
  }

  // A picture: previewed, then downloaded twice without replacing the first file.
  HTREEITEM a = Child(tree, night, L"a.jpg");
  ASSERT_NE(a, nullptr);
  TreeView_SelectItem(tree, a);
  EXPECT_EQ(Text(page, IDC_PIC_PATH), L"20261212/night/a.jpg");
  EXPECT_EQ(page.Picture().length, jpeg.size() / 2);
  {
    uitest::Capture c = uitest::CaptureWindow(page.GetDlgItem(IDC_PIC_PREVIEW));
    int red = 0;
    for (DWORD p : c.pixels)
      if (uitest::NearColor(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), RGB(200, 30, 30), 24)) ++red;
    EXPECT_GT(red, static_cast<int>(c.pixels.size() / 2)) << "the picture fills the preview";
  }
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_PIC_DOWNLOAD, L"提示"), One(L"图片下载成功！"));
  const std::wstring folder = page.DownloadFolder();
  EXPECT_EQ(folder, m_root + L"\\DownPic\\127.0.90.5\\");
  EXPECT_EQ(page.LastDownload(), folder + L"a.jpg");
  WriteBytes(folder + L"a.jpg", "mine");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_PIC_DOWNLOAD, L"提示"), One(L"图片下载成功！"));
  EXPECT_EQ(page.LastDownload(), folder + L"a(1).jpg");
  EXPECT_EQ(uitest::FileBytes(folder + L"a.jpg"), "mine") << "an existing file is never replaced";
  EXPECT_EQ(uitest::FileBytes(folder + L"a(1).jpg").size(), jpeg.size() / 2);

  // The hostile name is refused: nothing is written anywhere.
  HTREEITEM evil = Child(tree, night, L"..\\..\\evil.jpg");
  ASSERT_NE(evil, nullptr);
  TreeView_SelectItem(tree, evil);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_PIC_DOWNLOAD, L"提示"), One(L"图片下载失败！"));
  EXPECT_EQ(::GetFileAttributesW((m_root + L"\\DownPic\\evil.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesW((m_root + L"\\evil.jpg").c_str()), INVALID_FILE_ATTRIBUTES);

  // A folder: one ".tar" file of its pictures.
  TreeView_SelectItem(tree, night);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_PIC_DOWNLOAD, L"提示"), One(L"图片目录下载成功！"));
  EXPECT_EQ(page.LastDownload(), folder + L"night.tar");
  EXPECT_EQ(uitest::FileBytes(folder + L"night.tar").size(), jpeg.size());  // both pictures of the folder

  // The card recycles the picture between the listing and the click: the
  // download fails and leaves no file.
  ASSERT_EQ(m_camera.Cmd("CARDGONE 20261212/night/a.jpg"), "OK");
  TreeView_SelectItem(tree, a);
  EXPECT_EQ(Text(page, IDC_PIC_PATH), L"20261212/night/a.jpg");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_PIC_DOWNLOAD, L"提示"), One(L"图片下载失败！"));
  EXPECT_EQ(page.LastDownload(), folder + L"night.tar");
  EXPECT_EQ(::GetFileAttributesW((folder + L"a(2).jpg").c_str()), INVALID_FILE_ATTRIBUTES) << "no empty picture";

  // The root again: both buttons off.
  TreeView_SelectItem(tree, root);
  EXPECT_EQ(Text(page, IDC_PIC_PATH), L"/");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_PIC_OPEN_FOLDER)));
}

}  // namespace
