// The configuration tab host and its network and 4G pages against the
// simulated camera: each page loads, changes one setting, saves, reloads
// and shows the new value; refused input sends nothing; a page that could
// not read refuses to save; Enter and Esc stay with message boxes and do
// not close a page; one picture per page.
#include "config_test_support.h"

namespace {

using namespace cfgtest;

TEST_F(ConfigPagesTest, HostShowsItsTabsAndOnePageAtATime) {
  HWND tab = m_host.GetDlgItem(IDC_CFG_TAB);
  ASSERT_EQ(TabCtrl_GetItemCount(tab), CDlgBaseCfg::kTabCount);
  const wchar_t* labels[] = {L"  视频设置  ", L"  时间设置  ", L"  网络设置  ", L"  4G设置    ",
                             L"  HTTP推送  ", L"  P2P配置  ",  L"  存储管理  ", L"  图片预览  ",
                             L" 摄像机模式 ", L"  用户管理  ", L" 控制板设置 ", L" GAT1400设置 "};
  for (int i = 0; i < CDlgBaseCfg::kTabCount; ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    TabCtrl_GetItem(tab, i, &item);
    EXPECT_STREQ(text, labels[i]) << i;
  }
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0) << "the show code selects the video tab";

  SelectTab(CDlgBaseCfg::kTabNet);
  EXPECT_TRUE(m_host.NetPage().IsWindowVisible());
  EXPECT_FALSE(m_host.ModemPage().IsWindowVisible());
  EXPECT_EQ(m_host.NetPage().DeviceInfo().handle, m_handle) << "the page got the host's record before loading";
  EXPECT_TRUE(m_host.NetPage().HasMessageHook()) << "the network page hooks while shown";
  // Every page lies exactly on the tab control's display area.
  RECT display{};
  ::GetClientRect(tab, &display);
  TabCtrl_AdjustRect(tab, FALSE, &display);
  RECT page = m_host.NetPage().GetRectInParent();
  EXPECT_TRUE(::EqualRect(&display, &page));

  SelectTab(CDlgBaseCfg::kTab4G);
  EXPECT_FALSE(m_host.NetPage().IsWindowVisible());
  EXPECT_FALSE(m_host.NetPage().HasMessageHook()) << "a hidden page holds no hook";
  EXPECT_TRUE(m_host.ModemPage().IsWindowVisible());
  EXPECT_FALSE(m_host.ModemPage().HasMessageHook()) << "the 4G page has no hook";
  // Switching back and forth installs at most one hook.
  for (int i = 0; i < 3; ++i) {
    SelectTab(CDlgBaseCfg::kTabNet);
    SelectTab(CDlgBaseCfg::kTab4G);
    SelectTab(CDlgBaseCfg::kTabNet);
  }
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 1);

  // A tab whose page is not built shows none of the built pages; the show
  // code goes back to the video tab.
  SelectTab(CDlgBaseCfg::kTabHttp);
  EXPECT_FALSE(m_host.NetPage().IsWindowVisible());
  EXPECT_FALSE(m_host.ModemPage().IsWindowVisible());
  SelectTab(CDlgBaseCfg::kTabNet);
  m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&m_info));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  EXPECT_FALSE(m_host.NetPage().IsWindowVisible());
  // Hiding the host hides its page and with it the page's hook.
  SelectTab(CDlgBaseCfg::kTabNet);
  ASSERT_TRUE(m_host.NetPage().HasMessageHook());
  m_host.ShowWindow(SW_HIDE);
  m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_HIDE, 0);
  EXPECT_FALSE(m_host.NetPage().HasMessageHook());
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 0);
  m_host.ShowWindow(SW_SHOW);
  // An index out of range changes nothing.
  SelectTab(CDlgBaseCfg::kTab4G);
  TabCtrl_SetCurSel(tab, 12);
  NMHDR nm{tab, IDC_CFG_TAB, static_cast<UINT>(TCN_SELCHANGE)};
  m_host.SendMessage(WM_NOTIFY, IDC_CFG_TAB, reinterpret_cast<LPARAM>(&nm));
  EXPECT_TRUE(m_host.ModemPage().IsWindowVisible());
}

