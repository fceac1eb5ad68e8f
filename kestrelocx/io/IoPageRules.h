// The rules of the input/output pages that need no window: how the
// whitelist-use and matching pages map the camera's records to their
// buttons and back, the checks of the plate filter and remapping lists and
// the records they send, the output matrix, the strobe light, the gate-open
// time and the special plates. Built natively (iconv GBK) and for Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "JxLPRSDK.h"

// ---- Whitelist use -------------------------------------------------------

// The lane kind shown by the door-type buttons. Unknown when the camera's
// door type could not be read: neither button is checked, and the save does
// not write a lane kind the user never saw.
enum class LaneKind { Unknown, Entrance, Exit };
LaneKind LaneFromDoorType(bool readOk, int32_t doorType);
// The door-type word of a lane kind (1 entrance, 2 exit); 0 for Unknown.
int32_t DoorTypeOf(LaneKind lane);

// The whitelist-use mode from the three mode buttons, read in the order
// "脱机自动启用" (2), "启用" (1), "不启用" (0): the last checked one wins.
// -1 when none is checked: the camera's mode was neither read nor chosen,
// and a save writes none (0 would switch the camera's whitelist off).
int32_t WhitelistModeFromButtons(bool offline, bool on, bool off);

// The billing choice of the radio pair (0 off, 1 on) after a read: -1 when
// the read failed, so that neither button shows a value the camera did not
// give.
int BillingChoiceFromRead(bool readOk, int32_t value);

// ---- Whitelist matching --------------------------------------------------

// The state of the matching page's buttons: mode 0..2 (-1 none checked),
// misread length 1..3 (0 none checked), "忽略汉字".
struct MatchButtons {
  int mode = -1;
  int length = 0;
  bool ignoreChinese = false;
};
MatchButtons MatchButtonsFromRecord(const LPR_WHITELIST_MATCH& rec);
// The record a save sends. With the fuzzy mode and no length the length
// becomes 1, also in `buttons` (the page shows it checked afterwards).
LPR_WHITELIST_MATCH MatchRecordFromButtons(MatchButtons& buttons);
// The record a save sends: the record read, with the mode, the misread
// length and "忽略汉字" laid over it where the operator changed their
// buttons (`modeKept` etc. false). The length goes back as read only while
// the mode does too; otherwise it follows the mode sent (0 for modes 0 and
// 1; for mode 2 the length checked, or 1 when none is, also in `buttons`).
LPR_WHITELIST_MATCH MatchRecordToSave(const LPR_WHITELIST_MATCH& read, MatchButtons& buttons, bool modeKept,
                                      bool lengthKept, bool ignoreKept);

// ---- Plate filter and remapping -----------------------------------------

constexpr int kMaxPlateListRows = 20;
// Bytes of a list text as the camera stores it: its 16-byte slot less the
// terminating zero.
constexpr size_t kMaxPlateSlotBytes = 15;

// An upper-case letter A..Z or a digit.
bool IsPlateChar(wchar_t c);
// One of the 42 province characters (民 and 航 included).
bool IsProvinceCharacter(wchar_t c);

// The refusal of a new filter text against the list's texts, or nullptr
// when it may be added.
const wchar_t* FilterAddRefusal(const std::wstring& text, const std::vector<std::wstring>& rows);
// The refusal of the plate format check of a remapping output text, or
// nullptr when it passes.
const wchar_t* RemapOutputRefusal(const std::wstring& text);
// The refusal of a new remapping rule against the list's recognised texts,
// or nullptr when it may be added. A recognised text whose ANSI form does
// not fit its slot is refused rather than cut.
const wchar_t* RemapAddRefusal(const std::wstring& recognised, const std::wstring& output,
                               const std::vector<std::wstring>& recognisedRows);
extern const wchar_t kRecognisedTooManyBytes[];

// The records a save sends: the enable word and at most 20 rows, each text
// cut at a whole character to its slot. False when a text had to be cut.
bool BuildPlateFilter(bool enable, const std::vector<std::wstring>& rows, LPR_PLATE_FILTER& rec);
struct RemapRow {
  std::wstring recognised, output;
};
bool BuildPlateRemap(bool enable, const std::vector<RemapRow>& rows, LPR_PLATE_REMAP& rec);

