// The control's device search dialog with a scripted delivery of found
// devices: one row per MAC in numeric address order, a clicked row fills
// the fields, the connect request carries the chosen address, and "取消"
// stores the manual address.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceInfo.h"
#include "DlgCntDevice.h"
#include "Messages.h"
#include "Settings.h"
#include "res/resource.h"
#include "operator_steps.h"
#include "shell_test_support.h"
#include "ui_test_support.h"

namespace {

using uitest::PumpUntil;
using uitest::ScopedInstallFolder;

struct Found {
  const char* ip;
  const char* mac;
  const char* mask = "255.255.255.0";
  const char* gateway = "192.168.1.1";
};

// A block as the search callback hands it over.
FOUND_DEVICE_ITEM* Block(const Found& f) {
  auto* item = static_cast<FOUND_DEVICE_ITEM*>(std::calloc(1, sizeof(FOUND_DEVICE_ITEM)));
  strncpy(item->info.ip, f.ip, sizeof(item->info.ip) - 1);
  strncpy(item->info.mac, f.mac, sizeof(item->info.mac) - 1);
  strncpy(item->info.mask, f.mask, sizeof(item->info.mask) - 1);
  strncpy(item->info.gateway, f.gateway, sizeof(item->info.gateway) - 1);
  item->info.dhcp = 1;
  return item;
}

// The search as the dialog sees it, without probes on any network: the
// test delivers the devices itself.
int g_searchesStarted = 0;
int g_searchesStopped = 0;
LPR_FIND_HANDLE JXLPR_CALL FakeStartFind(LPR_FindDeviceCallBack, void*) { return ++g_searchesStarted; }
int JXLPR_CALL FakeStopFind(LPR_FIND_HANDLE handle) {
  if (handle) ++g_searchesStopped;
  return handle ? 1 : 0;
}

// The network change as the dialog hands it to the library, without any
// datagram: the records it was given.
std::vector<LPR_DEVICE_NET_INFO> g_networkChanges;
int JXLPR_CALL FakeUpdateNetwork(const LPR_DEVICE_NET_INFO* info) {
  g_networkChanges.push_back(*info);
  return 1;
}

std::string FieldOf(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The address an IP address control shows; 0 when a part is blank.
DWORD ShownAddress(HWND field) {
  DWORD address = 0;
  return ::SendMessageW(field, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)) == 4 ? address : 0;
}

// Receives what the dialog posts to the main window.
class FakeMainWindow : public ui::Window {
 public:
  std::vector<std::string> requests;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg != WM_MAINWND_NOTIFY || wp != MAINWND_CONNECT_DEVICE) return false;
    auto* request = reinterpret_cast<LPR_DEVICE_NET_INFO*>(lp);
    requests.push_back(request ? std::string(request->ip, strnlen(request->ip, sizeof(request->ip))) : "<null>");
    FreeConnectRequest(request);
    result = 0;
    return true;
  }
};

class SearchDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_parent = uitest::CreateHostWindow(900, 600);
    ASSERT_TRUE(m_main.CreateEx(0, L"STATIC", L"", WS_CHILD, RECT{0, 0, 10, 10}, m_parent, 0));
    ::WritePrivateProfileStringW(L"Orvan", L"LastIP", L"192.168.1.77", m_folder.UserIni().c_str());
    m_dlg.SetMainWindow(m_main.m_hWnd);
    m_dlg.UseSearchFunctions(&FakeStartFind, &FakeStopFind);
    m_dlg.UseNetworkChangeFunction(&FakeUpdateNetwork);
    g_searchesStarted = g_searchesStopped = 0;
    g_networkChanges.clear();
    ASSERT_TRUE(m_dlg.Create(m_parent));
    ASSERT_TRUE(m_dlg.IsOpen());
  }
  void TearDown() override {
    m_dlg.DestroyWindow();
    m_main.DestroyWindow();
    ::DestroyWindow(m_parent);
  }
  void Deliver(const std::vector<Found>& found) {
    for (const Found& f : found)
      m_dlg.PostMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_DEVICE_FOUND, reinterpret_cast<LPARAM>(Block(f)));
    uitest::Pump(100);
  }
  // A click on row `row`, as the list reports it.
  void ClickRow(int row) {
    HWND list = m_dlg.GetDlgItem(IDC_LIST_FOUND_DEVICES);
    RECT rc{};
    ListView_GetItemRect(list, row, &rc, LVIR_LABEL);
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = IDC_LIST_FOUND_DEVICES;
    click.hdr.code = NM_CLICK;
    click.iItem = row;
    click.ptAction = POINT{rc.left + 2, (rc.top + rc.bottom) / 2};
    m_dlg.SendMessage(WM_NOTIFY, IDC_LIST_FOUND_DEVICES, reinterpret_cast<LPARAM>(&click));
  }
  // A search that finds `found` alone, and a click on its row.
  void SearchAndClick(const Found& found) {
    if (!m_dlg.IsSearching()) m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_FIND_DEVICES, BN_CLICKED), 0);
    Deliver({found});
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_FIND_DEVICES, BN_CLICKED), 0);  // stop
    ASSERT_EQ(m_dlg.RowCount(), 1);
    ClickRow(0);
  }
  std::vector<std::wstring> Rows() {
    std::vector<std::wstring> rows;
    for (int i = 0; i < m_dlg.RowCount(); ++i) rows.push_back(m_dlg.RowAddress(i));
    return rows;
  }

  ScopedInstallFolder m_folder;
  HWND m_parent = nullptr;
  FakeMainWindow m_main;
  DlgCntDevice m_dlg;
};

