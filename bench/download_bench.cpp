// Folder download through the library against the simulated camera: the
// peak resident memory of the downloading process and the time for a
// folder of the given size (default 200 MiB).
//
//   download_bench [MiB]
//
// The camera runs in a parent process, which holds the folder (several
// times over while it answers); the download runs in a child forked before
// the camera started, so that the child's peak counts only the library and
// the program. The peak is reset before the download (Linux 4.0 and later)
// and read after it, beside the resident size before.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "JxLPRSDK.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "simcam/camera.h"

namespace {

constexpr const char* kCameraAddress = "127.0.121.7";
constexpr const char* kFolder = "/sd/20261213";
using Clock = std::chrono::steady_clock;

void ResetPeak()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return;
    std::fputs("5", f);
    std::fclose(f);
}

long StatusKiB(const char* field)
{
    long kib = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, name.size(), name) == 0)
            kib = std::atol(line.c_str() + name.size());
    return kib;
}

// The child: waits until the camera is ready, downloads, reports.
int Download(int ready, size_t bytes)
{
    char go = 0;
    if (read(ready, &go, 1) != 1)
        return 2;
    const std::string local = "/tmp/kestrel-download-bench-" + std::to_string(getpid()) + ".bin";
    auto connection = std::make_shared<jxlpr::NET_AVPlayer>(kCameraAddress, LPR_RTSP_PORT_MAIN);
    const LPR_HANDLE handle = jxlpr::HandleTable::Instance().Insert(connection);
    const long before = StatusKiB("VmRSS");
    ResetPeak();
    const auto start = Clock::now();
    const int result = JxLPRClient_DownloadPicDir(handle, kFolder, local.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long peak = StatusKiB("VmHWM");
    std::ifstream written(local, std::ios::binary | std::ios::ate);
    const long long size = written ? static_cast<long long>(written.tellg()) : -1;
    std::remove(local.c_str());
    jxlpr::HandleTable::Instance().Remove<jxlpr::NET_AVPlayer>(handle);
    std::printf("download of %zu MiB: result %d, file %lld bytes, %.2f s (%.0f MiB/s)\n", bytes >> 20, result, size,
                seconds, static_cast<double>(bytes >> 20) / seconds);
    std::printf("downloading process: resident %ld KiB before, peak %ld KiB during (+%ld KiB)\n", before, peak,
                peak - before);
    std::fflush(stdout); // the child ends with _exit
    return result == 1 && size == static_cast<long long>(bytes) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const size_t bytes = mib << 20;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 2;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[1]);
        _exit(Download(pipeFds[0], bytes));
    }
    close(pipeFds[0]);
    simcam::SimConfig config;
    config.address = kCameraAddress;
    simcam::Camera camera(config);
    std::string error;
    if (!camera.Start(&error)) {
        std::fprintf(stderr, "camera: %s\n", error.c_str());
        return 2;
    }
    simcam::Bytes file(bytes);
    for (size_t i = 0; i < bytes; ++i)
        file[i] = static_cast<uint8_t>(i * 31 + i / 4099);
    camera.AddCardFile(std::string(kFolder) + "/day.jpg", std::move(file));
    const char go = 1;
    if (write(pipeFds[1], &go, 1) != 1)
        return 2;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
