// The rules of the camera log page that need no window: the type texts,
// the request of a page, the page count, the rows of a reply, the lines and
// the name of the export file, and the default search times.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "JxLPRSDK.h"

constexpr int kLogRowsPerPage = 20;
// The log types the radio buttons offer, in button order.
constexpr int kLogTypeButtons = 6;

// The list text of a record type ("未知类型" for an unknown one).
const wchar_t* LogTypeText(int32_t type);
// The request type of a radio button: 0..4 unchanged, 5 ("非法开闸") -> 6;
// -1 for an index outside 0..5.
int32_t LogRequestType(int radio);

// Number of pages of `total` records; a search that found nothing still
// shows one page.
int LogPageCount(uint32_t total);
// The pages an export fetches: never more than `limit` (kMaxLogExportPages),
// however large a total the camera reports.
constexpr int kMaxLogExportPages = 5000;
int LogExportPageCount(uint32_t total, int limit = kMaxLogExportPages);
// A log of `total` records needs more pages than an export fetches: the
// file is cut, and reported as incomplete.
bool LogExportIsCut(uint32_t total, int limit = kMaxLogExportPages);
// The records of a reply the page uses: its count, at most 20.
int LogRowCount(const LPR_LOG_PAGE& page);

// The request of page `page` for `type` between the two time texts. False
// when a time text does not fit its 23-byte field (nothing is cut).
bool BuildLogQuery(int page, int32_t type, const std::wstring& start, const std::wstring& end, LPR_LOG_QUERY& query);

// One line of the export file, in the ANSI code page: the type text and
// five blanks, the interface as "%d" and five blanks, the time text and five
// blanks, the log text and "\n". The record's texts are read within their
// fields.
std::string LogExportLine(const LPR_LOG_RECORD& record);

// The export file name at `local`, every field zero-padded
// ("log20240506130405.txt"); `attempt` > 0 adds "_<attempt>" so that a
// second export within the same second does not replace the first.
std::wstring LogExportFileName(const std::tm& local, int attempt = 0);

// The default search times: `end` is `now`, `start` the same time one
// calendar day earlier, both "%04d-%02d-%02d %02d:%02d:%d".
void LogDefaultTimes(const std::tm& now, std::wstring& start, std::wstring& end);
// The texts "共 %d 条记录" and "第 %d/%d 页".
std::wstring LogTotalText(uint32_t total);
std::wstring LogPositionText(int page, int pages);
