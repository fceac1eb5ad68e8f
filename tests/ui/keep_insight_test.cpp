// The recognition settings write back what they read: each group's save
// without edits sends every record exactly as the camera gave it, values no
// choice fits, values a choice shares with others and bits no box shows
// included; a control the operator changed sends what it shows. A model
// without the "检测无车牌" box saves its plate kinds without that setting.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/DlgInsight.h"
#include "config_test_support.h"
#include "operator_steps.h"
#include "res/InsightPages.h"

namespace {

using namespace cfgtest;

// What the camera holds for each group of the page.
struct CameraSettings {
  const char* name;
  int32_t quality;                     // 0x5004
  LPR_SUPPORTED_PROVINCES_EX presets;  // 0x7011
  LPR_MAX_PLATE_SIZE size;             // 0x7006
  int32_t fakeMode;                    // 0x701B
  LPR_TRIGGER_LOOP loop;               // 0x7002
  int32_t stableOutput;                // 0x7019
  int32_t kinds;                       // 0x7015
  int32_t noPlate;                     // 0x700F
  int32_t legacyKinds;                 // 0x7008
  int32_t plateFrame;                  // 0x700B
  int32_t liveResult;                  // 0x700D
  std::vector<int> unshown;            // the controls that show no choice for these values
};

// A loop with every word of its own: the words the page has no control for
// must come back as they went.
LPR_TRIGGER_LOOP Loop(int32_t mode, int32_t direction, int32_t interval, int32_t fill) {
  LPR_TRIGGER_LOOP loop{};
  loop.reserved0 = fill;
  loop.triggerMode = mode;
  loop.reserved2 = -fill;
  for (int i = 0; i < 4; ++i) loop.corner[i] = {fill + 10 * i, fill + 10 * i + 5};
  for (int i = 0; i < 8; ++i) loop.reserved11[i] = fill * (i + 2);
  loop.direction = direction;
  loop.interval = interval;
  return loop;
}

template <class T>
std::string Hex(const T& record) {
  return ToHex(&record, sizeof record);
}

// A save button and what it must send: the bodies of its set commands.
struct GroupSave {
  const char* name;
  int button;
  std::vector<std::pair<unsigned, std::string>> sent;
  const wchar_t* okBox;  // the success box ("" for a save that reports in the status line alone)
};

std::vector<GroupSave> SavesAsRead(const CameraSettings& c) {
  return {
      {"quality", IDC_INS_SAVE_CAPTURE, {{0x5005, Hex(c.quality)}}, L"图像质量设置成功！"},
      {"provinces", IDC_INS_SAVE_PROVINCES, {{0x7012, Hex(c.presets)}}, L"预设省份设置成功！"},
      {"trigger rules",
       IDC_INS_SAVE_TRIGGER,
       {{0x701A, Hex(c.stableOutput)}, {0x7007, Hex(c.size)}, {0x701C, Hex(c.fakeMode)}, {0x7003, Hex(c.loop)}},
       L"设置触发规则成功！"},
      {"plate kinds", IDC_INS_SAVE_KINDS, {{0x7010, Hex(c.noPlate)}, {0x7016, Hex(c.kinds)}}, L"车牌识别类型设置成功！"},
      {"legacy plate kinds", IDC_INS_SAVE_LEGACY, {{0x7009, Hex(c.legacyKinds)}}, L""},
      {"plate frame", IDC_INS_SAVE_FRAME, {{0x700C, Hex(c.plateFrame)}}, L"叠加车牌方框设置成功！"},
      {"live result", IDC_INS_SAVE_RESULT, {{0x700E, Hex(c.liveResult)}}, L"设置实时车牌显示结果成功！"},
  };
}

// Ordinary settings, every one shown by a choice of its own.
const CameraSettings kOrdinary{"ordinary", 2, {{3, 7, 12}, 4}, {300, 90}, 1, Loop(4, 1, 20, 7), 1, 0x405, 1, 0x6,
                               1, 0, {}};
const CameraSettings kOrdinaryOff{"ordinary, switched off", 9, {{0, 30, 1}, 25}, {200, 100}, 0, Loop(3, 0, 1, 3),
                                  0, 0x800, 0, 0x1000, 0, 1, {}};
// Values no choice fits, values one choice shares with others (trigger mode
// 0 and 1 shown as the ground loop like 2, fake-plate mode 3 shown as the
// filter like 2) and bits without a box.
const CameraSettings kUnfitting{"no choice fits",
                                12,
                                {{40, -1, 31}, 26},
                                {400, 80},
                                3,
                                Loop(1, 2, 120, 86400),
                                2,
                                static_cast<int32_t>(0xFFFFF405u),
                                2,
                                -1,
                                2,
                                -1,
                                {IDC_INS_QUALITY, IDC_INS_PROVINCE1, IDC_INS_PROVINCE2, IDC_INS_PROVINCE3, IDC_INS_CITY,
                                 IDC_INS_DIRECTION, IDC_INS_STABLE_OUTPUT, IDC_INS_NO_PLATE, IDC_INS_PLATE_FRAME,
                                 IDC_INS_LIVE_RESULT}};
const CameraSettings kUnfitting2{"no choice fits, other values",
                                 -1,
                                 {{-1, 99, 0}, 86400},
                                 {250, 85},
                                 7,
                                 Loop(0, -1, 15, -7),
                                 -1,
                                 0x7FFFF000,
                                 -1,
                                 0x2A1,
                                 86400,
                                 2,
                                 {IDC_INS_QUALITY, IDC_INS_PROVINCE1, IDC_INS_PROVINCE2, IDC_INS_CITY, IDC_INS_DIRECTION,
                                  IDC_INS_FAKE_ENABLE, IDC_INS_FAKE_ALARM, IDC_INS_FAKE_FILTER, IDC_INS_STABLE_OUTPUT,
                                  IDC_INS_NO_PLATE, IDC_INS_PLATE_FRAME}};

// Trigger numbers outside the page's ranges: widths and an interval longer
// than the three characters the page takes, and numbers of three characters
// beyond the ranges (minimum 80..100, maximum 200..400, interval 1..120).
// The camera gave them: untouched, they go back as read.
const CameraSettings kNumbersTooLong{"trigger numbers too long", 2, {{3, 7, 12}, 4}, {1000, 8}, 1,
                                     Loop(4, 1, 86400, 5), 1, 0x405, 1, 0x6, 1, 0, {}};
const CameraSettings kNumbersOutOfRange{"trigger numbers out of range", 2, {{3, 7, 12}, 4}, {199, 101}, 1,
                                        Loop(4, 1, 0, 9), 1, 0x405, 1, 0x6, 1, 0, {}};

class KeepInsightTest : public InsightPagesTest {
 protected:
  void SetUp() override {
    InsightPagesTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(CreateInsight());
  }
  void Preload(const CameraSettings& c) {
    SetValue(0x5004, c.quality);
    SetRecord(0x7011, &c.presets, sizeof c.presets);
    SetRecord(0x7006, &c.size, sizeof c.size);
    SetValue(0x701B, c.fakeMode);
    SetRecord(0x7002, &c.loop, sizeof c.loop);
    SetValue(0x7019, c.stableOutput);
    SetValue(0x7015, c.kinds);
    SetValue(0x700F, c.noPlate);
    SetValue(0x7008, c.legacyKinds);
    SetValue(0x700B, c.plateFrame);
    SetValue(0x700D, c.liveResult);
  }
  CDlgInsightSubBaseCfg& Page() { return m_insight.SettingsPage(); }
  // The recognition settings shown as the main window shows them for a
  // camera of `model`: the page reads everything.
  void Show(const char* model = "R9040A") {
    CURRENT_DEVICE_INFO info = m_info;
    strcpy(info.modelName, model);
    m_host.ShowWindow(SW_HIDE);
    m_insight.ShowWindow(SW_SHOW);
    Boxes boxes;
    m_insight.SendMessage(WM_INSIGHT_PAGE, INSIGHT_SHOW, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(boxes.seen.size(), 0u) << "every read succeeded";
  }
  // Clicks `save`: it succeeds and sends exactly the bodies of `s`.
  void ExpectSave(const GroupSave& s) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    const size_t before = m_log->status.size();
    {
      Boxes boxes;
      uitest::Click(Page().m_hWnd, s.button);
      std::vector<std::wstring> texts;
      for (const Boxes::Seen& seen : boxes.seen) texts.push_back(seen.caption + L": " + seen.text);
      EXPECT_EQ(texts, *s.okBox ? std::vector<std::wstring>{std::wstring(L"提示: ") + s.okBox}
                                : std::vector<std::wstring>{});
    }
    EXPECT_GT(m_log->status.size(), before) << "the save reports";
    for (const auto& [command, body] : s.sent)
      EXPECT_EQ(CommandBodies(command), std::vector<std::string>{body}) << uitest::RecordCode(command);
  }
};

TEST_F(KeepInsightTest, ASaveWithoutEditsSendsEveryRecordAsRead) {
  for (const CameraSettings* c :
       {&kOrdinary, &kUnfitting, &kOrdinaryOff, &kUnfitting2, &kNumbersTooLong, &kNumbersOutOfRange}) {
    SCOPED_TRACE(c->name);
    ASSERT_NO_FATAL_FAILURE(Preload(*c));
    Show();
    // A value no choice fits shows no choice, whatever an earlier read left.
    for (int id : c->unshown) {
      HWND control = Page().GetDlgItem(id);
      wchar_t cls[16] = {};
      ::GetClassNameW(control, cls, 16);
      if (_wcsicmp(cls, L"ComboBox") == 0)
        EXPECT_EQ(::SendMessageW(control, CB_GETCURSEL, 0, 0), CB_ERR) << "no item shown: " << id;
      else
        EXPECT_EQ(::SendMessageW(control, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "no choice shown: " << id;
    }
    if (c == &kUnfitting) Screenshot(Page().m_hWnd, L"config_insight_unfitting.png");
    // The operator tabs through the page and has a width he typed refused,
    // then types back what was there: nothing changed.
    ASSERT_NO_FATAL_FAILURE(uitest::OperatorStepsBeforeSave(Page().m_hWnd, {IDC_INS_MIN_WIDTH, L"79"},
                                                            IDC_INS_SAVE_TRIGGER, [&] {
                                                              int sent = 0;
                                                              for (unsigned set : {0x701Au, 0x7007u, 0x701Cu, 0x7003u})
                                                                sent += CommandRequests(set);
                                                              return sent;
                                                            }));
    for (const GroupSave& s : SavesAsRead(*c)) ASSERT_NO_FATAL_FAILURE(ExpectSave(s));
    if (c->unshown.empty()) continue;
    // Saved once, values no choice fits are sent the same again.
    for (const GroupSave& s : SavesAsRead(*c)) ASSERT_NO_FATAL_FAILURE(ExpectSave(s));
  }
}

// On a camera with unfitting values, each kind of control the operator
// changes (drop list, edit, check box, pair of check boxes, radio buttons,
// bit set) sends what it shows; the rest of its group goes back as read.
TEST_F(KeepInsightTest, AControlTheOperatorChangedSendsWhatItShows) {
  const HWND page = Page().m_hWnd;
  auto select = [page](int id, int index) {
    ::SendDlgItemMessageW(page, id, CB_SETCURSEL, index, 0);
    ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
  };
  auto check = [page](int id, bool on) {
    ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
    uitest::Click(page, id);
  };
  struct Pick {
    const char* name;
    int save;  // the group's save button
    std::function<void()> pick;
    CameraSettings sent;                  // what the camera then holds
    const CameraSettings* camera = &kUnfitting;  // what it held before
  };
  auto with = [](const std::function<void(CameraSettings&)>& change, const CameraSettings& before = kUnfitting) {
    CameraSettings s = before;
    change(s);
    return s;
  };
  const Pick picks[] = {
      {"quality", IDC_INS_SAVE_CAPTURE, [&] { select(IDC_INS_QUALITY, 5); }, with([](CameraSettings& s) { s.quality = 5; })},
      {"second province", IDC_INS_SAVE_PROVINCES, [&] { select(IDC_INS_PROVINCE2, 5); },
       with([](CameraSettings& s) { s.presets.presetProvince[1] = 5; })},
      {"city", IDC_INS_SAVE_PROVINCES, [&] { select(IDC_INS_CITY, 0); }, with([](CameraSettings& s) { s.presets.cityLetter = 0; })},
      // The interval alone changes: the trigger mode read (1) stays.
      {"interval", IDC_INS_SAVE_TRIGGER, [&] { Page().SetDlgItemText(IDC_INS_INTERVAL, L"45"); },
       with([](CameraSettings& s) { s.loop.interval = 45; })},
      {"minimum width", IDC_INS_SAVE_TRIGGER, [&] { Page().SetDlgItemText(IDC_INS_MIN_WIDTH, L"95"); },
       with([](CameraSettings& s) { s.size.minWidth = 95; })},
      // A number typed beside the camera's numbers outside the ranges: only
      // the typed one is checked, the others go back as read.
      {"minimum width beside numbers too long", IDC_INS_SAVE_TRIGGER,
       [&] { Page().SetDlgItemText(IDC_INS_MIN_WIDTH, L"95"); },
       with([](CameraSettings& s) { s.size.minWidth = 95; }, kNumbersTooLong), &kNumbersTooLong},
      {"interval beside widths out of range", IDC_INS_SAVE_TRIGGER,
       [&] { Page().SetDlgItemText(IDC_INS_INTERVAL, L"30"); },
       with([](CameraSettings& s) { s.loop.interval = 30; }, kNumbersOutOfRange), &kNumbersOutOfRange},
      {"direction", IDC_INS_SAVE_TRIGGER, [&] { select(IDC_INS_DIRECTION, 0); }, with([](CameraSettings& s) { s.loop.direction = 0; })},
      {"virtual line added", IDC_INS_SAVE_TRIGGER, [&] { check(IDC_INS_VIRTUAL_LINE, true); },
       with([](CameraSettings& s) { s.loop.triggerMode = 4; })},
      {"ground loop taken away", IDC_INS_SAVE_TRIGGER, [&] { check(IDC_INS_GROUND_LOOP, false); },
       with([](CameraSettings& s) { s.loop.triggerMode = 3; })},
      {"fake plates: alarm", IDC_INS_SAVE_TRIGGER, [&] {
         ::CheckDlgButton(page, IDC_INS_FAKE_FILTER, BST_UNCHECKED);
         check(IDC_INS_FAKE_ALARM, true);
       },
       with([](CameraSettings& s) { s.fakeMode = 1; })},
      {"fake plates off", IDC_INS_SAVE_TRIGGER, [&] { check(IDC_INS_FAKE_ENABLE, false); }, with([](CameraSettings& s) { s.fakeMode = 0; })},
      {"stable output", IDC_INS_SAVE_TRIGGER, [&] { check(IDC_INS_STABLE_OUTPUT, true); }, with([](CameraSettings& s) { s.stableOutput = 1; })},
      {"plate kind taken away", IDC_INS_SAVE_KINDS, [&] { check(IDC_INS_KIND_FIRST, false); },
       with([](CameraSettings& s) { s.kinds &= ~1; })},
      {"no-plate detection", IDC_INS_SAVE_KINDS, [&] { check(IDC_INS_NO_PLATE, true); }, with([](CameraSettings& s) { s.noPlate = 1; })},
      {"legacy plate kind taken away", IDC_INS_SAVE_LEGACY, [&] { check(IDC_INS_LEGACY_FIRST + 8, false); },
       with([](CameraSettings& s) { s.legacyKinds &= ~0x1000; })},
      {"plate frame", IDC_INS_SAVE_FRAME, [&] { check(IDC_INS_PLATE_FRAME, true); }, with([](CameraSettings& s) { s.plateFrame = 1; })},
      {"live result", IDC_INS_SAVE_RESULT, [&] { check(IDC_INS_LIVE_RESULT, true); }, with([](CameraSettings& s) { s.liveResult = 1; })},
  };
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.name);
    ASSERT_NO_FATAL_FAILURE(Preload(*p.camera));
    Show();
    p.pick();
    for (const GroupSave& s : SavesAsRead(p.sent)) {
      if (s.button == p.save) {
        ASSERT_NO_FATAL_FAILURE(ExpectSave(s));
      }
    }
  }
}

// A preset province that another list holds is refused: the list goes back
// to the province it showed before the operator's choice (the camera's, or
// one he chose earlier, or no item), and "保存" sends only what he chose.
TEST_F(KeepInsightTest, ARefusedProvinceGoesBackToTheOneShownBefore) {
  const HWND page = Page().m_hWnd;
  struct Choice {
    int list;  // 0..2
    int index;
    bool refused;
  };
  struct Row {
    const char* name;
    const CameraSettings* camera;
    std::vector<Choice> choices;
    int shown[3];                     // the items the lists then show
    LPR_SUPPORTED_PROVINCES_EX sent;  // what "保存" sends
  } rows[] = {
      {"the first list takes the second's province", &kOrdinary, {{0, 7, true}}, {3, 7, 12}, {{3, 7, 12}, 4}},
      {"the third list takes the first's", &kOrdinary, {{2, 3, true}}, {3, 7, 12}, {{3, 7, 12}, 4}},
      {"a province chosen, then one refused", &kOrdinary, {{1, 5, false}, {1, 3, true}}, {3, 5, 12},
       {{3, 5, 12}, 4}},
      {"a list that showed no item", &kUnfitting, {{0, 4, false}, {1, 4, true}}, {4, -1, -1}, {{4, -1, 31}, 26}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NO_FATAL_FAILURE(Preload(*r.camera));
    Show();
    for (const Choice& c : r.choices) {
      const int id = IDC_INS_PROVINCE1 + c.list;
      Boxes boxes;
      ::SendDlgItemMessageW(page, id, CB_SETCURSEL, c.index, 0);
      ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
      EXPECT_EQ(boxes.Texts(L"提示"), c.refused ? std::vector<std::wstring>{L"设置失败！ 该选择已被选中！"}
                                                : std::vector<std::wstring>{})
          << "list " << c.list << " item " << c.index;
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(::SendDlgItemMessageW(page, IDC_INS_PROVINCE1 + i, CB_GETCURSEL, 0, 0), r.shown[i]) << "list " << i;
    if (&r == &rows[0]) Screenshot(page, L"config_insight_province_refused.png");
    ASSERT_NO_FATAL_FAILURE(
        ExpectSave({"provinces", IDC_INS_SAVE_PROVINCES, {{0x7012, Hex(r.sent)}}, L"预设省份设置成功！"}));
  }
}

// A model without the "检测无车牌" box (R9040D) may not answer its read:
// its plate kinds are saved all the same, without the no-plate setting.
// Where the box is shown that read is needed and the setting is sent.
TEST_F(KeepInsightTest, PlateKindsOfAModelWithoutTheNoPlateBox) {
  const CameraSettings& c = kUnfitting;
  struct Case {
    const char* model;
    bool answered;  // the camera answers the no-plate read
    bool saved;     // the kinds' save goes through
    bool noPlateSent;
  } cases[] = {
      {"R9040D", false, true, false},
      {"R9040D", true, true, false},
      // After the R9040D, an R9040 shows the box again and sends its setting.
      {"R9040", true, true, true},
      {"R9040A", false, false, false},
      {"R9040A", true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.model) + (k.answered ? ", answered" : ", not answered"));
    ASSERT_NO_FATAL_FAILURE(Preload(c));
    ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
    if (!k.answered) {
      ASSERT_EQ(m_camera.Cmd("FAULT command 0x700f close-at-once"), "OK");
    }
    Show(k.model);
    EXPECT_EQ(::IsWindowVisible(Page().GetDlgItem(IDC_INS_NO_PLATE)) != FALSE, k.model != std::string("R9040D"));
    if (!k.saved) {
      ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
      {
        Boxes boxes;
        uitest::Click(Page().m_hWnd, IDC_INS_SAVE_KINDS);
        EXPECT_EQ(boxes.Texts(L"提示"), std::vector<std::wstring>{kUnreadSaveRefused});
      }
      EXPECT_EQ(CommandRequests(0x7010) + CommandRequests(0x7016), 0) << "nothing sent";
      continue;
    }
    GroupSave save{"plate kinds", IDC_INS_SAVE_KINDS, {{0x7016, Hex(c.kinds)}}, L"车牌识别类型设置成功！"};
    if (k.noPlateSent) save.sent.insert(save.sent.begin(), {0x7010, Hex(c.noPlate)});
    ASSERT_NO_FATAL_FAILURE(ExpectSave(save));
    if (!k.noPlateSent) {
      EXPECT_EQ(CommandRequests(0x7010), 0) << "no no-plate setting sent";
    }
  }
  ASSERT_EQ(m_camera.Cmd("FAULT CLEAR"), "OK");
}

// A save of several calls reports the failure of any one of them: the
// camera refuses each call of each such save in turn.
TEST_F(KeepInsightTest, EveryRefusedCallFailsItsSave) {
  for (const GroupSave& s : SavesAsRead(kOrdinary)) {
    if (s.sent.size() < 2) continue;
    for (const auto& sent : s.sent) {
      SCOPED_TRACE(s.name);
      ASSERT_NO_FATAL_FAILURE(Preload(kOrdinary));
      Show();
      ASSERT_NO_FATAL_FAILURE(ExpectRefusedCallFailsTheSave(Page().m_hWnd, s.button, sent.first));
    }
  }
}

}  // namespace
