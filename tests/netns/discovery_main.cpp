// Device search, network change and factory reset on a real (virtual) link.
// discovery_netns.sh runs this program in the PC's namespace, joined by a
// veth pair to a camera namespace; the simulated cameras' sockets are opened
// on a thread moved into that namespace. Probes, answers and requests
// (multicast and broadcast) never leave the two namespaces.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "discovery/SearchDev.h"
#include "session/HandleTable.h"
#include "session/SdkLog.h"
#include "netns_support.h"
#include "simcam/discovery.h"

using namespace jxlpr;
using namespace netnstest;

namespace {

struct Topology {
    std::string cameraNs, cameraIp, pcIp, pcLink, pcSecondIp;
};
Topology g_net;

// Runs work on a thread without the right to capture packets (as a program
// without administrator rights): threads it starts inherit that.
void WithoutCapture(const std::function<void()>& work)
{
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
        data[0].effective &= ~(1u << CAP_NET_RAW);
        data[0].permitted &= ~(1u << CAP_NET_RAW);
        data[0].effective &= ~(1u << CAP_NET_ADMIN);
        data[0].permitted &= ~(1u << CAP_NET_ADMIN);
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
        work();
    }).join();
}

size_t ThreadCount()
{
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// Waits until pred holds (checked every 20 ms) or ms have passed.
bool WaitUntil(long ms, const std::function<bool()>& pred)
{
    auto start = Clock::now();
    while (!pred()) {
        if (MsSince(start) > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// What a search delivered.
class Found {
public:
    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO* device, void* user)
    {
        auto* self = static_cast<Found*>(user);
        // Deliveries of one search never overlap.
        EXPECT_EQ(self->m_inside.fetch_add(1), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_devices.push_back(*device);
        }
        self->m_inside.fetch_sub(1);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_devices.size();
    }
    // The newest record per MAC.
    std::map<std::string, LPR_DEVICE_NET_INFO> ByMac()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::map<std::string, LPR_DEVICE_NET_INFO> out;
        for (const auto& d : m_devices)
            out[d.mac] = d;
        return out;
    }
    bool WaitForMacs(size_t n, long ms = kEventDeadlineMs)
    {
        return WaitUntil(ms, [&] { return ByMac().size() >= n; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<LPR_DEVICE_NET_INFO> m_devices;
    std::atomic<int> m_inside{0};
};

std::string Mac(int i)
{
    char text[24];
    std::snprintf(text, sizeof text, "02:00:00:00:%02X:%02X", i / 256, i % 256);
    return text;
}

simcam::DiscoveryDevice Camera(int i)
{
    simcam::DiscoveryDevice d;
    d.description = i % 2 ? "R9040A" : "KP330";
    d.device_type = d.description;
    d.mac = Mac(i);
    d.ip = "10.78.1." + std::to_string(i + 1);
    d.gateway = "10.78.1.254";
    d.software = "V1.2.0." + std::to_string(100 + i);
    return d;
}

// A responder in the camera namespace playing cameras first..first+count-1.
std::unique_ptr<simcam::DiscoveryResponder> StartCameras(int first, int count)
{
    auto responder = std::make_unique<simcam::DiscoveryResponder>(g_net.cameraIp);
    for (int i = first; i < first + count; ++i)
        responder->AddDevice(Camera(i));
    std::string error;
    bool started = false;
    EXPECT_TRUE(InNamespace(g_net.cameraNs, [&] { started = responder->Start(&error); }));
    EXPECT_TRUE(started) << error;
    return started ? std::move(responder) : nullptr;
}

std::shared_ptr<CSearchDev> SearchOf(LPR_FIND_HANDLE handle) { return HandleTable::Instance().Find<CSearchDev>(handle); }

// Every camera of two responders (sharing the port, as two camera programs
// would) is delivered with its own record, on the capture path.
TEST(Discovery, EveryCameraIsDeliveredOnTheCapturePath)
{
    auto a = StartCameras(0, 5);
    auto b = StartCameras(5, 3);
    ASSERT_TRUE(a && b);
    Found found;
    LPR_FIND_HANDLE handle = JxLPRClient_StartFindDevice(&Found::Callback, &found);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(found.WaitForMacs(8)) << found.ByMac().size() << " of 8";
    auto search = SearchOf(handle);
    ASSERT_TRUE(search);
    EXPECT_GE(search->CaptureThreads(), 1u);
    EXPECT_EQ(search->ReceiveThreads(), 0u);
    search.reset();
    EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 1);

    auto byMac = found.ByMac();
    for (int i = 0; i < 8; ++i) {
        simcam::DiscoveryDevice cam = Camera(i);
        ASSERT_TRUE(byMac.count(cam.mac)) << cam.mac;
        const LPR_DEVICE_NET_INFO& d = byMac[cam.mac];
        EXPECT_EQ(d.ip, cam.ip);
        EXPECT_EQ(d.mask, cam.mask);
        EXPECT_EQ(d.gateway, cam.gateway);
        EXPECT_EQ(d.dns, cam.gateway);
        EXPECT_EQ(d.deviceType, cam.device_type);
        EXPECT_EQ(d.dhcp, 0);
    }
    // A face search on the same answers accepts none of them.
    Found faces;
    // Stopped once it has probed twice (a group and a broadcast datagram
    // each time): the answers to its first probe came a pause before.
    const size_t probesBefore = a->ProbesReceived();
    handle = JxLPRClient_StartFindFaceDevice(&Found::Callback, &faces);
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return a->ProbesReceived() >= probesBefore + 4; }));
    EXPECT_EQ(JxLPRClient_StopFindFaceDevice(handle), 1);
    EXPECT_EQ(faces.Count(), 0u);
}

// A program that may not capture receives on its UDP socket.
TEST(Discovery, EveryCameraIsDeliveredOnTheFallbackPath)
{
    auto cams = StartCameras(20, 6);
    ASSERT_TRUE(cams);
    Found found;
    LPR_FIND_HANDLE handle = 0;
    WithoutCapture([&] { handle = JxLPRClient_StartFindDevice(&Found::Callback, &found); });
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(found.WaitForMacs(6)) << found.ByMac().size() << " of 6";
    auto search = SearchOf(handle);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->CaptureThreads(), 0u);
    EXPECT_EQ(search->ReceiveThreads(), 1u);
    search.reset();
    EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 1);
    for (int i = 20; i < 26; ++i)
        EXPECT_EQ(std::string(found.ByMac()[Mac(i)].ip), Camera(i).ip);
}

