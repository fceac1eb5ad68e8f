// The rules of the configuration pages that need no window: the record
// fields a save fills from the controls (bounded, terminated, cut at whole
// characters), the camera texts a load shows, and the input that the
// network and 4G pages refuse before sending. Built natively (iconv GBK)
// and for Windows (code page 936 under Wine).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "InsightRules.h"
#include "MaintainRules.h"
#include "NetPageRules.h"
#include "TextHelpers.h"

namespace {

TEST(FieldText, CameraTextsAreReadWithinTheirFieldAndShownEmptyWhenTooLong) {
  struct Case {
    std::string bytes;  // the field's bytes (padded with zeros to `size`)
    size_t size;
    size_t maxChars;
    const wchar_t* expect;
  } cases[] = {
      {"192.168.1.10", 16, 23, L"192.168.1.10"},
      {"1234567890123456", 16, 23, L"1234567890123456"},  // fills the field: no terminator, read to its end
      {"1234567890123456", 16, 15, L""},                 // more characters than the page shows
      {"\xBE\xA9\x41", 8, 2, L"京A"},                    // characters, not bytes, count
      {"\xBE\xA9\x41", 8, 1, L""},
      {"", 4, 5, L""},
  };
  for (const auto& c : cases) {
    // On the heap at its exact size, so that a read past it is seen.
    std::unique_ptr<char[]> field(new char[c.size]);
    std::memset(field.get(), 0, c.size);
    std::memcpy(field.get(), c.bytes.data(), std::min(c.size, c.bytes.size()));
    EXPECT_EQ(FieldToWide(field.get(), c.size, c.maxChars), c.expect) << c.bytes;
  }
}

TEST(FieldText, SavedTextsFitTheirFieldAtWholeCharactersAndAreTerminated) {
  struct Case {
    const wchar_t* text;
    size_t maxChars;
    bool whole;
    std::string expect;
  } cases[] = {
      {L"abc", 15, true, "abc"},
      {L"123456789012345", 15, true, "123456789012345"},  // 15 characters in 16 bytes
      {L"1234567890123456", 15, false, ""},               // too many characters: field left empty
      {L"1234567890123456", 20, false, "123456789012345"},  // allowed, but cut to the field
      // Eight characters need 16 bytes: seven whole ones fit, never half of the eighth.
      {L"京京京京京京京京", 15, false, "\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9"},
      {L"京京京京京京京A", 15, true, "\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9" "A"},
      {L"", 15, true, ""},
      // A character without a GBK form leaves the field empty: not cut
      // before it, nor a stand-in or a look-alike in its place.
      {L"ab³cd", 15, false, ""},
      {L"user😀", 15, false, ""},
      {L"京A?", 15, true, "\xBE\xA9" "A?"},
  };
  for (const auto& c : cases) {
    char field[18];
    std::memset(field, 0x7F, sizeof(field));
    EXPECT_EQ(WideToField(field, 16, c.text, c.maxChars), c.whole) << c.expect;
    EXPECT_EQ(std::string(field), c.expect);
    EXPECT_EQ(field[15], '\0') << "terminated within the field";
    EXPECT_EQ(field[16], 0x7F) << "nothing written past the field";
    // The rest of the field is zero.
    for (size_t i = c.expect.size(); i < 16; ++i) EXPECT_EQ(field[i], '\0');
  }
}

TEST(NetworkPage, PortRange) {
  struct Case {
    int port;
    bool ok;
  } cases[] = {{0, false}, {1, true}, {80, true}, {65535, true}, {65536, false}, {70000, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(IsPortInRange(c.port), c.ok) << c.port;
}

TEST(NetworkPage, RecordFromTheControlsAndTheUnchangedTest) {
  NetPageInput in;
  in.dhcp = 1;
  in.ip = L"192.168.1.10";
  in.mask = L"255.255.255.0";
  in.gateway = L"192.168.1.1";
  in.dns = L"8.8.8.8";
  in.port = 8080;
  LPR_NET_CONFIG rec = BuildNetConfig(in);
  EXPECT_EQ(rec.dhcp, 1);
  EXPECT_STREQ(rec.ip, "192.168.1.10");
  EXPECT_STREQ(rec.mask, "255.255.255.0");
  EXPECT_STREQ(rec.gateway, "192.168.1.1");
  EXPECT_STREQ(rec.dns, "8.8.8.8");
  EXPECT_EQ(rec.port, 8080);
  EXPECT_EQ(rec.unused[0], 0);
  EXPECT_EQ(rec.unused[1], 0);
  EXPECT_TRUE(SameNetSettings(rec, BuildNetConfig(in)));

  // Each field on its own makes a change.
  auto changed = [&](void (*edit)(NetPageInput&)) {
    NetPageInput other = in;
    edit(other);
    return !SameNetSettings(rec, BuildNetConfig(other));
  };
  EXPECT_TRUE(changed([](NetPageInput& i) { i.dhcp = 0; }));
  EXPECT_TRUE(changed([](NetPageInput& i) { i.ip = L"192.168.1.11"; }));
  EXPECT_TRUE(changed([](NetPageInput& i) { i.mask = L"255.255.0.0"; }));
  EXPECT_TRUE(changed([](NetPageInput& i) { i.gateway = L"192.168.1.2"; }));
  EXPECT_TRUE(changed([](NetPageInput& i) { i.dns = L"8.8.4.4"; }));
  EXPECT_TRUE(changed([](NetPageInput& i) { i.port = 8081; }));

  // Bytes after a text's terminator (as a camera may leave them) are no part
  // of the text: a record read with them equals the one rebuilt from the
  // controls, in each of the four fields.
  struct Tail {
    const char* what;
    char (LPR_NET_CONFIG::*field)[16];
  } tails[] = {{"ip", &LPR_NET_CONFIG::ip},
               {"mask", &LPR_NET_CONFIG::mask},
               {"gateway", &LPR_NET_CONFIG::gateway},
               {"dns", &LPR_NET_CONFIG::dns}};
  for (const Tail& t : tails) {
    LPR_NET_CONFIG read = rec;
    char* text = read.*t.field;
    const size_t n = std::strlen(text);
    for (size_t i = n + 1; i < 16; ++i) text[i] = 'x';
    EXPECT_TRUE(SameNetSettings(read, rec)) << t.what;
    EXPECT_TRUE(SameNetSettings(rec, read)) << t.what;
    // A text that differs before its terminator is a change.
    text[n] = 'x';
    EXPECT_FALSE(SameNetSettings(read, rec)) << t.what;
    // A full 16-byte field without a terminator compares as 16 bytes.
    std::memset(text, '7', 16);
    LPR_NET_CONFIG same = read;
    EXPECT_TRUE(SameNetSettings(read, same)) << t.what;
    (same.*t.field)[15] = '8';
    EXPECT_FALSE(SameNetSettings(read, same)) << t.what;
  }

  // No DHCP selection counts as "禁用".
  in.dhcp = -1;
  EXPECT_EQ(BuildNetConfig(in).dhcp, 0);
}

TEST(NetworkPage, ReloginAddressWithAndWithoutDhcp) {
  NetPageInput in;
  in.ip = L"10.0.0.5";
  in.dhcp = 0;
  EXPECT_EQ(ReloginAddress(in, L"127.0.90.5"), L"10.0.0.5");
  // With DHCP the address field is stale: the camera's new address is not
  // known, the running connection's is kept.
  in.dhcp = 1;
  EXPECT_EQ(ReloginAddress(in, L"127.0.90.5"), L"127.0.90.5");
}

TEST(ModemPage, CredentialLimitsAndFields) {
  const std::wstring w15(15, L'u'), w16(16, L'u'), w20(20, L'u');
  struct Case {
    bool useDefault;
    std::wstring user, password;
    ModemInputError error;
    std::string user_field, password_field;
  } cases[] = {
      {false, w15, L"secret", ModemInputError::None, std::string(15, 'u'), "secret"},
      {false, w16, L"secret", ModemInputError::UserTooLong, "", ""},
      {false, L"user", w16, ModemInputError::PasswordTooLong, "", ""},
      {false, w16, w16, ModemInputError::UserTooLong, "", ""},  // the user name is checked first
      // With the default login nothing is refused; a text too long leaves its field empty.
      {true, w20, L"pw", ModemInputError::None, "", "pw"},
      {true, w15, w20, ModemInputError::None, std::string(15, 'u'), ""},
      // Fifteen characters of two bytes each are cut to the field.
      {false, std::wstring(15, L'京'), L"", ModemInputError::None,
       std::string("\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9\xBE\xA9"), ""},
  };
  for (const auto& c : cases) {
    ModemPageInput in;
    in.start = true;
    in.useDefaultLogin = c.useDefault;
    in.user = c.user;
    in.password = c.password;
    LPR_4G_MSG rec;
    std::memset(&rec, 0x55, sizeof(rec));
    EXPECT_EQ(BuildModemMsg(in, rec), c.error) << c.user_field;
    if (c.error != ModemInputError::None) continue;
    EXPECT_EQ(std::string(rec.user, strnlen(rec.user, sizeof(rec.user))), c.user_field);
    EXPECT_EQ(std::string(rec.password, strnlen(rec.password, sizeof(rec.password))), c.password_field);
    EXPECT_EQ(rec.user[15], '\0');
    EXPECT_EQ(rec.useDefaultLogin, c.useDefault ? 1 : 0);
  }
}

TEST(ModemPage, SwitchesTypeAndTheReadOnlyFields) {
  ModemPageInput in;
  in.start = false;
  in.defaultAsyncmap = true;
  in.autoConnect = true;
  in.useDefaultLogin = true;
  in.type = std::wstring(30, L't');
  LPR_4G_MSG rec;
  std::memset(&rec, 0x55, sizeof(rec));
  ASSERT_EQ(BuildModemMsg(in, rec), ModemInputError::None);
  EXPECT_EQ(rec.start, 0);
  EXPECT_EQ(rec.defaultAsyncmap, 1);
  EXPECT_EQ(rec.autoConnect, 1);
  EXPECT_EQ(std::string(rec.type), std::string(30, 't'));
  // State and address are the camera's: sent as zero.
  EXPECT_EQ(rec.connected, 0);
  for (char c : rec.ip) EXPECT_EQ(c, '\0');
  // A type text of 31 characters leaves its field empty.
  in.type = std::wstring(31, L't');
  ASSERT_EQ(BuildModemMsg(in, rec), ModemInputError::None);
  EXPECT_EQ(rec.type[0], '\0');

  EXPECT_STREQ(ModemStateText(1), L"连接成功");
  EXPECT_STREQ(ModemStateText(0), L"未连接");
  EXPECT_STREQ(ModemStateText(2), L"未连接");
}

TEST(RecognitionPage, TriggerModeBothWays) {
  struct Read {
    int32_t mode;
    bool known, line, loop;
  } reads[] = {{0, true, false, true},  {1, true, false, true}, {2, true, false, true}, {3, true, true, false},
               {4, true, true, true},   {5, false, false, false}, {-1, false, false, false}};
  for (const auto& r : reads) {
    TriggerSources s{true, false};  // a state that an unknown mode must leave
    EXPECT_EQ(TriggerSourcesOf(r.mode, s), r.known) << r.mode;
    if (!r.known) {
      EXPECT_TRUE(s.virtualLine && !s.groundLoop) << r.mode;
      continue;
    }
    EXPECT_EQ(s.virtualLine, r.line) << r.mode;
    EXPECT_EQ(s.groundLoop, r.loop) << r.mode;
  }
  struct Send {
    bool line, loop;
    int32_t mode;
    bool lineAfter;
  } sends[] = {{true, true, 4, true}, {false, true, 2, false}, {true, false, 3, true}, {false, false, 3, true}};
  for (const auto& c : sends) {
    TriggerSources s{c.line, c.loop};
    EXPECT_EQ(TriggerModeOf(s), c.mode) << c.line << c.loop;
    EXPECT_EQ(s.virtualLine, c.lineAfter) << "with neither checked the line is checked";
  }
}

TEST(RecognitionPage, FakePlateModeBothWays) {
  struct Case {
    bool enabled, alarm, filter;
    int32_t mode;
  } sends[] = {{false, true, false, 0}, {false, false, true, 0}, {true, true, false, 1},
               {true, false, true, 2},  {true, false, false, 0}, {true, true, true, 0}};
  for (const auto& c : sends)
    EXPECT_EQ(FakePlateModeOf(FakePlateChoice{c.enabled, c.alarm, c.filter}), c.mode)
        << c.enabled << c.alarm << c.filter;
  FakePlateChoice read;
  ASSERT_TRUE(FakePlateChoiceOf(3, read));
  EXPECT_TRUE(read.enabled && read.filter && !read.alarm);
  ASSERT_TRUE(FakePlateChoiceOf(0, read));
  EXPECT_TRUE(!read.enabled && read.alarm);
  read = FakePlateChoice{true, false, true};
  EXPECT_FALSE(FakePlateChoiceOf(7, read));
  EXPECT_TRUE(read.enabled && read.filter) << "an unknown mode leaves the controls";
}

TEST(RecognitionPage, PlateKindBitSets) {
  bool all[kPlateKindCount];
  PlateKindChecks(0xFFFu, all);
  EXPECT_EQ(PlateKindBits(all), 0xFFFu);
  PlateKindChecks(0xF000u, all);  // bits above the twelve boxes are not shown
  EXPECT_EQ(PlateKindBits(all), 0u);
  bool some[kPlateKindCount] = {};
  some[0] = some[7] = some[10] = true;  // 蓝牌, 港牌, 新能源
  EXPECT_EQ(PlateKindBits(some), 0x1u | 0x80u | 0x400u);
  EXPECT_STREQ(kPlateKindLabels[10], L"新能源");

  bool legacy[kLegacyPlateKindCount];
  for (bool& b : legacy) b = true;
  EXPECT_EQ(LegacyPlateKindBits(legacy), 0x2u | 0x4u | 0x8u | 0x10u | 0x40u | 0x100u | 0x400u | 0x800u | 0x1000u);
  // Bits 0, 5, 7 and 9 have no legacy box.
  LegacyPlateKindChecks(0x1u | 0x20u | 0x80u | 0x200u, legacy);
  for (bool b : legacy) EXPECT_FALSE(b);
  LegacyPlateKindChecks(0x1000u, legacy);
  EXPECT_TRUE(legacy[8]);
  EXPECT_EQ(LegacyPlateKindBits(legacy), 0x1000u);
}

// The bits without a box of either set go back as read; the boxes give
// theirs as they show them.
TEST(RecognitionPage, PlateKindBitsWithoutABoxGoBackAsRead) {
  bool none[kPlateKindCount] = {};
  bool some[kPlateKindCount] = {};
  some[1] = some[11] = true;  // 黄牌, 应急
  bool legacyNone[kLegacyPlateKindCount] = {};
  bool legacySome[kLegacyPlateKindCount] = {};
  legacySome[0] = legacySome[8] = true;  // bits 1 and 12
  struct Case {
    uint32_t read;
    uint32_t current, currentNone;  // sent with `some` checked, with none checked
    uint32_t legacy, legacyNone;    // sent with `legacySome` checked, with none checked
  } cases[] = {
      {0u, 0x802u, 0u, 0x1002u, 0u},
      {0xFFFFFFFFu, 0xFFFFF802u, 0xFFFFF000u, 0xFFFFF2A3u, 0xFFFFE2A1u},
      {0x00FFF000u | 0x5u, 0x00FFF802u, 0x00FFF000u, 0x00FFF003u, 0x00FFE001u},
      {0x80000000u | 0x2A1u, 0x80000802u, 0x80000000u, 0x800012A3u, 0x800002A1u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlateKindBits(some, c.read), c.current) << std::hex << c.read;
    EXPECT_EQ(PlateKindBits(none, c.read), c.currentNone) << std::hex << c.read;
    EXPECT_EQ(LegacyPlateKindBits(legacySome, c.read), c.legacy) << std::hex << c.read;
    EXPECT_EQ(LegacyPlateKindBits(legacyNone, c.read), c.legacyNone) << std::hex << c.read;
  }
  // Read and shown back unchanged, every set goes back as it came.
  for (uint32_t read : {0u, 0x405u, 0xFFFFFFFFu, 0x12345678u, 0xDEAD0A5Fu}) {
    bool shown[kPlateKindCount];
    PlateKindChecks(read, shown);
    EXPECT_EQ(PlateKindBits(shown, read), read) << std::hex << read;
    bool legacyShown[kLegacyPlateKindCount];
    LegacyPlateKindChecks(read, legacyShown);
    EXPECT_EQ(LegacyPlateKindBits(legacyShown, read), read) << std::hex << read;
  }
  EXPECT_EQ(MergeShownBits(0xF0F0u, 0x0FFFu, 0x00FFu), 0xF0FFu);
}

TEST(RecognitionPage, ProvinceTextOfOlderCamerasIsSplitByPairs) {
  // "京津冀" in GBK, then an odd byte before the end of the field.
  char field[8] = {'\xBE', '\xA9', '\xBD', '\xF2', '\xBC', '\xBD', 'x', '\0'};
  std::vector<std::wstring> list = SplitProvinceText(field, sizeof(field));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], L"京");
  EXPECT_EQ(list[2], L"冀");
  // A field without its terminator is read to its end only.
  char full[4] = {'\xBE', '\xA9', '\xBD', '\xF2'};
  list = SplitProvinceText(full, sizeof(full));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], L"津");
  EXPECT_TRUE(SplitProvinceText("", 1).empty());
  EXPECT_EQ(kPresetProvinces[30], std::wstring(L"新"));
}

