// The time, camera mode and storage pages against the simulated camera:
// each loads, changes one setting of each record it owns, saves, reloads
// and shows the new value; input out of range sends nothing; the time
// page's clock runs only while its tab is shown; one picture per page.
#include <shlobj.h>

#include "config_test_support.h"
#include "res/DevicePages.h"

namespace {

using namespace cfgtest;

// The tests seed and read camera records under the get codes, and count the camera's requests
// under the set codes. kGetCard and kFormatCard serve the storage page.
constexpr unsigned kGetClock = 0x4000, kSetClock = 0x4001, kGetNtp = 0x4002, kSetNtp = 0x4003;
constexpr unsigned kGetMode = 0x0F001100, kSetMode = 0x0F001101;
constexpr unsigned kGetCard = 0x6104, kFormatCard = 0x6103;

// Each test starts against the same seeded camera. The clock, NTP, mode and card records are
// stored before any tab is selected, so the first show of each page reads them.
class DevicePagesTest : public ConfigPagesTest {
 protected:
  void SetUp() override {
    ConfigPagesTest::SetUp();
    if (HasFatalFailure()) return;
    // Fields in the order year, month, day, hour, minute, second. The time test expects the camera
    // clock to show "2030-05-06" and "07:08:09".
    LPR_DEV_DATE_TIME clock{2030, 5, 6, 7, 8, 9};
    SetRecord(kGetClock, &clock, sizeof(clock));
    LPR_DEV_NTP_PARAM ntp{};
    ntp.enable = 1;
    strcpy(ntp.server, "ntp.lane.local");
    // The interval has both an hour part and a seconds part, so the page must split it across its
    // three lists rather than fill just one.
    ntp.interval = 3630;
    SetRecord(kGetNtp, &ntp, sizeof(ntp));
    LPR_MASTER_SLAVE_PARA mode{};
    mode.enable = 1;
    // isMaster is left at zero. The page must therefore show this camera as a slave, with the
    // master's address editable.
    mode.matchTimeout = 7;
    strcpy(mode.masterIp, "192.168.1.20");
    SetRecord(kGetMode, &mode, sizeof(mode));
    // The first value is the card state: 0 shows "运行正常", and 2 (used later) shows "未检测到TF卡". The
    // page lists the third value before the second: "1024 MB / 30436 MB".
    LPR_TF_CARD_INFO card{0, 30436, 1024};
    SetRecord(kGetCard, &card, sizeof(card));
  }
  // The posted page messages of a tab selection are handled.
  void SelectAndSettle(int index) {
    // Selecting a tab posts page messages rather than handling them at once. The 50 ms pump lets
    // the page read the camera before the test inspects it.
    SelectTab(index);
    uitest::Pump(50);
  }
  // CB_GETCURSEL gives CB_ERR (-1) when no item is selected. That is how an out-of-range value
  // from the camera shows up here.
  int ComboSel(const ui::Dialog& page, int id) {
    return static_cast<int>(::SendMessageW(page.GetDlgItem(id), CB_GETCURSEL, 0, 0));
  }
  void SetPicker(const ui::Dialog& page, int id, WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    // SYSTEMTIME's third member is wDayOfWeek, left 0, so the arguments map onto year, month, day,
    // hour, minute and second.
    SYSTEMTIME st{y, mo, 0, d, h, mi, s, 0};
    ASSERT_TRUE(::SendMessageW(page.GetDlgItem(id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
  }
};

// One test walks the whole time page: load, the hint when no way is chosen, the 2038 limit, a
// manual save, a save synced to the PC, NTP limits, a camera refusal, and a reload.
TEST_F(DevicePagesTest, TimePageShowsBothClocksSetsTheClockAndTheNtpClient) {
  SelectAndSettle(CDlgBaseCfg::kTabTime);
  CDlgBaseSubTime& page = m_host.TimePage();
  ASSERT_TRUE(page.IsWindowVisible());
  EXPECT_TRUE(page.IsClockRunning());
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_TIME_NTP_ENABLE), BST_CHECKED);
  EXPECT_EQ(Text(page, IDC_TIME_NTP_SERVER), L"ntp.lane.local");
  // 3630 s: 1 h 0 min 30 s.
  EXPECT_EQ(ComboSel(page, IDC_TIME_NTP_HOURS), 1);
  EXPECT_EQ(ComboSel(page, IDC_TIME_NTP_MINUTES), 0);
  EXPECT_EQ(ComboSel(page, IDC_TIME_NTP_SECONDS), 30);
  // The hours list has 24 entries (0..23) and the seconds list has 60. The minutes list is only
  // checked through its selection.
  EXPECT_EQ(::SendMessageW(page.GetDlgItem(IDC_TIME_NTP_HOURS), CB_GETCOUNT, 0, 0), 24);
  EXPECT_EQ(::SendMessageW(page.GetDlgItem(IDC_TIME_NTP_SECONDS), CB_GETCOUNT, 0, 0), 60);
  // The clock: the camera's and the PC's, twice a second.
  EXPECT_TRUE(PumpUntil([&] { return Text(page, IDC_TIME_CAM_DATE) == L"2030-05-06"; }));
  EXPECT_EQ(Text(page, IDC_TIME_CAM_TIME), L"07:08:09");
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t today[16];
  swprintf(today, 16, L"%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
  EXPECT_EQ(Text(page, IDC_TIME_PC_DATE), today);
  // Only the length (hh:mm:ss) of the PC time is checked, since a second may pass between the
  // page's tick and this read.
  EXPECT_EQ(Text(page, IDC_TIME_PC_TIME).size(), 8u);
  Screenshot(page.m_hWnd, L"config_time.png");

  // The request counters start here, so CommandRequests(kSetClock) below counts only this test's
  // saves.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  // No way chosen: the hint only.
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_TIME_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"手动设置？\r\n与本机时间同步？\r\n\r\n请选择一种设置方式"});
  }
  // A picked year beyond 2038 is refused without a status text.
  page.CheckDlgButton(IDC_TIME_MANUAL, BST_CHECKED);
  uitest::Click(page.m_hWnd, IDC_TIME_MANUAL);
  // Only the date picker's year is judged. The refused year comes from it, while the time picker
  // contributes just its hour, minute and second.
  SetPicker(page, IDC_TIME_PICK_DATE, 2039, 1, 1, 0, 0, 0);
  SetPicker(page, IDC_TIME_PICK_TIME, 2039, 1, 1, 12, 0, 0);
  // Cleared so the check after the refusal proves that no status line was written.
  g_main.status.clear();
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_TIME_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"警告"), std::vector<std::wstring>{L"摄像机最大可设置到2038年，当前操作无效！"});
  }
  EXPECT_TRUE(g_main.status.empty());
  EXPECT_EQ(CommandRequests(kSetClock), 0);

  // The last second the camera takes goes out: date from one picker, time
  // from the other.
  SetPicker(page, IDC_TIME_PICK_DATE, 2038, 12, 31, 1, 2, 3);
  SetPicker(page, IDC_TIME_PICK_TIME, 2000, 1, 1, 23, 59, 59);
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_TIME_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"设备时间设置成功！"});
  }
  ASSERT_FALSE(g_main.status.empty());
  EXPECT_EQ(g_main.status.back(), L"设备时间设置成功!");
  auto clock = ReadRecord<LPR_DEV_DATE_TIME>(kGetClock);
  EXPECT_EQ(clock.year, 2038);
  EXPECT_EQ(clock.month, 12);
  EXPECT_EQ(clock.day, 31);
  EXPECT_EQ(clock.hour, 23);
  EXPECT_EQ(clock.minute, 59);
  EXPECT_EQ(clock.second, 59);
  // The new value appears only after the clock timer reads the camera again.
  EXPECT_TRUE(PumpUntil([&] { return Text(page, IDC_TIME_CAM_DATE) == L"2038-12-31"; })) << "the clock shows it";

  // Synchronised with the PC: the PC's local time of the click.
  uitest::Click(page.m_hWnd, IDC_TIME_SYNC_PC);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_TIME_MANUAL), BST_UNCHECKED);
  // The PC time is taken just before the click. A send within two seconds after it passes: a click
  // at 10:00:00 allows 36000 to 36002 seconds into the day.
  SYSTEMTIME before;
  ::GetLocalTime(&before);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_TIME_SAVE, L"提示"), std::vector<std::wstring>{L"设备时间设置成功！"});
  clock = ReadRecord<LPR_DEV_DATE_TIME>(kGetClock);
  EXPECT_EQ(clock.year, before.wYear);
  EXPECT_EQ(clock.month, before.wMonth);
  const int sent = clock.hour * 3600 + clock.minute * 60 + clock.second;
  const int clicked = before.wHour * 3600 + before.wMinute * 60 + before.wSecond;
  EXPECT_GE(sent, clicked);
  EXPECT_LE(sent, clicked + 2);

  // NTP: a server of more than 63 bytes is refused; nothing is sent.
  page.SetDlgItemText(IDC_TIME_NTP_SERVER, std::wstring(64, L'n'));
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_TIME_NTP_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Texts(L"警告").size(), 1u);
  }
  EXPECT_EQ(CommandRequests(kSetNtp), 0);
  page.SetDlgItemText(IDC_TIME_NTP_SERVER, L"127.0.0.1");
  // Lists set to 0 h, index 2 and index 5. The saved interval is 0*3600 + 2*60 + 5 = 125 seconds.
  page.CheckDlgButton(IDC_TIME_NTP_ENABLE, BST_UNCHECKED);
  ::SendMessageW(page.GetDlgItem(IDC_TIME_NTP_HOURS), CB_SETCURSEL, 0, 0);
  ::SendMessageW(page.GetDlgItem(IDC_TIME_NTP_MINUTES), CB_SETCURSEL, 2, 0);
  ::SendMessageW(page.GetDlgItem(IDC_TIME_NTP_SECONDS), CB_SETCURSEL, 5, 0);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_TIME_NTP_SAVE, L"提示"), std::vector<std::wstring>{L"启用NTP服务器校准时间成功！"});
  EXPECT_EQ(g_main.status.back(), L"启用NTP服务器校准时间成功！");
  auto ntp = ReadRecord<LPR_DEV_NTP_PARAM>(kGetNtp);
  EXPECT_EQ(ntp.enable, 0);
  EXPECT_STREQ(ntp.server, "127.0.0.1");
  EXPECT_EQ(ntp.interval, 125);
  // The camera refusing the setting is reported as a failure.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x4003 wrong-command"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_TIME_NTP_SAVE, L"提示"), std::vector<std::wstring>{L"启用NTP服务器校准时间失败！"});
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");

  // Reloaded, the page shows what the camera holds.
  page.SetDlgItemText(IDC_TIME_NTP_SERVER, L"");
  // Leaving the tab and selecting it again makes the page read the camera anew.
  SelectAndSettle(CDlgBaseCfg::kTabNet);
  SelectAndSettle(CDlgBaseCfg::kTabTime);
  EXPECT_EQ(Text(page, IDC_TIME_NTP_SERVER), L"127.0.0.1");
  EXPECT_EQ(ComboSel(page, IDC_TIME_NTP_MINUTES), 2);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_TIME_NTP_ENABLE), BST_UNCHECKED);
}