// The rows a load shows: every slot whose text is at least 2 bytes long,
// with the slot's position; texts are read within their slot.
struct FilterSlot {
  int slot;
  std::wstring text;
};
std::vector<FilterSlot> PlateFilterRows(const LPR_PLATE_FILTER& rec);
struct RemapSlot {
  int slot;
  RemapRow row;
};
std::vector<RemapSlot> PlateRemapRows(const LPR_PLATE_REMAP& rec);

// The records a save sends from the list shown (`rows`: the slot a row was
// read from, -1 for a row added since) over the record read. While the list
// holds exactly the rows read, every slot goes back as read, byte for byte
// (also slots the list does not show); after an addition or a deletion the
// rows fill the slots from the first, in list order, each row read keeping
// its slot's bytes (PlateRowsAsRead tells which). The enable word is
// `enable`; all else is as read. False when a new text had to be cut.
bool PlateRowsAsRead(const LPR_PLATE_FILTER& read, const std::vector<FilterSlot>& rows);
bool PlateRowsAsRead(const LPR_PLATE_REMAP& read, const std::vector<RemapSlot>& rows);
bool PlateFilterToSave(const LPR_PLATE_FILTER& read, int32_t enable, const std::vector<FilterSlot>& rows,
                       LPR_PLATE_FILTER& rec);
bool PlateRemapToSave(const LPR_PLATE_REMAP& read, int32_t enable, const std::vector<RemapSlot>& rows,
                      LPR_PLATE_REMAP& rec);

// ---- Output matrix -------------------------------------------------------

constexpr int kOutputEvents = 7;
// Boxes per event: switch output 1, switch output 2, RS485 port 1, RS485
// port 2 (events 5 and 6 offer only the switch outputs).
struct OutputGrid {
  bool box[kOutputEvents][4] = {};
};
// Rows are matched by their event number, not by position; a row with an
// event number outside 0..6 sets nothing.
OutputGrid OutputGridFromRecord(const LPR_OUTPUT_PARAM& rec);
LPR_OUTPUT_PARAM OutputRecordFromGrid(const OutputGrid& grid);
// The record a save sends: the record read with each box the operator
// changed (`changed`) laid over the byte it showed (in the row of its
// event); bytes of boxes left alone, and all the page does not show, go
// back as read. An event no row of the record carries gets its row at its
// own position, as OutputRecordFromGrid builds it.
LPR_OUTPUT_PARAM OutputRecordToSave(const LPR_OUTPUT_PARAM& read, const OutputGrid& shown, const OutputGrid& changed);

// ---- Strobe light --------------------------------------------------------

struct StrobeInput {
  std::wstring times[3];  // trigger delay, flash duration, flash delay (ms texts)
  bool enable = false, input1 = false, input2 = false, output1 = false, output2 = false;
};
constexpr int kMaxStrobeMs = 3000;
// Fills `rec` from the page's input: empty times become "0" (also in
// `input`, which the page shows again). The refusal text, or nullptr.
const wchar_t* BuildLedStrobe(StrobeInput& input, LPR_LED_STROBE& rec);
StrobeInput StrobeInputFromRecord(const LPR_LED_STROBE& rec);
// Which of the page's controls still show what the read showed: their
// fields go back as read, and a time kept is not checked again.
struct StrobeKept {
  bool times[3] = {};
  bool enable = false, input1 = false, input2 = false, output1 = false, output2 = false;
};
// As BuildLedStrobe, over the record read: only what the operator changed
// is taken from `input` (and checked).
const wchar_t* LedStrobeToSave(const LPR_LED_STROBE& read, const StrobeKept& kept, StrobeInput& input,
                               LPR_LED_STROBE& rec);

// ---- Gate-open time ------------------------------------------------------

constexpr int kMinGateOpenMs = 100;
constexpr int kMaxGateOpenMs = 2000;
// The refusal of a gate-open time text, or nullptr with the time in `ms`.
const wchar_t* GateOpenRefusal(const std::wstring& text, int32_t& ms);

// ---- Special plates ------------------------------------------------------

constexpr int kSpecialPlateKinds = 21;

// Texts shared by the pages.
extern const wchar_t kInputWrong[];      // "输入有误，请重新输入！"
extern const wchar_t kStrobeTooLarge[];  // "输入数字过大，请重新输入！"
extern const wchar_t kGateOpenRange[];   // "输入范围从 100 到 2000 之间 ！"
