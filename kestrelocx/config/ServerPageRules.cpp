/*
 * Turns the values of the server and users pages into camera records and back, without any window.
 * Each builder zeroes its output first, so every field it does not set goes out as 0, and it
 * bounds each text by a character count handed to WideToField. List selections map to record
 * values through fixed formulas, and the *Index functions give the inverse mappings. The user rows
 * are placed, checked and packed into 33-byte account slots. FollowMaskedEdit keeps a password
 * field's typed text behind its masks.
 */
#include "ServerPageRules.h"

#include <algorithm>
#include <cstring>

#include "TextHelpers.h"
#include "win32ui/TextRules.h"

namespace {

constexpr int kPortMax = 65535;

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

int StrictPortText(const std::wstring& text) {
  // The length check keeps std::stoi in range, since five digits are at most 99999; "65536" and
  // "123456" both give 0.
  if (text.empty() || text.size() > 5 || !IsAllDigits(text)) return 0;
  const int port = std::stoi(text);
  return port >= 1 && port <= kPortMax ? port : 0;
}

// Reads as _wtoi does but stops early: "  9003abc" gives 9003, "-80" and "+0" give 0, and "70000"
// gives 0 at its fifth digit.
int LeadingPortText(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    // value is at most 65535 before each step, so it never exceeds 655359 and cannot overflow.
    value = value * 10 + (text[i] - L'0');
    if (value > kPortMax) return 0;  // whatever follows, it stays out of range
  }
  // The sign is checked only after the digits, so a negative number of any size gives 0.
  if (negative) return 0;
  return value >= 1 ? static_cast<int>(value) : 0;
}

LPR_NET_RABBITMQ BuildRabbitmq(const QueueInput& input) {
  LPR_NET_RABBITMQ rec;
  std::memset(&rec, 0, sizeof(rec));
  rec.enable = input.enable ? 1 : 0;
  WideToField(rec.ip, input.ip, 15);
  WideToField(rec.user, input.user, 14);
  WideToField(rec.password, input.password, 14);
  return rec;
}

bool BuildPlatformTcp(const PlatformInput& input, LPR_NET_PLATFORM_TCP& out) {
  std::memset(&out, 0, sizeof(out));
  // A port that is not typed is not parsed and goes out as 0.
  const int port = input.portTyped ? StrictPortText(input.port) : 0;
  if (input.portTyped && port == 0) return false;
  out.heartbeat = input.heartbeat ? 1 : 0;
  out.port = port;
  WideToField(out.ip, input.ip, 15);
  WideToField(out.deviceId, input.deviceId, 14);
  return true;
}

bool BuildHttpPostMsg(const HttpPushInput& input, LPR_NET_HTTP_POST_MSG& out) {
  std::memset(&out, 0, sizeof(out));
  const int port = input.portTyped ? StrictPortText(input.port) : 0;
  if (input.portTyped && port == 0) return false;
  out.enable = input.enable ? 1 : 0;
  out.pushResults = input.pushResults ? 1 : 0;
  out.withPictures = input.withPictures ? 1 : 0;
  out.port = port;
  // A resend selection of 0..5 is sent as the count itself; without one, resendRead decides, or
  // else 0 is sent.
  out.resendCount = input.resendRead.ToWrite(input.resendIndex,
                                             input.resendIndex >= 0 && input.resendIndex <= 5 ? input.resendIndex : 0);
  // Time-out index i means i + 1 seconds, so index 2 sends 3; without a selection, timeoutRead
  // decides, or else 5 is sent.
  out.timeout = input.timeoutRead.ToWrite(input.timeoutIndex,
                                          input.timeoutIndex >= 0 && input.timeoutIndex <= 4 ? input.timeoutIndex + 1 : 5);
  WideToField(out.server, input.server, 62);
  return true;
}

int HttpResendIndex(int resendCount) { return resendCount >= 0 && resendCount <= 5 ? resendCount : -1; }

// The inverse of the time-out mapping: 3 gives 2, while 0 and 6 give -1.
int HttpTimeoutIndex(int timeout) { return timeout >= 1 && timeout <= 5 ? timeout - 1 : -1; }

std::wstring JpegQualityText(int index) {
  if (index < 0 || index >= kJpegQualityCount) return L"";
  return std::to_wstring(100 - index * 10) + L"%";
}

