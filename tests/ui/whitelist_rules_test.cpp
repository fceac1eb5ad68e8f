// The rules of the whitelist pages that need no window: plate and date
// checks, GBK-safe fields, the periods text, the CSV writer and reader,
// the time-table file and the grid's cell mapping. Built natively (iconv
// GBK) and for Windows.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ScheduleRules.h"
#include "platform/Files.h"
#include "TextHelpers.h"
#include "WhiteListCsv.h"
#include "WhiteListRules.h"
#include "text_file_bytes.h"

namespace {

// Dates are local time: the native tests run in a fixed zone without
// daylight saving (UTC+8), so that stored values are known numbers.
class LocalZone : public ::testing::Environment {
 public:
  // The POSIX TZ value CST-8 means eight hours east of UTC, the sign being inverted in that
  // syntax, and tzset makes the C library read it; on Windows the machine's zone stays, which is
  // why the exact-number checks below are native only.
  void SetUp() override {
#ifndef _WIN32
    setenv("TZ", "CST-8", 1);
    tzset();
#endif
  }
};
// Registering at static initialisation lets gtest run SetUp before the first test; gtest owns the
// environment from here on.
const auto* const kZone = ::testing::AddGlobalTestEnvironment(new LocalZone);

// Clearing every byte, padding included, lets the round-trip tests compare whole entries with
// memcmp.
LPR_WHITELIST_ENTRY Zeroed() {
  LPR_WHITELIST_ENTRY e;
  std::memset(&e, 0, sizeof(e));
  return e;
}

// Checks run empty, length, characters: a nine-character plate is TooLong although each of its
// characters is allowed, and eight characters are the most accepted.
TEST(Plate, EditorChecksInOrder) {
  struct Case {
    const wchar_t* plate;
    wl::PlateCheck expect;
  } cases[] = {
      {L"", wl::PlateCheck::Empty},
      {L"京A12345", wl::PlateCheck::Ok},
      {L"粤B1234学", wl::PlateCheck::Ok},        // 8 characters
      {L"粤B123456学", wl::PlateCheck::TooLong},  // 9
      {L"民A12345", wl::PlateCheck::BadChar},    // passes the input filter, not the check
      {L"航A12345", wl::PlateCheck::BadChar},
      {L"京a12345", wl::PlateCheck::BadChar},
      {L"京A 1234", wl::PlateCheck::BadChar},
  };
  for (const auto& c : cases) EXPECT_EQ(wl::CheckPlate(c.plate), c.expect) << c.plate;
  EXPECT_STREQ(wl::PlateCheckMessage(wl::PlateCheck::TooLong), L"不能超过8个字符， 请重新输入！");
}

// Stored validity values are local seconds since the epoch plus kValidityShift; the text form
// removes the shift again, and its optional third argument replaces the time of day.
TEST(Dates, StoredValuesCarryTheShiftAndStayInsideTheField) {
#ifndef _WIN32
  int32_t v = 0;
  // 2026-12-13 00:00:00 at UTC+8 is 1,797,091,200 seconds; plus 28,800.
  ASSERT_TRUE(wl::LocalToStored({2026, 12, 13, 0, 0, 0}, wl::kValidityShift, v));
  EXPECT_EQ(v, 1797091200 + 28800);
  EXPECT_EQ(wl::StoredTimeText(v, wl::kValidityShift), L"2026-12-13 00:00:00");
  EXPECT_EQ(wl::StoredTimeText(v, wl::kValidityShift, L"23:59:59"), L"2026-12-13 23:59:59");
  // The last day that fits: 2038-01-19 03:14:07 UTC is INT32_MAX; with
  // the shift the stored value passes it eight hours earlier.
  EXPECT_TRUE(wl::LocalToStored({2038, 1, 19, 3, 14, 7}, wl::kValidityShift, v));
  // Local 03:14:07 at UTC+8 is 19:14:07 UTC the day before, INT32_MAX minus 28,800 seconds, so
  // adding the shift gives exactly INT32_MAX; one second later is refused instead of wrapping, and
  // with no shift the limit moves to 11:14:07.
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_FALSE(wl::LocalToStored({2038, 1, 19, 3, 14, 8}, wl::kValidityShift, v));
  EXPECT_TRUE(wl::LocalToStored({2038, 1, 19, 11, 14, 7}, 0, v));
  EXPECT_FALSE(wl::LocalToStored({2038, 1, 19, 23, 59, 59}, wl::kValidityShift, v));
  EXPECT_FALSE(wl::LocalToStored({2099, 1, 1, 0, 0, 0}, wl::kValidityShift, v));
#endif
  // These hold in any zone: a date before the epoch is refused, and 29 February is accepted only
  // in a leap year such as 2024, never rolled into March.
  int32_t w = 0;
  EXPECT_FALSE(wl::LocalToStored({1969, 12, 30, 0, 0, 0}, 0, w));
  EXPECT_FALSE(wl::LocalToStored({2025, 2, 29, 0, 0, 0}, 0, w));
  EXPECT_TRUE(wl::LocalToStored({2024, 2, 29, 0, 0, 0}, 0, w));
  // Round trip of any value through its text.
  for (int32_t value : {86400 + 28800, 1700000000, 2000000000}) {
    // With no shift, value to text to date and back to value returns the same number, so the text
    // keeps whole seconds.
    wl::DateTime t;
    ASSERT_TRUE(wl::ParseDateTime(wl::StoredTimeText(value, 0), t));
    int32_t back = 0;
    ASSERT_TRUE(wl::LocalToStored(t, 0, back));
    EXPECT_EQ(back, value);
  }
  // Equal from and until values are in order; only a from after the until is refused.
  EXPECT_TRUE(wl::ValidityInOrder(100, 100));
  EXPECT_FALSE(wl::ValidityInOrder(101, 100));
}

// Dates take - or / but one kind throughout, month, day and hour without padding, optional seconds
// and time, and spaces around the text; month 13, 30 February, hour 24, trailing text, no
// separators, a formula and an empty text are refused.
TEST(Dates, TextsReadAsDates) {
  struct Case {
    const wchar_t* text;
    bool ok;
    wl::DateTime t;
  } cases[] = {
      {L"2026-12-13 08:09:10", true, {2026, 12, 13, 8, 9, 10}},
      {L"2026/1/5 8:09", true, {2026, 1, 5, 8, 9, 0}},  // as a spreadsheet saves it
      {L"2026-01-05", true, {2026, 1, 5, 0, 0, 0}},
      {L" 2026-01-05 ", true, {2026, 1, 5, 0, 0, 0}},
      {L"2026-13-01", false, {}},
      {L"2026-02-30", false, {}},
      {L"2026-01-05 24:00:00", false, {}},
      {L"2026-01-05x", false, {}},
      {L"2026-1/5", false, {}},
      {L"20260105", false, {}},
      {L"=1+1", false, {}},
      {L"", false, {}},
  };
  for (const auto& c : cases) {
    wl::DateTime t;
    ASSERT_EQ(wl::ParseDateTime(c.text, t), c.ok) << c.text;
    if (!c.ok) continue;
    // Parsed dates are compared through their formatted text.
    EXPECT_EQ(wl::FormatDateTime(t), wl::FormatDateTime(c.t)) << c.text;
  }
}

TEST(Fields, TextsAreCutAtWholeGbkCharacters) {
  // "a" and fourteen Chinese characters take 29 bytes, "#" one more; the
  // table name's first character would need bytes 31 and 32 of a 32-byte
  // field with its terminator, so it is left out whole.
  char remark[32];
  wl::BuildRemark(L"a一二三四五六七八九十百千万亿", L"全天", true, remark);
  EXPECT_EQ(std::strlen(remark), 30u);
  EXPECT_EQ(AnsiToWideString(remark), L"a一二三四五六七八九十百千万亿#");
  // With the flag off neither # nor the table name is added.
  wl::BuildRemark(L"备注", L"全天", false, remark);
  EXPECT_EQ(AnsiToWideString(remark), L"备注");
  // With the flag on the remark, # and the table name are joined.
  wl::BuildRemark(L"备注", L"全天", true, remark);
  EXPECT_EQ(AnsiToWideString(remark), L"备注#全天");

  // A plate filter that does not fit is refused, not widened to "all".
  char filter[16];
  // Spaces around the filter are trimmed before conversion; the field takes 15 bytes and its zero,
  // so 15 ASCII characters fit and 16 do not.
  EXPECT_TRUE(wl::BuildPlateFilter(L"  京A1 ", filter));
  EXPECT_STREQ(filter, "\xBE\xA9" "A1");
  EXPECT_TRUE(wl::BuildPlateFilter(L"", filter));
  EXPECT_STREQ(filter, "");
  EXPECT_TRUE(wl::BuildPlateFilter(L"123456789012345", filter));
  EXPECT_FALSE(wl::BuildPlateFilter(L"1234567890123456", filter));
  EXPECT_FALSE(wl::BuildPlateFilter(L"京京京京京京京京", filter));  // 16 bytes
  EXPECT_FALSE(wl::BuildPlateFilter(L"1234567890123456789", filter));
}

// Period starts count minutes from the start of the week with Sunday as day 0: 8520 = 5 × 1440 +
// 1320 is Friday 22:00, and 120 minutes more reach 24:00; 1920 = 1440 + 480 is Monday 08:00.
TEST(Periods, TextOfEntryAndBack) {
  LPR_WHITELIST_ENTRY e = Zeroed();
  e.periods[0] = {8520, 120};  // Friday 22:00 to midnight
  e.periods[2] = {1920, 90};   // Monday 08:00 for 90 minutes (an unused slot between)
  e.periods[3] = {0, 1440};    // all Sunday
  e.periods[4] = {1440, 15};   // Monday 00:00
  // The text lists the used slots in slot order, unsorted, skips the empty slot 1 and ends each
  // period with ;.
  const std::wstring text = wl::PeriodsText(e);
  EXPECT_EQ(text, L"周五(22:00-24:00);周一(08:00-09:30);周日(00:00-24:00);周一(00:00-00:15);");
  LPR_WHITELIST_ENTRY back = Zeroed();
  // Reading packs the periods into slots 0 to 3 in text order, leaving slot 4 empty.
  ASSERT_TRUE(wl::ParsePeriods(text, back));
  const uint16_t expect[][2] = {{8520, 120}, {1920, 90}, {0, 1440}, {1440, 15}, {0, 0}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(back.periods[k].start, expect[k][0]) << k;
    EXPECT_EQ(back.periods[k].length, expect[k][1]) << k;
  }
}

// A period without its closing ; is dropped and the text still accepted; an end before the start
// wraps into the next day and an equal end means a whole day; 24:30, minute 60, an unknown day,
// missing parentheses, missing minutes and an oversized hour refuse the whole text.
TEST(Periods, ImportedTextsAreChecked) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int used;
  } cases[] = {
      {L"", true, 0},
      {L"周一(08:00-09:30)", true, 0},  // no ";": ignored
      {L"周六(00:00-24:00);周日(01:00-02:00);", true, 2},
      {L"周一(09:30-08:00);", true, 1},  // into Tuesday
      {L"周一(08:00-08:00);", true, 1},  // a whole day from 08:00
      {L"周一(08:00-24:30);", false, 0},
      {L"周一(08:60-09:00);", false, 0},
      {L"周八(08:00-09:00);", false, 0},
      {L"周一08:00-09:00;", false, 0},
      {L"周一(8-9);", false, 0},
      {L"周一(65535:00-09:00);", false, 0},
  };
  for (const auto& c : cases) {
    LPR_WHITELIST_ENTRY e = Zeroed();
    EXPECT_EQ(wl::ParsePeriods(c.text, e), c.ok) << c.text;
    int used = 0;
    for (const auto& p : e.periods) used += p.length != 0;
    if (c.ok) {
      EXPECT_EQ(used, c.used) << c.text;
    }
  }
  // At most 21 periods are read.
  std::wstring many;
  // 25 periods give 21 stored; the last, slot 20, starts at Tuesday 01:00, 2 × 1440 + 60 = 2940
  // minutes.
  for (int i = 0; i < 25; ++i) many += L"周二(01:00-02:00);";
  LPR_WHITELIST_ENTRY e = Zeroed();
  ASSERT_TRUE(wl::ParsePeriods(many, e));
  EXPECT_EQ(e.periods[20].start, 2 * 1440 + 60);
}

