/*
 * Provides a process-wide text log and an error recorder. CSDKLog keeps one file named by the time
 * of the first enabling Open, flushes after each line, and guards its shared buffers and file with
 * m_lock. CErrorLog builds a message from a code, optional text and the platform's error text, and
 * forwards it to CSDKLog. Lock failures in the platform layer are routed into the log from static
 * initialisation onward.
 */
#include "session/SdkLog.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "platform/Sync.h"
#include "platform/SysError.h"
#include "session/LogText.h"

namespace jxlpr {

namespace {

// The word "log" that starts the file name, and the first line's text.
constexpr const char* kLogWord = "日志";
constexpr const char* kCreatedText = "创建日志！";

void LocalNow(std::tm* out)
{
    std::time_t now = std::time(nullptr);
#ifdef _WIN32
    localtime_s(out, &now);
#else
    localtime_r(&now, out);
#endif
}

// Formats as "YYYYMMDD hhmmss"; the result is used both in the file name and as each line's time
// prefix.
void FormatTime(char* out, size_t size)
{
    std::tm t;
    LocalNow(&t);
    std::snprintf(out, size, "%d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

} // namespace

// Lock failures are logged under a fixed file name and number, with the error code as the value.
void LogLockFailure(int errorCode) { CSDKLog::GetInstance()->WriteValue("Mutex.cpp", 33, errorCode); }

namespace {
// The platform's locks report their failures to the log from the start.
[[maybe_unused]] const bool kLockFailuresLogged = (kplat::SetLockFailureReporter(&LogLockFailure), true);
} // namespace

CSDKLog* CSDKLog::GetInstance()
{
    static CSDKLog* instance = new CSDKLog(); // never freed: threads may log until the process ends
    return instance;
}

int CSDKLog::Open(int enable)
{
    kplat::LockGuard guard(m_lock);
    // Only the first call with a non-zero enable takes effect; later calls return 1 and change
    // nothing. An enable whose low byte is zero still counts as enabled, but no file is opened, so
    // writes are dropped in WriteRaw.
    if (m_enabled != 0)
        return 1;
    m_enabled = enable;
    if ((enable & 0xFF) == 0)
        return 1;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    char time[32];
    FormatTime(time, sizeof time);
    m_fileName = m_directory + LogText(kLogWord) + time + ".txt";
    // The file is opened with "a+", which appends if a file of the same name exists.
    m_file = std::fopen(m_fileName.c_str(), "a+");
    if (!m_file)
        return 0;
    std::fprintf(m_file, "%s%s\n", GetTimeText(), LogText(kCreatedText));
    std::fflush(m_file);
    return 1;
}

const char* CSDKLog::GetTimeText()
{
    kplat::LockGuard guard(m_lock);
    FormatTime(m_timeText, sizeof m_timeText);
    return m_timeText;
}

// Callers hold m_lock. Does nothing until Open has opened a file, and flushes each write so lines
// survive a crash.
void CSDKLog::WriteRaw(const char* text, size_t length)
{
    if (!m_file)
        return;
    std::fwrite(text, 1, length, m_file);
    std::fflush(m_file);
}

void CSDKLog::WriteLog(const char* file, int number, const char* text)
{
    kplat::LockGuard guard(m_lock);
    // A line is dropped rather than shortened when the file and text lengths together exceed
    // kMaxLineText.
    if (m_enabled == 0 || !file || !text || std::strlen(file) + std::strlen(text) > kMaxLineText)
        return;
    int n = std::snprintf(m_line, sizeof m_line, "%s   handle = %d   %s\r\n", file, number, text);
    if (n > 0)
        WriteRaw(m_line, static_cast<size_t>(n));
}

void CSDKLog::WriteValue(const char* file, int number, int value)
{
    kplat::LockGuard guard(m_lock);
    if (m_enabled == 0 || !file || std::strlen(file) > kMaxLineText)
        return;
    int n = std::snprintf(m_line, sizeof m_line, "%s   %d   %d\r\n", file, number, value);
    if (n > 0)
        WriteRaw(m_line, static_cast<size_t>(n));
}

void CSDKLog::Print(const char* format, ...)
{
    kplat::LockGuard guard(m_lock);
    if (m_enabled == 0 || !format)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Output is cut to 511 bytes, and the strlen below writes only what fits.
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    // Closes and reopens the file by name before each print. This also reopens the file after
    // CloseFile, provided Open once set a name.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_fileName.empty())
        return;
    m_file = std::fopen(m_fileName.c_str(), "a+");
    if (!m_file)
        return;
    WriteRaw(text, std::strlen(text));
}

void CSDKLog::CloseFile()
{
    kplat::LockGuard guard(m_lock);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

std::string CSDKLog::FileName()
{
    kplat::LockGuard guard(m_lock);
    return m_fileName;
}

CErrorLog* CErrorLog::GetInstance()
{
    static CErrorLog* instance = new CErrorLog();
    return instance;
}

void CErrorLog::WriteError(int code, const char* text)
{
    kplat::LockGuard guard(m_lock);
    // Code 0 is ignored and leaves the previous message and code in place.
    if (code == 0)
        return;
    m_message.clear();
    if (text) {
        m_message += text;
        m_message += "\r\n";
    }
    char number[24];
    std::snprintf(number, sizeof number, "%d  ", code);
    m_message += number;
    m_lastCode = code;
    // Negative codes are recorded with no system text and are not logged. Positive codes are
    // logged only when the platform returns a non-empty text for them.
    if (code < 1)
        return;
    std::string systemText = kplat::RawErrorText(code);
    if (systemText.empty())
        return;
    m_message += systemText;
    // The whole message goes in the file-name slot of WriteValue, with 56 as the number.
    CSDKLog::GetInstance()->WriteValue(m_message.c_str(), 56, code);
}

void CErrorLog::WriteError(int code, const char* utf8Format, const char* operation, int number)
{
    char text[256];
    // The format is first passed through LogText, then filled with operation and number; the
    // result is cut to 255 bytes.
    std::snprintf(text, sizeof text, LogText(utf8Format), operation, number);
    WriteError(code, text);
}

} // namespace jxlpr
