// The settings that the control shares with its host program: the two INI
// files in the install folder ("data\Config.ini" and ".\data\user.ini",
// section Orvan) and the remembered passwords in the registry, one key per
// user name under the maker's key of HKEY_LOCAL_MACHINE\Software.
#pragma once

#include <windows.h>

#include <string>

// Section of both INI files and the keys the control uses.
extern const wchar_t kSettingsSection[];
extern const wchar_t kKeyLastIP[];
extern const wchar_t kKeyUser[];
extern const wchar_t kKeySavePath[];
extern const wchar_t kKeyPixel[];
extern const wchar_t kKeyResolutionRatio[];
extern const wchar_t kKeyLog[];

// The files relative to the install folder.
extern const wchar_t kUserIniName[];    // ".\data\user.ini"
extern const wchar_t kConfigIniName[];  // "data\Config.ini"

// Full paths of the two files: the install folder (GetInstallFolder) with
// the names above.
std::wstring UserIniPath();
std::wstring ConfigIniPath();

// Reads `key` of the Orvan section of `file`, at most `maxChars`
// characters. True when the key holds a non-empty value.
bool ReadProfileText(const std::wstring& file, const wchar_t* key, size_t maxChars, std::wstring& value);
// Writes `key` of the Orvan section; false when the file cannot be written
// (its folder is missing, for one).
bool WriteProfileText(const std::wstring& file, const wchar_t* key, const std::wstring& value);

// The stream choice of the login dialogs: ResolutionRatio "D1" (sub
// stream) or "1080P" (main stream) in Config.ini.
void WriteStreamChoice(bool subStream);

// The maker's key below HKEY_LOCAL_MACHINE; the host program uses the same.
extern const wchar_t kRememberedPasswordKey[];

// The remembered password of `user`: the value "value" of the user's key,
// a REG_BINARY block protected with the Windows data-protection API for
// the current Windows user and bound to the user name. Empty when nothing
// is remembered, the key is missing, or the block does not decrypt (another
// Windows user, another user name, damaged or written in another form).
std::wstring ReadRememberedPassword(const std::wstring& user);
// Creates (or opens) the user's key, writes its default value "admin" and
// "value" := the protected password, or an empty block when `password` is
// empty (nothing remembered). False, and nothing stored, when the user name
// cannot name a key (empty, or with a backslash) or the key cannot be
// created or written.
bool WriteRememberedPassword(const std::wstring& user, const std::wstring& password);
