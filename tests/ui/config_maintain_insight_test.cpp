// The maintenance page with its scheduled reboot and the recognition
// settings against the simulated camera: each page loads, changes one
// setting, saves, reloads and shows the new value; a group whose read failed
// refuses its save and sends nothing; the firmware upgrade of a 2 MiB file
// with its progress (the figure is printed), the ISP image, reboot, resets,
// export and import, the MAC label; message boxes close with Enter; one
// picture per page.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/DlgInsight.h"
#include "config/DlgMaintain.h"
#include "config_test_support.h"
#include "res/InsightPages.h"
#include "res/MaintainPages.h"
#include "res/resource.h"

namespace {

using cfgtest::Boxes;
using cfgtest::ClickForTexts;
using cfgtest::g_main;
using uitest::PumpUntil;

// Counts the restart notices the main window receives. SetUp resets it to zero for each test. Some
// notices arrive posted rather than sent, so tests wait for a count with PumpUntil or let messages
// run with Pump before they compare it.
int g_restarts = 0;

// Subclass procedure that SetUp installs on the main window under id 2. It counts only
// WM_MAINWND_NOTIFY carrying MAINWND_DEVICE_RESTART. Every message, counted or not, still goes on
// through DefSubclassProc, so the main window behaves as it would without the counter.
LRESULT CALLBACK CountRestarts(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_MAINWND_NOTIFY && wp == MAINWND_DEVICE_RESTART) ++g_restarts;
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

// While alive, hands each visible dialog of this thread with `caption` that
// holds control `probe` to `step` on every tick until the step returns true.
class ModalDriver {
 public:
  // The static pointer is set to this object, and a thread timer with no window fires Tick every
  // 50 ms. WM_TIMER is handled by any message loop on this thread, including the modal loop a
  // click opens. That is how the step runs while uitest::Click is still blocked. Only the most
  // recently constructed driver is served.
  ModalDriver(std::wstring caption, int probe, std::function<bool(HWND)> step)
      : m_caption(std::move(caption)), m_probe(probe), m_step(std::move(step)) {
    s_current = this;
    m_timer = ::SetTimer(nullptr, 0, 50, &Tick);
  }
  // The timer is killed before the pointer is cleared. Tick returns on a null pointer in any case.
  ~ModalDriver() {
    ::KillTimer(nullptr, m_timer);
    s_current = nullptr;
  }
  // Holds the step's last return value. Once it is true, Tick does nothing more, so a step that
  // closes its dialog is not run again.
  bool done = false;
  // Set as soon as any matching dialog was found, even if the step has not finished yet.
  bool seen = false;

 private:
  // m_busy stops nested ticks: if the step runs a message loop (for example through a message
  // box), a timer firing inside it returns at once. Without the guard, the enumeration would
  // re-enter the same step.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalDriver* self = s_current;
    if (!self || self->done || self->m_busy) return;
    self->m_busy = true;
    ::EnumThreadWindows(::GetCurrentThreadId(), &Visit, 0);
    self->m_busy = false;
  }
  // Skips hidden windows, other captions, and windows without the probe control by returning TRUE,
  // which continues the enumeration. The probe tells apart windows that share a caption. On the
  // first match the step runs once, and FALSE stops the enumeration, so at most one dialog is
  // handled per tick.
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM) {
    ModalDriver* self = s_current;
    // Only the first 63 characters of a caption are compared. A longer caption never equals
    // m_caption.
    wchar_t caption[64] = {};
    ::GetWindowTextW(hwnd, caption, 64);
    if (!::IsWindowVisible(hwnd) || self->m_caption != caption || !::GetDlgItem(hwnd, self->m_probe)) return TRUE;
    self->seen = true;
    self->done = self->m_step(hwnd);
    return FALSE;
  }
  std::wstring m_caption;
  int m_probe;
  std::function<bool(HWND)> m_step;
  UINT_PTR m_timer = 0;
  bool m_busy = false;
  static inline ModalDriver* s_current = nullptr;
};

// Reads at most 511 characters. The buffer starts zeroed, so a missing control gives an empty
// string.
std::wstring DlgText(HWND dlg, int id) {
  wchar_t text[512] = {};
  ::GetDlgItemTextW(dlg, id, text, 512);
  return text;
}

// Folds each byte in with xor, then multiplies; unsigned arithmetic wraps modulo 2^64. An empty
// vector returns the starting constant. The test prints the result as 16 hex digits to match the
// digest in the simulated camera's UPGRADE summary.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Fixture holding both pages under test. Each page is created once per test over the same
// rectangle of the main window, and ShowMaintain or ShowInsight picks which one is visible.
class MaintainInsightTest : public cfgtest::ConfigPagesTest {
 protected:
  // The early return after a fatal base failure keeps the rest of SetUp from using a main window
  // or camera that were never set up.
  void SetUp() override {
    cfgtest::ConfigPagesTest::SetUp();
    if (HasFatalFailure()) return;
    g_restarts = 0;
    ::SetWindowSubclass(m_mainWnd, CountRestarts, 2, 0);
    // These identity strings are what the maintenance page reads back. The model, serial and
    // hardware assertions in the first test depend on them.
    ASSERT_EQ(m_camera.Cmd("DEVINFO model R9060D"), "OK");
    ASSERT_EQ(m_camera.Cmd("DEVINFO mac 00:11:22:33:44:55"), "OK");
    ASSERT_EQ(m_camera.Cmd("DEVINFO serial ab12cd"), "OK");
    ASSERT_EQ(m_camera.Cmd("DEVINFO hardware HW-2.1"), "OK");
    // Both pages get the same 1080 by 640 client rectangle. The screenshots are taken at this
    // size.
    RECT rc{0, 0, 1080, 640};
    m_maintain.SetMainWindow(m_mainWnd);
    ASSERT_TRUE(m_maintain.Create(m_mainWnd, rc));
    m_insight.SetMainWindow(m_mainWnd);
    ASSERT_TRUE(m_insight.Create(m_mainWnd, rc));
    // GetTempPathW returns the folder with a trailing backslash, so later code can append a bare
    // file name to m_temp.
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    m_temp = temp;
  }
  // Deletes every file registered by File() or by a test, then destroys each page only if its
  // window exists. A failed SetUp may have stopped before creating them.
  void TearDown() override {
    for (const std::wstring& f : m_files) ::DeleteFileW(f.c_str());
    if (m_maintain.m_hWnd) m_maintain.DestroyWindow();
    if (m_insight.m_hWnd) m_insight.DestroyWindow();
    cfgtest::ConfigPagesTest::TearDown();
  }

