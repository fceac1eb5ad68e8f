#include "TextHelpers.h"

#include <cstring>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

const wchar_t kProvinceChars[] =
    L"京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼使领挂学军武民航警港澳";
const wchar_t kRefusedPlateChars[] = L"~!@#$%^&*()_+=-|{}:/<>.';IO ";

namespace {

#ifdef _WIN32

// ANSI bytes of `text` (length `n`, no terminator); -1 when it cannot be
// converted. A character without an ANSI form becomes the default character.
long MeasureAnsi(const wchar_t* text, size_t n) {
  if (n == 0) return 0;
  int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  return bytes > 0 ? bytes : -1;
}

bool ConvertToAnsi(const wchar_t* text, size_t n, char* out, size_t bytes) {
  if (n == 0) return true;
  return ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(n), out, static_cast<int>(bytes), nullptr,
                               nullptr) == static_cast<int>(bytes);
}

long MeasureWide(const char* text, size_t n) {
  if (n == 0) return 0;
  int chars = ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), nullptr, 0);
  return chars > 0 ? chars : -1;
}

bool ConvertToWide(const char* text, size_t n, wchar_t* out, size_t chars) {
  if (n == 0) return true;
  return ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), out,
                               static_cast<int>(chars)) == static_cast<int>(chars);
}

#else

// iconv between wchar_t (UTF-32) and GBK. Conversion into a scratch buffer
// gives both the measure and the result.
bool Iconv(const char* to, const char* from, const char* in, size_t inBytes, std::string& out) {
  out.clear();
  if (inBytes == 0) return true;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.resize(inBytes * 4 + 16);
  char* src = const_cast<char*>(in);
  char* dst = &out[0];
  size_t left = inBytes, room = out.size();
  size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || left != 0) return false;
  out.resize(out.size() - room);
  return true;
}

long MeasureAnsi(const wchar_t* text, size_t n) {
  std::string out;
  if (!Iconv("GBK", "WCHAR_T", reinterpret_cast<const char*>(text), n * sizeof(wchar_t), out)) return -1;
  return static_cast<long>(out.size());
}

bool ConvertToAnsi(const wchar_t* text, size_t n, char* out, size_t bytes) {
  std::string s;
  if (!Iconv("GBK", "WCHAR_T", reinterpret_cast<const char*>(text), n * sizeof(wchar_t), s) || s.size() != bytes)
    return false;
  memcpy(out, s.data(), bytes);
  return true;
}

long MeasureWide(const char* text, size_t n) {
  std::string out;
  if (!Iconv("WCHAR_T", "GBK", text, n, out)) return -1;
  return static_cast<long>(out.size() / sizeof(wchar_t));
}

bool ConvertToWide(const char* text, size_t n, wchar_t* out, size_t chars) {
  std::string s;
  if (!Iconv("WCHAR_T", "GBK", text, n, s) || s.size() != chars * sizeof(wchar_t)) return false;
  memcpy(out, s.data(), s.size());
  return true;
}

#endif

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

bool WideToAnsi(char* out, size_t size, const wchar_t* text) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!text) return false;
  size_t n = wcslen(text);
  long bytes = MeasureAnsi(text, n);
  if (bytes < 0 || static_cast<size_t>(bytes) + 1 > size) return false;
  if (!ConvertToAnsi(text, n, out, static_cast<size_t>(bytes))) {
    out[0] = '\0';
    return false;
  }
  out[bytes] = '\0';
  return true;
}

bool WideToAnsi(char* out, size_t size, const std::wstring& text) {
  // A text with an embedded terminator is converted up to it, like the C form.
  return WideToAnsi(out, size, text.c_str());
}

bool AnsiToWide(wchar_t* out, size_t size, const char* text) {
  if (!out || size == 0) return false;
  out[0] = L'\0';
  if (!text) return false;
  size_t n = strlen(text);
  long chars = MeasureWide(text, n);
  if (chars < 0 || static_cast<size_t>(chars) + 1 > size) return false;
  if (!ConvertToWide(text, n, out, static_cast<size_t>(chars))) {
    out[0] = L'\0';
    return false;
  }
  out[chars] = L'\0';
  return true;
}

