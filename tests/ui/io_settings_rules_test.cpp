// The rules of the input/output setting pages that need no window:
// whitelist use and matching, plate filter and remapping checks and records,
// the output matrix, strobe, gate-open time, the camera log's requests,
// export lines and file names, and the serial page's send and receive forms.
// Built natively (iconv GBK) and for Windows (code page 936 under Wine).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "IoPageRules.h"
#include "LogPageRules.h"
#include "SerialPageRules.h"
#include "TextHelpers.h"

namespace {

std::string Bytes(const void* data, size_t n) { return std::string(static_cast<const char*>(data), n); }
std::wstring Said(const wchar_t* refusal) { return refusal ? refusal : L"(none)"; }

// ---- Whitelist use and matching ------------------------------------------

TEST(WhitelistUse, AFailedDoorTypeReadShowsNoLaneAndIsNeverWrittenBack) {
  EXPECT_EQ(LaneFromDoorType(true, 1), LaneKind::Entrance);
  EXPECT_EQ(LaneFromDoorType(true, 2), LaneKind::Exit);
  EXPECT_EQ(LaneFromDoorType(true, 7), LaneKind::Exit);  // what the camera said, shown as before
  EXPECT_EQ(LaneFromDoorType(false, 0), LaneKind::Unknown);
  EXPECT_EQ(LaneFromDoorType(false, 1), LaneKind::Unknown);
  EXPECT_EQ(DoorTypeOf(LaneKind::Entrance), 1);
  EXPECT_EQ(DoorTypeOf(LaneKind::Exit), 2);
  EXPECT_EQ(DoorTypeOf(LaneKind::Unknown), 0);
  EXPECT_EQ(BillingChoiceFromRead(true, 0), 0);
  EXPECT_EQ(BillingChoiceFromRead(true, 5), 1);
  EXPECT_EQ(BillingChoiceFromRead(false, 0), -1);
}

TEST(WhitelistUse, TheLastCheckedModeButtonWinsAndNoneGivesNoMode) {
  struct Case {
    bool offline, on, off;
    int32_t mode;
  } cases[] = {
      {true, false, false, 2}, {false, true, false, 1}, {false, false, true, 0},
      {false, false, false, -1},  // nothing read or chosen: nothing to write
      {true, true, false, 1},  {true, false, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WhitelistModeFromButtons(c.offline, c.on, c.off), c.mode) << c.offline << c.on << c.off;
}

TEST(WhitelistMatch, RecordToButtonsAndBack) {
  struct Load {
    int32_t mode;
    uint8_t length, ignore;
    int shownMode, shownLength;
    bool shownIgnore;
  } loads[] = {
      {0, 2, 1, 0, 0, true},  // the length shows only with the fuzzy mode
      {1, 0, 0, 1, 0, false},
      {2, 3, 0, 2, 3, false},
      {2, 5, 2, 2, 0, false},   // a length outside 1..3 checks none; only 1 ignores
      {7, 1, 0, -1, 0, false},  // an unknown mode checks none
  };
  for (const auto& l : loads) {
    LPR_WHITELIST_MATCH rec{};
    rec.mode = l.mode;
    rec.misreadLength = l.length;
    rec.ignoreChinese = l.ignore;
    const MatchButtons b = MatchButtonsFromRecord(rec);
    EXPECT_EQ(b.mode, l.shownMode) << l.mode;
    EXPECT_EQ(b.length, l.shownLength) << l.mode;
    EXPECT_EQ(b.ignoreChinese, l.shownIgnore) << l.mode;
  }
  struct Save {
    MatchButtons in;
    int32_t mode;
    uint8_t length, ignore;
    int lengthShownAfter;
  } saves[] = {
      {{2, 0, false}, 2, 1, 0, 1},  // fuzzy without a length: length 1, shown checked
      {{2, 3, true}, 2, 3, 1, 3},
      {{0, 3, false}, 0, 0, 0, 3},  // exact: length 0 whatever is checked
      {{1, 2, true}, 1, 0, 1, 2},
      {{-1, 0, false}, 0, 0, 0, 0},
  };
  for (auto s : saves) {
    const LPR_WHITELIST_MATCH rec = MatchRecordFromButtons(s.in);
    EXPECT_EQ(rec.mode, s.mode);
    EXPECT_EQ(rec.misreadLength, s.length);
    EXPECT_EQ(rec.ignoreChinese, s.ignore);
    EXPECT_EQ(rec.reserved[0] | rec.reserved[1], 0);
    EXPECT_EQ(s.in.length, s.lengthShownAfter);
  }
}

// ---- Plate filter and remapping ------------------------------------------

// A save lays only what the operator changed over the record read.
TEST(WhitelistMatch, SaveKeepsWhatTheOperatorLeftAlone) {
  auto match = [](int32_t mode, uint8_t length, uint8_t ignore) {
    LPR_WHITELIST_MATCH m{};
    m.mode = mode;
    m.misreadLength = length;
    m.ignoreChinese = ignore;
    m.reserved[1] = 9;
    return m;
  };
  struct Case {
    const char* name;
    LPR_WHITELIST_MATCH read;
    MatchButtons shown;
    bool modeKept, lengthKept, ignoreKept;
    LPR_WHITELIST_MATCH sent;
    int lengthShown;
  } cases[] = {
      {"untouched: fuzzy length 5", match(2, 5, 2), {2, 0, false}, true, true, true, match(2, 5, 2), 0},
      {"untouched: mode 3", match(3, 7, 0), {-1, 0, false}, true, true, true, match(3, 7, 0), 0},
      {"ignore clicked", match(2, 5, 2), {2, 0, true}, true, true, false, match(2, 5, 1), 0},
      {"length picked", match(2, 5, 0), {2, 2, false}, true, false, true, match(2, 2, 0), 2},
      {"fuzzy picked without a length", match(0, 0, 0), {2, 0, false}, false, true, true, match(2, 1, 0), 1},
      {"exact picked", match(2, 3, 0), {0, 0, false}, false, false, true, match(0, 0, 0), 0},
      {"similar picked over mode 3", match(3, 7, 0), {1, 0, false}, false, true, true, match(1, 0, 0), 0},
      {"length picked under mode 3", match(3, 7, 0), {-1, 3, false}, true, false, true, match(3, 3, 0), 3},
  };
  for (Case& c : cases) {
    const LPR_WHITELIST_MATCH sent = MatchRecordToSave(c.read, c.shown, c.modeKept, c.lengthKept, c.ignoreKept);
    EXPECT_EQ(Bytes(&sent, sizeof(sent)), Bytes(&c.sent, sizeof(c.sent))) << c.name;
    EXPECT_EQ(c.shown.length, c.lengthShown) << c.name;
  }
}

TEST(PlateFilter, AddChecksInOrder) {
  const std::vector<std::wstring> rows = {L"LLLL"};
  struct Case {
    const wchar_t* text;
    const wchar_t* refusal;  // nullptr: added
  } cases[] = {
      {L"1111", nullptr},
      {L"民航A1", nullptr},  // this page takes 民 and 航
      {L"京A123456", nullptr},
      {L"京A1234567", L"输入不能大于8个字符!"},
      {L"A", L"输入不能少于2个字符!"},
      {L"", L"输入不能少于2个字符!"},
      {L"ab12", L"字符输入有误!"},
      {L"A-12", L"字符输入有误!"},
      {L"LLLL", L"车牌已存在!"},
  };
  for (const auto& c : cases) EXPECT_EQ(Said(FilterAddRefusal(c.text, rows)), Said(c.refusal)) << c.text;
  std::vector<std::wstring> full;
  for (int i = 0; i < 20; ++i) full.push_back(L"AA" + std::to_wstring(i));
  EXPECT_EQ(Said(FilterAddRefusal(L"BB", full)), L"添加过滤不能超过20个！!");
  full.pop_back();
  EXPECT_EQ(FilterAddRefusal(L"BB", full), nullptr);
}

TEST(PlateRemap, OutputFormatCheck) {
  static const wchar_t kLength[] = L"映射车牌长度不合规则！";
  static const wchar_t kFormat[] = L"映射车牌输入不合规则！";
  struct Case {
    const wchar_t* text;
    const wchar_t* refusal;
  } cases[] = {
      {L"粤B1234F", nullptr},  // province + 6 plate characters
      {L"粤B12345", nullptr},
      {L"粤AD12345", nullptr},   // eight characters: third is D
      {L"粤B12345F", nullptr},   // eight characters: eighth is F
      {L"粤B123456", kFormat},   // eight characters without D or F
      {L"粤B1234", kLength},     // six
      {L"粤B1234567", kLength},  // nine
      {L"12A3456", kFormat},     // a digit first and then a digit
      {L"WJ粤1234", nullptr},    // second form: letter, then a province character
      {L"WJ12345", nullptr},
      {L"W1粤1234", kFormat},    // second form needs a letter second
      {L"粤b1234F", kFormat},    // lower case
      {L"粤B123粤F", kFormat},   // a province character inside
      {L"粤B12345粤", kFormat},  // eighth a province character but no D/F
      {L"粤AD1234粤", nullptr},
      {L"WJ123456", nullptr},  // second form: no D/F rule
  };
  for (const auto& c : cases) EXPECT_EQ(Said(RemapOutputRefusal(c.text)), Said(c.refusal)) << c.text;
}

TEST(PlateRemap, AddChecksCountTheBytesTheCameraKeeps) {
  const std::vector<std::wstring> rows = {L"粤B1234E"};
  struct Case {
    const wchar_t* recognised;
    const wchar_t* output;
    const wchar_t* refusal;
  } cases[] = {
      {L"ABCDEFGHJK12345", L"粤B1234F", nullptr},  // 15 characters, all ASCII: kept whole
      {L"ABCDEFGHJK123456", L"粤B1234F", L"识别结果输入不能大于15个字符!"},
      {L"粤B1234F", L"粤B1234F12", L"映射结果输入不能大于8个字符!"},
      {L"A", L"粤B1234F", L"识别结果不能少于2个字符!"},
      {L"粤B1234F", L"B", L"映射结果不能少于2个字符!"},
      {L"粤B1234E", L"粤B1234F", L"识别结果已存在!"},
      {L"粤B1234D", L"粤B12", L"映射车牌长度不合规则！"},
      // 8 characters but 16 bytes in GBK: would be cut in the camera's slot.
      {L"粤粤粤粤粤粤粤粤", L"粤B1234F", kRecognisedTooManyBytes},
      {L"粤粤粤粤粤粤粤A", L"粤B1234F", nullptr},  // 15 bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(Said(RemapAddRefusal(c.recognised, c.output, rows)), Said(c.refusal)) << c.recognised;
  std::vector<std::wstring> full;
  for (int i = 0; i < 20; ++i) full.push_back(L"AA" + std::to_wstring(i));
  EXPECT_EQ(Said(RemapAddRefusal(L"BB", L"粤B1234F", full)), L"添加映射不能超过20个！!");
}

TEST(PlateLists, RecordsCarryWholeTextsAndLoadsStayInsideTheirSlots) {
  LPR_PLATE_REMAP remap;
  ASSERT_TRUE(BuildPlateRemap(true, {{L"ABCDEFGHJK12345", L"粤B1234F"}, {L"粤B1234E", L"粤B1234F"}}, remap));
  EXPECT_EQ(remap.enable, 1);
  EXPECT_EQ(Bytes(remap.recognised[0], 16), std::string("ABCDEFGHJK12345\0", 16));
  EXPECT_EQ(Bytes(remap.recognised[1], 9), std::string("\xD4\xC1" "B1234E\0", 9));
  EXPECT_EQ(Bytes(remap.output[1], 9), std::string("\xD4\xC1" "B1234F\0", 9));
  EXPECT_EQ(remap.recognised[2][0], 0);
  // A text that does not fit is cut at a whole character, and reported.
  ASSERT_FALSE(BuildPlateRemap(false, {{L"粤粤粤粤粤粤粤粤", L"粤B1234F"}}, remap));
  EXPECT_EQ(Bytes(remap.recognised[0], 16),
            std::string("\xD4\xC1\xD4\xC1\xD4\xC1\xD4\xC1\xD4\xC1\xD4\xC1\xD4\xC1\0\0", 16));

  // More than 20 rows: only 20 travel.
  const std::vector<std::wstring> many(25, L"LLLL");
  LPR_PLATE_FILTER filter;
  ASSERT_TRUE(BuildPlateFilter(false, many, filter));
  EXPECT_EQ(filter.enable, 0);
  EXPECT_EQ(filter.reserved, 0);
  EXPECT_EQ(Bytes(filter.plates[19], 5), std::string("LLLL\0", 5));

  // Loads: slots with fewer than 2 bytes are skipped, full slots without a
  // terminator are read to their end, positions are kept.
  std::memset(&filter, 0, sizeof(filter));
  std::memcpy(filter.plates[0], "A", 1);
  std::memcpy(filter.plates[3], "1111", 4);
  std::memcpy(filter.plates[19], "ABCDEFGHJKLMNPQR", 16);
  const auto rows = PlateFilterRows(filter);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].slot, 3);
  EXPECT_EQ(rows[0].text, L"1111");
  EXPECT_EQ(rows[1].slot, 19);
  EXPECT_EQ(rows[1].text, L"ABCDEFGHJKLMNPQR");

  std::memset(&remap, 0, sizeof(remap));
  std::memcpy(remap.recognised[19], "ABCDEFGHJKLMNPQR", 16);
  std::memcpy(remap.output[19], "\xD4\xC1" "B1234F", 8);
  const auto remapRows = PlateRemapRows(remap);
  ASSERT_EQ(remapRows.size(), 1u);
  EXPECT_EQ(remapRows[0].slot, 19);
  EXPECT_EQ(remapRows[0].row.recognised, L"ABCDEFGHJKLMNPQR");
  EXPECT_EQ(remapRows[0].row.output, L"粤B1234F");
}

// The list as read goes back byte for byte; a changed list fills the slots
// from the first, rows read keeping their bytes.
TEST(PlateLists, SavesKeepTheSlotsRead) {
  LPR_PLATE_FILTER read{};
  read.enable = 2;
  read.reserved = 7;
  std::memcpy(read.plates[0], "1111\0junk", 9);
  std::memcpy(read.plates[1], "A", 1);
  std::memcpy(read.plates[3], "LLLL", 4);
  const std::vector<FilterSlot> shown = PlateFilterRows(read);
  ASSERT_EQ(shown.size(), 2u);
  LPR_PLATE_FILTER sent{};
  // Unchanged (also sorted the other way round): as read, the switch laid over.
  for (bool reversed : {false, true}) {
    std::vector<FilterSlot> rows = shown;
    if (reversed) std::swap(rows[0], rows[1]);
    EXPECT_TRUE(PlateRowsAsRead(read, rows));
    EXPECT_TRUE(PlateFilterToSave(read, 1, rows, sent));
    LPR_PLATE_FILTER expected = read;
    expected.enable = 1;
    EXPECT_EQ(Bytes(&sent, sizeof(sent)), Bytes(&expected, sizeof(expected))) << reversed;
  }
  // A row added, one deleted.
  std::vector<FilterSlot> rows = {shown[1], {-1, L"2222"}};
  EXPECT_FALSE(PlateRowsAsRead(read, rows));
  EXPECT_TRUE(PlateFilterToSave(read, 2, rows, sent));
  LPR_PLATE_FILTER expected{};
  expected.enable = 2;
  expected.reserved = 7;
  std::memcpy(expected.plates[0], "LLLL", 4);
  std::memcpy(expected.plates[1], "2222", 4);
  EXPECT_EQ(Bytes(&sent, sizeof(sent)), Bytes(&expected, sizeof(expected)));

  LPR_PLATE_REMAP map{};
  map.enable = -1;
  std::memcpy(map.recognised[2], "AB12\0x", 6);
  std::memcpy(map.output[2], "CD34\0y", 6);
  std::memcpy(map.output[5], "unused", 6);
  LPR_PLATE_REMAP mapSent{};
  EXPECT_TRUE(PlateRemapToSave(map, -1, PlateRemapRows(map), mapSent));
  EXPECT_EQ(Bytes(&mapSent, sizeof(mapSent)), Bytes(&map, sizeof(map)));
  EXPECT_TRUE(PlateRemapToSave(map, 0, {PlateRemapRows(map)[0], {-1, {L"EF56", L"GH78"}}}, mapSent));
  LPR_PLATE_REMAP mapExpected{};
  std::memcpy(mapExpected.recognised[0], map.recognised[2], 16);
  std::memcpy(mapExpected.output[0], map.output[2], 16);
  std::memcpy(mapExpected.recognised[1], "EF56", 4);
  std::memcpy(mapExpected.output[1], "GH78", 4);
  EXPECT_EQ(Bytes(&mapSent, sizeof(mapSent)), Bytes(&mapExpected, sizeof(mapExpected)));
}

// ---- Output matrix, strobe, gate-open time --------------------------------

TEST(OutputMatrix, RowsAreMatchedByEventNumberAndEventsFiveAndSixNeverDriveRs485) {
  LPR_OUTPUT_PARAM rec{};
  for (int k = 0; k < 7; ++k) {
    rec.rules[k].event = k;
    rec.rules[k].output1 = rec.rules[k].output2 = rec.rules[k].rs485Port1 = rec.rules[k].rs485Port2 = 1;
  }
  rec.rules[5].event = 9;  // no event 5 in the reply
  std::swap(rec.rules[1], rec.rules[2]);
  rec.rules[1].rs485Port2 = 0;  // now event 2's row
  const OutputGrid grid = OutputGridFromRecord(rec);
  EXPECT_TRUE(grid.box[2][0] && grid.box[2][2]);
  EXPECT_FALSE(grid.box[2][3]);
  EXPECT_TRUE(grid.box[1][3]);
  for (bool b : grid.box[5]) EXPECT_FALSE(b);
  EXPECT_TRUE(grid.box[6][0] && grid.box[6][1]);
  EXPECT_FALSE(grid.box[6][2] || grid.box[6][3]);

  OutputGrid all;
  for (auto& row : all.box)
    for (bool& b : row) b = true;
  const LPR_OUTPUT_PARAM out = OutputRecordFromGrid(all);
  unsigned char expect[84] = {};
  for (int k = 0; k < 7; ++k) {
    expect[k * 12] = static_cast<unsigned char>(k);
    expect[k * 12 + 4] = expect[k * 12 + 5] = 1;
    if (k < 5) expect[k * 12 + 6] = expect[k * 12 + 7] = 1;
  }
  EXPECT_EQ(Bytes(&out, 84), Bytes(expect, 84));
}

TEST(Strobe, TimesAreDigitsUpTo3000AndEmptyMeansZero) {
  struct Case {
    std::wstring t0, t1, t2;
    const wchar_t* refusal;
    int32_t v0, v1, v2;
  } cases[] = {
      {L"3000", L"0", L"150", nullptr, 3000, 0, 150},
      {L"", L"20", L"", nullptr, 0, 20, 0},
      {L"3001", L"0", L"0", kStrobeTooLarge, 0, 0, 0},
      {L"0", L"99999999999999999999", L"0", kStrobeTooLarge, 0, 0, 0},  // no wrap-around
      {L"12a", L"0", L"0", kInputWrong, 0, 0, 0},
      {L"-1", L"0", L"0", kInputWrong, 0, 0, 0},
      {L" 5", L"0", L"0", kInputWrong, 0, 0, 0},
  };
  for (const auto& c : cases) {
    StrobeInput in;
    in.times[0] = c.t0;
    in.times[1] = c.t1;
    in.times[2] = c.t2;
    in.enable = in.input2 = in.output1 = true;
    LPR_LED_STROBE rec;
    const wchar_t* got = BuildLedStrobe(in, rec);
    EXPECT_EQ(Said(got), Said(c.refusal)) << c.t0;
    if (got) continue;
    EXPECT_EQ(rec.triggerDelay, c.v0);
    EXPECT_EQ(rec.flashDuration, c.v1);
    EXPECT_EQ(rec.flashDelay, c.v2);
    EXPECT_EQ(rec.enable, 1);
    EXPECT_EQ(rec.loopInput1, 0);
    EXPECT_EQ(rec.loopInput2, 1);  // the hidden second input still travels
    EXPECT_EQ(rec.output1, 1);
    EXPECT_EQ(rec.output2, 0);
    for (const auto& t : in.times) EXPECT_FALSE(t.empty());  // shown as "0" afterwards
  }
}

// Only the boxes the operator changed are laid over the record read: bytes
// other than 0/1, rows of unknown events and unused bytes go back as read.
TEST(OutputMatrix, SaveLaysChangedBoxesOverTheRecordRead) {
  LPR_OUTPUT_PARAM read{};
  for (int k = 0; k < 7; ++k) {
    read.rules[k].event = k;
    read.rules[k].output1 = 2;
    read.rules[k].unused[1] = 5;
  }
  read.rules[5].event = 9;
  read.rules[1].event = 4;  // event 4 is shown from row 4, the last that carries it
  const OutputGrid shown = OutputGridFromRecord(read);
  OutputGrid changed;
  LPR_OUTPUT_PARAM sent = OutputRecordToSave(read, shown, changed);
  EXPECT_EQ(Bytes(&sent, sizeof(sent)), Bytes(&read, sizeof(read)));
  OutputGrid picked = shown;
  picked.box[4][2] = true;  // special plate -> RS485 port 1
  picked.box[5][0] = true;  // an event no row carries
  changed.box[4][2] = changed.box[5][0] = true;
  sent = OutputRecordToSave(read, picked, changed);
  LPR_OUTPUT_PARAM expected = read;
  expected.rules[4].rs485Port1 = 1;
  expected.rules[5] = LPR_OUTPUT_RULE{};
  expected.rules[5].event = 5;
  expected.rules[5].output1 = 1;
  EXPECT_EQ(Bytes(&sent, sizeof(sent)), Bytes(&expected, sizeof(expected)));
}

// Times and boxes left alone go back as read, unchecked; the ones changed
// are checked as before.
TEST(Strobe, SaveChecksOnlyWhatTheOperatorChanged) {
  LPR_LED_STROBE read{};
  read.enable = 2;
  read.triggerDelay = 86400;
  read.flashDuration = -1;
  read.flashDelay = 300;
  read.output2 = 7;
  read.unused48[3] = 1;
  StrobeInput in = StrobeInputFromRecord(read);
  StrobeKept kept;
  for (bool& t : kept.times) t = true;
  kept.enable = kept.input1 = kept.input2 = kept.output1 = kept.output2 = true;
  LPR_LED_STROBE sent{};
  EXPECT_EQ(Said(LedStrobeToSave(read, kept, in, sent)), L"(none)");
  EXPECT_EQ(Bytes(&sent, sizeof(sent)), Bytes(&read, sizeof(read)));
  in.times[2] = L"3001";
  kept.times[2] = false;
  EXPECT_EQ(Said(LedStrobeToSave(read, kept, in, sent)), kStrobeTooLarge);
  in.times[2] = L"";
  in.output2 = false;
  kept.output2 = false;
  EXPECT_EQ(Said(LedStrobeToSave(read, kept, in, sent)), L"(none)");
  EXPECT_EQ(in.times[2], L"0");
  LPR_LED_STROBE expected = read;
  expected.flashDelay = 0;
  expected.output2 = 0;
  EXPECT_EQ(Bytes(&sent, sizeof(sent)), Bytes(&expected, sizeof(expected)));
}

TEST(GateOpen, TimeIsDigitsWithin100To2000) {
  struct Case {
    const wchar_t* text;
    const wchar_t* refusal;
  } cases[] = {
      {L"100", nullptr},          {L"2000", nullptr},     {L"99", kGateOpenRange},
      {L"2001", kGateOpenRange},  {L"", kGateOpenRange},  {L"1a", kInputWrong},
      {L"+500", kInputWrong},     {L"4294967396", kGateOpenRange},  // would wrap to 100 in 32 bits
  };
  for (const auto& c : cases) {
    int32_t ms = -1;
    const wchar_t* got = GateOpenRefusal(c.text, ms);
    EXPECT_EQ(Said(got), Said(c.refusal)) << c.text;
    if (!got) {
      EXPECT_EQ(std::to_wstring(ms), c.text);
    }
  }
}

// ---- Camera log ------------------------------------------------------------

TEST(CameraLog, TypesPagesAndRequests) {
  EXPECT_EQ(LogRequestType(0), 0);
  EXPECT_EQ(LogRequestType(4), 4);
  EXPECT_EQ(LogRequestType(5), 6);  // "非法开闸"
  EXPECT_EQ(LogRequestType(6), -1);
  EXPECT_STREQ(LogTypeText(6), L"非法开闸");
  EXPECT_STREQ(LogTypeText(5), L"RS485数据接收");
  EXPECT_STREQ(LogTypeText(0), L"未知类型");
  EXPECT_STREQ(LogTypeText(-3), L"未知类型");

  // An export fetches at most 5,000 pages; a log that needs more gives a
  // cut file.
  struct Pages {
    uint32_t total;
    int pages, exportPages;
    bool cut;
  } pages[] = {{0, 1, 1, false},           {1, 1, 1, false},
               {40, 2, 2, false},          {41, 3, 3, false},
               {100000, 5000, 5000, false}, {100001, 5001, kMaxLogExportPages, true},
               {0xFFFFFFFFu, 214748365, kMaxLogExportPages, true}};
  for (const auto& p : pages) {
    EXPECT_EQ(LogPageCount(p.total), p.pages) << p.total;
    EXPECT_EQ(LogExportPageCount(p.total), p.exportPages) << p.total;
    EXPECT_EQ(LogExportIsCut(p.total), p.cut) << p.total;
  }
  LPR_LOG_PAGE page{};
  page.count = 25;
  EXPECT_EQ(LogRowCount(page), 20);
  page.count = 7;
  EXPECT_EQ(LogRowCount(page), 7);

  LPR_LOG_QUERY q;
  ASSERT_TRUE(BuildLogQuery(3, 6, L"2024-05-06 13:04:5", L"2024-05-07 13:04:5", q));
  EXPECT_EQ(q.page, 3);
  EXPECT_EQ(q.type, 6);
  EXPECT_EQ(Bytes(q.startTime, 24), std::string("2024-05-06 13:04:5\0\0\0\0\0\0", 24));
  EXPECT_TRUE(BuildLogQuery(1, 0, std::wstring(23, L'1'), L"", q));
  EXPECT_FALSE(BuildLogQuery(1, 0, std::wstring(24, L'1'), L"", q));  // refused, not cut
  EXPECT_FALSE(BuildLogQuery(1, 0, L"", std::wstring(12, L'年'), q));

  EXPECT_EQ(LogTotalText(41), L"共 41 条记录");
  EXPECT_EQ(LogPositionText(1, 3), L"第 1/3 页");
}

TEST(CameraLog, ExportLineAndFileName) {
  LPR_LOG_RECORD r{};
  r.type = 1;
  r.port = 1;
  std::memcpy(r.time, "2024-05-06 13:04:05", 19);
  std::memcpy(r.text, "\xD4\xC1" "B12345", 8);
  EXPECT_EQ(LogExportLine(r), "\xCA\xB6\xB1\xF0\xBD\xE1\xB9\xFB     1     2024-05-06 13:04:05     \xD4\xC1" "B12345\n");
  // Fields without a terminator are read within their size.
  r.type = 42;
  r.port = -2;
  std::memset(r.time, '7', sizeof(r.time));
  std::memset(r.text, 'x', sizeof(r.text));
  EXPECT_EQ(LogExportLine(r), "\xCE\xB4\xD6\xAA\xC0\xE0\xD0\xCD     -2     " + std::string(24, '7') + "     " +
                                  std::string(256, 'x') + "\n");

  std::tm a{};
  a.tm_year = 124, a.tm_mon = 0, a.tm_mday = 11, a.tm_hour = 1, a.tm_min = 2, a.tm_sec = 3;  // 2024-01-11
  std::tm b = a;
  b.tm_mon = 10, b.tm_mday = 1;  // 2024-11-01: unpadded, both would be "log2024111123.txt"
  EXPECT_EQ(LogExportFileName(a), L"log20240111010203.txt");
  EXPECT_EQ(LogExportFileName(b), L"log20241101010203.txt");
  EXPECT_EQ(LogExportFileName(a, 2), L"log20240111010203_2.txt");
}

TEST(CameraLog, DefaultStartIsOneCalendarDayEarlier) {
  struct Case {
    int y, m, d;
    const wchar_t* start;
  } cases[] = {
      {2024, 5, 6, L"2024-05-05 09:07:5"},
      {2024, 3, 1, L"2024-02-29 09:07:5"},  // leap year
      {2023, 3, 1, L"2023-02-28 09:07:5"},
      {2024, 1, 1, L"2023-12-31 09:07:5"},
      {2024, 5, 1, L"2024-04-30 09:07:5"},
  };
  for (const auto& c : cases) {
    std::tm now{};
    now.tm_year = c.y - 1900, now.tm_mon = c.m - 1, now.tm_mday = c.d, now.tm_hour = 9, now.tm_min = 7, now.tm_sec = 5;
    std::wstring start, end;
    LogDefaultTimes(now, start, end);
    EXPECT_EQ(start, c.start);
    wchar_t expectEnd[32];
    std::swprintf(expectEnd, 32, L"%04d-%02d-%02d 09:07:5", c.y, c.m, c.d);
    EXPECT_EQ(end, expectEnd);
  }
}

// ---- Serial page -----------------------------------------------------------

TEST(SerialSend, HexForm) {
  struct Case {
    const wchar_t* text;
    const wchar_t* refusal;
    std::string bytes;
  } cases[] = {
      {L"01 FE 0A", nullptr, std::string("\x01\xFE\x0A", 3)},
      {L"01 FE 0A ", nullptr, std::string("\x01\xFE\x0A", 3)},
      {L"0A B", nullptr, std::string("\x0A\x0B", 2)},  // a one-digit token is its value
      {L"00", nullptr, std::string("\0", 1)},
      {L"01FE", kSerialHexFormat, ""},
      {L"01 FG", kSerialHexContent, ""},
      {L"fe", kSerialHexContent, ""},
      {L"", kSerialNothingToSend, ""},
      {L"   ", kSerialNothingToSend, ""},
  };
  for (const auto& c : cases) {
    LPR_SERIAL_TRANSFER rec;
    EXPECT_EQ(Said(BuildSerialSend(c.text, true, 1, rec)), Said(c.refusal)) << c.text;
    EXPECT_EQ(rec.port, 1);
    EXPECT_EQ(Bytes(rec.data, static_cast<size_t>(rec.length)), c.bytes) << c.text;
  }
  // 255 bytes is the most; 766 characters are refused as too long.
  std::wstring longest;
  for (int i = 0; i < 255; ++i) longest += L"7F ";
  longest.pop_back();
  LPR_SERIAL_TRANSFER rec;
  EXPECT_EQ(BuildSerialSend(longest, true, 0, rec), nullptr);
  EXPECT_EQ(rec.length, 255);
  EXPECT_EQ(rec.data[254], 0x7F);
  EXPECT_EQ(rec.data[255], 0);
  EXPECT_EQ(Said(BuildSerialSend(longest + L" 7F", true, 0, rec)), kSerialTooLong);
}

TEST(SerialSend, TextFormIsCutAtWholeCharacters) {
  LPR_SERIAL_TRANSFER rec;
  EXPECT_EQ(BuildSerialSend(std::wstring(255, L'a'), false, 0, rec), nullptr);
  EXPECT_EQ(rec.length, 255);
  EXPECT_EQ(Said(BuildSerialSend(std::wstring(256, L'a'), false, 0, rec)), kSerialTooLong);
  EXPECT_EQ(rec.length, 0);
  // 128 Chinese characters are 256 bytes: cut to 127 whole characters.
  EXPECT_EQ(BuildSerialSend(std::wstring(128, L'粤'), false, 1, rec), nullptr);
  EXPECT_EQ(rec.length, 254);
  EXPECT_EQ(rec.port, 1);
  EXPECT_EQ(Bytes(rec.data + 252, 4), std::string("\xD4\xC1\0\0", 4));
  // "a" then 127 Chinese characters: 255 bytes exactly.
  EXPECT_EQ(BuildSerialSend(L"a" + std::wstring(127, L'粤'), false, 0, rec), nullptr);
  EXPECT_EQ(rec.length, 255);
  EXPECT_EQ(Said(BuildSerialSend(L"", false, 0, rec)), kSerialNothingToSend);
  // A character without a GBK form refuses the text: never sent cut before
  // it, nor with a stand-in or a look-alike; a "?" of its own is sent.
  for (const wchar_t* text : {L"m³", L"OPEN 🚗", L"Nguyễn"}) {
    EXPECT_EQ(Said(BuildSerialSend(text, false, 0, rec)), kTextWithoutAnsiForm) << text;
    EXPECT_EQ(rec.length, 0) << text;
  }
  EXPECT_EQ(BuildSerialSend(L"OK?", false, 0, rec), nullptr);
  EXPECT_EQ(Bytes(rec.data, static_cast<size_t>(rec.length)), "OK?");
}

TEST(SerialReceive, HexAndTextForms) {
  const uint8_t two[] = {0x41, 0x0D};
  EXPECT_EQ(SerialReceivedText(two, 2, true), L"41 0D ");
  EXPECT_EQ(SerialReceivedText(two, 0, true), L"");
  std::vector<uint8_t> big(1500, 0xAB);
  EXPECT_EQ(SerialReceivedText(big.data(), 1500, true).size(), 1023u * 3);
  // Text: up to the first zero; a long push is shown, not dropped.
  const uint8_t text[] = {'O', 'K', 0, 'X'};
  EXPECT_EQ(SerialReceivedText(text, 4, false), L"OK");
  std::vector<uint8_t> letters(600, 'a');
  EXPECT_EQ(SerialReceivedText(letters.data(), 600, false), std::wstring(600, L'a'));
  // 1,024 bytes of GBK: the character cut at 1,023 is left out.
  std::vector<uint8_t> gbk;
  for (int i = 0; i < 512; ++i) gbk.insert(gbk.end(), {0xD4, 0xC1});
  EXPECT_EQ(SerialReceivedText(gbk.data(), 1024, false), std::wstring(511, L'粤'));
  EXPECT_EQ(SerialPushId(0), 0x1002);
  EXPECT_EQ(SerialPushId(1), 0x1003);
}

}  // namespace
