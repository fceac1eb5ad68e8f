/*
 * Turns camera log replies and page state into texts, counts and requests. The page maps a radio
 * button to a request type, builds the query for one page, counts pages from the reported total
 * and writes each record as one ANSI export line. The default search span runs from the same time
 * one calendar day back up to now.
 */
#include "LogPageRules.h"

#include <cstdio>
#include <cstring>

#include "TextHelpers.h"

const wchar_t* LogTypeText(int32_t type) {
  switch (type) {
    case 1:
      return L"识别结果";
    case 2:
      return L"GPIO_OUT操作";
    case 3:
      return L"GPIO_IN操作";
    case 4:
      return L"RS485数据发送";
    case 5:
      return L"RS485数据接收";
    case 6:
      return L"非法开闸";
    default:
      return L"未知类型";
  }
}

int32_t LogRequestType(int radio) {
  if (radio < 0 || radio >= kLogTypeButtons) return -1;
  // Buttons 0..4 ask for types 0..4 and the sixth button asks for type 6, so no button requests
  // type 5.
  return radio == 5 ? 6 : radio;
}

int LogPageCount(uint32_t total) {
  if (total == 0) return 1;
  // Widened to 64 bits so that total + 19 cannot wrap near the 32-bit limit; 41 records give (41 +
  // 19) / 20 = 3 pages.
  return static_cast<int>((static_cast<uint64_t>(total) + kLogRowsPerPage - 1) / kLogRowsPerPage);
}

int LogExportPageCount(uint32_t total, int limit) {
  const int pages = LogPageCount(total);
  return pages > limit ? limit : pages;
}

bool LogExportIsCut(uint32_t total, int limit) { return LogPageCount(total) > LogExportPageCount(total, limit); }

int LogRowCount(const LPR_LOG_PAGE& page) {
  // A reply whose count exceeds 20 still yields only 20 rows.
  return page.count > static_cast<uint32_t>(kLogRowsPerPage) ? kLogRowsPerPage : static_cast<int>(page.count);
}

bool BuildLogQuery(int page, int32_t type, const std::wstring& start, const std::wstring& end, LPR_LOG_QUERY& query) {
  // Zeroed first so that every byte the page, type and time fields do not take goes out as zero.
  std::memset(&query, 0, sizeof(query));
  query.page = page;
  query.type = type;
  return WideToField(query.startTime, start, sizeof(query.startTime)) &&
         WideToField(query.endTime, end, sizeof(query.endTime));
}

std::string LogExportLine(const LPR_LOG_RECORD& record) {
  static const char kGap[] = "     ";
  char label[32] = {};
  WideToAnsi(label, sizeof(label), LogTypeText(record.type));
  std::string line = label;
  line += kGap;
  line += std::to_string(record.port);
  line += kGap;
  // strnlen keeps the read inside the field when the camera filled it to the end without a
  // terminating zero.
  line.append(record.time, strnlen(record.time, sizeof(record.time)));
  line += kGap;
  line.append(record.text, strnlen(record.text, sizeof(record.text)));
  line += '\n';
  return line;
}

std::wstring LogExportFileName(const std::tm& local, int attempt) {
  wchar_t name[64];
  std::swprintf(name, 64, L"log%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::wstring out = name;
  // Attempt 2 adds "_2" before ".txt"; attempt 0 adds nothing.
  if (attempt > 0) out += L"_" + std::to_wstring(attempt);
  return out + L".txt";
}

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month /* 1..12 */) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::wstring LogTimeText(int year, int month, int day, int hour, int minute, int second) {
  wchar_t text[48];
  std::swprintf(text, 48, L"%04d-%02d-%02d %02d:%02d:%d", year, month, day, hour, minute, second);
  return text;
}

}  // namespace

void LogDefaultTimes(const std::tm& now, std::wstring& start, std::wstring& end) {
  int year = now.tm_year + 1900, month = now.tm_mon + 1, day = now.tm_mday;
  end = LogTimeText(year, month, day, now.tm_hour, now.tm_min, now.tm_sec);
  // Stepping back from day 1 takes the last day of the month before: March 1 in a leap year
  // becomes February 29, and January 1 becomes December 31 of the previous year.
  if (--day < 1) {
    if (--month < 1) {
      month = 12;
      --year;
    }
    day = DaysInMonth(year, month);
  }
  start = LogTimeText(year, month, day, now.tm_hour, now.tm_min, now.tm_sec);
}

std::wstring LogTotalText(uint32_t total) {
  wchar_t wide[48];
  std::swprintf(wide, 48, L"共 %u 条记录", total);
  return wide;
}

std::wstring LogPositionText(int page, int pages) {
  wchar_t wide[48];
  std::swprintf(wide, 48, L"第 %d/%d 页", page, pages);
  return wide;
}