std::wstring FieldToWide(const char* field, size_t size, size_t maxChars) {
  if (!field) return std::wstring();
  const void* end = memchr(field, 0, size);
  size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : size;
  long chars = MeasureWide(field, n);
  if (chars <= 0 || static_cast<size_t>(chars) > maxChars) return std::wstring();
  std::wstring out(static_cast<size_t>(chars), L'\0');
  if (!ConvertToWide(field, n, &out[0], out.size())) return std::wstring();
  return out;
}

bool WideToField(char* field, size_t size, const std::wstring& text, size_t maxChars) {
  if (!field || size == 0) return false;
  memset(field, 0, size);
  const size_t length = wcsnlen(text.c_str(), text.size());
  if (length > maxChars) return false;
  // The longest prefix of whole characters whose ANSI form fits.
  for (size_t n = length;; --n) {
    long bytes = MeasureAnsi(text.c_str(), n);
    if (bytes >= 0 && static_cast<size_t>(bytes) < size) {
      if (!ConvertToAnsi(text.c_str(), n, field, static_cast<size_t>(bytes))) {
        memset(field, 0, size);
        return false;
      }
      return n == length;
    }
    if (n == 0) return false;
  }
}

std::wstring AnsiToWideString(const char* text) {
  if (!text) return std::wstring();
  size_t n = strlen(text);
  long chars = MeasureWide(text, n);
  if (chars <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(chars), L'\0');
  if (!ConvertToWide(text, n, &out[0], out.size())) return std::wstring();
  return out;
}

void LoginText(char* out, size_t size, const std::wstring& text) {
  memset(out, 0, size);
  if (text.size() <= kMaxLoginChars) WideToAnsi(out, size, text);
}

long AnsiByteLength(const std::wstring& text) { return MeasureAnsi(text.c_str(), wcslen(text.c_str())); }

std::string WideToAnsiString(const std::wstring& text) {
  const long n = AnsiByteLength(text);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  if (!WideToAnsi(&out[0], out.size(), text)) return std::string();
  out.resize(static_cast<size_t>(n));
  return out;
}

bool IsAllDigits(const std::wstring& text) {
  for (wchar_t c : text)
    if (!IsDigit(c)) return false;
  return true;
}

bool IsDigitChar(const std::wstring& text) { return !text.empty() && IsDigit(text[0]); }

bool IsProvinceChar(const std::wstring& text) {
  return !text.empty() && std::wstring(kProvinceChars).find(text) != std::wstring::npos;
}

bool IsIPv4Text(const std::wstring& text) {
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != L'.') return false;
      ++i;
    }
    const size_t first = i;
    int value = 0, digits = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && digits < 4) {
      value = value * 10 + (text[i] - L'0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && text[first] == L'0') return false;
  }
  return i == text.size();
}

void FilterPlateInput(std::wstring& text) {
  const std::wstring refused(kRefusedPlateChars);
  const std::wstring provinces(kProvinceChars);
  bool removed = true;
  while (removed) {
    removed = false;
    for (wchar_t c : text) {
      bool keep = refused.find(c) == std::wstring::npos &&
                  (provinces.find(c) != std::wstring::npos || IsDigit(c) || (c >= L'A' && c <= L'Z'));
      if (!keep) {
        std::wstring cleaned;
        for (wchar_t d : text)
          if (d != c) cleaned += d;
        text.swap(cleaned);
        removed = true;
        break;
      }
    }
  }
}

std::wstring GetWeekdayName(unsigned int value) {
  static const wchar_t* const kNames[] = {L"周日", L"周一", L"周二", L"周三", L"周四", L"周五", L"周六"};
  unsigned int day = (value & 0xFFFFu) / 1440u;
  return day >= 1 && day <= 6 ? kNames[day] : kNames[0];
}

void SplitString(const std::string& delimiter, const std::string& text, std::vector<std::string>& list) {
  if (delimiter.empty()) {
    list.push_back(text);
    return;
  }
  size_t start = 0;
  for (;;) {
    size_t hit = text.find(delimiter, start);
    if (hit == std::string::npos) break;
    list.push_back(text.substr(start, hit - start));
    start = hit + delimiter.size();
  }
  list.push_back(text.substr(start));
}
