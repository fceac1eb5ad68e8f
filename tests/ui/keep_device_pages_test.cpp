// A save of a device page that the operator did not touch writes back
// exactly what the camera sent, field for field: values no choice of a
// list, radio pair, check box or slider fits, values several choices
// share, values outside the page's ranges, and whatever the page cannot
// show go back as read, also after the operator moved the focus through
// the page and had a value he typed refused. A choice the operator changes
// goes out as shown.
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board_peer.h"
#include "config/DlgMaintain.h"
#include "config_test_support.h"
#include "operator_steps.h"
#include "res/DevicePages.h"
#include "res/MaintainPages.h"
#include "res/ServerPages.h"

namespace {

using namespace cfgtest;
using Bytes = std::vector<uint8_t>;

template <class T>
Bytes Of(const T& rec) {
  const auto* p = reinterpret_cast<const uint8_t*>(&rec);
  return Bytes(p, p + sizeof rec);
}

// Writes the int32 `value` at `offset` of a record.
void Put(Bytes& rec, size_t offset, int32_t value) { std::memcpy(rec.data() + offset, &value, sizeof value); }
// Changes a record: the fields a save computes or the operator changed.
using Change = std::function<void(Bytes&)>;
Change Field(size_t offset, int32_t value) {
  return [offset, value](Bytes& rec) { Put(rec, offset, value); };
}

void SelectItem(HWND page, int id, int index) {
  ::SendDlgItemMessageW(page, id, CB_SETCURSEL, index, 0);
  ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
}
// The operator clicks a check box or a radio button.
void ClickButton(HWND page, int id, UINT state) {
  ::CheckDlgButton(page, id, state);
  uitest::Click(page, id);
}

// One group of a page that saves on its own: the record it reads, the
// record its save sends, and the camera's record in the two rows of the
// table (values no choice fits, ordinary values).
struct Group {
  const char* name;
  std::function<HWND()> show;  // shows the page, which reads
  unsigned get, set;
  Bytes odd, ordinary;
  int save;
  Change computed = nullptr;  // fields the save computes whatever was read
  // A change the save needs before it sends anything (the network page
  // sends nothing unchanged): made by `edit`, expected as `edited`.
  std::function<void(HWND)> edit = nullptr;
  Change edited = nullptr;
  // One choice the operator picks after the unchanged save of the odd row.
  std::function<void(HWND)> pick = nullptr;
  Change picked = nullptr;
  bool oddRefused = false;  // the library sends no such record: the save fails, the camera keeps its own
  uitest::Refusal refusal{};  // a value the operator types and has refused before the save
};

class KeepDevicePagesTest : public ConfigPagesTest {
 protected:
  void SetUp() override {
    ConfigPagesTest::SetUp();
    if (HasFatalFailure()) return;
    // Records the pages read besides the one a row sets.
    int32_t on = 1;  // strong light on: its values and window are saved
    SetRecord(0x5008, &on, sizeof on);
    SetRecord(0x5000, &kExp, sizeof kExp);
    SetRecord(0x5002, &kBase, sizeof kBase);
    SetRecord(0x500E, &kBlc, sizeof kBlc);
    SetRecord(0x5010, &kWindow, sizeof kWindow);
  }
  void TearDown() override {
    if (m_reboot && m_reboot->m_hWnd) m_reboot->DestroyWindow();
    m_reboot.reset();
    ConfigPagesTest::TearDown();
  }

