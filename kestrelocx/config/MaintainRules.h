// The rules of the maintenance page that need no window: the message for
// each upgrade result, the name of an exported configuration file, and the
// file paths the library takes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The message box text for an upgrade result (caption "提示"); empty for 0
// (success has its own notice) and for results of 12 and above.
std::wstring UpgradeResultMessage(int result);

// The file name of an export made at `local`: year, month, day, hour,
// minute and second, each zero-padded ("20261203010203.xml"), so that two
// exports of different times never share a name.
std::wstring ExportFileName(const std::tm& local);
// `folder`, a backslash and the export file name.
std::wstring ExportFilePath(const std::wstring& folder, const std::tm& local);

// The longest ANSI path (in bytes) the configuration export and import
// take; a longer path is refused rather than cut.
constexpr size_t kMaxConfigPathBytes = 127;
// The ANSI form of a path when it fits kMaxConfigPathBytes; false otherwise
// (also for a path that does not convert).
bool ConfigFilePath(const std::wstring& path, std::string& ansi);

// The firmware path's ANSI form as the upgrade takes it (at most 255
// bytes); false for a path that does not fit or does not convert.
constexpr size_t kMaxFirmwarePathBytes = 255;
bool FirmwareFilePath(const std::wstring& path, std::string& ansi);

// ISP images of the model "R9040D" are smaller than this; a larger file of
// that model is an ordinary firmware image (".img").
constexpr uint64_t kIspImageLimit = 2465792;
// How the upgrade button sends a file of `size` bytes at `path` to a camera
// of `model`: as an ISP image, as an ordinary upgrade, or not at all (the
// file does not suit the model: ".bin" for "R9040", "R9040A", "R9060D" and
// "R9040MD", ".img" for a large "R9040D" file; any file for other models).
enum class UpgradeRoute { Isp, Ordinary, WrongFile };
UpgradeRoute RouteUpgrade(const std::string& model, const std::wstring& path, uint64_t size);

// The model as the page shows it: "R9060D" cameras are shown as "R9040MD".
std::wstring ShownModel(const std::wstring& model);

// The MAC text as the label shows it by default: characters 3, 4, 15 and
// 16 (those the text has) replaced by "F".
std::wstring MaskedMac(const std::wstring& mac);

// The hidden click sequence that shows the MAC text unmasked: four item
// labels clicked in their order (step 0..3), then the MAC label (step 4).
// Any other of the four labels out of order starts the sequence again.
class MacRevealSequence {
 public:
  enum Label { Model, Hardware, Software, Algorithm, Mac };
  // Registers a click; for Mac, true when the sequence was complete (and
  // spends it).
  bool Click(Label label);
  int State() const { return m_state; }

 private:
  int m_state = 0;
};