// The clock timer must run only while the time tab is visible, whether another tab replaces it or
// the whole host is hidden.
TEST_F(DevicePagesTest, TimePageClockStopsWhenAnotherTabOrNoTabIsShown) {
  SelectAndSettle(CDlgBaseCfg::kTabTime);
  ASSERT_TRUE(m_host.TimePage().IsClockRunning());
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  // At twice a second, 1300 ms covers at least two timer ticks.
  uitest::Pump(1300);
  EXPECT_GE(CommandRequests(kGetClock), 2) << "the camera's clock is read twice a second";

  // First pass: another tab is selected. Second pass: the host is hidden and told so through
  // BASECFG_HIDE, as the main window does.
  for (int hide = 0; hide < 2; ++hide) {
    SelectAndSettle(CDlgBaseCfg::kTabTime);
    ASSERT_TRUE(m_host.TimePage().IsClockRunning());
    if (hide == 0) {
      SelectAndSettle(CDlgBaseCfg::kTabCameraMode);
    } else {
      m_host.ShowWindow(SW_HIDE);
      m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_HIDE, 0);
      uitest::Pump(50);
    }
    EXPECT_FALSE(m_host.TimePage().IsClockRunning()) << hide;
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    // 1100 ms is more than two tick periods, so even one stray tick would be counted.
    uitest::Pump(1100);
    EXPECT_EQ(CommandRequests(kGetClock), 0) << hide;
    // The host is shown again so the next pass and the final show start from a visible window.
    m_host.ShowWindow(SW_SHOW);
  }
  // Showing the host again selects the video tab: the clock stays off.
  m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&m_info));
  uitest::Pump(50);
  EXPECT_FALSE(m_host.TimePage().IsClockRunning());
}

