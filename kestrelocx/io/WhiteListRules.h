// The rules of the whitelist pages that need no window: code tables, the
// texts of an entry's cells, plate and date checks, the weekly periods and
// their text, the plate filter of a query and the paging arithmetic.
// Portable (built natively for the tests).
#pragma once

#include <cstdint>
#include <string>

#include "JxLPRSDK.h"

namespace wl {

constexpr int kPerPage = 20;
constexpr int kPeriodCount = 21;
constexpr int kMinutesPerDay = 1440;
constexpr int kMinutesPerWeek = 7 * kMinutesPerDay;
// Validity times are stored 28,800 seconds (eight hours) ahead of the
// local time they were taken from; every entry on a camera carries it.
constexpr int32_t kValidityShift = 28800;

extern const wchar_t* const kPlateKinds[20];
extern const wchar_t* const kBodyColours[10];
// The name of a code, empty for an unknown code.
std::wstring KindName(int32_t code);
std::wstring ColourName(int32_t code);
// The code of a name, 0 when not found.
int32_t KindCode(const std::wstring& name);
int32_t ColourCode(const std::wstring& name);

// A calendar date and time of day (local time).
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Seconds since 1970 of a local date and time, when it is a real date and
// the stored value fits the record's 32-bit field (`shift` added: the
// validity shift or 0). False for dates before 1970 or past early 2038.
bool LocalToStored(const DateTime& t, int32_t shift, int32_t& out);
// The local date and time of a stored value (`shift` subtracted); false
// when the system cannot convert it.
bool StoredToLocal(int32_t value, int32_t shift, DateTime& out);
// "%4d-%.2d-%.2d %.2d:%.2d:%.2d"; with `timeText`, the time part replaced
// by it (the list prints validity days with 00:00:00 and 23:59:59).
std::wstring FormatDateTime(const DateTime& t, const wchar_t* timeText = nullptr);
// The text of a stored time, empty when it cannot be converted.
std::wstring StoredTimeText(int32_t value, int32_t shift, const wchar_t* timeText = nullptr);
// Reads "Y-M-D[ h:m[:s]]" (also with "/" between the date parts); false
// for any other text or an impossible date.
bool ParseDateTime(const std::wstring& text, DateTime& out);

// The entry editor's checks of a plate text, in order.
enum class PlateCheck { Ok, Empty, TooLong, BadChar };
PlateCheck CheckPlate(const std::wstring& plate);
// The message of a failed check (empty for Ok).
const wchar_t* PlateCheckMessage(PlateCheck check);
// Validity days: the last day must not come before the first.
bool ValidityInOrder(int32_t validFrom, int32_t validUntil);

// The periods text of an entry: "周一(08:00-09:30);" for each used period.
std::wstring PeriodsText(const LPR_WHITELIST_ENTRY& entry);
// Reads a periods text into the entry's periods (at most 21; text after
// the last ";" is ignored). An end at or before its start lies on the next
// day (a period across midnight, or a whole day when they are equal).
// False, with the periods as read so far, when a piece is not
// "<weekday>(hh:mm-hh:mm)" with clock times of a day.
bool ParsePeriods(const std::wstring& text, LPR_WHITELIST_ENTRY& entry);

// The stored plate filter of a query: the trimmed text in ANSI in the
// 16-byte field (with its terminator). False, and the field empty, when
// the text does not fit: such a filter is refused rather than widened to
// every entry.
bool BuildPlateFilter(const std::wstring& text, char (&field)[16]);

// Pages of `total` entries (20 a page, rounded up).
int PageCount(uint32_t total);
// The pages an export asks for: never more than `limit` (kMaxExportPages),
// however large a total the camera states. An export of a list that needs
// more is cut, and reported as such.
constexpr int kMaxExportPages = 5000;
int ExportPageCount(uint32_t total, int limit = kMaxExportPages);
// Entries of a page reply that may be read: its count, at most 20.
int PageEntries(const LPR_WHITELIST_PAGE& page);

// The remark of a list row split at its first "#": the remark and the
// time-table name (empty when the text has no "#").
void SplitRemark(const std::wstring& text, std::wstring& remark, std::wstring& table);

// The remark field of an entry: the remark, and with time periods "#"
// and the time table's name, cut at a whole character to the 32-byte
// field.
void BuildRemark(const std::wstring& remark, const std::wstring& table, bool usePeriods, char (&field)[32]);

// The index column: the whole 64-bit index in decimal; reading it back
// gives the same index (false for text that is not such a number).
std::wstring IndexText(int64_t index);
bool ParseIndex(const std::wstring& text, int64_t& index);

}  // namespace wl
