// The rules of the server pages, the users page, the control board and the
// picture browser that need no window: records built from the controls,
// refused input, the account rows, the masked password texts, the board's
// frames and the replies that count, and the local names of downloads.
// Built natively (iconv GBK) and for Windows (code page 936 under Wine).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BoardProtocol.h"
#include "PictureNames.h"
#include "ServerPageRules.h"

namespace {

// Writes each byte as two uppercase hex digits, high nibble first, with single spaces between
// bytes; for example {0xA5, 0x01} becomes "A5 01". Frames are compared as these strings so that a
// failing check prints every byte readably.
std::string Bytes(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    if (i) out += ' ';
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// ---------------------------------------------------------------- ports

TEST(ServerPorts, StrictAndLeadingNumberPortTexts) {
  // Each text is run through both port readers. The strict reader takes only a whole text of
  // digits: "00080" gives 80, while " 81", "+82" and "80abc" give 0. The leading reader takes the
  // number at the start and stops at the first non-digit, so "8 0" gives 8. Both give 0 for an
  // empty text, for no digits, for "-80", for "0" and for anything above 65535, including the
  // twenty-digit overflow. So 0 stands for refusal as well as for the text "0".
  struct Case {
    const wchar_t* text;
    int strict;   // HTTP push and platform groups
    int leading;  // GA/T 1400 page
  } cases[] = {
      {L"9003", 9003, 9003},   {L"1", 1, 1},           {L"65535", 65535, 65535}, {L"0", 0, 0},
      {L"65536", 0, 0},        {L"70000", 0, 0},       {L"", 0, 0},              {L"abc", 0, 0},
      {L"80abc", 0, 80},       {L" 81", 0, 81},        {L"-80", 0, 0},           {L"+82", 0, 82},
      {L"00080", 80, 80},      {L"99999999999999999999", 0, 0},                 {L"8 0", 0, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrictPortText(c.text), c.strict) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(LeadingPortText(c.text), c.leading) << testing::PrintToString(std::wstring(c.text));
  }
}

// ---------------------------------------------------------------- HTTP push page

TEST(HttpPushPage, GroupsBuildTheirRecordsWithTextLimits) {
  // The queue record has no refusal. The 14-character user text is copied, while the 15-character
  // password is over its limit and is left empty rather than cut short.
  QueueInput q;
  q.enable = true;
  q.ip = L"10.0.0.1";
  q.user = L"12345678901234";     // 14: kept
  q.password = L"123456789012345";  // 15: field left empty
  LPR_NET_RABBITMQ mq = BuildRabbitmq(q);
  EXPECT_EQ(mq.enable, 1);
  EXPECT_STREQ(mq.ip, "10.0.0.1");
  EXPECT_STREQ(mq.user, "12345678901234");
  EXPECT_STREQ(mq.password, "");

  PlatformInput p;
  p.heartbeat = true;
  p.ip = L"10.0.0.2";
  p.port = L"9009";
  p.deviceId = L"cam-01";
  LPR_NET_PLATFORM_TCP tcp;
  // Only the port can refuse the platform record. The text fields just empty themselves when they
  // do not fit.
  ASSERT_TRUE(BuildPlatformTcp(p, tcp));
  EXPECT_EQ(tcp.heartbeat, 1);
  EXPECT_EQ(tcp.port, 9009);
  EXPECT_STREQ(tcp.ip, "10.0.0.2");
  EXPECT_STREQ(tcp.deviceId, "cam-01");
  // The device ID counts 15 characters. It is too long, so the field goes empty while the build
  // still succeeds.
  p.deviceId = L"京A1234567890123";  // 15 characters: too long, left empty
  ASSERT_TRUE(BuildPlatformTcp(p, tcp));
  EXPECT_STREQ(tcp.deviceId, "");
  // Zero, a value above 65535, letters and an empty text are each refused under the strict port
  // rules.
  for (const wchar_t* bad : {L"0", L"70000", L"abc", L""}) {
    p.port = bad;
    EXPECT_FALSE(BuildPlatformTcp(p, tcp)) << testing::PrintToString(std::wstring(bad));
  }

  HttpPushInput h;
  h.enable = true;
  h.pushResults = false;
  h.withPictures = true;  // still sent when the results switch is off
  h.port = L"9003";
  // A 62-character server text is copied whole. The 63-character text below is over the limit, so
  // the field is left empty.
  h.server = std::wstring(62, L'x');
  LPR_NET_HTTP_POST_MSG post;
  ASSERT_TRUE(BuildHttpPostMsg(h, post));
  EXPECT_EQ(post.enable, 1);
  EXPECT_EQ(post.pushResults, 0);
  EXPECT_EQ(post.withPictures, 1);
  EXPECT_EQ(post.port, 9003);
  // With the selection indexes left as HttpPushInput sets them, the record carries a resend count
  // of 0 and a time-out of 5.
  EXPECT_EQ(post.resendCount, 0) << "no resend selection";
  EXPECT_EQ(post.timeout, 5) << "no time-out selection";
  EXPECT_EQ(std::string(post.server), std::string(62, 'x'));
  // Resend item 3 sends 3 and time-out item 0 sends 1. The time-out list starts at one second, so
  // item i sends i + 1.
  h.resendIndex = 3;
  h.timeoutIndex = 0;
  h.server = std::wstring(63, L'x');
  ASSERT_TRUE(BuildHttpPostMsg(h, post));
  EXPECT_EQ(post.resendCount, 3);
  EXPECT_EQ(post.timeout, 1);
  EXPECT_STREQ(post.server, "");
  // A port beyond 65535 refuses the whole record, even though every other field would fit.
  h.port = L"70000";
  EXPECT_FALSE(BuildHttpPostMsg(h, post));
}

// The resend count and the time-out read go back as read when no item of
// their list fits them, until an item is selected.
TEST(HttpPushPage, AValueNoItemFitsIsSentAsReadUntilAnItemIsSelected) {
  // One camera value feeds both lists. The value 3 fits resend item 3 and time-out item 2, and
  // both lists send 3 back. The value 9 fits neither list, so 9 goes back until item 1 is picked,
  // which then sends resend 1 and time-out 2. The value 0 fits only the resend list, and -1 fits
  // neither; each is still sent unchanged.
  struct Case {
    const char* name;
    int32_t read;       // the camera's value
    int selected;       // the item the operator selected afterwards, -1 none
    int32_t resend;     // the resend count sent for it
    int32_t timeout;    // the time-out sent for it
  } cases[] = {
      {"values the lists show", 3, -1, 3, 3},
      {"no item fits", 9, -1, 9, 9},
      {"no item fits, one picked", 9, 1, 1, 2},
      {"no time-out item for 0", 0, -1, 0, 0},
      {"below every item", -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpPushInput in;
    in.port = L"9003";
    // Read is given the camera's value and the list item it maps to. Its result becomes the
    // selection, and the build sends the kept value whenever the selection is -1.
    in.resendIndex = in.resendRead.Read(c.read, HttpResendIndex(c.read));
    in.timeoutIndex = in.timeoutRead.Read(c.read, HttpTimeoutIndex(c.read));
    // Picking an item replaces the kept value. After this, the build sends the item's own value.
    if (c.selected >= 0) in.resendIndex = in.timeoutIndex = c.selected;
    LPR_NET_HTTP_POST_MSG rec;
    ASSERT_TRUE(BuildHttpPostMsg(in, rec));
    EXPECT_EQ(rec.resendCount, c.resend);
    EXPECT_EQ(rec.timeout, c.timeout);
  }
}

TEST(HttpPushPage, RecordValuesMapToListSelections) {
  struct Case {
    int value, resend, timeout;
  } cases[] = {{-1, -1, -1}, {0, 0, -1}, {1, 1, 0}, {5, 5, 4}, {6, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(HttpResendIndex(c.value), c.resend) << c.value;
    EXPECT_EQ(HttpTimeoutIndex(c.value), c.timeout) << c.value;
  }
  // Item 0 reads 100% and item 9 reads 10%. Index 10 is past the list, so the text is empty.
  EXPECT_EQ(JpegQualityText(0), L"100%");
  EXPECT_EQ(JpegQualityText(9), L"10%");
  EXPECT_EQ(JpegQualityText(10), L"");
}

// ---------------------------------------------------------------- P2P and GA/T 1400

TEST(P2PPage, TextsBeyondTheirLimitsLeaveTheirFieldsEmpty) {
  // As with the other builds, a P2P record is always returned. Each text over its limit is emptied
  // on its own: a user of 30 characters goes, while a password of 29 stays. A server of 125
  // characters stays, while a relay of 126 goes.
  P2PInput in;
  in.enable = true;
  in.user = std::wstring(30, L'u');  // 30: too long
  in.password = std::wstring(29, L'p');
  in.server = std::wstring(125, L's');
  in.relay = std::wstring(126, L'r');
  LPR_P2P_INFO rec = BuildP2PInfo(in);
  EXPECT_EQ(rec.enable, 1);
  EXPECT_STREQ(rec.user, "");
  EXPECT_EQ(std::string(rec.password), std::string(29, 'p'));
  EXPECT_EQ(std::string(rec.server), std::string(125, 's'));
  EXPECT_STREQ(rec.relayServer, "");
}

TEST(Gat1400Page, RecordFromTheControls) {
  Gat1400Input in;
  in.enable = true;
  // The GA/T 1400 port is read by its leading number, so "5060abc" gives 5060. Time-out item 2
  // sends 30 seconds.
  in.port = L"5060abc";
  in.server = L"10.1.1.1";
  in.deviceId = std::wstring(31, L'1');
  in.user = std::wstring(32, L'u');  // too long
  in.password = L"secret";
  in.registerAddress = L"/VIID/System/Register";
  in.keepaliveAddress = std::wstring(128, L'k');  // too long
  in.timeoutIndex = 2;
  LPR_GAT1400_MSG rec;
  ASSERT_TRUE(BuildGat1400Msg(in, rec));
  EXPECT_EQ(rec.enable, 1);
  EXPECT_EQ(rec.port, 5060);
  EXPECT_EQ(rec.timeout, 30);
  EXPECT_STREQ(rec.server, "10.1.1.1");
  EXPECT_EQ(std::string(rec.deviceId), std::string(31, '1'));
  EXPECT_STREQ(rec.user, "");
  EXPECT_STREQ(rec.password, "secret");
  EXPECT_STREQ(rec.registerAddress, "/VIID/System/Register");
  EXPECT_STREQ(rec.keepaliveAddress, "");
  // With no time-out item selected and no value kept, the record carries 0.
  in.timeoutIndex = -1;
  ASSERT_TRUE(BuildGat1400Msg(in, rec));
  EXPECT_EQ(rec.timeout, 0);
  // Even under the leading-number rule, no digits, zero, 65536 and empty still refuse the record.
  for (const wchar_t* bad : {L"abc", L"0", L"65536", L""}) {
    in.port = bad;
    EXPECT_FALSE(BuildGat1400Msg(in, rec)) << testing::PrintToString(std::wstring(bad));
  }
  struct {
    int seconds, index;
  } timeouts[] = {{10, 0}, {50, 4}, {0, -1}, {15, -1}, {60, -1}};
  for (const auto& t : timeouts) EXPECT_EQ(Gat1400TimeoutIndex(t.seconds), t.index) << t.seconds;

  // A time-out read that no item fits goes back as read until one is selected.
  in.port = L"5060";
  struct {
    int32_t read;
    int selected;
    int32_t sent;
  } kept[] = {{30, -1, 30}, {35, -1, 35}, {0, -1, 0}, {35, 1, 20}, {60, 4, 50}};
  for (const auto& k : kept) {
    in.timeoutIndex = in.timeoutRead.Read(k.read, Gat1400TimeoutIndex(k.read));
    if (k.selected >= 0) in.timeoutIndex = k.selected;
    ASSERT_TRUE(BuildGat1400Msg(in, rec));
    EXPECT_EQ(rec.timeout, k.sent) << k.read << " " << k.selected;
  }
}

// ---------------------------------------------------------------- users page

UserRows Rows(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> users) {
  // Row 0 receives only the password "admin123". The given pairs fill rows 1 onward in order, and
  // the remaining rows keep their defaults.
  UserRows rows;
  rows.password[0] = L"admin123";
  int i = 1;
  for (const auto& u : users) {
    rows.name[i] = u.first;
    rows.password[i] = u.second;
    ++i;
  }
  return rows;
}

TEST(UsersPage, SaveChecksAndTheRowANameGoesTo) {
  // The checks run in this order: name length (3 characters refused), password length (4 refused,
  // 5 taken), then confirmation. On success, "admin" lands in row 0, an existing name lands on its
  // own row, and a new name takes the first row whose name is empty, such as row 1 when that row
  // was cleared. With rows 1 to 3 all named, a new name is refused, while an existing name is
  // still replaced. The two-character passwords already in those rows are never checked.
  struct Case {
    UserRows rows;
    const wchar_t *name, *password, *confirm;
    UserSaveError error;
    int row;
  } cases[] = {
      {Rows({}), L"adm", L"12345", L"12345", UserSaveError::NameTooShort, -1},
      {Rows({}), L"admin", L"1234", L"1234", UserSaveError::PasswordTooShort, -1},
      {Rows({}), L"admin", L"12345", L"12346", UserSaveError::Mismatch, -1},
      {Rows({}), L"admin", L"newpass", L"newpass", UserSaveError::None, 0},
      {Rows({{L"alice", L"a1111"}, {L"bobby", L"b1111"}}), L"carol", L"c1111", L"c1111", UserSaveError::None, 3},
      {Rows({{L"alice", L"a1111"}, {L"bobby", L"b1111"}}), L"bobby", L"b2222", L"b2222", UserSaveError::None, 2},
      {Rows({{L"", L""}, {L"bobby", L"b1111"}, {L"carol", L"c1111"}}), L"david", L"d1111", L"d1111",
       UserSaveError::None, 1},
      {Rows({{L"alice", L"a1"}, {L"bobby", L"b1"}, {L"carol", L"c1"}}), L"david", L"d1111", L"d1111",
       UserSaveError::TooManyUsers, -1},
      {Rows({{L"alice", L"a1"}, {L"bobby", L"b1"}, {L"carol", L"c1"}}), L"carol", L"c2222", L"c2222",
       UserSaveError::None, 3},
  };
  for (auto& c : cases) {
    int row = -1;
    UserRows rows = c.rows;
    EXPECT_EQ(PlaceUser(rows, c.name, c.password, c.confirm, row), c.error) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(row, c.row) << testing::PrintToString(std::wstring(c.name));
    if (c.error == UserSaveError::None) {
      EXPECT_EQ(rows.name[row], c.name);
      EXPECT_EQ(rows.password[row], c.password);
    } else {
      // On refusal, row stays -1 and every name is compared, to show that PlaceUser touched
      // nothing.
      for (int i = 0; i < kUserRows; ++i) EXPECT_EQ(rows.name[i], c.rows.name[i]) << "refused: rows unchanged";
    }
  }
}

TEST(UsersPage, RecordKeepsEveryAccountAsReadAndRefusesTextsThatDoNotFit) {
  // Read from a camera whose accounts include short names and a short
  // administrator password: all of them go back as they were.
  LPR_USER_LOAD_INFO read{};
  // The administrator password "adm1" is shorter than a save would accept, and "bob" is a short
  // name. Reading and building must still keep them unchanged, because the build does not apply
  // the save checks.
  std::strcpy(read.adminPassword, "adm1");
  std::strcpy(read.users[0].name, "bob");
  std::strcpy(read.users[0].password, "pw");
  std::strcpy(read.users[2].name, "\xD5\xC5\xC8\xFD");  // GBK "张三"
  std::strcpy(read.users[2].password, "zhang");
  UserRows rows;
  // users[k] fills row k + 1 and row 0 is named "admin". users[1] was left empty, so row 2 is not
  // in use.
  ReadUserRows(read, rows);
  EXPECT_EQ(rows.name[0], L"admin");
  EXPECT_EQ(rows.password[0], L"adm1");
  EXPECT_EQ(rows.name[1], L"bob");
  EXPECT_FALSE(rows.InUse(2));
  EXPECT_EQ(rows.name[3], L"张三");
  LPR_USER_LOAD_INFO sent;
  ASSERT_TRUE(BuildUserLoadInfo(rows, sent));
  // The read record was zero-initialised. The built record must therefore match it in every byte:
  // names, passwords, padding and the bytes after each terminator.
  EXPECT_EQ(std::memcmp(&sent, &read, sizeof(sent)), 0) << "the record goes back byte for byte";

  // A deleted row is sent empty; the others stay.
  rows.name[1].clear();
  // Clearing both texts of row 1 sends users[0] empty. users[2] and the administrator password are
  // left exactly as read.
  rows.password[1].clear();
  ASSERT_TRUE(BuildUserLoadInfo(rows, sent));
  EXPECT_STREQ(sent.users[0].name, "");
  EXPECT_STREQ(sent.users[2].name, "\xD5\xC5\xC8\xFD");
  EXPECT_STREQ(sent.adminPassword, "adm1");

  // A text that does not fit its slot refuses the whole record: 32
  // characters, or 31 characters whose ANSI form needs 62 bytes.
  for (const std::wstring& bad : {std::wstring(32, L'p'), std::wstring(17, L'密')}) {
    // Each bad text is tried twice on a fresh copy: once as the administrator password, and once
    // as a user name beside a valid password. Either one refuses the whole record.
    UserRows r = rows;
    r.password[0] = bad;
    LPR_USER_LOAD_INFO out;
    std::memset(&out, 0x55, sizeof(out));
    EXPECT_FALSE(BuildUserLoadInfo(r, out));
    r = rows;
    r.name[2] = bad;
    r.password[2] = L"valid";
    EXPECT_FALSE(BuildUserLoadInfo(r, out));
  }
  UserRows r = rows;
  r.password[0] = std::wstring(31, L'p');
  EXPECT_TRUE(BuildUserLoadInfo(r, sent)) << "31 characters fit";
  // Sixteen of these characters are accepted while seventeen are refused. The limit is measured in
  // the text's ANSI bytes, not in characters.
  r.password[0] = std::wstring(16, L'密');
  EXPECT_TRUE(BuildUserLoadInfo(r, sent)) << "32 bytes fit with the terminator";
}

TEST(UsersPage, WhoMayEditOrDeleteARow) {
  // Alice is row 1 and bobby is row 2, while rows 0 and 3 are free of other users. "admin" may
  // edit rows 0 to 3. Alice may edit row 0 and her own row but not bobby's, and bobby may not edit
  // alice's. An empty login may edit nothing, and row 4 lies outside the rows.
  UserRows rows = Rows({{L"alice", L"a"}, {L"bobby", L"b"}});
  struct Case {
    const wchar_t* login;
    int row;
    bool allowed;
  } cases[] = {
      {L"admin", 0, true}, {L"admin", 1, true},  {L"admin", 3, true},  {L"alice", 0, true}, {L"alice", 1, true},
      {L"alice", 2, false}, {L"bobby", 1, false}, {L"", 3, false},     {L"alice", 4, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MayEditUserRow(c.login, rows, c.row), c.allowed)
        << testing::PrintToString(std::wstring(c.login)) << " row " << c.row;
}

TEST(UsersPage, WhoMaySaveARow) {
  // Row 3 is free: a new name would go there.
  UserRows rows = Rows({{L"alice", L"a"}, {L"bobby", L"b"}});
  struct Case {
    const wchar_t* login;
    int row;
    bool allowed;
  } cases[] = {
      {L"admin", 0, true},  {L"admin", 1, true},  {L"admin", 3, true},  {L"alice", 1, true},
      {L"bobby", 2, true},  {L"alice", 0, false}, {L"alice", 2, false}, {L"alice", 3, false},
      {L"", 0, false},      {L"", 3, false},      {L"Admin", 1, false}, {L"admin", 4, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaySaveUserRow(c.login, rows, c.row), c.allowed)
        << testing::PrintToString(std::wstring(c.login)) << " row " << c.row;
}

// FollowMaskedEdit rebuilds the hidden text from the field as the edit left it. Characters before
// min(selection start, caret) and the last (shown length − caret) characters must all be masks,
// and they keep the hidden text's prefix and suffix. Whatever lies between is taken as typed.
// Example "typed in the middle": from "abde" with {2,2}, "**c**" and caret 3, it keeps "ab",
// inserts "c" and keeps "de". If the kept parts are not masks or do not fit the hidden text, both
// are emptied.
TEST(UsersPage, MaskedFieldHiddenTextFollowsEveryEdit) {
  // `shown` writes a mask as '*'; `before` is the selection before the
  // edit, `caret` where the edit left the caret.
  struct Case {
    const char* what;
    const wchar_t* hidden;
    EditSelection before;
    const wchar_t* shown;
    size_t caret;
    const wchar_t* after;
  } cases[] = {
      {"first character typed", L"", {0, 0}, L"x", 1, L"x"},
      {"typed at the end", L"abcd", {4, 4}, L"****e", 5, L"abcde"},
      {"typed in the middle", L"abde", {2, 2}, L"**c**", 3, L"abcde"},
      {"Backspace after the third", L"abcde", {3, 3}, L"****", 2, L"abde"},
      {"Delete at the start", L"abcde", {0, 0}, L"****", 0, L"bcde"},
      {"Delete at the end", L"abcde", {5, 5}, L"*****", 5, L"abcde"},
      {"Backspace over 1..4", L"abcde", {1, 4}, L"**", 1, L"ae"},
      {"Delete over 0..2", L"abcde", {0, 2}, L"***", 0, L"cde"},
      {"cut 2..5", L"abcde", {2, 5}, L"**", 2, L"ab"},
      {"1..4 replaced by a typed X", L"abcde", {1, 4}, L"*X*", 2, L"aXe"},
      {"3..4 replaced by a paste", L"abcde", {3, 4}, L"***xy*", 5, L"abcxye"},
      {"paste at the end", L"abcde", {5, 5}, L"*****12", 7, L"abcde12"},
      {"paste over everything", L"abcde", {0, 5}, L"123", 3, L"123"},
      {"paste with a mask in it", L"ab", {1, 1}, L"*p*q*", 4, L"ap\u30FBqb"},
      {"paste of masks only", L"abc", {2, 2}, L"*****", 4, L"ab\u30FB\u30FBc"},
      {"everything deleted", L"abcde", {0, 5}, L"", 0, L""},
      // A paste that begins with the mask: its masks are typed characters too.
      {"paste beginning with a mask", L"ab", {1, 1}, L"**pq*", 4, L"a\u30FBpqb"},
      {"1..4 replaced by a paste beginning with a mask", L"abcde", {1, 4}, L"**X*", 3, L"a\u30FBXe"},
      {"everything replaced by a paste beginning with a mask", L"abcde", {0, 5}, L"*abc", 4, L"\u30FBabc"},
      {"selection given backwards", L"abcde", {4, 1}, L"*X*", 2, L"aXe"},
      // A field that does not fit its hidden text is emptied, with the text.
      {"more taken away than the selection held", L"abcde", {1, 2}, L"**", 1, L""},
      {"a selection beyond the text", L"abcd", {2, 9}, L"**x", 3, L""},
      {"a typed character outside the selection", L"abcde", {4, 5}, L"Z****", 1, L""},
  };
  for (const Case& c : cases) {
    std::wstring shown = c.shown;
    // '*' in the table stands for kPasswordMask. The expected texts show that a mask typed or
    // pasted is stored as U+30FB, the mask itself.
    for (wchar_t& ch : shown)
      if (ch == L'*') ch = kPasswordMask;
    std::wstring hidden = c.hidden;
    const std::wstring field = FollowMaskedEdit(shown, c.before, c.caret, hidden);
    EXPECT_EQ(hidden, c.after) << c.what;
    // The returned field always shows one mask per hidden character, and an empty text when the
    // hidden text is empty.
    EXPECT_EQ(field, std::wstring(hidden.size(), kPasswordMask)) << c.what;
  }
  // Typed one character at a time, as the field reports each change.
  std::wstring hidden, field;
  // Each step appends one letter to the masked field, with the caret before the edit at the end
  // and one place further after it.
  for (wchar_t c : std::wstring(L"abcde"))
    field = FollowMaskedEdit(field + c, EditSelection{field.size(), field.size()}, field.size() + 1, hidden);
  EXPECT_EQ(hidden, L"abcde");
  EXPECT_EQ(field, std::wstring(5, kPasswordMask));
}

// Control characters (Ctrl+Backspace types U+007F; the edit's menu puts in
// direction marks, joiners and the like) never become part of a password,
// however they come; a text set into the field from outside brings no mask
// in as a typed character. The caret stays after what was kept.
TEST(UsersPage, MaskedFieldTakesNoControlCharactersAndNoMasksSetFromOutside) {
  // `shown` writes a mask as '*'.
  struct Case {
    const char* what;
    const wchar_t* hidden;
    EditSelection before;
    const wchar_t* shown;
    size_t caret;
    MaskedInput input;
    const wchar_t* after;
    size_t caretAfter;
  } cases[] = {
      {"Ctrl+Backspace at the end", L"abcde", {5, 5}, L"*****\x7F", 6, MaskedInput::Typed, L"abcde", 5},
      {"Ctrl+Backspace in the middle", L"abcde", {2, 2}, L"**\x7F***", 3, MaskedInput::Typed, L"abcde", 2},
      {"menu: left-to-right mark", L"ab", {1, 1}, L"*\u200E*", 2, MaskedInput::Typed, L"ab", 1},
      {"menu: each of its characters",
       L"",
       {0, 0},
       L"\u200E\u200F\u200D\u200C\u202A\u202B\u202D\u202E\u202C\u206E\u206F\u206B\u206A\u206D\u206C\x1E\x1F",
       17,
       MaskedInput::Typed,
       L"",
       0},
      {"a paste with controls among letters", L"ab", {2, 2}, L"**x\u202Ey\x1Fz", 7, MaskedInput::Typed, L"abxyz", 5},
      {"a selection replaced by a control", L"abcde", {1, 4}, L"*\u200F*", 2, MaskedInput::Typed, L"ae", 1},
      {"a typed mask is a typed character", L"ab", {2, 2}, L"***", 3, MaskedInput::Typed, L"ab\u30FB", 3},
      {"masks set from outside stand for nothing", L"abcde", {0, 5}, L"*****", 5, MaskedInput::TextSet, L"", 0},
      {"masks and letters set from outside", L"abcde", {0, 5}, L"**pq*", 5, MaskedInput::TextSet, L"pq", 2},
      {"a text set from outside", L"abc", {0, 3}, L"xyz12", 5, MaskedInput::TextSet, L"xyz12", 5},
      {"controls set from outside", L"abc", {0, 3}, L"x\x7F*y\u200E", 2, MaskedInput::TextSet, L"xy", 1},
  };
  for (const Case& c : cases) {
    std::wstring shown = c.shown;
    for (wchar_t& ch : shown)
      if (ch == L'*') ch = kPasswordMask;
    const std::wstring after = c.after;
    std::wstring hidden = c.hidden;
    // The caret is seeded with 999, so a call that failed to report a caret would show up in the
    // comparison.
    size_t caret = 999;
    const std::wstring field = FollowMaskedEdit(shown, c.before, c.caret, hidden, c.input, &caret);
    EXPECT_EQ(hidden, after) << c.what;
    EXPECT_EQ(field, std::wstring(hidden.size(), kPasswordMask)) << c.what;
    EXPECT_EQ(caret, c.caretAfter) << c.what;
  }
}

// ---------------------------------------------------------------- control board

TEST(ControlBoard, FrameBFromThePageValues) {
  BoardSettings s;
  s.lightOn = 50;
  s.lightOff = 120;
  uint8_t frame[kFrameBSize];
  // Frame B is 19 bytes: "A5 01 01", "7B 7B", then thirteen values and a check byte. lightOn 50 is
  // 0x32 at byte 9 and lightOff 120 is 0x78 at byte 10. The check byte is the XOR of bytes 5 to
  // 17, here 0x32 ^ 0x78 ^ 0x01 ^ 0x8F = 0xC4.
  EncodeFrameB(s, frame);
  EXPECT_EQ(Bytes(frame, sizeof frame), "A5 01 01 7B 7B 00 00 00 00 32 78 01 00 8F 00 00 00 00 C4");
  // Every switch on flips each bit of its byte.
  s.zeroPlateOpen = s.zeroFeeOpen = s.lightByBrightness = s.loopDetect = s.hideOfflineFee = true;
  s.whitePlateOpen = s.tempOffline = s.tempSpeech = s.monthlyOnlineOpen = s.cancelOfflineFee = true;
  s.lightOn = 0;
  s.lightOff = 255;
  EncodeFrameB(s, frame);
  // Byte 11 goes from 01 to 1E and byte 13 from 8F to 00. Five bits of each byte flip, and some
  // switches are stored inverted. The check becomes 0xFF ^ 0x1E = 0xE1.
  EXPECT_EQ(Bytes(frame, sizeof frame), "A5 01 01 7B 7B 00 00 00 00 00 FF 1E 00 00 00 00 00 00 E1");
}

TEST(ControlBoard, FrameAKeepsTheBitsThePageDoesNotOwn) {
  // Read A reply: header, four values, check byte.
  uint8_t reply[8] = {0xA5, 0x01, 0x01, 0xFF, 0xFE, 0xEF, 0x5A, 0};
  reply[7] = BoardCheckByte(reply + 3, 4);
  BoardFrameA frame;
  BoardSettings s;
  DecodeReadA(reply, frame, s);
  EXPECT_TRUE(s.entrance);
  EXPECT_FALSE(s.innerPark);
  EXPECT_TRUE(s.tempOfflineManual);
  EXPECT_TRUE(s.illegalRecord);
  // The page turns every one of its four switches over.
  s.entrance = false;
  s.innerPark = true;
  s.tempOfflineManual = false;
  s.illegalRecord = false;
  EncodeFrameA(s, frame);
  // The four switches move only bits 0 and 6 of the first value and one bit each of the next two
  // values. So FF becomes BE, FE and EF both become FF, and 5A is untouched. The values sit after
  // "43 43" at bytes 5 to 8.
  const uint8_t check = 0xBE ^ 0xFF ^ 0xFF ^ 0x5A;
  EXPECT_EQ(Bytes(frame.bytes, kFrameASize), "A5 01 01 43 43 BE FF FF 5A " + Bytes(&check, 1));
}

TEST(ControlBoard, FrameBKeepsTheBitsAndBytesThePageDoesNotShow) {
  // Read B reply: header, thirteen values (every bit set), check byte.
  uint8_t reply[17] = {0xA5, 0x01, 0x01};
  std::memset(reply + 3, 0xFF, 13);
  BoardFrameB read;
  BoardSettings s;
  DecodeReadB(reply, read, s);
  uint8_t frame[kFrameBSize];
  // Unchanged, the frame is what the board gave.
  EncodeFrameB(s, read, frame);
  EXPECT_EQ(Bytes(frame, sizeof frame), "A5 01 01 7B 7B FF FF FF FF FF FF FF FF FF FF FF FF FF FF");
  // Every value of the page turned over: only its own bits and bytes change.
  s.zeroPlateOpen = true;
  s.zeroFeeOpen = s.lightByBrightness = s.loopDetect = s.hideOfflineFee = false;
  s.whitePlateOpen = s.tempOffline = s.tempSpeech = s.monthlyOnlineOpen = s.cancelOfflineFee = true;
  s.lightOn = 50;
  s.lightOff = 120;
  EncodeFrameB(s, read, frame);
  const uint8_t check = BoardCheckByte(frame + 5, 13);
  // Only byte 9 (0x32), byte 10 (0x78) and five bits each of bytes 11 and 13 change; FF with its
  // five low bits cleared is E0. Bytes 5 to 8, 12 and 14 to 17, and the other bits of 11 and 13,
  // stay FF.
  EXPECT_EQ(Bytes(frame, sizeof frame), "A5 01 01 7B 7B FF FF FF FF 32 78 E0 FF 70 FF FF FF FF " + Bytes(&check, 1));
}

TEST(ControlBoard, ReadBReplyDecodes) {
  BoardSettings s;
  s.lightOn = 10;
  s.lightOff = 200;
  s.zeroFeeOpen = s.loopDetect = s.tempSpeech = s.cancelOfflineFee = true;
  uint8_t frame[kFrameBSize];
  EncodeFrameB(s, frame);
  // The reply carries the frame's values two bytes earlier.
  uint8_t reply[17] = {0xA5, 0x01, 0x01};
  // Frame B's thirteen values and its check byte, bytes 5 to 18, become reply bytes 3 to 16.
  std::memcpy(reply + 3, frame + 5, 14);
  // As sent, and without its check byte (the decoder reads no further than byte 15).
  for (size_t size : {sizeof reply, kReadBReplyValues}) {
    std::vector<uint8_t> got(reply, reply + size);
    BoardSettings back;
    // Two switches are preset to true even though s left them false. Decoding must clear them, or
    // the re-encoded frame would differ.
    back.zeroPlateOpen = back.whitePlateOpen = true;
    DecodeReadB(got.data(), back);
    EXPECT_EQ(back.lightOn, 10);
    EXPECT_EQ(back.lightOff, 200);
    uint8_t again[kFrameBSize];
    EncodeFrameB(back, again);
    EXPECT_EQ(Bytes(again, sizeof again), Bytes(frame, sizeof frame)) << "every switch read back as written";
  }
}

TEST(ControlBoard, AnswersCountByTheirSenderAndLength) {
  const std::string board = "127.0.0.61";
  using R = BoardRequest;
  // A read A answer needs at least 7 bytes and a read B answer at least 16, so an 8-byte reply
  // does not count for read B. Longer replies count. Write answers count at any length, including
  // zero. Every answer must come from the board's address and from kBoardPort.
  struct Case {
    const char* what;
    R request;
    size_t size;
    const char* from;
    uint16_t port;
    bool counts;
  } cases[] = {
      {"read A exact", R::ReadA, 8, "127.0.0.61", kBoardPort, true},
      {"read A padded", R::ReadA, 20, "127.0.0.61", kBoardPort, true},
      {"read A without check byte", R::ReadA, 7, "127.0.0.61", kBoardPort, true},
      {"read A too short", R::ReadA, 6, "127.0.0.61", kBoardPort, false},
      {"read A empty", R::ReadA, 0, "127.0.0.61", kBoardPort, false},
      {"read A from another address", R::ReadA, 8, "127.0.0.62", kBoardPort, false},
      {"read A from another port", R::ReadA, 8, "127.0.0.61", kBoardPort + 1, false},
      {"read B exact", R::ReadB, 17, "127.0.0.61", kBoardPort, true},
      {"read B padded", R::ReadB, 100, "127.0.0.61", kBoardPort, true},
      {"read B without check byte", R::ReadB, 16, "127.0.0.61", kBoardPort, true},
      {"read B too short", R::ReadB, 15, "127.0.0.61", kBoardPort, false},
      {"read A reply to read B", R::ReadB, 8, "127.0.0.61", kBoardPort, false},
      {"read B from another address", R::ReadB, 17, "127.0.0.62", kBoardPort, false},
      {"write A answered", R::WriteA, 4, "127.0.0.61", kBoardPort, true},
      {"write B empty answer", R::WriteB, 0, "127.0.0.61", kBoardPort, true},
      {"write A from another address", R::WriteA, 4, "127.0.0.62", kBoardPort, false},
      {"write B from another port", R::WriteB, 4, "127.0.0.61", 9802, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBoardAnswer(c.request, c.size, c.from, c.port, board, kBoardPort), c.counts) << c.what;
  // Without a board address nothing is the board's answer.
  EXPECT_FALSE(IsBoardAnswer(R::ReadA, 8, "", kBoardPort, "", kBoardPort));
}

TEST(ControlBoard, BrightnessChecksInThePageOrder) {
  // The checks run in this order: on text, off text, on range, off range, then, only when order is
  // true, that on stays below off. So "5a" with an empty off text reports the on text. Digits too
  // large, as in "99999999999", report a range error rather than a text error. When order is
  // false, 200 and 100 pass.
  struct Case {
    const wchar_t *on, *off;
    bool order;
    BrightnessError error;
  } cases[] = {
      {L"50", L"120", true, BrightnessError::None},
      {L"", L"120", true, BrightnessError::LightOnText},
      {L"5a", L"", true, BrightnessError::LightOnText},
      {L"50", L"", true, BrightnessError::LightOffText},
      {L"50", L"-1", true, BrightnessError::LightOffText},
      {L"256", L"120", true, BrightnessError::LightOnRange},
      {L"99999999999", L"120", true, BrightnessError::LightOnRange},
      {L"50", L"300", true, BrightnessError::LightOffRange},
      {L"100", L"100", true, BrightnessError::Order},
      {L"100", L"100", false, BrightnessError::None},
      {L"200", L"100", false, BrightnessError::None},
  };
  for (const auto& c : cases) {
    int on = -1, off = -1;
    EXPECT_EQ(CheckBrightness(c.on, c.off, c.order, on, off), c.error)
        << testing::PrintToString(std::wstring(c.on)) << " " << testing::PrintToString(std::wstring(c.off));
    if (c.error == BrightnessError::None) {
      // On success, both outputs carry the parsed numbers; they are compared here with std::stoi
      // of the same texts.
      EXPECT_EQ(on, std::stoi(c.on));
      EXPECT_EQ(off, std::stoi(c.off));
    }
  }
}

// ---------------------------------------------------------------- picture browser

TEST(PictureBrowser, CameraPathsOfEachLevel) {
  // A single level is sent bare, while two or more levels are joined by '/' and end with '/'. A
  // picture path ends at its file name without a slash.
  EXPECT_EQ(FolderRequestPath({L"A"}), L"A");
  EXPECT_EQ(FolderRequestPath({L"A", L"B"}), L"A/B/");
  EXPECT_EQ(FolderRequestPath({L"A", L"B", L"C"}), L"A/B/C/");
  EXPECT_EQ(PictureRequestPath({L"A", L"B", L"P.jpg"}), L"A/B/P.jpg");
  EXPECT_EQ(PictureRequestPath({L"A", L"P.jpg"}), L"A/P.jpg") << "never the root's label";
  // The limit counts ANSI bytes: 127 ASCII characters fit, while 128 do not, and neither do 64
  // two-byte characters.
  EXPECT_TRUE(FitsRequestField(std::wstring(127, L'a')));
  EXPECT_FALSE(FitsRequestField(std::wstring(128, L'a')));
  EXPECT_FALSE(FitsRequestField(std::wstring(64, L'图'))) << "128 bytes in ANSI";
  struct {
    const wchar_t* text;
    bool picture;
  } items[] = {{L"a.jpg", true}, {L".jpg", false}, {L"x.jpg.tmp", true}, {L"20261212", false}, {L"a.JPG", false}};
  for (const auto& i : items) EXPECT_EQ(IsPictureItem(i.text), i.picture) << testing::PrintToString(std::wstring(i.text));
}

TEST(PictureBrowser, HostileNamesNeverBecomeLocalFiles) {
  // Refused names cover several cases: empty or dot-only names, path separators and parent steps,
  // a drive prefix or stream colon, and reserved device names in any case, even with an extension
  // or a space before it. Trailing dots or spaces, control characters, and the characters Windows
  // forbids in file names are refused too.
  const wchar_t* refused[] = {L"",         L".",         L"..",       L"../x.jpg", L"..\\x.jpg", L"a/b.jpg",
                              L"a\\b.jpg", L"C:x.jpg",   L"x.jpg:ads", L"CON",      L"con.jpg",   L"Lpt1.tar",
                              L"nul .jpg", L"COM9",      L"x.jpg.",   L"x.jpg ",   L"a\tb.jpg",  L"a?.jpg",
                              L"a*.jpg",   L"a<b>.jpg",  L"a|b.jpg",  L"a\"b.jpg"};
  for (const wchar_t* name : refused) EXPECT_FALSE(IsSafeLocalName(name)) << testing::PrintToString(std::wstring(name));
  // "..a.jpg", "COM10.jpg" and "console.jpg" pass. A device name is refused only when it is the
  // whole stem, and COM counts only to 9.
  const wchar_t* accepted[] = {L"a.jpg", L"20261212", L"..a.jpg", L"COM10.jpg", L"console.jpg", L"京A12345.jpg", L"a b.jpg"};
  for (const wchar_t* name : accepted) EXPECT_TRUE(IsSafeLocalName(name)) << testing::PrintToString(std::wstring(name));
}

TEST(PictureBrowser, ExistingFilesAreNotReplaced) {
  // Taken paths are given through the exists callback, so no file system is touched.
  std::set<std::wstring> files = {L"d\\a.jpg", L"d\\a(1).jpg", L"d\\night.tar", L"d\\noext"};
  auto exists = [&](const std::wstring& p) { return files.count(p) != 0; };
  EXPECT_EQ(FreeLocalPath(L"d\\", L"b.jpg", exists), L"d\\b.jpg");
  // "(n)" goes before the last extension, counting from 1 and skipping taken numbers: a(1) is
  // taken, so a(2) is used. A name without an extension gets the suffix at its end.
  EXPECT_EQ(FreeLocalPath(L"d\\", L"a.jpg", exists), L"d\\a(2).jpg");
  EXPECT_EQ(FreeLocalPath(L"d\\", L"night.tar", exists), L"d\\night(1).tar");
  EXPECT_EQ(FreeLocalPath(L"d\\", L"noext", exists), L"d\\noext(1)");
  // When every candidate is taken, the result is an empty path rather than one that would replace
  // a file.
  EXPECT_EQ(FreeLocalPath(L"d\\", L"full.jpg", [](const std::wstring&) { return true; }), L"");
}

}  // namespace