// Pages hold 20 entries and the count rounds up: 45 gives 3, 40 gives 2, and UINT32_MAX gives
// 214,748,365 without overflowing.
TEST(Paging, CountsAndIndexes) {
  EXPECT_EQ(wl::PageCount(0), 0);
  EXPECT_EQ(wl::PageCount(45), 3);
  EXPECT_EQ(wl::PageCount(40), 2);
  EXPECT_EQ(wl::PageCount(UINT32_MAX), static_cast<int>(UINT32_MAX / 20 + 1));
  // An export asks for at most 5,000 pages, whatever total the camera states.
  EXPECT_EQ(wl::ExportPageCount(45), 3);
  // 100,000 entries is exactly 5,000 pages of 20, so any larger total is capped there.
  EXPECT_EQ(wl::ExportPageCount(100000), 5000);
  EXPECT_EQ(wl::ExportPageCount(100001), 5000);
  EXPECT_EQ(wl::ExportPageCount(UINT32_MAX), 5000);
  // PageEntries trusts the reply's count only up to 20, so 21 and 0xFFFFFFFF both give 20.
  LPR_WHITELIST_PAGE page{};
  page.count = 7;
  EXPECT_EQ(wl::PageEntries(page), 7);
  page.count = 21;  // a reply cannot hold more than 20
  EXPECT_EQ(wl::PageEntries(page), 20);
  page.count = 0xFFFFFFFFu;
  EXPECT_EQ(wl::PageEntries(page), 20);

  // The index column keeps the camera's whole 64-bit index.
  for (int64_t index : {int64_t{1}, int64_t{0x100000005}, INT64_MAX, int64_t{-7}, INT64_MIN}) {
    // The index text is signed decimal over the whole int64 range: negative values and INT64_MIN
    // survive, and 0x100000005 keeps its bits above 32.
    int64_t back = 0;
    ASSERT_TRUE(wl::ParseIndex(wl::IndexText(index), back)) << index;
    EXPECT_EQ(back, index);
  }
  // ParseIndex refuses an empty text, a lone sign, trailing letters, inner spaces and anything
  // past INT64_MAX instead of wrapping.
  int64_t v = 0;
  for (const wchar_t* bad : {L"", L"-", L"12a", L"9223372036854775808", L"99999999999999999999", L"1 2"})
    EXPECT_FALSE(wl::ParseIndex(bad, v)) << bad;
}

