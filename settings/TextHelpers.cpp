#include "TextHelpers.h"

#include <cstdint>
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

// The ANSI form of `n` characters of `text` into `out` (`bytes` bytes; null
// and 0 to measure): its byte count, or -1 when a character has no ANSI
// form. Such a character fails the conversion, as it does through iconv,
// instead of becoming the default character or a look-alike ("³" -> "3"):
// no best fit, and the default character's use is a failure (a "?" of the
// text itself is not the default character's use). A system whose ANSI
// code page is UTF-8 takes neither: there only an unpaired surrogate has no
// form, and WC_ERR_INVALID_CHARS refuses it.
long WideToAnsiCall(const wchar_t* text, size_t n, char* out, size_t bytes) {
  const bool utf8 = ::GetACP() == CP_UTF8;
  BOOL usedDefault = FALSE;
  const int r = ::WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, text,
                                      static_cast<int>(n), out, static_cast<int>(bytes), nullptr,
                                      utf8 ? nullptr : &usedDefault);
  return r > 0 && !usedDefault ? r : -1;
}

// ANSI bytes of `text` (length `n`, no terminator); -1 when it cannot be
// converted.
long MeasureAnsi(const wchar_t* text, size_t n) {
  if (n == 0) return 0;
  return WideToAnsiCall(text, n, nullptr, 0);
}

bool ConvertToAnsi(const wchar_t* text, size_t n, char* out, size_t bytes) {
  if (n == 0) return true;
  return WideToAnsiCall(text, n, out, bytes) == static_cast<long>(bytes);
}

// `strict`: a byte sequence without a character refuses the text instead
// of becoming the default character.
long MeasureWide(const char* text, size_t n, bool strict = false) {
  if (n == 0) return 0;
  int chars = ::MultiByteToWideChar(CP_ACP, strict ? MB_ERR_INVALID_CHARS : 0, text, static_cast<int>(n), nullptr, 0);
  return chars > 0 ? chars : -1;
}

bool ConvertToWide(const char* text, size_t n, wchar_t* out, size_t chars, bool strict = false) {
  if (n == 0) return true;
  return ::MultiByteToWideChar(CP_ACP, strict ? MB_ERR_INVALID_CHARS : 0, text, static_cast<int>(n), out,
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

// iconv refuses every byte sequence without a character: always strict.
long MeasureWide(const char* text, size_t n, bool = false) {
  std::string out;
  if (!Iconv("WCHAR_T", "GBK", text, n, out)) return -1;
  return static_cast<long>(out.size() / sizeof(wchar_t));
}

bool ConvertToWide(const char* text, size_t n, wchar_t* out, size_t chars, bool = false) {
  std::string s;
  if (!Iconv("WCHAR_T", "GBK", text, n, s) || s.size() != chars * sizeof(wchar_t)) return false;
  memcpy(out, s.data(), s.size());
  return true;
}

#endif

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Appends a Unicode code point (never a surrogate) as wchar_t: one unit, or
// a surrogate pair where wchar_t has 16 bits.
void AppendCodePoint(std::wstring& out, uint32_t cp) {
  if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

// Line (from 1) of byte or unit `pos` of a text whose line feed is `lf`.
template <class Seq, class Unit>
size_t LineAt(const Seq& units, size_t pos, Unit lf) {
  size_t line = 1;
  for (size_t i = 0; i < pos && i < units.size(); ++i)
    if (units[i] == lf) ++line;
  return line;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
// False with the offset of the first bad sequence.
bool DecodeUtf8(const std::string& bytes, size_t from, std::wstring& out, size_t& badAt) {
  out.clear();
  const size_t n = bytes.size();
  for (size_t i = from; i < n;) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    size_t len;
    uint32_t cp, min;
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    } else {
      badAt = i;
      return false;
    }
    if (n - i < len) {
      badAt = i;
      return false;
    }
    for (size_t k = 1; k < len; ++k) {
      const uint8_t c = static_cast<uint8_t>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) {
        badAt = i;
        return false;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      badAt = i;
      return false;
    }
    AppendCodePoint(out, cp);
    i += len;
  }
  return true;
}

// UTF-16 after the two bytes of its mark; unpaired surrogates and an odd
// byte at the end are refused. `badAt` counts units from the mark.
bool DecodeUtf16(const std::string& bytes, bool bigEndian, std::u16string& units, std::wstring& out,
                 size_t& badAt) {
  out.clear();
  units.clear();
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  if (bytes.size() % 2 != 0) {
    badAt = units.size();
    return false;
  }
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      badAt = i;
      return false;
    } else {
      out += static_cast<wchar_t>(u);
    }
  }
  return true;
}

}  // namespace

