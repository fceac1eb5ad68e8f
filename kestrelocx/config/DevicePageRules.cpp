/*
 * Turns the values of the time, camera-mode and storage pages' controls into the camera's records,
 * and the camera's reports into the pages' texts, all without a window. The builders zero their
 * output before any check, so a refused input leaves a zeroed record and never a half-filled one.
 */
#include "DevicePageRules.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "TextHelpers.h"

namespace {

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

std::wstring Format3(const wchar_t* format, int a, int b, int c) {
  wchar_t text[64];
  swprintf(text, 64, format, a, b, c);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- time page

ClockTexts FormatClock(const LPR_DEV_DATE_TIME& v) {
  ClockTexts out;
  // Date and time are checked apart: a month of 13 leaves the date empty, while 10:05:00 still
  // shows.
  if (InRange(v.year, 0, 9999) && InRange(v.month, 1, 12) && InRange(v.day, 1, 31))
    out.date = Format3(L"%04d-%02d-%02d", v.year, v.month, v.day);
  if (InRange(v.hour, 0, 23) && InRange(v.minute, 0, 59) && InRange(v.second, 0, 59))
    out.time = Format3(L"%02d:%02d:%02d", v.hour, v.minute, v.second);
  return out;
}

bool SplitNtpInterval(int seconds, NtpIntervalParts& parts) {
  parts = NtpIntervalParts{};
  // Example: 3725 seconds gives 1 hour (3725/3600), 2 minutes (125/60) and 5 seconds; a value of
  // 86400 or more, or a negative one, returns false with every part at -1.
  if (seconds < 0 || seconds >= 24 * 3600) return false;
  parts.hours = seconds / 3600;
  parts.minutes = seconds % 3600 / 60;
  parts.seconds = seconds % 60;
  return true;
}

int JoinNtpInterval(const NtpIntervalParts& parts) {
  // A part out of range, such as -1 for an unselected list, counts as 0: hours -1, minutes 2 and
  // seconds 5 give 125.
  auto part = [](int v, int max) { return InRange(v, 0, max) ? v : 0; };
  return part(parts.hours, 23) * 3600 + part(parts.minutes, 59) * 60 + part(parts.seconds, 59);
}

NtpInputError BuildNtpParam(bool enable, const std::wstring& server, const NtpIntervalParts& interval,
                            LPR_DEV_NTP_PARAM& out) {
  std::memset(&out, 0, sizeof(out));
  const long bytes = AnsiByteLength(server);
  // A negative length means the text could not be converted; the check comes before any field is
  // written, so a refusal returns the zeroed record.
  if (bytes < 0 || static_cast<size_t>(bytes) > kNtpServerMaxBytes) return NtpInputError::ServerTooLong;
  out.enable = enable ? 1 : 0;
  WideToAnsi(out.server, sizeof(out.server), server);
  out.interval = JoinNtpInterval(interval);
  return NtpInputError::None;
}

// ---------------------------------------------------------------- camera mode page

std::wstring MatchTimeoutItem(int index) { return std::to_wstring(index + 1) + L"秒"; }

int MatchTimeoutIndex(int seconds) {
  // Example: 4 seconds gives index 4 - 1 = 3, the default, and MatchTimeoutItem(3) gives "4秒" for
  // it.
  return InRange(seconds, kMatchTimeoutMin, kMatchTimeoutMax) ? seconds - kMatchTimeoutMin : -1;
}

MasterAddress ParseMasterAddress(const char (&field)[16]) {
  MasterAddress out;
  const std::string text(field, strnlen(field, sizeof(field)));
  if (text.empty() || text == "0.0.0.0") {
    out.blank = true;
    return out;
  }
  // Four decimal parts of at most three digits, 0..255, separated by dots.
  uint32_t value = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    int part = 0;
    // Up to four digits are taken so that a fourth one is seen and rejected just below, instead of
    // starting the next part.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      part = part * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || part > 255) break;
    value = (value << 8) | static_cast<uint32_t>(part);
    ++parts;
    if (parts == 4) break;
    if (i >= text.size() || text[i] != '.') break;
    ++i;
  }
  // Text left after the fourth part, as in "1.2.3.4.5", or fewer than four parts, makes the whole
  // value 255.255.255.255.
  out.hostOrder = (parts == 4 && i == text.size()) ? value : 0xFFFFFFFFu;
  return out;
}

bool BuildMasterSlave(const CameraModeInput& input, LPR_MASTER_SLAVE_PARA& out) {
  std::memset(&out, 0, sizeof(out));
  // Written after the memset, so a disabled mode still sends the zero address as text.
  std::strcpy(out.masterIp, "0.0.0.0");
  if (!input.enable) return true;
  const bool listed = InRange(input.timeoutIndex, 0, kMatchTimeoutMax - kMatchTimeoutMin);
  // listed means an index 0..9; with no listed item the save goes on only when a read value is
  // kept for the time-out.
  if (!listed && !input.timeoutRead.Kept()) return false;
  out.enable = 1;
  out.isMaster = input.master ? 1 : 0;
  // ToWrite gets both the list index and its seconds, index + 1, and returns the value that is
  // sent.
  out.matchTimeout = input.timeoutRead.ToWrite(input.timeoutIndex, input.timeoutIndex + kMatchTimeoutMin);
  std::snprintf(out.masterIp, sizeof(out.masterIp), "%d.%d.%d.%d", input.address[0], input.address[1],
                input.address[2], input.address[3]);
  return true;
}

// ---------------------------------------------------------------- storage page

const wchar_t* CardStateText(int state) {
  switch (state) {
    case 0:
      return L"运行正常";
    case 1:
      return L"运行异常";
    default:
      // Any other state, negative ones included, reads as no card.
      return L"未检测到TF卡";
  }
}

std::wstring CardUsageText(int usedMB, int totalMB) {
  return std::to_wstring(usedMB) + L" MB / " + std::to_wstring(totalMB) + L" MB";
}

FormatOutcome FormatCardOutcome(int status) {
  switch (status) {
    case LPR_TFCARD_FORMATTED:
      return {true, L"格式化TF卡成功！"};
    case LPR_TFCARD_BUSY:
      return {false, L"格式化失败,设备正忙！"};
    case LPR_TFCARD_NO_CARD:
      return {false, L"格式化失败,没找到TF卡！"};
    // Any other status is a plain failure.
    default:
      return {false, L"格式化失败！"};
  }
}

DayFolders BuildDayFolders(const std::wstring& root, int year, int month, int day) {
  // %02d pads but never cuts, so year 2024, month 3, day 5 gives "20240305".
  const std::wstring base = root + L"\\" + Format3(L"%02d%02d%02d", year, month, day) + L"\\";
  return DayFolders{base + L"虚拟线圈", base + L"手动触发", base + L"手动抓图"};
}
