// The host login dialog's rules: the address part of the address box, the
// stream port, the refusal texts, the 30-byte limit of user name and
// password in the ANSI code page, and the entries of a device search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LoginRules.h"

namespace {

TEST(LoginRules, AddressIsThePartBeforeTheFirstSeparatorAfterTheFirstCharacter) {
  struct Case {
    const wchar_t* box;
    const wchar_t* address;
  } cases[] = {
      {L"192.168.1.20---R9040", L"192.168.1.20"},
      {L"192.168.1.20---KP330---x", L"192.168.1.20"},
      {L"192.168.1.20", L"192.168.1.20"},
      {L"---192.168.1.20", L"---192.168.1.20"},  // at the very start it does not count
      {L"1---", L"1"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(LoginAddressPart(c.box), c.address) << c.box;
}

// The library hands the address text to the system's resolver, which reads
// a number with a leading zero as octal ("010" is 8): such an address would
// log into another camera than the one the window and LastIP name.
TEST(LoginRules, OnlyAnAddressTheResolverReadsAsTypedIsLoggedInto) {
  const wchar_t* const kEmpty = L"设备IP不能为空！";
  const wchar_t* const kMalformed = L"设备IP格式不正确！";
  struct Case {
    const wchar_t* address;
    const wchar_t* refusal;
  } cases[] = {
      {L"127.0.90.2", nullptr},
      {L"0.0.0.0", nullptr},
      {L"10.0.0.100", nullptr},
      {L"192.168.100.200", nullptr},
      {L"255.255.255.255", nullptr},
      {L"127.0.90.010", kMalformed},
      {L"192.168.010.020", kMalformed},
      {L"010.1.1.1", kMalformed},
      {L"10.1.1.00", kMalformed},
      {L"10.01.1.1", kMalformed},
      {L"127.0.23298", kMalformed},
      {L"0x7f.0.0.1", kMalformed},
      {L"localhost", kMalformed},
      {L"1.2.3.4 ", kMalformed},
      {L"1.2.3.4.", kMalformed},
      {L"1.2.3.256", kMalformed},
      {L"1.2.3.0004", kMalformed},
      {L"1.2.3", kMalformed},
      {L"1.2.", kEmpty},
      {L"", kEmpty},
  };
  for (const auto& c : cases) {
    const wchar_t* refusal = LoginAddressRefusal(c.address);
    EXPECT_EQ(refusal ? std::wstring(refusal) : L"(none)", c.refusal ? std::wstring(c.refusal) : L"(none)")
        << testing::PrintToString(std::wstring(c.address));
  }
}

TEST(LoginRules, SubStreamOnlyForAStoredD1) {
  EXPECT_EQ(LoginStreamPort(true, L"D1"), LPR_RTSP_PORT_SUB);
  EXPECT_EQ(LoginStreamPort(true, L"1080P"), LPR_RTSP_PORT_MAIN);
  EXPECT_EQ(LoginStreamPort(true, L"300W"), LPR_RTSP_PORT_MAIN);
  EXPECT_EQ(LoginStreamPort(true, L"d1"), LPR_RTSP_PORT_MAIN);
  EXPECT_EQ(LoginStreamPort(false, L"D1"), LPR_RTSP_PORT_MAIN);
}

TEST(LoginRules, EachRefusalHasItsText) {
  EXPECT_STREQ(LoginFailureText(0), L"网络连接失败！");
  EXPECT_STREQ(LoginFailureText(LPR_LOGIN_NO_USER), L"用户不存在,请检查输入用户名！");
  EXPECT_STREQ(LoginFailureText(LPR_LOGIN_BAD_PASSWORD), L"用户和密码不匹配,请检查输入密码！");
  EXPECT_STREQ(LoginFailureText(LPR_LOGIN_TOO_MANY), L"登陆者过多,超过3个！");
  EXPECT_EQ(LoginFailureText(-4), nullptr);
}

TEST(LoginRules, CredentialsAreMeasuredInAnsiBytes) {
  const std::wstring fifteenChinese(15, L'京'), sixteenChinese(16, L'京');
  EXPECT_TRUE(CredentialsFit(fifteenChinese, L"123456"));   // 30 bytes
  EXPECT_FALSE(CredentialsFit(sixteenChinese, L"123456"));  // 32 bytes
  EXPECT_TRUE(CredentialsFit(L"admin", std::wstring(30, L'x')));
  EXPECT_FALSE(CredentialsFit(L"admin", std::wstring(31, L'x')));
  EXPECT_TRUE(CredentialsFit(L"", L""));
}

LPR_DEVICE_NET_INFO Device(const char* ip, const char* type) {
  LPR_DEVICE_NET_INFO d;
  memset(&d, 0, sizeof(d));
  strncpy(d.ip, ip, sizeof(d.ip) - 1);
  strncpy(d.deviceType, type, sizeof(d.deviceType) - 1);
  return d;
}

TEST(LoginRules, SearchEntriesAreUniqueAndInByteOrder) {
  FoundDeviceEntries entries;
  entries.Add(Device("192.168.1.3", "R9040"));
  entries.Add(Device("10.0.0.5", "KP330"));
  entries.Add(Device("192.168.1.3", "R9040"));  // the same device again
  entries.Add(Device("192.168.1.20", "R9040"));
  EXPECT_EQ(entries.Sorted(),
            (std::vector<std::string>{"10.0.0.5---KP330", "192.168.1.20---R9040", "192.168.1.3---R9040"}));
  entries.Clear();
  EXPECT_TRUE(entries.Sorted().empty());
}

TEST(LoginRules, SearchEntryTakesFullFieldsWithoutTerminator) {
  LPR_DEVICE_NET_INFO d;
  memset(&d, 'x', sizeof(d));  // no terminator anywhere
  const std::string entry = SearchEntryText(d);
  EXPECT_EQ(entry, std::string(sizeof(d.ip), 'x') + "---" + std::string(sizeof(d.deviceType), 'x'));
}

TEST(LoginRules, SearchEntriesTakeAdditionsFromSeveralThreads) {
  FoundDeviceEntries entries;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&entries, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string ip = "10.0." + std::to_string(t) + "." + std::to_string(i % 50);
        entries.Add(Device(ip.c_str(), "R9040"));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(entries.Sorted().size(), 4u * 50u);
}

}  // namespace