TEST_F(SearchDialogTest, OpensWithTheLastAddressAndEmptyFields) {
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_EDIT_MANUAL_IP), L"192.168.1.77");
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_EDIT_FOUND_MAC), L"");
  EXPECT_FALSE(::IsWindowEnabled(m_dlg.GetDlgItem(IDC_BTN_MODIFY_NETWORK)));
  EXPECT_FALSE(::IsWindowEnabled(m_dlg.GetDlgItem(IDC_COMBO_FOUND_DHCP)));
  EXPECT_EQ(m_dlg.RowCount(), 0);
}

TEST_F(SearchDialogTest, RowsAreOnePerMacInNumericAddressOrder) {
  struct Case {
    const char* what;
    std::vector<Found> delivery;
    std::vector<std::wstring> rows;
  } cases[] = {
      {"numeric order",
       {{"192.168.1.20", "MAC-A"}, {"192.168.1.3", "MAC-B"}, {"10.0.0.5", "MAC-C"}},
       {L"10.0.0.5", L"192.168.1.3", L"192.168.1.20"}},
      {"a second reply of a listed MAC",
       {{"192.168.1.3", "MAC-A"}, {"192.168.1.3", "MAC-A"}, {"192.168.1.3", "MAC-B"}},
       {L"192.168.1.3", L"192.168.1.3"}},
      {"a listed MAC at a new, smaller address",
       {{"192.168.1.30", "MAC-A"}, {"192.168.1.4", "MAC-A"}},
       {L"192.168.1.30"}},
      {"fewer than four parts go to the end",
       {{"192.168.1.3", "MAC-B"}, {"10.1.2", "MAC-A"}, {"10.0.0.1", "MAC-C"}},
       {L"10.0.0.1", L"192.168.1.3", L"10.1.2"}},
  };
  for (const Case& c : cases) {
    // The search button clears the list before its search.
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_FIND_DEVICES, BN_CLICKED), 0);
    EXPECT_EQ(m_dlg.RowCount(), 0) << c.what;
    Deliver(c.delivery);
    EXPECT_EQ(Rows(), c.rows) << c.what;
    for (int i = 0; i < m_dlg.RowCount(); ++i) EXPECT_NE(m_dlg.RowItem(i), nullptr) << c.what;
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_FIND_DEVICES, BN_CLICKED), 0);  // stop
    EXPECT_FALSE(m_dlg.IsSearching());
  }
  EXPECT_EQ(g_searchesStarted, 4);
  EXPECT_EQ(g_searchesStopped, 4) << "every search is stopped";
}

