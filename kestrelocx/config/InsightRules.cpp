/*
 * Pure conversions between the recognition page's controls and the camera's values. Trigger and
 * fake-plate modes map to check-box structs and back. Plate-kind check boxes become bit sets
 * merged over the set read, so bits without a box come back unchanged. An older camera's province
 * text is split into two-byte pairs, and the trigger-rule edit texts are checked in a fixed order
 * before any number is used. No function keeps state, so a page may call them in any order.
 */
#include "InsightRules.h"

#include <cstring>

#include "TextHelpers.h"

bool TriggerSourcesOf(int32_t mode, TriggerSources& out) {
  switch (mode) {
    case 0:
    case 1:
    case 2:
      // Modes 0, 1 and 2 all show as ground loop only, so a camera read with 0 or 1 and saved
      // unchanged gets 2 back from TriggerModeOf.
      out = TriggerSources{false, true};
      return true;
    case 3:
      out = TriggerSources{true, false};
      return true;
    case 4:
      out = TriggerSources{true, true};
      return true;
    default:
      return false;
  }
}

int32_t TriggerModeOf(TriggerSources& sources) {
  if (sources.groundLoop && sources.virtualLine) return 4;
  if (sources.groundLoop) return 2;
  // Reached with only the virtual line checked or with neither box checked; both cases write 3,
  // and setting the flag lets the page show the box that matches what is sent.
  sources.virtualLine = true;
  return 3;
}

bool FakePlateChoiceOf(int32_t mode, FakePlateChoice& out) {
  switch (mode) {
    case 0:
      out = FakePlateChoice{false, true, false};
      return true;
    case 1:
      out = FakePlateChoice{true, true, false};
      return true;
    case 2:
    case 3:
      // Mode 3 reads as filter, so an unchanged save writes it back as 2 through FakePlateModeOf.
      out = FakePlateChoice{true, false, true};
      return true;
    default:
      return false;
  }
}

int32_t FakePlateModeOf(const FakePlateChoice& choice) {
  if (!choice.enabled) return 0;
  if (choice.alarm && !choice.filter) return 1;
  if (choice.filter && !choice.alarm) return 2;
  // Enabled with both or with neither of alarm and filter falls through to 0, the same value as
  // off.
  return 0;
}

const wchar_t* const kPlateKindLabels[kPlateKindCount] = {L"蓝牌", L"黄牌",   L"黑牌", L"教练", L"警牌",   L"武警牌",
                                                          L"军牌", L"港牌", L"使领馆", L"民航", L"新能源", L"应急"};

uint32_t MergeShownBits(uint32_t read, uint32_t shown, uint32_t shownMask) {
  // Example: read 0x1005, shown 0x2 and mask 0xFFF give 0x1000 | 0x2 = 0x1002, so bit 12 survives
  // and bits 0 and 2 follow the unchecked boxes.
  return (read & ~shownMask) | (shown & shownMask);
}

uint32_t PlateKindBits(const bool (&checked)[kPlateKindCount]) {
  uint32_t bits = 0;
  for (int i = 0; i < kPlateKindCount; ++i)
    if (checked[i]) bits |= 1u << i;
  return bits;
}

uint32_t PlateKindBits(const bool (&checked)[kPlateKindCount], uint32_t read) {
  bool all[kPlateKindCount];
  for (bool& b : all) b = true;
  // With every box checked the mask is 0xFFF, the twelve low bits.
  return MergeShownBits(read, PlateKindBits(checked), PlateKindBits(all));
}

void PlateKindChecks(uint32_t bits, bool (&checked)[kPlateKindCount]) {
  for (int i = 0; i < kPlateKindCount; ++i) checked[i] = (bits >> i) & 1u;
}

const int kLegacyPlateKindBits[kLegacyPlateKindCount] = {1, 2, 3, 4, 6, 8, 10, 11, 12};

uint32_t LegacyPlateKindBits(const bool (&checked)[kLegacyPlateKindCount]) {
  uint32_t bits = 0;
  for (int i = 0; i < kLegacyPlateKindCount; ++i)
    if (checked[i]) bits |= 1u << kLegacyPlateKindBits[i];
  return bits;
}

uint32_t LegacyPlateKindBits(const bool (&checked)[kLegacyPlateKindCount], uint32_t read) {
  bool all[kLegacyPlateKindCount];
  for (bool& b : all) b = true;
  // The mask covers bits 1 to 4, 6, 8 and 10 to 12, so bits 0, 5, 7 and 9 and every bit above 12
  // go back as read.
  return MergeShownBits(read, LegacyPlateKindBits(checked), LegacyPlateKindBits(all));
}