  Bytes Record(unsigned command) {
    const std::string reply = m_camera.Cmd("READ " + uitest::RecordCode(command));
    Bytes rec((reply.size() - 3) / 2);
    EXPECT_TRUE(reply.size() > 3 && FromHex(reply.substr(3), rec.data(), rec.size())) << reply;
    return rec;
  }
  std::function<HWND()> Tab(int index, ui::Dialog& page) {
    return [this, index, &page] {
      SelectTab(index);
      return page.m_hWnd;
    };
  }
  // A sub-page of the video tab: the tab shows its first page, then `index`.
  std::function<HWND()> VideoTab(int index, ui::Dialog& page) {
    return [this, index, &page] {
      SelectTab(CDlgBaseCfg::kTabVideo);
      SelectVideoSubTab(index);
      return page.m_hWnd;
    };
  }
  // The scheduled-reboot dialog of the maintenance page, opened anew.
  std::function<HWND()> Reboot() {
    return [this] {
      if (m_reboot && m_reboot->m_hWnd) m_reboot->DestroyWindow();
      m_reboot = std::make_unique<CRebootConfig>(m_handle);
      EXPECT_TRUE(m_reboot->Create(m_mainWnd));
      return m_reboot->m_hWnd;
    };
  }
  // Clicks the save and answers its boxes with OK; their texts.
  std::vector<std::wstring> Save(HWND page, int id) {
    Boxes boxes;
    uitest::Click(page, id);
    std::vector<std::wstring> texts;
    for (const Boxes::Seen& seen : boxes.seen) texts.push_back(seen.caption + L": " + seen.text);
    return texts;
  }
  // Shows the group's page on a camera holding `rec`, saves, and expects
  // `expected` on the camera, sent by one request (or none when `refused`).
  void SaveAndExpect(const Group& g, HWND page, const Bytes& expected, bool refused) {
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    const size_t before = m_log->status.size();
    const int relogins = m_log->relogins;
    Save(page, g.save);
    // The network page reports a change by logging in again (posted).
    EXPECT_TRUE(uitest::PumpUntil([&] { return m_log->status.size() > before || m_log->relogins > relogins; }))
        << "the save reports";
    for (size_t i = before; i < m_log->status.size(); ++i) EXPECT_NE(m_log->status[i], kUnreadSaveRefused);
    EXPECT_EQ(CommandRequests(g.set), refused ? 0 : 1);
    EXPECT_EQ(ToHex(Record(g.get).data(), expected.size()), ToHex(expected.data(), expected.size()))
        << "the camera's record after the save";
  }