  // Shows the maintenance page as the main window does.
  void ShowMaintain(const char* model) {
    // The model goes into a copy of the base info with strcpy, so it must fit modelName.
    // SetDeviceInfo comes before RefreshDeviceInfo so that the refresh, and later the upgrade path
    // that depends on the model, see the new model.
    CURRENT_DEVICE_INFO info = m_info;
    strcpy(info.modelName, model);
    m_maintain.SetDeviceInfo(info);
    m_host.ShowWindow(SW_HIDE);
    m_insight.ShowWindow(SW_HIDE);
    m_maintain.ShowWindow(SW_SHOW);
    m_maintain.RefreshDeviceInfo();
  }
  // info lives on this stack frame. SendMessage is synchronous, so the pointer is valid only while
  // the page handles INSIGHT_SHOW.
  void ShowInsight(const char* model = "R9040A") {
    CURRENT_DEVICE_INFO info = m_info;
    strcpy(info.modelName, model);
    m_host.ShowWindow(SW_HIDE);
    m_maintain.ShowWindow(SW_HIDE);
    m_insight.ShowWindow(SW_SHOW);
    m_insight.SendMessage(WM_INSIGHT_PAGE, INSIGHT_SHOW, reinterpret_cast<LPARAM>(&info));
  }
  // A file of `size` bytes with a pattern in the temporary folder.
  std::wstring File(const wchar_t* name, size_t size, std::vector<uint8_t>* content = nullptr) {
    // Byte i is (i*13 + i/509) truncated to 8 bits. For example, i = 510 gives 6630 + 1 = 6631,
    // and 6631 mod 256 is 231. The i/509 term shifts the pattern so it does not repeat every 256
    // bytes.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 509);
    const std::wstring path = m_temp + name;
    // CREATE_ALWAYS truncates any earlier file of the same name. If creation fails, written stays
    // 0 and the EXPECT below fails for any nonzero size, but the path is still returned.
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (f != INVALID_HANDLE_VALUE) {
      // A zero size skips WriteFile. The size is cast to DWORD, so files must stay below 4 GiB.
      if (size) ::WriteFile(f, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
      ::CloseHandle(f);
    }
    EXPECT_EQ(written, size);
    // Registered for deletion in TearDown even when creation failed.
    m_files.push_back(path);
    if (content) *content = bytes;
    return path;
  }
  // Turns the string from uitest::FileBytes into bytes, so it compares directly with vectors built
  // by File() and with record areas.
  std::vector<uint8_t> ReadLocal(const std::wstring& path) {
    const std::string bytes = uitest::FileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  // Sets a four-byte value record.
  void SetValue(unsigned command, int32_t value) { SetRecord(command, &value, sizeof value); }
  // Reads a record back as four bytes, the counterpart of SetValue.
  int32_t Value(unsigned command) { return ReadRecord<int32_t>(command); }
  // Empties the camera's request log, so CommandRequests and the UPGRADE summary count only what
  // follows. As a gtest ASSERT inside a void helper, a failure ends only this helper, not the
  // calling test.
  void ClearRequests() { ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK"); }

  CDlgMaintain m_maintain;
  CDlgInsight m_insight;
  std::wstring m_temp;
  std::vector<std::wstring> m_files;
};

// ---------------------------------------------------------------- maintenance page

TEST_F(MaintainInsightTest, MaintenancePageShowsTheDeviceAndMasksTheMac) {
  // Five version bytes plus a nine-character suffix. The page joins them with dots and keeps eight
  // suffix characters, so "beta12345" shows as "beta1234".
  LPR_TUOJI_VERSION tuoji{};
  const uint8_t version[5] = {1, 2, 3, 4, 5};
  memcpy(tuoji.version, version, 5);
  strcpy(tuoji.suffix, "beta12345");
  SetRecord(0x0F001200, &tuoji, sizeof tuoji);
  SetRecord(0x0F001000, "KS-0123456789ABC", 16);  // a full field without a zero
  ShowMaintain("R9060D");
  EXPECT_EQ(m_maintain.ClientVersion(), L"V4.7.1_SDK-V4.0.2-20210729");
  EXPECT_EQ(Text(m_maintain, IDC_MT_CLIENT_VERSION), m_maintain.ClientVersion());
  EXPECT_EQ(Text(m_maintain, IDC_MT_MODEL), L"R9040MD") << "an R9060D is shown as R9040MD";
  EXPECT_EQ(Text(m_maintain, IDC_MT_SERIAL), L"AB12CD");
  EXPECT_EQ(Text(m_maintain, IDC_MT_HARDWARE), L"HW-2.1");
  EXPECT_EQ(Text(m_maintain, IDC_MT_NET_ID), L"KS-0123456789ABC");
  EXPECT_EQ(Text(m_maintain, IDC_MT_MAC), L"00:11:22:33:44:55");
  EXPECT_EQ(Text(m_maintain, IDC_MT_TUOJI_VERSION), L"1.2.3.4.5.beta1234") << "the suffix cut at 8 characters";
  Screenshot(m_maintain.m_hWnd, L"config_maintain.png");

  // The MAC label masks four characters; the hidden sequence unmasks once.
  auto clickLabel = [&](int id) {
    // Sends the STN_CLICKED notice that the static label would send, straight to the page, without
    // a real mouse click.
    m_maintain.SendMessage(WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), reinterpret_cast<LPARAM>(m_maintain.GetDlgItem(id)));
  };
  clickLabel(IDC_MT_MAC_LABEL);
  // The masked form replaces the second and sixth byte pairs with FF.
  EXPECT_EQ(Text(m_maintain, IDC_MT_MAC), L"00:FF:22:33:44:FF");
  // These four label clicks, followed by a MAC click, show the real address once. The next MAC
  // click masks it again.
  for (int id : {IDC_MT_MODEL_LABEL, IDC_MT_HARDWARE_LABEL, IDC_MT_SOFTWARE_LABEL, IDC_MT_ALGORITHM_LABEL}) clickLabel(id);
  clickLabel(IDC_MT_MAC_LABEL);
  EXPECT_EQ(Text(m_maintain, IDC_MT_MAC), L"00:11:22:33:44:55");
  clickLabel(IDC_MT_MAC_LABEL);
  EXPECT_EQ(Text(m_maintain, IDC_MT_MAC), L"00:FF:22:33:44:FF");

  // A failed read leaves the earlier texts.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x1000 wrong-command"), "OK");
  ASSERT_EQ(m_camera.Cmd("DEVINFO model R9040A"), "OK");
  m_maintain.RefreshDeviceInfo();
  EXPECT_EQ(Text(m_maintain, IDC_MT_MODEL), L"R9040MD");
}

TEST_F(MaintainInsightTest, FirmwareUpgradeOfTwoMiBReportsProgressAndAsksForARestart) {
  std::vector<uint8_t> content;
  // 2 * 1024 * 1024 = 2,097,152 bytes. content keeps the bytes for the hash check below.
  const std::wstring firmware = File(L"kestrel_fw.bin", 2 * 1024 * 1024, &content);
  ShowMaintain("R9040A");
  m_maintain.SetDlgItemText(IDC_MT_FIRMWARE_PATH, firmware);
  // Setting the path alone makes the page compute the digest: 32 uppercase hex characters.
  EXPECT_EQ(Text(m_maintain, IDC_MT_MD5).size(), 32u) << "the digest of the chosen file";
  EXPECT_EQ(Text(m_maintain, IDC_MT_MD5).find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  ClearRequests();

  std::wstring notice;
  // Captures the prompt's text, then posts IDOK rather than sending it. The dialog then closes in
  // its own loop after the step returns. Returning true ends the driver after the first notice.
  ModalDriver prompt(L"提示", IDC_STATIC_PROMPT, [&](HWND dlg) {
    notice = DlgText(dlg, IDC_STATIC_PROMPT);
    ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    return true;
  });
  // The measured time includes the notice dialog, which waits for the driver's next 50 ms tick.
  const auto start = std::chrono::steady_clock::now();
  uitest::Click(m_maintain.m_hWnd, IDC_MT_UPGRADE);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<int> progress = m_maintain.ProgressSeen();
  printf("[ figure ] upgrade of 2 MiB through the simulated camera: %.3f s (with the notice), %zu progress callbacks\n",
         seconds, progress.size());

  EXPECT_TRUE(prompt.done) << "the success notice was shown";
  EXPECT_EQ(notice, L"下载成功！\r\n\r\n固件下载成功，升级需要等待2分钟，严禁切断电源，请耐心等待...\r\n\r\n");
  // 256 pieces of 8 KiB, 1..90, then 100 when the camera accepted.
  ASSERT_EQ(progress.size(), 257u);
  EXPECT_GE(progress.front(), 1);
  // Checks that the values never decrease up to the second-to-last one. The final 100 is checked
  // on its own.
  for (size_t i = 1; i + 1 < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
  EXPECT_EQ(progress[255], 90);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(m_maintain.ProgressPos(), 0) << "the bar goes back to 0";
  char expected[96];
  // The buffer of 96 bytes holds the fixed fields plus 16 hex digits. The hash comes from the
  // local copy, so any reordered or repeated piece changes it.
  snprintf(expected, sizeof expected, "OK 1 2097152 1 2097152 %016llx", static_cast<unsigned long long>(Fnv1a(content)));
  EXPECT_EQ(m_camera.Cmd("UPGRADE"), expected) << "the whole file arrived once";
  ASSERT_FALSE(g_main.status.empty());
  EXPECT_EQ(g_main.status.back(), L"下载成功，正在升级!");
  // The restart request arrives posted, so the test pumps until the counter reaches one.
  EXPECT_TRUE(PumpUntil([] { return g_restarts == 1; }));

  // The camera refuses the file: its message, the failure status, no restart.
  ASSERT_EQ(m_camera.Cmd("UPGRADE ANSWERS 0 5"), "OK");
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_UPGRADE, L"提示"),
            std::vector<std::wstring>{L"升级失败！\r\n\r\n硬件版本不匹配，无法升级！\r\n\r\n"});
  EXPECT_EQ(g_main.status.back(), L"升级失败!");
  // Letting messages run for 100 ms gives any posted restart time to arrive before the count is
  // checked.
  uitest::Pump(100);
  EXPECT_EQ(g_restarts, 1);
  EXPECT_EQ(m_maintain.ProgressPos(), 0);
  ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
}

TEST_F(MaintainInsightTest, UpgradeFileChecksAndTheIspImage) {
  // An ".img" is the wrong file for an R9040A: path and digest are emptied,
  // nothing is sent.
  ShowMaintain("R9040A");
  // The page computes a digest even for a file of the wrong type. The type is refused only on
  // upgrade, which then clears both fields.
  m_maintain.SetDlgItemText(IDC_MT_FIRMWARE_PATH, File(L"kestrel_fw.img", 1000));
  ASSERT_FALSE(Text(m_maintain, IDC_MT_MD5).empty());
  ClearRequests();
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_UPGRADE, L"警告"), std::vector<std::wstring>{L"文件选择错误！"});
  EXPECT_EQ(Text(m_maintain, IDC_MT_FIRMWARE_PATH), L"");
  EXPECT_EQ(Text(m_maintain, IDC_MT_MD5), L"");
  // A file that cannot be opened: nothing happens at all.
  m_maintain.SetDlgItemText(IDC_MT_FIRMWARE_PATH, m_temp + L"missing_fw.bin");
  {
    // Boxes records every message box shown while it lives. An empty record proves the missing
    // file was passed over silently.
    Boxes boxes;
    uitest::Click(m_maintain.m_hWnd, IDC_MT_UPGRADE);
    EXPECT_TRUE(boxes.seen.empty());
  }
  // The summary's first counts are zero: no part of the refused or missing files reached the
  // camera.
  EXPECT_EQ(m_camera.Cmd("UPGRADE").substr(0, 7), "OK 0 0 ");

