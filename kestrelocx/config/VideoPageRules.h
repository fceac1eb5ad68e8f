// The rules of the video tab's sub-pages that need no window: the on-screen
// display's positions and text, the encoding lists and bit rate, and the
// image page's ranges and defaults. What the controls' values become in the
// camera's records and which input is refused (and reset) before sending.
#pragma once

#include <string>

#include "JxLPRSDK.h"

// A number text of digits only (empty counts 0) as its value; values too
// large for an int saturate at INT_MAX (they are out of every range).
int DigitsValue(const std::wstring& text);

// ---------------------------------------------------------------- OSD page

// The list items: date formats 0..2, time formats 0..1.
extern const wchar_t* const kOsdDateFormats[3];
extern const wchar_t* const kOsdTimeFormats[2];

// The page's values: three switches, six position texts (date X, date Y,
// time X, time Y, text X, text Y), the text and the two list selections.
struct OsdPageInput {
  bool showDate = false, showTime = false, showText = false;
  std::wstring pos[6];
  std::wstring text;
  int dateFormat = -1, timeFormat = -1;
  // False for a field that shows the camera's own value: it is not checked.
  bool posTyped[6] = {true, true, true, true, true, true};
  bool textTyped = true;
};

// The values a load shows for the camera's record: a date format above 2
// and a time format other than 0 or 1 show as no item (-1).
OsdPageInput OsdInputFromRecord(const LPR_OSD_PARAM& rec);
// The restore-defaults values (nothing is sent).
OsdPageInput OsdDefaults();

// The outcome of the checks of a save. For NotDigits and OutOfRange,
// `field` (0..5) is the position reset to its default in the input; the
// texts are the message box's, with its caption.
struct OsdCheck {
  enum Kind { Ok, NotDigits, OutOfRange, TextTooLong } kind = Ok;
  int field = -1;
  const wchar_t* message = nullptr;
  const wchar_t* caption = nullptr;
};
// Checks the input in the page's order and builds the record (zeroed
// first): typed positions digits only and 10..1000, a typed text at most 60
// characters and less than 60 ANSI bytes, both formats selected. A field
// not typed is not checked; its value in `out` is 0.
OsdCheck CheckOsdInput(const OsdPageInput& input, LPR_OSD_PARAM& out);

// ---------------------------------------------------------------- encoding page

extern const wchar_t* const kResolutions[8];
extern const wchar_t* const kCodecs[3];
extern const wchar_t* const kRateControls[2];
extern const wchar_t* const kQualities[7];
constexpr int kFrameRateMax = 25;
constexpr int kBitRateMin = 256, kBitRateMax = 4000;

struct EncodePageInput {
  int resolution = -1, frameRate = -1, codec = -1, rateControl = -1, quality = -1;  // list selections
  std::wstring bitRate;
  bool bitRateTyped = true;  // false: the camera's own bit rate, not checked
};
enum class EncodeInputError { None, NotDigits, OutOfRange };
// Builds the record a save sends (zeroed first): the selections (a list
// without one leaves its field 0), frame rate = index + 1; a typed bit rate
// digits only and 256..4000 (one not typed is not checked and builds 0).
EncodeInputError BuildEncodeParameter(const EncodePageInput& input, LPR_ENCODE_PARAMETER& out);

// ---------------------------------------------------------------- image page

// The camera models whose settings differ (compared as whole texts).
enum class ImageModel { R9040, R9040A, R9040D, R9040MD, R9060D, Other };
ImageModel ImageModelOf(const char* modelName, size_t size);

// A refused field: its index in the checked group, the message (caption
// "提示") and what the field shows afterwards.
struct FieldCheck {
  int field = -1;  // -1: everything passed
  const wchar_t* message = nullptr;
  std::wstring reset;
  bool ok() const { return field < 0; }
};

// The exposure and gain group: texts of automatic gain, manual gain,
// automatic exposure, manual exposure, and the two manual switches.
struct ExpGainInput {
  std::wstring value[4];
  bool gainManual = false, shutterManual = false;
  bool typed[4] = {true, true, true, true};  // false: the camera's own value, not checked
};
// The model's default gain (stored and named by the range messages).
int DefaultGain(ImageModel model);
// Checks the four texts the operator typed (digits only, an empty text
// counts 0; gains 0..100, exposures 100..40000) and builds the record; a
// text not typed is not checked and builds 0. A text that is not digits
// only keeps its text (reset empty); a value out of range is reset to its
// default.
FieldCheck CheckExpGain(ImageModel model, const ExpGainInput& input, LPR_EXP_GAIN& out);

// Restore defaults of the exposure and gain group and the picture basics.
struct ImageDefaultValues {
  int gain;                 // both gains
  int exposure;             // both exposures
  bool forceAutoShutter;    // the shutter goes back to automatic, its edits greyed out
  bool hasPictureDefaults;  // other models keep their picture basics
  LPR_IMG_BASE picture;
};
ImageDefaultValues ImageDefaults(ImageModel model);

// The strong-light values: ambient brightness 60..110, highlight statistic
// 10..200, target brightness 1..20. `typed` (three flags; null: all) names
// the texts the operator typed: only those are checked, the others build 0.
FieldCheck CheckBlcValues(const std::wstring (&text)[3], LPR_BLC_PARA& out, const bool* typed = nullptr);

// The daily window of the strong-light save: start hour, start minute, end
// hour, end minute. `typed` (four flags; null: all) names the texts the
// operator typed: only those are checked, each on its own and against the
// others where a check compares two fields (the start before the end); a
// text not typed is not checked, keeps its text and takes its value from
// `read` (0 without it). A window the camera gave, the page's rules or not,
// passes untouched. On success the one-digit typed texts are written with
// two digits and `out` holds the window.
FieldCheck CheckBlcWindow(std::wstring (&text)[4], LPR_BLC_TIME_PARA& out, const bool* typed = nullptr,
                          const LPR_BLC_TIME_PARA* read = nullptr);
// The check of the time button: each field digits only, hours 0..23,
// minutes 0..59; the first failing field is cleared.
FieldCheck CheckTimeFields(const std::wstring (&text)[4]);
// A window value as its edit shows it: two digits.
std::wstring TwoDigits(int value);