// Starts and stops in quick succession (also before the search thread ran)
// leave no thread behind, and no callback comes after a stop returned.
TEST(Discovery, QuickStopStartLeavesNoThread)
{
    auto cams = StartCameras(40, 4);
    ASSERT_TRUE(cams);
    const size_t base = ThreadCount();
    Found found;
    for (int round = 0; round < 30; ++round) {
        LPR_FIND_HANDLE handle = JxLPRClient_StartFindDevice(&Found::Callback, &found);
        ASSERT_NE(handle, 0);
        if (round % 3 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 10));
        ASSERT_EQ(JxLPRClient_StopFindDevice(handle), 1);
        // A joined thread can still be listed for a moment after the join
        // returns; one that was left running stays listed.
        ASSERT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return ThreadCount() == base; }))
            << "round " << round << ": " << ThreadCount() << " threads, " << base << " before";
    }
    // A running search that delivers, stopped: nothing arrives afterwards.
    LPR_FIND_HANDLE handle = JxLPRClient_StartFindDevice(&Found::Callback, &found);
    ASSERT_TRUE(found.WaitForMacs(4));
    ASSERT_EQ(JxLPRClient_StopFindDevice(handle), 1);
    const size_t delivered = found.Count();
    const size_t probes = cams->ProbesReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(found.Count(), delivered);
    EXPECT_EQ(cams->ProbesReceived(), probes) << "a stopped search sends no probes";
    EXPECT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return ThreadCount() == base; })) << ThreadCount() << " vs " << base;
    EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 0) << "a freed handle is unknown";
}

// A callback may stop its own search.
struct SelfStop {
    std::atomic<LPR_FIND_HANDLE> handle{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO*, void* user)
    {
        auto* self = static_cast<SelfStop*>(user);
        self->calls.fetch_add(1);
        // An answer may come before the start call has returned the handle.
        const LPR_FIND_HANDLE handle = self->handle.load();
        if (handle != 0 && !self->stopping.exchange(true))
            self->result = JxLPRClient_StopFindDevice(handle);
    }
};

