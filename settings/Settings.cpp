/*
 * Reads and writes the settings the control shares with its host: keys of one section in two INI
 * files under the install folder, and remembered passwords as data-protection blocks in the
 * registry. The INI paths are rebuilt from GetInstallFolder on each call, so with no registered
 * control they fall back to the bare file names. Password reading and writing share the key path,
 * the value name and the user-name entropy text, so a block decrypts only when both sides build
 * the same entropy for the same user.
 */
#include "Settings.h"

#include <wincrypt.h>

#include <vector>

#include "InstallFolder.h"

const wchar_t kSettingsSection[] = L"Orvan";
const wchar_t kKeyLastIP[] = L"LastIP";
const wchar_t kKeyUser[] = L"User";
const wchar_t kKeySavePath[] = L"SavePath";
const wchar_t kKeyPixel[] = L"Pixel";
const wchar_t kKeyResolutionRatio[] = L"ResolutionRatio";
const wchar_t kKeyLog[] = L"Log";

const wchar_t kUserIniName[] = L".\\data\\user.ini";
const wchar_t kConfigIniName[] = L"data\\Config.ini";

const wchar_t kRememberedPasswordKey[] = L"Software\\www.qelkestrel.com";

namespace {

// "value" of a user key; its default value is this text.
const wchar_t kPasswordValue[] = L"value";
const wchar_t kUserKeyDefault[] = L"admin";
// A protected block larger than this is not ours.
constexpr DWORD kMaxProtectedBytes = 4096;

// The user name, as the additional secret of the protected block: a block
// copied to another user's key does not decrypt there.
std::wstring EntropyText(const std::wstring& user) { return L"KestrelOcx remembered password:" + user; }

// An empty name would address the maker's key itself, and a backslash would reach a deeper subkey;
// both are refused.
bool IsUsableUserName(const std::wstring& user) {
  return !user.empty() && user.find(L'\\') == std::wstring::npos;
}

std::wstring UserKeyPath(const std::wstring& user) { return std::wstring(kRememberedPasswordKey) + L"\\" + user; }

}  // namespace

std::wstring UserIniPath() { return GetInstallFolder() + kUserIniName; }
std::wstring ConfigIniPath() { return GetInstallFolder() + kConfigIniName; }

bool ReadProfileText(const std::wstring& file, const wchar_t* key, size_t maxChars, std::wstring& value) {
  // The extra slot holds the terminator, so maxChars characters fit. GetPrivateProfileStringW
  // returns the count copied without it, for example 5 for "1.2.3". The empty default makes a
  // missing key give 0 and so false.
  std::vector<wchar_t> buf(maxChars + 1, L'\0');
  DWORD n = ::GetPrivateProfileStringW(kSettingsSection, key, L"", buf.data(), static_cast<DWORD>(buf.size()),
                                       file.c_str());
  value.assign(buf.data(), n);
  return n > 0;
}

bool WriteProfileText(const std::wstring& file, const wchar_t* key, const std::wstring& value) {
  return ::WritePrivateProfileStringW(kSettingsSection, key, value.c_str(), file.c_str()) != FALSE;
}

void WriteStreamChoice(bool subStream) {
  WriteProfileText(ConfigIniPath(), kKeyResolutionRatio, subStream ? L"D1" : L"1080P");
}

std::wstring ReadRememberedPassword(const std::wstring& user) {
  if (!IsUsableUserName(user)) return std::wstring();
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, UserKeyPath(user).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::wstring();
  // The buffer is the largest accepted block; a bigger value makes the query fail and reads as
  // nothing remembered.
  std::vector<BYTE> block(kMaxProtectedBytes);
  DWORD type = 0, bytes = static_cast<DWORD>(block.size());
  LONG rc = ::RegQueryValueExW(key, kPasswordValue, nullptr, &type, block.data(), &bytes);
  ::RegCloseKey(key);
  // An empty block is how WriteRememberedPassword records that nothing is remembered.
  if (rc != ERROR_SUCCESS || type != REG_BINARY || bytes == 0) return std::wstring();

  std::wstring entropyText = EntropyText(user);
  DATA_BLOB in{bytes, block.data()};
  DATA_BLOB entropy{static_cast<DWORD>(entropyText.size() * sizeof(wchar_t)),
                    reinterpret_cast<BYTE*>(&entropyText[0])};
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::wstring();
  std::wstring password;
  // The plain text must be whole UTF-16 units; an odd byte count leaves the password empty, but
  // the buffer is still wiped and freed.
  if (out.cbData % sizeof(wchar_t) == 0)
    password.assign(reinterpret_cast<const wchar_t*>(out.pbData), out.cbData / sizeof(wchar_t));
  ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  // A password never holds a zero character; a block that does is damaged.
  if (password.find(L'\0') != std::wstring::npos) return std::wstring();
  return password;
}

bool WriteRememberedPassword(const std::wstring& user, const std::wstring& password) {
  if (!IsUsableUserName(user)) return false;
  std::vector<BYTE> block;
  if (!password.empty()) {
    // A copy is encrypted and then wiped right after, so the caller's string is left untouched.
    std::wstring plain = password;
    std::wstring entropyText = EntropyText(user);
    DATA_BLOB in{static_cast<DWORD>(plain.size() * sizeof(wchar_t)), reinterpret_cast<BYTE*>(&plain[0])};
    DATA_BLOB entropy{static_cast<DWORD>(entropyText.size() * sizeof(wchar_t)),
                      reinterpret_cast<BYTE*>(&entropyText[0])};
    DATA_BLOB out{};
    BOOL ok = ::CryptProtectData(&in, L"KestrelOcx", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    ::SecureZeroMemory(&plain[0], plain.size() * sizeof(wchar_t));
    if (!ok) return false;
    block.assign(out.pbData, out.pbData + out.cbData);
    ::LocalFree(out.pbData);
    // This is checked before any registry call, so an oversized block leaves the stored value as
    // it was; ReadRememberedPassword could not read it back anyway.
    if (block.size() > kMaxProtectedBytes) return false;
  }
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, UserKeyPath(user).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // sizeof includes the terminator: six wide characters, 12 bytes.
  bool ok = ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kUserKeyDefault),
                             sizeof(kUserKeyDefault)) == ERROR_SUCCESS;
  // The second write is attempted even when the first failed; true only when both succeeded.
  ok = ::RegSetValueExW(key, kPasswordValue, 0, REG_BINARY, block.empty() ? nullptr : block.data(),
                        static_cast<DWORD>(block.size())) == ERROR_SUCCESS &&
       ok;
  ::RegCloseKey(key);
  return ok;
}
