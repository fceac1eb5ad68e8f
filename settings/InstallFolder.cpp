/*
 * Finds the install folder by reading the control class's in-process server path from
 * HKEY_CLASSES_ROOT and cutting off the file name at the last separator.
 */
#include "InstallFolder.h"

#include <windows.h>

const wchar_t kKestrelOcxClsidText[] = L"{C4A1AF60-47D5-4582-800A-4B6D5F66417B}";

std::wstring GetInstallFolder() {
  const std::wstring key = std::wstring(L"CLSID\\") + kKestrelOcxClsidText + L"\\InprocServer32";
  wchar_t buf[128] = {};  // 256 bytes
  DWORD bytes = sizeof(buf);
  if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
    return std::wstring();
  std::wstring path(buf);
  // The registered path ends with the control's file name.
  size_t slash = path.find_last_of(L"\\/");
  // A path with no separator names no folder, so it is treated like an unregistered control.
  if (slash == std::wstring::npos) return std::wstring();
  // The separator is kept: "C:\Dir\x.ocx" gives "C:\Dir\", so callers append names directly.
  return path.substr(0, slash + 1);
}