TEST(Discovery, ACallbackStopsItsOwnSearch)
{
    auto cams = StartCameras(50, 3);
    ASSERT_TRUE(cams);
    const size_t base = ThreadCount();
    SelfStop self;
    self.handle = JxLPRClient_StartFindDevice(&SelfStop::Callback, &self);
    ASSERT_NE(self.handle.load(), 0);
    ASSERT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return self.result.load() != -1; }));
    EXPECT_EQ(self.result.load(), 1);
    ASSERT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return ThreadCount() == base; })) << ThreadCount() << " vs " << base;
    const int calls = self.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(self.calls.load(), calls);
    // As a program does before it ends: the cleanup joins the work the stop
    // left to another thread.
    JxLPRClient_Cleanup();
}

// A UDP socket of another program on port 37020, joined to the search group
// on the PC's link; with reuse it shares the port as such programs do,
// without it holds the port alone. -1 when it cannot be had.
int OtherProgramOnThePort(bool reuse)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    if (reuse)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(37020);
    ip_mreq group{};
    group.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
    group.imr_interface.s_addr = inet_addr(g_net.pcIp.c_str());
    timeval wait{0, 100 * 1000};
    if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether a camera's answer reaches the socket within ms.
bool HearsAnAnswer(int fd, long ms = kEventDeadlineMs)
{
    char buffer[2048];
    return WaitUntil(ms, [&] {
        const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
        return n > 0 && std::string(buffer, static_cast<size_t>(n)).find("<ProbeMatch>") != std::string::npos;
    });
}

// Searches are independent: the end of one leaves the other probing and
// delivering. Port 37020 is shared with other programs listening on it; one
// that holds it alone ends only the receiver that wanted it, which says so in
// the log.
TEST(Discovery, OneSearchsEndDoesNotStopAnother)
{
    auto cams = StartCameras(60, 2);
    ASSERT_TRUE(cams);
    Found cameras, faces;
    LPR_FIND_HANDLE camera = JxLPRClient_StartFindDevice(&Found::Callback, &cameras);
    LPR_FIND_HANDLE face = JxLPRClient_StartFindFaceDevice(&Found::Callback, &faces);
    ASSERT_TRUE(camera && face);
    ASSERT_TRUE(cameras.WaitForMacs(2));
    EXPECT_EQ(JxLPRClient_StopFindFaceDevice(face), 1);
    cameras.Clear();
    const size_t probes = cams->ProbesReceived();
    ASSERT_TRUE(cameras.WaitForMacs(2)) << "the camera search still delivers";
    EXPECT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return cams->ProbesReceived() >= probes + 4; })) << "and still probes";

    // Port 37020 already held by another program that shares it: a search
    // that must use its UDP receiver lists every camera all the same, and the
    // other program still hears the answers.
    const int sharer = OtherProgramOnThePort(true);
    ASSERT_GE(sharer, 0);
    Found shared;
    LPR_FIND_HANDLE fallback = 0;
    WithoutCapture([&] { fallback = JxLPRClient_StartFindDevice(&Found::Callback, &shared); });
    ASSERT_NE(fallback, 0);
    EXPECT_TRUE(shared.WaitForMacs(2)) << shared.ByMac().size() << " of 2 beside another program";
    EXPECT_TRUE(HearsAnAnswer(sharer)) << "the other program still hears the answers";
    EXPECT_EQ(JxLPRClient_StopFindDevice(fallback), 1);
    close(sharer);

    // Held by a program that does not share it: that receiver gets nothing
    // and its failed bind is logged, but the search keeps probing and the
    // other search goes on.
    ASSERT_EQ(JxLPRClient_OpenLog(1), 1);
    const std::string logName = CSDKLog::GetInstance()->FileName();
    const size_t logStart = testsupport::ReadFile(logName).size();
    const int blocker = OtherProgramOnThePort(false);
    ASSERT_GE(blocker, 0);
    Found blocked;
    WithoutCapture([&] { fallback = JxLPRClient_StartFindDevice(&Found::Callback, &blocked); });
    ASSERT_NE(fallback, 0);
    EXPECT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return testsupport::ReadFile(logName).find("IpInterface bind", logStart) != std::string::npos; }))
        << "the failed bind is logged";
    cameras.Clear();
    const size_t before = cams->ProbesReceived();
    ASSERT_TRUE(cameras.WaitForMacs(2));
    // The searches go on probing (one alone sends four datagrams a second).
    EXPECT_TRUE(WaitUntil(kEventDeadlineMs, [&] { return cams->ProbesReceived() >= before + 8; }));
    EXPECT_EQ(blocked.Count(), 0u);
    EXPECT_EQ(JxLPRClient_StopFindDevice(fallback), 1);
    EXPECT_EQ(JxLPRClient_StopFindDevice(camera), 1);
    close(blocker);
}