// A province another list holds is refused: the list goes back to the
// item it showed before, never to one nobody chose.
TEST(RecognitionPage, PresetProvincesStayDifferent) {
  struct Case {
    int sel[3];
    int changed;
    int before;
    int result;
  } cases[] = {
      {{5, 6, 7}, 0, 2, 5},    // no clash
      {{6, 6, 7}, 0, 4, 4},    // clash with the second list: back to what it showed
      {{0, 1, 1}, 2, 9, 9},    // clash with the second list, from the third
      {{1, 0, 0}, 2, 2, 2},    // clash with the second list: back to 2, not the lowest free index
      {{0, 1, 0}, 2, 29, 29},  // clash with the first list
      {{6, 6, 7}, 0, -1, -1},  // a list that showed no item shows none again
      {{3, 3, 5}, 0, 3, 3},    // the camera's own pair, the item shown chosen again: kept
      {{3, 3, 3}, 2, 5, 5},    // a clash with that pair: back to what it showed
      {{-1, -1, 5}, 0, -1, -1},  // no item: nothing chosen, no clash
      {{30, -1, -1}, 0, -1, 30},  // lists showing no item hold no province
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProvinceAfterChoice(c.sel, c.changed, c.before), c.result)
        << c.sel[0] << "," << c.sel[1] << "," << c.sel[2] << " list " << c.changed << " before " << c.before;
}

