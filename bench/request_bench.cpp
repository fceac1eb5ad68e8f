// Requests per second for a plain get against the simulated camera on
// loopback, beside a baseline that does the bare exchange by hand: TCP
// connect, the 16-byte request header, the reply header and body, close.
// Both run single-threaded and with 16 threads in the same program run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>

#include "JxLPRSDK.h"
#include "platform/Socket.h"
#include "simcam/camera.h"

namespace {

constexpr const char* kCameraAddress = "127.0.240.1";
constexpr uint32_t kGetNetConfig = 0x3000;

struct Fixture {
    simcam::Camera camera;
    LPR_HANDLE handle = 0;

    Fixture() : camera(Config())
    {
        std::string error;
        if (!camera.Start(&error)) {
            std::fprintf(stderr, "simulated camera: %s\n", error.c_str());
            std::exit(1);
        }
        JxLPRClient_Setup();
        handle = JxLPRClient_ConnectDevice(kCameraAddress, LPR_RTSP_PORT_MAIN, 0, "admin");
        if (handle <= 0) {
            std::fprintf(stderr, "login failed: %d\n", handle);
            std::exit(1);
        }
    }

    static simcam::SimConfig Config()
    {
        simcam::SimConfig c;
        c.address = kCameraAddress;
        return c;
    }
};

Fixture& Shared()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void LibraryGet(benchmark::State& state)
{
    LPR_HANDLE handle = Shared().handle;
    for (auto _ : state) {
        LPR_NET_CONFIG config;
        std::memset(&config, 0, sizeof config);
        if (JxLPRClient_GetNetConfig(handle, &config) != 1)
            state.SkipWithError("get failed");
        benchmark::DoNotOptimize(config);
    }
    state.SetItemsProcessed(state.iterations());
}

void BareExchange(benchmark::State& state)
{
    Shared();
    for (auto _ : state) {
        kplat::Socket s;
        uint32_t header[4] = {0x51589158u, kGetNetConfig, 0, 0};
        uint32_t reply[4];
        unsigned char body[sizeof(LPR_NET_CONFIG)];
        bool ok = s.OpenTcp() && s.Connect(kCameraAddress, 8062, 3000) && s.SendAll(header, sizeof header) &&
                  s.RecvExact(reply, sizeof reply, 5000) == kplat::IoStatus::Ok &&
                  s.RecvExact(body, sizeof body, 5000) == kplat::IoStatus::Ok;
        if (!ok)
            state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(body);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BareExchange)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2.0);
BENCHMARK(LibraryGet)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
