// The control's text helpers: conversion to and from the ANSI code page
// (GBK), measured in bytes, never past the buffer, always terminated; the
// input tests of plate texts; weekday names; splitting. Built natively
// (iconv GBK) and for Windows (code page 936 under Wine).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TextHelpers.h"
#include "win32ui/TextRules.h"

namespace {

// "京A" in GBK.
const char kJingA[] = "\xBE\xA9\x41";

struct WideToAnsiCase {
  const wchar_t* text;
  size_t size;
  bool ok;
  const char* expect;  // when ok
};

TEST(WideToAnsi, MeasuresTheFitInBytesAndNeverWritesPastTheBuffer) {
  const WideToAnsiCase cases[] = {
      {L"123456789", 10, true, "123456789"},     // 9 characters fit 10 bytes with the terminator
      {L"1234567890", 10, false, ""},            // 10 do not
      {L"京京京京京京京京京", 10, false, ""},    // 9 characters but 18 bytes
      {L"京京京京", 10, true, "\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9"},  // 8 bytes + terminator
      {L"京京京京京", 10, false, ""},            // exactly 10 bytes, no room for the terminator
      {L"京A", 4, true, kJingA},
      {L"京A", 3, false, ""},
      {L"", 1, true, ""},
      {L"a", 1, false, ""},
      // A character without a GBK form fails the text: never a stand-in
      // "?" nor a look-alike ("³" -> "3"), whatever the room.
      {L"m³", 32, false, ""},
      {L"Nguyễn 🚗", 32, false, ""},
      {L"粤A1234😀", 32, false, ""},
      {L"½", 32, false, ""},
      // A "?" of the text itself is kept.
      {L"?", 2, true, "?"},
      {L"谁?", 4, true, "\xCB\xAD?"},
  };
  for (const auto& c : cases) {
    char buf[32];
    memset(buf, 0x7F, sizeof(buf));
    bool ok = WideToAnsi(buf, c.size, c.text);
    EXPECT_EQ(ok, c.ok) << "size " << c.size;
    EXPECT_EQ(std::string(buf), ok ? std::string(c.expect) : std::string()) << "size " << c.size;
    for (size_t i = c.size; i < sizeof(buf); ++i) ASSERT_EQ(buf[i], 0x7F) << "wrote byte " << i << " of " << c.size;
  }
}

TEST(WideToAnsi, WholeTextAsAString) {
  // The whole text whatever its length (past any fixed buffer).
  std::wstring longText(5000, L'京');
  std::string longAnsi;
  for (int i = 0; i < 5000; ++i) longAnsi += "\xBE\xA9";
  const struct {
    std::wstring text;
    std::string expect;
  } cases[] = {
      {L"京A", kJingA},
      {longText, longAnsi},
      {L"", ""},
      {L"谁?", "\xCB\xAD?"},
      // Empty, and no byte count, when a character has no GBK form.
      {L"m³", ""},
      {L"Nguyễn 🚗", ""},
      {L"粤A1234😀", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToAnsiString(c.text), c.expect) << c.text.size();
    EXPECT_EQ(AnsiByteLength(c.text), c.text.empty() || !c.expect.empty() ? static_cast<long>(c.expect.size()) : -1)
        << c.text.size();
  }
}

TEST(WideToAnsi, RefusesMissingArguments) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(WideToAnsi(buf, 0, L"a"));
  EXPECT_EQ(buf[0], 'x');  // a zero-sized buffer is not touched
  EXPECT_FALSE(WideToAnsi(nullptr, 4, L"a"));
  EXPECT_FALSE(WideToAnsi(buf, 4, static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(buf[0], '\0');
}

TEST(AnsiToWide, MeasuresTheFitInWideCharacters) {
  struct Case {
    const char* text;
    size_t size;
    bool ok;
    const wchar_t* expect;
  } cases[] = {
      {kJingA, 3, true, L"京A"},  // 3 bytes, 2 characters + terminator
      {kJingA, 2, false, L""},
      {"192.168.1.20", 13, true, L"192.168.1.20"},
      {"192.168.1.20", 12, false, L""},
      {"", 1, true, L""},
  };
  for (const auto& c : cases) {
    wchar_t buf[32];
    for (auto& w : buf) w = L'#';
    bool ok = AnsiToWide(buf, c.size, c.text);
    EXPECT_EQ(ok, c.ok) << c.size;
    EXPECT_EQ(std::wstring(buf), std::wstring(ok ? c.expect : L"")) << c.size;
    for (size_t i = c.size; i < 32; ++i) ASSERT_EQ(buf[i], L'#') << "wrote character " << i;
  }
  EXPECT_EQ(AnsiToWideString(kJingA), L"京A");
  EXPECT_EQ(AnsiByteLength(L"京A12"), 5);
}

TEST(InputTests, DigitsAndProvinceCharacters) {
  struct Case {
    const wchar_t* text;
    bool allDigits;
    bool digitFirst;
    bool province;
  } cases[] = {
      {L"", true, false, false},
      {L"0123456789", true, true, false},
      {L"12a", false, true, false},
      {L"a12", false, false, false},
      {L"丰", false, false, false},  // U+4E30: its low byte is the code of "0"
      {L"京", false, false, true},
      {L"澳", false, false, true},   // the last of the 42
      {L"使领", false, false, true}, // contiguous in the list
      {L"京沪", false, false, false},
      {L"A", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllDigits(c.text), c.allDigits);
    EXPECT_EQ(IsDigitChar(c.text), c.digitFirst);
    EXPECT_EQ(IsProvinceChar(c.text), c.province);
  }
  EXPECT_EQ(std::wstring(kProvinceChars).size(), 42u);
  EXPECT_EQ(std::wstring(kRefusedPlateChars).size(), 28u);
}

TEST(FilterPlateInput, KeepsProvincesDigitsAndCapitals) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"京a-B12 I3O4", L"京B1234"},
      {L"粤B12345", L"粤B12345"},
      {L"IOIO", L""},
      {L"沪A.1~2@3", L"沪A123"},
      {L"中A1", L"A1"},  // not a province character
      {L"", L""},
      {L"ÄB1", L"B1"},
  };
  for (const auto& c : cases) {
    std::wstring s = c.in;
    FilterPlateInput(s);
    EXPECT_EQ(s, c.out);
  }
}

