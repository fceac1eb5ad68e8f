/*
 * Builds the request paths of the camera's picture tree and the local names that pictures are
 * saved under. Tree item names are joined with slashes, a folder request gets a trailing slash,
 * and a path is accepted only when its ANSI form fits 127 bytes. A local name is refused for
 * Windows-reserved characters and device names, and FreeLocalPath picks the first numbered name
 * not already present.
 */
#include "PictureNames.h"

#include <cwctype>

#include "TextHelpers.h"

const wchar_t kPictureRootLabel[] = L"预览图片";

// The search starts at index 1, so .jpg alone is not a picture while a.jpg or a.jpg.bak is; the
// match is case-sensitive.
bool IsPictureItem(const std::wstring& text) { return text.size() > 1 && text.find(L".jpg", 1) != std::wstring::npos; }

namespace {

std::wstring Joined(const std::vector<std::wstring>& names) {
  std::wstring out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += L'/';
    out += names[i];
  }
  return out;
}

bool IsReservedDeviceName(const std::wstring& name) {
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  static const wchar_t* const kFixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* fixed : kFixed)
    if (stem == fixed) return true;
  // After the extension and trailing spaces are dropped, com1.txt becomes COM1 and is reserved,
  // while COM0 and COM10 are not.
  if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0))
    return stem[3] >= L'1' && stem[3] <= L'9';
  return false;
}

}  // namespace

std::wstring FolderRequestPath(const std::vector<std::wstring>& names) {
  // Example: {a} gives a, {a, b} gives a/b/, and an empty list gives an empty text.
  if (names.size() <= 1) return Joined(names);
  return Joined(names) + L"/";
}

std::wstring PictureRequestPath(const std::vector<std::wstring>& names) { return Joined(names); }

bool FitsRequestField(const std::wstring& path) {
  // A negative length means the text did not convert, and such a path is refused.
  const long bytes = AnsiByteLength(path);
  return bytes >= 0 && bytes <= 127;
}

bool IsSafeLocalName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::wstring(L"/\\:*?\"<>|").find(c) != std::wstring::npos) return false;
  }
  if (name.back() == L'.' || name.back() == L' ') return false;
  return !IsReservedDeviceName(name);
}

std::wstring FreeLocalPath(const std::wstring& folder, const std::wstring& name,
                           const std::function<bool(const std::wstring&)>& exists) {
  // The folder is joined without a separator, so it must already end with one.
  if (!exists(folder + name)) return folder + name;
  const size_t dot = name.rfind(L'.');
  // A leading dot, as in .cfg, counts as part of the stem, so the candidates are .cfg(1), .cfg(2)
  // and so on; pic.jpg gives pic(1).jpg.
  const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
  const std::wstring ext = stem.size() == name.size() ? L"" : name.substr(dot);
  for (int i = 1; i <= 999; ++i) {
    std::wstring candidate = folder + stem + L"(" + std::to_wstring(i) + L")" + ext;
    if (!exists(candidate)) return candidate;
  }
  // When all 999 numbered names are taken, the result is an empty path.
  return L"";
}