TEST(RecognitionPage, TriggerRuleNumbersAreCheckedBeforeAnythingIsSent) {
  struct Case {
    const wchar_t *minText, *maxText, *interval;
    TriggerRuleCheck::Field field;
    const wchar_t* messageStart;  // "" = passes
  } cases[] = {
      {L"80", L"400", L"1", TriggerRuleCheck::None, L""},
      {L"100", L"200", L"120", TriggerRuleCheck::None, L""},
      {L"80", L"1000", L"15", TriggerRuleCheck::MaxWidth, L"请输入一个80到400的整数！"},
      {L"0080", L"200", L"15", TriggerRuleCheck::MinWidth, L"请输入一个80到400的整数！"},
      {L"80", L"200", L"0120", TriggerRuleCheck::Interval, L"请输入一个10到120的整数！"},
      {L"8a", L"200", L"15", TriggerRuleCheck::None, L"请输入一个正整数！"},
      {L"79", L"200", L"15", TriggerRuleCheck::MinWidth, L"设置失败！\r\n\r\n最小车牌宽度范围80-100"},
      {L"101", L"200", L"15", TriggerRuleCheck::MinWidth, L"设置失败！\r\n\r\n最小车牌宽度范围80-100"},
      {L"80", L"199", L"15", TriggerRuleCheck::MaxWidth, L"设置失败！\r\n\r\n最大车牌宽度范围200-400"},
      {L"80", L"401", L"15", TriggerRuleCheck::MaxWidth, L"设置失败！\r\n\r\n最大车牌宽度范围200-400"},
      {L"80", L"200", L"0", TriggerRuleCheck::Interval, L"设置失败！\r\n\r\n相同车牌触发时间间隔1-120"},
      {L"80", L"200", L"121", TriggerRuleCheck::Interval, L"设置失败！\r\n\r\n相同车牌触发时间间隔1-120"},
      {L"", L"200", L"15", TriggerRuleCheck::MinWidth, L"设置失败！"},
  };
  for (const auto& c : cases) {
    TriggerRuleCheck r = CheckTriggerRule(c.minText, c.maxText, c.interval);
    const std::wstring start = c.messageStart;
    EXPECT_EQ(r.message.compare(0, start.size(), start), 0) << c.minText << " " << c.maxText << " " << c.interval;
    EXPECT_EQ(r.message.empty(), start.empty());
    EXPECT_EQ(r.field, c.field);
  }
  // Only what the operator typed is checked: the camera's own numbers,
  // outside the ranges, pass as they are.
  const bool onlyMinimum[3] = {true, false, false}, none[3] = {false, false, false};
  EXPECT_EQ(CheckTriggerRule(L"90", L"1000", L"0", onlyMinimum).field, TriggerRuleCheck::None);
  EXPECT_EQ(CheckTriggerRule(L"90", L"1000", L"0", onlyMinimum).minWidth, 90);
  EXPECT_EQ(CheckTriggerRule(L"79", L"1000", L"0", onlyMinimum).field, TriggerRuleCheck::MinWidth);
  EXPECT_TRUE(CheckTriggerRule(L"8a", L"4000", L"121", none).message.empty());
  TriggerRuleCheck ok = CheckTriggerRule(L"90", L"300", L"15");
  EXPECT_EQ(ok.minWidth, 90);
  EXPECT_EQ(ok.maxWidth, 300);
  EXPECT_EQ(ok.interval, 15);
}