// SplitRemark cuts at the first #, and the table name runs only to the next #, so a trailing x
// after it is dropped; with no # the table is empty.
TEST(Remark, RowRemarkSplitsIntoRemarkAndTable) {
  std::wstring remark, table;
  wl::SplitRemark(L"访客#全天", remark, table);
  EXPECT_EQ(remark, L"访客");
  EXPECT_EQ(table, L"全天");
  wl::SplitRemark(L"#周一到周五#x", remark, table);
  EXPECT_EQ(remark, L"");
  EXPECT_EQ(table, L"周一到周五");
  wl::SplitRemark(L"访客", remark, table);
  EXPECT_EQ(remark, L"访客");
  EXPECT_EQ(table, L"");
  // Kind names map to codes, 0 when unknown; colour and kind numbers outside their tables, such as
  // colour 10 or kind -1, give an empty name.
  EXPECT_EQ(wl::KindCode(L"蓝牌"), 1);
  EXPECT_EQ(wl::KindCode(L"新能源车牌"), 19);
  EXPECT_EQ(wl::KindCode(L"无此类型"), 0);
  EXPECT_EQ(wl::ColourName(9), L"黑色");
  EXPECT_EQ(wl::ColourName(10), L"");
  EXPECT_EQ(wl::KindName(-1), L"");
}

// A field gets quotes when it holds a comma, a quote or a line break, each quote doubled; a
// leading =, +, - or @ gets an apostrophe in front, inside the quotes when both apply, while such
// a sign later in the text changes nothing.
TEST(Csv, FieldsAreQuotedAndFormulasNeutralised) {
  struct Case {
    const wchar_t* text;
    const wchar_t* written;
  } cases[] = {
      {L"访客", L"访客"},
      {L"", L""},
      {L"a,b", L"\"a,b\""},
      {L"say \"hi\"", L"\"say \"\"hi\"\"\""},
      {L"two\r\nlines", L"\"two\r\nlines\""},
      {L"=HYPERLINK(\"x\")", L"\"'=HYPERLINK(\"\"x\"\")\""},
      {L"+1", L"'+1"},
      {L"-2+3", L"'-2+3"},
      {L"@SUM(A1)", L"'@SUM(A1)"},
      {L"a=b", L"a=b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wl::CsvField(c.text), c.written) << c.text;
    // What is written reads back as the text.
    std::wstring line = wl::CsvLine({c.text, L"x"});
    // The reader keeps the apostrophe, as the round-trip test below shows with its '= field, so
    // FieldsToEntry must remove it for the remark to equal the text.
    wl::CsvReader reader(line);
    std::vector<std::wstring> fields;
    ASSERT_TRUE(reader.Next(fields));
    ASSERT_EQ(fields.size(), 2u) << c.text;
    LPR_WHITELIST_ENTRY e;
    std::wstring error;
    // Column 1 holds the plate, which must not be empty, and column 11 the remark.
    std::vector<std::wstring> row(12);
    row[1] = L"京A1";
    row[11] = fields[0];
    ASSERT_TRUE(wl::FieldsToEntry(row, e, error)) << c.text;
    EXPECT_EQ(FieldToWide(e.remark, 32, 31), c.text);
    EXPECT_EQ(fields[1], L"x");
  }
}

TEST(Csv, ReaderTakesQuotedAndPlainFiles) {
  const std::wstring text =
      L"索引,车牌号码,是否启用,\r\n"
      L"1,京A12345,是,2026-01-01 00:00:00,2026-12-31 23:59:59,,否,,否,蓝牌,白色,备注,\r\n"  // older export
      L"2,京B1,否\n"                                                                         // no final ","
      L"\"3\",\"京C1\",\"a,\"\"b\"\"\r\nc\",\r\n"                                           // quoted, line break inside
      L"\r\n"
      L"4,京D1,是,";  // no line end at the end of the file
  // A trailing comma closes a record without adding an empty field, LF alone ends a line, a quoted
  // field may hold commas, doubled quotes and a line break, a blank line is one empty field, and
  // the last record needs no line end.
  wl::CsvReader reader(text);
  std::vector<std::vector<std::wstring>> records;
  std::vector<size_t> lines;
  std::vector<std::wstring> f;
  while (reader.Next(f)) {
    records.push_back(f);
    lines.push_back(reader.Line());
  }
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].size(), 3u);
  ASSERT_EQ(records[1].size(), 12u);
  EXPECT_EQ(records[1][3], L"2026-01-01 00:00:00");
  EXPECT_EQ(records[1][11], L"备注");
  EXPECT_EQ(records[2], (std::vector<std::wstring>{L"2", L"京B1", L"否"}));
  EXPECT_EQ(records[3], (std::vector<std::wstring>{L"3", L"京C1", L"a,\"b\"\r\nc"}));
  EXPECT_EQ(records[4], (std::vector<std::wstring>{L""}));
  EXPECT_EQ(records[5], (std::vector<std::wstring>{L"4", L"京D1", L"是"}));
  EXPECT_EQ(lines[3], 4u);
  EXPECT_EQ(lines[5], 7u);  // the quoted line break counts
}