  // An R9040D with a small file takes the ISP path: one set with the whole
  // image, the bar at 100, no restart.
  std::vector<uint8_t> isp;
  // The lambda runs at once and sets the device info to R9040D without RefreshDeviceInfo, which
  // would clear or change the fields just set.
  m_maintain.SetDeviceInfo([&] {
    CURRENT_DEVICE_INFO info = m_info;
    strcpy(info.modelName, "R9040D");
    return info;
  }());
  m_maintain.SetDlgItemText(IDC_MT_FIRMWARE_PATH, File(L"kestrel_isp.bin", 3000, &isp));
  ClearRequests();
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_UPGRADE, L"提示"), std::vector<std::wstring>{L"ISP升级成功！"});
  EXPECT_EQ(g_main.status.back(), L"ISP升级成功!");
  EXPECT_EQ(m_maintain.ProgressPos(), 100);
  // Two requests were logged. The second must carry command 0x00001009 with length 3000 and the
  // whole image in hex, which shows the ISP path sends the file in one set instead of in pieces.
  const std::vector<std::string> requests = m_camera.control.SendList(std::string(cfgtest::kAddress) + " REQUESTS command");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find(" 0x00001009 3000 0 " + cfgtest::ToHex(isp.data(), isp.size())), std::string::npos);
  // The camera does not answer: failure.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x1009 close-at-once"), "OK");
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_UPGRADE, L"警告"), std::vector<std::wstring>{L"ISP升级失败！"});
  EXPECT_EQ(g_main.status.back(), L"ISP升级失败!");
  uitest::Pump(100);
  // Neither the ISP success nor its failure asks for a restart.
  EXPECT_EQ(g_restarts, 0);
}

