// The rules of the time, camera mode and storage pages: the clock texts,
// the NTP interval both ways, the bounded NTP server, the master/slave
// record and the address the page shows, the card texts and the day folders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DevicePageRules.h"

namespace {

LPR_DEV_DATE_TIME Clock(int y, int mo, int d, int h, int mi, int s) { return LPR_DEV_DATE_TIME{y, mo, d, h, mi, s}; }

TEST(TimePageRules, ClockTextsShowOnlyValuesThatFitTheirFormat) {
  struct Case {
    LPR_DEV_DATE_TIME value;
    const wchar_t* date;
    const wchar_t* time;
  } cases[] = {
      {Clock(2026, 1, 2, 3, 4, 5), L"2026-01-02", L"03:04:05"},
      {Clock(2038, 12, 31, 23, 59, 59), L"2038-12-31", L"23:59:59"},
      {Clock(999, 7, 9, 0, 0, 0), L"0999-07-09", L"00:00:00"},
      {Clock(10000, 1, 1, 12, 0, 0), L"", L"12:00:00"},  // a year of five digits
      {Clock(2026, 13, 1, 24, 0, 0), L"", L""},
      {Clock(2026, 1, 0, 0, 60, 0), L"", L""},
      {Clock(-1, 1, 1, 0, 0, -1), L"", L""},
  };
  for (const auto& c : cases) {
    const ClockTexts t = FormatClock(c.value);
    EXPECT_EQ(t.date, c.date) << c.value.year << "-" << c.value.month << "-" << c.value.day;
    EXPECT_EQ(t.time, c.time) << c.value.hour << ":" << c.value.minute << ":" << c.value.second;
  }
  EXPECT_TRUE(IsSettableYear(2038));
  EXPECT_FALSE(IsSettableYear(2039));
}

TEST(TimePageRules, NtpIntervalSplitsIntoTheListsAndJoinsNeverNegative) {
  struct Case {
    int seconds;
    bool fits;
    int h, m, s;
  } cases[] = {
      {3630, true, 1, 0, 30},
      {0, true, 0, 0, 0},
      {86399, true, 23, 59, 59},
      {86400, false, -1, -1, -1},  // a day: the hours list ends at 23
      {-5, false, -1, -1, -1},
  };
  for (const auto& c : cases) {
    NtpIntervalParts p;
    EXPECT_EQ(SplitNtpInterval(c.seconds, p), c.fits) << c.seconds;
    EXPECT_EQ(p.hours, c.h) << c.seconds;
    EXPECT_EQ(p.minutes, c.m) << c.seconds;
    EXPECT_EQ(p.seconds, c.s) << c.seconds;
    if (c.fits) {
      EXPECT_EQ(JoinNtpInterval(p), c.seconds);
    }
  }
  // Lists left unselected (a failed read) count as zero, never as -1 each.
  EXPECT_EQ(JoinNtpInterval(NtpIntervalParts{}), 0);
  EXPECT_EQ(JoinNtpInterval(NtpIntervalParts{-1, 2, -1}), 120);
  EXPECT_EQ(JoinNtpInterval(NtpIntervalParts{1, 60, 99}), 3600) << "selections beyond a list count as zero";
}

TEST(TimePageRules, NtpRecordTakesAServerOfAtMost63BytesWhole) {
  LPR_DEV_NTP_PARAM rec;
  const std::wstring exact(63, L'n');
  ASSERT_EQ(BuildNtpParam(true, exact, NtpIntervalParts{1, 0, 30}, rec), NtpInputError::None);
  EXPECT_EQ(rec.enable, 1);
  EXPECT_EQ(std::string(rec.server), std::string(63, 'n'));
  EXPECT_EQ(rec.server[63], '\0');
  EXPECT_EQ(rec.interval, 3630);

  // 64 bytes, and 32 Chinese characters (64 bytes in GBK although only 32
  // characters) are refused rather than cut; the record stays zero.
  const std::wstring wide(32, L'时');
  for (const std::wstring& server : {std::wstring(64, L'n'), wide}) {
    std::memset(&rec, 0x55, sizeof(rec));
    EXPECT_EQ(BuildNtpParam(true, server, NtpIntervalParts{0, 0, 1}, rec), NtpInputError::ServerTooLong);
    EXPECT_EQ(rec.enable, 0);
    EXPECT_EQ(rec.server[0], '\0');
  }
  // 31 Chinese characters (62 bytes) fit.
  ASSERT_EQ(BuildNtpParam(false, std::wstring(31, L'时'), NtpIntervalParts{}, rec), NtpInputError::None);
  EXPECT_EQ(std::strlen(rec.server), 62u);
  EXPECT_EQ(rec.enable, 0);
  EXPECT_EQ(rec.interval, 0);
}

TEST(CameraModeRules, TimeoutListAndTheCamerasValues) {
  EXPECT_EQ(MatchTimeoutItem(0), L"1秒");
  EXPECT_EQ(MatchTimeoutItem(9), L"10秒");
  EXPECT_EQ(MatchTimeoutIndex(1), 0);
  EXPECT_EQ(MatchTimeoutIndex(10), 9);
  EXPECT_EQ(MatchTimeoutIndex(0), -1);
  EXPECT_EQ(MatchTimeoutIndex(11), -1);
}

TEST(CameraModeRules, MasterAddressIsShownInHostOrderBlankOrAllOnes) {
  struct Case {
    const char* text;  // up to 16 bytes, without terminator when 16
    bool blank;
    uint32_t hostOrder;
  } cases[] = {
      {"192.168.1.20", false, 0xC0A80114u},
      {"0.0.0.0", true, 0},
      {"", true, 0},
      {"10.0.0.255", false, 0x0A0000FFu},
      {"10.0.0.256", false, 0xFFFFFFFFu},
      {"10.0.0", false, 0xFFFFFFFFu},
      {"10.0.0.1.", false, 0xFFFFFFFFu},
      {"camera-master", false, 0xFFFFFFFFu},
      {"0010.1.1.1", false, 0xFFFFFFFFu},
      {"1.1.1.1111111111", false, 0xFFFFFFFFu},  // fills the field, no terminator
  };
  for (const auto& c : cases) {
    char field[16];
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, c.text, std::min<size_t>(16, std::strlen(c.text)));
    const MasterAddress a = ParseMasterAddress(field);
    EXPECT_EQ(a.blank, c.blank) << c.text;
    if (!c.blank) {
      EXPECT_EQ(a.hostOrder, c.hostOrder) << c.text;
    }
  }
}

