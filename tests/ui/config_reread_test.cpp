// Every configuration page, and every group of a page that saves on its
// own, writes back only what its latest read brought: a page that read once
// and then could not read again (a camera that stopped answering, or
// another camera after a new login) refuses the save and sends nothing; a
// value read that no choice of its list fits goes back as it was read, not
// as the choice an earlier read left shown.
#include <cstddef>
#include <cstring>
#include <vector>

#include "config/DlgInsight.h"
#include "config_test_support.h"
#include "res/DevicePages.h"
#include "res/InsightPages.h"
#include "res/ServerPages.h"

namespace {

using namespace cfgtest;

class RereadTest : public InsightPagesTest {
 protected:
  void SetUp() override {
    InsightPagesTest::SetUp();
    if (HasFatalFailure()) return;
    // Settings every save accepts, so that a save that is not refused sends.
    LPR_DEV_NTP_PARAM ntp{};
    ntp.enable = 1;
    strcpy(ntp.server, "ntp.lane.local");
    ntp.interval = 3630;
    SetRecord(0x4002, &ntp, sizeof ntp);
    LPR_MASTER_SLAVE_PARA mode{};
    mode.enable = 1;
    mode.matchTimeout = 7;
    strcpy(mode.masterIp, "192.168.1.20");
    SetRecord(0x0F001100, &mode, sizeof mode);
    LPR_NET_RABBITMQ mq{};
    mq.enable = 1;
    strcpy(mq.ip, "10.0.0.9");
    strcpy(mq.user, "mquser");
    SetRecord(0x0F001008, &mq, sizeof mq);
    LPR_NET_PLATFORM_TCP tcp{};
    tcp.port = 9009;
    strcpy(tcp.ip, "10.0.0.7");
    SetRecord(0x0F001004, &tcp, sizeof tcp);
    LPR_NET_HTTP_POST_MSG post{};
    post.enable = 1;
    post.port = 9003;
    post.pushResults = 1;
    post.withPictures = 1;
    strcpy(post.server, "http://10.0.0.8/push");
    SetRecord(0x0F001006, &post, sizeof post);
    SetValue(0x5004, 2);
    LPR_P2P_INFO p2p{};
    p2p.enable = 1;
    strcpy(p2p.server, "p2p.example:9000");
    SetRecord(0x0F00100A, &p2p, sizeof p2p);
    LPR_GAT1400_MSG gat{};
    gat.enable = 1;
    strcpy(gat.server, "10.2.2.2");
    gat.port = 5060;
    gat.timeout = 20;
    SetRecord(0x0F001400, &gat, sizeof gat);
    LPR_EXP_GAIN exp{1, 40, 60, 0, 8000, 2000};
    SetRecord(0x5000, &exp, sizeof exp);
    LPR_IMG_BASE base{61, 62, 63, 64};
    SetRecord(0x5002, &base, sizeof base);
    SetValue(0x5008, 1);  // strong light on: its values are read and saved
    LPR_BLC_PARA blc{90, 150, 15};
    SetRecord(0x500E, &blc, sizeof blc);
    LPR_BLC_TIME_PARA window{6, 5, 18, 30};
    SetRecord(0x5010, &window, sizeof window);
    LPR_OSD_PARAM osd{};
    osd.showDate = 1;
    osd.dateX = 30;
    osd.dateY = 40;
    osd.timeX = 200;
    osd.timeY = 40;
    osd.textX = 300;
    osd.textY = 80;
    SetRecord(0x5006, &osd, sizeof osd);
    LPR_ENCODE_PARAMETER enc{4, 20, 2, 0, 2048, 5};
    SetRecord(0x500A, &enc, sizeof enc);
    LPR_SUPPORTED_PROVINCES_EX presets{{3, 7, 12}, 4};
    SetRecord(0x7011, &presets, sizeof presets);
    LPR_MAX_PLATE_SIZE size{300, 90};
    SetRecord(0x7006, &size, sizeof size);
    SetValue(0x701B, 1);
    LPR_TRIGGER_LOOP loop{};
    loop.triggerMode = 3;
    loop.direction = 1;
    loop.interval = 20;
    SetRecord(0x7002, &loop, sizeof loop);
    SetValue(0x7019, 1);
    SetValue(0x7015, 0x405);
    SetValue(0x700F, 1);  // no-plate detection on
    SetValue(0x7008, 0x6);
    SetValue(0x700B, 1);
    SetValue(0x700D, 1);

    ASSERT_NO_FATAL_FAILURE(CreateInsight());
  }
  // The int32 at `offset` of the camera's record of `command`.
  int32_t Field(unsigned command, size_t offset) {
    const std::string reply = m_camera.Cmd("READ " + uitest::RecordCode(command));
    int32_t value = 0;
    EXPECT_TRUE(reply.size() >= 3 + 2 * (offset + 4) &&
                FromHex(reply.substr(3 + 2 * offset, 8), &value, sizeof value))
        << reply;
    return value;
  }
  void SetField(unsigned command, size_t offset, int32_t value) {
    const std::string reply = m_camera.Cmd("READ " + uitest::RecordCode(command));
    ASSERT_GE(reply.size(), 3 + 2 * (offset + 4)) << reply;
    std::string hex = reply.substr(3);
    hex.replace(2 * offset, 8, ToHex(&value, sizeof value));
    ASSERT_EQ(m_camera.Cmd("RECORD " + uitest::RecordCode(command) + " " + hex), "OK");
  }