TEST(MaintenancePage, UpgradeResultMessages) {
  EXPECT_EQ(UpgradeResultMessage(-1), L"升级失败！\r\n\r\n请检查网络并重试！\r\n\r\n");
  EXPECT_EQ(UpgradeResultMessage(0), L"");
  EXPECT_EQ(UpgradeResultMessage(1), L"升级失败！\r\n\r\n系统繁忙, 不能升级, 请重试！\r\n\r\n");
  EXPECT_EQ(UpgradeResultMessage(6), L"升级失败！\r\n\r\n升级文件大小不能超过30MB！\r\n\r\n");
  EXPECT_EQ(UpgradeResultMessage(10), L"升级失败！\r\n\r\n安装文件版本过低，低于现在使用的版本!\r\n\r\n");
  EXPECT_EQ(UpgradeResultMessage(11), L"升级失败！");
  EXPECT_EQ(UpgradeResultMessage(12), L"");
  EXPECT_EQ(UpgradeResultMessage(13), L"");
}

TEST(MaintenancePage, ExportFileNamesAreZeroPaddedAndCannotCollide) {
  std::tm a{};
  a.tm_year = 2026 - 1900;
  a.tm_mon = 0;
  a.tm_mday = 12;
  a.tm_hour = 3;
  a.tm_min = 4;
  a.tm_sec = 5;
  EXPECT_EQ(ExportFileName(a), L"20260112030405.xml");
  // Without padding, 1 Dec 12:34:05 and 11 Dec 2:34:05 would both give
  // "2026121123405"; padded they differ.
  std::tm b{}, c{};
  b.tm_year = c.tm_year = 2026 - 1900;
  b.tm_mon = c.tm_mon = 11;
  b.tm_mday = 1;
  b.tm_hour = 12;
  c.tm_mday = 11;
  c.tm_hour = 2;
  b.tm_min = c.tm_min = 34;
  b.tm_sec = c.tm_sec = 5;
  EXPECT_NE(ExportFileName(b), ExportFileName(c));
  EXPECT_EQ(ExportFilePath(L"D:\\cfg", b), L"D:\\cfg\\20261201123405.xml");
}

