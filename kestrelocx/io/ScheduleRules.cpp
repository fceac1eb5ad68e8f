/*
 * Holds the portable time-table rules shared by the dialog and the grid window. It covers name
 * packing into the fixed char16_t field, the three built-in tables, and the byte image of the
 * schedule file: header, count, raw records and a 16-byte "END FILE" trailer. It also turns
 * selected quarter-hour slots into run counts, entry periods and tooltip spans, and maps pixel
 * positions to grid cells. On non-Windows builds paths are narrowed with backslashes turned into
 * slashes. Records are copied as raw memory, so the file uses the host's layout and byte order.
 */
#include "ScheduleRules.h"

#include <cstdio>
#include <cstring>

#include "platform/Files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace sched {
namespace {

const char16_t kTrailer[] = u"END FILE";
// "END FILE" is 8 char16_t of 2 bytes each; the terminator is not written.
constexpr size_t kTrailerBytes = 16;

SCHEDULE_TABLE MakeTable(int32_t index, const std::wstring& name, std::initializer_list<int> days) {
  SCHEDULE_TABLE t;
  std::memset(&t, 0, sizeof(t));
  t.index = index;
  SetName(t, name);
  for (int d : days)
    for (int s = 0; s < 100; ++s) t.slots[d][s] = kSelected;
  return t;
}

#ifndef _WIN32
// The path as the native tests give it: "\\" read as "/".
std::string Narrow(const std::wstring& path) {
  std::string narrow;
  for (wchar_t c : path) narrow += c == L'\\' ? '/' : static_cast<char>(c);
  return narrow;
}
#endif

std::FILE* OpenForReading(const std::wstring& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(Narrow(path).c_str(), "rb");
#endif
}

void MakeFolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  // Only the last folder level is created; a failure, such as the folder already existing, is
  // ignored, and the write reports its own result.
  if (cut == std::wstring::npos) return;
  const std::wstring folder = path.substr(0, cut);
#ifdef _WIN32
  ::CreateDirectoryW(folder.c_str(), nullptr);
#else
  ::mkdir(Narrow(folder).c_str(), 0755);
#endif
}

std::wstring Clock(int slot) {
  wchar_t buf[8];
  // Each slot is 15 minutes: slot 34 → 510 minutes → "08:30".
  std::swprintf(buf, 8, L"%02d:%02d", slot * 15 / 60, slot * 15 % 60);
  return buf;
}

}  // namespace

std::wstring NameOf(const SCHEDULE_TABLE& t) {
  std::wstring name;
  for (size_t i = 0; i < 32 && t.name[i]; ++i) name += static_cast<wchar_t>(t.name[i]);
  return name;
}

void SetName(SCHEDULE_TABLE& t, const std::wstring& name) {
  std::memset(t.name, 0, sizeof(t.name));
  // At most 31 characters are kept, so the last element stays zero as the terminator.
  for (size_t i = 0; i < name.size() && i < 31; ++i) t.name[i] = static_cast<char16_t>(name[i]);
}

std::vector<SCHEDULE_TABLE> BuiltInTables() {
  return {MakeTable(1, L"全天", {0, 1, 2, 3, 4, 5, 6}), MakeTable(2, L"周一到周五", {1, 2, 3, 4, 5}),
          MakeTable(3, L"周六到周日", {0, 6})};
}

std::string Serialize(int32_t header, const std::vector<SCHEDULE_TABLE>& tables) {
  std::string out;
  const int32_t n = static_cast<int32_t>(tables.size());
  out.append(reinterpret_cast<const char*>(&header), 4);
  out.append(reinterpret_cast<const char*>(&n), 4);
  for (const SCHEDULE_TABLE& t : tables) out.append(reinterpret_cast<const char*>(&t), sizeof(t));
  // Layout: 4-byte header, 4-byte count, count×2896 record bytes, then the trailer.
  out.append(reinterpret_cast<const char*>(kTrailer), kTrailerBytes);
  return out;
}

bool Parse(const std::string& bytes, int32_t& header, std::vector<SCHEDULE_TABLE>& tables) {
  // The trailer is checked first; without it nothing is read, not even the header.
  if (bytes.size() < 8 + kTrailerBytes ||
      std::memcmp(bytes.data() + bytes.size() - kTrailerBytes, kTrailer, kTrailerBytes) != 0)
    return false;
  int32_t n = 0;
  std::memcpy(&header, bytes.data(), 4);
  std::memcpy(&n, bytes.data() + 4, 4);
  const size_t held = (bytes.size() - 8 - kTrailerBytes) / sizeof(SCHEDULE_TABLE);
  // The count is clamped to the whole records present. Example: n=5 but 8+2×2896+16 bytes gives
  // held=2, so two tables are read. A count of zero or less reads none.
  const size_t count = n <= 0 ? 0 : (static_cast<size_t>(n) < held ? static_cast<size_t>(n) : held);
  for (size_t i = 0; i < count; ++i) {
    SCHEDULE_TABLE t;
    std::memcpy(&t, bytes.data() + 8 + i * sizeof(t), sizeof(t));
    // Forces termination, so NameOf stays within the field whatever the file holds.
    t.name[31] = 0;
    // Tables are appended to what the vector already holds.
    tables.push_back(t);
  }
  return true;
}

void ReadFile(const std::wstring& path, int32_t& header, std::vector<SCHEDULE_TABLE>& tables) {
  std::FILE* f = OpenForReading(path);
  if (!f) {
    // With no readable file the built-in tables are used and the header is left as the caller set
    // it.
    for (const SCHEDULE_TABLE& t : BuiltInTables()) tables.push_back(t);
    return;
  }
  std::string bytes;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, got);
  std::fclose(f);
  // Parse's result is ignored, so a file without a trailer gives no tables.
  Parse(bytes, header, tables);
}

