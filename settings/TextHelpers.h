// Text helpers of the control that need no window: conversion between the
// pages' UTF-16 texts and the library's ANSI texts (code page 936, GBK),
// input tests of numbers and plate texts, weekday names and splitting.
// Portable: on Windows the conversion uses the system's ANSI code page, on
// other systems GBK through iconv (for the native tests). Either way a
// character without a form in the other encoding fails the conversion: it
// never becomes a stand-in ("?") or a look-alike ("³" -> "3").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Converts `text` with its terminator into `out` (`size` bytes). False, and
// `out` holds the empty text, when the converted text with its terminator
// needs more than `size` bytes or cannot be converted. Never writes more
// than `size` bytes; always terminates when `size` is at least 1.
bool WideToAnsi(char* out, size_t size, const wchar_t* text);
bool WideToAnsi(char* out, size_t size, const std::wstring& text);
// A login text for the library: `text` in ANSI in the zero-filled buffer
// `out` of `size` bytes, or the empty text when it has more than
// kMaxLoginChars characters or does not fit.
constexpr size_t kMaxLoginChars = 48;
void LoginText(char* out, size_t size, const std::wstring& text);
// Converts ANSI `text` with its terminator into `out` (`size` wide
// characters); the same rules in wide characters.
bool AnsiToWide(wchar_t* out, size_t size, const char* text);
// The whole ANSI text as a std::wstring (empty when it does not convert).
std::wstring AnsiToWideString(const char* text);
// Converts `n` ANSI bytes (zeros included) into `out`; false, and `out`
// empty, when a byte sequence is not a character of the code page: no
// character is replaced by a stand-in.
bool AnsiBytesToWide(const char* bytes, size_t n, std::wstring& out);

// The text of a file as editors and spreadsheet programs save it:
// - with a byte-order mark: UTF-8 (EF BB BF), UTF-16 little-endian (FF FE)
//   or big-endian (FE FF), by the mark;
// - without one: UTF-8 when the whole file is valid UTF-8 and each of its
//   characters has a GBK form (a "CSV UTF-8" without the mark; a file of
//   plain ASCII reads the same either way); otherwise GBK. A GBK text can
//   be valid UTF-8 ("豫" D4 A5 and "鲁" C2 B3 are two-byte sequences, of
//   characters GBK lacks): such a file is GBK when its bytes are GB2312
//   characters in GBK (the province characters and everyday Chinese). A
//   file of valid UTF-8 that is not is read as UTF-8 still, so that a
//   character the camera cannot store ("ễ", an emoji) is refused where the
//   text is converted rather than imported as other Chinese characters.
// Each decoding is strict: bytes that are not a character of the encoding
// refuse the file, and so does a NUL character (a text file holds none).
// False then, with the line (from 1) of the first fault and its kind.
enum class TextFileFault { None, BadBytes, Nul };
bool DecodeTextFile(const std::string& bytes, std::wstring& text, size_t& badLine, TextFileFault& fault);

// Bytes the ANSI form of `text` needs without its terminator (-1 when it
// cannot be converted).
long AnsiByteLength(const std::wstring& text);
// Every character of `text` (up to an embedded terminator) has an ANSI
// form: the camera can store the text. A page refuses one that has not
// with kTextWithoutAnsiForm rather than send it cut or empty.
bool HasAnsiForm(const std::wstring& text);
extern const wchar_t kTextWithoutAnsiForm[];
// The whole text in ANSI as a std::string (empty when it does not convert).
std::string WideToAnsiString(const std::wstring& text);

// A camera text field of `size` bytes, read up to its first zero or its
// end (never beyond), as a wide text; empty when it does not convert or
// needs more than `maxChars` characters.
std::wstring FieldToWide(const char* field, size_t size, size_t maxChars);
// Fills a record field of `size` bytes: zeroed, then, when `text` has at
// most `maxChars` characters and an ANSI form, that form cut to the field
// at a whole character (at most `size` - 1 bytes and the terminating zero).
// False when the field was left empty or the text was cut.
bool WideToField(char* field, size_t size, const std::wstring& text, size_t maxChars);
template <size_t N>
bool WideToField(char (&field)[N], const std::wstring& text, size_t maxChars) {
  return WideToField(field, N, text, maxChars);
}
template <size_t N>
std::wstring FieldToWide(const char (&field)[N], size_t maxChars) {
  return FieldToWide(field, N, maxChars);
}

// Every character is one of "0".."9" (true for the empty text).
bool IsAllDigits(const std::wstring& text);
// The first character is one of "0".."9" (false for the empty text).
bool IsDigitChar(const std::wstring& text);
// The text occurs in the province characters (callers pass one character).
bool IsProvinceChar(const std::wstring& text);
// A dotted IPv4 address text: four decimal numbers 0..255 of one to three
// digits separated by ".", nothing else. A number with a leading zero
// ("010") is refused: the system's resolver, which the library hands the
// text to, reads it as octal, so the camera reached would not be the one
// the text shows. A lone "0" is a number like any other.
bool IsIPv4Text(const std::wstring& text);
// Cleans a plate text in place: only province characters, digits and
// upper-case letters remain, with the refused characters (I and O among
// them) removed.
void FilterPlateInput(std::wstring& text);
extern const wchar_t kProvinceChars[];
extern const wchar_t kRefusedPlateChars[];

// "周一".."周六" for minutes-of-week values in days 1..6, "周日" otherwise
// (the low 16 bits of `value` count).
std::wstring GetWeekdayName(unsigned int value);

// Appends the pieces of `text` between occurrences of `delimiter` and the
// rest after the last one (possibly empty) to `list`. An empty delimiter
// gives the whole text as one piece.
void SplitString(const std::string& delimiter, const std::string& text, std::vector<std::string>& list);