LPR_DEVICE_NET_INFO ChangeFor(const std::string& mac, const std::string& ip, const std::string& gateway)
{
    LPR_DEVICE_NET_INFO d;
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.mac, sizeof d.mac, "%s", mac.c_str());
    std::snprintf(d.ip, sizeof d.ip, "%s", ip.c_str());
    std::snprintf(d.mask, sizeof d.mask, "255.255.0.0");
    std::snprintf(d.gateway, sizeof d.gateway, "%s", gateway.c_str());
    std::snprintf(d.dns, sizeof d.dns, "10.99.0.53");
    return d;
}

// A change readdresses exactly the camera with that MAC; the next search
// shows its new address; a reset brings the factory settings back.
TEST(Discovery, ChangeAndResetActOnTheCameraWithThatMac)
{
    auto cams = StartCameras(70, 4);
    ASSERT_TRUE(cams);
    const std::string target = Mac(72);

    LPR_DEVICE_NET_INFO change = ChangeFor(target, "10.99.5.7", "10.99.5.1");
    // A device type from an answer is outside input: markup in it stays text.
    std::snprintf(change.deviceType, sizeof change.deviceType, "x</DeviceType><Types>restore</Types><DeviceType>x");
    EXPECT_EQ(JxLPRClient_UpdateNetworkParam(&change), 1);
    std::memset(&change, 0, sizeof change);  // the caller may reuse its record at once
    ASSERT_TRUE(cams->WaitForRequests(1, kEventDeadlineMs));

    auto requests = cams->Requests();
    ASSERT_EQ(requests.size(), 1u) << "one datagram from the one local address";
    EXPECT_EQ(requests[0].types, "update");
    EXPECT_TRUE(requests[0].applied);
    const auto devices = cams->Devices();
    ASSERT_EQ(devices.size(), 4u);
    for (int i = 70; i < 74; ++i) {
        const simcam::DiscoveryDevice& d = devices[i - 70];
        ASSERT_EQ(d.mac, Mac(i));
        if (d.mac == target) {
            EXPECT_EQ(d.ip, "10.99.5.7");
            EXPECT_EQ(d.mask, "255.255.0.0");
            EXPECT_EQ(d.gateway, "10.99.5.1");
            EXPECT_EQ(d.dns, "10.99.0.53");
        } else {
            EXPECT_EQ(d.ip, Camera(i).ip) << "only the camera with that MAC changes";
        }
    }
    Found found;
    LPR_FIND_HANDLE handle = JxLPRClient_StartFindDevice(&Found::Callback, &found);
    ASSERT_TRUE(found.WaitForMacs(4));
    EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 1);
    auto byMac = found.ByMac();
    EXPECT_STREQ(byMac[target].ip, "10.99.5.7");
    EXPECT_STREQ(byMac[Mac(71)].ip, Camera(71).ip.c_str());

    // The second form carries no DNS server.
    LPR_DEVICE_NET_INFO second = ChangeFor(target, "10.99.6.8", "10.99.6.1");
    EXPECT_EQ(JxLPRClient_ChangeNetworkParam1(&second), 1);
    ASSERT_TRUE(cams->WaitForRequests(2, kEventDeadlineMs));
    requests = cams->Requests();
    EXPECT_EQ(requests[1].types, "setdevice");
    EXPECT_EQ(requests[1].text.find("<DNS>"), std::string::npos);

    // Nothing is sent on a subnet mismatch.
    LPR_DEVICE_NET_INFO mismatch = ChangeFor(target, "10.99.7.9", "10.98.7.1");
    EXPECT_EQ(JxLPRClient_ChangeNetworkParam(&mismatch), LPR_NETCFG_SUBNET_MISMATCH);

    EXPECT_EQ(RestoreFactorySettings("10.99.6.8", target.c_str()), 1);
    ASSERT_TRUE(cams->WaitForRequests(3, kEventDeadlineMs));
    requests = cams->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].types, "restore");
    for (const auto& d : cams->Devices()) {
        if (d.mac == target) {
            EXPECT_EQ(d.ip, Camera(72).ip);
            EXPECT_EQ(d.gateway, Camera(72).gateway);
        }
    }
}

