// The rules of the recognition settings that need no window: the trigger
// sources and the loop's trigger mode, the fake-plate mode, the plate-kind
// bit sets, the province list of older cameras, the preset provinces that
// must differ, and the checks of the trigger-rule numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "JxLPRSDK.h"

// ---------------------------------------------------------------- trigger sources

struct TriggerSources {
  bool virtualLine = false;  // "虚拟检测线触发"
  bool groundLoop = false;   // "地感触发"
};
// The check boxes for a trigger mode read from the camera: 0, 1, 2 ground
// loop only, 3 virtual line only, 4 both; false (boxes left) for any other.
bool TriggerSourcesOf(int32_t mode, TriggerSources& out);
// The trigger mode to send: both 4, ground loop alone 2, otherwise 3 (with
// neither checked the virtual line is checked first: `sources` is updated).
int32_t TriggerModeOf(TriggerSources& sources);

// ---------------------------------------------------------------- fake plates

struct FakePlateChoice {
  bool enabled = false;  // "启用"
  bool alarm = false;    // "虚假车牌告警"
  bool filter = false;   // "虚拟车牌过滤"
};
// The controls for a mode read: 0 off (alarm selected), 1 alarm, 2 or 3
// filter; false (controls left) for any other value.
bool FakePlateChoiceOf(int32_t mode, FakePlateChoice& out);
// The mode to send: off 0, alarm alone 1, filter alone 2, anything else 0.
int32_t FakePlateModeOf(const FakePlateChoice& choice);

// ---------------------------------------------------------------- plate kinds

// A bit set to send back: the bits of `shownMask` (those the page has a
// control for) as the controls show them (`shown`), every other bit as read.
uint32_t MergeShownBits(uint32_t read, uint32_t shown, uint32_t shownMask);

// The twelve check boxes of the current set, in bit order 0..11.
constexpr int kPlateKindCount = 12;
extern const wchar_t* const kPlateKindLabels[kPlateKindCount];
// The bits of the boxes checked; with `read`, the set to send, whose bits
// without a box go back as read.
uint32_t PlateKindBits(const bool (&checked)[kPlateKindCount]);
uint32_t PlateKindBits(const bool (&checked)[kPlateKindCount], uint32_t read);
void PlateKindChecks(uint32_t bits, bool (&checked)[kPlateKindCount]);
// The nine hidden check boxes of the older set and the bits they stand for.
constexpr int kLegacyPlateKindCount = 9;
extern const int kLegacyPlateKindBits[kLegacyPlateKindCount];
uint32_t LegacyPlateKindBits(const bool (&checked)[kLegacyPlateKindCount]);
uint32_t LegacyPlateKindBits(const bool (&checked)[kLegacyPlateKindCount], uint32_t read);
void LegacyPlateKindChecks(uint32_t bits, bool (&checked)[kLegacyPlateKindCount]);

// ---------------------------------------------------------------- provinces

// The fixed province table of the three preset lists (31 one-character texts).
extern const wchar_t* const kPresetProvinces[31];
// The province characters of an older camera's list: the text up to its first
// zero (never beyond `size` bytes), two bytes per entry (an odd last byte is
// dropped), each pair converted from the ANSI code page; a pair that does not
// convert to at most two characters gives an empty entry.
std::vector<std::wstring> SplitProvinceText(const char* text, size_t size);
// After list `changed` (0..2) took `selection[changed]`, having shown
// `before` (-1 for no item): the item it keeps. A province another list
// holds is refused, and the list goes back to `before`, so that no province
// the operator did not choose is shown and saved; any other choice (also
// the item shown before, chosen again) is kept. `selection` holds the three
// lists (-1 for no item).
int ProvinceAfterChoice(const int (&selection)[3], int changed, int before);

// ---------------------------------------------------------------- trigger-rule numbers

// The result of checking the trigger-rule texts: what to show, which edit
// was refused, and the numbers when everything passed. A refusal leaves the
// edits as the operator typed them.
struct TriggerRuleCheck {
  enum Field { None, MinWidth, MaxWidth, Interval } field = None;
  std::wstring message;       // empty when the numbers passed
  bool exclamation = false;   // the message box's icon
  int minWidth = 0, maxWidth = 0, interval = 0;
};
// Checks the three edit texts in the order of the save: lengths (at most 3
// characters: maximum, minimum, interval), digits only, then the ranges
// minimum 80..100, maximum 200..400, interval 1..120. `typed` (minimum,
// maximum, interval; null: all three) names the texts the operator typed:
// only those are checked; a text still showing the camera's own value is
// not, and its number in the result is 0.
TriggerRuleCheck CheckTriggerRule(const std::wstring& minText, const std::wstring& maxText,
                                  const std::wstring& intervalText, const bool* typed = nullptr);