TEST_F(SearchDialogTest, AClickedRowFillsTheFieldsAndConnectAsksForThatAddress) {
  Deliver({{"192.168.1.20", "00:11:22:33:44:55"}, {"10.0.0.5", "00:11:22:33:44:66"}});
  ASSERT_EQ(m_dlg.RowCount(), 2);
  ClickRow(1);

  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_EDIT_MANUAL_IP), L"192.168.1.20");
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_EDIT_FOUND_MAC), L"00:11:22:33:44:55");
  EXPECT_EQ(::SendMessageW(m_dlg.GetDlgItem(IDC_COMBO_FOUND_DHCP), CB_GETCURSEL, 0, 0), 1);
  DWORD address = 0, gateway = 0, mask = 0;
  ::SendMessageW(m_dlg.GetDlgItem(IDC_IP_FOUND_ADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  ::SendMessageW(m_dlg.GetDlgItem(IDC_IP_FOUND_GATEWAY), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&gateway));
  ::SendMessageW(m_dlg.GetDlgItem(IDC_IP_FOUND_MASK), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&mask));
  EXPECT_EQ(address, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 20)));
  EXPECT_EQ(gateway, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 1, 1)));
  EXPECT_EQ(mask, static_cast<DWORD>(MAKEIPADDRESS(255, 255, 255, 0)));
  EXPECT_TRUE(::IsWindowEnabled(m_dlg.GetDlgItem(IDC_BTN_MODIFY_NETWORK)));

  // "连接" names the chosen address, not the connection the main window holds.
  m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_DEVICE, BN_CLICKED), 0);
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_BTN_CONNECT_DEVICE), L"连接中...");
  ASSERT_TRUE(PumpUntil([&] { return !m_main.requests.empty(); }));
  EXPECT_EQ(m_main.requests, std::vector<std::string>{"192.168.1.20"});

  // A failure report puts the caption back.
  uitest::ModalCloser closer(L"提示");
  m_dlg.SendMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CONNECT_FAILED, 0);
  ASSERT_EQ(closer.seen().size(), 1u);
  EXPECT_EQ(closer.seen()[0].text, L"连接失败！\r\n\r\n请重新操作.");
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_BTN_CONNECT_DEVICE), L"连接");
}

