// The rules of the time, camera mode and storage pages that need no window:
// what the controls' values become in the camera's records, the texts the
// pages show for what the camera reports, and the input refused before
// anything is sent.
#pragma once

#include <cstdint>
#include <string>

#include "JxLPRSDK.h"
#include "KeptChoice.h"

// ---------------------------------------------------------------- time page

// The latest year the camera's clock takes.
constexpr int kLatestCameraYear = 2038;

// A clock value as the page shows it: "%04d-%02d-%02d" and "%02d:%02d:%02d".
// A part of the value outside its range (year 0..9999, month 1..12, day
// 1..31, hours 0..23, minutes and seconds 0..59) leaves its text empty.
struct ClockTexts {
  std::wstring date, time;
};
ClockTexts FormatClock(const LPR_DEV_DATE_TIME& value);

// The camera takes the value: year at most kLatestCameraYear.
inline bool IsSettableYear(int year) { return year <= kLatestCameraYear; }

// The three interval lists: hours 0..23, minutes and seconds 0..59.
struct NtpIntervalParts {
  int hours = -1, minutes = -1, seconds = -1;  // list selections, -1 none
};
// The selections showing `seconds`; false (and no selection, -1) for a
// value the lists cannot show (negative or a day or more).
bool SplitNtpInterval(int seconds, NtpIntervalParts& parts);
// The interval in seconds the lists select. An unselected list counts as 0,
// so the interval is never negative.
int JoinNtpInterval(const NtpIntervalParts& parts);

// The longest NTP server address in ANSI bytes (its 64-byte field with the
// terminating zero).
constexpr size_t kNtpServerMaxBytes = 63;

enum class NtpInputError { None, ServerTooLong };
// Builds the record a save sends (zeroed first). A server address whose
// ANSI form needs more than kNtpServerMaxBytes bytes (or cannot be
// converted) is refused rather than cut.
NtpInputError BuildNtpParam(bool enable, const std::wstring& server, const NtpIntervalParts& interval,
                            LPR_DEV_NTP_PARAM& out);

// ---------------------------------------------------------------- camera mode page

// The plate-match time-out list: "1秒".."10秒", index = seconds - 1.
constexpr int kMatchTimeoutMin = 1;
constexpr int kMatchTimeoutMax = 10;
constexpr int kMatchTimeoutDefaultIndex = 3;
std::wstring MatchTimeoutItem(int index);
// The list index showing `seconds`, or -1 for a value outside 1..10.
int MatchTimeoutIndex(int seconds);

// The master's address as the address control shows it: `blank` for
// "0.0.0.0" (and for the empty text); otherwise the address in host order,
// 255.255.255.255 for a text that is not a dotted IPv4 address. The field is
// read within its 16 bytes.
struct MasterAddress {
  bool blank = false;
  uint32_t hostOrder = 0;
};
MasterAddress ParseMasterAddress(const char (&field)[16]);

struct CameraModeInput {
  bool enable = false;
  bool master = false;
  int timeoutIndex = kMatchTimeoutDefaultIndex;  // -1 none
  uint8_t address[4] = {};                       // the address control's four fields
  KeptChoice timeoutRead{};                      // the time-out read when no item fits it
};
// Builds the record a save sends: with the mode off everything is zero but
// the address "0.0.0.0"; with it on the choices, the time-out (index + 1, or
// with no item selected the time-out read that no item fits) and the
// address shown, also for a master. False, and nothing to send, for a
// time-out outside the list while the mode is on.
bool BuildMasterSlave(const CameraModeInput& input, LPR_MASTER_SLAVE_PARA& out);

// ---------------------------------------------------------------- storage page

// The card state text: "运行正常" (0), "运行异常" (1), else "未检测到TF卡".
const wchar_t* CardStateText(int state);
// Only a card that is there (state 0 or 1) can be formatted.
inline bool CanFormatCard(int state) { return state == 0 || state == 1; }
// "<used> MB / <total> MB".
std::wstring CardUsageText(int usedMB, int totalMB);

// The outcome of a format as the status line and the message box show it;
// failures have the caption "警告".
struct FormatOutcome {
  bool ok;
  const wchar_t* text;
};
FormatOutcome FormatCardOutcome(int status);

// Today's three folders under the picture root: <root>\<yyyymmdd>\<name>.
struct DayFolders {
  std::wstring autoRecognition;    // "虚拟线圈"
  std::wstring manualTrigger;      // "手动触发"
  std::wstring manualSnapshot;     // "手动抓图"
};
DayFolders BuildDayFolders(const std::wstring& root, int year, int month, int day);
