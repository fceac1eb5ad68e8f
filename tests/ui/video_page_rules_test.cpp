// The rules of the video tab's OSD and encoding pages: the positions and
// their resets, the text bounds in characters and ANSI bytes, the formats a
// load shows, the encoding record from the lists and the bit-rate range.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "VideoPageRules.h"

namespace {

// Builds an input that passes every check; the position texts go date X, date Y, time X, time Y,
// text X, text Y, as the record checks below show, and 10 and 1000 sit on both ends of the
// accepted range, so that range includes its ends.
OsdPageInput ValidOsd() {
  OsdPageInput in;
  in.showDate = true;
  in.showTime = false;
  in.showText = true;
  const wchar_t* pos[6] = {L"10", L"20", L"1000", L"40", L"50", L"60"};
  for (int i = 0; i < 6; ++i) in.pos[i] = pos[i];
  in.text = L"入口1";
  in.dateFormat = 2;
  in.timeFormat = 1;
  return in;
}

// A passing check turns each position text into its number and each flag into 1 or 0, and copies
// both format selections unchanged; the text is stored as GBK bytes, given here as raw bytes.
TEST(OsdRules, ValidInputFillsEveryFieldOfTheRecord) {
  OsdPageInput in = ValidOsd();
  LPR_OSD_PARAM rec;
  const OsdCheck check = CheckOsdInput(in, rec);
  ASSERT_EQ(check.kind, OsdCheck::Ok);
  EXPECT_EQ(rec.showDate, 1);
  EXPECT_EQ(rec.showTime, 0);
  EXPECT_EQ(rec.showText, 1);
  EXPECT_EQ(rec.dateX, 10);
  EXPECT_EQ(rec.dateY, 20);
  EXPECT_EQ(rec.timeX, 1000);
  EXPECT_EQ(rec.timeY, 40);
  EXPECT_EQ(rec.textX, 50);
  EXPECT_EQ(rec.textY, 60);
  EXPECT_EQ(rec.dateFormat, 2);
  EXPECT_EQ(rec.timeFormat, 1);
  EXPECT_STREQ(rec.text, "\xC8\xEB\xBF\xDA" "1");  // GBK
}

// Each case spoils one position of an otherwise valid input, so the reported field is that one; a
// number outside 10-1000 gives the range message naming the axis and that field's default, while a
// sign or letters give the not-digits message under its own caption.
TEST(OsdRules, RefusedPositionsAreFoundInThePagesOrderWithTheirMessages) {
  struct Case {
    int field;
    const wchar_t* text;
    OsdCheck::Kind kind;
    const wchar_t* message;
    const wchar_t* caption;
  } cases[] = {
      {0, L"5", OsdCheck::OutOfRange, L"设置失败！\r\n\r\nX取值范围10-1000, 默认20！", L"提示"},
      {0, L"abc", OsdCheck::NotDigits, L"输入有误，请重新输入！", L"警告"},
      {1, L"1001", OsdCheck::OutOfRange, L"设置失败！\r\n\r\nY取值范围10-1000, 默认20！", L"提示"},
      {2, L"9", OsdCheck::OutOfRange, L"设置失败！\r\n\r\nX取值范围10-1000, 默认120！", L"提示"},
      {3, L"", OsdCheck::OutOfRange, L"设置失败！\r\n\r\nY取值范围10-1000, 默认20！", L"提示"},
      {4, L"-20", OsdCheck::NotDigits, L"输入有误，请重新输入！", L"警告"},
      {4, L"99999999999999999999", OsdCheck::OutOfRange, L"设置失败！\r\n\r\nX取值范围10-1000, 默认300！", L"提示"},
      {5, L"0", OsdCheck::OutOfRange, L"设置失败！\r\n\r\nY取值范围10-1000, 默认20！", L"提示"},
  };
  // The empty text of field 3 counts as out of range, and the twenty-digit text of field 4 fails
  // the range instead of wrapping into it, as DigitsValue saturating to INT_MAX at the end of the
  // encoding test shows for such texts.
  for (const auto& c : cases) {
    OsdPageInput in = ValidOsd();
    in.pos[c.field] = c.text;
    LPR_OSD_PARAM rec;
    const OsdCheck check = CheckOsdInput(in, rec);
    EXPECT_EQ(check.kind, c.kind) << c.field << " " << c.text;
    EXPECT_EQ(check.field, c.field);
    EXPECT_STREQ(check.message, c.message);
    EXPECT_STREQ(check.caption, c.caption);
  }
  // A non-digit text is found before a range failure of an earlier field.
  OsdPageInput in = ValidOsd();
  // Field 0 fails only its range and field 5 only the digit test; field 5 is reported, so the
  // digit test covers all six texts before any range is checked.
  in.pos[0] = L"5";
  in.pos[5] = L"x";
  LPR_OSD_PARAM rec;
  EXPECT_EQ(CheckOsdInput(in, rec).field, 5);
  // Positions and a text the operator did not type are the camera's own:
  // not checked.
  in = ValidOsd();
  in.pos[0] = L"5";
  in.pos[5] = L"2000";
  in.text = std::wstring(60, L'a');
  in.posTyped[0] = in.posTyped[5] = in.textTyped = false;
  EXPECT_EQ(CheckOsdInput(in, rec).kind, OsdCheck::Ok);
  // Marking only field 5 as typed brings its 2000 back under the range check, while field 0's
  // untyped 5 is still let through.
  in.posTyped[5] = true;
  EXPECT_EQ(CheckOsdInput(in, rec).field, 5);
}

// The text must fit its 60-byte field with a terminating zero, so at most 59 bytes: 59 ASCII
// letters pass, 29 two-byte characters take 58 bytes and pass, 30 take 60 and fail; the field size
// follows from a full field reading back as 60 characters in the load test.
TEST(OsdRules, TextIsBoundedInCharactersAndInAnsiBytes) {
  struct Case {
    std::wstring text;
    bool ok;
  } cases[] = {
      {std::wstring(59, L'a'), true},
      {std::wstring(60, L'a'), false},       // 60 bytes do not leave room for the zero
      {std::wstring(29, L'车'), true},       // 58 bytes
      {std::wstring(30, L'车'), false},      // 60 bytes
      {std::wstring(61, L'a'), false},
  };
  for (const auto& c : cases) {
    OsdPageInput in = ValidOsd();
    in.text = c.text;
    LPR_OSD_PARAM rec;
    const OsdCheck check = CheckOsdInput(in, rec);
    EXPECT_EQ(check.kind == OsdCheck::Ok, c.ok) << c.text.size();
    // Every refusal of the text uses the one message, whether characters or bytes ran over.
    if (!c.ok) {
      EXPECT_EQ(check.kind, OsdCheck::TextTooLong);
      EXPECT_STREQ(check.message, L"输入最大字符数目已超过范围！");
    } else {
      // A passing text leaves its terminating zero inside the field.
      EXPECT_LT(std::strlen(rec.text), sizeof(rec.text));
    }
  }
}

// Format values beyond their lists load as -1, leaving the list without a selection; positions
// load as their decimal text, and a text field with no zero is read only up to its 60 bytes.
TEST(OsdRules, LoadShowsOutOfRangeFormatsAsNoItemAndDefaultsDiffer) {
  LPR_OSD_PARAM rec{};
  rec.dateFormat = 7;
  rec.timeFormat = 5;
  rec.dateX = 33;
  rec.textY = 1000;
  std::memset(rec.text, 'A', sizeof(rec.text));  // fills the field without a zero
  OsdPageInput in = OsdInputFromRecord(rec);
  EXPECT_EQ(in.dateFormat, -1);
  EXPECT_EQ(in.timeFormat, -1);
  EXPECT_EQ(in.pos[0], L"33");
  EXPECT_EQ(in.pos[5], L"1000");
  EXPECT_EQ(in.text, std::wstring(60, L'A'));
  // The same record with formats inside the lists shows them as the selections, so only the
  // out-of-list values became -1.
  rec.dateFormat = 2;
  rec.timeFormat = 1;
  in = OsdInputFromRecord(rec);
  EXPECT_EQ(in.dateFormat, 2);
  EXPECT_EQ(in.timeFormat, 1);

  const OsdPageInput d = OsdDefaults();
  EXPECT_TRUE(d.showDate);
  EXPECT_TRUE(d.showTime);
  EXPECT_FALSE(d.showText);
  EXPECT_EQ(d.dateFormat, 0);
  EXPECT_EQ(d.timeFormat, 1);
  const wchar_t* pos[6] = {L"20", L"20", L"120", L"20", L"20", L"60"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.pos[i], pos[i]) << i;
  EXPECT_TRUE(d.text.empty());
}

// The list indexes go straight into the record except the frame rate, which is the index plus one:
// index 24 gives 25 frames; the bit rate is the typed number.
TEST(EncodeRules, RecordFromTheListsAndTheBitRateRange) {
  EncodePageInput in{4, 24, 0, 1, 6, L"4000"};
  LPR_ENCODE_PARAMETER rec;
  ASSERT_EQ(BuildEncodeParameter(in, rec), EncodeInputError::None);
  EXPECT_EQ(rec.resolution, 4);
  EXPECT_EQ(rec.frameRate, 25);
  EXPECT_EQ(rec.codec, 0);
  EXPECT_EQ(rec.rateControl, 1);
  EXPECT_EQ(rec.quality, 6);
  EXPECT_EQ(rec.bitRate, 4000);

  // Lists without a selection leave their fields 0.
  in = EncodePageInput{-1, -1, -1, -1, -1, L"256"};
  // Every list at -1 yields 0, the frame rate included; 256, the lowest bit rate accepted, passes.
  ASSERT_EQ(BuildEncodeParameter(in, rec), EncodeInputError::None);
  EXPECT_EQ(rec.resolution | rec.frameRate | rec.codec | rec.rateControl | rec.quality, 0);
  EXPECT_EQ(rec.bitRate, 256);

  struct Case {
    const wchar_t* text;
    EncodeInputError error;
  } cases[] = {{L"255", EncodeInputError::OutOfRange}, {L"4001", EncodeInputError::OutOfRange},
               {L"", EncodeInputError::OutOfRange},    {L"1k", EncodeInputError::NotDigits},
               {L"-300", EncodeInputError::NotDigits}, {L"99999999999", EncodeInputError::OutOfRange}};
  // The accepted bit rate is 256-4000 inclusive; an empty text is out of range, a letter or a
  // minus sign is not digits, and eleven nines saturate to INT_MAX, which is out of range rather
  // than wrapped into it.
  for (const auto& c : cases) {
    in.bitRate = c.text;
    EXPECT_EQ(BuildEncodeParameter(in, rec), c.error) << c.text;
  }
  // DigitsValue clamps an overlong digit string to INT_MAX and reads an empty one as 0.
  EXPECT_EQ(DigitsValue(L"99999999999"), INT_MAX);
  EXPECT_EQ(DigitsValue(L""), 0);
}

// ImageModelOf matches the whole field text, case included: a longer name such as R9040AX, a
// lower-case name and an empty field all give Other.
TEST(ImageRules, ModelsCompareAsWholeTexts) {
  struct Case {
    const char* name;
    ImageModel model;
  } cases[] = {{"R9040", ImageModel::R9040},     {"R9040A", ImageModel::R9040A}, {"R9040D", ImageModel::R9040D},
               {"R9040MD", ImageModel::R9040MD}, {"R9060D", ImageModel::R9060D}, {"R9040AX", ImageModel::Other},
               {"r9040", ImageModel::Other},     {"", ImageModel::Other}};
  for (const auto& c : cases) {
    char field[64] = {};
    std::strcpy(field, c.name);
    EXPECT_EQ(ImageModelOf(field, sizeof(field)), c.model) << c.name;
  }
  // A five-byte field holding R9040 with no zero still matches, so the comparison stops at the
  // size passed and never reads past the field.
  char full[5] = {'R', '9', '0', '4', '0'};  // fills its field without a zero
  EXPECT_EQ(ImageModelOf(full, sizeof(full)), ImageModel::R9040);
}

// The four value texts go auto maximum gain, manual gain, auto maximum exposure, manual exposure;
// the two flags set gainMode to 1 and shutterMode to 0 here, and 40000, the top of the exposure
// range, is accepted.
TEST(ImageRules, ExposureAndGainChecksInOrderAndResetToTheNamedDefault) {
  ExpGainInput in{{L"40", L"50", L"5000", L"40000"}, true, false};
  LPR_EXP_GAIN rec;
  ASSERT_TRUE(CheckExpGain(ImageModel::R9040, in, rec).ok());
  EXPECT_EQ(rec.gainMode, 1);
  EXPECT_EQ(rec.autoMaxGain, 40);
  EXPECT_EQ(rec.manualGain, 50);
  EXPECT_EQ(rec.shutterMode, 0);
  EXPECT_EQ(rec.autoMaxExposure, 5000);
  EXPECT_EQ(rec.manualExposure, 40000);

  struct Case {
    ImageModel model;
    int field;
    const wchar_t* text;
    const wchar_t* message;
    const wchar_t* reset;
  } cases[] = {
      {ImageModel::R9040, 0, L"101", L"设置失败！\r\n\r\n自动模式最大增益值范围0-100, 默认46.\r\n\r\n请按照要求设置！", L"46"},
      {ImageModel::R9040D, 0, L"101", L"设置失败！\r\n\r\n自动模式最大增益值范围0-100, 默认29.\r\n\r\n请按照要求设置！", L"29"},
      {ImageModel::R9040D, 1, L"200", L"设置失败！\r\n\r\n手动模式固定增益值范围0-100, 默认29.\r\n\r\n请按照要求设置！", L"29"},
      {ImageModel::R9060D, 1, L"101", L"设置失败！\r\n\r\n手动模式固定增益值范围0-100, 默认46.\r\n\r\n请按照要求设置！", L"46"},
      {ImageModel::R9040, 2, L"99", L"设置失败！\r\n\r\n自动模式最大曝光时间范围100-40000, 默认5000, 单位为微秒.\r\n\r\n请按照要求设置！", L"5000"},
      {ImageModel::R9040, 3, L"40001", L"设置失败！\r\n\r\n手动模式固定曝光时间范围100-40000, 默认5000, 单位为微秒.\r\n\r\n请按照要求设置！", L"5000"},
      {ImageModel::R9040, 0, L"-5", L"请输入一个正整数！", L"-5"},
      {ImageModel::R9040, 3, L"1e3", L"请输入一个正整数！", L"1e3"},
  };
  // Each case spoils one value: an out-of-range number gets a message with the model's default, 46
  // for R9040 and R9060D, 29 for R9040D, and that default as the reset text; a text with a sign or
  // an exponent is refused as not a positive integer and its reset is the typed text itself.
  for (const auto& c : cases) {
    ExpGainInput bad = in;
    bad.value[c.field] = c.text;
    const FieldCheck check = CheckExpGain(c.model, bad, rec);
    EXPECT_EQ(check.field, c.field) << c.text;
    EXPECT_STREQ(check.message, c.message) << c.text;
    EXPECT_EQ(check.reset, c.reset) << c.text;
  }
  // An empty automatic gain goes as 0.
  in.value[0] = L"";
  ASSERT_TRUE(CheckExpGain(ImageModel::R9040, in, rec).ok());
  EXPECT_EQ(rec.autoMaxGain, 0);
}

// R9040 has gain 46, exposure 5000 and its own picture set; R9040A, R9060D and R9040MD share gain
// 12 and another picture set; only R9040D has exposure 160 and forces the automatic shutter; Other
// takes R9040's gain and exposure without picture defaults.
TEST(ImageRules, RestoreDefaultsPerModel) {
  struct Case {
    ImageModel model;
    int gain, exposure;
    bool autoShutter, picture;
    LPR_IMG_BASE base;
  } cases[] = {
      {ImageModel::R9040, 46, 5000, false, true, {40, 50, 50, 50}},
      {ImageModel::R9040A, 12, 5000, false, true, {50, 30, 44, 50}},
      {ImageModel::R9060D, 12, 5000, false, true, {50, 30, 44, 50}},
      {ImageModel::R9040MD, 12, 5000, false, true, {50, 30, 44, 50}},
      {ImageModel::R9040D, 29, 160, true, false, {}},
      {ImageModel::Other, 46, 5000, false, false, {}},
  };
  for (const auto& c : cases) {
    const ImageDefaultValues d = ImageDefaults(c.model);
    EXPECT_EQ(d.gain, c.gain);
    EXPECT_EQ(d.exposure, c.exposure);
    EXPECT_EQ(d.forceAutoShutter, c.autoShutter);
    EXPECT_EQ(d.hasPictureDefaults, c.picture);
    // The picture block is compared byte for byte only where the model has one; for the others its
    // content is not part of the rule.
    if (c.picture) {
      EXPECT_EQ(std::memcmp(&d.picture, &c.base, sizeof(c.base)), 0);
    }
  }
}

// The three values are ambient brightness, highlight and target brightness, each with the bounds
// its message names; 100, 100 and 12 lie inside all three.
TEST(ImageRules, StrongLightValuesAndWindow) {
  LPR_BLC_PARA blc;
  ASSERT_TRUE(CheckBlcValues({L"100", L"100", L"12"}, blc).ok());
  EXPECT_EQ(blc.ambientBrightness, 100);
  EXPECT_EQ(blc.highlight, 100);
  EXPECT_EQ(blc.targetBrightness, 12);
  struct Value {
    std::wstring text[3];
    int field;
    const wchar_t* message;
  } values[] = {
      {{L"59", L"100", L"12"}, 0, L"请输入一个大于等于60，小于等于110的正整数！"},
      {{L"60", L"201", L"12"}, 1, L"请输入一个大于等于10，小于等于200的正整数！"},
      {{L"110", L"10", L"21"}, 2, L"请输入一个大于等于1，小于等于20的正整数！"},
      {{L"110", L"x", L"0"}, 1, L"请输入一个正整数！"},
  };
  // Fields are checked in order: in the last case the letter in field 1 is reported before field
  // 2's 0, which is below its range too.
  for (const auto& v : values) {
    const FieldCheck check = CheckBlcValues(v.text, blc);
    EXPECT_EQ(check.field, v.field);
    EXPECT_STREQ(check.message, v.message);
    EXPECT_TRUE(check.reset.empty()) << "the refused value is cleared";
  }

  // The window texts are start hour, start minute, end hour, end minute; a start hour after the
  // end hour is refused on field 2, equal hours with a later start minute on field 3, and an hour
  // above 23, a minute above 59, a non-digit, three digits or an empty text on that field itself.
  struct Window {
    std::wstring text[4];
    int field;
    const wchar_t* message;
  } windows[] = {
      {{L"08", L"30", L"08", L"15"}, 3, L"开始时间值不能大于结束时间值"},
      {{L"9", L"0", L"8", L"0"}, 2, L"开始小时数不能大于截止小时数！"},
      {{L"24", L"0", L"23", L"0"}, 0, L"小时值只能大于等于0，小于等于23！"},
      {{L"0", L"60", L"23", L"0"}, 1, L"分钟值只能大于等于00，小于等于59！"},
      {{L"0", L"a", L"23", L"0"}, 1, L"请输入一个正整数！"},
      {{L"007", L"0", L"23", L"0"}, 0, L"时间值不能超过两位数！"},
      {{L"0", L"0", L"23", L""}, 3, L"时间值不能为空！"},
  };
  LPR_BLC_TIME_PARA window;
  for (auto& w : windows) {
    const FieldCheck check = CheckBlcWindow(w.text, window);
    EXPECT_EQ(check.field, w.field) << w.message;
    EXPECT_STREQ(check.message, w.message);
  }
  // Only the fields the operator typed are checked; the others keep their
  // text and take the camera's values, a window the rules refuse included.
  const LPR_BLC_TIME_PARA overnight{22, 30, 6, 0};
  const bool none[4] = {false, false, false, false}, endMinute[4] = {false, false, false, true},
             startHour[4] = {true, false, false, false};
  std::wstring asRead[4] = {L"22", L"30", L"06", L"00"};
  ASSERT_TRUE(CheckBlcWindow(asRead, window, none, &overnight).ok());
  EXPECT_EQ(std::memcmp(&window, &overnight, sizeof window), 0);
  // Untyped values outside every range, such as hour 24 and minute 100, pass too and land
  // unchanged in the record.
  std::wstring beyond[4] = {L"24", L"75", L"-1", L"100"};
  const LPR_BLC_TIME_PARA beyondRead{24, 75, -1, 100};
  ASSERT_TRUE(CheckBlcWindow(beyond, window, none, &beyondRead).ok());
  EXPECT_EQ(beyond[2], L"-1") << "an untyped text is not rewritten";
  EXPECT_EQ(window.endMinute, 100);
  // Typing only the end minute checks and pads that field, 5 becoming 05, while the other three
  // take the camera's 22, 30 and 6.
  std::wstring minuteTyped[4] = {L"22", L"30", L"06", L"5"};
  ASSERT_TRUE(CheckBlcWindow(minuteTyped, window, endMinute, &overnight).ok());
  EXPECT_EQ(minuteTyped[3], L"05");
  EXPECT_EQ(window.startHour, 22);
  EXPECT_EQ(window.endMinute, 5);
  // A typed start after the camera's end is refused.
  std::wstring hourTyped[4] = {L"7", L"30", L"06", L"00"};
  // The typed start hour 7 is checked against the camera's end hour 6 and refused.
  EXPECT_STREQ(CheckBlcWindow(hourTyped, window, startHour, &overnight).message, L"开始小时数不能大于截止小时数！");
  EXPECT_EQ(hourTyped[0], L"7") << "a refusal leaves the typed text";
  // Without typed flags every field is checked, and each accepted text is rewritten with two
  // digits: 8 becomes 08, 5 becomes 05.
  std::wstring ok[4] = {L"8", L"5", L"23", L"59"};
  ASSERT_TRUE(CheckBlcWindow(ok, window).ok());
  EXPECT_EQ(ok[0], L"08");
  EXPECT_EQ(ok[1], L"05");
  EXPECT_EQ(ok[3], L"59");
  EXPECT_EQ(window.startHour, 8);
  EXPECT_EQ(window.startMinute, 5);
  EXPECT_EQ(window.endHour, 23);
  EXPECT_EQ(window.endMinute, 59);

  // CheckTimeFields reports the first bad field in order: the x in field 1 comes before the 24 in
  // field 2.
  EXPECT_TRUE(CheckTimeFields({L"0", L"0", L"23", L"59"}).ok());
  EXPECT_EQ(CheckTimeFields({L"0", L"0", L"24", L"59"}).field, 2);
  EXPECT_EQ(CheckTimeFields({L"0", L"x", L"24", L"59"}).field, 1);
  // TwoDigits pads one digit with a leading zero and leaves two digits as they are.
  EXPECT_EQ(TwoDigits(7), L"07");
  EXPECT_EQ(TwoDigits(12), L"12");
}

}  // namespace