// 0x100000005 is written in full as 4,294,967,301; validity dates carry the shift, the creation
// time none, and the remark starts with =, so its field is written with an apostrophe that import
// removes again.
TEST(Csv, EntryRoundTripKeepsEveryField) {
  LPR_WHITELIST_ENTRY e = Zeroed();
  e.index = 0x100000005;  // above 32 bits
  WideToField(e.plate, L"粤B12345", 15);
  ASSERT_TRUE(wl::LocalToStored({2026, 1, 2, 0, 0, 0}, wl::kValidityShift, e.validFrom));
  ASSERT_TRUE(wl::LocalToStored({2030, 6, 30, 23, 59, 59}, wl::kValidityShift, e.validUntil));
  ASSERT_TRUE(wl::LocalToStored({2025, 11, 3, 14, 5, 6}, 0, e.createTime));
  e.enabled = 1;
  e.blacklist = 1;
  e.usePeriods = 1;
  e.periods[0] = {1920, 90};
  e.periods[1] = {8520, 120};
  e.plateType = 19;
  e.bodyColour = 7;
  WideToField(e.remark, L"=cmd|' /C calc'!A0,#全天", 31);

  const std::wstring line = wl::CsvLine(wl::EntryFields(e));
  wl::CsvReader reader(line);
  std::vector<std::wstring> fields;
  ASSERT_TRUE(reader.Next(fields));
  ASSERT_EQ(fields.size(), 12u);
  EXPECT_EQ(fields[0], L"4294967301");
  EXPECT_EQ(fields[11].substr(0, 2), L"'=");
  LPR_WHITELIST_ENTRY back;
  std::wstring error;
  ASSERT_TRUE(wl::FieldsToEntry(fields, back, error)) << error;
  EXPECT_EQ(std::memcmp(&back, &e, sizeof(e)), 0) << line;  // creation time included: no shift added
}

// Entries a camera holds that the entry editor would not write: each is
// exported and read back byte for byte.
TEST(Csv, EveryExportedEntryReadsBackWhole) {
  struct Case {
    const char* what;
    void (*fill)(LPR_WHITELIST_ENTRY&);
  } cases[] = {
      {"plate filling its 16 bytes", [](LPR_WHITELIST_ENTRY& e) { std::memcpy(e.plate, "\xBE\xA9" "ABCDEFGHIJKLMN", 16); }},
      {"remark filling its 32 bytes",
       [](LPR_WHITELIST_ENTRY& e) {
         // Fifteen two-byte characters take 30 bytes and AB the last two, so the remark has no
         // terminating zero.
         WideToField(e.remark, 32, L"一二三四五六七八九十一二三四五", 15);
         std::memcpy(e.remark + 30, "AB", 2);
       }},
      {"valid until before valid from",
       [](LPR_WHITELIST_ENTRY& e) {
         // Until one second before from: import does not refuse the reversed order, so the entry
         // comes back unchanged.
         wl::LocalToStored({2027, 3, 10, 0, 0, 0}, wl::kValidityShift, e.validFrom);
         wl::LocalToStored({2027, 3, 9, 23, 59, 59}, wl::kValidityShift, e.validUntil);
       }},
      {"periods crossing midnight and a whole day",
       [](LPR_WHITELIST_ENTRY& e) {
         e.usePeriods = 1;
         // Lengths of 240, 120 and 1440 minutes run past midnight, and 1439 stops one minute short
         // of a whole day.
         e.periods[0] = {8520, 240};        // Friday 22:00 to Saturday 02:00
         e.periods[1] = {6 * 1440 + 1380, 120};  // Saturday 23:00 to Sunday 01:00
         e.periods[2] = {1440 + 480, 1440};  // Monday 08:00 to Tuesday 08:00
         e.periods[3] = {2 * 1440 + 600, 1439};
       }},
      {"remark that starts with a quote and a formula sign",
       [](LPR_WHITELIST_ENTRY& e) { std::memcpy(e.remark, "'=1+2", 5); }},
      {"remark that starts with two quotes and a formula sign",
       [](LPR_WHITELIST_ENTRY& e) { std::memcpy(e.remark, "''-3", 4); }},
  };
  // The remarks starting with one or two apostrophes before a formula sign must come back exactly,
  // so the apostrophe import removes is never taken from the remark's own.
  for (const auto& c : cases) {
    LPR_WHITELIST_ENTRY e = Zeroed();
    e.index = 77;
    WideToField(e.plate, L"粤B12345", 15);
    e.enabled = 1;
    // The fill runs after the common fields, so a case may overwrite them.
    c.fill(e);
    // The header line is needed because ParseCsvEntries skips the first line whatever it holds.
    const std::wstring text = wl::CsvHeaderLine() + wl::CsvLine(wl::EntryFields(e));
    std::vector<LPR_WHITELIST_ENTRY> back;
    size_t line = 0;
    std::wstring error;
    const bool read = wl::ParseCsvEntries(text, back, line, error);
    EXPECT_TRUE(read) << c.what << ": " << error;
    if (!read || back.size() != 1) continue;
    EXPECT_EQ(std::memcmp(&back[0], &e, sizeof(e)), 0) << c.what;
  }
}

