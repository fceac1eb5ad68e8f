/*
 * Turns the values typed or picked on the video sub-pages into the camera's records, and refuses
 * bad input before anything is sent. Each check first zeroes its output record. It then runs the
 * page's checks in a fixed order and returns the first failure with the field index, the message
 * and, for the image groups, the text the field shows next. Only when every check passes does it
 * fill the record. A field flagged as not typed skips its checks and builds 0, except in the
 * strong-light window, which takes the value read instead. All numbers go through DigitsValue, so
 * every range check sees a saturated int rather than a wrapped one.
 */
#include "VideoPageRules.h"

#include <climits>
#include <cstring>

#include "TextHelpers.h"

int DigitsValue(const std::wstring& text) {
  long long v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    v = v * 10 + (c - L'0');
    // This runs after each digit, so v is at most INT_MAX before the next multiply by 10 and the
    // long long cannot overflow, however long the text is. For example, "99999999999" stops at
    // INT_MAX on its tenth digit.
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

// ---------------------------------------------------------------- OSD page

const wchar_t* const kOsdDateFormats[3] = {L"YYYY/MM/DD", L"MM/DD/YYYY", L"DD/MM/YYYY"};
const wchar_t* const kOsdTimeFormats[2] = {L"12Hrs", L"24Hrs"};

namespace {

constexpr int kOsdPosMin = 10, kOsdPosMax = 1000;
// The text limit counts twice: at most 60 wide characters, and fewer than 60 bytes in the ANSI
// form. So 30 characters of two bytes each (60 bytes) are refused even though they pass the
// character count.
constexpr size_t kOsdTextMaxChars = 60;
constexpr size_t kOsdTextFieldBytes = 60;

// Indexed by position field 0..5, in the same order as OsdPageInput::pos.
const wchar_t* const kOsdRangeMessages[6] = {
    L"设置失败！\r\n\r\nX取值范围10-1000, 默认20！",  L"设置失败！\r\n\r\nY取值范围10-1000, 默认20！",
    L"设置失败！\r\n\r\nX取值范围10-1000, 默认120！", L"设置失败！\r\n\r\nY取值范围10-1000, 默认20！",
    L"设置失败！\r\n\r\nX取值范围10-1000, 默认300！", L"设置失败！\r\n\r\nY取值范围10-1000, 默认20！",
};
const wchar_t kOsdNotDigits[] = L"输入有误，请重新输入！";
const wchar_t kOsdTextTooLong[] = L"输入最大字符数目已超过范围！";

}  // namespace

// Numbers become plain decimal text, so a record value outside 10..1000 shows as read.
// CheckOsdInput refuses it only when posTyped is set for that field.
OsdPageInput OsdInputFromRecord(const LPR_OSD_PARAM& rec) {
  OsdPageInput in;
  in.showDate = rec.showDate != 0;
  in.showTime = rec.showTime != 0;
  in.showText = rec.showText != 0;
  const int32_t pos[6] = {rec.dateX, rec.dateY, rec.timeX, rec.timeY, rec.textX, rec.textY};
  for (int i = 0; i < 6; ++i) in.pos[i] = std::to_wstring(pos[i]);
  in.text = FieldToWide(rec.text, kOsdTextMaxChars);
  // A format no item fits shows no item, as the other lists do: picking
  // the first item is then a change.
  in.dateFormat = rec.dateFormat >= 0 && rec.dateFormat <= 2 ? rec.dateFormat : -1;
  in.timeFormat = rec.timeFormat == 0 || rec.timeFormat == 1 ? rec.timeFormat : -1;
  return in;
}

// The text stays empty. The positions are given as texts, so the page shows them the same way it
// shows typed input.
OsdPageInput OsdDefaults() {
  OsdPageInput in;
  in.showDate = true;
  in.dateFormat = 0;
  in.showTime = true;
  in.timeFormat = 1;
  in.showText = false;
  const wchar_t* const pos[6] = {L"20", L"20", L"120", L"20", L"20", L"60"};
  for (int i = 0; i < 6; ++i) in.pos[i] = pos[i];
  return in;
}

// Runs three passes in order: every digit check, then every range check, then the text length. A
// letter in field 5 is therefore reported before an out-of-range value in field 0. Because out is
// filled only after all passes, a refusal leaves it all zero.
OsdCheck CheckOsdInput(const OsdPageInput& input, LPR_OSD_PARAM& out) {
  std::memset(&out, 0, sizeof(out));
  OsdCheck check;
  for (int i = 0; i < 6; ++i) {
    if (!input.posTyped[i] || IsAllDigits(input.pos[i])) continue;
    return OsdCheck{OsdCheck::NotDigits, i, kOsdNotDigits, L"警告"};
  }
  int value[6];
  // By now every typed text has passed the digit pass, so DigitsValue never meets a non-digit
  // here.
  for (int i = 0; i < 6; ++i) value[i] = input.posTyped[i] ? DigitsValue(input.pos[i]) : 0;
  for (int i = 0; i < 6; ++i) {
    if (!input.posTyped[i] || (value[i] >= kOsdPosMin && value[i] <= kOsdPosMax)) continue;
    return OsdCheck{OsdCheck::OutOfRange, i, kOsdRangeMessages[i], L"提示"};
  }
  // A negative byte count refuses the text the same way an over-long one is refused. The count is
  // computed even for an untyped text, but it is used only when textTyped is set.
  const long bytes = AnsiByteLength(input.text);
  if (input.textTyped &&
      (input.text.size() > kOsdTextMaxChars || bytes < 0 || static_cast<size_t>(bytes) >= kOsdTextFieldBytes))
    return OsdCheck{OsdCheck::TextTooLong, -1, kOsdTextTooLong, L"提示"};
  out.showDate = input.showDate ? 1 : 0;
  out.dateX = value[0];
  out.dateY = value[1];
  out.showTime = input.showTime ? 1 : 0;
  out.timeX = value[2];
  out.timeY = value[3];
  out.showText = input.showText ? 1 : 0;
  out.textX = value[4];
  out.textY = value[5];
  WideToAnsi(out.text, sizeof(out.text), input.text);
  // Unselected lists (nothing read yet) would be refused by the library
  // without a word: the first format goes instead.
  out.dateFormat = input.dateFormat >= 0 && input.dateFormat <= 2 ? input.dateFormat : 0;
  out.timeFormat = input.timeFormat == 0 || input.timeFormat == 1 ? input.timeFormat : 0;
  return check;
}

// ---------------------------------------------------------------- encoding page

const wchar_t* const kResolutions[8] = {L"352*288",   L"640*480",   L"720*576",   L"1280*720",
                                        L"1920*1080", L"2304*1296", L"2592*1520", L"2592*1944"};
const wchar_t* const kCodecs[3] = {L"H264", L"MJPEG", L"H265"};
const wchar_t* const kRateControls[2] = {L"定码率", L"变码率"};
const wchar_t* const kQualities[7] = {L"最流畅", L"较流畅", L"流畅", L"中等", L"清晰", L"较清晰", L"最清晰"};

EncodeInputError BuildEncodeParameter(const EncodePageInput& input, LPR_ENCODE_PARAMETER& out) {
  std::memset(&out, 0, sizeof(out));
  int bitRate = 0;
  if (input.bitRateTyped) {
    if (!IsAllDigits(input.bitRate)) return EncodeInputError::NotDigits;
    bitRate = DigitsValue(input.bitRate);
    if (bitRate < kBitRateMin || bitRate > kBitRateMax) return EncodeInputError::OutOfRange;
  }
  auto sel = [](int v, int count) { return v >= 0 && v < count ? v : 0; };
  out.resolution = sel(input.resolution, 8);
  // Frame rate does not go through sel. Outside 0..24 it sends 0, which no selection can produce,
  // while the other lists fall back to item 0. Selection 24 sends 25.
  out.frameRate = input.frameRate >= 0 && input.frameRate < kFrameRateMax ? input.frameRate + 1 : 0;
  out.codec = sel(input.codec, 3);
  out.rateControl = sel(input.rateControl, 2);
  out.quality = sel(input.quality, 7);
  out.bitRate = bitRate;
  return EncodeInputError::None;
}

// ---------------------------------------------------------------- image page

namespace {

const wchar_t kNotPositive[] = L"请输入一个正整数！";
const wchar_t kHourRange[] = L"小时值只能大于等于0，小于等于23！";
const wchar_t kMinuteRange[] = L"分钟值只能大于等于00，小于等于59！";

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

// strnlen bounds the read to size bytes, so a name that fills the field without a terminator is
// still read. Only an exact match counts, so a padded or suffixed name maps to Other.
ImageModel ImageModelOf(const char* modelName, size_t size) {
  const std::string name(modelName, strnlen(modelName, size));
  if (name == "R9040") return ImageModel::R9040;
  if (name == "R9040A") return ImageModel::R9040A;
  if (name == "R9040D") return ImageModel::R9040D;
  if (name == "R9040MD") return ImageModel::R9040MD;
  if (name == "R9060D") return ImageModel::R9060D;
  return ImageModel::Other;
}

// Any model with no case of its own, Other included, gets 46.
int DefaultGain(ImageModel model) {
  switch (model) {
    case ImageModel::R9040D:
      return 29;
    case ImageModel::R9040A:
    case ImageModel::R9060D:
    case ImageModel::R9040MD:
      return 12;
    default:
      return 46;
  }
}

// The digit pass covers all four texts before any range check, so a letter in the manual exposure
// is reported ahead of an out-of-range automatic gain. A typed automatic gain of 150 returns field
// 0 with reset text "46", or "29" for the model tested at 248.
FieldCheck CheckExpGain(ImageModel model, const ExpGainInput& input, LPR_EXP_GAIN& out) {
  std::memset(&out, 0, sizeof(out));
  for (int i = 0; i < 4; ++i)
    if (input.typed[i] && !IsAllDigits(input.value[i])) return FieldCheck{i, kNotPositive, input.value[i]};
  int v[4];
  for (int i = 0; i < 4; ++i) v[i] = input.typed[i] ? DigitsValue(input.value[i]) : 0;
  // The range messages name the default that the field gets back.
  const int gain = model == ImageModel::R9040D ? 29 : 46;
  static const std::wstring gainMessages[2][2] = {
      {L"设置失败！\r\n\r\n自动模式最大增益值范围0-100, 默认46.\r\n\r\n请按照要求设置！",
       L"设置失败！\r\n\r\n手动模式固定增益值范围0-100, 默认46.\r\n\r\n请按照要求设置！"},
      {L"设置失败！\r\n\r\n自动模式最大增益值范围0-100, 默认29.\r\n\r\n请按照要求设置！",
       L"设置失败！\r\n\r\n手动模式固定增益值范围0-100, 默认29.\r\n\r\n请按照要求设置！"}};
  // Row 1 of the messages pairs with gain 29 and row 0 with 46. Both are chosen by the same test
  // as the gain, so the message and the reset text agree.
  const auto& gm = gainMessages[model == ImageModel::R9040D ? 1 : 0];
  if (input.typed[0] && !InRange(v[0], 0, 100)) return FieldCheck{0, gm[0].c_str(), std::to_wstring(gain)};
  if (input.typed[1] && !InRange(v[1], 0, 100)) return FieldCheck{1, gm[1].c_str(), std::to_wstring(gain)};
  // Exposure resets are "5000" for every model.
  if (input.typed[2] && !InRange(v[2], 100, 40000))
    return FieldCheck{2, L"设置失败！\r\n\r\n自动模式最大曝光时间范围100-40000, 默认5000, 单位为微秒.\r\n\r\n请按照要求设置！",
                      L"5000"};
  if (input.typed[3] && !InRange(v[3], 100, 40000))
    return FieldCheck{3, L"设置失败！\r\n\r\n手动模式固定曝光时间范围100-40000, 默认5000, 单位为微秒.\r\n\r\n请按照要求设置！",
                      L"5000"};
  out.gainMode = input.gainManual ? 1 : 0;
  out.autoMaxGain = v[0];
  out.manualGain = v[1];
  out.shutterMode = input.shutterManual ? 1 : 0;
  out.autoMaxExposure = v[2];
  out.manualExposure = v[3];
  return FieldCheck{};
}

// d{} value-initialises picture, so models without picture defaults return it zeroed. The model
// that forces the automatic shutter is also the one whose exposure default is 160.
ImageDefaultValues ImageDefaults(ImageModel model) {
  ImageDefaultValues d{};
  d.gain = DefaultGain(model);
  d.exposure = model == ImageModel::R9040D ? 160 : 5000;
  d.forceAutoShutter = model == ImageModel::R9040D;
  switch (model) {
    case ImageModel::R9040:
      d.hasPictureDefaults = true;
      d.picture = LPR_IMG_BASE{40, 50, 50, 50};
      break;
    case ImageModel::R9040A:
    case ImageModel::R9060D:
    case ImageModel::R9040MD:
      d.hasPictureDefaults = true;
      d.picture = LPR_IMG_BASE{50, 30, 44, 50};
      break;
    default:
      d.hasPictureDefaults = false;
      break;
  }
  return d;
}

// Each field is checked completely, digits and then range, before the next one. So, unlike the OSD
// check, an out-of-range field 0 is reported before a non-digit field 1. The reset text is always
// empty.
FieldCheck CheckBlcValues(const std::wstring (&text)[3], LPR_BLC_PARA& out, const bool* typed) {
  std::memset(&out, 0, sizeof(out));
  static const struct {
    int lo, hi;
    const wchar_t* message;
  } kRanges[3] = {{60, 110, L"请输入一个大于等于60，小于等于110的正整数！"},
                  {10, 200, L"请输入一个大于等于10，小于等于200的正整数！"},
                  {1, 20, L"请输入一个大于等于1，小于等于20的正整数！"}};
  int v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = 0;
    // A null typed checks all three fields. A skipped field keeps v = 0.
    if (typed && !typed[i]) continue;
    if (!IsAllDigits(text[i])) return FieldCheck{i, kNotPositive, L""};
    v[i] = DigitsValue(text[i]);
    if (!InRange(v[i], kRanges[i].lo, kRanges[i].hi)) return FieldCheck{i, kRanges[i].message, L""};
  }
  out.ambientBrightness = v[0];
  out.highlight = v[1];
  out.targetBrightness = v[2];
  return FieldCheck{};
}

FieldCheck CheckBlcWindow(std::wstring (&text)[4], LPR_BLC_TIME_PARA& out, const bool* typed,
                          const LPR_BLC_TIME_PARA* read) {
  std::memset(&out, 0, sizeof(out));
  bool t[4];
  for (int i = 0; i < 4; ++i) t[i] = !typed || typed[i];
  // The window starts from the read values (or zeros), so untyped fields still take part in the
  // start-before-end comparisons below.
  const LPR_BLC_TIME_PARA given = read ? *read : LPR_BLC_TIME_PARA{};
  int v[4] = {given.startHour, given.startMinute, given.endHour, given.endMinute};
  for (int i = 0; i < 4; ++i) {
    if (t[i]) {
      if (!IsAllDigits(text[i])) return FieldCheck{i, kNotPositive, text[i]};
      v[i] = DigitsValue(text[i]);
      const bool hour = i % 2 == 0;
      if (!InRange(v[i], 0, hour ? 23 : 59)) return FieldCheck{i, hour ? kHourRange : kMinuteRange, text[i]};
    }
    // The start before the end: checked where the operator typed one of
    // the fields compared.
    if (i == 2 && (t[0] || t[2]) && v[2] < v[0]) return FieldCheck{2, L"开始小时数不能大于截止小时数！", text[2]};
    // Minutes are compared only when the hours are equal. Start 08:30 with end 08:15 refuses field
    // 3, while end 09:15 passes.
    if (i == 3 && (t[0] || t[1] || t[2] || t[3]) && v[2] == v[0] && v[3] < v[1])
      return FieldCheck{3, L"开始时间值不能大于结束时间值", text[3]};
  }
  // The length and empty checks come only after every value and order check. So "005" passes the
  // range test as 5 and is refused here for having three digits.
  for (int i = 0; i < 4; ++i)
    if (t[i] && text[i].size() > 2) return FieldCheck{i, L"时间值不能超过两位数！", text[i]};
  for (int i = 0; i < 4; ++i)
    if (t[i] && text[i].empty()) return FieldCheck{i, L"时间值不能为空！", text[i]};
  // Only typed texts are padded: "7" becomes "07". The caller's array is changed, which is why
  // text is not const.
  for (int i = 0; i < 4; ++i)
    if (t[i] && text[i].size() == 1) text[i] = L"0" + text[i];
  out = LPR_BLC_TIME_PARA{v[0], v[1], v[2], v[3]};
  return FieldCheck{};
}

// There are no typed flags, so all four fields are always checked. For example, 24 fails field 0's
// hour range and 60 fails field 1's minute range.
FieldCheck CheckTimeFields(const std::wstring (&text)[4]) {
  for (int i = 0; i < 4; ++i) {
    if (!IsAllDigits(text[i])) return FieldCheck{i, kNotPositive, L""};
    const bool hour = i % 2 == 0;
    if (!InRange(DigitsValue(text[i]), 0, hour ? 23 : 59)) return FieldCheck{i, hour ? kHourRange : kMinuteRange, L""};
  }
  return FieldCheck{};
}

// Pads only 0..9: 7 gives "07", 12 gives "12", and -3 stays "-3".
std::wstring TwoDigits(int value) { return (value >= 0 && value <= 9 ? L"0" : L"") + std::to_wstring(value); }