TEST_F(MaintainInsightTest, RebootAndFactoryResets) {
  ShowMaintain("R9040A");
  ClearRequests();
  // Cancelled questions send nothing.
  for (int id : {IDC_MT_REBOOT, IDC_MT_RESET_FULL, IDC_MT_RESET_PARTIAL, IDC_MT_CLEAR_DB}) {
    Boxes boxes(Boxes::Answer::Command, L"提示");
    uitest::Click(m_maintain.m_hWnd, id);
    EXPECT_EQ(boxes.seen.size(), 1u) << id;
  }
  // No reboot, reset or database command reached the camera after any of the cancelled questions.
  EXPECT_EQ(CommandRequests(0x1001) + CommandRequests(0x1002) + CommandRequests(0x8000), 0);

  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_REBOOT, L"提示"),
            (std::vector<std::wstring>{L"确定重启设备？", L"重启设备成功！"}));
  // The reboot is sent as a value record with argument 3.
  EXPECT_EQ(Value(0x1001), 3) << "the reboot argument";
  EXPECT_EQ(g_main.status.back(), L"重启设备成功！");
  EXPECT_TRUE(PumpUntil([] { return g_restarts == 1; }));

  // The partial reset keeps the last address, the full one sets the camera's factory address.
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyLastIP, L"127.0.90.5"));
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_RESET_PARTIAL, L"提示"),
            (std::vector<std::wstring>{L"确定恢复出厂设置？", L"恢复出厂设置成功，设备即将重启！！"}));
  // The partial reset sends 0 and leaves the stored address alone.
  EXPECT_EQ(Value(0x1002), 0);
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"127.0.90.5");
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_RESET_FULL, L"提示"),
            (std::vector<std::wstring>{L"确定完全恢复出厂设置？", L"恢复出厂设置成功，设备即将重启！"}));
  // The full reset sends 1 and replaces the stored address with the camera's factory address.
  EXPECT_EQ(Value(0x1002), 1);
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"192.168.168.188");
  // Three restarts so far: the reboot, the partial reset and the full reset.
  EXPECT_TRUE(PumpUntil([] { return g_restarts == 3; }));

  // A failed reset: its message, and the address stays.
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyLastIP, L"127.0.90.5"));
  // With the connection dropped on the reset command, the full reset fails. The stored address
  // must then stay as written.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x1002 close-at-once"), "OK");
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_RESET_FULL, L"警告"),
            std::vector<std::wstring>{L"设置完全恢复出厂设置失败，请重试！"});
  EXPECT_EQ(g_main.status.back(), L"恢复出厂设置失败!");
  EXPECT_EQ(uitest::ScopedInstallFolder::Ini(m_folder.UserIni(), kKeyLastIP), L"127.0.90.5");
  // Clearing the database reports in the status line only.
  {
    // Only the question box appears. The result goes to the status line alone.
    Boxes boxes;
    uitest::Click(m_maintain.m_hWnd, IDC_MT_CLEAR_DB);
    EXPECT_EQ(boxes.seen.size(), 1u) << "the question only";
  }
  EXPECT_EQ(g_main.status.back(), L"清空脱机程序的数据库信息,成功!");
  uitest::Pump(100);
  // Still three: neither the failed reset nor clearing the database asked for a restart.
  EXPECT_EQ(g_restarts, 3);
}

TEST_F(MaintainInsightTest, ConfigurationExportAndImportRoundTrip) {
  // The camera's configuration: 1,000 bytes of text with a zero and a line end in it.
  std::vector<uint8_t> area(LPR_CONFIG_AREA_SIZE, 0);
  const uint32_t length = 1000;
  memcpy(area.data(), &length, 4);
  // i % 16 stays within the literal's 16 bytes, its terminator included, so each run of 16 ends in
  // two zero bytes. 1000 = 62 * 16 + 8, so the last run is cut after eight characters.
  for (uint32_t i = 0; i < length; ++i) area[4 + i] = static_cast<uint8_t>("<cfg a=\"1\"/>\r\n\0"[i % 16]);
  SetRecord(0x1005, area.data(), area.size());
  ShowMaintain("R9040A");

  // Nothing chosen: refused.
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_EXPORT, L"提示"), std::vector<std::wstring>{L"请输入保存的文件名！"});
  EXPECT_EQ(g_main.status.back(), L"文件导出失败!");
  const std::wstring file = m_temp + L"kestrel_cfg_export.xml";
  // Registered before the export creates it, so TearDown removes it even if an assertion fails on
  // the way.
  m_files.push_back(file);
  m_maintain.SetDlgItemText(IDC_MT_EXPORT_PATH, file);
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_EXPORT, L"提示"), std::vector<std::wstring>{L"导出成功！"});
  EXPECT_EQ(g_main.status.back(), L"文件导出成功!");
  const std::vector<uint8_t> exported = ReadLocal(file);
  // The file holds exactly the length's bytes after the four-byte prefix. Neither the prefix nor
  // the zero padding is written.
  EXPECT_EQ(exported, std::vector<uint8_t>(area.begin() + 4, area.begin() + 4 + length)) << "binary, byte for byte";

  // A refresh empties the export path.
  m_maintain.RefreshDeviceInfo();
  EXPECT_EQ(Text(m_maintain, IDC_MT_EXPORT_PATH), L"");

  // The import sends the same bytes back; the main window is told at once.
  ClearRequests();
  m_maintain.SetDlgItemText(IDC_MT_IMPORT_PATH, file);
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_IMPORT, L"提示"), std::vector<std::wstring>{L"文件导入成功,设备即将重启！"});
  EXPECT_EQ(g_main.status.back(), L"文件导入成功!");
  // Checked without pumping: the count is already one, because the main window was told by
  // SendMessage.
  EXPECT_EQ(g_restarts, 1) << "sent, not posted";
  std::vector<uint8_t> imported(LPR_CONFIG_AREA_SIZE);
  // The reply is "OK " followed by the hex of the whole area. substr(3) drops that prefix. The
  // stored area must equal the original, length prefix and padding included.
  std::string stored = m_camera.Cmd("READ 0x1005");
  ASSERT_TRUE(cfgtest::FromHex(stored.substr(3), imported.data(), imported.size())) << stored.substr(0, 40);
  EXPECT_EQ(imported, area);

  // A path too long for the library is refused like an empty one.
  m_maintain.SetDlgItemText(IDC_MT_IMPORT_PATH, m_temp + std::wstring(130, L'x') + L".xml");
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_IMPORT, L"提示"), std::vector<std::wstring>{L"请选择文件！"});
  EXPECT_EQ(g_main.status.back(), L"文件导入失败!");
  // A missing file.
  m_maintain.SetDlgItemText(IDC_MT_IMPORT_PATH, m_temp + L"kestrel_missing.xml");
  EXPECT_EQ(ClickForTexts(m_maintain.m_hWnd, IDC_MT_IMPORT, L"提示"), std::vector<std::wstring>{L"文件打开失败！"});
  // Neither refused import asked for a restart.
  EXPECT_EQ(g_restarts, 1);
}