// Camera mode page: loaded from the seeded record, saved with Enter, reloaded from odd values,
// then switched off.
TEST_F(DevicePagesTest, CameraModePageLoadsSavesWithEnterAndReloads) {
  SelectAndSettle(CDlgBaseCfg::kTabCameraMode);
  CDlgCameraMode& page = m_host.CameraModePage();
  ASSERT_TRUE(page.IsWindowVisible());
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_MODE_ENABLE), BST_CHECKED);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_MODE_MASTER), BST_UNCHECKED);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_MODE_SLAVE), BST_CHECKED);
  EXPECT_EQ(Text(page, IDC_MODE_TIMEOUT), L"7秒");
  // Ten entries. Item i stands for i+1 seconds: index 9 saves 10 below, and "7秒" is item 6.
  EXPECT_EQ(::SendMessageW(page.GetDlgItem(IDC_MODE_TIMEOUT), CB_GETCOUNT, 0, 0), 10);
  // Address reads the IP control's four octets.
  EXPECT_EQ(Address(page, IDC_MODE_MASTER_IP), L"192.168.1.20") << "the octets in their order";
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_MODE_MASTER_IP))) << "a slave edits the master's address";
  Screenshot(page.m_hWnd, L"config_camera_mode.png");

  // This camera becomes the master: the address is greyed out but still sent.
  page.CheckDlgButton(IDC_MODE_MASTER, BST_CHECKED);
  // The click makes the page handle the role change, which greys out the master address.
  uitest::Click(page.m_hWnd, IDC_MODE_MASTER);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_MODE_SLAVE), BST_UNCHECKED);
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_MODE_MASTER_IP)));
  ::SendMessageW(page.GetDlgItem(IDC_MODE_TIMEOUT), CB_SETCURSEL, 9, 0);
  // The default button's command, which the dialog manager sends for Enter, saves.
  {
    Boxes boxes;
    // WM_COMMAND with IDOK reaches the page exactly as Enter would. No control handle is needed.
    page.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"模式设置成功!"});
  }
  // Saving with IDOK must not close the page like a dialog's OK.
  EXPECT_TRUE(page.IsWindowVisible());
  EXPECT_EQ(g_main.status.back(), L"模式设置成功!");
  auto rec = ReadRecord<LPR_MASTER_SLAVE_PARA>(kGetMode);
  EXPECT_EQ(rec.enable, 1);
  EXPECT_EQ(rec.isMaster, 1);
  // Index 9 from the list is sent as 10 seconds.
  EXPECT_EQ(rec.matchTimeout, 10);
  EXPECT_STREQ(rec.masterIp, "192.168.1.20");

  // The camera reporting a time-out outside 1..10 and an address that is not
  // one: the list shows no item (the time-out goes back as read), the
  // address shows all ones.
  rec.matchTimeout = 11;
  // The buffer is cleared first so none of the old address's characters remain past the new
  // string.
  std::memset(rec.masterIp, 0, sizeof(rec.masterIp));
  strcpy(rec.masterIp, "master");
  // The altered record takes effect only once the page reads again, hence the tab switch below.
  SetRecord(kGetMode, &rec, sizeof(rec));
  SelectAndSettle(CDlgBaseCfg::kTabStorage);
  SelectAndSettle(CDlgBaseCfg::kTabCameraMode);
  EXPECT_EQ(Text(page, IDC_MODE_TIMEOUT), L"");
  EXPECT_EQ(Address(page, IDC_MODE_MASTER_IP), L"255.255.255.255");
  // The role saved earlier (master) is still read back correctly alongside the bad fields.
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_MODE_MASTER), BST_CHECKED);

  // The mode switched off: everything zero but the address "0.0.0.0",
  // whatever the other controls show.
  page.CheckDlgButton(IDC_MODE_ENABLE, BST_UNCHECKED);
  // The click lets the page grey out the role and time-out controls once the mode is off.
  uitest::Click(page.m_hWnd, IDC_MODE_ENABLE);
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_MODE_MASTER)));
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_MODE_TIMEOUT)));
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDOK, L"提示"), std::vector<std::wstring>{L"模式设置成功!"});
  rec = ReadRecord<LPR_MASTER_SLAVE_PARA>(kGetMode);
  EXPECT_EQ(rec.enable, 0);
  EXPECT_EQ(rec.isMaster, 0);
  EXPECT_EQ(rec.matchTimeout, 0);
  EXPECT_STREQ(rec.masterIp, "0.0.0.0");
  // Reloaded with the mode off: the role read (master 0: a slave) shown
  // greyed out, the address blank.
  SelectAndSettle(CDlgBaseCfg::kTabStorage);
  SelectAndSettle(CDlgBaseCfg::kTabCameraMode);
  // A zero isMaster reads as a slave.
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_MODE_MASTER), BST_UNCHECKED);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_MODE_SLAVE), BST_CHECKED);
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_MODE_SLAVE)));
  Screenshot(page.m_hWnd, L"config_camera_mode_off.png");
  EXPECT_EQ(Address(page, IDC_MODE_MASTER_IP), L"");
}

