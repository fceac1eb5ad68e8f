// Small helpers shared by the library tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "EventDeadline.h"

namespace testsupport {

// A fresh empty folder under the test run's scratch folder; the returned
// path ends with a separator.
std::string MakeScratchDir(const std::string& name);
// Whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
long FileSize(const std::string& path);
// Number of entries in a folder.
int CountEntries(const std::string& dir);
// Names of the entries in a folder, sorted.
std::vector<std::string> EntryNames(const std::string& dir);
// Polls `condition` until it holds (true) or `ms` milliseconds have passed
// (false).
bool WaitFor(const std::function<bool()>& condition, uint32_t ms = kEventDeadlineMs);
// Switches the library's log on with its file open and returns the file's
// name (empty when it could not be opened). A JxLPRClient_Cleanup of an
// earlier test closed the file and left the log on, where
// JxLPRClient_OpenLog does nothing; a free line opens it again.
std::string OpenLibraryLog();
// A camera's trigger-loop record (LPR_TRIGGER_LOOP): corners at 100 and 900
// per mille across, 275 and 725 down, 5 s between triggers, the passing
// direction given (0 makes the display draw the loop's second cross line).
std::vector<uint8_t> TriggerLoopRecord(int32_t direction);

#ifndef _WIN32
// Runs work on a thread of its own that file permissions bind: root's
// override of them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is dropped for
// that thread alone.
void WithoutPermissionOverride(const std::function<void()>& work);
// Runs work with the process's file size limit at `bytes`: a write beyond it
// fails (EFBIG; the signal it would raise is ignored meanwhile).
void WithFileSizeLimit(uint64_t bytes, const std::function<void()>& work);
#endif

} // namespace testsupport