LPR_P2P_INFO BuildP2PInfo(const P2PInput& input) {
  LPR_P2P_INFO rec;
  std::memset(&rec, 0, sizeof(rec));
  rec.enable = input.enable ? 1 : 0;
  WideToField(rec.user, input.user, 29);
  WideToField(rec.password, input.password, 29);
  WideToField(rec.server, input.server, 125);
  WideToField(rec.relayServer, input.relay, 125);
  return rec;
}

bool BuildGat1400Msg(const Gat1400Input& input, LPR_GAT1400_MSG& out) {
  std::memset(&out, 0, sizeof(out));
  // Unlike the HTTP push page, this uses the lenient LeadingPortText, so "9003abc" is sent as
  // 9003.
  const int port = input.portTyped ? LeadingPortText(input.port) : 0;
  if (input.portTyped && port == 0) return false;
  out.enable = input.enable ? 1 : 0;
  // Index i sends (i + 1) * 10 seconds, so index 4 sends 50.
  out.timeout = input.timeoutRead.ToWrite(
      input.timeoutIndex, input.timeoutIndex >= 0 && input.timeoutIndex <= 4 ? (input.timeoutIndex + 1) * 10 : 0);
  out.port = port;
  WideToField(out.server, input.server, 127);
  WideToField(out.deviceId, input.deviceId, 31);
  WideToField(out.user, input.user, 31);
  WideToField(out.password, input.password, 31);
  WideToField(out.registerAddress, input.registerAddress, 127);
  WideToField(out.recordAddress, input.recordAddress, 127);
  WideToField(out.unregisterAddress, input.unregisterAddress, 127);
  WideToField(out.keepaliveAddress, input.keepaliveAddress, 127);
  return true;
}

int Gat1400TimeoutIndex(int seconds) {
  // 30 gives 2, while 35 and 60 give -1.
  return seconds >= 10 && seconds <= 50 && seconds % 10 == 0 ? seconds / 10 - 1 : -1;
}

// ---------------------------------------------------------------- users

void ReadUserRows(const LPR_USER_LOAD_INFO& rec, UserRows& rows) {
  // Row 0's name is always "admin", whatever the record holds; the three user slots fill rows
  // 1..3, and an empty name leaves a row unused.
  rows.name[0] = L"admin";
  rows.password[0] = FieldToWide(rec.adminPassword, sizeof(rec.adminPassword));
  for (int i = 0; i < 3; ++i) {
    rows.name[i + 1] = FieldToWide(rec.users[i].name, sizeof(rec.users[i].name));
    rows.password[i + 1] = FieldToWide(rec.users[i].password, sizeof(rec.users[i].password));
  }
}

UserSaveError PlaceUser(UserRows& rows, const std::wstring& name, const std::wstring& password,
                        const std::wstring& confirm, int& row) {
  // The checks run in this order, with lengths counted in wide characters, and any refusal leaves
  // rows untouched.
  if (name.size() < 5) return UserSaveError::NameTooShort;
  if (password.size() < 5) return UserSaveError::PasswordTooShort;
  if (password != confirm) return UserSaveError::Mismatch;
  int target = -1;
  // A row in use with this name is taken first, row 0 included, so "admin" always replaces the
  // administrator's password.
  for (int i = 0; i < kUserRows && target < 0; ++i)
    if (rows.InUse(i) && rows.name[i] == name) target = i;
  // Otherwise the name goes to the first unused row from 1: with rows 1 and 3 in use a new name
  // lands in row 2, and with all three in use it is refused.
  for (int i = 1; i < kUserRows && target < 0; ++i)
    if (!rows.InUse(i)) target = i;
  if (target < 0) return UserSaveError::TooManyUsers;
  rows.name[target] = name;
  rows.password[target] = password;
  row = target;
  return UserSaveError::None;
}

namespace {

// A text of an account slot: at most 31 characters and an ANSI form that
// fits the 33-byte slot with its terminator.
bool AccountSlot(char (&slot)[33], const std::wstring& text) {
  // Both limits must hold: 31 characters whose ANSI form needs more than 32 bytes are refused, and
  // so is a negative byte length.
  if (text.size() > 31) return false;
  const long bytes = AnsiByteLength(text);
  if (bytes < 0 || bytes > 32) return false;
  return WideToAnsi(slot, sizeof(slot), text);
}

}  // namespace