// Both pages' reads fail: NTP through kGetNtp and the mode through kGetMode. Each page must then
// refuse to save, so it never overwrites a record it did not load.
TEST_F(DevicePagesTest, TimeAndCameraModePagesSaveNothingTheyCouldNotRead) {
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x4002 wrong-command"), "OK");
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x0f001100 wrong-command"), "OK");
  SelectAndSettle(CDlgBaseCfg::kTabTime);
  EXPECT_FALSE(m_host.TimePage().HasRead());
  EXPECT_TRUE(m_host.TimePage().IsClockRunning()) << "the clock starts whatever the read gave";
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  // Requests are counted from the clear above, so the two zero counts cover both refused saves.
  EXPECT_EQ(ClickForTexts(m_host.TimePage().m_hWnd, IDC_TIME_NTP_SAVE, L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
  SelectAndSettle(CDlgBaseCfg::kTabCameraMode);
  EXPECT_EQ(ClickForTexts(m_host.CameraModePage().m_hWnd, IDOK, L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
  EXPECT_EQ(CommandRequests(kSetNtp), 0);
  EXPECT_EQ(CommandRequests(kSetMode), 0);
}

// Storage page: card state and usage, today's picture folders, formatting with each camera answer,
// a missing card, and changes of the picture root.
TEST_F(DevicePagesTest, StoragePageShowsTheCardFormatsItAndKeepsThePictureRoot) {
  const std::wstring root = m_folder.path() + L"pictures";
  g_strPictureRoot = root;
  SelectAndSettle(CDlgBaseCfg::kTabStorage);
  CDlgBaseSubStorage& page = m_host.StoragePage();
  ASSERT_TRUE(page.IsWindowVisible());
  // The page holds a message hook only while shown. The video test checks that the hook is dropped
  // on hide.
  EXPECT_TRUE(page.HasMessageHook());
  EXPECT_EQ(Text(page, IDC_STORE_DEVICE), L"SD卡");
  EXPECT_EQ(Text(page, IDC_STORE_STATE), L"运行正常");
  EXPECT_EQ(Text(page, IDC_STORE_USAGE), L"1024 MB / 30436 MB");
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_STORE_FORMAT)));
  EXPECT_EQ(Text(page, IDC_STORE_ROOT), root);
  // Today's three folders lie directly under the root and exist.
  SYSTEMTIME today;
  ::GetLocalTime(&today);
  wchar_t date[16];
  swprintf(date, 16, L"%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
  // Day folders are named yyyymmdd under the root. The trailing backslash lets each subfolder name
  // be appended directly.
  const std::wstring day = root + L"\\" + date + L"\\";
  EXPECT_EQ(Text(page, IDC_STORE_AUTO_DIR), day + L"虚拟线圈");
  EXPECT_EQ(Text(page, IDC_STORE_TRIGGER_DIR), day + L"手动触发");
  EXPECT_EQ(Text(page, IDC_STORE_SNAPSHOT_DIR), day + L"手动抓图");
  for (const wchar_t* name : {L"虚拟线圈", L"手动触发", L"手动抓图"}) EXPECT_TRUE(IsDirectory(day + name)) << name;
  Screenshot(page.m_hWnd, L"config_storage.png");

  // Formatting: cancelled sends nothing; then each answer of the camera.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  {
    Boxes boxes(Boxes::Answer::Command, L"提示");
    uitest::Click(page.m_hWnd, IDC_STORE_FORMAT);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"确定格式化TF卡？"});
  }
  EXPECT_EQ(CommandRequests(kFormatCard), 0);
  // fault is a command for the simulated camera, empty for a normal answer. Statuses 1 and 2 have
  // their own messages, and status 7 falls to the generic failure text.
  struct Answer {
    const char* fault;  // "" for the camera's normal answer
    const wchar_t* caption;
    const wchar_t* text;
  } answers[] = {
      {"", L"提示", L"格式化TF卡成功！"},
      {"FAULT command 0x6103 status 1", L"警告", L"格式化失败,设备正忙！"},
      {"FAULT command 0x6103 status 2", L"警告", L"格式化失败,没找到TF卡！"},
      {"FAULT command 0x6103 status 7", L"警告", L"格式化失败！"},
  };
  for (const Answer& a : answers) {
    // Cleared before each case so a fault from the previous answer cannot carry over.
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
    if (*a.fault) {
      ASSERT_EQ(m_camera.Cmd(a.fault), "OK");
    }
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_STORE_FORMAT);
    // Two boxes per format: the confirmation first, then the result in seen[1].
    ASSERT_EQ(boxes.seen.size(), 2u) << a.fault;
    EXPECT_EQ(boxes.seen[1].caption, a.caption) << a.fault;
    EXPECT_EQ(boxes.seen[1].text, a.text) << a.fault;
    EXPECT_EQ(g_main.status.back(), a.text) << a.fault;
  }
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  // Four formats were sent, one per table row. The cancelled first click sent none.
  EXPECT_EQ(CommandRequests(kFormatCard), 4);

  // No card: its state, and formatting greyed out.
  LPR_TF_CARD_INFO card{2, 0, 0};
  SetRecord(kGetCard, &card, sizeof(card));
  SelectAndSettle(CDlgBaseCfg::kTabNet);
  SelectAndSettle(CDlgBaseCfg::kTabStorage);
  EXPECT_EQ(Text(page, IDC_STORE_STATE), L"未检测到TF卡");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_STORE_FORMAT)));

  // A new root: kept as SavePath, today's folders under it, the live page's root.
  const std::wstring other = m_folder.path() + L"archive\\lane 2";
  // One call updates the global root, the SavePath key in the user's ini, the field and the day
  // folders.
  page.SetPictureRoot(other);
  EXPECT_EQ(g_strPictureRoot, other);
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeySavePath), other);
  EXPECT_EQ(Text(page, IDC_STORE_ROOT), other);
  for (const wchar_t* name : {L"虚拟线圈", L"手动触发", L"手动抓图"})
    EXPECT_TRUE(IsDirectory(other + L"\\" + date + L"\\" + name)) << name;

  // A root on a drive that does not exist: one message per folder.
  {
    Boxes boxes;
    // The drive does not exist, so the root and each of the three subfolders fail. Each message
    // starts with the root path.
    page.SetPictureRoot(L"Q:\\nowhere");
    ASSERT_EQ(boxes.seen.size(), 4u);
    EXPECT_EQ(boxes.seen[0].text, L"目录创建失败：Q:\\nowhere");
    for (const auto& box : boxes.seen) EXPECT_EQ(box.text.rfind(L"目录创建失败：Q:\\nowhere", 0), 0u) << box.text;
  }
  // No root at all: no folder at the top of the drive, no message.
  g_strPictureRoot.clear();
  {
    Boxes boxes;
    SelectAndSettle(CDlgBaseCfg::kTabNet);
    SelectAndSettle(CDlgBaseCfg::kTabStorage);
    EXPECT_TRUE(boxes.seen.empty());
  }
  EXPECT_EQ(Text(page, IDC_STORE_AUTO_DIR), L"");
}

}  // namespace

