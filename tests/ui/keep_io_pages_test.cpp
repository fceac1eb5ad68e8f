// A save without edits on the input/output pages writes back exactly the
// records the camera gave, byte for byte: values no choice fits (lists,
// radio groups, check boxes other than 0/1, bit sets), values several
// choices share, and bytes no control shows. One table of every page and
// group that saves, each with a camera of such values and one of ordinary
// values, saved after the operator moved the focus through the page and had
// a value he typed refused; then one pick per kind of control still goes
// out as picked.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "TextHelpers.h"
#include "io/AddWhiteListPage.h"
#include "io/DlgBaseSubInOutput.h"
#include "io/ScheduleRules.h"
#include "io/WhiteListRules.h"
#include "io_test_fixture.h"
#include "message_boxes.h"
#include "operator_steps.h"
#include "res/IoPages.h"

namespace {

using uitest::Boxes;
using uitest::Click;
using uitest::DialogDriver;

// An enabled entry of kind 1, valid from 2026 to the end of 2030, as the
// editor makes one.
LPR_WHITELIST_ENTRY OrdinaryEntry(const wchar_t* plate, const wchar_t* remark) {
  LPR_WHITELIST_ENTRY entry{};
  WideToField(entry.plate, plate, 15);
  entry.createTime = 2000;
  wl::LocalToStored({2026, 1, 1, 0, 0, 0}, wl::kValidityShift, entry.validFrom);
  wl::LocalToStored({2030, 12, 31, 23, 59, 59}, wl::kValidityShift, entry.validUntil);
  entry.enabled = 1;
  entry.plateType = 1;
  WideToField(entry.remark, remark, 31);
  return entry;
}

template <class T>
std::string Bytes(const T& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof(rec));
}

// Writes `value` into the bytes of a record at `offset`.
template <class T>
void Put(std::string& bytes, size_t offset, T value) {
  std::memcpy(&bytes[offset], &value, sizeof(value));
}

// One record a page reads (`get`, with `sub` for the serial port) and
// writes (`set`), as the camera holds it.
struct Record {
  unsigned get, set;
  int sub;
  std::string odd, ordinary;  // values no choice fits; ordinary values
};

// A page, or one group of a page, that saves.
struct Case {
  const char* name;
  int tab;
  int save;
  std::vector<Record> records;
  // The operator picks one choice of each kind the page has ...
  std::function<void(ui::Dialog&)> pick;
  // ... and the records (odd values read) then go out changed just there.
  std::function<void(std::vector<std::string>&)> picked;
  uitest::Refusal refusal{};  // a value the operator types and has refused before the save
};

// ---- The records ----------------------------------------------------------

LPR_SERIAL_PARAMETER Serial(int32_t port, int32_t baud, int32_t parity, int32_t data, int32_t stop, int32_t function) {
  return LPR_SERIAL_PARAMETER{port, baud, parity, data, stop, function};
}

LPR_WHITELIST_MATCH Match(int32_t mode, uint8_t length, uint8_t ignore, uint8_t reserved) {
  LPR_WHITELIST_MATCH m{};
  m.mode = mode;
  m.misreadLength = length;
  m.ignoreChinese = ignore;
  m.reserved[0] = reserved;
  m.reserved[1] = static_cast<uint8_t>(reserved * 3);
  return m;
}

LPR_OUTPUT_PARAM Outputs(bool odd) {
  LPR_OUTPUT_PARAM rec{};
  for (int k = 0; k < 7; ++k) {
    LPR_OUTPUT_RULE& r = rec.rules[k];
    r.event = k;
    r.output1 = odd ? static_cast<uint8_t>(k + 2) : static_cast<uint8_t>(k % 2);
    r.output2 = odd ? 255 : static_cast<uint8_t>((k + 1) % 2);
    r.rs485Port1 = odd ? 7 : (k < 5 ? 1 : 0);
    r.rs485Port2 = odd ? static_cast<uint8_t>(k) : 0;
    if (odd) r.unused[k % 4] = 0x5A;
  }
  if (odd) rec.rules[5].event = 9;  // a row of an event the page has no boxes for
  return rec;
}