// A five-column line is enough: the missing creation time, periods, kind, colour and remark come
// out 0, and the enabled text sets enabled to 1.
TEST(Csv, ShortLinesAndRefusedLines) {
  LPR_WHITELIST_ENTRY e;
  std::wstring error;
  ASSERT_TRUE(wl::FieldsToEntry({L"0", L"京A1", L"是", L"2026-01-01 00:00:00", L"2026-02-01 23:59:59"}, e, error));
  EXPECT_EQ(e.createTime, 0);
  EXPECT_EQ(e.remark[0], 0);
  EXPECT_EQ(e.plateType, 0);
  EXPECT_EQ(e.bodyColour, 0);
  EXPECT_EQ(e.periods[0].length, 0);
  EXPECT_EQ(e.enabled, 1);

  struct Case {
    std::vector<std::wstring> fields;
    const wchar_t* field;
  } refused[] = {
      {{L"x1"}, L"索引"},
      {{L"1", L"京A123456789012345"}, L"车牌号码"},
      {{L"1", L"京A1", L"是", L"not a date"}, L"生效时间"},
      {{L"1", L"京京京京京京京京A"}, L"车牌号码"},  // 17 bytes
      {{L"1", L"京A1", L"是", L"2026-01-01", L"2040-01-01"}, L"过期时间"},  // past 2038: refused, not wrapped
      {{L"1", L"京A1", L"是", L"", L"", L"1969-01-01"}, L"创建时间"},
      {{L"1", L"京A1", L"是", L"", L"", L"", L"是", L"周一(10:00-25:00);"}, L"时间段"},
      {{L"1", L"京A1", L"是", L"", L"", L"", L"否", L"", L"否", L"", L"", L"一二三四五六七八九十一二三四五六A"}, L"车辆备注"},
  };
  // Each refusal names the column by its header text; a plate of 17 or 18 bytes, a date past 2038,
  // a creation date before 1970, an hour of 25 and a remark of 33 bytes are refused rather than
  // cut or wrapped.
  for (const auto& c : refused) {
    EXPECT_FALSE(wl::FieldsToEntry(c.fields, e, error)) << c.field;
    EXPECT_EQ(error, c.field);
  }
  // The export name joins the folder as given with the date and time, each part after the year
  // padded to two digits.
  EXPECT_EQ(wl::ExportFileName(L"C:\\k\\", 2026, 1, 2, 3, 4, 5), L"C:\\k\\WhiteList_2026_01_02_03_04_05.csv");
}

// ---- Time tables ----------------------------------------------------

SCHEDULE_TABLE Blank(int32_t index, const wchar_t* name) {
  // Zeroing first keeps the name's unused bytes and every slot at 0, so tables compare with memcmp
  // after a file round trip.
  SCHEDULE_TABLE t;
  std::memset(&t, 0, sizeof(t));
  t.index = index;
  sched::SetName(t, name);
  return t;
}

// Counts the slots with a non-zero length, wherever they sit.
int UsedPeriods(const LPR_WHITELIST_ENTRY& e) {
  int n = 0;
  for (const auto& p : e.periods) n += p.length != 0;
  return n;
}

// The built-in tables are all week, Monday to Friday and the weekend; the first sets usePeriods
// and one whole-day period per day, day d starting at d × 1440.
TEST(Schedule, BuiltInTablesGiveTheirPeriods) {
  const auto tables = sched::BuiltInTables();
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(sched::NameOf(tables[0]), L"全天");
  EXPECT_EQ(sched::NameOf(tables[1]), L"周一到周五");
  EXPECT_EQ(sched::NameOf(tables[2]), L"周六到周日");
  LPR_WHITELIST_ENTRY e = Zeroed();
  sched::FillPeriods(tables[0], e);
  EXPECT_EQ(e.usePeriods, 1);
  ASSERT_EQ(UsedPeriods(e), 7);
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(e.periods[d].start, d * 1440);
    EXPECT_EQ(e.periods[d].length, 1440);
  }
  e = Zeroed();
  sched::FillPeriods(tables[1], e);
  ASSERT_EQ(UsedPeriods(e), 5);
  // The weekday table fills days 1 to 5, Monday to Friday.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(e.periods[k].start, (k + 1) * 1440);

  // Thirty separate quarter hours: the first 21, in day and time order.
  SCHEDULE_TABLE t = Blank(10, L"零散");
  // Slots are 15 minutes, 96 to a day: k spreads over day k % 7 and the odd slots 1, 3, 5, 7, 9,
  // each alone between empty slots, so 30 separate runs; slot 1 of day 0 is 00:15 for 15 minutes.
  for (int k = 0; k < 30; ++k) t.slots[k % 7][(k / 7) * 2 + 1] = sched::kSelected;
  EXPECT_EQ(sched::CountRuns(t), 30);
  e = Zeroed();
  sched::FillPeriods(t, e);
  ASSERT_EQ(UsedPeriods(e), 21);
  for (int k = 1; k < 21; ++k) EXPECT_GT(e.periods[k].start, e.periods[k - 1].start);
  EXPECT_EQ(e.periods[0].start, 15);
  EXPECT_EQ(e.periods[0].length, 15);
  // A run to the day's last slot ends at midnight; the next day starts anew.
  t = Blank(10, L"夜");
  // Slots 88 to 95 of day 2 are 22:00-24:00 and slots 0 to 3 of day 3 are 00:00-01:00; touching at
  // midnight, they still count as two runs and two periods.
  for (int s = 88; s < 96; ++s) t.slots[2][s] = sched::kSelected;
  for (int s = 0; s < 4; ++s) t.slots[3][s] = sched::kSelected;
  EXPECT_EQ(sched::CountRuns(t), 2);
  e = Zeroed();
  sched::FillPeriods(t, e);
  EXPECT_EQ(wl::PeriodsText(e), L"周二(22:00-24:00);周三(00:00-01:00);");
}