TEST(MaintenancePage, ConfigFilePathsThatDoNotFitAreRefused) {
  std::string ansi;
  EXPECT_TRUE(ConfigFilePath(L"C:\\a.xml", ansi));
  EXPECT_EQ(ansi, "C:\\a.xml");
  EXPECT_TRUE(ConfigFilePath(std::wstring(127, L'a'), ansi));
  EXPECT_EQ(ansi.size(), 127u);
  EXPECT_FALSE(ConfigFilePath(std::wstring(128, L'a'), ansi));
  EXPECT_FALSE(ConfigFilePath(std::wstring(64, L'京'), ansi)) << "128 bytes in the ANSI code page";
  EXPECT_TRUE(ConfigFilePath(std::wstring(63, L'京'), ansi));
  EXPECT_FALSE(ConfigFilePath(L"", ansi));
}

TEST(MaintenancePage, UpgradeRouteByModelSizeAndFileName) {
  struct Case {
    const char* model;
    const wchar_t* path;
    uint64_t size;
    UpgradeRoute route;
  } cases[] = {
      // The ISP boundary of "R9040D": below it any file is an ISP image.
      {"R9040D", L"C:\\isp.bin", 2465791, UpgradeRoute::Isp},
      {"R9040D", L"C:\\fw.img", 2465792, UpgradeRoute::Ordinary},
      {"R9040D", L"C:\\fw.bin", 2465792, UpgradeRoute::WrongFile},
      {"R9040A", L"C:\\fw.img", 100, UpgradeRoute::WrongFile},
      {"R9040A", L"C:\\fw.bin", 100, UpgradeRoute::Ordinary},
      {"R9040", L"C:\\fw.bin.old", 100, UpgradeRoute::Ordinary},  // ".bin" anywhere in the path
      {"R9060D", L"C:\\fw.apk", 100, UpgradeRoute::WrongFile},
      {"R9040MD", L"C:\\fw.bin", 100, UpgradeRoute::Ordinary},
      {"KP330", L"C:\\anything.zip", 100, UpgradeRoute::Ordinary},
      {"r9040d", L"C:\\fw.bin", 100, UpgradeRoute::Ordinary},  // model names are case-sensitive
  };
  for (const Case& c : cases)
    EXPECT_EQ(RouteUpgrade(c.model, c.path, c.size), c.route) << c.model << " " << c.size;
}