TEST_F(MaintainInsightTest, ScheduledRebootLoadsSavesAndReloads) {
  // The five words are enable, day, hour, minute and a fifth word. The fifth is given an odd value
  // so the save can show it is sent back unchanged.
  LPR_REBOOT_TIME schedule{1, 3, 4, 30, 77};
  SetRecord(0x1007, &schedule, sizeof schedule);
  ShowMaintain("R9040A");
  // Every field starts at -1, so a combo box with no selection (CB_GETCURSEL gives -1) reads the
  // same as a field never set.
  struct Seen {
    int enable = -1, day = -1, hour = -1, minute = -1;
    std::wstring hourText;
  } first, second;
  // hourText reads item 23 of the hour list. This shows the list is filled even when nothing is
  // selected.
  auto read = [](HWND dlg, Seen& s) {
    s.enable = static_cast<int>(::IsDlgButtonChecked(dlg, IDC_RB_ENABLE));
    s.day = static_cast<int>(::SendDlgItemMessageW(dlg, IDC_RB_DAY, CB_GETCURSEL, 0, 0));
    s.hour = static_cast<int>(::SendDlgItemMessageW(dlg, IDC_RB_HOUR, CB_GETCURSEL, 0, 0));
    s.minute = static_cast<int>(::SendDlgItemMessageW(dlg, IDC_RB_MINUTE, CB_GETCURSEL, 0, 0));
    wchar_t text[16] = {};
    ::SendDlgItemMessageW(dlg, IDC_RB_HOUR, CB_GETLBTEXT, 23, reinterpret_cast<LPARAM>(text));
    s.hourText = text;
  };
  {
    // Read what it shows, choose Sunday 23:05 without the switch, set, then
    // close with the caption's button.
    int step = 0;
    Boxes boxes;
    // Step 0 reads the dialog, chooses new values, posts the OK click and returns false to keep
    // the driver. Later ticks wait until Boxes has recorded the result box, then close the dialog
    // by its caption button. The chosen indexes come back as values: day 7, hour 23, minute 5.
    ModalDriver driver(L"定时维护", IDC_RB_OK, [&](HWND dlg) {
      if (step == 0) {
        read(dlg, first);
        ::CheckDlgButton(dlg, IDC_RB_ENABLE, BST_UNCHECKED);
        ::SendDlgItemMessageW(dlg, IDC_RB_DAY, CB_SETCURSEL, 7, 0);
        ::SendDlgItemMessageW(dlg, IDC_RB_HOUR, CB_SETCURSEL, 23, 0);
        ::SendDlgItemMessageW(dlg, IDC_RB_MINUTE, CB_SETCURSEL, 5, 0);
        ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_RB_OK, BN_CLICKED), 0);
        step = 1;
        return false;
      }
      if (boxes.seen.empty()) return false;
      ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    });
    // Click blocks in the dialog's modal loop. The driver's timer runs the steps inside that loop.
    uitest::Click(m_maintain.m_hWnd, IDC_MT_REBOOT_SCHEDULE);
    EXPECT_TRUE(driver.done);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"重启时间设置成功!"});
  }
  EXPECT_EQ(first.enable, BST_CHECKED);
  EXPECT_EQ(first.day, 3);
  EXPECT_EQ(first.hour, 4);
  EXPECT_EQ(first.minute, 30);
  EXPECT_EQ(first.hourText, L"23 ");
  EXPECT_EQ(g_main.status.back(), L"重启时间设置成功!");
  // The saved record shows each combo index sent as the value itself.
  const LPR_REBOOT_TIME saved = ReadRecord<LPR_REBOOT_TIME>(0x1007);
  EXPECT_EQ(saved.enable, 0);
  EXPECT_EQ(saved.day, 7);
  EXPECT_EQ(saved.hour, 23);
  EXPECT_EQ(saved.minute, 5);
  EXPECT_EQ(saved.reserved, 77) << "the fifth word goes back as read";
  {
    // The second opening only reads, and so proves the dialog loads what the save wrote.
    ModalDriver driver(L"定时维护", IDC_RB_OK, [&](HWND dlg) {
      read(dlg, second);
      ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    });
    uitest::Click(m_maintain.m_hWnd, IDC_MT_REBOOT_SCHEDULE);
    EXPECT_TRUE(driver.done);
  }
  EXPECT_EQ(second.enable, BST_UNCHECKED);
  EXPECT_EQ(second.day, 7);
  EXPECT_EQ(second.hour, 23);
  EXPECT_EQ(second.minute, 5);

  // A schedule that could not be read shows nothing (no day, hour or
  // minute the camera did not give) and is not written back.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x1007 wrong-command"), "OK");
  ClearRequests();
  Seen unread;
  {
    Boxes boxes;
    bool clicked = false;
    ModalDriver driver(L"定时维护", IDC_RB_OK, [&](HWND dlg) {
      if (!clicked) {
        read(dlg, unread);
        ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_RB_OK, BN_CLICKED), 0);
        clicked = true;
        return false;
      }
      if (boxes.seen.empty()) return false;
      ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    });
    uitest::Click(m_maintain.m_hWnd, IDC_MT_REBOOT_SCHEDULE);
    EXPECT_TRUE(driver.done);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
  }
  // 0x1008 is the command that writes the schedule. None was sent.
  EXPECT_EQ(CommandRequests(0x1008), 0);
  EXPECT_EQ(unread.enable, BST_UNCHECKED);
  EXPECT_EQ(unread.day, -1);
  EXPECT_EQ(unread.hour, -1);
  EXPECT_EQ(unread.minute, -1);
  // The lists keep their items; only the selections are empty.
  EXPECT_EQ(unread.hourText, L"23 ") << "the lists keep their items";
}