// The file is an 8-byte head whose second four bytes hold the table count, then 2896 bytes per
// table and a 16-byte trailer.
TEST(Schedule, FileRoundTripAndDamagedFiles) {
  const auto tables = sched::BuiltInTables();
  const std::string bytes = sched::Serialize(11, tables);
  EXPECT_EQ(bytes.size(), 8u + 3u * 2896u + 16u);
  int32_t header = 0;
  std::vector<SCHEDULE_TABLE> back;
  ASSERT_TRUE(sched::Parse(bytes, header, back));
  EXPECT_EQ(header, 11);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(std::memcmp(back.data(), tables.data(), 3 * sizeof(SCHEDULE_TABLE)), 0);

  // Without the trailer: nothing.
  std::string damaged = bytes;
  // Spoiling the last trailer byte fails the whole parse and leaves the output list empty.
  damaged[damaged.size() - 1] = 'X';
  back.clear();
  EXPECT_FALSE(sched::Parse(damaged, header, back));
  EXPECT_TRUE(back.empty());
  // A count beyond the records held, or negative, is bounded.
  for (int32_t n : {1000000, INT32_MAX, -5}) {
    // The count is taken only up to the records present, 3 here, and a negative count reads none,
    // while the parse still succeeds.
    std::string b = bytes;
    std::memcpy(&b[4], &n, 4);
    back.clear();
    ASSERT_TRUE(sched::Parse(b, header, back));
    EXPECT_EQ(back.size(), n < 0 ? 0u : 3u);
  }
  // A name without a terminator stays within its field.
  SCHEDULE_TABLE t = Blank(10, L"");
  // Every name unit is filled with no terminator; reading yields 31 characters, never running past
  // the field.
  for (auto& c : t.name) c = u'长';
  back.clear();
  ASSERT_TRUE(sched::Parse(sched::Serialize(10, {t}), header, back));
  EXPECT_EQ(sched::NameOf(back[0]).size(), 31u);
}

TEST(Schedule, FileIsWrittenIntoANewFolderAndFailuresAreReported) {
  char tmpl[] = "/tmp/kestrel-sched-XXXXXX";
#ifndef _WIN32
  // mkdtemp replaces the X's with a fresh folder; the Data folder below it does not exist yet, so
  // WriteFile must create it.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::wstring wdir(dir.begin(), dir.end());
  const std::wstring path = wdir + L"/Data/Schedule.file";
  int32_t header = 10;
  std::vector<SCHEDULE_TABLE> tables;
  sched::ReadFile(path, header, tables);  // no file: the built-in tables
  ASSERT_EQ(tables.size(), 3u);
  tables.push_back(Blank(12, L"夜班"));
  // 13 is the header value written, read back by the next ReadFile.
  ASSERT_TRUE(sched::WriteFile(path, 13, tables));
  std::vector<SCHEDULE_TABLE> back;
  sched::ReadFile(path, header, back);
  EXPECT_EQ(header, 13);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(sched::NameOf(back[3]), L"夜班");
  // A write that the disk refuses part-way keeps the earlier tables.
  kplat::SetFileFaultHook([](kplat::FileStep step, const std::string&) { return step == kplat::FileStep::Write; });
  const bool written = sched::WriteFile(path, 14, {Blank(13, L"早班")});
  kplat::SetFileFaultHook(nullptr);
  EXPECT_FALSE(written);
  back.clear();
  sched::ReadFile(path, header, back);
  EXPECT_EQ(header, 13);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(sched::NameOf(back[3]), L"夜班");
  // A folder that cannot be made (a file stands in its place).
  const std::wstring blocked = wdir + L"/Data/Schedule.file/Data/Schedule.file";
  EXPECT_FALSE(sched::WriteFile(blocked, 10, tables));
  // Removal goes file, folder, temporary folder, since remove deletes a folder only when it is
  // empty.
  std::remove((dir + "/Data/Schedule.file").c_str());
  std::remove((dir + "/Data").c_str());
  std::remove(dir.c_str());
#else
  (void)tmpl;
  GTEST_SKIP() << "the Wine program writes the file through the dialog";
#endif
}