bool WriteFile(const std::wstring& path, int32_t header, const std::vector<SCHEDULE_TABLE>& tables) {
  MakeFolderOf(path);
  // Whole or not at all: a failed or cut-short write keeps the earlier tables.
  const std::string bytes = Serialize(header, tables);
#ifdef _WIN32
  return kplat::WriteWholeFile(path.c_str(), bytes.data(), bytes.size());
#else
  return kplat::WriteWholeFile(Narrow(path).c_str(), bytes.data(), bytes.size());
#endif
}

int CountRuns(const SCHEDULE_TABLE& t) {
  int runs = 0;
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < kSlotsPerDay; ++s)
      if (t.slots[d][s] == kSelected && (s == 0 || t.slots[d][s - 1] != kSelected)) ++runs;
  return runs;
}

void FillPeriods(const SCHEDULE_TABLE& t, LPR_WHITELIST_ENTRY& entry) {
  entry.usePeriods = 1;
  int k = 0;
  for (int d = 0; d < 7; ++d) {
    for (int s = 0; s < kSlotsPerDay; ++s) {
      if (t.slots[d][s] != kSelected) continue;
      // e walks to the last slot of the run, and the outer loop then resumes after it.
      int e = s;
      while (e + 1 < kSlotsPerDay && t.slots[d][e + 1] == kSelected) ++e;
      // Runs after the 21st are skipped but still scanned.
      if (k < 21) {
        // Start is in minutes from the start of Sunday. Example: Monday (d=1) slots 32–37 give
        // start 1440+480=1920 and length 6×15=90. The largest start, 6×1440+95×15=10065, fits in
        // uint16_t.
        entry.periods[k].start = static_cast<uint16_t>(d * 1440 + s * 15);
        entry.periods[k].length = static_cast<uint16_t>((e - s + 1) * 15);
        ++k;
      }
      s = e;
    }
  }
}

std::wstring CheckName(const std::wstring& raw, const std::vector<SCHEDULE_TABLE>& tables, int self, bool adding) {
  size_t b = raw.find_first_not_of(L" \t"), e = raw.find_last_not_of(L" \t");
  const std::wstring name = b == std::wstring::npos ? std::wstring() : raw.substr(b, e - b + 1);
  // Blank and tab-only names are refused. Only spaces and tabs are trimmed, in both the check and
  // the duplicate comparison.
  if (name.empty()) return adding ? L"时间表名字不能为空!" : L"时间表名字不能为空";
  const size_t bad = name.find_first_of(L"\"*/:<>?\\|");
  if (bad != std::wstring::npos) return std::wstring(L"非法字符 ") + name[bad];
  for (size_t i = 0; i < tables.size(); ++i)
    if (static_cast<int>(i) != self && NameOf(tables[i]) == name) return L"时间表名字已经存在";
  return std::wstring();
}

void Grid::Layout(int left, int top, int right, int bottom) {
  labelX = left + 20;
  firstRowY = top + 40;
  // Seven rows share the height from firstRowY to 30 px above the bottom, with six pitches between
  // row tops.
  pitch = (bottom - 30 - firstRowY) / 6;
  cellW = (right - left - 140) / 95;
  // cellW is kept at least 1 because DragColumn divides by it. Example: a 875 px wide grid gives
  // (875−140)/95 = 7.
  if (cellW < 1) cellW = 1;
}

bool Grid::HitCell(int x, int y, int& row, int& col) const {
  for (int i = 0; i < 7; ++i) {
    // The vertical band RowY+2..RowY+14 matches CellRect, so the hit area is exactly the painted
    // cell.
    if (y < RowY(i) + 2 || y > RowY(i) + 14) continue;
    for (int j = 0; j < kSlotsPerDay; ++j) {
      // Both edges are inclusive, so a point on a shared border belongs to the left cell.
      if (x >= X0() + j * cellW && x <= X0() + (j + 1) * cellW) {
        row = i;
        col = j;
        return true;
      }
    }
    // The first row whose band contains y decides; a miss across its columns ends the search.
    return false;
  }
  return false;
}

int Grid::DragColumn(int x) const {
  if (x <= labelX + 80) return 0;
  if (x >= X0() + kSlotsPerDay * cellW) return kSlotsPerDay - 1;
  // Points left of the grid clamp to 0 and right of it to 95. Example: cellW 7 and x = X0+8 give
  // (8−1)/7 = 1.
  const int col = (x - labelX - 81) / cellW;
  return col > kSlotsPerDay - 1 ? kSlotsPerDay - 1 : col;
}

void ApplyDrag(SCHEDULE_TABLE& t, int row, int from, int to, bool erase) {
  if (row < 0 || row > 6) return;
  if (from > to) std::swap(from, to);
  if (from < 0) from = 0;
  if (to > kSlotsPerDay - 1) to = kSlotsPerDay - 1;
  // Either order is accepted, the range is clamped to 0..95, and a row outside 0..6 leaves the
  // table unchanged.
  for (int j = from; j <= to; ++j) t.slots[row][j] = erase ? 0 : kSelected;
}

std::wstring RunTip(const SCHEDULE_TABLE& t, int row, int col) {
  const bool on = t.slots[row][col] == kSelected;
  int first = col, last = col;
  while (first > 0 && (t.slots[row][first - 1] == kSelected) == on) --first;
  while (last + 1 < kSlotsPerDay && (t.slots[row][last + 1] == kSelected) == on) ++last;
  // The end is the start of the slot after the run; a run reaching slot 95 ends at "24:00".
  return Clock(first) + L"-" + (last + 1 == kSlotsPerDay ? std::wstring(L"24:00") : Clock(last + 1));
}

}  // namespace sched
