/*
 * Converts whitelist entries to CSV text and back. Export builds the fields with EntryFields and
 * writes them with CsvLine, which passes each field through CsvField; CsvHeaderLine gives the
 * first line. Import runs ParseCsvFile, then DecodeTextFile, then ParseCsvEntries, which takes
 * records from CsvReader::Next, skips the header and blank rows, and fills one record per row with
 * FieldsToEntry. Reading reverses each writing step: Unneutralise removes the mark CsvField added,
 * and the times are read with the same shifts they were written with.
 */
#include "WhiteListCsv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "TextHelpers.h"
#include "WhiteListRules.h"

namespace wl {

const wchar_t* const kCsvHeader[kCsvFields] = {
    L"索引",           L"车牌号码", L"是否启用",     L"生效时间", L"过期时间", L"创建时间",
    L"是否启用时间段", L"时间段",   L"是否为黑名单", L"车辆类型", L"车身颜色", L"车辆备注",
};

namespace {

// Leading characters that make a spreadsheet treat a cell as a formula.
bool IsFormulaLead(wchar_t c) { return c == L'=' || c == L'+' || c == L'-' || c == L'@'; }

// A text written with a leading "'": one a spreadsheet would run, and one
// that is such a text after "'"s of its own, so that reading drops exactly
// the "'" the writer added.
bool NeedsMark(const std::wstring& text) {
  // Skipping existing quote marks lets "'=1" be marked as well, giving "''=1". Reading then
  // removes only the one mark the writer added. A text of only quote marks gives npos and gets no
  // mark.
  const size_t first = text.find_first_not_of(L'\'');
  return first != std::wstring::npos && IsFormulaLead(text[first]);
}

// A field written neutralised loses its "'" again on reading.
std::wstring Unneutralise(const std::wstring& text) {
  // Only a mark that NeedsMark would have added is removed: "'=1" reads as "=1", but "'abc" stays
  // as it is.
  if (!text.empty() && text[0] == L'\'' && NeedsMark(text)) return text.substr(1);
  return text;
}

bool IsBlank(const std::wstring& field) { return field.find_first_not_of(L" \t") == std::wstring::npos; }

const wchar_t* YesNo(uint8_t v) { return v == 1 ? L"是" : L"否"; }

std::wstring FieldAt(const std::vector<std::wstring>& fields, size_t i) {
  // A field past the end of a short row reads as empty, so rows with fewer than twelve fields are
  // still accepted.
  return i < fields.size() ? Unneutralise(fields[i]) : std::wstring();
}

// A text field of a record: its ANSI form may fill the whole field; a
// field it fills has no terminating zero.
template <size_t N>
bool ReadText(const std::wstring& text, char (&field)[N]) {
  std::memset(field, 0, N);
  if (text.empty()) return true;
  const std::string ansi = WideToAnsiString(text);
  // A non-empty text whose ANSI form is empty has no ANSI form, so it is refused. A size equal to
  // N is accepted and leaves no terminating zero. An embedded zero is refused because it would cut
  // the field short.
  if (ansi.empty() || ansi.size() > N || ansi.find('\0') != std::string::npos) return false;
  std::memcpy(field, ansi.data(), ansi.size());
  return true;
}

// A time field: empty is 0 (no time); otherwise a date the record holds.
bool ReadTime(const std::wstring& text, int32_t shift, int32_t& out) {
  out = 0;
  if (text.empty()) return true;
  // Converted with the same shift EntryFields used to write the field, so an exported time reads
  // back to the same stored value.
  DateTime t;
  return ParseDateTime(text, t) && LocalToStored(t, shift, out);
}

}  // namespace

std::wstring CsvField(const std::wstring& text) {
  // Marking comes before quoting, so a marked text that also holds a comma is quoted with its mark
  // inside. For example, a"b becomes "a""b".
  std::wstring value = NeedsMark(text) ? L"'" + text : text;
  if (value.find_first_of(L",\"\r\n") == std::wstring::npos) return value;
  std::wstring quoted = L"\"";
  for (wchar_t c : value) {
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  quoted += L'"';
  return quoted;
}

std::wstring CsvLine(const std::vector<std::wstring>& fields) {
  std::wstring line;
  for (const std::wstring& f : fields) {
    line += CsvField(f);
    // The last field also gets a comma. CsvReader drops the empty field that follows it.
    line += L',';
  }
  line += L"\r\n";
  return line;
}

std::wstring CsvHeaderLine() { return CsvLine(std::vector<std::wstring>(kCsvHeader, kCsvHeader + kCsvFields)); }

std::vector<std::wstring> EntryFields(const LPR_WHITELIST_ENTRY& e) {
  std::vector<std::wstring> f;
  f.reserve(kCsvFields);
  f.push_back(IndexText(e.index));
  f.push_back(FieldToWide(e.plate, 16));
  f.push_back(YesNo(e.enabled));
  f.push_back(StoredTimeText(e.validFrom, kValidityShift));
  f.push_back(StoredTimeText(e.validUntil, kValidityShift));
  f.push_back(StoredTimeText(e.createTime, 0));
  f.push_back(YesNo(e.usePeriods));
  f.push_back(PeriodsText(e));
  f.push_back(YesNo(e.blacklist));
  f.push_back(KindName(e.plateType));
  f.push_back(ColourName(e.bodyColour));
  f.push_back(FieldToWide(e.remark, 32));
  return f;
}

bool CsvReader::Next(std::vector<std::wstring>& fields) {
  fields.clear();
  const size_t n = m_text.size();
  if (m_pos >= n) return false;
  // Recorded before reading, so a quoted field that spans several lines still reports the line
  // where its record starts.
  m_recordLine = m_line;
  std::wstring field;
  bool quoted = false, wasQuoted = false, endedWithComma = false;
  while (m_pos < n) {
    const wchar_t c = m_text[m_pos++];
    if (quoted) {
      if (c == L'"') {
        // A doubled quote inside quotes is a literal quote. A single quote closes the quoted part,
        // and any characters after it are appended to the same field.
        if (m_pos < n && m_text[m_pos] == L'"') {
          field += L'"';
          ++m_pos;
        } else {
          quoted = false;
        }
      } else {
        // Only LF counts as a line inside quotes, so a CR LF there advances the line number once.
        if (c == L'\n') ++m_line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only at the field's start and only once, so a quote inside a
    // plain field stays literal.
    if (c == L'"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
      endedWithComma = false;
    } else if (c == L',') {
      fields.push_back(field);
      field.clear();
      wasQuoted = false;
      endedWithComma = true;
    } else if (c == L'\r' || c == L'\n') {
      // CR LF is taken as one line end. A lone CR or a lone LF also ends the record.
      if (c == L'\r' && m_pos < n && m_text[m_pos] == L'\n') ++m_pos;
      ++m_line;
      break;
    } else {
      field += c;
      endedWithComma = false;
    }
  }
  // Every field is followed by ","; a line whose last field has none still
  // ends that field.
  if (!endedWithComma || wasQuoted || !field.empty()) fields.push_back(field);
  return true;
}

bool FieldsToEntry(const std::vector<std::wstring>& fields, LPR_WHITELIST_ENTRY& e, std::wstring& error) {
  std::memset(&e, 0, sizeof(e));
  error.clear();
  const std::wstring indexText = FieldAt(fields, 0);
  int64_t index = 0;
  // An empty index becomes 0. Any error message names the failing field by its header text.
  if (!indexText.empty() && !ParseIndex(indexText, index)) {
    error = kCsvHeader[0];
    return false;
  }
  e.index = index;
  if (IsBlank(FieldAt(fields, 1))) {
    error = PlateCheckMessage(PlateCheck::Empty);
    return false;
  }
  if (!ReadText(FieldAt(fields, 1), e.plate)) {
    error = kCsvHeader[1];
    return false;
  }
  // Only the exact text "是" gives 1. Any other text, including an empty field, gives 0.
  e.enabled = FieldAt(fields, 2) == L"是" ? 1 : 0;
  // The two validity times use kValidityShift and the creation time uses no shift, matching
  // EntryFields.
  static const int32_t kShifts[] = {kValidityShift, kValidityShift, 0};
  int32_t* const times[] = {&e.validFrom, &e.validUntil, &e.createTime};
  for (int i = 0; i < 3; ++i) {
    if (!ReadTime(FieldAt(fields, 3 + i), kShifts[i], *times[i])) {
      error = kCsvHeader[3 + i];
      return false;
    }
  }
  e.usePeriods = FieldAt(fields, 6) == L"是" ? 1 : 0;
  if (!ParsePeriods(FieldAt(fields, 7), e)) {
    error = kCsvHeader[7];
    return false;
  }
  e.blacklist = FieldAt(fields, 8) == L"是" ? 1 : 0;
  e.plateType = KindCode(FieldAt(fields, 9));
  e.bodyColour = ColourCode(FieldAt(fields, 10));
  if (!ReadText(FieldAt(fields, 11), e.remark)) {
    error = kCsvHeader[11];
    return false;
  }
  return true;
}

bool ParseCsvEntries(const std::wstring& text, std::vector<LPR_WHITELIST_ENTRY>& entries, size_t& badLine,
                     std::wstring& error, std::vector<size_t>* lines) {
  CsvReader reader(text);
  std::vector<std::wstring> fields;
  // The first record is skipped as the header whatever it holds.
  bool header = true;
  while (reader.Next(fields)) {
    if (header) {
      header = false;
      continue;
    }
    if (std::all_of(fields.begin(), fields.end(), IsBlank)) continue;  // a blank or emptied row
    LPR_WHITELIST_ENTRY entry;
    if (!FieldsToEntry(fields, entry, error)) {
      // Reports the line where the failing record starts. Entries accepted before it remain in
      // `entries`.
      badLine = reader.Line();
      return false;
    }
    entries.push_back(entry);
    if (lines) lines->push_back(reader.Line());
  }
  return true;
}

bool ParseCsvFile(const std::string& bytes, std::vector<LPR_WHITELIST_ENTRY>& entries, std::vector<size_t>& lines,
                  size_t& badLine, std::wstring& error) {
  entries.clear();
  lines.clear();
  std::wstring text;
  TextFileFault fault;
  if (!DecodeTextFile(bytes, text, badLine, fault)) {
    // DecodeTextFile has already set badLine. Only the message text depends on the kind of fault.
    error = fault == TextFileFault::Nul ? L"含有空字符" : L"含有无法识别的字符";
    return false;
  }
  return ParseCsvEntries(text, entries, badLine, error, &lines);
}

std::wstring ExportFileName(const std::wstring& folder, int year, int month, int day, int hour, int minute,
                            int second) {
  wchar_t buf[64];
  swprintf(buf, 64, L"WhiteList_%02d_%02d_%02d_%02d_%02d_%02d.csv", year, month, day, hour, minute, second);
  // The folder is joined without a separator, so it must already end in one.
  return folder + buf;
}

}  // namespace wl