namespace {

using namespace cfgtest;

// Get and set codes of the video sub-pages. Get codes name the seeded records; set codes count the
// saves.
constexpr unsigned kGetExpGain = 0x5000, kGetImgBase = 0x5002, kGetOsd = 0x5006, kSetOsd = 0x5007;
constexpr unsigned kGetBlcSwitch = 0x5008, kGetEncode = 0x500A, kSetEncode = 0x500B;
constexpr unsigned kGetBlcValues = 0x500E, kSetBlcValues = 0x500F, kGetBlcWindow = 0x5010, kSetBlcWindow = 0x5011;
constexpr unsigned kSetExpGain = 0x5001;

class VideoPagesTest : public ConfigPagesTest {
 protected:
  // The pump handles the first show of the video tab before the records exist, so each test calls
  // ShowFor to read the seeded values.
  void SetUp() override {
    ConfigPagesTest::SetUp();
    if (HasFatalFailure()) return;
    uitest::Pump(50);  // the video tab's first show
    // The image test maps these as gain mode 1 (manual), automatic gain 40, manual gain 60,
    // shutter 0 (automatic), automatic exposure 8000 and manual exposure 2000.
    LPR_EXP_GAIN exp{1, 40, 60, 0, 8000, 2000};
    SetRecord(kGetExpGain, &exp, sizeof(exp));
    // The image test checks the second value on the contrast trackbar and the fourth in the
    // sharpness text.
    LPR_IMG_BASE base{61, 62, 63, 64};
    SetRecord(kGetImgBase, &base, sizeof(base));
    int32_t blc = 1;
    SetRecord(kGetBlcSwitch, &blc, sizeof(blc));
    // Ambient brightness 90 and target 15 are checked; the middle value is not.
    LPR_BLC_PARA values{90, 150, 15};
    SetRecord(kGetBlcValues, &values, sizeof(values));
    // A window from 06:05 to 18:30. The page shows each part with two digits.
    LPR_BLC_TIME_PARA window{6, 5, 18, 30};
    SetRecord(kGetBlcWindow, &window, sizeof(window));
    LPR_OSD_PARAM osd{};
    osd.showDate = 1;
    osd.dateFormat = 7;  // none of the three: shown as the first
    osd.dateX = 30;
    osd.dateY = 40;
    osd.timeFormat = 1;
    osd.timeX = 200;
    osd.timeY = 40;
    osd.showText = 1;
    osd.textX = 300;
    osd.textY = 80;
    strcpy(osd.text, "\xC8\xEB\xBF\xDA" "1");  // "入口1" in GBK
    SetRecord(kGetOsd, &osd, sizeof(osd));
    // Resolution 4 shows "1920*1080" and frame rate 20 shows "20". The encoding test reads this
    // record back after its save.
    LPR_ENCODE_PARAMETER enc{4, 20, 2, 0, 2048, 5};
    SetRecord(kGetEncode, &enc, sizeof(enc));
  }
  // Shows the host as the main window does, for a camera of `model`.
  void ShowFor(const char* model) {
    // The buffer is zeroed so no bytes of a longer earlier model remain past the new terminator.
    std::memset(m_info.modelName, 0, sizeof(m_info.modelName));
    strcpy(m_info.modelName, model);
    // BASECFG_SHOW carries the device info. The host picks the video sub-tabs from its model name.
    m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_SHOW, reinterpret_cast<LPARAM>(&m_info));
    uitest::Pump(50);
  }
  // TabCtrl_SetCurSel raises no TCN_SELCHANGE, so the notification the tab control would send is
  // sent by hand.
  void SelectSubTab(int index) {
    HWND tab = m_host.VideoPage().GetDlgItem(IDC_VIDEO_TABS);
    TabCtrl_SetCurSel(tab, index);
    NMHDR nm{tab, IDC_VIDEO_TABS, static_cast<UINT>(TCN_SELCHANGE)};
    m_host.VideoPage().SendMessage(WM_NOTIFY, IDC_VIDEO_TABS, reinterpret_cast<LPARAM>(&nm));
  }
  // Labels are read up to 31 characters, more than any sub-tab label here.
  std::vector<std::wstring> SubTabLabels() {
    HWND tab = m_host.VideoPage().GetDlgItem(IDC_VIDEO_TABS);
    std::vector<std::wstring> out;
    for (int i = 0; i < TabCtrl_GetItemCount(tab); ++i) {
      wchar_t text[32] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 32;
      TabCtrl_GetItem(tab, i, &item);
      out.push_back(text);
    }
    return out;
  }
  int ComboSel(const ui::Dialog& page, int id) {
    return static_cast<int>(::SendMessageW(page.GetDlgItem(id), CB_GETCURSEL, 0, 0));
  }
};

// Each model gives a different set of sub-tabs. An unknown model and an empty one give none, and
// then no sub-page is shown or reads the camera.
TEST_F(VideoPagesTest, SubTabsFollowTheModelAndTheVideoGoesToTheTabsWindow) {
  struct Case {
    const char* model;
    std::vector<std::wstring> labels;
    bool imageShown, osdShown;
  } cases[] = {
      {"R9040A", {L"图像配置", L"OSD", L"编码参数"}, true, false},
      {"R9060D", {L"图像配置", L"OSD", L"编码参数"}, true, false},
      {"R9040D", {L"OSD", L"编码参数"}, false, true},
      {"R9040AX", {}, false, false},
      {"", {}, false, false},
  };
  CDlgBaseSubVideo& video = m_host.VideoPage();
  for (const Case& c : cases) {
    // Cleared per case so each read count below belongs to that show alone.
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    ShowFor(c.model);
    EXPECT_TRUE(video.IsWindowVisible()) << c.model;
    EXPECT_EQ(SubTabLabels(), c.labels) << c.model;
    EXPECT_EQ(video.ImagePage().IsWindowVisible() != FALSE, c.imageShown) << c.model;
    EXPECT_EQ(video.OsdPage().IsWindowVisible() != FALSE, c.osdShown) << c.model;
    // The encoding page appears only when its sub-tab is selected, never on the host's show.
    EXPECT_FALSE(video.EncodePage().IsWindowVisible()) << c.model;
    // Only the shown page reads the camera: "R9040D" never reads its image settings.
    EXPECT_EQ(CommandRequests(kGetExpGain), c.imageShown ? 1 : 0) << c.model;
    EXPECT_EQ(CommandRequests(kGetOsd), c.osdShown ? 1 : 0) << c.model;
  }
  // Another tab and back: hidden, the sub-page holds no hook; shown again,
  // the image page reloads.
  ShowFor("R9040A");
  Screenshot(video.m_hWnd, L"config_video_image.png");
  ASSERT_TRUE(video.ImagePage().HasMessageHook());
  SelectTab(CDlgBaseCfg::kTabNet);
  EXPECT_FALSE(video.ImagePage().HasMessageHook());
  // With the image page hidden, one system hook is left active, the count the test requires.
  EXPECT_EQ(ui::ThreadHook::ActiveSystemHooks(), 1);
  SelectTab(CDlgBaseCfg::kTabVideo);
  uitest::Pump(50);
  EXPECT_TRUE(video.ImagePage().IsWindowVisible());
}

