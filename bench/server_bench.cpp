// Server mode with 64 devices on loopback: how many devices one server
// serves at once, frames per second through the receive callback, and the
// memory the server holds per device.
//
//   server_bench [seconds] [body bytes]      (defaults: 5 s, 256 bytes)
//
// Run it in a network namespace of its own (netisolate), as the tests run:
// the server listens on port 18400 of every address.
//
// Devices are sockets of this program, each driven by its own thread that
// sends frames as fast as the connection takes them. Frames per second count
// the receive callback's calls; the figure includes the devices' sending,
// which shares the machine with the server thread. Memory per device is the
// growth of the process's resident set while 64 devices are connected, idle
// and then each in the middle of a 1 MiB frame (the server buffers a frame
// until it is whole), divided by 64; the devices' own sockets add nothing
// to it in user space.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "JxLPRSDK.h"
#include "platform/Socket.h"

namespace {

constexpr uint16_t kPort = 18400;
constexpr int kDevices = LPR_SERVER_MAX_DEVICES;

std::atomic<long long> g_frames{0};
std::atomic<long long> g_bytes{0};
std::atomic<int> g_connected{0};

void JXLPR_CALL OnData(LPR_SERVER_HANDLE, const LPR_SERVER_DATA* data, void*)
{
    g_frames.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(data->length, std::memory_order_relaxed);
}

void JXLPR_CALL OnMessage(LPR_SERVER_HANDLE, int message, const LPR_SERVER_CLIENT*, int, void*)
{
    if (message == LPR_SERVER_CLIENT_CONNECTED)
        g_connected.fetch_add(1);
    else if (message == LPR_SERVER_CLIENT_DISCONNECTED)
        g_connected.fetch_sub(1);
}

std::vector<uint8_t> Frame(uint32_t announced, size_t bodyBytes)
{
    std::vector<uint8_t> f(16 + bodyBytes, 0x5A);
    const uint32_t words[4] = {0x51589158, 0x21, announced, 0};
    std::memcpy(f.data(), words, sizeof words); // little-endian host
    return f;
}

long ResidentKiB()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool WaitConnected(int count)
{
    for (int i = 0; i < 1000 && g_connected.load() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return g_connected.load() == count;
}

std::vector<std::unique_ptr<kplat::Socket>> ConnectDevices()
{
    std::vector<std::unique_ptr<kplat::Socket>> devices;
    for (int i = 0; i < kDevices; ++i) {
        auto s = std::make_unique<kplat::Socket>();
        if (!s->OpenTcp() || !s->Connect("127.0.0.1", kPort, 3000)) {
            std::fprintf(stderr, "device %d could not connect\n", i);
            std::exit(1);
        }
        devices.push_back(std::move(s));
    }
    return devices;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    const size_t bodyBytes = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 256;

    JxLPRClient_Setup();
    const LPR_SERVER_HANDLE server = JxLPRClient_StartServer(kPort);
    if (!server) {
        std::fprintf(stderr, "the server could not start on port %u\n", kPort);
        return 1;
    }
    JxLPRClient_SetReceiveDataCallBack(server, OnData, nullptr);
    JxLPRClient_SetMesssageCallBack(server, OnMessage, nullptr);

    // Memory: 64 idle devices, then each in the middle of a 1 MiB frame.
    const long before = ResidentKiB();
    {
        auto devices = ConnectDevices();
        if (!WaitConnected(kDevices)) {
            std::fprintf(stderr, "only %d devices announced\n", g_connected.load());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long idle = ResidentKiB();
        const std::vector<uint8_t> half = Frame(1 << 20, 512 * 1024);
        for (auto& d : devices)
            d->SendAll(half.data(), static_cast<int>(half.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const long midFrame = ResidentKiB();
        std::printf("devices served at once: %d of %d connected\n", g_connected.load(), kDevices);
        std::printf("memory per device: %.1f KiB idle, %.1f KiB with half of a 1 MiB frame buffered\n",
                    static_cast<double>(idle - before) / kDevices, static_cast<double>(midFrame - before) / kDevices);
    }
    if (!WaitConnected(0)) {
        std::fprintf(stderr, "devices not released\n");
        return 1;
    }

    // Throughput: every device sends frames as fast as it can.
    auto devices = ConnectDevices();
    if (!WaitConnected(kDevices))
        return 1;
    const std::vector<uint8_t> frame = Frame(static_cast<uint32_t>(bodyBytes), bodyBytes);
    std::vector<uint8_t> batch;
    for (int i = 0; i < 64; ++i)
        batch.insert(batch.end(), frame.begin(), frame.end());
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (auto& d : devices) {
        kplat::Socket* s = d.get();
        senders.emplace_back([&, s] {
            while (!stop.load(std::memory_order_relaxed)) {
                if (!s->SendAll(batch.data(), static_cast<int>(batch.size())))
                    break;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // warm-up
    const long long frames0 = g_frames.load(), bytes0 = g_bytes.load();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long frames1 = g_frames.load(), bytes1 = g_bytes.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop = true;
    for (auto& d : devices)
        d->Abort();
    for (auto& t : senders)
        t.join();
    JxLPRClient_StopServer(server);

    std::printf("frames through the receive callback: %.0f per second (%zu-byte bodies, %.1f MB/s), "
                "%d devices sending\n",
                static_cast<double>(frames1 - frames0) / elapsed, bodyBytes,
                static_cast<double>(bytes1 - bytes0) / elapsed / 1e6, kDevices);
    return 0;
}
