// The rules of the maintenance page that need no window: the message for
// each upgrade result, the name of an exported configuration file, and the
// file paths the library takes.
#pragma once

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