TEST_F(ConfigPagesTest, NetworkPageLoadsChangesSavesAndReloads) {
  SelectTab(CDlgBaseCfg::kTabNet);
  CDlgBaseSubNet& page = m_host.NetPage();
  EXPECT_EQ(Address(page, IDC_NET_IP), L"127.0.90.5");
  EXPECT_EQ(Address(page, IDC_NET_MASK), L"255.0.0.0");
  EXPECT_EQ(Address(page, IDC_NET_GATEWAY), L"127.0.90.1");
  EXPECT_EQ(Address(page, IDC_NET_DNS), L"127.0.0.53");
  EXPECT_EQ(Text(page, IDC_NET_PORT), L"8060");
  EXPECT_EQ(Text(page, IDC_NET_DHCP), L"禁用");
  Screenshot(page.m_hWnd, L"config_network.png");

  // No change: nothing is sent.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"内容未修改！"});
    EXPECT_TRUE(boxes.Texts(L"警告").empty());
  }
  // A port out of range is refused before anything is sent.
  page.SetDlgItemText(IDC_NET_PORT, L"70000");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"请输入一个从1到65535的正整数!"});
  }
  // The question cancelled: nothing is sent.
  page.SetDlgItemText(IDC_NET_PORT, L"8061");
  {
    Boxes boxes(Boxes::Answer::Command, L"警告");
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"警告"), std::vector<std::wstring>{L"修改IP后,可能造成设备无法连接，请确定是否修改IP？"});
  }
  EXPECT_EQ(CommandRequests(0x3001), 0);
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"<absent>");

  // Address and gateway in different subnets: the library refuses, the page says so.
  SetAddress(page, IDC_NET_GATEWAY, 127, 0, 91, 1);
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    EXPECT_EQ(boxes.Texts(L"警告").size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"设备IP跟网关不在同一网段，请重新输入!"});
  }
  EXPECT_EQ(CommandRequests(0x3001), 0);

  // The port and the DNS server changed and confirmed: saved, the last
  // address recorded, the main window asked to log in again.
  SetAddress(page, IDC_NET_GATEWAY, 127, 0, 90, 1);
  SetAddress(page, IDC_NET_DNS, 127, 0, 0, 1);
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u) << "the question only";
    EXPECT_EQ(boxes.Texts(L"警告").size(), 1u);
  }
  EXPECT_EQ(CommandRequests(0x3001), 1);
  auto rec = ReadRecord<LPR_NET_CONFIG>(0x3000);
  EXPECT_EQ(rec.port, 8061);
  EXPECT_STREQ(rec.dns, "127.0.0.1");
  EXPECT_STREQ(rec.ip, "127.0.90.5");
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"127.0.90.5");
  EXPECT_TRUE(PumpUntil([] { return g_main.relogins == 1; }));
  EXPECT_TRUE(g_main.status.empty()) << "the network page reports in message boxes only";

  // Reloaded, the page shows what the camera now holds.
  page.SetDlgItemText(IDC_NET_PORT, L"1");
  SelectTab(CDlgBaseCfg::kTab4G);
  SelectTab(CDlgBaseCfg::kTabNet);
  EXPECT_EQ(Text(page, IDC_NET_PORT), L"8061");
  EXPECT_EQ(Address(page, IDC_NET_DNS), L"127.0.0.1");
}

TEST_F(ConfigPagesTest, NetworkPageWithDhcpKeepsTheRunningAddressForTheRelogin) {
  SelectTab(CDlgBaseCfg::kTabNet);
  CDlgBaseSubNet& page = m_host.NetPage();
  ::SendMessageW(page.GetDlgItem(IDC_NET_DHCP), CB_SETCURSEL, 1, 0);
  // The address field still shows the old fixed address, changed by the user.
  SetAddress(page, IDC_NET_IP, 127, 0, 90, 77);
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u) << "the question only";
    EXPECT_EQ(boxes.Texts(L"警告").size(), 1u);
  }
  EXPECT_EQ(ReadRecord<LPR_NET_CONFIG>(0x3000).dhcp, 1);
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"127.0.90.5");
}

TEST_F(ConfigPagesTest, NetworkPageComparesTheTextsNotWhatFollowsThem) {
  // A camera that leaves bytes after the terminators of its texts.
  LPR_NET_CONFIG net = ReadRecord<LPR_NET_CONFIG>(0x3000);
  for (char* field : {net.ip, net.mask, net.gateway, net.dns})
    for (size_t i = strlen(field) + 1; i < 16; ++i) field[i] = 'x';
  SetRecord(0x3000, &net, sizeof(net));
  SelectTab(CDlgBaseCfg::kTabNet);
  CDlgBaseSubNet& page = m_host.NetPage();
  EXPECT_EQ(Address(page, IDC_NET_IP), L"127.0.90.5");
  EXPECT_EQ(Address(page, IDC_NET_DNS), L"127.0.0.53");
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u) << "no question";
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"内容未修改！"});
  }
  EXPECT_EQ(CommandRequests(0x3001), 0) << "neither re-addressed nor logged in again";
}

