// The rules of the server pages (HTTP push, P2P, GA/T 1400) and of the
// users page that need no window: what the controls' values become in the
// camera's records, which input is refused before anything is sent, and
// how the records are shown.
#pragma once

#include <string>

#include "JxLPRSDK.h"
#include "KeptChoice.h"

// ---------------------------------------------------------------- ports

// A port text of the HTTP push page: digits only and 1..65535; 0 otherwise.
int StrictPortText(const std::wstring& text);
// A port text of the GA/T 1400 page: its leading number as _wtoi reads it
// (blanks, an optional sign, then digits; "9003abc" is 9003), 0 when that
// is outside 1..65535.
int LeadingPortText(const std::wstring& text);

// ---------------------------------------------------------------- HTTP push page

struct QueueInput {
  bool enable = false;
  std::wstring ip, user, password;
};
// The message-queue record: the address (at most 15 characters), user and
// password (at most 14 characters each; a longer text leaves its field empty).
LPR_NET_RABBITMQ BuildRabbitmq(const QueueInput& input);

struct PlatformInput {
  bool heartbeat = false;
  std::wstring ip, port, deviceId;
  bool portTyped = true;  // false: the port shows the camera's own, which is not checked
};
// The platform record; false (nothing to send) when a typed port is refused.
bool BuildPlatformTcp(const PlatformInput& input, LPR_NET_PLATFORM_TCP& out);

struct HttpPushInput {
  bool enable = false, pushResults = false, withPictures = false;
  std::wstring port, server;
  int resendIndex = -1;   // 251: "不重发", "1".."5"; -1 none
  int timeoutIndex = -1;  // 252: "1S".."5S"; -1 none
  KeptChoice resendRead, timeoutRead;  // the values read that no item fits
  bool portTyped = true;  // false: the port shows the camera's own, which is not checked
};
// The HTTP push record; false when a typed port is refused. A list without a
// selection sends the value read that no item fits, otherwise resend 0 and
// time-out 5 s; the server (at most 62 characters).
bool BuildHttpPostMsg(const HttpPushInput& input, LPR_NET_HTTP_POST_MSG& out);
// The list selections a record shows: -1 leaves the list without one.
int HttpResendIndex(int resendCount);  // 0..5 -> 0..5
int HttpTimeoutIndex(int timeout);     // 1..5 -> 0..4
// The JPEG quality list: "100%", "90%" .. "10%", index 0..9.
std::wstring JpegQualityText(int index);
constexpr int kJpegQualityCount = 10;

// ---------------------------------------------------------------- P2P page

struct P2PInput {
  bool enable = false;
  std::wstring user, password, server, relay;
};
// User and password at most 29 characters, server and relay at most 125;
// a longer text leaves its field empty.
LPR_P2P_INFO BuildP2PInfo(const P2PInput& input);

// ---------------------------------------------------------------- GA/T 1400 page

struct Gat1400Input {
  bool enable = false;
  std::wstring server, port, deviceId, user, password;
  std::wstring registerAddress, recordAddress, unregisterAddress, keepaliveAddress;
  int timeoutIndex = -1;  // "10S".."50S"; -1 none
  KeptChoice timeoutRead;  // the time-out read when no item fits it
  bool portTyped = true;  // false: the port shows the camera's own, which is not checked
};
// The GA/T 1400 record; false when the port is refused. No time-out
// selected sends the time-out read that no item fits, otherwise 0.
bool BuildGat1400Msg(const Gat1400Input& input, LPR_GAT1400_MSG& out);
// The selection of a time-out of 10..50 s in steps of 10; -1 for another.
int Gat1400TimeoutIndex(int seconds);

// ---------------------------------------------------------------- users page

// Row 0 is the administrator "admin"; rows 1..3 are the further users, an
// empty name marking an unused row.
constexpr int kUserRows = 4;
struct UserRows {
  std::wstring name[kUserRows] = {L"admin"};
  std::wstring password[kUserRows];
  bool InUse(int row) const { return row == 0 || !name[row].empty(); }
};

// Takes the accounts of a record read whole from the camera.
void ReadUserRows(const LPR_USER_LOAD_INFO& rec, UserRows& rows);

enum class UserSaveError { None, NameTooShort, PasswordTooShort, Mismatch, TooManyUsers };
// The checks of "保存" and the row the password goes to (the
// administrator, the row of that name, or the first unused row, whose
// name it becomes). `row` is set on success.
UserSaveError PlaceUser(UserRows& rows, const std::wstring& name, const std::wstring& password,
                        const std::wstring& confirm, int& row);

// The account record a save sends: every row in use with its name and
// password as the page holds them. False, with nothing to send, when a text
// does not fit its 33-byte slot (at most 31 characters whose ANSI form fits
// with its terminator): such a text is never sent empty in its place.
bool BuildUserLoadInfo(const UserRows& rows, LPR_USER_LOAD_INFO& out);

// A row's "编辑" and "删除" are open to the login user "admin" and to that
// row's own user; row 0's "编辑" is open to everybody.
bool MayEditUserRow(const std::wstring& loginUser, const UserRows& rows, int row);
// "保存" may write row `row` (the rows as they were before the save, the row
// PlaceUser chose): the login user "admin" any row, a new one included;
// every other login user only its own row.
bool MaySaveUserRow(const std::wstring& loginUser, const UserRows& rows, int row);

// The mask character of the password fields.
constexpr wchar_t kPasswordMask = L'\u30FB';
// A field's selection, [start, end) in characters.
struct EditSelection {
  size_t start = 0, end = 0;
};
// How an edit of a masked field came: typed, pasted or otherwise put in by
// the operator, or the whole text set from outside (WM_SETTEXT).
enum class MaskedInput { Typed, TextSet };
// An edit of a masked field: `hidden` holds the typed text before the edit
// (one character per mask the field showed), `before` is the field's
// selection just before the edit, `shown` its text after it and `caret`
// where the edit left the caret. The edit replaced the selection by what it
// put in (typing, a paste, a selection cut or deleted, or the whole text
// set); without a selection a shorter text lost its characters at the caret
// the edit left (Backspace, Delete). What the operator put in is taken as
// typed, mask characters included, control characters
// (ui::IsControlCodePoint) never; a text set from outside brings no mask
// character in either: its masks stand for nothing. The masks left stand for
// their hidden characters. An empty field empties the hidden text, and so
// does an edit that fits none of these (a field that did not show one mask
// per hidden character): the hidden text never holds what was not typed.
// Returns the field's new text: one mask per hidden character; `caretAfter`,
// when given, gets the caret's place in it.
std::wstring FollowMaskedEdit(const std::wstring& shown, EditSelection before, size_t caret, std::wstring& hidden,
                             MaskedInput input = MaskedInput::Typed, size_t* caretAfter = nullptr);
