// The last system error and its message text.
#pragma once

#include <string>

namespace kplat {

// GetLastError() on Windows, errno elsewhere.
int LastError();
// WSAGetLastError() on Windows, errno elsewhere.
int LastSocketError();
// The system's message text for an error code (FormatMessageA from the system
// table on Windows, strerror elsewhere), without trailing line breaks; empty
// when the system has no text for the code.
std::string ErrorText(int code);
// The raw system text as FormatMessageA returns it (with its line break), for
// the error log that appends it unchanged; empty when there is none.
std::string RawErrorText(int code);

} // namespace kplat