TEST(MaintenancePage, FirmwarePathsThatDoNotFitAreNotKept) {
  std::string ansi;
  EXPECT_TRUE(FirmwareFilePath(std::wstring(255, L'a'), ansi));
  EXPECT_EQ(ansi.size(), 255u);
  EXPECT_FALSE(FirmwareFilePath(std::wstring(256, L'a'), ansi));
  EXPECT_FALSE(FirmwareFilePath(L"", ansi));
}

TEST(MaintenancePage, ModelAndMacDisplay) {
  EXPECT_EQ(ShownModel(L"R9060D"), L"R9040MD");
  EXPECT_EQ(ShownModel(L"R9040A"), L"R9040A");
  EXPECT_EQ(MaskedMac(L"00:11:22:33:44:55"), L"00:FF:22:33:44:FF");
  EXPECT_EQ(MaskedMac(L"00:11:22:33:44:5"), L"00:FF:22:33:44:F") << "only the positions the text has";
  EXPECT_EQ(MaskedMac(L"001"), L"001");
  EXPECT_EQ(MaskedMac(L""), L"");
}

TEST(MaintenancePage, MacRevealNeedsTheFourLabelsInOrder) {
  using L = MacRevealSequence;
  struct Case {
    std::vector<L::Label> clicks;  // before the MAC label
    bool reveal;
  } cases[] = {
      {{L::Model, L::Hardware, L::Software, L::Algorithm}, true},
      {{L::Software, L::Model, L::Hardware, L::Software, L::Algorithm}, true},  // a wrong start is forgiven
      {{L::Model, L::Hardware, L::Algorithm, L::Software}, false},
      {{L::Model, L::Hardware, L::Software}, false},
      {{L::Model, L::Hardware, L::Hardware, L::Software, L::Algorithm}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    MacRevealSequence seq;
    for (L::Label l : c.clicks) EXPECT_FALSE(seq.Click(l));
    EXPECT_EQ(seq.Click(L::Mac), c.reveal) << c.clicks.size();
    EXPECT_FALSE(seq.Click(L::Mac)) << "the sequence is spent";
  }
}

}  // namespace