// The fields show what the camera reported, its texts read as decimal: a
// reply with "255.255.255.000" shows 255.255.255.0, and the change sends it.
// A field that shows no whole address (a text that is none) stops the
// change with a message: the camera is never told 0.0.0.0 in its place.
TEST_F(SearchDialogTest, NetworkChangeSendsTheAddressesTheCameraMeant) {
  struct Case {
    const char* what;
    Found found;
    DWORD address, mask, gateway;  // as the fields show them; 0 blank
    const wchar_t* manual;         // the manual address the click leaves
    bool sent;                     // the fields' texts go out
    const wchar_t* message;
  } cases[] = {
      {"plain texts",
       {"192.168.1.20", "00:11:22:33:44:01", "255.255.255.0", "192.168.1.1"},
       MAKEIPADDRESS(192, 168, 1, 20), MAKEIPADDRESS(255, 255, 255, 0), MAKEIPADDRESS(192, 168, 1, 1),
       L"192.168.1.20", true, L"修改网络参数请求已发送!"},
      {"leading zeros",
       {"192.168.001.020", "00:11:22:33:44:02", "255.255.255.000", "192.168.001.001"},
       MAKEIPADDRESS(192, 168, 1, 20), MAKEIPADDRESS(255, 255, 255, 0), MAKEIPADDRESS(192, 168, 1, 1),
       L"192.168.1.20", true, L"修改网络参数请求已发送!"},
      {"a mask that is no address",
       {"10.0.0.5", "00:11:22:33:44:03", "255.255.255", "10.0.0.1"},
       MAKEIPADDRESS(10, 0, 0, 5), 0, MAKEIPADDRESS(10, 0, 0, 1),
       L"10.0.0.5", false, L"子网掩码无效，未修改网络参数!"},
      {"an empty gateway",
       {"10.0.0.5", "00:11:22:33:44:04", "255.0.0.0", ""},
       MAKEIPADDRESS(10, 0, 0, 5), MAKEIPADDRESS(255, 0, 0, 0), 0,
       L"10.0.0.5", false, L"默认网关无效，未修改网络参数!"},
      {"an address out of range",
       {"10.0.0.256", "00:11:22:33:44:05", "255.0.0.0", "10.0.0.1"},
       0, MAKEIPADDRESS(255, 0, 0, 0), MAKEIPADDRESS(10, 0, 0, 1),
       L"10.0.0.256", false, L"IP地址无效，未修改网络参数!"},
  };
  HWND modify = m_dlg.GetDlgItem(IDC_BTN_MODIFY_NETWORK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(c.found));
    EXPECT_EQ(ShownAddress(m_dlg.GetDlgItem(IDC_IP_FOUND_ADDRESS)), c.address);
    EXPECT_EQ(ShownAddress(m_dlg.GetDlgItem(IDC_IP_FOUND_MASK)), c.mask);
    EXPECT_EQ(ShownAddress(m_dlg.GetDlgItem(IDC_IP_FOUND_GATEWAY)), c.gateway);
    EXPECT_EQ(m_dlg.GetDlgItemText(IDC_EDIT_MANUAL_IP), c.manual);
    if (c.found.ip == std::string("192.168.001.020") && !uitest::g_screenshotDir.empty()) {
      // A picture of the dialog with these fields, for a person to look at.
      m_dlg.ShowWindow(SW_SHOW);
      uitest::Pump(100);
      ::CreateDirectoryW(uitest::g_screenshotDir.c_str(), nullptr);
      EXPECT_TRUE(uitest::SavePng(uitest::CaptureWindow(m_dlg.m_hWnd), uitest::g_screenshotDir + L"\\search-dialog.png"));
    }
    ASSERT_TRUE(::IsWindowEnabled(modify));

    g_networkChanges.clear();
    uitest::ModalCloser closer(L"提示");
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_MODIFY_NETWORK, BN_CLICKED), 0);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, c.message);
    if (!c.sent) {
      EXPECT_TRUE(g_networkChanges.empty()) << "nothing goes out";
      EXPECT_TRUE(::IsWindowEnabled(modify)) << "the fields are kept";
      continue;
    }
    ASSERT_EQ(g_networkChanges.size(), 1u);
    const LPR_DEVICE_NET_INFO& sent = g_networkChanges[0];
    EXPECT_EQ(FieldOf(sent.ip, sizeof sent.ip), "192.168.1.20");
    EXPECT_EQ(FieldOf(sent.mask, sizeof sent.mask), "255.255.255.0");
    EXPECT_EQ(FieldOf(sent.gateway, sizeof sent.gateway), "192.168.1.1");
    EXPECT_EQ(FieldOf(sent.dns, sizeof sent.dns), "192.168.1.1");
    EXPECT_EQ(FieldOf(sent.mac, sizeof sent.mac), c.found.mac);
    EXPECT_EQ(sent.dhcp, 0);
    // The fields are reset and a new search runs; nothing is selected for
    // another change.
    EXPECT_EQ(m_dlg.GetDlgItemText(IDC_EDIT_MANUAL_IP), L"0.0.0.0");
    EXPECT_TRUE(m_dlg.IsSearching());
    EXPECT_FALSE(::IsWindowEnabled(modify));
  }
}

// The mask field is the operator's to type, like the address and the
// gateway: a mask the camera reported in a form that cannot be read shows
// blank and can be typed, so the change can go out. Moving the focus
// through the dialog never replaces a mask it shows with the classful one.
TEST_F(SearchDialogTest, TheMaskIsKeptOnFocusAndCanBeTyped) {
  struct Case {
    const char* what;
    Found found;
    DWORD shown;  // the mask the click shows; 0 blank
    DWORD typed;  // the mask the operator types; 0 none
    const char* sentMask;
  } cases[] = {
      {"a mask other than the classful one",
       {"10.1.2.3", "00:11:22:33:55:01", "255.255.255.0", "10.1.2.254"},
       MAKEIPADDRESS(255, 255, 255, 0), 0, "255.255.255.0"},
      {"a mask that cannot be read",
       {"10.1.2.3", "00:11:22:33:55:02", "255.255.255", "10.1.2.254"},
       0, MAKEIPADDRESS(255, 255, 0, 0), "255.255.0.0"},
  };
  m_dlg.ShowWindow(SW_SHOW);
  HWND mask = m_dlg.GetDlgItem(IDC_IP_FOUND_MASK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(c.found));
    EXPECT_EQ(ShownAddress(mask), c.shown);
    EXPECT_TRUE(::IsWindowEnabled(mask)) << "the operator can type the mask";
    const std::vector<HWND> stops = uitest::WalkFocus(m_dlg.m_hWnd);
    EXPECT_NE(std::find(stops.begin(), stops.end(), mask), stops.end()) << "the mask took the focus";
    if (c.typed) {
      ASSERT_TRUE(uitest::FocusControl(m_dlg.m_hWnd, mask));
      ::SendMessageW(mask, IPM_SETADDRESS, 0, c.typed);
    }
    g_networkChanges.clear();
    uitest::ModalCloser closer(L"提示");
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_MODIFY_NETWORK, BN_CLICKED), 0);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, L"修改网络参数请求已发送!");
    ASSERT_EQ(g_networkChanges.size(), 1u);
    const LPR_DEVICE_NET_INFO& sent = g_networkChanges[0];
    EXPECT_EQ(FieldOf(sent.ip, sizeof sent.ip), "10.1.2.3");
    EXPECT_EQ(FieldOf(sent.mask, sizeof sent.mask), c.sentMask);
    EXPECT_EQ(FieldOf(sent.gateway, sizeof sent.gateway), "10.1.2.254");
  }
}

