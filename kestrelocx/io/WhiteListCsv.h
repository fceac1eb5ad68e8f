// The whitelist's CSV form: twelve fields per entry, each followed by ",",
// one header line. Fields holding a comma, a quote or a line break are
// quoted (quotes doubled); a field that a spreadsheet would run as a
// formula gets a leading "'". The reader takes such files and the plain
// files of older exports alike. Texts are UTF-16 here; the export is
// written in the ANSI code page, an import file is decoded by ParseCsvFile
// (ANSI, UTF-8 or UTF-16, as spreadsheets save it). Portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "JxLPRSDK.h"

namespace wl {

constexpr int kCsvFields = 12;
extern const wchar_t* const kCsvHeader[kCsvFields];

// One field as written: neutralised and quoted where needed.
std::wstring CsvField(const std::wstring& text);
// A whole line of `fields`, each followed by ",", ended by CR LF.
std::wstring CsvLine(const std::vector<std::wstring>& fields);
// The header line.
std::wstring CsvHeaderLine();

// The twelve fields of an entry as exported.
std::vector<std::wstring> EntryFields(const LPR_WHITELIST_ENTRY& entry);

// Splits CSV text into records: quoted fields may hold commas, doubled
// quotes and line breaks; lines end in CR LF or LF. The empty field after
// a line's last "," is dropped (every field is followed by ","), so plain
// and quoted lines give the same fields.
class CsvReader {
 public:
  explicit CsvReader(const std::wstring& text) : m_text(text) {}
  // The next record; false at the end of the text.
  bool Next(std::vector<std::wstring>& fields);
  // Line number (from 1) where the last record started.
  size_t Line() const { return m_recordLine; }

 private:
  const std::wstring& m_text;
  size_t m_pos = 0;
  size_t m_line = 1;
  size_t m_recordLine = 0;
};

// Fills `entry` (zeroed first) from the fields of one line; missing fields
// count as empty. Every line the export writes is taken as it stands (the
// camera's own entries, such as a last validity day before the first, come
// back unchanged). False for an empty plate (as the entry editor refuses
// one; `error` is its message) and for what the record cannot hold: a time
// that is not a date, a date outside the record's range, a periods text
// that is not one, a plate or remark longer than its field or with a
// character that has no GBK form (`error` names the field).
bool FieldsToEntry(const std::vector<std::wstring>& fields, LPR_WHITELIST_ENTRY& entry, std::wstring& error);

// The entries of a whole CSV text: the first line is a header; blank lines
// and rows whose fields are all blank (a row a spreadsheet emptied, only
// commas left) are skipped. `lines` gets the line each entry starts on.
// False at the first line that cannot be taken, with its line number and
// what is wrong there (FieldsToEntry).
bool ParseCsvEntries(const std::wstring& text, std::vector<LPR_WHITELIST_ENTRY>& entries, size_t& badLine,
                     std::wstring& error, std::vector<size_t>* lines = nullptr);

// The entries of a CSV file's bytes: decoded as DecodeTextFile says (a
// byte-order mark of UTF-8 or UTF-16, else UTF-8 when the whole file is
// UTF-8 of characters GBK has, else GBK; bytes of no character and NULs
// refused with their line), then read as ParseCsvEntries: a plate or
// remark the camera cannot store (a character without a GBK form) refuses
// its line, naming the field.
bool ParseCsvFile(const std::string& bytes, std::vector<LPR_WHITELIST_ENTRY>& entries, std::vector<size_t>& lines,
                  size_t& badLine, std::wstring& error);

// The export file's name in `folder` for a local date and time:
// "WhiteList_2026_12_13_03_04_05.csv".
std::wstring ExportFileName(const std::wstring& folder, int year, int month, int day, int hour, int minute,
                            int second);

}  // namespace wl
