// The library's log file and the writer of system error texts into it.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Sync.h"

namespace jxlpr {

// One text log per process. Off until switched on (by JxLPRClient_OpenLog or
// the first successful camera open); once on it stays on. Every line is
// flushed as it is written.
class CSDKLog {
public:
    // The library's one log; files go into the process's current directory.
    static CSDKLog* GetInstance();
    // A log of its own writing into directory (with a trailing separator);
    // the library itself only uses GetInstance.
    explicit CSDKLog(std::string directory = std::string()) : m_directory(std::move(directory)) {}

    // Switches the log on: with a non-zero low byte, opens a new file named
    // from the local time. 1, or 0 when the file cannot be created (the log
    // then counts as on, without a file). Does nothing when already on.
    int Open(int enable);
    const char* GetTimeText();
    // Entry line "<file>   handle = <number>   <text>\r\n".
    void WriteLog(const char* file, int number, const char* text);
    // Value line "<file>   <number>   <value>\r\n".
    void WriteValue(const char* file, int number, int value);
    // Free text of at most 511 characters (longer texts are cut); reopens the
    // file by its name first, so it also brings a closed file back.
    void Print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void CloseFile();

    bool IsOn() const { return m_enabled != 0; }
    // The current file's name, empty when none was opened.
    std::string FileName();

    // The longest entry or value line: file name and text together.
    static constexpr size_t kMaxLineText = 1000;

private:
    void WriteRaw(const char* text, size_t length);

    kplat::CriticalSection m_lock;
    std::string m_directory;
    char m_line[4096] = {};
    std::string m_fileName;
    char m_timeText[32] = {};
    FILE* m_file = nullptr;
    int m_enabled = 0;
};

// Writes Windows error codes (system error numbers natively) with their
// system message texts through the log.
class CErrorLog {
public:
    static CErrorLog* GetInstance();
    // code 0, a negative code or a code without system text writes nothing.
    void WriteError(int code, const char* text);
    // WriteError with the text formatted from a UTF-8 format with one text
    // and one number ("网络连接失败 文件：%s %d" with the operation and a
    // number), converted to the log's encoding.
    void WriteError(int code, const char* utf8Format, const char* operation, int number);
    int LastCode() const { return m_lastCode; }

private:
    CErrorLog() = default;
    kplat::CriticalSection m_lock;
    std::string m_message;
    int m_lastCode = 0;
};

// The line of a lock that could not be taken: "Mutex.cpp", 33 and the
// system's error code as a value line. Every lock failure of the platform
// layer is reported here.
void LogLockFailure(int errorCode);

// The source-file name with which the exports log.
constexpr const char* kExportLogFile = "NetClient.cpp";

inline void LogEntry(int site, const char* name) { CSDKLog::GetInstance()->WriteLog(kExportLogFile, site, name); }
inline void LogValue(int site, int value) { CSDKLog::GetInstance()->WriteValue(kExportLogFile, site, value); }

} // namespace jxlpr
