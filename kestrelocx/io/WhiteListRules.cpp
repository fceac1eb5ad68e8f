/*
 * Converts and checks the values that the whitelist pages show and read. It maps plate kinds and
 * body colours between codes and names, and converts local date-times to and from 32-bit stored
 * seconds with a shift added. It also checks plate texts, turns an entry's weekly periods to and
 * from text, splits and joins remarks, and does the paging arithmetic. The small parsers move a
 * cursor passed by reference through ReadNumber and Expect. ParseDateTime, ReadClock and
 * ParseIndex write their output only when the whole text is accepted. ParsePeriods clears its
 * output first and fills it as it goes.
 */
#include "WhiteListRules.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "TextHelpers.h"

namespace wl {

// The position in this table is the plate-kind code, so the order must not change: KindName and
// KindCode both index it. Entry 0 is also what KindCode returns for a name it cannot find.
const wchar_t* const kPlateKinds[20] = {
    L"未知车牌", L"蓝牌",     L"黑牌",       L"单排黄牌",     L"双排黄牌",
    L"警车车牌", L"武警车牌", L"个性化车牌", L"单排军车牌",   L"双排军车牌",
    L"使馆车牌", L"香港进出中国大陆车牌", L"农用车牌", L"教练车牌", L"澳门进出中国大陆车牌",
    L"双层武警车牌", L"武警总队车牌", L"双层武警总队车牌", L"民航牌", L"新能源车牌",
};
// The position is the body-colour code, in the same way as kPlateKinds. ColourCode falls back to
// entry 0.
const wchar_t* const kBodyColours[10] = {L"未知", L"白色", L"灰色", L"黄色", L"粉色",
                                         L"红色", L"绿色", L"蓝色", L"棕色", L"黑色"};

namespace {

template <size_t N>
std::wstring NameOf(const wchar_t* const (&names)[N], int32_t code) {
  // Refuses negative codes and codes at or past N. For example, code 20 on kPlateKinds gives an
  // empty text instead of reading past the table.
  return code >= 0 && static_cast<size_t>(code) < N ? names[code] : L"";
}

template <size_t N>
int32_t CodeOf(const wchar_t* const (&names)[N], const std::wstring& name) {
  // Linear search, and the first match wins. An unknown name gives 0, so it cannot be told apart
  // from the table's first name.
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int32_t>(i);
  return 0;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1..12, or kDays is indexed out of range. IsRealDate tests the month
  // before calling this.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool IsRealDate(const DateTime& t) {
  // The month bounds come before DaysIn in this && chain, so DaysIn only ever sees a valid month.
  // Second 60 (a leap second) is refused.
  return t.year >= 1900 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysIn(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59;
}

// Reads an unsigned decimal number of 1..`maxDigits` digits at `pos`.
bool ReadNumber(const std::wstring& s, size_t& pos, int maxDigits, int& out) {
  int digits = 0, value = 0;
  while (pos < s.size() && s[pos] >= L'0' && s[pos] <= L'9' && digits < maxDigits) {
    value = value * 10 + (s[pos] - L'0');
    ++pos;
    ++digits;
  }
  // Stopping at maxDigits while another digit follows is a failure, not a split. "12345" with
  // maxDigits 4 fails instead of giving 1234 and leaving "5". On failure, pos is left advanced.
  if (digits == 0 || (pos < s.size() && s[pos] >= L'0' && s[pos] <= L'9')) return false;
  out = value;
  return true;
}

bool Expect(const std::wstring& s, size_t& pos, wchar_t c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

std::wstring Trim(const std::wstring& s) {
  // Only spaces and tabs count as blank. A text that is all blank gives an empty string.
  size_t b = s.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return std::wstring();
  size_t e = s.find_last_not_of(L" \t");
  return s.substr(b, e - b + 1);
}

std::wstring ClockText(int minutes, bool isEnd) {
  int m = minutes % kMinutesPerDay;
  // A period that ends exactly at midnight prints as 24:00, not 00:00. Start 1320 with length 120
  // gives 1440, which wraps to 0 and is then shown as "24:00". An end past midnight wraps: 1380
  // plus 120 gives 1500, which is shown as "01:00".
  if (isEnd && m == 0) m = kMinutesPerDay;
  wchar_t buf[16];
  swprintf(buf, 16, L"%.2d:%.2d", m / 60, m % 60);
  return buf;
}

// "hh:mm" of a day, 00:00 to 24:00.
bool ReadClock(const std::wstring& s, int& minutes) {
  size_t pos = 0;
  int h = 0, m = 0;
  // Each part takes one or two digits, so "8:5" reads as 8:05. Anything after the minutes fails.
  if (!ReadNumber(s, pos, 2, h) || !Expect(s, pos, L':') || !ReadNumber(s, pos, 2, m) || pos != s.size()) return false;
  // 24:00 (1440 minutes) is the only time allowed with hour 24, so that a period can end at
  // midnight.
  if (m > 59 || h > 24 || (h == 24 && m != 0)) return false;
  minutes = h * 60 + m;
  return true;
}

}  // namespace

std::wstring KindName(int32_t code) { return NameOf(kPlateKinds, code); }
std::wstring ColourName(int32_t code) { return NameOf(kBodyColours, code); }
int32_t KindCode(const std::wstring& name) { return CodeOf(kPlateKinds, name); }
int32_t ColourCode(const std::wstring& name) { return CodeOf(kBodyColours, name); }

bool LocalToStored(const DateTime& t, int32_t shift, int32_t& out) {
  if (!IsRealDate(t)) return false;
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Lets mktime decide daylight saving, so a local time in daylight saving is not shifted by an
  // hour the caller never asked for.
  tm.tm_isdst = -1;  // daylight saving as the system decides
  const long long seconds = static_cast<long long>(std::mktime(&tm));
  // mktime's -1 is also one second before 1970: both are refused.
  if (seconds < 0) return false;
  const long long stored = seconds + shift;
  // Only the upper bound needs a test here, because seconds is already at least 0. For example,
  // mktime giving 1,700,000,000 with the 28,800 validity shift stores 1,700,028,800.
  if (stored > INT32_MAX) return false;
  out = static_cast<int32_t>(stored);
  return true;
}

bool StoredToLocal(int32_t value, int32_t shift, DateTime& out) {
  // The shift is subtracted in 64 bits, so a value near INT32_MIN minus a positive shift cannot
  // wrap. A negative result is refused below.
  const std::time_t seconds = static_cast<std::time_t>(static_cast<long long>(value) - shift);
  std::tm tm{};
#ifdef _WIN32
  // localtime_s reports failure as a nonzero error code, while localtime_r reports it as a null
  // return.
  if (seconds < 0 || localtime_s(&tm, &seconds) != 0) return false;
#else
  if (seconds < 0 || !localtime_r(&seconds, &tm)) return false;
#endif
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return true;
}

std::wstring FormatDateTime(const DateTime& t, const wchar_t* timeText) {
  wchar_t buf[64];
  // %4d pads the year to at least four characters. The date part is the same in both forms.
  if (timeText)
    swprintf(buf, 64, L"%4d-%.2d-%.2d %ls", t.year, t.month, t.day, timeText);
  else
    swprintf(buf, 64, L"%4d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::wstring StoredTimeText(int32_t value, int32_t shift, const wchar_t* timeText) {
  DateTime t;
  // A value that cannot be converted gives an empty cell, never a made-up date.
  if (!StoredToLocal(value, shift, t)) return std::wstring();
  return FormatDateTime(t, timeText);
}

bool ParseDateTime(const std::wstring& text, DateTime& out) {
  const std::wstring s = Trim(text);
  size_t pos = 0;
  DateTime t;
  if (!ReadNumber(s, pos, 4, t.year)) return false;
  if (pos >= s.size() || (s[pos] != L'-' && s[pos] != L'/')) return false;
  // Whichever separator comes first is required again between month and day. So "Y-M/D" is
  // refused.
  const wchar_t sep = s[pos++];
  if (!ReadNumber(s, pos, 2, t.month) || !Expect(s, pos, sep) || !ReadNumber(s, pos, 2, t.day)) return false;
  if (pos < s.size()) {
    // At least one space must follow the date, and any further spaces are skipped. With a date
    // alone, the time stays 00:00:00 from DateTime's defaults.
    if (!Expect(s, pos, L' ')) return false;
    while (pos < s.size() && s[pos] == L' ') ++pos;
    if (!ReadNumber(s, pos, 2, t.hour) || !Expect(s, pos, L':') || !ReadNumber(s, pos, 2, t.minute)) return false;
    // Seconds are optional. "h:m" leaves them at 0.
    if (pos < s.size() && (!Expect(s, pos, L':') || !ReadNumber(s, pos, 2, t.second))) return false;
    if (pos != s.size()) return false;
  }
  if (!IsRealDate(t)) return false;
  out = t;
  return true;
}

PlateCheck CheckPlate(const std::wstring& plate) {
  if (plate.empty()) return PlateCheck::Empty;
  // The size counts wide characters, so at most 8 characters get through. The checks run in
  // PlateCheck order, and the first one that fails is returned.
  if (plate.size() >= 9) return PlateCheck::TooLong;
  static const std::wstring kAllowed = L"京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼使领挂学军武警港澳";
  for (wchar_t c : plate) {
    // Only upper-case A–Z, digits and the listed characters are allowed. A lower-case letter gives
    // BadChar.
    bool ok = (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || kAllowed.find(c) != std::wstring::npos;
    if (!ok) return PlateCheck::BadChar;
  }
  return PlateCheck::Ok;
}

const wchar_t* PlateCheckMessage(PlateCheck check) {
  switch (check) {
    case PlateCheck::Empty:
      return L"车牌不能为空，请输入车牌信息！";
    case PlateCheck::TooLong:
      return L"不能超过8个字符， 请重新输入！";
    case PlateCheck::BadChar:
      return L"输入有误， 请重新输入！";
    default:
      return L"";
  }
}

// Equal values count as in order (a one-day validity).
bool ValidityInOrder(int32_t validFrom, int32_t validUntil) { return validUntil >= validFrom; }

std::wstring PeriodsText(const LPR_WHITELIST_ENTRY& entry) {
  std::wstring text;
  for (const auto& p : entry.periods) {
    // A length of 0 marks an unused slot, so it is left out of the text.
    if (p.length == 0) continue;
    text += GetWeekdayName(p.start);
    text += L"(";
    // start holds weekday*1440 plus the minute of the day. ClockText wraps it back to a clock
    // time.
    text += ClockText(p.start, false);
    text += L"-";
    text += ClockText(p.start + p.length, true);
    text += L");";
  }
  return text;
}

bool ParsePeriods(const std::wstring& text, LPR_WHITELIST_ENTRY& entry) {
  static const wchar_t* const kDays[] = {L"周日", L"周一", L"周二", L"周三", L"周四", L"周五", L"周六"};
  // All 21 slots are cleared first. A failed piece leaves the slots read before it set and the
  // rest zero.
  std::memset(entry.periods, 0, sizeof(entry.periods));
  size_t start = 0;
  for (int k = 0; k < kPeriodCount; ++k) {
    const size_t end = text.find(L';', start);
    // Only pieces ending in ";" are read. Text after the last ";" is ignored, and so are pieces
    // past kPeriodCount.
    if (end == std::wstring::npos) break;
    const std::wstring piece = Trim(text.substr(start, end - start));
    start = end + 1;
    int day = -1;
    for (int d = 0; d < 7; ++d)
      if (piece.compare(0, 2, kDays[d]) == 0) day = d;
    const size_t open = piece.find(L'('), dash = piece.find(L'-'), close = piece.find(L')');
    // '(' must sit right after the two-character day, ')' must end the piece, and the dash must
    // lie between them.
    if (day < 0 || open != 2 || dash == std::wstring::npos || close != piece.size() - 1 || dash < open ||
        dash > close)
      return false;
    int from = 0, to = 0;
    if (!ReadClock(piece.substr(open + 1, dash - open - 1), from) ||
        !ReadClock(piece.substr(dash + 1, close - dash - 1), to) || from == kMinutesPerDay)
      return false;
    // An end at or before the start is on the next day: the text keeps
    // only the clock time of the end.
    if (to <= from) to += kMinutesPerDay;
    // For example, day 6 with "(22:00-06:00)" gives a start of 6*1440+1320 = 9960. The end 360
    // becomes 1800, so the length is 480.
    entry.periods[k].start = static_cast<uint16_t>(day * kMinutesPerDay + from);
    entry.periods[k].length = static_cast<uint16_t>(to - from);
  }
  return true;
}

bool BuildPlateFilter(const std::wstring& text, char (&field)[16]) {
  const std::wstring trimmed = Trim(text);
  // An empty trimmed text is accepted, whatever the conversion reports.
  return WideToField(field, trimmed, 15) || trimmed.empty();
}

// Rounds up: 41 entries give 2 pages plus 1 for the remainder, so 3. Exactly 40 give 2, and 0
// gives 0.
int PageCount(uint32_t total) { return static_cast<int>(total / kPerPage + (total % kPerPage != 0 ? 1 : 0)); }

int ExportPageCount(uint32_t total, int limit) {
  const int pages = PageCount(total);
  return pages > limit ? limit : pages;
}

int PageEntries(const LPR_WHITELIST_PAGE& page) {
  // A reply that claims more than 20 entries is limited to 20, so the fixed page array is never
  // read past its end.
  return page.count > static_cast<uint32_t>(kPerPage) ? kPerPage : static_cast<int>(page.count);
}

void SplitRemark(const std::wstring& text, std::wstring& remark, std::wstring& table) {
  const size_t hash = text.find(L'#');
  if (hash == std::wstring::npos) {
    remark = text;
    table.clear();
    return;
  }
  remark = text.substr(0, hash);
  const size_t next = text.find(L'#', hash + 1);
  // The table name is the text between the first and second "#". Anything after the second "#" is
  // dropped: "abc#T1#x" gives "abc" and "T1".
  table = text.substr(hash + 1, next == std::wstring::npos ? std::wstring::npos : next - hash - 1);
}

void BuildRemark(const std::wstring& remark, const std::wstring& table, bool usePeriods, char (&field)[32]) {
  // With periods, this joins what SplitRemark takes apart: remark, "#", table.
  WideToField(field, usePeriods ? remark + L"#" + table : remark, 64);
}

std::wstring IndexText(int64_t index) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%lld", static_cast<long long>(index));
  return buf;
}

bool ParseIndex(const std::wstring& text, int64_t& index) {
  // A sign plus 19 digits covers every int64. Anything longer than 20 characters is refused before
  // any digit is read.
  if (text.empty() || text.size() > 20) return false;
  size_t pos = text[0] == L'-' ? 1 : 0;
  if (pos == text.size()) return false;
  unsigned long long value = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < L'0' || text[pos] > L'9') return false;
    const unsigned d = static_cast<unsigned>(text[pos] - L'0');
    // Stops before value*10+d could wrap an unsigned long long.
    if (value > (ULLONG_MAX - d) / 10) return false;
    value = value * 10 + d;
  }
  if (text[0] == L'-') {
    if (value > static_cast<unsigned long long>(INT64_MAX) + 1) return false;
    // INT64_MIN is set directly because its magnitude, INT64_MAX+1, cannot be negated as an int64.
    // "-0" gives 0, and a leading '+' is refused.
    index = value == static_cast<unsigned long long>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(value);
  } else {
    if (value > static_cast<unsigned long long>(INT64_MAX)) return false;
    index = static_cast<int64_t>(value);
  }
  return true;
}

}  // namespace wl