// The display window must be attached both when the host is shown and when the video tab is
// selected again.
TEST_F(VideoPagesTest, TheConnectionsVideoIsDrawnInTheVideoTabsWindow) {
  // A connection with video: attaching a window it already draws into
  // answers 0, another window 1.
  const int video = JxLPRClient_OpenEx_Type(kAddress, LPR_RTSP_PORT_MAIN, "admin", "123456", 0);
  ASSERT_GT(video, 0);
  m_info.handle = video;
  ShowFor("R9040A");
  HWND display = m_host.VideoPage().DisplayWindow();
  ASSERT_TRUE(display);
  EXPECT_EQ(JxLPRClient_SetDisPlayWnd(video, display), 0) << "the show code attached it";
  // The attach is moved to the main window, so the reselection below must attach the display again
  // for the call to answer 0.
  EXPECT_EQ(JxLPRClient_SetDisPlayWnd(video, m_mainWnd), 1);
  // Selecting the video tab again attaches it again.
  SelectTab(CDlgBaseCfg::kTabTime);
  SelectTab(CDlgBaseCfg::kTabVideo);
  EXPECT_EQ(JxLPRClient_SetDisPlayWnd(video, display), 0);
  // The fixture's handle goes back before hiding, so the host and teardown use that connection.
  // The video connection is then stopped.
  m_info.handle = m_handle;
  m_host.SendMessage(WM_BASECFG_PAGE, BASECFG_HIDE, 0);
  JxLPRClient_Stop(video);
}

// Image page: each of its records loaded, changed, saved and reloaded, plus the limits and the
// defaults.
TEST_F(VideoPagesTest, ImagePageLoadsChangesSavesAndReloadsEachRecord) {
  ShowFor("R9040A");
  CDlgBaseSubImg& page = m_host.VideoPage().ImagePage();
  ASSERT_TRUE(page.IsWindowVisible());
  // Exposure and gain: manual gain, automatic shutter.
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_IMG_GAIN_MANUAL), BST_CHECKED);
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_IMG_SHUTTER_AUTO), BST_CHECKED);
  EXPECT_EQ(Text(page, IDC_IMG_AUTO_GAIN), L"40");
  EXPECT_EQ(Text(page, IDC_IMG_MANUAL_GAIN), L"60");
  EXPECT_EQ(Text(page, IDC_IMG_AUTO_EXPOSURE), L"8000");
  EXPECT_EQ(Text(page, IDC_IMG_MANUAL_EXPOSURE), L"2000");
  // Picture basics on the trackbars and in their texts.
  EXPECT_EQ(::SendMessageW(page.GetDlgItem(IDC_IMG_CONTRAST), TBM_GETPOS, 0, 0), 62);
  EXPECT_EQ(Text(page, IDC_IMG_SHARPNESS_TEXT), L"64");
  // Strong light on: its values and window editable, the exposure save greyed out.
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_IMG_BLC_ENABLE), BST_CHECKED);
  // While strong-light suppression is on, the exposure save is greyed out.
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_IMG_EXP_SAVE)));
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_IMG_BLC_SAVE)));
  EXPECT_EQ(Text(page, IDC_IMG_AMBIENT), L"90");
  EXPECT_EQ(Text(page, IDC_IMG_TARGET), L"15");
  EXPECT_EQ(Text(page, IDC_IMG_START_HOUR), L"06");
  EXPECT_EQ(Text(page, IDC_IMG_START_MINUTE), L"05");
  EXPECT_EQ(Text(page, IDC_IMG_END_MINUTE), L"30");
  Screenshot(page.m_hWnd, L"config_image.png");

  // Strong light off, sent at once: the exposure save comes back.
  page.CheckDlgButton(IDC_IMG_BLC_ENABLE, BST_UNCHECKED);
  // Toggling the switch sends kGetBlcSwitch's record at once. There is no separate save.
  uitest::Click(page.m_hWnd, IDC_IMG_BLC_ENABLE);
  EXPECT_EQ(g_main.status.back(), L"强光抑制设置成功!");
  EXPECT_EQ(ReadRecord<int32_t>(kGetBlcSwitch), 0);
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_IMG_EXP_SAVE)));
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_IMG_AMBIENT)));

  // Exposure and gain: 101 refused and left as typed; then saved.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  // One past the automatic gain maximum of 100.
  page.SetDlgItemText(IDC_IMG_AUTO_GAIN, L"101");
  {
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_IMG_EXP_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text,
              L"设置失败！\r\n\r\n自动模式最大增益值范围0-100, 默认46.\r\n\r\n请按照要求设置！");
  }
  EXPECT_EQ(Text(page, IDC_IMG_AUTO_GAIN), L"101");
  EXPECT_EQ(CommandRequests(kSetExpGain), 0);
  page.SetDlgItemText(IDC_IMG_AUTO_GAIN, L"33");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_IMG_EXP_SAVE, L"提示"), std::vector<std::wstring>{L"参数设置成功！"});
  auto exp = ReadRecord<LPR_EXP_GAIN>(kGetExpGain);
  EXPECT_EQ(exp.autoMaxGain, 33);
  // Fields not edited keep the values read: gain mode 1 and manual exposure 2000.
  EXPECT_EQ(exp.gainMode, 1);
  EXPECT_EQ(exp.manualExposure, 2000);

  // Picture basics: a trackbar moved shows its value and is saved.
  ::SendMessageW(page.GetDlgItem(IDC_IMG_BRIGHTNESS), TBM_SETPOS, TRUE, 77);
  // A trackbar reports to its parent with WM_HSCROLL, a scroll code and its handle. Setting the
  // position alone notifies no one.
  page.SendMessage(WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(page.GetDlgItem(IDC_IMG_BRIGHTNESS)));
  EXPECT_EQ(Text(page, IDC_IMG_BRIGHTNESS_TEXT), L"77");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_IMG_BASE_SAVE, L"提示"), std::vector<std::wstring>{L"图像基本参数设置成功！"});
  EXPECT_EQ(ReadRecord<LPR_IMG_BASE>(kGetImgBase).brightness, 77);

  // Strong light on again; a window ending before it starts sends neither
  // record, a good one sends both.
  page.CheckDlgButton(IDC_IMG_BLC_ENABLE, BST_CHECKED);
  uitest::Click(page.m_hWnd, IDC_IMG_BLC_ENABLE);
  // The start is 08:30 and the end 08:15, so the window ends before it starts.
  page.SetDlgItemText(IDC_IMG_START_HOUR, L"08");
  page.SetDlgItemText(IDC_IMG_START_MINUTE, L"30");
  page.SetDlgItemText(IDC_IMG_END_HOUR, L"08");
  page.SetDlgItemText(IDC_IMG_END_MINUTE, L"15");
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_IMG_BLC_SAVE, L"提示"), std::vector<std::wstring>{L"开始时间值不能大于结束时间值"});
  EXPECT_EQ(CommandRequests(kSetBlcValues) + CommandRequests(kSetBlcWindow), 0);
  // Single digits are accepted and shown padded as "09" after the save.
  page.SetDlgItemText(IDC_IMG_END_HOUR, L"9");
  page.SetDlgItemText(IDC_IMG_END_MINUTE, L"5");
  page.SetDlgItemText(IDC_IMG_AMBIENT, L"70");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_IMG_BLC_SAVE, L"提示"), std::vector<std::wstring>{L"强光抑制参数设置成功！"});
  EXPECT_EQ(Text(page, IDC_IMG_END_HOUR), L"09");
  EXPECT_EQ(ReadRecord<LPR_BLC_PARA>(kGetBlcValues).ambientBrightness, 70);
  auto window = ReadRecord<LPR_BLC_TIME_PARA>(kGetBlcWindow);
  EXPECT_EQ(window.startHour, 8);
  EXPECT_EQ(window.endHour, 9);
  EXPECT_EQ(window.endMinute, 5);
  // The values or the window refused by the camera: the save is not a success.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x5011 wrong-command"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_IMG_BLC_SAVE, L"提示"), std::vector<std::wstring>{L"强光抑制参数设置失败！"});
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  // Each of the two set requests, refused on its own, must also fail the whole save.
  for (unsigned set : {kSetBlcValues, kSetBlcWindow})
    ASSERT_NO_FATAL_FAILURE(ExpectRefusedCallFailsTheSave(page.m_hWnd, IDC_IMG_BLC_SAVE, set));

  // Reloaded, the page shows what the camera holds.
  page.SetDlgItemText(IDC_IMG_AUTO_GAIN, L"");
  SelectSubTab(1);
  SelectSubTab(0);
  EXPECT_EQ(Text(page, IDC_IMG_AUTO_GAIN), L"33");
  EXPECT_EQ(Text(page, IDC_IMG_BRIGHTNESS_TEXT), L"77");
  EXPECT_EQ(Text(page, IDC_IMG_AMBIENT), L"70");
  EXPECT_EQ(Text(page, IDC_IMG_END_MINUTE), L"05");

  // Restore defaults fill the controls only.
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  // Defaults: automatic gain 12, manual exposure 5000, contrast 30, automatic gain mode. No set
  // request follows.
  uitest::Click(page.m_hWnd, IDC_IMG_DEFAULTS);
  EXPECT_EQ(Text(page, IDC_IMG_AUTO_GAIN), L"12");
  EXPECT_EQ(Text(page, IDC_IMG_MANUAL_EXPOSURE), L"5000");
  EXPECT_EQ(Text(page, IDC_IMG_CONTRAST_TEXT), L"30");
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_IMG_GAIN_AUTO), BST_CHECKED);
  EXPECT_EQ(CommandRequests(kSetExpGain), 0);
}

