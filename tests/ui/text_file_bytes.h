// The bytes of a text file as editors and spreadsheet programs save it:
// UTF-8 and UTF-16 with or without a byte-order mark (texts of the Basic
// Multilingual Plane). The ANSI form is the control's own conversion.
#pragma once

#include <string>

namespace uitest {

inline std::string Utf8Bytes(const std::wstring& text) {
  std::string out;
  for (wchar_t w : text) {
    const unsigned c = static_cast<unsigned>(w);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// With its byte-order mark.
inline std::string Utf16Bytes(const std::wstring& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t w : text) {
    const char hi = static_cast<char>((w >> 8) & 0xFF), lo = static_cast<char>(w & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

}  // namespace uitest
