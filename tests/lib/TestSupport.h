// Small helpers shared by the library tests.
#pragma once

#include <string>

namespace testsupport {

// A fresh empty folder under the test run's scratch folder; the returned
// path ends with a separator.
std::string MakeScratchDir(const std::string& name);
// Whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
long FileSize(const std::string& path);
// Number of entries in a folder.
int CountEntries(const std::string& dir);

} // namespace testsupport