// OSD page: the seeded record shown, each bad field refused with its message, a save, defaults,
// and a reload.
TEST_F(VideoPagesTest, OsdPageLoadsRefusesBadInputSavesAndReloads) {
  ShowFor("R9040D");
  CDlgBaseSubOsd& page = m_host.VideoPage().OsdPage();
  ASSERT_TRUE(page.IsWindowVisible());
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_OSD_SHOW_DATE), BST_CHECKED);
  EXPECT_EQ(Text(page, IDC_OSD_DATE_FORMAT), L"") << "format 7 shows no item";
  EXPECT_EQ(Text(page, IDC_OSD_TIME_FORMAT), L"24Hrs");
  EXPECT_EQ(Text(page, IDC_OSD_DATE_X), L"30");
  EXPECT_EQ(Text(page, IDC_OSD_TIME_X), L"200");
  EXPECT_EQ(Text(page, IDC_OSD_TEXT), L"入口1");
  EXPECT_EQ(Text(page, IDC_OSD_TEXT_Y), L"80");
  Screenshot(page.m_hWnd, L"config_osd.png");

  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  // Out-of-range numbers get a hint under "提示", while text that is not a number gets a warning
  // under "警告". The limits differ per field.
  struct Refused {
    int id;
    const wchar_t* text;
    const wchar_t* caption;
    const wchar_t* message;
  } refused[] = {
      {IDC_OSD_DATE_X, L"5", L"提示", L"设置失败！\r\n\r\nX取值范围10-1000, 默认20！"},
      {IDC_OSD_DATE_X, L"abc", L"警告", L"输入有误，请重新输入！"},
      {IDC_OSD_TEXT_X, L"1001", L"提示", L"设置失败！\r\n\r\nX取值范围10-1000, 默认300！"},
      {IDC_OSD_TEXT, L"车车车车车车车车车车车车车车车车车车车车车车车车车车车车车车", L"提示", L"输入最大字符数目已超过范围！"},
  };
  for (const Refused& r : refused) {
    // Each field is put back after its case so only one bad value is tried at a time.
    const std::wstring before = Text(page, r.id);
    page.SetDlgItemText(r.id, r.text);
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDC_OSD_SAVE);
    ASSERT_EQ(boxes.seen.size(), 1u) << r.message;
    EXPECT_EQ(boxes.seen[0].caption, r.caption);
    EXPECT_EQ(boxes.seen[0].text, r.message);
    EXPECT_EQ(Text(page, r.id), r.text) << "the refused field keeps what was typed";
    page.SetDlgItemText(r.id, before);
  }
  // None of the four refusals sent the OSD record.
  EXPECT_EQ(CommandRequests(kSetOsd), 0);

  page.SetDlgItemText(IDC_OSD_DATE_X, L"50");
  // 29 characters are accepted where 30 were refused. Stored at two bytes each, they make the 58
  // bytes checked below.
  page.SetDlgItemText(IDC_OSD_TEXT, std::wstring(29, L'车'));
  ::SendMessageW(page.GetDlgItem(IDC_OSD_DATE_FORMAT), CB_SETCURSEL, 2, 0);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDC_OSD_SAVE, L"提示"), std::vector<std::wstring>{L"OSD参数设置成功！"});
  EXPECT_EQ(g_main.status.back(), L"OSD参数设置成功!");
  auto osd = ReadRecord<LPR_OSD_PARAM>(kGetOsd);
  EXPECT_EQ(osd.dateX, 50);
  EXPECT_EQ(osd.dateFormat, 2);
  // Not edited, so the text's X stays at the 300 that was read.
  EXPECT_EQ(osd.textX, 300);
  EXPECT_EQ(strnlen(osd.text, sizeof(osd.text)), 58u);

  // Restore defaults fill the controls only; reloading shows the camera's.
  uitest::Click(page.m_hWnd, IDC_OSD_RESTORE);
  EXPECT_EQ(Text(page, IDC_OSD_TEXT_X), L"20");
  EXPECT_EQ(Text(page, IDC_OSD_TEXT_Y), L"60");
  EXPECT_EQ(page.IsDlgButtonChecked(IDC_OSD_SHOW_TEXT), BST_UNCHECKED);
  SelectSubTab(1);
  SelectSubTab(0);
  EXPECT_EQ(Text(page, IDC_OSD_DATE_X), L"50");
  EXPECT_EQ(Text(page, IDC_OSD_DATE_FORMAT), L"DD/MM/YYYY");
  EXPECT_EQ(Text(page, IDC_OSD_TEXT), std::wstring(29, L'车'));
}

