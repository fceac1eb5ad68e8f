// Text rules of the framework's controls that need no window: which
// characters a password field never holds. Portable (no Windows headers):
// std::wstring holds UTF-16 on Windows and UTF-32 elsewhere; both are read
// by code point.
#pragma once

#include <cstddef>
#include <string>

namespace ui {

// Control characters: the C0 and C1 controls with DEL (Ctrl+Backspace types
// U+007F into an edit), the invisible format characters (direction marks
// and embeddings, joiners, the byte-order mark, tags; what an edit's menu
// offers as "Unicode control characters") and the line and paragraph
// separators. None of them is ever meant as part of a password.
inline bool IsControlCodePoint(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  struct Range {
    char32_t first, last;
  };
  static const Range kFormat[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const Range& r : kFormat)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// Removes every control character from `text`. `start` and `end` (a
// selection or a caret, in characters of `text`) are moved to the same
// places of the remaining text. True when anything was removed.
inline bool RemoveControlCharacters(std::wstring& text, size_t* start = nullptr, size_t* end = nullptr) {
  std::wstring kept;
  kept.reserve(text.size());
  size_t newStart = start ? *start : 0, newEnd = end ? *end : 0;
  for (size_t i = 0; i < text.size();) {
    char32_t c = static_cast<char32_t>(text[i]);
    size_t n = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      n = 2;
    }
    if (IsControlCodePoint(c)) {
      // Positions after the removed characters move back by them; one
      // inside them goes to where they stood.
      if (start && *start > i) newStart -= (*start < i + n ? *start - i : n);
      if (end && *end > i) newEnd -= (*end < i + n ? *end - i : n);
    } else {
      kept.append(text, i, n);
    }
    i += n;
  }
  if (kept.size() == text.size()) return false;
  text.swap(kept);
  if (start) *start = newStart;
  if (end) *end = newEnd;
  return true;
}

}  // namespace ui