  static constexpr LPR_EXP_GAIN kExp{1, 40, 60, 0, 8000, 2000};
  static constexpr LPR_IMG_BASE kBase{61, 62, 63, 64};
  static constexpr LPR_BLC_PARA kBlc{90, 150, 15};
  static constexpr LPR_BLC_TIME_PARA kWindow{6, 5, 18, 30};
  std::unique_ptr<CRebootConfig> m_reboot;
};

TEST_F(KeepDevicePagesTest, AnUntouchedSaveWritesBackWhatWasReadAndAPickedChoiceGoesOut) {
  CDlgBaseSubVideo& video = m_host.VideoPage();
  // The camera's own network settings with a DHCP choice the list does not
  // have and bytes after the port.
  LPR_NET_CONFIG netOdd = ReadRecord<LPR_NET_CONFIG>(0x3000), netOrdinary = netOdd;
  netOdd.dhcp = 2;
  netOdd.unused[0] = 0x5A;
  netOdd.unused[1] = 0xA5;
  netOrdinary.dhcp = 0;
  // Masks other than the classful one of the address (127: 255.0.0.0).
  std::strcpy(netOdd.mask, "255.255.255.0");
  std::strcpy(netOrdinary.mask, "255.255.0.0");
  // Switches, date format, X, Y, switch, time format, X, Y, switch, X, Y, text.
  const LPR_OSD_PARAM osd{0, 0, 30, 40, 0, 0, 200, 40, 0, 300, 80, "Lane 3"};
  LPR_OSD_PARAM osdOdd = osd, osdOrdinary = osd;
  osdOdd.showDate = 2;
  osdOdd.showTime = 7;
  osdOdd.showText = -1;
  osdOdd.dateFormat = 2;
  osdOdd.timeFormat = 1;
  osdOdd.dateX = 5;  // positions below the page's 10..1000 that the library sends
  osdOdd.textY = 3;
  osdOrdinary.showDate = 1;
  osdOrdinary.dateFormat = 1;
  LPR_OSD_PARAM formatsOdd = osdOrdinary, formatsOrdinary = osdOrdinary;
  formatsOdd.dateFormat = 7;
  formatsOdd.timeFormat = 5;
  formatsOrdinary.timeFormat = 0;
  LPR_DEV_NTP_PARAM ntpOdd{2, {}, 86400}, ntpOrdinary{1, "ntp.lane.local", 3630};
  std::memset(ntpOdd.server, 'n', sizeof ntpOdd.server);  // fills its field: more than the field shows
  const std::wstring longServer(80, L's');  // longer than the camera's field
  const Group groups[] = {
      // Gains and exposures outside the page's ranges.
      {"image: exposure and gain", VideoTab(0, video.ImagePage()), 0x5000, 0x5001,
       Of(LPR_EXP_GAIN{2, 140, 60, 7, 8000, 50}), Of(kExp), IDC_IMG_EXP_SAVE, nullptr, nullptr, nullptr,
       [](HWND page) {
         ::CheckDlgButton(page, IDC_IMG_GAIN_MANUAL, BST_UNCHECKED);
         ClickButton(page, IDC_IMG_GAIN_AUTO, BST_CHECKED);
       },
       Field(offsetof(LPR_EXP_GAIN, gainMode), 0), false, {IDC_IMG_MANUAL_GAIN, L"101"}},
      {"image: picture basics", VideoTab(0, video.ImagePage()), 0x5002, 0x5003, Of(LPR_IMG_BASE{0, 150, -1, 100}),
       Of(kBase), IDC_IMG_BASE_SAVE, nullptr, nullptr, nullptr,
       [](HWND page) { ::SendDlgItemMessageW(page, IDC_IMG_CONTRAST, TBM_SETPOS, TRUE, 70); },
       Field(offsetof(LPR_IMG_BASE, contrast), 70)},
      {"image: strong-light values", VideoTab(0, video.ImagePage()), 0x500E, 0x500F, Of(LPR_BLC_PARA{50, 10, 21}),
       Of(kBlc), IDC_IMG_BLC_SAVE, nullptr, nullptr, nullptr, nullptr, nullptr, false, {IDC_IMG_HIGHLIGHT, L"201"}},
      {"image: strong-light window", VideoTab(0, video.ImagePage()), 0x5010, 0x5011,
       Of(LPR_BLC_TIME_PARA{0, 0, 23, 59}), Of(kWindow), IDC_IMG_BLC_SAVE, nullptr, nullptr, nullptr, nullptr, nullptr,
       false, {IDC_IMG_END_MINUTE, L"60"}},
      // Windows the page's check refuses: over midnight (the end before the
      // start), and hours and minutes beyond the day. A field the operator
      // types is checked against the camera's others.
      {"image: strong-light window over midnight", VideoTab(0, video.ImagePage()), 0x5010, 0x5011,
       Of(LPR_BLC_TIME_PARA{22, 30, 6, 0}), Of(kWindow), IDC_IMG_BLC_SAVE, nullptr, nullptr, nullptr,
       [](HWND page) { ::SetDlgItemTextW(page, IDC_IMG_END_MINUTE, L"5"); },
       Field(offsetof(LPR_BLC_TIME_PARA, endMinute), 5), false, {IDC_IMG_START_HOUR, L"19"}},
      {"image: strong-light window beyond the day", VideoTab(0, video.ImagePage()), 0x5010, 0x5011,
       Of(LPR_BLC_TIME_PARA{24, 75, -1, 100}), Of(kWindow), IDC_IMG_BLC_SAVE, nullptr, nullptr, nullptr, nullptr,
       nullptr, false, {IDC_IMG_START_MINUTE, L"60"}},
      {"OSD: switches", VideoTab(1, video.OsdPage()), 0x5006, 0x5007, Of(osdOdd), Of(osdOrdinary), IDC_OSD_SAVE,
       nullptr, nullptr, nullptr, [](HWND page) { ClickButton(page, IDC_OSD_SHOW_DATE, BST_UNCHECKED); },
       Field(offsetof(LPR_OSD_PARAM, showDate), 0), false, {IDC_OSD_TIME_X, L"1001"}},
      {"OSD: formats beyond the lists", VideoTab(1, video.OsdPage()), 0x5006, 0x5007, Of(formatsOdd),
       Of(formatsOrdinary), IDC_OSD_SAVE, nullptr, nullptr, nullptr,
       [](HWND page) {
         SelectItem(page, IDC_OSD_DATE_FORMAT, 2);
         SelectItem(page, IDC_OSD_TIME_FORMAT, 1);
       },
       [](Bytes& rec) {
         Put(rec, offsetof(LPR_OSD_PARAM, dateFormat), 2);
         Put(rec, offsetof(LPR_OSD_PARAM, timeFormat), 1);
       },
       true, {IDC_OSD_DATE_Y, L"9"}},
      // The first item of each list picked: a change too.
      {"OSD: first formats picked", VideoTab(1, video.OsdPage()), 0x5006, 0x5007, Of(formatsOdd),
       Of(formatsOrdinary), IDC_OSD_SAVE, nullptr, nullptr, nullptr,
       [](HWND page) {
         SelectItem(page, IDC_OSD_DATE_FORMAT, 0);
         SelectItem(page, IDC_OSD_TIME_FORMAT, 0);
       },
       [](Bytes& rec) {
         Put(rec, offsetof(LPR_OSD_PARAM, dateFormat), 0);
         Put(rec, offsetof(LPR_OSD_PARAM, timeFormat), 0);
       },
       true},
      {"encoding", VideoTab(2, video.EncodePage()), 0x500A, 0x500B,
       Of(LPR_ENCODE_PARAMETER{9, 30, 1, 0, 8000, 7}), Of(LPR_ENCODE_PARAMETER{4, 20, 2, 1, 3000, 5}), IDOK,
       Field(offsetof(LPR_ENCODE_PARAMETER, codec), 0), nullptr, nullptr,
       [](HWND page) { SelectItem(page, IDC_ENC_RESOLUTION, 3); },
       Field(offsetof(LPR_ENCODE_PARAMETER, resolution), 3), false, {IDC_ENC_BIT_RATE, L"4001"}},
      {"time: NTP", Tab(CDlgBaseCfg::kTabTime, m_host.TimePage()), 0x4002, 0x4003, Of(ntpOdd), Of(ntpOrdinary),
       IDC_TIME_NTP_SAVE, nullptr, nullptr, nullptr, [](HWND page) { SelectItem(page, IDC_TIME_NTP_HOURS, 2); },
       Field(offsetof(LPR_DEV_NTP_PARAM, interval), 7200), false, {IDC_TIME_NTP_SERVER, longServer.c_str()}},
      {"network", Tab(CDlgBaseCfg::kTabNet, m_host.NetPage()), 0x3000, 0x3001, Of(netOdd), Of(netOrdinary),
       IDC_NET_SAVE, nullptr, [](HWND page) { ::SetDlgItemTextW(page, IDC_NET_PORT, L"8061"); },
       [](Bytes& rec) {
         const uint16_t port = 8061;
         std::memcpy(rec.data() + offsetof(LPR_NET_CONFIG, port), &port, sizeof port);
       },
       [](HWND page) {
         SelectItem(page, IDC_NET_DHCP, 1);
         ::SendDlgItemMessageW(page, IDC_NET_DNS, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 54));
       },
       [](Bytes& rec) {
         Put(rec, offsetof(LPR_NET_CONFIG, dhcp), 1);
         const char dns[16] = "127.0.0.54";
         std::memcpy(rec.data() + offsetof(LPR_NET_CONFIG, dns), dns, sizeof dns);
       },
       false, {IDC_NET_PORT, L"65536"}},
      {"scheduled reboot", Reboot(), 0x1007, 0x1008, Of(LPR_REBOOT_TIME{2, 9, 24, -1, 77}),
       Of(LPR_REBOOT_TIME{1, 3, 4, 30, 77}), IDC_RB_OK, nullptr, nullptr, nullptr,
       [](HWND page) { SelectItem(page, IDC_RB_MINUTE, 15); }, Field(offsetof(LPR_REBOOT_TIME, minute), 15)},
  };
  for (const Group& g : groups) {
    for (bool odd : {true, false}) {
      SCOPED_TRACE(std::string(g.name) + (odd ? ": values no choice fits" : ": ordinary values"));
      const Bytes& sent = odd ? g.odd : g.ordinary;
      SetRecord(g.get, sent.data(), sent.size());
      ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
      HWND page = g.show();
      ASSERT_TRUE(page);
      ASSERT_TRUE(uitest::PumpUntil([&] { return CommandRequests(g.get) > 0; })) << "the page reads";
      Bytes expected = sent;
      // The operator tabs through the page and has a value he typed
      // refused, then types back what was there: nothing changed.
      ASSERT_NO_FATAL_FAILURE(
          uitest::OperatorStepsBeforeSave(page, g.refusal, g.save, [&] { return CommandRequests(g.set); }));
      if (g.edit) {
        // Unchanged, this page sends nothing.
        ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
        EXPECT_EQ(Save(page, g.save), std::vector<std::wstring>{L"提示: 内容未修改！"});
        EXPECT_EQ(CommandRequests(g.set), 0);
        g.edit(page);
        g.edited(expected);
      }
      const bool refused = odd && g.oddRefused;
      if (g.computed && !refused) g.computed(expected);
      SaveAndExpect(g, page, expected, refused);
      if (!odd || !g.pick) continue;
      // The operator picks a choice: it goes out, the rest still as read.
      g.pick(page);
      g.picked(expected);
      if (g.computed) g.computed(expected);
      SaveAndExpect(g, page, expected, false);
    }
  }
}

