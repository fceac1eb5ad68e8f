// The library log: line formats, the on/off states, the length limit and
// concurrent writers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "platform/Sync.h"
#include "platform/SysError.h"
#include "session/SdkLog.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#endif

using jxlpr::CSDKLog;
using testsupport::CountEntries;
using testsupport::MakeScratchDir;
using testsupport::ReadFile;

namespace {

#ifdef _WIN32
const std::string kLogWord = "\xC8\xD5\xD6\xBE";
const std::string kCreated = "\xB4\xB4\xBD\xA8\xC8\xD5\xD6\xBE\xA3\xA1";
const std::string kNewline = "\r\n"; // the file is written in text mode
#else
const std::string kLogWord = "日志";
const std::string kCreated = "创建日志！";
const std::string kNewline = "\n";
#endif

// The system's own text for an error code, asked independently of the library.
std::string SystemText(int code)
{
#ifdef _WIN32
    char* buffer = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&buffer, 0, nullptr);
    std::string text = n ? std::string(buffer, n) : std::string();
    LocalFree(buffer);
    return text;
#else
    return std::strerror(code);
#endif
}

// What the file holds for bytes written as "\r\n": text mode on Windows adds
// a carriage return before every line feed.
std::string OnDisk(std::string s)
{
#ifdef _WIN32
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
#else
    return s;
#endif
}

TEST(SdkLog, WalksThroughItsStates)
{
    const std::string dir = MakeScratchDir("log-states");
    CSDKLog log(dir);

    // Off: lines are dropped and nothing is created.
    log.WriteLog("NetClient.cpp", 1, "JxLPRClient_Setup");
    log.Print("free %d\n", 1);
    EXPECT_EQ(CountEntries(dir), 0);

    // Open with 0 (or only high bits) succeeds and leaves the log off.
    EXPECT_EQ(log.Open(0), 1);
    EXPECT_FALSE(log.IsOn());
    EXPECT_EQ(CountEntries(dir), 0);

    // Open with 1 creates the dated file with its first line.
    EXPECT_EQ(log.Open(1), 1);
    ASSERT_TRUE(log.IsOn());
    const std::string name = log.FileName();
    ASSERT_EQ(CountEntries(dir), 1);
    std::smatch m;
    std::string base = name.substr(dir.size());
    EXPECT_TRUE(std::regex_match(base, m, std::regex(kLogWord + R"(\d{8} \d{6}\.txt)"))) << base;
    std::string content = ReadFile(name);
    EXPECT_TRUE(std::regex_match(content, std::regex(R"(\d{8} \d{6})" + kCreated + kNewline))) << content;

    // A second Open changes nothing.
    EXPECT_EQ(log.Open(1), 1);
    EXPECT_EQ(log.FileName(), name);
    EXPECT_EQ(CountEntries(dir), 1);

    // Golden lines.
    const size_t start = ReadFile(name).size();
    log.WriteLog("NetClient.cpp", 12, "JxLPRClient_Setup");
    log.WriteValue("NetClient.cpp", 34, -2);
    log.Print("====== NET_AVPlayer::Stop() ======\n");
    EXPECT_EQ(ReadFile(name).substr(start), OnDisk("NetClient.cpp   handle = 12   JxLPRClient_Setup\r\n"
                                                   "NetClient.cpp   34   -2\r\n"
                                                   "====== NET_AVPlayer::Stop() ======\n"));

    // Closed: entry and value lines are dropped until a free line reopens the file.
    log.CloseFile();
    EXPECT_TRUE(log.IsOn());
    const size_t closedSize = ReadFile(name).size();
    log.WriteLog("NetClient.cpp", 1, "dropped");
    log.WriteValue("NetClient.cpp", 1, 0);
    EXPECT_EQ(ReadFile(name).size(), closedSize);
    EXPECT_EQ(log.Open(1), 1) << "the log still counts as on";
    log.WriteLog("NetClient.cpp", 2, "still dropped");
    EXPECT_EQ(ReadFile(name).size(), closedSize);
    log.Print("reopened\n");
    log.WriteLog("NetClient.cpp", 3, "written again");
    EXPECT_EQ(ReadFile(name).substr(closedSize), OnDisk("reopened\nNetClient.cpp   handle = 3   written again\r\n"));
    EXPECT_EQ(CountEntries(dir), 1);
}

TEST(SdkLog, EnforcesTheLineLimits)
{
    const std::string dir = MakeScratchDir("log-limits");
    CSDKLog log(dir);
    ASSERT_EQ(log.Open(1), 1);
    const std::string name = log.FileName();
    const std::string file = "NetClient.cpp";

    struct Case {
        size_t textLength;
        bool written;
    };
    for (const Case& c : {Case{1000 - file.size(), true}, Case{1001 - file.size(), false}}) {
        size_t before = ReadFile(name).size();
        log.WriteLog(file.c_str(), 7, std::string(c.textLength, 'x').c_str());
        EXPECT_EQ(ReadFile(name).size() > before, c.written) << c.textLength;
    }
    for (const Case& c : {Case{1000, true}, Case{1001, false}}) {
        size_t before = ReadFile(name).size();
        log.WriteValue(std::string(c.textLength, 'f').c_str(), 7, 1);
        EXPECT_EQ(ReadFile(name).size() > before, c.written) << c.textLength;
    }
    // Null texts are dropped, free lines are cut to 511 characters.
    size_t before = ReadFile(name).size();
    log.WriteLog(nullptr, 1, "x");
    log.WriteLog("f", 1, nullptr);
    log.WriteValue(nullptr, 1, 1);
    EXPECT_EQ(ReadFile(name).size(), before);
    log.Print("%s", std::string(2000, 'p').c_str());
    EXPECT_EQ(ReadFile(name).substr(before), std::string(511, 'p'));
}