TEST(GetWeekdayName, DayOfTheMinuteOfTheWeek) {
  struct Case {
    unsigned int value;
    const wchar_t* name;
  } cases[] = {
      {0, L"周日"},     {1439, L"周日"},   {1440, L"周一"},  {2880, L"周二"},  {4320, L"周三"},
      {5760, L"周四"},  {7200, L"周五"},   {8640, L"周六"},  {10079, L"周六"}, {10080, L"周日"},
      {65535, L"周日"}, {0x10000u + 1440, L"周一"},  // only the low 16 bits count
  };
  for (const auto& c : cases) EXPECT_EQ(GetWeekdayName(c.value), c.name) << c.value;
}

TEST(SplitString, PiecesBetweenDelimiters) {
  struct Case {
    const char* delim;
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {".", "192.168.1.20", {"192", "168", "1", "20"}},
      {".", "a.", {"a", ""}},
      {".", "abc", {"abc"}},
      {".", "", {""}},
      {",", ",,", {"", "", ""}},
      {"::", "a::b::c", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list = {"kept"};
    SplitString(c.delim, c.text, list);
    std::vector<std::string> want = {"kept"};
    want.insert(want.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(list, want) << c.text;
  }
}

}  // namespace

namespace {

TEST(LoginText, SendsTextsOfAtMost48CharactersAndNeverOverflows) {
  std::string jing24;
  for (int i = 0; i < 24; ++i) jing24 += "\xBE\xA9";  // "京" in GBK
  struct Case {
    std::wstring text;
    std::string expect;
  } cases[] = {
      {std::wstring(48, L'a'), std::string(48, 'a')},
      {std::wstring(49, L'a'), ""},       // too many characters: sent empty
      {std::wstring(25, L'京'), ""},      // 50 bytes and the terminator do not fit
      {std::wstring(24, L'京'), jing24},  // 48 bytes and the terminator
      {L"", ""},
      {L"pass³word", ""},  // not sent as another password
      {L"pass?word", "pass?word"},
  };
  for (const Case& c : cases) {
    char buf[64];
    memset(buf, 0x7F, sizeof(buf));
    LoginText(buf, 50, c.text);
    EXPECT_EQ(buf[50], 0x7F) << "wrote past the buffer";
    EXPECT_EQ(std::string(buf), c.expect);
    for (size_t i = strlen(buf); i < 50; ++i) ASSERT_EQ(buf[i], 0) << "not zero-filled at " << i;
  }
}

// What a password field never holds: the C0 and C1 controls with DEL, the
// format characters an edit's menu offers as "Unicode control characters"
// (and the other invisible ones), the line and paragraph separators; a
// selection moves with the text that remains.
TEST(PasswordText, ControlCharactersAreRemovedAndTheSelectionFollows) {
  struct Case {
    const wchar_t* text;
    size_t start, end;
    const wchar_t* kept;
    size_t keptStart, keptEnd;
  } cases[] = {
      {L"123456\x7F", 7, 7, L"123456", 6, 6},                      // Ctrl+Backspace
      {L"12\u200E34", 3, 3, L"1234", 2, 2},                         // caret after the mark
      {L"12\u200E34", 2, 2, L"1234", 2, 2},                         // caret before it
      {L"a\u200E\u200F\u200D\u200C\u202A\u202B\u202D\u202E\u202Cb", 1, 10, L"ab", 1, 1},
      {L"\u206E\u206F\u206B\u206A\u206D\u206C\x1E\x1F", 0, 8, L"", 0, 0},
      {L"\t\r\n\x01\x1B x", 0, 7, L" x", 0, 2},
      {L"\x80\x9F\u00AD\u061C\u2028\u2029\u2060\uFEFFy", 9, 9, L"y", 1, 1},
      {L"a\U000E0041b", 0, 0, L"ab", 0, 0},                          // a tag character
      {L"\U0001D173z", 0, 0, L"z", 0, 0},
      // Printable characters stay, the mask character and blanks among them.
      {L"\u30FB\u25CF* \u00A0\u4EAC\u00E9~\U0001F600", 0, 0, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    size_t start = c.start, end = c.end;
    const bool removed = ui::RemoveControlCharacters(text, &start, &end);
    const std::wstring kept = c.kept ? c.kept : c.text;
    EXPECT_EQ(removed, c.kept != nullptr) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(text, kept) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(start, c.kept ? c.keptStart : c.start) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(end, c.kept ? c.keptEnd : c.end) << testing::PrintToString(std::wstring(c.text));
  }
}

}  // namespace
