/*
 * Reads the last system or socket error and turns an error code into the system's message text.
 * RawErrorText returns it unchanged from FormatMessageA or strerror_r; ErrorText trims trailing
 * line breaks and spaces.
 */
#include "platform/SysError.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace kplat {

#ifdef _WIN32

int LastError() { return static_cast<int>(GetLastError()); }
int LastSocketError() { return WSAGetLastError(); }

std::string RawErrorText(int code)
{
    char* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and n counts its
    // characters without the terminator; the buffer must be released with LocalFree.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text;
    if (n != 0 && buffer)
        text.assign(buffer, n);
    if (buffer)
        LocalFree(buffer);
    return text;
}

#else

int LastError() { return errno; }
int LastSocketError() { return errno; }

std::string RawErrorText(int code)
{
    // Zero and negative codes get no text.
    if (code <= 0)
        return std::string();
    char buffer[256];
    // GNU strerror_r returns the text (possibly not in buffer); "Unknown error"
    // means the system has no text for the code.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return std::string();
    return std::string(text);
}

#endif

std::string ErrorText(int code)
{
    std::string text = RawErrorText(code);
    // Only the end is trimmed, so "text.\r\n" becomes "text." while inner spaces stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace kplat
