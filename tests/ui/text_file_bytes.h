// The bytes of a text file as editors and spreadsheet programs save it:
// UTF-8 and UTF-16 with or without a byte-order mark. A character past the
// Basic Multilingual Plane (an emoji) is one wchar_t where wchar_t has 32
// bits and a surrogate pair where it has 16. The ANSI form is the control's
// own conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

// The code points of a wide text.
inline std::vector<uint32_t> CodePoints(const std::wstring& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[++i]) - 0xDC00);
    }
    out.push_back(c);
  }
  return out;
}

inline std::string Utf8Bytes(const std::wstring& text) {
  std::string out;
  for (uint32_t c : CodePoints(text)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// With its byte-order mark.
inline std::string Utf16Bytes(const std::wstring& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](uint32_t w) {
    const char hi = static_cast<char>((w >> 8) & 0xFF), lo = static_cast<char>(w & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (uint32_t c : CodePoints(text)) {
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace uitest