// The library hands the address to the system's resolver, which reads a
// number with a leading zero as octal: "192.168.010.020" would connect to
// 192.168.8.16. Such a manual address is refused before any request.
TEST_F(SearchDialogTest, ConnectRefusesAnAddressTheResolverReadsOtherwise) {
  for (const wchar_t* address : {L"192.168.010.020", L"127.0.90.010", L"192.168.1", L"localhost"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(address)));
    m_dlg.SetDlgItemText(IDC_EDIT_MANUAL_IP, address);
    uitest::ModalCloser closer(L"提示");
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_DEVICE, BN_CLICKED), 0);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, L"设备IP格式不正确！");
    EXPECT_EQ(m_dlg.GetDlgItemText(IDC_BTN_CONNECT_DEVICE), L"连接");
  }
  // A lone 0 is a number like any other.
  m_dlg.SetDlgItemText(IDC_EDIT_MANUAL_IP, L"10.0.0.100");
  m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_DEVICE, BN_CLICKED), 0);
  ASSERT_TRUE(PumpUntil([&] { return !m_main.requests.empty(); }));
  EXPECT_EQ(m_main.requests, std::vector<std::string>{"10.0.0.100"}) << "only the dotted address is asked for";
}

// The main window forwards every connection failure while the dialog is
// open: only a connect of the dialog's own that is still waiting is told.
TEST_F(SearchDialogTest, OnlyItsOwnWaitingConnectHearsOfAFailure) {
  uitest::ModalCloser closer(L"提示");
  // A connection ends while the operator only searches.
  m_dlg.SendMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CONNECT_FAILED, 0);
  EXPECT_TRUE(closer.seen().empty());
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_BTN_CONNECT_DEVICE), L"连接");

  m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_DEVICE, BN_CLICKED), 0);
  ASSERT_TRUE(PumpUntil([&] { return !m_main.requests.empty(); }));
  m_dlg.SendMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CONNECT_FAILED, 0);
  ASSERT_EQ(closer.seen().size(), 1u);
  EXPECT_EQ(closer.seen()[0].text, L"连接失败！\r\n\r\n请重新操作.");
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_BTN_CONNECT_DEVICE), L"连接");
  // Its connect has had its answer: a later failure is not its own.
  m_dlg.SendMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CONNECT_FAILED, 0);
  EXPECT_EQ(closer.seen().size(), 1u);
}

TEST_F(SearchDialogTest, CancelStoresTheManualAddressAndClosesTheSearch) {
  m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_FIND_DEVICES, BN_CLICKED), 0);
  ASSERT_TRUE(m_dlg.IsSearching());
  Deliver({{"192.168.1.20", "A"}});
  ASSERT_EQ(m_dlg.RowCount(), 1);
  m_dlg.SetDlgItemText(IDC_EDIT_MANUAL_IP, L"192.168.1.99");
  m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CNTDEVICE_CANCEL, BN_CLICKED), 0);
  ASSERT_TRUE(PumpUntil([&] { return !m_dlg.IsOpen(); }));
  EXPECT_FALSE(m_dlg.IsSearching());
  EXPECT_EQ(g_searchesStopped, 1);
  EXPECT_EQ(m_dlg.RowCount(), 0);
  EXPECT_EQ(ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"192.168.1.99");
}

}  // namespace