// The control board's frames: the bits and bytes the page does not show
// go back to the board as it gave them, also after a refused save.
TEST_F(KeepDevicePagesTest, AnUntouchedBoardSaveWritesBackWhatTheBoardGave) {
  PutCameraOnLoopback();
  BoardPeer board;
  ASSERT_TRUE(board.Start("127.0.0.1", 9801));
  struct Row {
    const char* name;
    Bytes a, b;
  };
  const Row rows[] = {
      {"bits the page does not show set",
       {0xBF, 0xFE, 0xEF, 0x77},
       {0xFF, 0xFF, 0xFF, 0xFF, 40, 150, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"ordinary values", {0x01, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 40, 150, 0x09, 0, 0x01, 0, 0, 0, 0}},
      // An order the page refuses when typed, held by the board itself.
      {"light off below light on", {0x01, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 150, 40, 0x09, 0, 0x01, 0, 0, 0, 0}},
      {"light off equal to light on", {0x01, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 90, 90, 0x09, 0, 0x01, 0, 0, 0, 0}},
      {"ordinary values", {0x01, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 40, 150, 0x09, 0, 0x01, 0, 0, 0, 0}},
  };
  SelectTab(CDlgBaseCfg::kTabControlBoard);
  CDlgControlPanel& page = m_host.BoardPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    board.SetA(row.a);
    board.SetB(row.b);
    EXPECT_TRUE(Save(page.m_hWnd, IDC_BRD_READ).empty()) << "a successful read shows no box";
    board.ClearReceived();
    // The operator tabs through the page and has a brightness he typed
    // refused, then types back what was there.
    ASSERT_NO_FATAL_FAILURE(uitest::OperatorStepsBeforeSave(page.m_hWnd, {IDC_BRD_LIGHT_ON, L"256"}, IDC_BRD_SAVE,
                                                            [&] { return static_cast<int>(board.Received().size()); }));
    EXPECT_EQ(Save(page.m_hWnd, IDC_BRD_SAVE), std::vector<std::wstring>{L"提示: 参数保存成功！"});
    EXPECT_EQ(board.Received().size(), 2u) << "frames A and B";
    EXPECT_EQ(board.A(), row.a);
    EXPECT_EQ(board.B(), row.b);
  }
  // The operator clears "启用地感检测" (bit 3 of the switches): only that bit changes.
  ClickButton(page.m_hWnd, IDC_BRD_LOOP, BST_UNCHECKED);
  EXPECT_EQ(Save(page.m_hWnd, IDC_BRD_SAVE), std::vector<std::wstring>{L"提示: 参数保存成功！"});
  Bytes b = rows[sizeof(rows) / sizeof(rows[0]) - 1].b;
  b[6] = 0x01;
  EXPECT_EQ(board.B(), b);
}

}  // namespace
