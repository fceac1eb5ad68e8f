// The settings shared with the host program: the INI files of the install
// folder and the remembered passwords, which are stored encrypted.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "shell_test_support.h"

namespace {

using uitest::ScopedInstallFolder;

// Holds one registry read as the tests see it; rc starts at -1 so a read that never reached the
// registry does not pass for ERROR_SUCCESS.
struct RawValue {
  LONG rc = -1;
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

// Reads the stored bytes directly from HKEY_LOCAL_MACHINE under the remembered-password key,
// bypassing the settings code, so the tests can inspect what was actually written; a null name
// reads the key's default value.
RawValue ReadRaw(const std::wstring& user, const wchar_t* name) {
  RawValue v;
  HKEY key = nullptr;
  // An empty user name reads the maker's key itself.
  const std::wstring path = user.empty() ? std::wstring(kRememberedPasswordKey)
                                         : std::wstring(kRememberedPasswordKey) + L"\\" + user;
  // When the key cannot be opened, rc carries that error and bytes stays empty.
  v.rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (v.rc != ERROR_SUCCESS) return v;
  // The first query passes no buffer and only learns the size; the buffer is then sized to fit and
  // read in a second query.
  DWORD size = 0;
  v.rc = ::RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size);
  v.bytes.resize(size);
  // A zero-length value skips the second read, so bytes stays empty, as the check after storing an
  // empty password expects.
  if (v.rc == ERROR_SUCCESS && size)
    v.rc = ::RegQueryValueExW(key, name, nullptr, &v.type, v.bytes.data(), &size);
  ::RegCloseKey(key);
  return v;
}

// Plants bytes of any type as "value" under the user's subkey, creating the key if needed, so the
// tests can feed the reader blocks it did not write.
void WriteRaw(const std::wstring& user, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kRememberedPasswordKey) + L"\\" + user).c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, L"value", 0, type, static_cast<const BYTE*>(data), size);
  ::RegCloseKey(key);
}

// An empty needle, or one longer than the haystack, counts as absent.
bool Contains(const std::vector<BYTE>& hay, const void* needle, size_t n) {
  if (n == 0 || hay.size() < n) return false;
  const BYTE* p = static_cast<const BYTE*>(needle);
  return std::search(hay.begin(), hay.end(), p, p + n) != hay.end();
}