TEST_F(MaintainInsightTest, MaintenancePageKeepsEnterFromItsEditsButMessageBoxesCloseWithIt) {
  ShowMaintain("R9040A");
  // The message hook is installed while the export edit has focus. The 50 ms pump lets the focus
  // change be handled.
  HWND edit = m_maintain.GetDlgItem(IDC_MT_EXPORT_PATH);
  ::SetFocus(edit);
  uitest::Pump(50);
  EXPECT_TRUE(m_maintain.HasMessageHook()) << "the export edit brings the hook";
  // Enter in the edit must not close or hide the page while the hook is in place.
  cfgtest::PressKey(edit, VK_RETURN);
  uitest::Pump(100);
  EXPECT_TRUE(m_maintain.IsWindowVisible());
  {
    // The box is answered with Enter. stuck would report that the box stayed open, so this checks
    // that the hook does not swallow Enter for message boxes.
    Boxes boxes(Boxes::Answer::EnterKey);
    uitest::Click(m_maintain.m_hWnd, IDC_MT_EXPORT);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, L"请输入保存的文件名！");
    EXPECT_FALSE(boxes.stuck) << "Enter closes the message box";
  }
  ::SetFocus(m_maintain.GetDlgItem(IDC_MT_FIRMWARE_PATH));
  uitest::Pump(50);
  EXPECT_FALSE(m_maintain.HasMessageHook()) << "leaving the edit removes the hook";
}

// ---------------------------------------------------------------- recognition settings

class InsightTest : public MaintainInsightTest {
 protected:
  void SetUp() override {
    MaintainInsightTest::SetUp();
    if (HasFatalFailure()) return;
    // Every group the recognition page reads is given a known value here, so the load assertions
    // and each save's readback have fixed numbers to compare.
    SetValue(0x5004, 2);  // 80 %
    // Preset province indexes 3, 7 and 12, and city index 4. The city list maps index to letter
    // from A, so 4 shows as E and 25 as Z.
    LPR_SUPPORTED_PROVINCES_EX presets{{3, 7, 12}, 4};
    SetRecord(0x7011, &presets, sizeof presets);
    // The struct holds the maximum width first and the minimum second: 300 and 90.
    LPR_MAX_PLATE_SIZE size{300, 90};
    SetRecord(0x7006, &size, sizeof size);
    SetValue(0x701B, 1);  // fake-plate alarm
    // Reserved words get marker values, and the corners get distinct points (i = 2 gives {201,
    // 402}), so the hex comparison after a save shows any word the page changes besides the three
    // it should.
    m_loop = LPR_TRIGGER_LOOP{};
    m_loop.reserved0 = 0x11;
    m_loop.triggerMode = 3;
    m_loop.reserved2 = 0x22;
    for (int i = 0; i < 4; ++i) m_loop.corner[i] = {100 * i + 1, 200 * i + 2};
    for (int i = 0; i < 8; ++i) m_loop.reserved11[i] = 1000 + i;
    m_loop.direction = 1;
    m_loop.interval = 20;
    SetRecord(0x7002, &m_loop, sizeof m_loop);
    SetValue(0x7019, 1);       // stable output
    // 0x405 = 1024 + 4 + 1 sets bits 0, 2 and 10, which match the true entries of the kinds table.
    // Adding bit 1 later gives 0x407.
    SetValue(0x7015, 0x405);   // blue, black, new energy
    SetValue(0x700F, 1);       // no-plate detection
    SetValue(0x700B, 1);       // plate frame
    SetValue(0x700D, 0);       // live result
  }
  // Returns the settings page held by the insight dialog. Every control id below belongs to it.
  CDlgInsightSubBaseCfg& Page() { return m_insight.SettingsPage(); }
  // The current selection of a combo box on the settings page, -1 if none.
  int Sel(int id) { return static_cast<int>(::SendMessageW(Page().GetDlgItem(id), CB_GETCURSEL, 0, 0)); }
  bool Checked(int id) { return Page().IsDlgButtonChecked(id) == BST_CHECKED; }
  LPR_TRIGGER_LOOP m_loop{};
};