TEST(SdkLog, ConcurrentWritersProduceWholeLines)
{
    const std::string dir = MakeScratchDir("log-threads");
    CSDKLog log(dir);
    ASSERT_EQ(log.Open(1), 1);
    const std::string name = log.FileName();
    const size_t start = ReadFile(name).size();
    const int threads = 8, lines = 300;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::string text = "worker" + std::to_string(t) + std::string(20 + t * 13, 'z');
            for (int i = 0; i < lines; ++i) {
                if (i % 3 == 0)
                    log.WriteValue(("file" + std::to_string(t)).c_str(), i, t * 100000 + i);
                else if (i % 3 == 1)
                    log.WriteLog("NetClient.cpp", i, text.c_str());
                else
                    log.Print("free %d %d\n", t, i);
            }
        });
    }
    for (auto& th : pool)
        th.join();
    std::string content = ReadFile(name).substr(start);
    const std::regex whole(R"(file\d   \d+   \d+\r?\r|NetClient\.cpp   handle = \d+   worker\dz+\r?\r|free \d \d+\r?)");
    int count = 0;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        ASSERT_NE(nl, std::string::npos) << "unterminated tail: " << content.substr(pos, 80);
        std::string line = content.substr(pos, nl - pos);
        EXPECT_TRUE(std::regex_match(line, whole)) << "torn line: " << line.substr(0, 120);
        ++count;
        pos = nl + 1;
    }
    EXPECT_EQ(count, threads * lines);
}

TEST(ErrorLog, WritesTheCodeWithItsSystemText)
{
    // The error logger writes through the library's own log.
    const std::string name = testsupport::OpenLibraryLog();
    ASSERT_FALSE(name.empty());

    size_t before = ReadFile(name).size();
    jxlpr::CErrorLog::GetInstance()->WriteError(5, "x");
    const std::string systemText = SystemText(5);
    ASSERT_FALSE(systemText.empty());
    EXPECT_EQ(ReadFile(name).substr(before), OnDisk("x\r\n5  " + systemText + "   56   5\r\n"));
    EXPECT_EQ(jxlpr::CErrorLog::GetInstance()->LastCode(), 5);

    // Without a text, the line starts with the code.
    before = ReadFile(name).size();
    jxlpr::CErrorLog::GetInstance()->WriteError(2, nullptr);
    EXPECT_EQ(ReadFile(name).substr(before), OnDisk("2  " + SystemText(2) + "   56   2\r\n"));

    // Code 0, negative codes and codes without a system text write nothing.
    before = ReadFile(name).size();
    for (int code : {0, -1, -10054, 0x7ABCDEF})
        jxlpr::CErrorLog::GetInstance()->WriteError(code, "nothing");
    EXPECT_EQ(ReadFile(name).size(), before);
}

TEST(ErrorLog, ALockThatCannotBeTakenLeavesItsLine)
{
    // The platform's locks report a failed wait through the library's log.
    const std::string name = testsupport::OpenLibraryLog();
    ASSERT_FALSE(name.empty());
    const size_t before = ReadFile(name).size();
    kplat::ReportLockFailure(6); // an invalid handle
    EXPECT_EQ(ReadFile(name).substr(before), OnDisk("Mutex.cpp   33   6\r\n"));
}

TEST(SdkLog, CleanupClosesTheFileUntilAFreeLineReopensIt)
{
    ASSERT_EQ(JxLPRClient_SDKLog(1), 1);
    CSDKLog* log = CSDKLog::GetInstance();
    const std::string name = log->FileName();
    void (JXLPR_CALL *const cleanups[])() = {JxLPRClient_Cleanup, JxLPRClient_End, JxLPRClient_SDKEnd,
                                             JxLPRClient_ServerEnd};
    for (auto cleanup : cleanups) {
        cleanup();
        size_t before = ReadFile(name).size();
        EXPECT_EQ(JxLPRClient_Setup(), 1); // writes an entry and a value line when the file is open
        EXPECT_EQ(ReadFile(name).size(), before) << "lines are dropped while the file is closed";
        log->Print("reopen\n");
        EXPECT_EQ(JxLPRClient_Setup(), 1);
        std::string added = ReadFile(name).substr(before);
        EXPECT_NE(added.find("reopen"), std::string::npos);
        EXPECT_NE(added.find("JxLPRClient_Setup"), std::string::npos);
    }
}

} // namespace
