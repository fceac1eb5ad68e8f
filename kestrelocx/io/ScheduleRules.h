// Time tables: named weekly patterns of quarter hours kept on the PC in
// "Data\Schedule.file", the conversion of a table into an entry's weekly
// periods, and the geometry and drag rules of the grid they are painted
// on. Portable (built natively for the tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "JxLPRSDK.h"

// One time table, 2,896 bytes, the same in memory and in the file.
struct SCHEDULE_TABLE {
  int32_t index;           // 1..3 built in; 10 and above added by the user
  int32_t days[7];         // the grid writes 0..6; nothing reads them
  char16_t name[32];       // zero-terminated
  int32_t slots[7][100];   // day 0 = Sunday; slot s = minutes 15s..15s+14; 3 selected
};
static_assert(sizeof(SCHEDULE_TABLE) == 2896, "time table record");

namespace sched {

constexpr int32_t kSelected = 3;
constexpr int kSlotsPerDay = 96;
constexpr int kMaxNameChars = 14;
constexpr int kMaxRunsOnAdd = 15;
constexpr int32_t kFirstUserIndex = 10;

std::wstring NameOf(const SCHEDULE_TABLE& t);
void SetName(SCHEDULE_TABLE& t, const std::wstring& name);

// "全天", "周一到周五", "周六到周日".
std::vector<SCHEDULE_TABLE> BuiltInTables();

// The file's bytes: header word, count, the tables and "END FILE".
std::string Serialize(int32_t header, const std::vector<SCHEDULE_TABLE>& tables);
// Reads the file's bytes. False (and nothing read) without the trailer.
// The count is bounded by the records the file holds; every name is
// terminated within its field.
bool Parse(const std::string& bytes, int32_t& header, std::vector<SCHEDULE_TABLE>& tables);

// The reader of the entry editor: the file's tables, the built-in ones
// when there is no file, none for a file without its trailer.
void ReadFile(const std::wstring& path, int32_t& header, std::vector<SCHEDULE_TABLE>& tables);
// Writes the file, creating its folder; false when it could not be
// written whole.
bool WriteFile(const std::wstring& path, int32_t header, const std::vector<SCHEDULE_TABLE>& tables);

// Runs of selected slots in the whole week (runs end at midnight).
int CountRuns(const SCHEDULE_TABLE& t);
// The entry's periods from the runs of `t`, day by day (at most 21); sets
// the periods flag.
void FillPeriods(const SCHEDULE_TABLE& t, LPR_WHITELIST_ENTRY& entry);

// Checks of a table name for add and modify; the message, empty when
// accepted. `self` is the position of the table being renamed (-1: none).
std::wstring CheckName(const std::wstring& name, const std::vector<SCHEDULE_TABLE>& tables, int self, bool adding);

// The grid's layout in a client rectangle and its mouse rules.
struct Grid {
  int labelX = 0, firstRowY = 0, pitch = 0, cellW = 1;
  void Layout(int left, int top, int right, int bottom);
  int X0() const { return labelX + 80; }
  int RowY(int row) const { return firstRowY + row * pitch; }
  // The cell under a point when no drag is under way.
  bool HitCell(int x, int y, int& row, int& col) const;
  // The column under x during a drag (clamped to 0..95).
  int DragColumn(int x) const;
};

// Sets slots `from`..`to` (either order) of day `row` to 0 or 3.
void ApplyDrag(SCHEDULE_TABLE& t, int row, int from, int to, bool erase);
// The tip of a cell: the span of the run of cells in the same state
// around it, "08:00-09:30".
std::wstring RunTip(const SCHEDULE_TABLE& t, int row, int col);

}  // namespace sched