// Encoding page: codec and frame rate fixed, the rate control switching which of bit rate or
// quality is editable, bit rate limits, camera failure and cancel.
TEST_F(VideoPagesTest, EncodingPageShowsH264ChecksTheBitRateSavesAndReloads) {
  ShowFor("R9040A");
  SelectSubTab(2);
  CDlgEncodePara& page = m_host.VideoPage().EncodePage();
  ASSERT_TRUE(page.IsWindowVisible());
  EXPECT_EQ(Text(page, IDC_ENC_RESOLUTION), L"1920*1080");
  EXPECT_EQ(Text(page, IDC_ENC_FRAME_RATE), L"20");
  EXPECT_EQ(Text(page, IDC_ENC_CODEC), L"H264") << "whatever the camera runs";
  // The codec and frame rate are shown but cannot be edited.
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_ENC_CODEC)));
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_ENC_FRAME_RATE)));
  EXPECT_EQ(Text(page, IDC_ENC_RATE_CONTROL), L"定码率");
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_ENC_BIT_RATE)));
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_ENC_QUALITY)));
  EXPECT_EQ(Text(page, IDC_ENC_QUALITY), L"较清晰");
  EXPECT_EQ(Text(page, IDC_ENC_BIT_RATE), L"2048");
  Screenshot(page.m_hWnd, L"config_encoding.png");

  // Variable rate: the bit rate is edited, the quality greyed out.
  ::SendMessageW(page.GetDlgItem(IDC_ENC_RATE_CONTROL), CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification the combo box would send is sent by
  // hand.
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ENC_RATE_CONTROL, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(page.GetDlgItem(IDC_ENC_RATE_CONTROL)));
  EXPECT_TRUE(::IsWindowEnabled(page.GetDlgItem(IDC_ENC_BIT_RATE)));
  EXPECT_FALSE(::IsWindowEnabled(page.GetDlgItem(IDC_ENC_QUALITY)));

  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
  // 4000 is accepted below and 4001 refused, so 4000 is the top of the range. 255 falls below the
  // bottom, and "2k" is not an integer.
  for (const wchar_t* bad : {L"255", L"4001", L"2k"}) {
    page.SetDlgItemText(IDC_ENC_BIT_RATE, bad);
    Boxes boxes;
    uitest::Click(page.m_hWnd, IDOK);
    ASSERT_EQ(boxes.seen.size(), 1u) << bad;
    EXPECT_EQ(boxes.seen[0].text, bad == std::wstring(L"2k") ? L"请输入整数！" : L"数字不在范围内，请重新输入！");
    EXPECT_EQ(Text(page, IDC_ENC_BIT_RATE), bad) << "the refused bit rate stays as typed";
  }
  EXPECT_EQ(CommandRequests(kSetEncode), 0);

  page.SetDlgItemText(IDC_ENC_BIT_RATE, L"4000");
  ::SendMessageW(page.GetDlgItem(IDC_ENC_RESOLUTION), CB_SETCURSEL, 3, 0);
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDOK, L"提示"), std::vector<std::wstring>{L"编码参数设置成功！"});
  EXPECT_EQ(g_main.status.back(), L"编码参数设置成功！");
  auto enc = ReadRecord<LPR_ENCODE_PARAMETER>(kGetEncode);
  // Index 3 of the resolution list, shown as "1280*720" after the cancel below.
  EXPECT_EQ(enc.resolution, 3);
  EXPECT_EQ(enc.frameRate, 20);
  // The codec goes out as 0 and the frame rate as read, since neither control can be changed.
  EXPECT_EQ(enc.codec, 0);
  EXPECT_EQ(enc.rateControl, 1);
  EXPECT_EQ(enc.bitRate, 4000);
  // A camera that answers without the success status: a failure.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x500b status 1"), "OK");
  EXPECT_EQ(ClickForTexts(page.m_hWnd, IDOK, L"提示"), std::vector<std::wstring>{L"编码参数设置失败！"});
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");

  // "取消" drops the edits and reads the camera again.
  page.SetDlgItemText(IDC_ENC_BIT_RATE, L"300");
  // Cancel keeps the page open, drops the typed 300 and reads the camera again, which still holds
  // 4000 at index 3.
  uitest::Click(page.m_hWnd, IDCANCEL);
  EXPECT_TRUE(page.IsWindowVisible());
  EXPECT_EQ(Text(page, IDC_ENC_BIT_RATE), L"4000");
  EXPECT_EQ(Text(page, IDC_ENC_RESOLUTION), L"1280*720");
}

}  // namespace