LPR_LED_STROBE Strobe(bool odd) {
  LPR_LED_STROBE s{};
  s.enable = odd ? 2 : 1;
  s.triggerDelay = odd ? 86400 : 100;
  s.flashDuration = odd ? -1 : 200;
  s.flashDelay = odd ? 3001 : 300;
  s.loopInput1 = odd ? 3 : 1;
  s.loopInput2 = odd ? -1 : 0;
  s.output1 = odd ? 7 : 0;
  s.output2 = odd ? 2 : 1;
  if (odd) {
    s.unused24[5] = 0x11;
    s.unused48[15] = 0x22;
  }
  return s;
}

LPR_SPECIAL_PLATE Special(bool odd) {
  LPR_SPECIAL_PLATE p{};
  for (int n = 0; n < 21; ++n) p.special[n] = odd ? static_cast<uint8_t>(n % 3 == 0 ? 2 : (n % 3 == 1 ? 255 : 1)) : n % 2;
  if (odd) p.unused = 9;
  return p;
}

class KeepIoPagesTest : public iotest::IoPageTest {
 protected:
  void Show(int tab) {
    SelectTab(tab == CDlgBaseSubInOutput::kTabLog ? CDlgBaseSubInOutput::kTabOutput : CDlgBaseSubInOutput::kTabLog);
    SelectTab(tab);
  }
  // The body of the last request with `set` since the requests were cleared.
  std::string LastBody(unsigned set) {
    const std::vector<std::string> bodies = CommandBodies(set);
    return bodies.empty() ? std::string("(none)") : bodies.back();
  }
  // Saves with `save` and checks that each record went out as `expected`.
  void SaveAndExpect(ui::Dialog& page, int save, const std::vector<Record>& records,
                     const std::vector<std::string>& expected) {
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    {
      Boxes boxes;
      Click(page.m_hWnd, save);
      for (const Boxes::Seen& seen : boxes.seen) EXPECT_NE(seen.text, kUnreadSaveRefused);
    }
    for (size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(LastBody(records[i].set), uitest::ToHex(expected[i].data(), expected[i].size()))
          << "record " << uitest::RecordCode(records[i].set);
  }
};

TEST_F(KeepIoPagesTest, ASaveWithoutEditsWritesBackWhatWasReadAndAPickGoesOut) {
  const auto clickIt = [](int id) { return [id](ui::Dialog& page) { Click(page.m_hWnd, id); }; };
  // A click on a check box: it changes its state, then the page hears of it.
  const auto tick = [](int id) {
    return [id](ui::Dialog& page) {
      page.CheckDlgButton(id, BST_CHECKED);
      Click(page.m_hWnd, id);
    };
  };
  const auto select = [](int id, int index) {
    return [id, index](ui::Dialog& page) { ::SendDlgItemMessageW(page.m_hWnd, id, CB_SETCURSEL, index, 0); };
  };
  const Case cases[] = {
      {"serial port", CDlgBaseSubInOutput::kTabSerial, IDC_SER_SAVE,
       {{0x6100, 0x6101, 1, Bytes(Serial(7, 9, -1, 3, 5, 86400)), Bytes(Serial(0, 5, 2, 1, 0, 1))}},
       select(IDC_SER_BAUD, 5),
       [](std::vector<std::string>& r) { Put<int32_t>(r[0], offsetof(LPR_SERIAL_PARAMETER, baudRate), 5); }},
      {"whitelist use: mode and lane", CDlgBaseSubInOutput::kTabWhiteListCheck, IDC_WLC_SAVE,
       {{0x7200, 0x7201, 0, Bytes(LPR_WHITELIST_CHECK{3, 9}), Bytes(LPR_WHITELIST_CHECK{1, 0})},
        {0x720E, 0x720F, 0, Bytes(int32_t{0}), Bytes(int32_t{1})}},
       clickIt(IDC_WLC_ON),
       [](std::vector<std::string>& r) { Put<int32_t>(r[0], 0, 1); }},
      {"whitelist use: lane picked", CDlgBaseSubInOutput::kTabWhiteListCheck, IDC_WLC_SAVE,
       {{0x7200, 0x7201, 0, Bytes(LPR_WHITELIST_CHECK{2, 4}), Bytes(LPR_WHITELIST_CHECK{0, 0})},
        {0x720E, 0x720F, 0, Bytes(int32_t{3}), Bytes(int32_t{2})}},
       clickIt(IDC_WLC_ENTRANCE),
       [](std::vector<std::string>& r) { Put<int32_t>(r[1], 0, 1); }},
      {"whitelist use: billing", CDlgBaseSubInOutput::kTabWhiteListCheck, IDC_WLC_BILL_SAVE,
       {{0x720A, 0x720B, 0, Bytes(int32_t{5}), Bytes(int32_t{0})}},
       [](ui::Dialog& page) {
         page.CheckDlgButton(IDC_WLC_BILL_ON, BST_UNCHECKED);
         page.CheckDlgButton(IDC_WLC_BILL_OFF, BST_CHECKED);
       },
       [](std::vector<std::string>& r) { Put<int32_t>(r[0], 0, 0); }},
      {"whitelist match: fuzzy length 5", CDlgBaseSubInOutput::kTabWhiteListMatch, IDC_WLM_SAVE,
       {{0x7202, 0x7203, 0, Bytes(Match(2, 5, 2, 7)), Bytes(Match(2, 3, 1, 0))}},
       clickIt(IDC_WLM_LEN2),
       [](std::vector<std::string>& r) { r[0][offsetof(LPR_WHITELIST_MATCH, misreadLength)] = 2; }},
      {"whitelist match: mode 3", CDlgBaseSubInOutput::kTabWhiteListMatch, IDC_WLM_SAVE,
       {{0x7202, 0x7203, 0, Bytes(Match(3, 7, 0, 1)), Bytes(Match(1, 0, 0, 0))}},
       clickIt(IDC_WLM_SIMILAR),
       [](std::vector<std::string>& r) {
         Put<int32_t>(r[0], 0, 1);
         r[0][offsetof(LPR_WHITELIST_MATCH, misreadLength)] = 0;
       }},
      {"output matrix", CDlgBaseSubInOutput::kTabOutput, IDC_OUT_SAVE,
       {{0x7204, 0x7205, 0, Bytes(Outputs(true)), Bytes(Outputs(false))}},
       tick(IDC_OUT_BOX + 3 * 4 + 1),  // blacklist -> switch output 2
       [](std::vector<std::string>& r) { r[0][3 * sizeof(LPR_OUTPUT_RULE) + offsetof(LPR_OUTPUT_RULE, output2)] = 1; }},
      {"strobe light", CDlgBaseSubInOutput::kTabStrobe, IDC_LED_SAVE,
       {{0x7208, 0x7209, 0, Bytes(Strobe(true)), Bytes(Strobe(false))}},
       [](ui::Dialog& page) {
         page.CheckDlgButton(IDC_LED_OUTPUT1, BST_CHECKED);
         page.SetDlgItemText(IDC_LED_DURATION, L"250");
       },
       [](std::vector<std::string>& r) {
         Put<int32_t>(r[0], offsetof(LPR_LED_STROBE, output1), 1);
         Put<int32_t>(r[0], offsetof(LPR_LED_STROBE, flashDuration), 250);
       },
       {IDC_LED_DURATION, L"3001"}},
      {"gate-open time", CDlgBaseSubInOutput::kTabDoorDelay, IDC_DOOR_SAVE,
       {{0x720C, 0x720D, 0, Bytes(int32_t{86400}), Bytes(int32_t{500})}},
       [](ui::Dialog& page) { page.SetDlgItemText(IDC_DOOR_TIME, L"700"); },
       [](std::vector<std::string>& r) { Put<int32_t>(r[0], 0, 700); },
       {IDC_DOOR_TIME, L"99"}},
      {"special plates", CDlgBaseSubInOutput::kTabSpecialPlate, IDC_SPC_SAVE,
       {{0x7206, 0x7207, 0, Bytes(Special(true)), Bytes(Special(false))}},
       tick(IDC_SPC_BOX + 3),
       [](std::vector<std::string>& r) { r[0][3] = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& page = PageOf<ui::Dialog>(c.tab);
    for (bool odd : {false, true}) {
      SCOPED_TRACE(odd ? "values no choice fits" : "ordinary values");
      std::vector<std::string> read;
      for (const Record& r : c.records) {
        read.push_back(odd ? r.odd : r.ordinary);
        ASSERT_NO_FATAL_FAILURE(SetCameraRecord(m_camera, r.get, read.back().data(), read.back().size(), r.sub));
      }
      Show(c.tab);
      ASSERT_NO_FATAL_FAILURE(uitest::OperatorStepsBeforeSave(page.m_hWnd, c.refusal, c.save, [&] {
        size_t sent = 0;
        for (const Record& r : c.records) sent += CommandBodies(r.set).size();
        return static_cast<int>(sent);
      }));
      ASSERT_NO_FATAL_FAILURE(SaveAndExpect(page, c.save, c.records, read));
      if (!odd) continue;
      // A second save sends the same.
      ASSERT_NO_FATAL_FAILURE(SaveAndExpect(page, c.save, c.records, read));
      // The operator's pick goes out; the rest stays as read.
      c.pick(page);
      std::vector<std::string> expected = read;
      c.picked(expected);
      ASSERT_NO_FATAL_FAILURE(SaveAndExpect(page, c.save, c.records, expected));
    }
  }
}

// The plate lists save on every change: the switch (a value other than
// 0/1 shown unchecked) goes out as read until the operator clicks it, and
// a change of the list keeps the rows read as the camera gave them.
TEST_F(KeepIoPagesTest, PlateListsKeepTheSwitchAndTheRowsAsRead) {
  LPR_PLATE_FILTER filter{};
  filter.enable = 2;
  filter.reserved = 7;
  std::memcpy(filter.plates[0], "1111\0junk", 9);
  std::memcpy(filter.plates[1], "A", 1);  // too short to be listed
  std::memcpy(filter.plates[3], "LLLL", 4);
  LPR_PLATE_REMAP remap{};
  remap.enable = -1;
  std::memcpy(remap.recognised[1], "\xD4\xC1" "B1234E\0x", 10);
  std::memcpy(remap.output[1], "\xD4\xC1" "B1234F\0y", 10);
  std::memcpy(remap.output[4], "unused", 6);
  struct List {
    const char* name;
    int tab, get, set, enable, add;
    std::string read;
    std::function<void(ui::Dialog&)> typeRow;
    std::string added;  // the record after the row typed was added
  };
  LPR_PLATE_FILTER filterAdded = filter;
  std::memset(filterAdded.plates, 0, sizeof(filterAdded.plates));
  std::memcpy(filterAdded.plates[0], filter.plates[0], 16);
  std::memcpy(filterAdded.plates[1], filter.plates[3], 16);
  std::memcpy(filterAdded.plates[2], "2222", 4);
  LPR_PLATE_REMAP remapAdded = remap;
  std::memset(remapAdded.recognised, 0, sizeof(remapAdded.recognised));
  std::memset(remapAdded.output, 0, sizeof(remapAdded.output));
  std::memcpy(remapAdded.recognised[0], remap.recognised[1], 16);
  std::memcpy(remapAdded.output[0], remap.output[1], 16);
  std::memcpy(remapAdded.recognised[1], "\xBE\xA9" "A1111E", 8);
  std::memcpy(remapAdded.output[1], "\xBE\xA9" "A1111F", 8);
  const List lists[] = {
      {"filter", CDlgBaseSubInOutput::kTabPlateFilter, 0x7013, 0x7014, IDC_FLT_ENABLE, IDC_FLT_ADD, Bytes(filter),
       [](ui::Dialog& page) { page.SetDlgItemText(IDC_FLT_TEXT, L"2222"); }, Bytes(filterAdded)},
      {"remapping", CDlgBaseSubInOutput::kTabPlateMap, 0x7017, 0x7018, IDC_MAP_ENABLE, IDC_MAP_ADD, Bytes(remap),
       [](ui::Dialog& page) {
         page.SetDlgItemText(IDC_MAP_RECOGNISED, L"京A1111E");
         page.SetDlgItemText(IDC_MAP_OUTPUT, L"京A1111F");
       },
       Bytes(remapAdded)},
  };
  for (const List& l : lists) {
    SCOPED_TRACE(l.name);
    auto& page = PageOf<ui::Dialog>(l.tab);
    const Record rec{static_cast<unsigned>(l.get), static_cast<unsigned>(l.set), 0, l.read, l.read};
    // A row added: the switch and the rows read go out as read.
    ASSERT_NO_FATAL_FAILURE(SetCameraRecord(m_camera, rec.get, l.read.data(), l.read.size()));
    Show(l.tab);
    EXPECT_FALSE(Checked(page, l.enable));
    l.typeRow(page);
    ASSERT_NO_FATAL_FAILURE(SaveAndExpect(page, l.add, {rec}, {l.added}));
    // Read again; the switch clicked goes out as clicked, the list as read.
    ASSERT_NO_FATAL_FAILURE(SetCameraRecord(m_camera, rec.get, l.read.data(), l.read.size()));
    Show(l.tab);
    std::string switched = l.read;
    Put<int32_t>(switched, 0, 1);
    page.CheckDlgButton(l.enable, BST_CHECKED);
    ASSERT_NO_FATAL_FAILURE(SaveAndExpect(page, l.enable, {rec}, {switched}));
  }
}

// The entry editor's "修改" of an entry read: OK without edits sends the
// entry as the camera listed it (only the creation time is taken anew);
// a kind picked goes out.
TEST_F(KeepIoPagesTest, TheEntryEditorWritesBackTheEntryAsListed) {
  ASSERT_EQ(m_camera.Cmd("WHITELIST CLEAR"), "OK");
  LPR_WHITELIST_ENTRY odd{};
  WideToField(odd.plate, L"民A12345", 15);  // a plate the editor's own check refuses
  odd.createTime = 1000;
  wl::LocalToStored({2026, 2, 3, 12, 34, 56}, wl::kValidityShift, odd.validFrom);
  wl::LocalToStored({2029, 4, 5, 6, 7, 8}, wl::kValidityShift, odd.validUntil);
  odd.enabled = 2;
  odd.blacklist = 3;
  odd.reserved38[1] = 0x44;
  odd.bodyColour = -1;
  odd.plateType = 25;
  odd.usePeriods = 1;
  odd.reserved49 = 5;
  odd.periods[0].start = 1500;
  odd.periods[0].length = 7;
  odd.periods[3].start = 9000;
  odd.periods[3].length = 2000;
  odd.reserved134[2] = 0x66;
  WideToField(odd.remark, L"访客#没有这张表", 31);
  odd.reserved172[3] = 0x77;
  LPR_WHITELIST_ENTRY ordinary = OrdinaryEntry(L"粤B12345", L"常客");
  ordinary.bodyColour = 2;
  LPR_WHITELIST_BATCH batch{};
  batch.count = 2;
  batch.entries[0] = odd;
  batch.entries[1] = ordinary;
  ASSERT_EQ(JxLPRClient_AddWhiteList(m_handle, &batch), 1);
  m_host.ShowWhiteListPage(&m_info);
  CDlgBaseSubWhiteList& page = m_host.WhiteListPage();
  ASSERT_EQ(page.List().GetItemCount(), 2);
  // The entries as the camera lists them (with their indexes).
  LPR_WHITELIST_QUERY query{};
  query.page = 1;
  LPR_WHITELIST_PAGE listed{};
  ASSERT_EQ(JxLPRClient_QueryByPage(m_handle, &query, &listed), 1);
  ASSERT_EQ(listed.count, 2u);

  // Runs "修改" on the row of `entry`, with `edit` done in the editor.
  auto modify = [&](const LPR_WHITELIST_ENTRY& entry, std::function<void(HWND)> edit) {
    int row = -1;
    for (int i = 0; i < page.List().GetItemCount(); ++i)
      if (page.List().GetItemText(i, 0) == wl::IndexText(entry.index)) row = i;
    ASSERT_GE(row, 0);
    iotest::ClickListRow(page, row);
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");
    Boxes boxes;
    DialogDriver editor(L"白名单管理", [&](HWND dlg) {
      if (edit) edit(dlg);
      ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
      // An OK refused leaves the editor open: it is cancelled then.
      ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    uitest::Click(page.m_hWnd, IDC_WL_MODIFY);
    EXPECT_EQ(editor.runs, 1);
    for (const Boxes::Seen& seen : boxes.seen) EXPECT_EQ(seen.text, L"") << "no message";
    EXPECT_EQ(LastStatus(), L"修改成功！");
  };
  // The entry that went out, with its creation time (taken on OK) as `createTime`.
  auto sent = [&](int32_t createTime) {
    LPR_WHITELIST_ENTRY e{};
    const std::vector<std::string> bodies = CommandBodies(0x7104);
    EXPECT_EQ(bodies.size(), 1u);
    if (!bodies.empty()) {
      EXPECT_TRUE(uitest::FromHex(bodies.back(), &e, sizeof(e)));
    }
    EXPECT_GE(e.createTime, 1700000000) << "the creation time is the time of the change";
    e.createTime = createTime;
    return e;
  };
  for (int i = 0; i < 2; ++i) {
    const LPR_WHITELIST_ENTRY& entry = listed.entries[i];
    SCOPED_TRACE(FieldToWide(entry.plate, 16));
    ASSERT_NO_FATAL_FAILURE(modify(entry, nullptr));
    const LPR_WHITELIST_ENTRY out = sent(entry.createTime);
    EXPECT_EQ(uitest::ToHex(&out, sizeof(out)), uitest::ToHex(&entry, sizeof(entry)));
  }
  // A kind picked goes out; the rest of the entry stays as listed.
  for (int i = 0; i < 2; ++i)
    if (std::string(listed.entries[i].plate) == std::string(odd.plate)) {
      LPR_WHITELIST_ENTRY expected = listed.entries[i];
      const int32_t created = expected.createTime;
      ASSERT_NO_FATAL_FAILURE(modify(expected, [](HWND dlg) {
        ::SendDlgItemMessageW(dlg, IDC_WLE_KIND, CB_SETCURSEL, 3, 0);
        ::CheckDlgButton(dlg, IDC_WLE_BLACKLIST, BST_CHECKED);
      }));
      expected.plateType = 3;
      expected.blacklist = 1;
      const LPR_WHITELIST_ENTRY out = sent(created);
      EXPECT_EQ(uitest::ToHex(&out, sizeof(out)), uitest::ToHex(&expected, sizeof(expected)));
    }
}

// The whitelist use's save sets the lane kind and the mode: either refused
// fails the save.
TEST_F(KeepIoPagesTest, EveryRefusedCallOfTheWhitelistUseSaveFailsIt) {
  const LPR_WHITELIST_CHECK check{1, 0};
  SetRecord(0x7200, &check, sizeof check);
  const int32_t door = 1;
  SetRecord(0x720E, &door, sizeof door);
  for (unsigned set : {0x720Fu, 0x7201u}) {
    Show(CDlgBaseSubInOutput::kTabWhiteListCheck);
    HWND page = m_host.Tabs().PageAt(CDlgBaseSubInOutput::kTabWhiteListCheck)->m_hWnd;
    ASSERT_NO_FATAL_FAILURE(ExpectRefusedCallFailsTheSave(page, IDC_WLC_SAVE, set));
  }
}

// "修改" of an entry read that uses "早班" with periods of its own, after
// "时间表" changed the local tables: the entry takes the local table's
// periods only when "早班" itself was edited there. Another table deleted
// (the list refilled, "早班" at another place in it) leaves the entry's
// periods as read; "早班" deleted leaves no table to take periods from.
TEST_F(KeepIoPagesTest, OnlyAnEditOfItsOwnTableInTheScheduleDialogReachesTheEntry) {
  // The local tables: "其他" (Sunday 06:00-07:00), then "早班" (Monday
  // 08:00-09:30), both tables the dialog may change and delete.
  SCHEDULE_TABLE other{};
  other.index = sched::kFirstUserIndex;
  sched::SetName(other, L"其他");
  sched::ApplyDrag(other, 0, 24, 27, false);
  SCHEDULE_TABLE early{};
  early.index = sched::kFirstUserIndex + 1;
  sched::SetName(early, L"早班");
  sched::ApplyDrag(early, 1, 32, 37, false);
  // The entry, using "早班" with periods of its own: Wednesday 12:00-13:00.
  LPR_WHITELIST_ENTRY entry = OrdinaryEntry(L"粤B54321", L"常客#早班");
  entry.usePeriods = 1;
  entry.periods[0].start = 3 * 1440 + 12 * 60;
  entry.periods[0].length = 60;
  ASSERT_EQ(wl::PeriodsText(entry), L"周三(12:00-13:00);");

  // What the operator does in "时间表": a click on the row `row` of the
  // list (the table `name`), then "删除" (confirmed), or Tuesday 10:00-10:30
  // painted into the table and "修改".
  struct Step {
    int row;
    const wchar_t* name;
    bool remove;
  };
  const std::wstring deleteOther = L"确定删除时间表 \"其他\"", deleteEarly = L"确定删除时间表 \"早班\"";
  struct Row {
    const char* name;
    std::vector<Step> steps;
    const wchar_t* tableShown;  // the table the editor then shows ("" for none)
    std::vector<std::wstring> boxes;
    const wchar_t* periods;  // the entry's periods sent; null: nothing is sent
  } rows[] = {
      {"another table deleted", {{0, L"其他", true}}, L"早班", {deleteOther, L"删除成功!"}, L"周三(12:00-13:00);"},
      {"the entry's table edited", {{1, L"早班", false}}, L"早班", {L"修改成功!"}, L"周一(08:00-09:30);周二(10:00-10:30);"},
      {"another table deleted, the entry's table edited", {{0, L"其他", true}, {0, L"早班", false}}, L"早班",
       {deleteOther, L"删除成功!", L"修改成功!"}, L"周一(08:00-09:30);周二(10:00-10:30);"},
      {"the entry's table deleted", {{1, L"早班", true}}, L"", {deleteEarly, L"删除成功!", L"请先选择时间段！"}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(sched::WriteFile(CAddWhiteListPage::ScheduleFilePath(), sched::kFirstUserIndex + 2, {other, early}));
    ASSERT_EQ(m_camera.Cmd("WHITELIST CLEAR"), "OK");
    LPR_WHITELIST_BATCH batch{};
    batch.count = 1;
    batch.entries[0] = entry;
    ASSERT_EQ(JxLPRClient_AddWhiteList(m_handle, &batch), 1);
    m_host.ShowWhiteListPage(&m_info);
    CDlgBaseSubWhiteList& page = m_host.WhiteListPage();
    ASSERT_EQ(page.List().GetItemCount(), 1);
    iotest::ClickListRow(page, 0);
    ASSERT_EQ(m_camera.Cmd("REQUESTS CLEAR"), "OK");

    Boxes boxes;
    std::vector<std::wstring> clicked;  // the name each click on a row put into the name field
    DialogDriver schedule(L"时间表配置", [&](HWND dlg) {
      for (const Step& step : r.steps) {
        HWND list = ::GetDlgItem(dlg, IDC_SCH_LIST);
        RECT row{LVIR_BOUNDS};
        ::SendMessageW(list, LVM_GETITEMRECT, step.row, reinterpret_cast<LPARAM>(&row));
        POINT at{row.left + 40, (row.top + row.bottom) / 2};
        ::ClientToScreen(list, &at);
        ::SetCursorPos(at.x, at.y);
        NMHDR nm{list, static_cast<UINT_PTR>(IDC_SCH_LIST), static_cast<UINT>(NM_CLICK)};
        ::SendMessageW(dlg, WM_NOTIFY, IDC_SCH_LIST, reinterpret_cast<LPARAM>(&nm));
        wchar_t name[32] = {};
        ::GetDlgItemTextW(dlg, IDC_SCH_NAME, name, 32);
        clicked.push_back(name);
        if (step.remove) {
          ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_SCH_DELETE, BN_CLICKED), 0);
          continue;
        }
        HWND grid = ::FindWindowExW(dlg, nullptr, L"KestrelOcx.ScheduleWnd", nullptr);
        RECT rc{};
        ::GetClientRect(grid, &rc);
        sched::Grid g;
        g.Layout(rc.left, rc.top, rc.right, rc.bottom);
        auto cell = [&](int rowOfGrid, int col) {
          return MAKELPARAM(g.X0() + col * g.cellW + g.cellW / 2, g.RowY(rowOfGrid) + 8);
        };
        ::SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, cell(2, 40));
        ::SendMessageW(grid, WM_MOUSEMOVE, MK_LBUTTON, cell(2, 41));
        ::SendMessageW(grid, WM_LBUTTONUP, 0, cell(2, 41));
        ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_SCH_MODIFY, BN_CLICKED), 0);
      }
      ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    std::wstring tableShown;
    DialogDriver editor(L"白名单管理", [&](HWND dlg) {
      ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_WLE_SCHEDULE, BN_CLICKED), 0);
      HWND combo = ::GetDlgItem(dlg, IDC_WLE_TABLE);
      wchar_t name[64] = {};
      const LRESULT sel = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
      if (sel >= 0) ::SendMessageW(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(name));
      tableShown = name;
      if (&r == &rows[0]) Screenshot(dlg, L"whitelist_entry_after_schedule.png");
      ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
      // An OK refused leaves the editor open: it is cancelled then.
      ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    uitest::Click(page.m_hWnd, IDC_WL_MODIFY);
    ASSERT_EQ(schedule.runs, 1);
    ASSERT_EQ(editor.runs, 1);
    std::vector<std::wstring> expectedClicks;
    for (const Step& step : r.steps) expectedClicks.push_back(step.name);
    EXPECT_EQ(clicked, expectedClicks) << "the rows clicked";
    EXPECT_EQ(tableShown, r.tableShown) << "the table the editor shows after the dialog";
    EXPECT_EQ(boxes.Texts(L"提示"), r.boxes);
    const std::vector<std::string> bodies = CommandBodies(0x7104);
    if (!r.periods) {
      EXPECT_TRUE(bodies.empty()) << "nothing sent";
      continue;
    }
    EXPECT_EQ(LastStatus(), L"修改成功！");
    ASSERT_EQ(bodies.size(), 1u);
    LPR_WHITELIST_ENTRY sent{};
    ASSERT_TRUE(uitest::FromHex(bodies.back(), &sent, sizeof(sent)));
    EXPECT_EQ(sent.usePeriods, 1);
    EXPECT_EQ(wl::PeriodsText(sent), r.periods);
    EXPECT_EQ(FieldToWide(sent.remark, 32), L"常客#早班");
  }
}

}  // namespace