TEST(CameraModeRules, RecordIsZeroWithTheModeOffAndCarriesTheShownAddressOtherwise) {
  LPR_MASTER_SLAVE_PARA rec;
  CameraModeInput off;
  off.enable = false;
  off.master = true;
  off.timeoutIndex = 5;
  off.address[0] = 192;
  off.address[3] = 9;
  ASSERT_TRUE(BuildMasterSlave(off, rec));
  EXPECT_EQ(rec.enable, 0);
  EXPECT_EQ(rec.isMaster, 0);
  EXPECT_EQ(rec.matchTimeout, 0);
  EXPECT_STREQ(rec.masterIp, "0.0.0.0");

  // A master sends the address shown although it cannot edit it.
  CameraModeInput master{true, true, 9, {192, 168, 100, 254}};
  ASSERT_TRUE(BuildMasterSlave(master, rec));
  EXPECT_EQ(rec.enable, 1);
  EXPECT_EQ(rec.isMaster, 1);
  EXPECT_EQ(rec.zero[0] | rec.zero[1], 0);
  EXPECT_EQ(rec.matchTimeout, 10);
  EXPECT_STREQ(rec.masterIp, "192.168.100.254");

  CameraModeInput slave{true, false, 0, {10, 1, 2, 3}};
  ASSERT_TRUE(BuildMasterSlave(slave, rec));
  EXPECT_EQ(rec.isMaster, 0);
  EXPECT_EQ(rec.matchTimeout, 1);
  EXPECT_STREQ(rec.masterIp, "10.1.2.3");

  // No time-out chosen: nothing to send.
  CameraModeInput none{true, false, -1, {10, 1, 2, 3}};
  EXPECT_FALSE(BuildMasterSlave(none, rec));
  none.timeoutIndex = 10;
  EXPECT_FALSE(BuildMasterSlave(none, rec));

  // A time-out read that no item fits shows no item and goes back as read,
  // until the operator selects one; with the mode off it is 0 as ever.
  struct {
    int32_t read;
    int selected;
    bool enable;
    int32_t sent;
  } kept[] = {{11, -1, true, 11}, {0, -1, true, 0}, {11, 4, true, 5}, {7, -1, true, 7}, {11, -1, false, 0}};
  for (const auto& k : kept) {
    CameraModeInput in{k.enable, false, -1, {10, 1, 2, 3}};
    in.timeoutIndex = in.timeoutRead.Read(k.read, MatchTimeoutIndex(k.read));
    if (k.selected >= 0) in.timeoutIndex = k.selected;
    ASSERT_TRUE(BuildMasterSlave(in, rec)) << k.read;
    EXPECT_EQ(rec.matchTimeout, k.sent) << k.read << " " << k.selected;
  }
}

TEST(StoragePageRules, CardStateFormatOutcomeAndUsage) {
  struct State {
    int state;
    const wchar_t* text;
    bool canFormat;
  } states[] = {{0, L"运行正常", true}, {1, L"运行异常", true}, {2, L"未检测到TF卡", false}, {-1, L"未检测到TF卡", false}};
  for (const auto& s : states) {
    EXPECT_STREQ(CardStateText(s.state), s.text) << s.state;
    EXPECT_EQ(CanFormatCard(s.state), s.canFormat) << s.state;
  }
  struct Result {
    int status;
    bool ok;
    const wchar_t* text;
  } results[] = {{0, true, L"格式化TF卡成功！"},
                 {1, false, L"格式化失败,设备正忙！"},
                 {2, false, L"格式化失败,没找到TF卡！"},
                 {7, false, L"格式化失败！"},
                 {LPR_TFCARD_REQUEST_FAILED, false, L"格式化失败！"}};
  for (const auto& r : results) {
    const FormatOutcome o = FormatCardOutcome(r.status);
    EXPECT_EQ(o.ok, r.ok) << r.status;
    EXPECT_STREQ(o.text, r.text) << r.status;
  }
  EXPECT_EQ(CardUsageText(1024, 30436), L"1024 MB / 30436 MB");
}

TEST(StoragePageRules, DayFoldersLieDirectlyUnderTheRootWithAnEightDigitDate) {
  const DayFolders f = BuildDayFolders(L"D:\\Pictures", 2026, 3, 7);
  EXPECT_EQ(f.autoRecognition, L"D:\\Pictures\\20260307\\虚拟线圈");
  EXPECT_EQ(f.manualTrigger, L"D:\\Pictures\\20260307\\手动触发");
  EXPECT_EQ(f.manualSnapshot, L"D:\\Pictures\\20260307\\手动抓图");
}

}  // namespace
