// video_bench: the library's video path (RTSP over TCP, depacketising, the
// frame conduit, the display's decoder) on 1920 x 1080 H.264 at 25 pictures
// a second from the simulated camera.
//
//   video_bench [--seconds N] [--max-streams N] [--cpu-only | --streams-only]
//
// 1. CPU time to receive and decode N seconds (default 60) of one stream,
//    side by side in one run with `ffmpeg -rtsp_transport tcp -i URL -f null -`
//    on the same camera (further sessions of the same stream), once with
//    FFmpeg's default decoder threads and once single-threaded like the
//    library's decoder (`-threads 1`, the like-for-like figure). The
//    library's figure is this process's CPU time from before the open to
//    after the stop; FFmpeg's is its process's. The goal: at most 1.1 x
//    FFmpeg's; both ratios are printed.
// 2. How many streams one process keeps at the full frame rate: 1, 2, 4, ...
//    connections, each to a camera of its own, for 10 s each; full rate is
//    at least 24 decoded pictures a second on every stream. The resident
//    memory each connection adds is measured on the way.
//
// The camera runs in the `simcam` program (a process of its own, so that its
// CPU time is not counted), with the clip the build generated for this
// program. Build it without sanitizers (preset "bench"); see
// bench/run_video_bench.sh.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "display/Display.h"
#include "platform/Sync.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

extern char** environ;

namespace {

constexpr int kFrameRate = 25;
constexpr double kFullRate = 24.5; // decoded pictures a second that count as full rate
constexpr int kStreamSeconds = 10;
constexpr uint32_t kWarmUpMs = 2000; // after the opens, before the count
constexpr const char* kBlock = "127.0.242.";

double CpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double SelfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string Address(int i) { return kBlock + std::to_string(10 + i); }

// A child process; with a pipe on its standard output when asked.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;

    bool Start(std::vector<std::string> args, bool readOutput, bool quiet)
    {
        int pipeFds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (readOutput) {
            if (pipe(pipeFds) != 0)
                return false;
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        }
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (readOutput) {
            close(pipeFds[1]);
            out = fdopen(pipeFds[0], "r");
        }
        return rc == 0;
    }
    // Waits for the child; its CPU time in seconds (-1 when it failed).
    double Wait()
    {
        int status = 0;
        rusage u{};
        if (wait4(pid, &status, 0, &u) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CpuSeconds(u) : -1;
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out)
            std::fclose(out);
    }
};

int DecodedPictures(int handle)
{
    int pictures = 0;
    if (auto c = jxlpr::HandleTable::Instance().Find<jxlpr::NET_AVPlayer>(handle))
        c->WithDisplay([&](jxlpr::CDisplay& display) { pictures = display.FrameCounter() - 1; });
    return pictures;
}

HWND BenchWindow(int i) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFE0000u + unsigned(i))); }

