/*
 * Test helpers that move the whole program into a fresh scratch folder as it starts and remove
 * that folder after a passing run. Small file, folder, polling and record-building helpers follow.
 * On Linux, two helpers run work with reduced capabilities or under a file size limit.
 */
#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "JxLPRSDK.h"
#include "session/SdkLog.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The whole test program runs in a scratch folder of its own, so files that
// the library writes into the current directory (its log) stay out of the tree.
fs::path ScratchRoot()
{
    // Built once, on first use; the name joins the current time with a counter, and the loop tries
    // counters until create_directories reports that it made a new folder.
    static fs::path root = [] {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec)
            base = fs::current_path();
        fs::path dir;
        for (unsigned i = 0;; ++i) {
            dir = base / ("jxlprsdk-tests-" + std::to_string(static_cast<unsigned long>(std::time(nullptr))) + "-" +
                          std::to_string(i));
            if (fs::create_directories(dir, ec))
                break;
        }
        // Changes the working directory of the whole process, so relative paths used by the
        // library resolve inside the scratch folder.
        fs::current_path(dir, ec);
        return dir;
    }();
    return root;
}

// Runs at static initialisation, so the program is already inside the scratch folder before any
// test starts.
const bool kEnteredScratch = !ScratchRoot().empty();

// A run that passed leaves nothing behind; a failed one keeps its scratch
// folder, with the library's log in it, and says where it is.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        const fs::path root = ScratchRoot();
        if (!::testing::UnitTest::GetInstance()->Passed()) {
            std::fprintf(stderr, "scratch folder kept: %s\n", root.string().c_str());
            return;
        }
        std::error_code ec;
        // Leaves the folder before removing it; errors are ignored.
        fs::current_path(root.parent_path(), ec);
        fs::remove_all(root, ec);
    }
};

::testing::Environment* const kScratchCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

} // namespace

std::string MakeScratchDir(const std::string& name)
{
    static std::atomic<int> counter{0};
    // The counter keeps the folders distinct even for repeated names; create_directories without
    // an error code throws std::filesystem_error on failure.
    fs::path dir = ScratchRoot() / (name + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    // Ends in a separator, so callers can append a file name directly.
    return dir.string() + static_cast<char>(fs::path::preferred_separator);
}

std::string ReadFile(const std::string& path)
{
    std::string data;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, so FileSize gives 0 for it.
    if (!f)
        return data;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, n);
    std::fclose(f);
    return data;
}

long FileSize(const std::string& path) { return static_cast<long>(ReadFile(path).size()); }

int CountEntries(const std::string& dir)
{
    int n = 0;
    std::error_code ec;
    // A folder that cannot be opened counts 0; an error part way through keeps the count reached
    // so far.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

std::vector<std::string> EntryNames(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    // Sorted, so tests can compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string OpenLibraryLog()
{
    // Gives an empty string when the library does not report 1; otherwise it writes one empty
    // entry and returns the log's file name.
    if (JxLPRClient_OpenLog(1) != 1)
        return std::string();
    jxlpr::CSDKLog::GetInstance()->Print("%s", "");
    return jxlpr::CSDKLog::GetInstance()->FileName();
}

bool WaitFor(const std::function<bool()>& condition, uint32_t ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tried before any sleep and then every 5 ms; with ms = 0 it is tried once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<uint8_t> TriggerLoopRecord(int32_t direction)
{
    LPR_TRIGGER_LOOP loop;
    std::memset(&loop, 0, sizeof loop);
    const int32_t corners[8] = {100, 275, 900, 275, 900, 725, 100, 725};
    // The table holds x, y pairs, and corner i takes pair i.
    for (int i = 0; i < 4; ++i) {
        loop.corner[i].x = corners[2 * i];
        loop.corner[i].y = corners[2 * i + 1];
    }
    loop.direction = direction;
    loop.interval = 5;
    // Returns the struct's raw bytes, zeroed first by memset so that padding has fixed values.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&loop);
    return std::vector<uint8_t>(bytes, bytes + sizeof loop);
}

#ifndef _WIN32
void WithoutPermissionOverride(const std::function<void()>& work)
{
    // Capabilities are set per thread on Linux, so only this short-lived thread loses them and the
    // caller keeps its own.
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        if (syscall(SYS_capget, &header, caps) == 0) {
            caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            syscall(SYS_capset, &header, caps);
        }
        work();
    }).join();
}

void WithFileSizeLimit(uint64_t bytes, const std::function<void()>& work)
{
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(bytes);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // process.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    work();
    // The old limit and signal handler are restored only if work returns normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
}
#endif

} // namespace testsupport