TEST_F(ConfigPagesTest, AFailedReadRefusesTheSave) {
  // Fresh pages whose first read fails: the save writes nothing back.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x3000 wrong-command"), "OK");
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x3004 wrong-command"), "OK");
  SelectTab(CDlgBaseCfg::kTabNet);
  EXPECT_FALSE(m_host.NetPage().HasRead());
  m_host.NetPage().SetDlgItemText(IDC_NET_PORT, L"9000");
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  {
    Boxes boxes;
    uitest::Click(m_host.NetPage().m_hWnd, IDC_NET_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
  }
  SelectTab(CDlgBaseCfg::kTab4G);
  {
    Boxes boxes;
    uitest::Click(m_host.ModemPage().m_hWnd, IDC_4G_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
  }
  EXPECT_EQ(CommandRequests(0x3001), 0);
  EXPECT_EQ(CommandRequests(0x3005), 0);
  // Once a read succeeds the save goes through.
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  SelectTab(CDlgBaseCfg::kTab4G);
  EXPECT_TRUE(m_host.ModemPage().HasRead());
  {
    Boxes boxes;
    uitest::Click(m_host.ModemPage().m_hWnd, IDC_4G_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"4G参数配置成功！"});
  }
  EXPECT_EQ(CommandRequests(0x3005), 1);
}

TEST_F(ConfigPagesTest, ModemPageLoadsChangesSavesAndReloads) {
  SelectTab(CDlgBaseCfg::kTab4G);
  C4GConfig& page = m_host.ModemPage();
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_4G_START), BST_CHECKED);
  EXPECT_EQ(Text(page, IDC_4G_TYPE), L"EC20");
  EXPECT_EQ(Text(page, IDC_4G_USER), L"card");
  EXPECT_EQ(Text(page, IDC_4G_STATE), L"连接成功");
  EXPECT_EQ(Text(page, IDC_4G_ADDRESS), L"10.64.1.2");
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_4G_USER)));
  Screenshot(page.m_hWnd, L"config_4g.png");

  // A user name of 16 characters is refused; nothing is sent.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  page.SetDlgItemText(IDC_4G_USER, L"abcdefghijklmnop");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_4G_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"用户名长度不能大于15位！"});
  }
  EXPECT_EQ(CommandRequests(0x3005), 0);
  // So is a password with a character the camera's code page lacks.
  const std::wstring password = Text(page, IDC_4G_PASSWORD);
  page.SetDlgItemText(IDC_4G_USER, L"card");
  page.SetDlgItemText(IDC_4G_PASSWORD, L"pass½");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_4G_SAVE);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kTextWithoutAnsiForm});
  }
  EXPECT_EQ(CommandRequests(0x3005), 0);
  page.SetDlgItemText(IDC_4G_PASSWORD, password);

  // Fifteen characters go whole; the switches as checked.
  page.SetDlgItemText(IDC_4G_USER, L"abcdefghijklmno");
  page.CheckDlgButton(IDC_4G_AUTOCONNECT, BST_CHECKED);
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_4G_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"4G参数配置成功！"});
  }
  ASSERT_FALSE(g_main.status.empty());
  EXPECT_EQ(g_main.status.back(), L"4G参数配置成功！");
  auto rec = ReadRecord<LPR_4G_MSG>(0x3004);
  EXPECT_EQ(std::string(rec.user, strnlen(rec.user, 16)), "abcdefghijklmno");
  EXPECT_EQ(rec.autoConnect, 1);
  EXPECT_EQ(rec.start, 1);
  EXPECT_EQ(rec.connected, 0) << "the state is the camera's: sent as zero";
  EXPECT_STREQ(rec.type, "EC20");

  // Clearing the start switch greys out everything but the save button.
  page.CheckDlgButton(IDC_4G_START, BST_UNCHECKED);
  uitest::Click(page.m_hWnd, IDC_4G_START);
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_4G_USER)));
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_4G_DEFAULT_LOGIN)));
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_4G_SAVE)));

  // Reloaded, the page shows the saved values.
  page.SetDlgItemText(IDC_4G_USER, L"");
  SelectTab(CDlgBaseCfg::kTabNet);
  SelectTab(CDlgBaseCfg::kTab4G);
  EXPECT_EQ(Text(page, IDC_4G_USER), L"abcdefghijklmno");
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_4G_AUTOCONNECT), BST_CHECKED);
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_4G_USER)));

  // With the default login, a long user name is not refused and goes empty.
  page.CheckDlgButton(IDC_4G_DEFAULT_LOGIN, BST_CHECKED);
  uitest::Click(page.m_hWnd, IDC_4G_DEFAULT_LOGIN);
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_4G_USER)));
  page.SetDlgItemText(IDC_4G_USER, L"abcdefghijklmnopqrst");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_4G_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"4G参数配置成功！"});
  }
  rec = ReadRecord<LPR_4G_MSG>(0x3004);
  EXPECT_EQ(rec.useDefaultLogin, 1);
  EXPECT_EQ(rec.user[0], '\0');
}

TEST_F(ConfigPagesTest, EnterAndEscapeStayWithMessageBoxesAndDoNotClosePages) {
  SelectTab(CDlgBaseCfg::kTabNet);
  CDlgBaseSubNet& page = m_host.NetPage();
  ASSERT_TRUE(page.HasMessageHook());
  HWND port = page.GetDlgItem(IDC_NET_PORT);
  ::SetFocus(port);
  PressKey(port, VK_RETURN);
  PressKey(port, VK_ESCAPE);
  uitest::Pump(100);
  EXPECT_TRUE(page.IsWindowVisible());
  EXPECT_TRUE(m_host.IsWindowVisible());
  // The message box of an unchanged save closes with Enter while the page's
  // hook is on.
  {
    Boxes boxes(Boxes::Answer::EnterKey);
    uitest::Click(page.m_hWnd, IDC_NET_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"内容未修改！");
    EXPECT_FALSE(boxes.stuck) << "Enter closes the message box";
  }
  EXPECT_TRUE(page.IsWindowVisible());
}

}  // namespace