bool AnsiBytesToWide(const char* bytes, size_t n, std::wstring& out) {
  out.clear();
  const long chars = MeasureWide(bytes, n, true);
  if (chars < 0) return false;
  out.assign(static_cast<size_t>(chars), L'\0');
  if (chars > 0 && !ConvertToWide(bytes, n, &out[0], out.size(), true)) {
    out.clear();
    return false;
  }
  return true;
}

namespace {

// The ANSI code page's reading of a file, strictly, line by line so that a
// fault names its line (a line feed is never part of a GBK character).
bool DecodeAnsiLines(const std::string& bytes, std::wstring& text, size_t& badLine) {
  text.clear();
  size_t start = 0, line = 1;
  std::wstring piece;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    if (!AnsiBytesToWide(bytes.data() + start, end - start, piece)) {
      text.clear();
      badLine = line;
      return false;
    }
    text += piece;
    if (end == bytes.size()) break;
    start = end;
    ++line;
  }
  return true;
}

// Every byte is ASCII or part of a GB2312 character in GBK: a lead byte of
// the symbol rows (A1..A9) or the character rows (B0..F7), then a trail
// byte A1..FE. The plates' province characters and everyday Chinese are
// such characters; UTF-8 text read as GBK gives characters outside them as
// a rule (its continuation bytes 80..A0 make trail bytes outside A1..FE).
bool IsGb2312Bytes(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) continue;
    if (!((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7)) || i + 1 >= bytes.size()) return false;
    const uint8_t trail = static_cast<uint8_t>(bytes[++i]);
    if (trail < 0xA1 || trail > 0xFE) return false;
  }
  return true;
}

}  // namespace

bool DecodeTextFile(const std::string& bytes, std::wstring& text, size_t& badLine, TextFileFault& fault) {
  text.clear();
  badLine = 0;
  fault = TextFileFault::None;
  auto has = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
  size_t badAt = 0;
  if (has("\xEF\xBB\xBF", 3)) {
    if (!DecodeUtf8(bytes, 3, text, badAt)) {
      text.clear();
      badLine = LineAt(bytes, badAt, '\n');
      fault = TextFileFault::BadBytes;
      return false;
    }
  } else if (has("\xFF\xFE", 2) || has("\xFE\xFF", 2)) {
    std::u16string units;
    if (!DecodeUtf16(bytes, has("\xFE\xFF", 2), units, text, badAt)) {
      text.clear();
      badLine = LineAt(units, badAt, u'\n');
      fault = TextFileFault::BadBytes;
      return false;
    }
  } else {
    // Without a mark a GBK text may be valid UTF-8 too ("豫" D4 A5 and "鲁"
    // C2 B3 read as U+0525 and "³"), then as characters GBK lacks. UTF-8 is
    // the reading when each of its characters has a GBK form. A reading with
    // characters GBK lacks gives way to GBK when the file is GB2312 text in
    // GBK; otherwise it stands (read as GBK, the writer's UTF-8 would become
    // other Chinese characters), and the texts the camera cannot store are
    // refused where they are converted.
    std::wstring utf8;
    if (!DecodeUtf8(bytes, 0, utf8, badAt)) {
      if (!DecodeAnsiLines(bytes, text, badLine)) {
        fault = TextFileFault::BadBytes;
        return false;
      }
    } else if (MeasureAnsi(utf8.data(), utf8.size()) >= 0 || !IsGb2312Bytes(bytes) ||
               !DecodeAnsiLines(bytes, text, badLine)) {
      text.swap(utf8);
      badLine = 0;
    }
  }
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) {
    badLine = LineAt(text, nul, L'\n');
    fault = TextFileFault::Nul;
    text.clear();
    return false;
  }
  return true;
}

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
  // A text with a character without an ANSI form is not cut before it: it
  // would go out as another text.
  if (length > maxChars || MeasureAnsi(text.c_str(), length) < 0) return false;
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

bool HasAnsiForm(const std::wstring& text) { return AnsiByteLength(text) >= 0; }

const wchar_t kTextWithoutAnsiForm[] = L"输入的文字含有设备不支持的字符，请重新输入！";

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