// Valid means exactly four ASCII decimal parts of 0 to 255, with no spaces and no leading zero
// except a lone 0; "1.2.3.0004" and a full-width digit both fail.
TEST(Settings, AddressTexts) {
  struct Case {
    const wchar_t* text;
    bool valid;
  } cases[] = {
      {L"192.168.1.20", true},   {L"0.0.0.0", true},        {L"255.255.255.255", true},
      {L"127.0.90.2", true},     {L"256.1.1.1", false},     {L"1.2.3", false},
      {L"1.2.3.4.5", false},     {L"1.2.3.4 ", false},      {L" 1.2.3.4", false},
      {L"1..3.4", false},        {L"1.2.3.0004", false},    {L"a.b.c.d", false},
      {L"", false},              {L"12345678901234567890", false}, {L"１.2.3.4", false},
      // A leading zero makes the resolver read a number as octal; a lone 0 is a number.
      {L"127.0.90.010", false},  {L"192.168.010.020", false}, {L"01.2.3.4", false},
      {L"1.2.3.00", false},      {L"10.0.0.100", true},       {L"0.10.0.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIPv4Text(c.text), c.valid) << c.text;
}

TEST(Settings, IniFilesOfTheInstallFolder) {
  ScopedInstallFolder folder;
  EXPECT_EQ(GetInstallFolder(), folder.path());
  // The user file is spelled with a ".\\" prefix and the config file without one; the reads below
  // show both resolve to the folder's data files.
  EXPECT_EQ(UserIniPath(), folder.path() + L".\\data\\user.ini");
  EXPECT_EQ(ConfigIniPath(), folder.path() + L"data\\Config.ini");

  std::wstring value = L"unchanged";
  // A failed read still clears the output: "unchanged" becomes "".
  EXPECT_FALSE(ReadProfileText(UserIniPath(), kKeyUser, 49, value)) << "missing file";
  EXPECT_EQ(value, L"");
  ASSERT_TRUE(WriteProfileText(UserIniPath(), kKeyLastIP, L"127.0.90.2"));
  ASSERT_TRUE(WriteProfileText(UserIniPath(), kKeyUser, std::wstring(60, L'用')));
  ASSERT_TRUE(WriteProfileText(ConfigIniPath(), kKeyResolutionRatio, L"D1"));
  // Both spellings of the user file name the same file.
  EXPECT_EQ(ScopedInstallFolder::Ini(folder.UserIni(), kKeyLastIP), L"127.0.90.2");
  EXPECT_EQ(ScopedInstallFolder::Ini(folder.ConfigIni(), kKeyResolutionRatio), L"D1");
  ASSERT_TRUE(ReadProfileText(UserIniPath(), kKeyLastIP, 23, value));
  EXPECT_EQ(value, L"127.0.90.2");
  ASSERT_TRUE(ReadProfileText(UserIniPath(), kKeyUser, 49, value));
  // Sixty characters are written but the read is capped at 49 by its size argument.
  EXPECT_EQ(value, std::wstring(49, L'用')) << "at most 49 characters are read";
  EXPECT_FALSE(ReadProfileText(UserIniPath(), kKeySavePath, 1023, value));
  // Without its data folder nothing can be written.
  EXPECT_FALSE(WriteProfileText(folder.path() + L"missing\\user.ini", kKeyUser, L"x"));
}

TEST(Settings, RememberedPasswordsAreEncryptedAndReadBack) {
  const std::wstring passwords[] = {
      L"123456",
      L"密码Ab1",
      L"pässwörd€",  // characters outside the 8-bit range come back unaltered
      std::wstring(48, L'x'),
      L"a b\tc",
  };
  for (const std::wstring& password : passwords) {
    ASSERT_TRUE(WriteRememberedPassword(L"operator", password));
    RawValue raw = ReadRaw(L"operator", L"value");
    ASSERT_EQ(raw.rc, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_BINARY));
    // The stored block is longer than the password's UTF-16 bytes; for "123456" that is more than
    // 12 bytes.
    EXPECT_GT(raw.bytes.size(), password.size() * sizeof(wchar_t));
    EXPECT_FALSE(Contains(raw.bytes, password.data(), password.size() * sizeof(wchar_t))) << "stored in the clear";
    char ansi[256] = {};
    WideToAnsi(ansi, sizeof(ansi), password);
    EXPECT_FALSE(Contains(raw.bytes, ansi, strlen(ansi))) << "stored in the clear (ANSI)";
    EXPECT_EQ(ReadRememberedPassword(L"operator"), password);
  }
  // A null name reads the user key's default value, which the test expects to be the REG_SZ text
  // "admin" after a store.
  RawValue def = ReadRaw(L"operator", nullptr);
  ASSERT_EQ(def.rc, ERROR_SUCCESS);
  EXPECT_EQ(def.type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(def.bytes.data()), L"admin");

  // Not remembered: an empty value, read as nothing.
  ASSERT_TRUE(WriteRememberedPassword(L"operator", L""));
  RawValue empty = ReadRaw(L"operator", L"value");
  ASSERT_EQ(empty.rc, ERROR_SUCCESS);
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_EQ(ReadRememberedPassword(L"operator"), L"");
  EXPECT_EQ(ReadRememberedPassword(L"nobody-here"), L"") << "no key";
}

TEST(Settings, RememberedPasswordsThatDoNotBelongAreNotUsed) {
  ASSERT_TRUE(WriteRememberedPassword(L"alice", L"secret-A"));
  RawValue alice = ReadRaw(L"alice", L"value");
  ASSERT_FALSE(alice.bytes.empty());

  // A block copied to another user's key: bound to its user name.
  WriteRaw(L"bob", REG_BINARY, alice.bytes.data(), static_cast<DWORD>(alice.bytes.size()));
  EXPECT_EQ(ReadRememberedPassword(L"bob"), L"");
  // A damaged block.
  std::vector<BYTE> damaged = alice.bytes;
  // Flipping one middle byte is enough for the whole block to be refused rather than decrypted to
  // something else.
  damaged[damaged.size() / 2] ^= 0x5A;
  WriteRaw(L"carol", REG_BINARY, damaged.data(), static_cast<DWORD>(damaged.size()));
  EXPECT_EQ(ReadRememberedPassword(L"carol"), L"");
  // The low-byte text form of older clients is not taken for a password.
  const char clear[] = "secret-D";
  // A plain REG_SZ value is not accepted as a password; only the binary form is read.
  WriteRaw(L"dave", REG_SZ, clear, sizeof(clear));
  EXPECT_EQ(ReadRememberedPassword(L"dave"), L"");
  EXPECT_EQ(ReadRememberedPassword(L"alice"), L"secret-A");

  // User names that cannot name a key of their own store nothing.
  EXPECT_FALSE(WriteRememberedPassword(L"", L"x"));
  EXPECT_FALSE(WriteRememberedPassword(L"eve\\..\\alice", L"x"));
  EXPECT_EQ(ReadRaw(L"eve", L"value").rc, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadRememberedPassword(L"alice"), L"secret-A");
  // An empty user name reads the maker's key itself, where no "value" must exist.
  RawValue makerValue = ReadRaw(L"", L"value");
  EXPECT_NE(makerValue.rc, ERROR_SUCCESS) << "nothing written into the maker's key itself";
}

}  // namespace