// Names are trimmed before every check; the empty message differs between adding and renaming, the
// first illegal character in the text is named, and a duplicate is found after trimming, except
// against the table at index self, the one being renamed; an empty result means accepted.
TEST(Schedule, NamesAreChecked) {
  std::vector<SCHEDULE_TABLE> tables = sched::BuiltInTables();
  tables.push_back(Blank(10, L"夜班"));
  struct Case {
    const wchar_t* name;
    int self;
    bool adding;
    const wchar_t* message;
  } cases[] = {
      {L"  ", -1, true, L"时间表名字不能为空!"},
      {L"", 3, false, L"时间表名字不能为空"},
      {L"a/b", -1, true, L"非法字符 /"},
      {L"a|b:c", -1, true, L"非法字符 |"},
      {L"\"x\"", -1, true, L"非法字符 \""},
      {L"夜班", -1, true, L"时间表名字已经存在"},
      {L" 全天 ", 3, false, L"时间表名字已经存在"},
      {L"夜班", 3, false, L""},  // its own name
      {L"早班", -1, true, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(sched::CheckName(c.name, tables, c.self, c.adding), c.message) << c.name;
}

TEST(Grid, CellsUnderThePointerAndDrags) {
  sched::Grid g;
  g.Layout(0, 0, 1000, 300);  // cells 9 wide from x = 100; rows 38 apart from y = 40
  EXPECT_EQ(g.cellW, 9);
  EXPECT_EQ(g.X0(), 100);
  EXPECT_EQ(g.pitch, 38);
  struct Case {
    int x, y;
    bool hit;
    int row, col;
  } cases[] = {
      {100, 42, true, 0, 0},     {104, 54, true, 0, 0},   {109, 48, true, 0, 0},  // shared edge: the first cell
      {110, 48, true, 0, 1},     {100 + 95 * 9 + 4, 40 + 6 * 38 + 8, true, 6, 95},
      {99, 48, false, 0, 0},     {100 + 96 * 9 + 1, 48, false, 0, 0},
      {150, 41, false, 0, 0},    {150, 55, false, 0, 0},  {150, 40 + 38 + 2, true, 1, 5},
  };
  // x 109 still counts as column 0 and 110 starts column 1; only y 42 to 54 of row 0 are hits; 100
  // + 95 × 9 + 4 = 959 is column 95 and 40 + 6 × 38 + 8 = 276 row 6, while column 96 is past the
  // grid.
  for (const auto& c : cases) {
    int row = -1, col = -1;
    ASSERT_EQ(g.HitCell(c.x, c.y, row, col), c.hit) << c.x << "," << c.y;
    if (!c.hit) continue;
    EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    EXPECT_EQ(col, c.col) << c.x << "," << c.y;
  }
  // DragColumn clamps to columns 0 to 95 instead of refusing, so a drag past either edge ends on
  // the edge column; 195 = 100 + 10 × 9 + 5 is column 10.
  EXPECT_EQ(g.DragColumn(-50), 0);
  EXPECT_EQ(g.DragColumn(100), 0);
  EXPECT_EQ(g.DragColumn(5000), 95);
  EXPECT_EQ(g.DragColumn(100 + 10 * 9 + 5), 10);

  // Slots 96 to 99 hold 7, outside the 96 grid columns; no drag may touch them, as the final loop
  // checks.
  SCHEDULE_TABLE t = Blank(10, L"t");
  for (int d = 0; d < 7; ++d)
    for (int s = 96; s < 100; ++s) t.slots[d][s] = 7;  // beyond the grid
  // With nothing selected on day 0, column 40 lies in the one unselected run of the whole day.
  EXPECT_EQ(sched::RunTip(t, 0, 40), L"00:00-24:00");
  // Columns 32 to 38 are selected whichever way the drag went: 32 × 15 = 480 minutes is 08:00, and
  // column 38 ends at 39 × 15 = 585, 09:45.
  sched::ApplyDrag(t, 1, 38, 32, false);  // dragged to the left: 08:00-09:45
  EXPECT_EQ(sched::RunTip(t, 1, 35), L"08:00-09:45");
  EXPECT_EQ(sched::RunTip(t, 1, 0), L"00:00-08:00");
  EXPECT_EQ(sched::RunTip(t, 1, 50), L"09:45-24:00");
  // Erasing 37 to 40 clears the selected 37 and 38, leaving 32 to 36, which end at 37 × 15 = 555
  // minutes, 09:15.
  sched::ApplyDrag(t, 1, 37, 40, true);  // erase from a selected cell
  EXPECT_EQ(sched::RunTip(t, 1, 33), L"08:00-09:15");
  // The end column 200 is clamped to 95, so 90 to 95 are selected, 90 × 15 = 1350 minutes being
  // 22:30.
  sched::ApplyDrag(t, 2, 90, 200, false);  // past the end: to 23:45-24:00
  EXPECT_EQ(sched::RunTip(t, 2, 95), L"22:30-24:00");
  for (int d = 0; d < 7; ++d)
    for (int s = 96; s < 100; ++s) EXPECT_EQ(t.slots[d][s], 7);
}

}  // namespace

namespace {

// The first line is skipped as header although it holds an entry, the blank line is skipped, and a
// line without the final comma is read, its enabled text giving 0.
TEST(Csv, WholeTextsSkipTheHeaderAndBlankLinesAndStopAtARefusedLine) {
  std::vector<LPR_WHITELIST_ENTRY> entries;
  size_t line = 0;
  std::wstring error;
  ASSERT_TRUE(wl::ParseCsvEntries(L"0,京A1,是,\r\n0,京A2,是,\r\n\r\n0,京A3,否\n", entries, line, error));
  ASSERT_EQ(entries.size(), 2u);  // the first line is the header, whatever it holds
  EXPECT_STREQ(entries[0].plate, "\xBE\xA9" "A2");
  EXPECT_EQ(entries[1].enabled, 0);
  entries.clear();
  // The quoted date of the second entry holds a line break and is refused; the line is 3, where
  // that record starts, and the error names the valid-from column.
  EXPECT_FALSE(wl::ParseCsvEntries(L"h\r\n0,京A2,是,\r\n\"0\",\"京A3\",是,\"2026-01-01\r\n\",\r\n", entries, line, error));
  EXPECT_EQ(line, 3u);
  EXPECT_EQ(error, L"生效时间");
}

}  // namespace

namespace {

using uitest::Utf16Bytes;
using uitest::Utf8Bytes;

// Produces the GBK bytes a local spreadsheet save would hold, through the wide-to-ANSI helper.
std::string Gbk(const std::wstring& text) { return WideToAnsiString(text); }

// Files as editors and spreadsheets save them: each imports the right
// plates (in GBK, as the camera compares them) or is refused with its line.
TEST(Csv, FilesInEveryEncodingASpreadsheetWritesImportTheirPlatesOrAreRefusedWithTheLine) {
  const std::wstring header = L"索引,车牌号码,是否启用,生效时间,\r\n";
  const std::wstring two = header + L"0,京A12345,是,\r\n0,沪B54321,否,\r\n";
  const std::string jing = "\xBE\xA9" "A12345", hu = "\xBB\xA6" "B54321";
  std::string nulInLine3 = Gbk(header + L"0,京A12345,是,\r\n0,沪B54321,否,\r\n0,粤C1,是,\r\n");
  nulInLine3.insert(nulInLine3.find("\xBB\xA6") + 5, 1, '\0');  // "沪B54" NUL "321"
  std::string badByteInLine3 = Gbk(two);
  badByteInLine3.insert(badByteInLine3.find("\xBB\xA6") + 2, "\x81\x7F");  // a lead byte without a trail
  std::string utf8BadInLine3 = "\xEF\xBB\xBF" + Utf8Bytes(two);
  // The lone C3 byte before B is a UTF-8 lead byte followed by a byte that is no continuation.
  utf8BadInLine3.insert(utf8BadInLine3.find("B54321"), "\xC3");
  // An ASCII header and plates whose GBK bytes are UTF-8 too: "豫" D4 A5,
  // "鲁" C2 B3, "学" D1 A7, "使" CA B9 (U+0525, "³", U+0467, U+02B9).
  const std::wstring localPlates = L"index,plate\r\n1,豫A12345\r\n2,鲁B67890\r\n";
  const std::wstring otherPlates = L"index,plate,enabled\r\n1,学A1234\r\n2,使B5678\r\n";
  // UTF-8 of characters GBK lacks: the camera cannot store them.
  const std::wstring vietnamese = L"index,plate\r\n1,京A12345,,,,,,,,,,Nguyễn 🚗\r\n";
  const std::wstring emojiPlate = L"index,plate\r\n1,京A12345\r\n2,粤A1234😀\r\n";
  const std::wstring cubed = L"index,plate\r\n1,京A12345,,,,,,,,,,m³\r\n";
  // Texts with characters GBK has, a "?" of their own among them.
  const std::wstring asked = L"index,plate\r\n1,京A12345,是,,,,,,,,,谁?\r\n2,沪B54321,否,,,,,,,,,?\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> plates;  // empty: refused
    std::vector<size_t> lines;        // of the entries, or the refused line
    std::wstring error;
    // Rows without an enabled value give 0, so those cases pass {0, 0}.
    std::vector<int> enabled = {1, 0};
    std::vector<std::string> remarks = {};  // empty: not looked at
  } cases[] = {
      {"UTF-16 LE with mark", Utf16Bytes(two, false), {jing, hu}, {2, 3}, L""},
      {"UTF-16 BE with mark", Utf16Bytes(two, true), {jing, hu}, {2, 3}, L""},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + Utf8Bytes(two), {jing, hu}, {2, 3}, L""},
      {"UTF-8 without mark", Utf8Bytes(two), {jing, hu}, {2, 3}, L""},
      {"GBK", Gbk(two), {jing, hu}, {2, 3}, L""},
      {"a row a spreadsheet emptied", Gbk(header + L"0,京A12345,是,\r\n,,,,,,,,,,,,\r\n , ,\r\n0,沪B54321,否,\r\n"),
       {jing, hu}, {2, 5}, L""},
      {"NUL in line 3 (GBK)", nulInLine3, {}, {3}, L"含有空字符"},
      {"NUL in line 3 (UTF-16)", Utf16Bytes(header + L"0,京A1,是,\r\n0,沪B54" + std::wstring(1, L'\0') + L"321,否,\r\n", false),
       {}, {3}, L"含有空字符"},
      {"bytes of no GBK character in line 3", badByteInLine3, {}, {3}, L"含有无法识别的字符"},
      {"bad UTF-8 in line 3 after the mark", utf8BadInLine3, {}, {3}, L"含有无法识别的字符"},
      {"UTF-16 cut at an odd byte", Utf16Bytes(two, false) + "A", {}, {4}, L"含有无法识别的字符"},
      {"empty plate in line 3", Gbk(header + L"0,京A12345,是,\r\n0,,是,\r\n0,沪B54321,否,\r\n"), {}, {3},
       L"车牌不能为空，请输入车牌信息！"},
      {"GBK whose plates are UTF-8 too", Gbk(localPlates), {"\xD4\xA5" "A12345", "\xC2\xB3" "B67890"}, {2, 3}, L"",
       {0, 0}},
      {"GBK whose plates are UTF-8 too (学, 使)", Gbk(otherPlates), {"\xD1\xA7" "A1234", "\xCA\xB9" "B5678"}, {2, 3},
       L"", {0, 0}},
      {"UTF-8 with a character GBK has and a ?", Utf8Bytes(asked), {jing, hu}, {2, 3}, L"", {1, 0},
       {"\xCB\xAD?", "?"}},
      {"UTF-8 remark GBK lacks", Utf8Bytes(vietnamese), {}, {2}, L"车辆备注"},
      {"UTF-8 remark GBK lacks, with mark", "\xEF\xBB\xBF" + Utf8Bytes(vietnamese), {}, {2}, L"车辆备注"},
      {"UTF-16 remark GBK lacks", Utf16Bytes(vietnamese, false), {}, {2}, L"车辆备注"},
      {"UTF-8 plate with an emoji in line 3", Utf8Bytes(emojiPlate), {}, {3}, L"车牌号码"},
      {"UTF-8 remark with ³, with mark", "\xEF\xBB\xBF" + Utf8Bytes(cubed), {}, {2}, L"车辆备注"},
  };
  // Each case on its own: a case that stops does not hide the others.
  auto check = [](const Case& c) {
    SCOPED_TRACE(c.what);
    std::vector<LPR_WHITELIST_ENTRY> entries;
    std::vector<size_t> lines;
    size_t badLine = 0;
    std::wstring error;
    const bool ok = wl::ParseCsvFile(c.bytes, entries, lines, badLine, error);
    // An empty plates list marks a refused file, with c.lines[0] the line reported and c.error the
    // message or column named.
    if (c.plates.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(badLine, c.lines[0]);
      EXPECT_EQ(error, c.error);
      return;
    }
    // An ASSERT failure returns from this lambda only, so the loop goes on with the next case.
    ASSERT_TRUE(ok) << badLine;
    ASSERT_EQ(entries.size(), c.plates.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(std::string(entries[i].plate), c.plates[i]) << i;
      EXPECT_EQ(entries[i].enabled, c.enabled[i]) << i;
      if (!c.remarks.empty()) {
        // strnlen bounds the remark to its field, which may lack a terminating zero.
        EXPECT_EQ(std::string(entries[i].remark, strnlen(entries[i].remark, sizeof(entries[i].remark))), c.remarks[i])
            << i;
      }
    }
    EXPECT_EQ(lines, c.lines);
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