bool BuildUserLoadInfo(const UserRows& rows, LPR_USER_LOAD_INFO& out) {
  std::memset(&out, 0, sizeof(out));
  // Each AccountSlot call comes before "&& ok", so every slot is still tried after a failure.
  bool ok = AccountSlot(out.adminPassword, rows.password[0]);
  for (int i = 0; i < 3; ++i) {
    if (!rows.InUse(i + 1)) continue;
    ok = AccountSlot(out.users[i].name, rows.name[i + 1]) && ok;
    ok = AccountSlot(out.users[i].password, rows.password[i + 1]) && ok;
  }
  // A failed record is wiped whole, so no partial record with an empty slot can be sent.
  if (!ok) std::memset(&out, 0, sizeof(out));
  return ok;
}

bool MayEditUserRow(const std::wstring& loginUser, const UserRows& rows, int row) {
  if (row == 0) return true;
  if (row < 0 || row >= kUserRows) return false;
  return loginUser == L"admin" || (!rows.name[row].empty() && loginUser == rows.name[row]);
}

bool MaySaveUserRow(const std::wstring& loginUser, const UserRows& rows, int row) {
  if (row < 0 || row >= kUserRows) return false;
  if (loginUser == L"admin") return true;
  // A login user other than "admin" may write neither row 0 nor a new row, whose name in the rows
  // before the save is empty.
  return row > 0 && !rows.name[row].empty() && loginUser == rows.name[row];
}

std::wstring FollowMaskedEdit(const std::wstring& shown, EditSelection before, size_t caret, std::wstring& hidden,
                             MaskedInput input, size_t* caretAfter) {
  const size_t had = hidden.size(), has = shown.size();
  if (caretAfter) *caretAfter = 0;
  // [from, to) of the masks before the edit is what the edit replaced.
  size_t from = std::min(before.start, before.end), to = std::max(before.start, before.end);
  // Without a selection, a shorter text lost had - has characters at the caret. For example, with
  // hidden "abcd", Backspace from caret 3 leaves caret 2 and three masks, so [2, 3) is replaced
  // and hidden becomes "abd".
  if (from == to && has < had) {
    from = std::min(caret, has);
    to = from + (had - has);
  }
  // The new text must still hold the masks the edit kept, had - (to - from) of them.
  const bool fits = !shown.empty() && to <= had && has + (to - from) >= had;
  // It put in [from, from + put) of the new text; the rest must be masks.
  const size_t put = fits ? has + (to - from) - had : 0;
  // A non-mask before from, or after what was put in, means the field no longer shows one mask per
  // hidden character; that case and an empty text both clear hidden.
  if (!fits || shown.find_first_not_of(kPasswordMask) < from ||
      (from + put < has && shown.find_first_not_of(kPasswordMask, from + put) != std::wstring::npos)) {
    hidden.clear();
    return std::wstring();
  }
  // Of what it put in, control characters are no part of a password, and
  // masks set from outside stand for nothing; the caret moves back by what
  // is dropped before it.
  std::wstring in = shown.substr(from, put);
  size_t inCaret = caret < from ? 0 : std::min(caret, from + put) - from;
  ui::RemoveControlCharacters(in, &inCaret);
  // A text set from outside loses its masks, and the caret moves back by one for each mask that
  // stood before it.
  if (input == MaskedInput::TextSet) {
    std::wstring typed;
    size_t typedCaret = inCaret;
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] != kPasswordMask)
        typed += in[i];
      else if (i < inCaret)
        --typedCaret;
    }
    in.swap(typed);
    inCaret = typedCaret;
  }
  // Example: with hidden "abcd", [1, 3) selected and "x" typed, the field shows three characters,
  // put is 1, hidden becomes "axd" and the caret lands after the x at 2.
  hidden = hidden.substr(0, from) + in + hidden.substr(to);
  if (caretAfter) {
    // A caret after the inserted span moves back by the number of characters dropped from it.
    const size_t dropped = put - in.size();
    *caretAfter = caret < from ? caret : caret <= from + put ? from + inCaret : caret - dropped;
    *caretAfter = std::min(*caretAfter, hidden.size());
  }
  return std::wstring(hidden.size(), kPasswordMask);
}