TEST_F(InsightTest, RecognitionPageLoadsChangesSavesAndReloads) {
  {
    Boxes boxes;
    ShowInsight();
    // An empty box record means every group read succeeded. A failed read would show a warning
    // here.
    EXPECT_TRUE(boxes.seen.empty()) << "every read succeeded";
  }
  ASSERT_TRUE(Page().IsWindowVisible());
  EXPECT_TRUE(Page().HasMessageHook());
  EXPECT_EQ(Text(Page(), IDC_INS_QUALITY), L"80%");
  EXPECT_EQ(Text(Page(), IDC_INS_PROVINCE1), L"晋");
  EXPECT_EQ(Text(Page(), IDC_INS_PROVINCE2), L"黑");
  EXPECT_EQ(Text(Page(), IDC_INS_PROVINCE3), L"闽");
  EXPECT_EQ(Text(Page(), IDC_INS_CITY), L"E");
  EXPECT_EQ(Text(Page(), IDC_INS_MIN_WIDTH), L"90");
  EXPECT_EQ(Text(Page(), IDC_INS_MAX_WIDTH), L"300");
  EXPECT_EQ(Text(Page(), IDC_INS_INTERVAL), L"20");
  // Direction 1 shows as the second choice. Selecting index 0 later stores direction 0.
  EXPECT_EQ(Text(Page(), IDC_INS_DIRECTION), L"由上至下");
  EXPECT_TRUE(Checked(IDC_INS_VIRTUAL_LINE));
  EXPECT_FALSE(Checked(IDC_INS_GROUND_LOOP));
  EXPECT_TRUE(Checked(IDC_INS_FAKE_ENABLE));
  EXPECT_TRUE(Checked(IDC_INS_FAKE_ALARM));
  EXPECT_TRUE(Checked(IDC_INS_STABLE_OUTPUT));
  const bool kinds[12] = {true, false, true, false, false, false, false, false, false, false, true, false};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Checked(IDC_INS_KIND_FIRST + i), kinds[i]) << kPlateKindLabels[i];
  // Kind index 3 is disabled whatever the camera's bits say.
  EXPECT_FALSE(::IsWindowEnabled(Page().GetDlgItem(IDC_INS_KIND_FIRST + 3))) << "教练 stays disabled";
  EXPECT_TRUE(Checked(IDC_INS_NO_PLATE)) << "the last read of the no-plate detection";
  EXPECT_TRUE(Checked(IDC_INS_PLATE_FRAME));
  EXPECT_FALSE(Checked(IDC_INS_LIVE_RESULT));
  // With no picture size in the user settings the list selects index 0. Writing a size with a 3 in
  // it selects index 1 on the next show.
  EXPECT_EQ(Sel(IDC_INS_PIXEL), 0) << "no picture size in the user settings: 200万";
  Screenshot(Page().m_hWnd, L"config_insight.png");

  // Trigger rules: ground loop added, interval 45, "由上至下" -> "双向".
  ClearRequests();
  // Mode 3 showed only the virtual line. With the ground loop also checked, the save must send
  // mode 4.
  Page().CheckDlgButton(IDC_INS_GROUND_LOOP, BST_CHECKED);
  Page().SetDlgItemText(IDC_INS_INTERVAL, L"45");
  ::SendMessageW(Page().GetDlgItem(IDC_INS_DIRECTION), CB_SETCURSEL, 0, 0);
  {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_TRIGGER);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"设置触发规则成功！"});
  }
  EXPECT_EQ(g_main.status.back(), L"设置触发规则成功!");
  // Comparing the whole struct in hex catches any change to the reserved words, not just to the
  // fields named below.
  LPR_TRIGGER_LOOP sent = ReadRecord<LPR_TRIGGER_LOOP>(0x7002);
  LPR_TRIGGER_LOOP expected = m_loop;
  expected.triggerMode = 4;
  expected.direction = 0;
  expected.interval = 45;
  EXPECT_EQ(cfgtest::ToHex(&sent, sizeof sent), cfgtest::ToHex(&expected, sizeof expected))
      << "only words 1, 19 and 20 change";
  // The fake-plate value is sent again unchanged, and the width command is sent exactly once.
  EXPECT_EQ(Value(0x701B), 1);
  EXPECT_EQ(CommandRequests(0x7007), 1);

  // Plate kinds: yellow added, the no-plate detection cleared.
  Page().CheckDlgButton(IDC_INS_KIND_FIRST + 1, BST_CHECKED);
  Page().CheckDlgButton(IDC_INS_NO_PLATE, BST_UNCHECKED);
  {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_KINDS);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"车牌识别类型设置成功！"});
  }
  EXPECT_EQ(Value(0x7015), 0x407);
  EXPECT_EQ(Value(0x700F), 0);

  // Preset provinces: a list may not take another's province.
  ::SendMessageW(Page().GetDlgItem(IDC_INS_PROVINCE2), CB_SETCURSEL, 3, 0);
  {
    Boxes boxes;
    Page().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INS_PROVINCE2, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(Page().GetDlgItem(IDC_INS_PROVINCE2)));
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"设置失败！ 该选择已被选中！"});
  }
  // After the refusal, the list goes back to index 7, its value before the change.
  EXPECT_EQ(Sel(IDC_INS_PROVINCE2), 7) << "the province shown before";
  ::SendMessageW(Page().GetDlgItem(IDC_INS_CITY), CB_SETCURSEL, 25, 0);
  {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_PROVINCES);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"预设省份设置成功！"});
  }
  // Province 2 keeps 7 and the city letter becomes 25.
  const auto presets = ReadRecord<LPR_SUPPORTED_PROVINCES_EX>(0x7011);
  EXPECT_EQ(presets.presetProvince[1], 7);
  EXPECT_EQ(presets.cityLetter, 25);

  // Reloaded, the page shows what the camera now holds.
  Page().SetDlgItemText(IDC_INS_INTERVAL, L"99");
  Page().CheckDlgButton(IDC_INS_KIND_FIRST + 1, BST_UNCHECKED);
  ASSERT_TRUE(WriteProfileText(m_folder.UserIni(), kKeyPixel, L"300万"));
  ShowInsight();
  EXPECT_EQ(Sel(IDC_INS_PIXEL), 1) << "a picture size with a 3 in it: 300万";
  EXPECT_EQ(Text(Page(), IDC_INS_INTERVAL), L"45");
  EXPECT_TRUE(Checked(IDC_INS_GROUND_LOOP));
  EXPECT_TRUE(Checked(IDC_INS_VIRTUAL_LINE));
  EXPECT_EQ(Text(Page(), IDC_INS_DIRECTION), L"双向");
  EXPECT_TRUE(Checked(IDC_INS_KIND_FIRST + 1));
  EXPECT_FALSE(Checked(IDC_INS_NO_PLATE));
  EXPECT_EQ(Text(Page(), IDC_INS_PROVINCE2), L"黑");
  EXPECT_EQ(Text(Page(), IDC_INS_CITY), L"Z");
}

