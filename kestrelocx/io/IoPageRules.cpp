/*
 * Pure rules behind the input/output pages. They turn camera records into button states and list
 * rows, check typed text and return a refusal message or nullptr, and build the records to save.
 * The ...ToSave functions start from the record as read and overwrite only what the user changed.
 * Fields the page does not show, and list slots left alone, therefore go back byte for byte.
 * Several functions take their button or input structs by reference and correct out-of-range
 * values in place, so the page can show what is saved.
 */
#include "IoPageRules.h"

#include <cstring>
#include <cwchar>

#include "TextHelpers.h"

const wchar_t kInputWrong[] = L"输入有误，请重新输入！";
const wchar_t kStrobeTooLarge[] = L"输入数字过大，请重新输入！";
const wchar_t kGateOpenRange[] = L"输入范围从 100 到 2000 之间 ！";
const wchar_t kRecognisedTooManyBytes[] = L"识别结果输入不能超过15个字节（一个汉字占2个字节）!";

namespace {

// A decimal digit text as a number, saturated at INT32_MAX so that a long
// text is refused by the range checks rather than wrapped.
int32_t SaturatedDecimal(const std::wstring& digits) {
  int64_t v = 0;
  for (wchar_t c : digits) {
    // Checking after each digit keeps v well inside int64, since it never passes 10*INT32_MAX+9.
    // For example, "99999999999" gives INT32_MAX, and an empty text gives 0. Callers pass only
    // text that passed IsAllDigits.
    v = v * 10 + (c - L'0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

bool Contains(const std::vector<std::wstring>& rows, const std::wstring& text) {
  for (const auto& r : rows)
    if (r == text) return true;
  return false;
}

}  // namespace

LaneKind LaneFromDoorType(bool readOk, int32_t doorType) {
  if (!readOk) return LaneKind::Unknown;
  // Any door type other than 1, including 0, reads as Exit. Only a failed read gives Unknown.
  return doorType == 1 ? LaneKind::Entrance : LaneKind::Exit;
}

int32_t DoorTypeOf(LaneKind lane) {
  switch (lane) {
    case LaneKind::Entrance:
      return 1;
    case LaneKind::Exit:
      return 2;
    default:
      return 0;
  }
}

int32_t WhitelistModeFromButtons(bool offline, bool on, bool off) {
  // Later checks win: when several buttons are set, off beats on and on beats offline. The result
  // is -1 when none is set.
  int32_t mode = -1;
  if (offline) mode = 2;
  if (on) mode = 1;
  if (off) mode = 0;
  return mode;
}

int BillingChoiceFromRead(bool readOk, int32_t value) {
  if (!readOk) return -1;
  // Any nonzero value is choice 1, and a failed read is -1.
  return value != 0 ? 1 : 0;
}

MatchButtons MatchButtonsFromRecord(const LPR_WHITELIST_MATCH& rec) {
  MatchButtons b;
  // An out-of-range mode leaves b.mode at its default. The length is taken only in mode 2 and only
  // when it is 1 to 3.
  if (rec.mode >= 0 && rec.mode <= 2) b.mode = rec.mode;
  if (rec.mode == 2 && rec.misreadLength >= 1 && rec.misreadLength <= 3) b.length = rec.misreadLength;
  b.ignoreChinese = rec.ignoreChinese == 1;
  return b;
}

LPR_WHITELIST_MATCH MatchRecordFromButtons(MatchButtons& buttons) {
  // The caller's length is corrected in place, so a mode-2 length outside 1..3 is shown and saved
  // as 1.
  if (buttons.mode == 2 && (buttons.length < 1 || buttons.length > 3)) buttons.length = 1;
  LPR_WHITELIST_MATCH rec;
  std::memset(&rec, 0, sizeof(rec));
  // Any mode other than 1 or 2 is saved as 0 from the memset, and misreadLength stays 0 outside
  // mode 2.
  if (buttons.mode == 1) {
    rec.mode = 1;
  } else if (buttons.mode == 2) {
    rec.mode = 2;
    rec.misreadLength = static_cast<uint8_t>(buttons.length);
  }
  rec.ignoreChinese = buttons.ignoreChinese ? 1 : 0;
  return rec;
}

LPR_WHITELIST_MATCH MatchRecordToSave(const LPR_WHITELIST_MATCH& read, MatchButtons& buttons, bool modeKept,
                                      bool lengthKept, bool ignoreKept) {
  // Starting from the read record keeps every field the buttons do not cover.
  LPR_WHITELIST_MATCH rec = read;
  if (!modeKept) rec.mode = buttons.mode == 1 || buttons.mode == 2 ? buttons.mode : 0;
  if (!ignoreKept) rec.ignoreChinese = buttons.ignoreChinese ? 1 : 0;
  // When both mode and length are kept, they go back as read; only ignoreChinese may have changed
  // above.
  if (modeKept && lengthKept) return rec;
  // Otherwise the length follows the mode. For example, read mode 2 with the length changed to 5
  // corrects the buttons to 1 and saves 1.
  if (rec.mode == 2) {
    if (buttons.length < 1 || buttons.length > 3) buttons.length = 1;
    rec.misreadLength = static_cast<uint8_t>(buttons.length);
  } else if (rec.mode == 0 || rec.mode == 1) {
    rec.misreadLength = 0;
  } else {
    // A mode no button fits, kept: the length as checked.
    rec.misreadLength = static_cast<uint8_t>(buttons.length);
  }
  return rec;
}

// Only uppercase ASCII letters and digits count; lowercase letters are refused.
bool IsPlateChar(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'); }

// The c != 0 test is needed because wcschr matches the terminating null, which would otherwise
// count as a province character.
bool IsProvinceCharacter(wchar_t c) { return c != 0 && std::wcschr(kProvinceChars, c) != nullptr; }

const wchar_t* FilterAddRefusal(const std::wstring& text, const std::vector<std::wstring>& rows) {
  // Lengths are counted in wchar_t, and 2 to 8 characters are accepted. The first failing rule
  // decides the message, so a duplicate on a full list reports the duplicate.
  if (text.size() >= 9) return L"输入不能大于8个字符!";
  if (text.size() < 2) return L"输入不能少于2个字符!";
  for (wchar_t c : text)
    if (!IsPlateChar(c) && !IsProvinceCharacter(c)) return L"字符输入有误!";
  if (Contains(rows, text)) return L"车牌已存在!";
  if (rows.size() >= kMaxPlateListRows) return L"添加过滤不能超过20个！!";
  return nullptr;
}

const wchar_t* RemapOutputRefusal(const std::wstring& t) {
  static const wchar_t kLength[] = L"映射车牌长度不合规则！";
  static const wchar_t kFormat[] = L"映射车牌输入不合规则！";
  const size_t n = t.size();
  // There are two shapes. One starts with a province character and two plate characters. In the
  // other, the second character is an uppercase letter and the third is a plate or province
  // character.
  if (n != 7 && n != 8) return kLength;
  const bool firstForm = IsProvinceCharacter(t[0]);
  if (firstForm) {
    if (!IsPlateChar(t[1]) || !IsPlateChar(t[2])) return kFormat;
  } else {
    if (!(t[1] >= L'A' && t[1] <= L'Z')) return kFormat;
    if (!IsProvinceCharacter(t[2]) && !IsPlateChar(t[2])) return kFormat;
  }
  for (size_t i = 3; i <= 5; ++i)
    if (!IsPlateChar(t[i])) return kFormat;
  // A 7-character text may end in a province character. In an 8-character text, only the eighth
  // character may be one.
  if (n == 7) {
    if (!IsPlateChar(t[6]) && !IsProvinceCharacter(t[6])) return kFormat;
  } else {
    if (!IsPlateChar(t[6])) return kFormat;
    if (!IsPlateChar(t[7]) && !IsProvinceCharacter(t[7])) return kFormat;
    // In the first shape at 8 characters, the third or the eighth character must be D or F. For
    // example, a province character followed by "AD12345" passes, because t[2] is D.
    if (firstForm) {
      const auto newEnergy = [](wchar_t c) { return c == L'D' || c == L'F'; };
      if (!newEnergy(t[2]) && !newEnergy(t[7])) return kFormat;
    }
  }
  return nullptr;
}

const wchar_t* RemapAddRefusal(const std::wstring& recognised, const std::wstring& output,
                               const std::vector<std::wstring>& recognisedRows) {
  // The recognised text must be 2 to 15 characters and the output 2 to 8, both counted in wchar_t,
  // before its ANSI byte length is checked.
  if (recognised.size() >= 16) return L"识别结果输入不能大于15个字符!";
  if (output.size() >= 9) return L"映射结果输入不能大于8个字符!";
  if (recognised.size() < 2) return L"识别结果不能少于2个字符!";
  if (output.size() < 2) return L"映射结果不能少于2个字符!";
  // The camera keeps what fits its slot: a longer text would be cut there
  // and the list would show a rule the camera does not have.
  const long bytes = AnsiByteLength(recognised);
  // A negative byte length is refused with the same message as one above kMaxPlateSlotBytes.
  if (bytes < 0 || static_cast<size_t>(bytes) > kMaxPlateSlotBytes) return kRecognisedTooManyBytes;
  if (const wchar_t* refusal = RemapOutputRefusal(output)) return refusal;
  // Only the recognised text must be unique, so two rules may map to the same output.
  if (Contains(recognisedRows, recognised)) return L"识别结果已存在!";
  if (recognisedRows.size() >= kMaxPlateListRows) return L"添加映射不能超过20个！!";
  return nullptr;
}

bool BuildPlateFilter(bool enable, const std::vector<std::wstring>& rows, LPR_PLATE_FILTER& rec) {
  std::memset(&rec, 0, sizeof(rec));
  rec.enable = enable ? 1 : 0;
  bool whole = true;
  // Rows past kMaxPlateListRows are dropped. With `&& whole` on the right, every row is still
  // converted after one fails.
  for (size_t i = 0; i < rows.size() && i < kMaxPlateListRows; ++i)
    whole = WideToField(rec.plates[i], rows[i], sizeof(rec.plates[i])) && whole;
  return whole;
}

bool BuildPlateRemap(bool enable, const std::vector<RemapRow>& rows, LPR_PLATE_REMAP& rec) {
  std::memset(&rec, 0, sizeof(rec));
  rec.enable = enable ? 1 : 0;
  bool whole = true;
  for (size_t i = 0; i < rows.size() && i < kMaxPlateListRows; ++i) {
    whole = WideToField(rec.recognised[i], rows[i].recognised, sizeof(rec.recognised[i])) && whole;
    whole = WideToField(rec.output[i], rows[i].output, sizeof(rec.output[i])) && whole;
  }
  return whole;
}

std::vector<FilterSlot> PlateFilterRows(const LPR_PLATE_FILTER& rec) {
  std::vector<FilterSlot> rows;
  for (int i = 0; i < kMaxPlateListRows; ++i) {
    // A slot holding fewer than 2 bytes counts as empty and is skipped. Each row keeps its slot
    // index so that a save can copy that slot back.
    if (strnlen(rec.plates[i], sizeof(rec.plates[i])) < 2) continue;
    rows.push_back({i, FieldToWide(rec.plates[i], sizeof(rec.plates[i]))});
  }
  return rows;
}

std::vector<RemapSlot> PlateRemapRows(const LPR_PLATE_REMAP& rec) {
  std::vector<RemapSlot> rows;
  for (int i = 0; i < kMaxPlateListRows; ++i) {
    if (strnlen(rec.recognised[i], sizeof(rec.recognised[i])) < 2) continue;
    rows.push_back({i, {FieldToWide(rec.recognised[i], sizeof(rec.recognised[i])),
                        FieldToWide(rec.output[i], sizeof(rec.output[i]))}});
  }
  return rows;
}

namespace {

// True when `rows` are exactly the rows shown from the record read (in any
// order): the list was not changed, and its slots go back as read.
template <class Row>
bool RowsAsRead(const std::vector<Row>& shownRead, const std::vector<Row>& rows) {
  // For example, read slots {0,3} against rows with slots {3,0} give true, while {0,0}, or a slot
  // outside 0..kMaxPlateListRows-1, gives false.
  if (shownRead.size() != rows.size()) return false;
  std::vector<bool> seen(kMaxPlateListRows, false);
  for (const Row& r : rows) {
    if (r.slot < 0 || r.slot >= kMaxPlateListRows || seen[r.slot]) return false;
    seen[r.slot] = true;
  }
  for (const Row& r : shownRead)
    if (!seen[r.slot]) return false;
  return true;
}

bool IsReadSlot(int slot) { return slot >= 0 && slot < kMaxPlateListRows; }

}  // namespace

bool PlateRowsAsRead(const LPR_PLATE_FILTER& read, const std::vector<FilterSlot>& rows) {
  return RowsAsRead(PlateFilterRows(read), rows);
}

bool PlateRowsAsRead(const LPR_PLATE_REMAP& read, const std::vector<RemapSlot>& rows) {
  return RowsAsRead(PlateRemapRows(read), rows);
}

bool PlateFilterToSave(const LPR_PLATE_FILTER& read, int32_t enable, const std::vector<FilterSlot>& rows,
                       LPR_PLATE_FILTER& rec) {
  // An unchanged list goes back as read, with only enable replaced.
  if (PlateRowsAsRead(read, rows)) {
    rec = read;
    rec.enable = enable;
    return true;
  }
  std::vector<std::wstring> texts;
  for (const FilterSlot& r : rows) texts.push_back(r.text);
  // A changed list is rebuilt in the order shown, packed into slots 0 to n-1.
  const bool whole = BuildPlateFilter(enable != 0, texts, rec);
  rec.enable = enable;
  rec.reserved = read.reserved;
  // Each row that came from a read slot then takes that slot's raw bytes, so camera text skips a
  // wide round trip. For example, a row shown second that was read from slot 4 copies plates[4]
  // into plates[1].
  for (size_t i = 0; i < rows.size() && i < kMaxPlateListRows; ++i)
    if (IsReadSlot(rows[i].slot)) std::memcpy(rec.plates[i], read.plates[rows[i].slot], sizeof(rec.plates[i]));
  return whole;
}

bool PlateRemapToSave(const LPR_PLATE_REMAP& read, int32_t enable, const std::vector<RemapSlot>& rows,
                      LPR_PLATE_REMAP& rec) {
  if (PlateRowsAsRead(read, rows)) {
    rec = read;
    rec.enable = enable;
    return true;
  }
  std::vector<RemapRow> texts;
  for (const RemapSlot& r : rows) texts.push_back(r.row);
  const bool whole = BuildPlateRemap(enable != 0, texts, rec);
  rec.enable = enable;
  // As for the filter, rows that came from a read slot take that slot's recognised and output
  // bytes unchanged.
  for (size_t i = 0; i < rows.size() && i < kMaxPlateListRows; ++i) {
    if (!IsReadSlot(rows[i].slot)) continue;
    std::memcpy(rec.recognised[i], read.recognised[rows[i].slot], sizeof(rec.recognised[i]));
    std::memcpy(rec.output[i], read.output[rows[i].slot], sizeof(rec.output[i]));
  }
  return whole;
}

OutputGrid OutputGridFromRecord(const LPR_OUTPUT_PARAM& rec) {
  OutputGrid grid;
  for (const LPR_OUTPUT_RULE& row : rec.rules) {
    // Rules whose event is outside 0..kOutputEvents-1 are ignored, and a later rule for the same
    // event overwrites an earlier one's boxes.
    if (row.event < 0 || row.event >= kOutputEvents) continue;
    bool* box = grid.box[row.event];
    box[0] = row.output1 == 1;
    box[1] = row.output2 == 1;
    // Only events below 5 have the two RS485 boxes; for the others, boxes 2 and 3 stay false.
    if (row.event < 5) {
      box[2] = row.rs485Port1 == 1;
      box[3] = row.rs485Port2 == 1;
    }
  }
  return grid;
}

LPR_OUTPUT_PARAM OutputRecordFromGrid(const OutputGrid& grid) {
  LPR_OUTPUT_PARAM rec;
  std::memset(&rec, 0, sizeof(rec));
  for (int k = 0; k < kOutputEvents; ++k) {
    LPR_OUTPUT_RULE& row = rec.rules[k];
    // Rule k always carries event k, and the RS485 bytes of events 5 and above stay 0.
    row.event = k;
    row.output1 = grid.box[k][0] ? 1 : 0;
    row.output2 = grid.box[k][1] ? 1 : 0;
    if (k < 5) {
      row.rs485Port1 = grid.box[k][2] ? 1 : 0;
      row.rs485Port2 = grid.box[k][3] ? 1 : 0;
    }
  }
  return rec;
}

LPR_OUTPUT_PARAM OutputRecordToSave(const LPR_OUTPUT_PARAM& read, const OutputGrid& shown, const OutputGrid& changed) {
  LPR_OUTPUT_PARAM rec = read;
  const LPR_OUTPUT_PARAM built = OutputRecordFromGrid(shown);
  for (int e = 0; e < kOutputEvents; ++e) {
    // The row the load showed the event from: the last that carries it.
    int row = -1;
    for (int r = 0; r < kOutputEvents; ++r)
      if (read.rules[r].event == e) row = r;
    const int outputs = e < 5 ? 4 : 2;
    bool any = false;
    for (int o = 0; o < outputs; ++o) any = any || changed.box[e][o];
    // An event with no changed box keeps its read rule untouched.
    if (!any) continue;
    // An event that no read rule carries takes the built rule at index e whole, replacing whatever
    // rule was read at that index.
    if (row < 0) {
      rec.rules[e] = built.rules[e];
      continue;
    }
    uint8_t* bytes[4] = {&rec.rules[row].output1, &rec.rules[row].output2, &rec.rules[row].rs485Port1,
                         &rec.rules[row].rs485Port2};
    // Only the changed boxes are written, into the row the load showed the event from.
    for (int o = 0; o < outputs; ++o)
      if (changed.box[e][o]) *bytes[o] = shown.box[e][o] ? 1 : 0;
  }
  return rec;
}

const wchar_t* LedStrobeToSave(const LPR_LED_STROBE& read, const StrobeKept& kept, StrobeInput& input,
                               LPR_LED_STROBE& rec) {
  // Empty times that are not kept become "0" in the caller's input, so the page shows what is
  // saved.
  for (int i = 0; i < 3; ++i)
    if (!kept.times[i] && input.times[i].empty()) input.times[i] = L"0";
  // Every time is checked before rec is assigned, so a non-digit text returns kInputWrong with rec
  // untouched.
  for (int i = 0; i < 3; ++i)
    if (!kept.times[i] && !IsAllDigits(input.times[i])) return kInputWrong;
  rec = read;
  int32_t* times[3] = {&rec.triggerDelay, &rec.flashDuration, &rec.flashDelay};
  for (int i = 0; i < 3; ++i) {
    if (kept.times[i]) continue;
    *times[i] = SaturatedDecimal(input.times[i]);
    if (*times[i] > kMaxStrobeMs) return kStrobeTooLarge;
  }
  // Each entry pairs a flag's kept state and shown state with its field. A flag that is not kept
  // is written as 1 or 0.
  const struct {
    bool kept, shown;
    int32_t* field;
  } flags[] = {{kept.enable, input.enable, &rec.enable},   {kept.input1, input.input1, &rec.loopInput1},
               {kept.input2, input.input2, &rec.loopInput2}, {kept.output1, input.output1, &rec.output1},
               {kept.output2, input.output2, &rec.output2}};
  for (const auto& f : flags)
    if (!f.kept) *f.field = f.shown ? 1 : 0;
  return nullptr;
}

const wchar_t* BuildLedStrobe(StrobeInput& input, LPR_LED_STROBE& rec) {
  LPR_LED_STROBE none;
  std::memset(&none, 0, sizeof(none));
  // With a zeroed read record and nothing kept, every field comes from the input.
  return LedStrobeToSave(none, StrobeKept{}, input, rec);
}

StrobeInput StrobeInputFromRecord(const LPR_LED_STROBE& rec) {
  StrobeInput in;
  // Only a stored 1 reads as set, so a value of 2 shows unchecked.
  in.enable = rec.enable == 1;
  in.times[0] = std::to_wstring(rec.triggerDelay);
  in.times[1] = std::to_wstring(rec.flashDuration);
  in.times[2] = std::to_wstring(rec.flashDelay);
  in.input1 = rec.loopInput1 == 1;
  in.input2 = rec.loopInput2 == 1;
  in.output1 = rec.output1 == 1;
  in.output2 = rec.output2 == 1;
  return in;
}

const wchar_t* GateOpenRefusal(const std::wstring& text, int32_t& ms) {
  if (!IsAllDigits(text)) return kInputWrong;
  // Saturation makes an overlong digit string exceed kMaxGateOpenMs and be refused rather than
  // wrap. ms is written only on success.
  const int32_t v = SaturatedDecimal(text);
  if (v < kMinGateOpenMs || v > kMaxGateOpenMs) return kGateOpenRange;
  ms = v;
  return nullptr;
}