  // A page of the tab host, shown as a click on its tab shows it.
  std::function<HWND()> Tab(int index, ui::Dialog& page) {
    return [this, index, &page] {
      m_insight.ShowWindow(SW_HIDE);
      m_host.ShowWindow(SW_SHOW);
      SelectTab(index);
      return page.m_hWnd;
    };
  }
  // A page of the video tab: the tab shows its first page, then `index`.
  std::function<HWND()> VideoTab(int index, ui::Dialog& page) {
    return [this, index, &page] {
      Tab(CDlgBaseCfg::kTabVideo, m_host.VideoPage())();
      SelectVideoSubTab(index);
      return page.m_hWnd;
    };
  }
  // The recognition settings, shown as the main window shows them.
  std::function<HWND()> Insight() {
    return [this] {
      m_host.ShowWindow(SW_HIDE);
      m_insight.ShowWindow(SW_SHOW);
      m_insight.SendMessage(WM_INSIGHT_PAGE, INSIGHT_SHOW, reinterpret_cast<LPARAM>(&m_info));
      return m_insight.SettingsPage().m_hWnd;
    };
  }
};

TEST_F(RereadTest, ASaveAfterAFailedReadSendsNothingOnEveryPage) {
  CDlgBaseSubVideo& video = m_host.VideoPage();
  const std::vector<unsigned> trigger{0x701A, 0x7007, 0x701C, 0x7003};
  const uitest::RereadCase cases[] = {
      {"network", Tab(CDlgBaseCfg::kTabNet, m_host.NetPage()), {0x3000}, IDC_NET_SAVE, {0x3001},
       [](HWND page) { ::SetDlgItemTextW(page, IDC_NET_PORT, L"9000"); }},
      {"4G", Tab(CDlgBaseCfg::kTab4G, m_host.ModemPage()), {0x3004}, IDC_4G_SAVE, {0x3005}},
      {"time: NTP", Tab(CDlgBaseCfg::kTabTime, m_host.TimePage()), {0x4002}, IDC_TIME_NTP_SAVE, {0x4003}},
      {"camera mode", Tab(CDlgBaseCfg::kTabCameraMode, m_host.CameraModePage()), {0x0F001100}, IDOK, {0x0F001101}},
      {"HTTP: queue", Tab(CDlgBaseCfg::kTabHttp, m_host.HttpPage()), {0x0F001008}, IDC_HTTP_MQ_SAVE, {0x0F001009}},
      {"HTTP: platform", Tab(CDlgBaseCfg::kTabHttp, m_host.HttpPage()), {0x0F001004}, IDC_HTTP_TCP_SAVE,
       {0x0F001005}},
      {"HTTP: push", Tab(CDlgBaseCfg::kTabHttp, m_host.HttpPage()), {0x0F001006}, IDC_HTTP_PUSH_SAVE,
       {0x5005, 0x0F001007}},
      {"HTTP: push quality", Tab(CDlgBaseCfg::kTabHttp, m_host.HttpPage()), {0x5004}, IDC_HTTP_PUSH_SAVE,
       {0x5005, 0x0F001007}},
      {"P2P", Tab(CDlgBaseCfg::kTabP2P, m_host.P2PPage()), {0x0F00100A}, IDC_P2P_SAVE, {0x0F00100B}},
      {"video: exposure", VideoTab(0, video.ImagePage()), {0x5000}, IDC_IMG_EXP_SAVE, {0x5001}},
      {"video: picture", VideoTab(0, video.ImagePage()), {0x5002}, IDC_IMG_BASE_SAVE, {0x5003}},
      {"video: strong-light window", VideoTab(0, video.ImagePage()), {0x5010}, IDC_IMG_BLC_SAVE, {0x500F, 0x5011}},
      {"video: strong-light values", VideoTab(0, video.ImagePage()), {0x500E}, IDC_IMG_BLC_SAVE, {0x500F, 0x5011}},
      {"video: OSD", VideoTab(1, video.OsdPage()), {0x5006}, IDC_OSD_SAVE, {0x5007}},
      {"video: encoding", VideoTab(2, video.EncodePage()), {0x500A}, IDOK, {0x500B}},
      {"recognition: quality", Insight(), {0x5004}, IDC_INS_SAVE_CAPTURE, {0x5005}},
      {"recognition: provinces", Insight(), {0x7011}, IDC_INS_SAVE_PROVINCES, {0x7012}},
      {"recognition: trigger loop", Insight(), {0x7002}, IDC_INS_SAVE_TRIGGER, trigger},
      {"recognition: plate widths", Insight(), {0x7006}, IDC_INS_SAVE_TRIGGER, trigger},
      {"recognition: fake plates", Insight(), {0x701B}, IDC_INS_SAVE_TRIGGER, trigger},
      {"recognition: stable output", Insight(), {0x7019}, IDC_INS_SAVE_TRIGGER, trigger},
      {"recognition: plate kinds", Insight(), {0x7015}, IDC_INS_SAVE_KINDS, {0x7010, 0x7016}},
      {"recognition: no-plate detection", Insight(), {0x700F}, IDC_INS_SAVE_KINDS, {0x7010, 0x7016}},
      {"recognition: legacy plate kinds", Insight(), {0x7008}, IDC_INS_SAVE_LEGACY, {0x7009}},
      {"recognition: plate frame", Insight(), {0x700B}, IDC_INS_SAVE_FRAME, {0x700C}},
      {"recognition: live result", Insight(), {0x700D}, IDC_INS_SAVE_RESULT, {0x700E}},
      {"GA/T 1400", Tab(CDlgBaseCfg::kTabGat1400, m_host.Gat1400Page()), {0x0F001400}, IDC_GAT_SAVE, {0x0F001500}},
  };
  for (const uitest::RereadCase& c : cases) ExpectNoSaveAfterAFailedReread(c, kUnreadSaveRefused);
}

// A value no choice of its list fits is shown with no choice and saved as
// read, whatever choice an earlier read left shown; a choice the operator
// picks is saved.
TEST_F(RereadTest, AValueNoChoiceFitsGoesBackAsReadUntilTheOperatorPicksOne) {
  auto selectItem = [](int id, int index) {
    return [id, index](HWND page) { ::SendDlgItemMessageW(page, id, CB_SETCURSEL, index, 0); };
  };
  auto check = [](int id) {
    return [id](HWND page) {
      ::CheckDlgButton(page, id, BST_CHECKED);
      uitest::Click(page, id);
    };
  };
  struct Case {
    const char* name;
    std::function<HWND()> show;
    unsigned get;                    // the record (its set writes the same record)
    size_t offset;                   // of the int32 field in the record
    int32_t fits, odd;               // a value a choice fits, one no choice fits
    std::vector<int> choices;        // the controls that show the choice
    int save;
    std::function<void(HWND)> pick;  // the operator picks a choice
    int32_t picked;                  // the value that choice stands for
  };
  const Case cases[] = {
      {"HTTP: resend", Tab(CDlgBaseCfg::kTabHttp, m_host.HttpPage()), 0x0F001006,
       offsetof(LPR_NET_HTTP_POST_MSG, resendCount), 4, 9, {IDC_HTTP_RESEND}, IDC_HTTP_PUSH_SAVE,
       selectItem(IDC_HTTP_RESEND, 2), 2},
      {"HTTP: time-out", Tab(CDlgBaseCfg::kTabHttp, m_host.HttpPage()), 0x0F001006,
       offsetof(LPR_NET_HTTP_POST_MSG, timeout), 3, 9, {IDC_HTTP_TIMEOUT}, IDC_HTTP_PUSH_SAVE,
       selectItem(IDC_HTTP_TIMEOUT, 0), 1},
      {"HTTP: no time-out", Tab(CDlgBaseCfg::kTabHttp, m_host.HttpPage()), 0x0F001006,
       offsetof(LPR_NET_HTTP_POST_MSG, timeout), 2, 0, {IDC_HTTP_TIMEOUT}, IDC_HTTP_PUSH_SAVE,
       selectItem(IDC_HTTP_TIMEOUT, 4), 5},
      {"GA/T 1400: time-out", Tab(CDlgBaseCfg::kTabGat1400, m_host.Gat1400Page()), 0x0F001400,
       offsetof(LPR_GAT1400_MSG, timeout), 20, 35, {IDC_GAT_TIMEOUT}, IDC_GAT_SAVE, selectItem(IDC_GAT_TIMEOUT, 4), 50},
      {"camera mode: match time-out", Tab(CDlgBaseCfg::kTabCameraMode, m_host.CameraModePage()), 0x0F001100,
       offsetof(LPR_MASTER_SLAVE_PARA, matchTimeout), 7, 11, {IDC_MODE_TIMEOUT}, IDOK, selectItem(IDC_MODE_TIMEOUT, 1),
       2},
      {"recognition: trigger sources", Insight(), 0x7002, offsetof(LPR_TRIGGER_LOOP, triggerMode), 3, 7,
       {IDC_INS_VIRTUAL_LINE, IDC_INS_GROUND_LOOP}, IDC_INS_SAVE_TRIGGER, check(IDC_INS_GROUND_LOOP), 2},
      {"recognition: fake plates", Insight(), 0x701B, 0, 2, 5,
       {IDC_INS_FAKE_ENABLE, IDC_INS_FAKE_ALARM, IDC_INS_FAKE_FILTER}, IDC_INS_SAVE_TRIGGER, check(IDC_INS_FAKE_ENABLE),
       1},
  };
  auto save = [&](HWND page, int id) {
    const size_t before = m_log->status.size();
    Boxes boxes;
    uitest::Click(page, id);
    EXPECT_EQ(boxes.Texts(L"警告"), std::vector<std::wstring>{});
    EXPECT_GT(m_log->status.size(), before) << "the save reports";
    if (m_log->status.size() > before) {
      EXPECT_NE(m_log->status.back(), kUnreadSaveRefused);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier read left a choice shown.
    ASSERT_NO_FATAL_FAILURE(SetField(c.get, c.offset, c.fits));
    c.show();
    ASSERT_NO_FATAL_FAILURE(SetField(c.get, c.offset, c.odd));
    HWND page = c.show();
    ASSERT_TRUE(page);
    for (int id : c.choices) {
      wchar_t cls[16] = {};
      HWND control = ::GetDlgItem(page, id);
      ::GetClassNameW(control, cls, 16);
      if (_wcsicmp(cls, L"ComboBox") == 0)
        EXPECT_EQ(::SendMessageW(control, CB_GETCURSEL, 0, 0), CB_ERR) << "no item shown";
      else
        EXPECT_EQ(::SendMessageW(control, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "no choice shown: " << id;
    }
    save(page, c.save);
    EXPECT_EQ(Field(c.get, c.offset), c.odd) << "the camera's value is written back unchanged";
    // The operator picks a choice: it is written.
    c.pick(page);
    save(page, c.save);
    EXPECT_EQ(Field(c.get, c.offset), c.picked);
  }
}

}  // namespace