TEST_F(InsightTest, TriggerRuleNumbersAreCheckedBeforeAnythingIsSent) {
  ShowInsight();
  struct Case {
    const wchar_t *minText, *maxText, *interval;
    const wchar_t* message;
    int field;
    const wchar_t* fieldText;  // the refused field keeps what was typed
  } cases[] = {
      {L"90", L"1000", L"20", L"请输入一个80到400的整数！", IDC_INS_MAX_WIDTH, L"1000"},
      {L"79", L"300", L"20", L"设置失败！\r\n\r\n最小车牌宽度范围80-100, 默认80.\r\n\r\n请按照要求设置！", IDC_INS_MIN_WIDTH, L"79"},
      {L"90", L"401", L"20", L"设置失败！\r\n\r\n最大车牌宽度范围200-400, 默认200.\r\n\r\n请按照要求设置！", IDC_INS_MAX_WIDTH, L"401"},
      {L"90", L"300", L"0120", L"请输入一个10到120的整数！", IDC_INS_INTERVAL, L"0120"},
      {L"90", L"300", L"121", L"设置失败！\r\n\r\n相同车牌触发时间间隔1-120, 默认15.\r\n\r\n请按照要求设置！", IDC_INS_INTERVAL, L"121"},
      {L"9a", L"300", L"20", L"请输入一个正整数！", IDC_INS_MIN_WIDTH, L"9a"},
  };
  // Each case leaves exactly one message box. The field named in the case keeps the refused text,
  // so the user can correct it.
  ClearRequests();
  for (const Case& c : cases) {
    Page().SetDlgItemText(IDC_INS_MIN_WIDTH, c.minText);
    Page().SetDlgItemText(IDC_INS_MAX_WIDTH, c.maxText);
    Page().SetDlgItemText(IDC_INS_INTERVAL, c.interval);
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_TRIGGER);
    ASSERT_EQ(boxes.seen.size(), 1u) << c.message;
    EXPECT_EQ(boxes.seen[0].text, c.message);
    EXPECT_EQ(Text(Page(), c.field), c.fieldText);
  }
  // Validation happens before the first request, so not even the stable-output set goes out.
  EXPECT_EQ(CommandRequests(0x701A) + CommandRequests(0x7007) + CommandRequests(0x701C) + CommandRequests(0x7003), 0)
      << "nothing sent, not even the stable output";

  // A failing stable-output set ends the save with a status text alone.
  Page().SetDlgItemText(IDC_INS_MIN_WIDTH, L"80");
  Page().SetDlgItemText(IDC_INS_MAX_WIDTH, L"400");
  Page().SetDlgItemText(IDC_INS_INTERVAL, L"1");
  // count=1 faults only the next stable-output set. A failure there stops the save before the
  // width, loop or fake-plate commands are sent.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x701A status 1 count=1"), "OK");
  {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_TRIGGER);
    EXPECT_TRUE(boxes.seen.empty());
  }
  EXPECT_EQ(g_main.status.back(), L"稳定结果输出设置失败!");
  EXPECT_EQ(CommandRequests(0x7007) + CommandRequests(0x7003) + CommandRequests(0x701C), 0);
  // A failing width set still sends the fake-plate mode and the loop, and
  // the save reports the failure; the enabled fake-plate check with both
  // choices cleared sends mode 0.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7007 close-at-once count=1"), "OK");
  Page().CheckDlgButton(IDC_INS_FAKE_ALARM, BST_UNCHECKED);
  Page().CheckDlgButton(IDC_INS_FAKE_FILTER, BST_UNCHECKED);
  {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_TRIGGER);
    EXPECT_EQ(boxes.Texts(L"警告"), std::vector<std::wstring>{L"设置失败！\r\n\r\n设置触发规则失败，请重试！"});
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{});
  }
  EXPECT_EQ(g_main.status.back(), L"设置触发规则失败!");
  // The fake-plate check stays enabled but both choices are cleared, so mode 0 is sent.
  EXPECT_EQ(Value(0x701B), 0);
  // The loop carries the interval 1 typed above, which proves it was sent after the width failure.
  EXPECT_EQ(ReadRecord<LPR_TRIGGER_LOOP>(0x7002).interval, 1);
}

TEST_F(InsightTest, AFailedReadRefusesThatGroupsSave) {
  // Both the loop read and the frame read fail. Only the frame read shows a warning, while the
  // trigger group is just marked unread.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7002 wrong-command"), "OK");
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x700B wrong-command"), "OK");
  {
    Boxes boxes;
    ShowInsight();
    EXPECT_EQ(boxes.Texts(L"警告"), std::vector<std::wstring>{L"设置叠加车牌方框失败，请重试！"});
  }
  // GroupRead reports per group whether its load succeeded. Saves test it before sending anything.
  EXPECT_FALSE(Page().GroupRead(CDlgInsightSubBaseCfg::kTrigger));
  EXPECT_TRUE(Page().GroupRead(CDlgInsightSubBaseCfg::kKinds));
  ClearRequests();
  for (int id : {IDC_INS_SAVE_TRIGGER, IDC_INS_SAVE_FRAME}) {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, id);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kUnreadSaveRefused}) << id;
  }
  // Neither refused save sent any of its commands.
  EXPECT_EQ(CommandRequests(0x701A) + CommandRequests(0x7007) + CommandRequests(0x701C) + CommandRequests(0x7003) +
                CommandRequests(0x700C),
            0)
      << "nothing sent";
  // The other groups save as usual.
  {
    Boxes boxes;
    // Groups whose reads succeeded still save while others are refused.
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_CAPTURE);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"图像质量设置成功！"});
  }
  // Once the loop can be read, its save goes through.
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  ShowInsight();
  {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_TRIGGER);
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{L"设置触发规则成功！"});
  }
}

TEST_F(InsightTest, OlderCameraProvinceListAndModelRules) {
  // The preset read fails, the camera's own list is read: it fills the first list only.
  ASSERT_EQ(m_camera.Cmd("FAULT command 0x7011 wrong-command"), "OK");
  // With the preset read failing, the page falls back to the camera's own list. It fills only the
  // first list with three entries and selects index 2.
  LPR_SUPPORTED_PROVINCES own{};
  const char gbk[] = "\xBE\xA9\xBD\xF2\xBC\xBD";  // 京津冀
  memcpy(own.provinces, gbk, 6);
  own.preset = 2;
  SetRecord(0x7004, &own, sizeof own);
  ShowInsight("R9040D");
  // The first list holds only the camera's three provinces, while the second keeps its full list
  // of 31.
  EXPECT_EQ(::SendMessageW(Page().GetDlgItem(IDC_INS_PROVINCE1), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Text(Page(), IDC_INS_PROVINCE1), L"冀");
  EXPECT_EQ(::SendMessageW(Page().GetDlgItem(IDC_INS_PROVINCE2), CB_GETCOUNT, 0, 0), 31);
  // For R9040D the no-plate check and its label are hidden. Showing the page as R9040A makes them
  // visible again.
  EXPECT_FALSE(::IsWindowVisible(Page().GetDlgItem(IDC_INS_NO_PLATE))) << "R9040D has no no-plate detection";
  EXPECT_FALSE(::IsWindowVisible(Page().GetDlgItem(IDC_INS_NO_PLATE_LABEL)));
  ClearRequests();
  {
    Boxes boxes;
    uitest::Click(Page().m_hWnd, IDC_INS_SAVE_PROVINCES);
    // The presets were never read, so their save is refused and command 0x7012 is not sent.
    EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
  }
  EXPECT_EQ(CommandRequests(0x7012), 0);
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
  ShowInsight("R9040A");
  EXPECT_TRUE(::IsWindowVisible(Page().GetDlgItem(IDC_INS_NO_PLATE)));
}

}  // namespace