int Open(int i)
{
    const int handle = JxLPRClient_OpenEx(Address(i).c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin");
    if (handle > 0)
        JxLPRClient_StartRealPlay(handle, BenchWindow(i)); // the display decodes into a window
    return handle;
}

// An ffmpeg CLI peer on the same stream: its decoder threads as FFmpeg
// chooses them (one per core), and single-threaded like the library's
// decoder (-threads 1).
struct Peer {
    const char* label;
    const char* threads; // null: FFmpeg's default
    Child child;
};

bool CpuComparison(int seconds)
{
    const std::string url = "rtsp://admin:admin@" + Address(0) + ":" + std::to_string(LPR_RTSP_PORT_MAIN) + "/h264";
    Peer peers[] = {{"ffmpeg", nullptr, {}}, {"ffmpeg -threads 1", "1", {}}};
    for (Peer& peer : peers) {
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
        if (peer.threads)
            args.insert(args.end(), {"-threads", peer.threads});
        args.insert(args.end(), {"-rtsp_transport", "tcp", "-i", url, "-t", std::to_string(seconds), "-f", "null", "-"});
        if (!peer.child.Start(args, false, false)) {
            std::fprintf(stderr, "cannot start ffmpeg\n");
            return false;
        }
    }

    const double cpuBefore = SelfCpu();
    const uint32_t start = kplat::TickCount();
    const int handle = Open(0);
    if (handle <= 0) {
        std::fprintf(stderr, "the library's open failed\n");
        return false;
    }
    const int wanted = seconds * kFrameRate;
    while (DecodedPictures(handle) < wanted && kplat::TickCount() - start < uint32_t(seconds + 20) * 1000)
        kplat::SleepMs(20);
    const int pictures = DecodedPictures(handle);
    JxLPRClient_Stop(handle);
    const double libraryCpu = SelfCpu() - cpuBefore;
    const double wall = (kplat::TickCount() - start) / 1000.0;

    std::printf("CPU time for %d s of 1920x1080 25 fps H.264 over RTSP/TCP (receive and decode):\n", seconds);
    std::printf("  library           : %7.2f s CPU, %d pictures decoded in %.1f s (one decoder thread)\n",
                libraryCpu, pictures, wall);
    bool ok = pictures >= wanted;
    for (Peer& peer : peers) {
        const double peerCpu = peer.child.Wait();
        if (peerCpu < 0) {
            std::printf("  %-18s: failed\n", peer.label);
            ok = false;
            continue;
        }
        const double ratio = libraryCpu / peerCpu;
        std::printf("  %-18s: %7.2f s CPU (%s -rtsp_transport tcp -i URL -t %d -f null -)\n", peer.label, peerCpu,
                    peer.label, seconds);
        std::printf("  ratio             : %.2f x %s (goal: at most 1.10) %s\n", ratio, peer.label,
                    ratio <= 1.10 ? "met" : "NOT MET");
    }
    return ok;
}

void StreamCapacity(int maxStreams)
{
    std::printf("Streams one process keeps at full frame rate (>= %.1f pictures/s each, %d s per step):\n", kFullRate,
                kStreamSeconds);
    // Freed memory stays with the process between steps: each step's
    // figure is its growth over the resident size before the first open,
    // shared out over its connections (an upper bound for each).
    const long before = ResidentKiB();
    int best = 0;
    for (int n = 1; n <= maxStreams; n = n < 16 ? n * 2 : n + 8) {
        std::vector<int> handles;
        for (int i = 0; i < n; ++i) {
            int h = Open(i);
            if (h <= 0) {
                std::printf("  %2d streams: open %d failed\n", n, i);
                break;
            }
            handles.push_back(h);
        }
        kplat::SleepMs(kWarmUpMs);
        std::vector<int> first;
        for (int h : handles)
            first.push_back(DecodedPictures(h));
        const uint32_t start = kplat::TickCount();
        kplat::SleepMs(kStreamSeconds * 1000);
        const double elapsed = (kplat::TickCount() - start) / 1000.0;
        double slowest = 1e9;
        for (size_t i = 0; i < handles.size(); ++i)
            slowest = std::min(slowest, (DecodedPictures(handles[i]) - first[i]) / elapsed);
        const long perConnection = handles.empty() ? 0 : (ResidentKiB() - before) / long(handles.size());
        for (int h : handles)
            JxLPRClient_Stop(h);
        const bool full = int(handles.size()) == n && slowest >= kFullRate;
        std::printf("  %2d streams: slowest %4.1f pictures/s, %6ld KiB resident per connection%s\n", n, slowest,
                    perConnection, full ? "" : "  <- below full rate");
        if (!full)
            break;
        best = n;
    }
    std::printf("  full rate up to %d streams (of at most %d tried)\n", best, maxStreams);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60, maxStreams = 32;
    bool cpu = true, streams = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (a == "--max-streams" && i + 1 < argc)
            maxStreams = std::atoi(argv[++i]);
        else if (a == "--cpu-only")
            streams = false;
        else if (a == "--streams-only")
            cpu = false;
        else {
            std::fprintf(stderr, "usage: video_bench [--seconds N] [--max-streams N] [--cpu-only | --streams-only]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);

    // The cameras: one per stream, in the simcam program.
    std::vector<std::string> args = {KESTREL_SIMCAM_EXE, "--exit-with-parent", "--rtsp-clip", KESTREL_BENCH_CLIP};
    for (int i = 0; i < std::max(1, maxStreams); ++i)
        args.push_back(Address(i));
    Child simcam;
    char line[64] = {};
    if (!simcam.Start(args, true, true) || !simcam.out || !std::fgets(line, sizeof line, simcam.out) ||
        std::strncmp(line, "READY", 5) != 0) {
        std::fprintf(stderr, "the simcam program did not start\n");
        return 1;
    }
    if (JxLPRClient_Setup() != 1)
        return 1;
    bool ok = true;
    if (cpu)
        ok = CpuComparison(seconds);
    if (streams)
        StreamCapacity(maxStreams);
    JxLPRClient_Cleanup();
    return ok ? 0 : 1;
}