// One datagram per local address and call.
TEST(Discovery, EveryLocalAddressSendsTheRequest)
{
    auto cams = StartCameras(80, 1);
    ASSERT_TRUE(cams);
    ASSERT_TRUE(Shell("ip addr add " + g_net.pcSecondIp + "/24 dev " + g_net.pcLink));
    EXPECT_EQ(RestoreFactorySettings("10.78.1.81", Mac(80).c_str()), 1);
    EXPECT_TRUE(cams->WaitForRequests(2, kEventDeadlineMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(cams->Requests().size(), 2u);
    Shell("ip addr del " + g_net.pcSecondIp + "/24 dev " + g_net.pcLink);
}

// ---- Figures (not a test: "--figures") ------------------------------------------------

int Figures()
{
    std::printf("time until all N cameras are listed (capture path, fallback path):\n");
    for (int n : {1, 16, 64}) {
        auto cams = StartCameras(1000, n);
        if (!cams)
            return 1;
        for (bool capture : {true, false}) {
            Found found;
            LPR_FIND_HANDLE handle = 0;
            auto start = Clock::now();
            auto begin = [&] { handle = JxLPRClient_StartFindDevice(&Found::Callback, &found); };
            if (capture)
                begin();
            else
                WithoutCapture(begin);
            bool all = found.WaitForMacs(static_cast<size_t>(n), 10000);
            long ms = MsSince(start);
            JxLPRClient_StopFindDevice(handle);
            std::printf("  N=%2d %-8s %s %ld ms\n", n, capture ? "capture" : "fallback", all ? "all listed in" : "NOT all in", ms);
        }
    }
    auto cams = StartCameras(2000, 1);
    Found found;
    LPR_FIND_HANDLE handle = JxLPRClient_StartFindDevice(&Found::Callback, &found);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    size_t p0 = cams->ProbesReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    size_t p1 = cams->ProbesReceived();
    JxLPRClient_StopFindDevice(handle);
    std::printf("probe traffic of one search from one local address: %.1f datagrams/s (group and broadcast)\n",
                (p1 - p0) / 5.0);
    return 0;
}

// Plays cameras 0..n-1 in the camera namespace until stdin closes or the
// program is ended (for the Windows program under Wine, see discovery_wine.sh).
int Serve(int n)
{
    auto cams = StartCameras(0, n);
    if (!cams)
        return 1;
    std::printf("serving %d cameras\n", n);
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::map<std::string, std::string> options = NamedOptions(argc, argv);
    bool figures = false;
    for (int i = 1; i < argc; ++i)
        figures = figures || std::string(argv[i]) == "--figures";
    if (!TakeOptions(options, {{"camera-ns", &g_net.cameraNs},
                               {"camera-ip", &g_net.cameraIp},
                               {"pc-ip", &g_net.pcIp},
                               {"pc-link", &g_net.pcLink},
                               {"pc-second-ip", &g_net.pcSecondIp}})) {
        std::fprintf(stderr, "usage: discovery_main --camera-ns=NS --camera-ip=IP --pc-ip=IP --pc-link=IF "
                             "--pc-second-ip=IP [--figures]\n(run by discovery_netns.sh inside the PC namespace)\n");
        return 2;
    }
    if (!options["serve"].empty())
        return Serve(std::atoi(options["serve"].c_str()));
    return figures ? Figures() : RUN_ALL_TESTS();
}
