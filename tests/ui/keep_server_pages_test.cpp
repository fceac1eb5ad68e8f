// The 4G, HTTP push, P2P, GA/T 1400 and camera mode pages write back what
// they read: shown and saved without a change, each record reaches the
// camera as the camera gave it, byte for byte - values no choice fits,
// check boxes holding values other than 0 and 1, ports outside the page's
// range, bytes no control shows, also after the operator moved the focus
// through the page and had a port he typed refused -
// apart from the fields the page computes on save (the 4G state and
// address, sent as zero). A control the operator changes sends what it
// shows, and only that field changes.
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "operator_steps.h"
#include "res/DevicePages.h"
#include "res/ServerPages.h"

namespace {

using namespace cfgtest;

constexpr unsigned kGet4G = 0x3004, kSet4G = 0x3005;
constexpr unsigned kGetQueue = 0x0F001008, kSetQueue = 0x0F001009;
constexpr unsigned kGetPlatform = 0x0F001004, kSetPlatform = 0x0F001005;
constexpr unsigned kGetPush = 0x0F001006, kSetPush = 0x0F001007;
constexpr unsigned kGetQuality = 0x5004, kSetQuality = 0x5005;
constexpr unsigned kGetP2P = 0x0F00100A, kSetP2P = 0x0F00100B;
constexpr unsigned kGetGat = 0x0F001400, kSetGat = 0x0F001500;
constexpr unsigned kGetMode = 0x0F001100, kSetMode = 0x0F001101;

template <class Rec>
std::string Bytes(const Rec& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Copies `text` into a field, then `tail` after its terminator: bytes no
// control shows.
template <size_t N>
void Put(char (&field)[N], const char* text, const char* tail = "") {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
  const size_t at = std::strlen(field) + 1;
  if (at < N) std::strncpy(field + at, tail, N - at);
}

// ---------------------------------------------------------------- records: values no choice fits

LPR_4G_MSG Modem(bool odd) {
  LPR_4G_MSG m{};
  Put(m.type, "EC20", odd ? "rev7" : "");
  Put(m.user, "card", odd ? "x" : "");
  Put(m.password, "pin");
  m.useDefaultLogin = odd ? 2 : 0;
  m.defaultAsyncmap = odd ? 7 : 1;
  m.start = odd ? -1 : 1;
  m.autoConnect = odd ? 86400 : 1;
  m.connected = 1;
  Put(m.ip, "10.64.1.2");
  return m;
}

LPR_NET_RABBITMQ Queue(bool odd) {
  LPR_NET_RABBITMQ q{};
  q.enable = odd ? 2 : 1;
  Put(q.ip, odd ? "010.000.000.009" : "10.0.0.9");
  Put(q.user, "mquser");
  Put(q.password, "mqpass", odd ? "z" : "");
  return q;
}

LPR_NET_PLATFORM_TCP Platform(bool odd) {
  LPR_NET_PLATFORM_TCP t{};
  t.heartbeat = odd ? 7 : 1;
  t.port = odd ? 70000 : 9009;
  Put(t.ip, "10.0.0.7");
  Put(t.deviceId, "CAM01");
  return t;
}

LPR_NET_HTTP_POST_MSG Push(bool odd, int32_t withPictures = 1) {
  LPR_NET_HTTP_POST_MSG p{};
  p.enable = odd ? -1 : 1;
  p.port = odd ? 0 : 9003;
  p.timeout = odd ? 9 : 3;
  p.resendCount = odd ? 86400 : 2;
  p.pushResults = odd ? 2 : 1;
  p.withPictures = withPictures;
  Put(p.server, "http://10.0.0.8/push", odd ? "old" : "");
  return p;
}

LPR_P2P_INFO P2P(bool odd) {
  LPR_P2P_INFO p{};
  p.enable = odd ? 2 : 1;
  Put(p.user, "p2puser");
  Put(p.password, "p2ppass");
  Put(p.server, "p2p.example:9000", odd ? "9001" : "");
  Put(p.relayServer, "relay.example");
  return p;
}

LPR_GAT1400_MSG Gat(bool odd) {
  LPR_GAT1400_MSG g{};
  g.enable = odd ? 2 : 1;
  Put(g.server, "10.2.2.2");
  if (odd) g.zero[1] = 5;
  g.port = odd ? 65536 : 5060;
  Put(g.deviceId, "34020000001190000001");
  g.timeout = odd ? 35 : 20;
  Put(g.user, "gat");
  Put(g.password, "gatpass");
  Put(g.registerAddress, "/VIID/System/Register");
  Put(g.recordAddress, "/VIID/System/Record");
  Put(g.unregisterAddress, "/VIID/System/UnRegister");
  Put(g.keepaliveAddress, "/VIID/System/Keepalive", odd ? "1" : "");
  return g;
}

// The mode on with values no choice fits, the mode off with the settings
// the camera keeps for it, and an ordinary slave.
enum class Mode { Odd, OffKeepingSettings, Ordinary };
LPR_MASTER_SLAVE_PARA CameraMode(Mode kind) {
  LPR_MASTER_SLAVE_PARA m{};
  switch (kind) {
    case Mode::Odd:
      m.enable = 2;
      m.isMaster = 3;
      m.zero[0] = 9;
      m.matchTimeout = 11;
      Put(m.masterIp, "master");
      break;
    case Mode::OffKeepingSettings:
      m.isMaster = 1;
      m.matchTimeout = 7;
      Put(m.masterIp, "192.168.1.20");
      break;
    case Mode::Ordinary:
      m.enable = 1;
      m.matchTimeout = 7;
      Put(m.masterIp, "192.168.1.20");
      break;
  }
  return m;
}

// What the 4G page computes on save: the connection state and the modem's
// address are the camera's own and go out as zero.
std::string Modem4GSent(std::string bytes) {
  LPR_4G_MSG m;
  std::memcpy(&m, bytes.data(), sizeof m);
  m.connected = 0;
  std::memset(m.ip, 0, sizeof m.ip);
  return Bytes(m);
}

class KeepServerPagesTest : public ConfigPagesTest {
 protected:
  void SetUp() override {
    ConfigPagesTest::SetUp();
    if (HasFatalFailure()) return;
    // Ordinary records for every group, so that each save is sent.
    SetBytes(kGet4G, Bytes(Modem(false)));
    SetBytes(kGetQueue, Bytes(Queue(false)));
    SetBytes(kGetPlatform, Bytes(Platform(false)));
    SetBytes(kGetPush, Bytes(Push(false)));
    SetBytes(kGetQuality, Bytes(int32_t{2}));
    SetBytes(kGetP2P, Bytes(P2P(false)));
    SetBytes(kGetGat, Bytes(Gat(false)));
    SetBytes(kGetMode, Bytes(CameraMode(Mode::Ordinary)));
  }

  void SetBytes(unsigned get, const std::string& bytes) { SetRecord(get, bytes.data(), bytes.size()); }
  std::string CameraBytes(unsigned get, size_t size) {
    const std::string reply = m_camera.Cmd("READ " + uitest::RecordCode(get));
    std::string bytes(size, '\0');
    EXPECT_TRUE(reply.size() > 3 && FromHex(reply.substr(3), bytes.data(), size)) << reply;
    return bytes;
  }
  // The page of tab `tab`, read afresh as a click on its tab reads it.
  HWND Show(int tab) {
    SelectTab(tab);
    uitest::Pump(50);
    switch (tab) {
      case CDlgBaseCfg::kTab4G:
        return m_host.ModemPage().m_hWnd;
      case CDlgBaseCfg::kTabHttp:
        return m_host.HttpPage().m_hWnd;
      case CDlgBaseCfg::kTabP2P:
        return m_host.P2PPage().m_hWnd;
      case CDlgBaseCfg::kTabGat1400:
        return m_host.Gat1400Page().m_hWnd;
      case CDlgBaseCfg::kTabCameraMode:
        return m_host.CameraModePage().m_hWnd;
    }
    return nullptr;
  }
  // Clicks save `id`: the save is reported as done, with no warning.
  void Save(HWND page, int id) {
    const size_t before = m_log->status.size();
    Boxes boxes;
    uitest::Click(page, id);
    EXPECT_EQ(boxes.Texts(L"警告"), std::vector<std::wstring>{});
    ASSERT_GT(m_log->status.size(), before) << "the save reports";
    for (size_t i = before; i < m_log->status.size(); ++i) {
      EXPECT_NE(m_log->status[i], kUnreadSaveRefused);
      EXPECT_EQ(m_log->status[i].find(L"失败"), std::wstring::npos) << "a failure reported";
    }
  }
};

// A record the camera holds, and the record a save must send for it.
struct Row {
  std::string held;
  std::function<std::string(std::string)> sent = [](std::string bytes) { return bytes; };
};

// One group of a page that saves on its own: its record (get and set),
// and the rows of the table: values no choice fits, and ordinary values.
struct Group {
  const char* name;
  int tab;
  unsigned get, set;
  int save;
  std::vector<Row> rows;
  uitest::Refusal refusal{};  // a value the operator types and has refused before the save
};

// Hex of a record, for the failure messages.
std::string Hex(const std::string& bytes) { return ToHex(bytes.data(), bytes.size()); }

TEST_F(KeepServerPagesTest, ASaveWithoutChangesWritesBackTheRecordRead) {
  const Row pushWithoutPictures{Bytes(Push(true, 5))};
  const Group groups[] = {
      {"4G", CDlgBaseCfg::kTab4G, kGet4G, kSet4G, IDC_4G_SAVE,
       {{Bytes(Modem(true)), Modem4GSent}, {Bytes(Modem(false)), Modem4GSent}},
       {IDC_4G_USER, L"user-of-16-chars"}},
      {"HTTP: queue", CDlgBaseCfg::kTabHttp, kGetQueue, kSetQueue, IDC_HTTP_MQ_SAVE,
       {{Bytes(Queue(true))}, {Bytes(Queue(false))}}},
      {"HTTP: platform", CDlgBaseCfg::kTabHttp, kGetPlatform, kSetPlatform, IDC_HTTP_TCP_SAVE,
       {{Bytes(Platform(true))}, {Bytes(Platform(false))}},
       {IDC_HTTP_TCP_PORT, L"0"}},
      {"HTTP: push", CDlgBaseCfg::kTabHttp, kGetPush, kSetPush, IDC_HTTP_PUSH_SAVE,
       {{Bytes(Push(true))}, pushWithoutPictures, {Bytes(Push(false))}},
       {IDC_HTTP_PUSH_PORT, L"65536"}},
      // With pictures the push save sets the JPEG quality first.
      {"HTTP: push quality", CDlgBaseCfg::kTabHttp, kGetQuality, kSetQuality, IDC_HTTP_PUSH_SAVE,
       {{Bytes(int32_t{12})}, {Bytes(int32_t{-1})}, {Bytes(int32_t{3})}},
       {IDC_HTTP_PUSH_PORT, L"0"}},
      {"P2P", CDlgBaseCfg::kTabP2P, kGetP2P, kSetP2P, IDC_P2P_SAVE, {{Bytes(P2P(true))}, {Bytes(P2P(false))}}},
      {"GA/T 1400", CDlgBaseCfg::kTabGat1400, kGetGat, kSetGat, IDC_GAT_SAVE,
       {{Bytes(Gat(true))}, {Bytes(Gat(false))}},
       {IDC_GAT_PORT, L"port"}},
      {"camera mode", CDlgBaseCfg::kTabCameraMode, kGetMode, kSetMode, IDOK,
       {{Bytes(CameraMode(Mode::Odd))},
        {Bytes(CameraMode(Mode::OffKeepingSettings))},
        {Bytes(CameraMode(Mode::Ordinary))}}},
  };
  for (const Group& g : groups) {
    for (size_t r = 0; r < g.rows.size(); ++r) {
      const Row& row = g.rows[r];
      SCOPED_TRACE(std::string(g.name) + ", row " + std::to_string(r));
      SetBytes(g.get, row.held);
      HWND page = Show(g.tab);
      ASSERT_TRUE(page);
      ASSERT_NO_FATAL_FAILURE(
          uitest::OperatorStepsBeforeSave(page, g.refusal, g.save, [&] { return CommandRequests(g.set); }));
      ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
      ASSERT_NO_FATAL_FAILURE(Save(page, g.save));
      EXPECT_EQ(CommandRequests(g.set), 1) << "sent once";
      const std::string expected = row.sent(row.held);
      EXPECT_EQ(Hex(CameraBytes(g.get, row.held.size())), Hex(expected)) << "the record read goes back as read";
      SetBytes(g.get, row.held);
    }
  }
}

// The push save with pictures sets the JPEG quality, then the push
// record: either refused fails the save.
TEST_F(KeepServerPagesTest, EveryRefusedCallOfThePushSaveFailsIt) {
  SetBytes(kGetPush, Bytes(Push(false)));
  SetBytes(kGetQuality, Bytes(int32_t{2}));
  for (unsigned set : {kSetQuality, kSetPush}) {
    HWND page = Show(CDlgBaseCfg::kTabHttp);
    ASSERT_TRUE(page);
    ASSERT_NO_FATAL_FAILURE(ExpectRefusedCallFailsTheSave(page, IDC_HTTP_PUSH_SAVE, set));
  }
}

// A control the operator changes sends what it shows; every other field
// still goes back as read.
TEST_F(KeepServerPagesTest, AControlTheOperatorChangesSendsWhatItShows) {
  auto select = [](int id, int index) {
    return [id, index](HWND page) {
      ::SendDlgItemMessageW(page, id, CB_SETCURSEL, index, 0);
      ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
    };
  };
  auto click = [](int id, UINT state) {
    return [id, state](HWND page) {
      ::CheckDlgButton(page, id, state);
      uitest::Click(page, id);
    };
  };
  auto type = [](int id, const wchar_t* text) {
    return [id, text](HWND page) { ::SetDlgItemTextW(page, id, text); };
  };
  struct Pick {
    const char* name;
    int tab;
    unsigned get;
    std::string held;
    std::function<void(HWND)> pick;
    int save;
    std::string sent;  // the record the camera then holds
  };
  LPR_4G_MSG modem = Modem(true);
  modem.start = 1;  // the start switch checked
  LPR_NET_HTTP_POST_MSG push = Push(true);
  push.resendCount = 3;  // "3" picked
  LPR_NET_RABBITMQ queue = Queue(true);
  Put(queue.ip, "10.0.0.10");  // an address typed
  LPR_GAT1400_MSG gat = Gat(true);
  Put(gat.deviceId, "34020000001190000002");  // a text typed
  LPR_MASTER_SLAVE_PARA slave = CameraMode(Mode::Odd);
  slave.isMaster = 0;  // "从摄像机" picked
  LPR_MASTER_SLAVE_PARA on = CameraMode(Mode::OffKeepingSettings);
  on.enable = 1;  // "模式使能" ticked only: the role, time-out and address read
  LPR_MASTER_SLAVE_PARA off{};  // "模式使能" cleared: the mode off as the page sends it
  Put(off.masterIp, "0.0.0.0");
  const Pick picks[] = {
      {"4G: check box", CDlgBaseCfg::kTab4G, kGet4G, Bytes(Modem(true)), click(IDC_4G_START, BST_CHECKED),
       IDC_4G_SAVE, Modem4GSent(Bytes(modem))},
      {"HTTP: drop list", CDlgBaseCfg::kTabHttp, kGetPush, Bytes(Push(true)), select(IDC_HTTP_RESEND, 3),
       IDC_HTTP_PUSH_SAVE, Bytes(push)},
      {"HTTP: quality", CDlgBaseCfg::kTabHttp, kGetQuality, Bytes(int32_t{12}), select(IDC_HTTP_QUALITY, 4),
       IDC_HTTP_PUSH_SAVE, Bytes(int32_t{4})},
      {"HTTP: address", CDlgBaseCfg::kTabHttp, kGetQueue, Bytes(Queue(true)),
       [this](HWND) { SetAddress(m_host.HttpPage(), IDC_HTTP_MQ_IP, 10, 0, 0, 10); }, IDC_HTTP_MQ_SAVE,
       Bytes(queue)},
      {"GA/T 1400: text", CDlgBaseCfg::kTabGat1400, kGetGat, Bytes(Gat(true)),
       type(IDC_GAT_DEVICE_ID, L"34020000001190000002"), IDC_GAT_SAVE, Bytes(gat)},
      {"camera mode: radio", CDlgBaseCfg::kTabCameraMode, kGetMode, Bytes(CameraMode(Mode::Odd)),
       click(IDC_MODE_SLAVE, BST_CHECKED), IDOK, Bytes(slave)},
      {"camera mode: switched off", CDlgBaseCfg::kTabCameraMode, kGetMode, Bytes(CameraMode(Mode::Odd)),
       click(IDC_MODE_ENABLE, BST_UNCHECKED), IDOK, Bytes(off)},
      {"camera mode: switched on", CDlgBaseCfg::kTabCameraMode, kGetMode, Bytes(CameraMode(Mode::OffKeepingSettings)),
       click(IDC_MODE_ENABLE, BST_CHECKED), IDOK, Bytes(on)},
  };
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.name);
    SetBytes(p.get, p.held);
    HWND page = Show(p.tab);
    ASSERT_TRUE(page);
    p.pick(page);
    ASSERT_NO_FATAL_FAILURE(Save(page, p.save));
    EXPECT_EQ(Hex(CameraBytes(p.get, p.held.size())), Hex(p.sent));
    SetBytes(p.get, p.held);
  }
}

}  // namespace