void LegacyPlateKindChecks(uint32_t bits, bool (&checked)[kLegacyPlateKindCount]) {
  for (int i = 0; i < kLegacyPlateKindCount; ++i) checked[i] = (bits >> kLegacyPlateKindBits[i]) & 1u;
}

const wchar_t* const kPresetProvinces[31] = {L"京", L"津", L"冀", L"晋", L"蒙", L"辽", L"吉", L"黑",
                                             L"沪", L"苏", L"浙", L"皖", L"闽", L"赣", L"鲁", L"豫",
                                             L"鄂", L"湘", L"粤", L"桂", L"琼", L"渝", L"川", L"贵",
                                             L"云", L"藏", L"陕", L"甘", L"青", L"宁", L"新"};

std::vector<std::wstring> SplitProvinceText(const char* text, size_t size) {
  std::vector<std::wstring> out;
  if (!text) return out;
  // strnlen stops at the first zero or at size, so a field with no terminator is read no further
  // than size bytes; a length of 7 gives three entries.
  const size_t length = strnlen(text, size);
  for (size_t i = 0; i + 2 <= length; i += 2) {
    const char pair[3] = {text[i], text[i + 1], '\0'};
    wchar_t wide[3] = {};
    // A pair that fails to convert still pushes an entry, so entry i always stands for bytes 2i
    // and 2i+1.
    out.push_back(AnsiToWide(wide, 3, pair) ? std::wstring(wide) : std::wstring());
  }
  return out;
}

int ProvinceAfterChoice(const int (&selection)[3], int changed, int before) {
  const int chosen = selection[changed];
  if (chosen < 0 || chosen == before) return chosen;
  // Example: selection {3, 5, 3}, changed 2 and before 7 give chosen 3, which equals list 0's
  // item, so 7 is returned; selection {3, 5, 8} would keep 8.
  const int a = selection[(changed + 1) % 3], b = selection[(changed + 2) % 3];
  return chosen == a || chosen == b ? before : chosen;
}

namespace {

// A refusal carries numbers of 0, whatever the texts held.
TriggerRuleCheck Refuse(TriggerRuleCheck::Field field, const wchar_t* message, bool exclamation) {
  TriggerRuleCheck r;
  r.field = field;
  r.message = message;
  r.exclamation = exclamation;
  return r;
}

// The decimal number of a text of digits (at most three: no overflow).
int Number(const std::wstring& text) {
  int n = 0;
  for (wchar_t c : text) n = n * 10 + (c - L'0');
  return n;
}

}  // namespace

TriggerRuleCheck CheckTriggerRule(const std::wstring& minText, const std::wstring& maxText,
                                  const std::wstring& intervalText, const bool* typed) {
  using F = TriggerRuleCheck;
  // A null typed array means all three texts count as typed.
  const bool minTyped = !typed || typed[0], maxTyped = !typed || typed[1], intervalTyped = !typed || typed[2];
  // Length checks come first, in the order maximum, minimum, interval, so only the first failure
  // is reported and Number never sees more than three digits.
  if (maxTyped && maxText.size() > 3) return Refuse(F::MaxWidth, L"请输入一个80到400的整数！", false);
  if (minTyped && minText.size() > 3) return Refuse(F::MinWidth, L"请输入一个80到400的整数！", false);
  if (intervalTyped && intervalText.size() > 3) return Refuse(F::Interval, L"请输入一个10到120的整数！", false);
  if ((minTyped && !IsAllDigits(minText)) || (maxTyped && !IsAllDigits(maxText)) ||
      (intervalTyped && !IsAllDigits(intervalText)))
    return Refuse(F::None, L"请输入一个正整数！", false);
  // Example: typed {true, false, false} with a minimum text of 90 yields minWidth 90, the other
  // two numbers 0 and an empty message.
  TriggerRuleCheck r;
  r.minWidth = minTyped ? Number(minText) : 0;
  r.maxWidth = maxTyped ? Number(maxText) : 0;
  r.interval = intervalTyped ? Number(intervalText) : 0;
  if (minTyped && (r.minWidth < 80 || r.minWidth > 100))
    return Refuse(F::MinWidth, L"设置失败！\r\n\r\n最小车牌宽度范围80-100, 默认80.\r\n\r\n请按照要求设置！", true);
  if (maxTyped && (r.maxWidth < 200 || r.maxWidth > 400))
    return Refuse(F::MaxWidth, L"设置失败！\r\n\r\n最大车牌宽度范围200-400, 默认200.\r\n\r\n请按照要求设置！", true);
  if (intervalTyped && (r.interval < 1 || r.interval > 120))
    return Refuse(F::Interval, L"设置失败！\r\n\r\n相同车牌触发时间间隔1-120, 默认15.\r\n\r\n请按照要求设置！", true);
  return r;
}
