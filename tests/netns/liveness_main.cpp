// The liveness check on a real (virtual) link. liveness_netns.sh runs this
// program inside a client network namespace joined by veth pairs to two
// camera namespaces it created:
//   - the kernel camera answers echo requests itself; the test switches its
//     answers off (icmp_echo_ignore_all) and takes the client's link down;
//   - the scripted camera ignores echo requests in its kernel; a thread of
//     this program, moved into that namespace, reads every request from a raw
//     socket there and answers as each test asks: late, with an unreachable
//     message, with replies meant for someone else, or not at all; where a
//     test needs an answer at once, it switches that kernel's own answers
//     on and the thread only reads the requests.
// The library's own functions are exercised against the simulated camera,
// run in the kernel camera's namespace. Nothing leaves the namespaces.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "platform/Sync.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "session/PingDevice.h"
#include "netns_support.h"
#include "simcam/camera.h"

using namespace jxlpr;
using Bytes = std::vector<uint8_t>;
using namespace netnstest;

namespace {

// Set from the command line (see main).
struct Topology {
    std::string kernelCameraNs, kernelCameraIp, kernelCameraLink;
    std::string scriptedCameraNs, scriptedCameraIp, clientIpTowardScripted;
};
Topology g_net;

// ---- Levels as the connection's callback receives them -----------------------------------

class Levels {
public:
    static void JXLPR_CALL Callback(void* user, int level)
    {
        auto* self = static_cast<Levels*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_levels.push_back(level);
        self->m_times.push_back(Clock::now());
        self->m_cv.notify_all();
    }
    // A second callback, to tell which one the check calls: records -level.
    static void JXLPR_CALL Negated(void* user, int level) { Callback(user, -level); }

    bool WaitFor(size_t count, long ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_levels.size() >= count; });
    }
    std::vector<int> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_levels;
    }
    // Milliseconds between consecutive levels.
    std::vector<long> Intervals()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<long> out;
        for (size_t i = 1; i < m_times.size(); ++i)
            out.push_back(static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(m_times[i] - m_times[i - 1]).count()));
        return out;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_levels.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int> m_levels;
    std::vector<Clock::time_point> m_times;
};

// A connection to one camera address with its liveness check, whose levels
// are collected. The check is stopped before the connection goes.
struct Probe {
    NET_AVPlayer owner;
    Levels levels;
    CPingDevice ping;
    Probe(const std::string& address, PingTiming timing) : owner(address.c_str(), 0), ping(&owner, timing)
    {
        owner.m_pfnNetSig = &Levels::Callback;
        owner.m_pUser = &levels;
    }
};

// A pause after a request far longer than anything a stop may take on a
// loaded machine: a stop that does not end it lasts that long.
constexpr uint32_t kLongPauseMs = 60000;

// Short time-outs and pauses so that a test sees several requests quickly.
PingTiming Quick(uint32_t recvTimeoutMs = 600, uint32_t pauseMs = 200)
{
    PingTiming timing;
    timing.recvTimeoutMs = recvTimeoutMs;
    timing.sendTimeoutMs = 1000;
    timing.pauseMs = pauseMs;
    return timing;
}

// ---- The scripted camera -------------------------------------------------------------------

class ScriptedCamera {
public:
    enum class Mode {
        Silent,        // read requests, answer nothing
        Reply,         // echo reply after the delay
        Unreachable,   // destination unreachable (host) at once
        ForeignFirst,  // at once a reply with another identifier and one with the
                       // previous sequence number; the real reply after the
                       // delay unless the delay is kNever
        FirstChecker,  // replies after the delay only to the identifier of the
                       // first request since Set; silent to every other
    };
    static constexpr uint32_t kNever = 0xFFFFFFFFu;

    struct Request {
        Bytes ipHeader;
        Bytes icmp;
        uint32_t source = 0;
    };

    bool Start(std::string* error)
    {
        int nsFd = open(("/var/run/netns/" + g_net.scriptedCameraNs).c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0) {
            *error = "cannot open the scripted camera's namespace";
            return false;
        }
        std::promise<std::string> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, nsFd, promise = std::move(ready)]() mutable { Run(nsFd, promise); });
        *error = started.get();
        return error->empty();
    }

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~ScriptedCamera() { Stop(); }

    void Set(Mode mode, uint32_t delayMs = 0)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mode = mode;
        m_delayMs = delayMs;
        m_firstIdentifier = -1;
    }
    // With a clock of the test's (null: none), a reply is not held back: the
    // camera moves that clock on by the delay, then answers at once.
    void UseClock(std::atomic<uint32_t>* clock) { m_clock = clock; }

    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    void ClearRequests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }
    bool WaitRequests(size_t count, long ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_requests.size() >= count; });
    }

private:
    void Run(int nsFd, std::promise<std::string>& ready)
    {
        // Only this thread moves: the rest of the program stays in the
        // client's namespace.
        const bool moved = setns(nsFd, CLONE_NEWNET) == 0;
        close(nsFd);
        m_socket = moved ? socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) : -1;
        if (m_socket < 0) {
            ready.set_value(moved ? "raw socket in the scripted camera's namespace failed" : "setns failed");
            return;
        }
        ready.set_value(std::string());
        uint8_t buffer[2048];
        while (!m_stop.load()) {
            pollfd p{m_socket, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 20)
                continue;
            const size_t headerLength = (buffer[0] & 0x0F) * 4u;
            if (static_cast<size_t>(n) < headerLength + 8 || buffer[headerLength] != 8)
                continue; // only echo requests
            Request request;
            request.ipHeader.assign(buffer, buffer + headerLength);
            request.icmp.assign(buffer + headerLength, buffer + n);
            request.source = from.sin_addr.s_addr;
            Mode mode;
            uint32_t delay;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                mode = m_mode;
                delay = m_delayMs;
                const int identifier = request.icmp[4] << 8 | request.icmp[5];
                if (m_firstIdentifier < 0)
                    m_firstIdentifier = identifier;
                if (mode == Mode::FirstChecker && identifier != m_firstIdentifier)
                    mode = Mode::Silent;
                m_cv.notify_all();
            }
            Answer(request, mode, delay);
        }
        close(m_socket);
    }

    void Answer(const Request& request, Mode mode, uint32_t delayMs)
    {
        switch (mode) {
        case Mode::Silent:
            return;
        case Mode::Unreachable: {
            Bytes message = {3, 1, 0, 0, 0, 0, 0, 0};
            message.insert(message.end(), request.ipHeader.begin(), request.ipHeader.end());
            message.insert(message.end(), request.icmp.begin(), request.icmp.begin() + 8);
            Send(message, request.source);
            return;
        }
        case Mode::ForeignFirst: {
            Bytes otherProgram = Reply(request);
            otherProgram[4] ^= 0xFF;
            Send(Fix(otherProgram), request.source);
            Bytes earlier = Reply(request);
            const uint16_t sequence = static_cast<uint16_t>((earlier[6] << 8 | earlier[7]) - 1);
            earlier[6] = static_cast<uint8_t>(sequence >> 8);
            earlier[7] = static_cast<uint8_t>(sequence);
            Send(Fix(earlier), request.source);
            if (delayMs == kNever)
                return;
            break;
        }
        case Mode::Reply:
        case Mode::FirstChecker:
            break;
        }
        if (std::atomic<uint32_t>* clock = m_clock.load()) {
            clock->fetch_add(delayMs);
            Send(Reply(request), request.source);
            return;
        }
        // Held back by the clock, in short naps that a stop ends: counting
        // the naps would add every late wake-up of a busy machine.
        const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs);
        for (Clock::time_point now = Clock::now(); now < due && !m_stop.load(); now = Clock::now())
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, std::chrono::milliseconds(5)));
        Send(Reply(request), request.source);
    }

    static Bytes Reply(const Request& request)
    {
        Bytes reply = request.icmp;
        reply[0] = 0;
        return Fix(reply);
    }

    static Bytes Fix(Bytes message)
    {
        message[2] = message[3] = 0;
        const uint16_t sum = InternetChecksum(message.data(), message.size());
        message[2] = static_cast<uint8_t>(sum >> 8);
        message[3] = static_cast<uint8_t>(sum);
        return message;
    }

    void Send(const Bytes& message, uint32_t to)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = to;
        sendto(m_socket, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_socket = -1;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    Mode m_mode = Mode::Silent;
    uint32_t m_delayMs = 0;
    std::atomic<std::atomic<uint32_t>*> m_clock{nullptr};
    int m_firstIdentifier = -1;
    std::vector<Request> m_requests;
};

// ---- The kernel camera -------------------------------------------------------------------

class KernelCamera : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever a test changed, the next one finds the link as it was.
        SetEchoIgnored(false);
        SetLinkUp(true);
    }
    static bool SetEchoIgnored(bool ignored) { return netnstest::SetEchoIgnored(g_net.kernelCameraNs, ignored); }
    static bool SetLinkUp(bool up)
    {
        // This program runs in the client's namespace: the link is its own.
        return Shell("ip link set dev " + g_net.kernelCameraLink + (up ? " up" : " down"));
    }
};

TEST_F(KernelCamera, FastLinkGivesLevelOneAtEveryRequestWithTheRouteRecorded)
{
    // The receive time-out made long: a check that waited it out, or paused
    // for its default pause in place of the one given, would come far later
    // than the bound below, which leaves a loaded machine a second and more.
    const PingTiming timing = Quick(20000, 200);
    Probe probe(g_net.kernelCameraIp, timing);
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(probe.levels.WaitFor(4, kEventDeadlineMs));
    probe.ping.Stop();
    for (int level : probe.levels.Values())
        EXPECT_EQ(level, 1);
    // One level per request, each after the pause.
    EXPECT_EQ(probe.ping.RequestsSent(), probe.levels.Count());
    for (long interval : probe.levels.Intervals()) {
        EXPECT_GE(interval, static_cast<long>(timing.pauseMs) - 10);
        EXPECT_LT(interval, static_cast<long>(PingTiming().pauseMs / 2)) << "the answer ends the wait, the pause given follows";
    }
    // The camera's kernel echoes the record-route option (its 40 bytes make
    // a 60-byte IP header) only when the request carried it.
    EXPECT_EQ(probe.ping.LastReplyHeaderLength(), 60);
    EXPECT_EQ(probe.ping.Result(), 1);
}

TEST_F(KernelCamera, AboutEveryThreeSecondsAndAStopInThePauseReturnsAtOnce)
{
    Probe probe(g_net.kernelCameraIp, PingTiming());
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(probe.levels.WaitFor(3, kEventDeadlineMs));
    // The pause after each answer, not before it nor after a receive
    // time-out waited out (that would add a whole one): the upper bound lies
    // half a receive time-out above the pause, far beyond what a loaded
    // machine adds to a wake-up and a round trip on the link.
    const PingTiming timing;
    for (long interval : probe.levels.Intervals()) {
        EXPECT_GE(interval, static_cast<long>(timing.pauseMs) - 10);
        EXPECT_LT(interval, static_cast<long>(timing.pauseMs + timing.recvTimeoutMs / 2));
    }
    probe.ping.Stop();
    const size_t count = probe.levels.Count();
    kplat::SleepMs(300);
    EXPECT_EQ(probe.levels.Count(), count);
    for (int level : probe.levels.Values())
        EXPECT_EQ(level, 1);

    // A stop in the pause ends it: the pause made long, the stop bounded
    // far below it.
    PingTiming longPause;
    longPause.pauseMs = kLongPauseMs;
    Probe paused(g_net.kernelCameraIp, longPause);
    ASSERT_TRUE(paused.ping.Start());
    ASSERT_TRUE(paused.levels.WaitFor(1, kEventDeadlineMs));
    kplat::SleepMs(300); // inside the pause
    const auto start = Clock::now();
    paused.ping.Stop();
    EXPECT_LT(MsSince(start), kLongPauseMs / 4);
    EXPECT_EQ(paused.levels.Count(), 1u);
}

TEST_F(KernelCamera, DroppedEchoGivesLevelSixAfterTheTimeOutThenRecovers)
{
    ASSERT_TRUE(SetEchoIgnored(true));
    Probe probe(g_net.kernelCameraIp, Quick(500, 200));
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(probe.levels.WaitFor(3, kEventDeadlineMs));
    for (int level : probe.levels.Values())
        EXPECT_EQ(level, 6);
    for (long interval : probe.levels.Intervals()) // time-out plus pause
        EXPECT_GE(interval, 650);

    ASSERT_TRUE(SetEchoIgnored(false));
    const size_t before = probe.levels.Count();
    ASSERT_TRUE(probe.levels.WaitFor(before + 3, kEventDeadlineMs));
    EXPECT_EQ(probe.levels.Values().back(), 1);
}

TEST_F(KernelCamera, LinkDownGivesLevelSixThenRecovers)
{
    Probe probe(g_net.kernelCameraIp, Quick(500, 200));
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(probe.levels.WaitFor(1, kEventDeadlineMs));
    EXPECT_EQ(probe.levels.Values()[0], 1);

    ASSERT_TRUE(SetLinkUp(false));
    const size_t up = probe.levels.Count();
    ASSERT_TRUE(probe.levels.WaitFor(up + 3, kEventDeadlineMs));
    std::vector<int> values = probe.levels.Values();
    // The request in flight when the link went may still have been answered.
    for (size_t i = up + 1; i < values.size(); ++i)
        EXPECT_EQ(values[i], 6) << "request " << i;

    ASSERT_TRUE(SetLinkUp(true));
    const size_t down = probe.levels.Count();
    ASSERT_TRUE(probe.levels.WaitFor(down + 4, kEventDeadlineMs));
    EXPECT_EQ(probe.levels.Values().back(), 1);
    probe.ping.Stop();
    EXPECT_EQ(probe.ping.Result(), 1);
}

// ---- The scripted camera -------------------------------------------------------------

class Scripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_camera.Start(&error)) << error;
    }
    void TearDown() override { SetKernelAnswers(false); }
    // The scripted camera's kernel answers every echo request itself, at
    // once (the thread still reads them): a round trip no busy machine
    // stretches to a thread's turn. Off again after each test.
    static bool SetKernelAnswers(bool on) { return SetEchoIgnored(g_net.scriptedCameraNs, !on); }
    ScriptedCamera m_camera;
};

// Each level's round trip as the scripted camera makes it: the lower edge
// of the level's band (the time the reply is held back), so that no delay
// of a busy machine, which only adds to it, takes it out of the band.
constexpr uint32_t kLevel2Ms = 20;
constexpr uint32_t kLevel3Ms = 100;
constexpr uint32_t kLevel4Ms = 500;
constexpr uint32_t kLevel5Ms = 1000;
// A receive time-out far beyond every held-back reply.
constexpr uint32_t kLongReceiveMs = 30000;

TEST_F(Scripted, RequestsCarryTheRecordRouteOptionAndTheEchoFormat)
{
    m_camera.Set(ScriptedCamera::Mode::Silent);
    ASSERT_TRUE(SetKernelAnswers(true));
    Probe probe(g_net.scriptedCameraIp, Quick(600, 100));
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(probe.levels.WaitFor(2, kEventDeadlineMs));
    probe.ping.Stop();
    EXPECT_EQ(probe.levels.Values()[0], 1);

    // The camera's kernel answers; this program's camera reads the same
    // requests on a thread of its own, which may come to them later.
    ASSERT_TRUE(m_camera.WaitRequests(2, kEventDeadlineMs));
    const std::vector<ScriptedCamera::Request> requests = m_camera.Requests();
    ASSERT_GE(requests.size(), 2u);
    in_addr client{};
    ASSERT_EQ(inet_pton(AF_INET, g_net.clientIpTowardScripted.c_str(), &client), 1);
    for (size_t i = 0; i < 2; ++i) {
        const ScriptedCamera::Request& r = requests[i];
        // IP header: 20 bytes and the 40-byte record-route option, in which
        // the client has recorded its own address.
        ASSERT_EQ(r.ipHeader.size(), 60u);
        EXPECT_EQ(r.ipHeader[20], 7);
        EXPECT_EQ(r.ipHeader[21], 39);
        EXPECT_GE(r.ipHeader[22], 8);
        EXPECT_EQ(std::memcmp(&r.ipHeader[23], &client.s_addr, 4), 0);
        // ICMP: 44 bytes, echo request, our identifier, sequence 0 then 1,
        // a valid checksum, the fill.
        ASSERT_EQ(r.icmp.size(), 44u);
        EXPECT_EQ(r.icmp[0], 8);
        EXPECT_EQ(r.icmp[1], 0);
        EXPECT_EQ(InternetChecksum(r.icmp.data(), r.icmp.size()), 0);
        EXPECT_EQ(r.icmp[4] << 8 | r.icmp[5], requests[0].icmp[4] << 8 | requests[0].icmp[5]) << "one identifier";
        EXPECT_EQ(static_cast<size_t>(r.icmp[6] << 8 | r.icmp[7]), i);
        EXPECT_EQ(Bytes(r.icmp.begin() + 12, r.icmp.end()), Bytes(32, 0x45));
    }
}

TEST_F(Scripted, RoundTripTimeGivesItsLevel)
{
    // Level 1 (under 20 ms) from the camera's kernel; the others from the
    // thread at the lower edge of the level's band. The check measures with
    // the test's clock, which only the scripted camera moves on (by the
    // band's edge, before it answers): each round trip is exactly 0 or the
    // edge, however late a loaded machine runs the threads.
    constexpr uint32_t kByTheKernel = 0;
    // Outlives the camera thread's last use of it.
    static std::atomic<uint32_t> clock{1000};
    m_camera.UseClock(&clock);
    struct Unhook {
        ScriptedCamera& camera;
        ~Unhook() { camera.UseClock(nullptr); }
    } unhook{m_camera};
    const struct {
        uint32_t delayMs;
        int level;
    } cases[] = {{kByTheKernel, 1}, {kLevel2Ms, 2}, {kLevel3Ms, 3}, {kLevel4Ms, 4}, {kLevel5Ms, 5}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetKernelAnswers(c.delayMs == kByTheKernel));
        m_camera.Set(c.delayMs == kByTheKernel ? ScriptedCamera::Mode::Silent : ScriptedCamera::Mode::Reply,
                     c.delayMs);
        PingTiming timing = Quick(kLongReceiveMs, 100);
        timing.clock = [] { return clock.load(); };
        Probe probe(g_net.scriptedCameraIp, timing);
        ASSERT_TRUE(probe.ping.Start());
        ASSERT_TRUE(probe.levels.WaitFor(1, kEventDeadlineMs)) << c.delayMs << " ms";
        probe.ping.Stop();
        EXPECT_EQ(probe.levels.Values()[0], c.level) << c.delayMs << " ms";
    }
}

TEST_F(Scripted, UnreachableEndsTheRequestWithoutALevel)
{
    m_camera.Set(ScriptedCamera::Mode::Unreachable);
    Probe probe(g_net.scriptedCameraIp, Quick(kLongReceiveMs, 100));
    const auto start = Clock::now();
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(m_camera.WaitRequests(4, kEventDeadlineMs));
    // Each unreachable message ended its request: four requests took less
    // than one receive time-out (three, had they waited for it).
    EXPECT_LT(MsSince(start), kLongReceiveMs);
    probe.ping.Stop();
    EXPECT_EQ(probe.levels.Count(), 0u);
}

TEST_F(Scripted, RepliesMeantForOthersArePassedOver)
{
    // Foreign replies first, the real one later: level 3, not 1.
    m_camera.Set(ScriptedCamera::Mode::ForeignFirst, kLevel3Ms);
    {
        Probe probe(g_net.scriptedCameraIp, Quick(kLongReceiveMs, 100));
        ASSERT_TRUE(probe.ping.Start());
        ASSERT_TRUE(probe.levels.WaitFor(2, kEventDeadlineMs));
        probe.ping.Stop();
        for (int level : probe.levels.Values())
            EXPECT_EQ(level, 3);
    }
    // Only foreign replies: no answer, level 6 after the time-out.
    m_camera.Set(ScriptedCamera::Mode::ForeignFirst, ScriptedCamera::kNever);
    {
        Probe probe(g_net.scriptedCameraIp, Quick(500, 100));
        ASSERT_TRUE(probe.ping.Start());
        ASSERT_TRUE(probe.levels.WaitFor(2, kEventDeadlineMs));
        probe.ping.Stop();
        for (int level : probe.levels.Values())
            EXPECT_EQ(level, 6);
    }
}

TEST_F(Scripted, TwoConnectionsDoNotTakeEachOthersReplies)
{
    // Both checks share the identifier (one process) and start together, so
    // their first requests carry the same sequence number. The fast camera's
    // reply reaches the other connection's socket first.
    m_camera.Set(ScriptedCamera::Mode::Reply, kLevel3Ms);
    Probe fast(g_net.kernelCameraIp, Quick(kLongReceiveMs, 300));
    Probe slow(g_net.scriptedCameraIp, Quick(kLongReceiveMs, 300));
    ASSERT_TRUE(slow.ping.Start());
    ASSERT_TRUE(fast.ping.Start());
    ASSERT_TRUE(slow.levels.WaitFor(3, kEventDeadlineMs));
    fast.ping.Stop();
    slow.ping.Stop();
    for (int level : slow.levels.Values())
        EXPECT_EQ(level, 3);
    for (int level : fast.levels.Values())
        EXPECT_EQ(level, 1);
}

TEST_F(Scripted, TwoConnectionsToOneCameraDoNotTakeEachOthersReplies)
{
    // The camera answers only the first connection's requests. The two checks
    // start together, so their requests carry the same sequence numbers and
    // both raw sockets see every reply: only the identifier tells them apart.
    m_camera.Set(ScriptedCamera::Mode::FirstChecker, kLevel3Ms);
    Probe answered(g_net.scriptedCameraIp, Quick(kLongReceiveMs, 300));
    Probe ignored(g_net.scriptedCameraIp, Quick(800, 300));
    ASSERT_TRUE(answered.ping.Start());
    ASSERT_TRUE(m_camera.WaitRequests(1, kEventDeadlineMs));
    ASSERT_TRUE(ignored.ping.Start());
    ASSERT_TRUE(ignored.levels.WaitFor(3, kEventDeadlineMs));
    ASSERT_TRUE(answered.levels.WaitFor(3, kEventDeadlineMs));
    answered.ping.Stop();
    ignored.ping.Stop();
    for (int level : answered.levels.Values())
        EXPECT_EQ(level, 3);
    for (int level : ignored.levels.Values())
        EXPECT_EQ(level, 6) << "the other connection's reply was taken";

    std::set<int> identifiers;
    for (const ScriptedCamera::Request& r : m_camera.Requests())
        identifiers.insert(r.icmp[4] << 8 | r.icmp[5]);
    EXPECT_EQ(identifiers.size(), 2u);
}

TEST_F(Scripted, StopWhileWaitingForTheAnswerReturnsAtOnceWithoutALevel)
{
    m_camera.Set(ScriptedCamera::Mode::Silent);
    PingTiming timing;
    timing.recvTimeoutMs = kLongReceiveMs;
    Probe probe(g_net.scriptedCameraIp, timing);
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(m_camera.WaitRequests(1, kEventDeadlineMs));
    kplat::SleepMs(300); // inside the receive time-out
    const auto start = Clock::now();
    probe.ping.Stop();
    EXPECT_LT(MsSince(start), kLongReceiveMs / 4);
    EXPECT_EQ(probe.levels.Count(), 0u);
    EXPECT_EQ(probe.ping.Result(), 1);
}

// ---- Addresses by name ---------------------------------------------------------------

TEST(Addresses, HostNameOnLoopbackPassesOverTheOwnRequest)
{
    // "localhost" goes through the host-name lookup; on the client
    // namespace's loopback the socket reads its own request before the reply.
    Probe probe("localhost", Quick(600, 100));
    ASSERT_TRUE(probe.ping.Start());
    ASSERT_TRUE(probe.levels.WaitFor(2, kEventDeadlineMs));
    probe.ping.Stop();
    for (int level : probe.levels.Values())
        EXPECT_EQ(level, 1);
}

TEST(Addresses, UnknownHostEndsTheCheckWithoutALevel)
{
    Probe probe("kestrel-no-such-camera.invalid", Quick());
    ASSERT_TRUE(probe.ping.Start());
    for (const auto start = Clock::now(); probe.ping.Result() == 0 && MsSince(start) < kEventDeadlineMs;)
        kplat::SleepMs(10);
    EXPECT_EQ(probe.ping.Result(), -1);
    EXPECT_EQ(probe.ping.RequestsSent(), 0u);
    EXPECT_EQ(probe.levels.Count(), 0u);
}

// ---- Through the library's functions -----------------------------------------------------

// The simulated camera (login and command ports) on the kernel camera's
// address; the kernel there answers the echo requests.
class Exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(JxLPRClient_Setup(), 1);
        simcam::SimConfig config;
        config.address = g_net.kernelCameraIp;
        m_camera = std::make_unique<simcam::Camera>(config);
        std::string error;
        bool started = false;
        ASSERT_TRUE(InNamespace(g_net.kernelCameraNs, [&] { started = m_camera->Start(&error); }));
        ASSERT_TRUE(started) << error;
    }
    void TearDown() override
    {
        if (m_camera)
            m_camera->Stop();
    }
    std::unique_ptr<simcam::Camera> m_camera;
};

TEST_F(Exports, SignalCallbackStartsTheCheckOnceAndStopEndsIt)
{
    const LPR_HANDLE handle = JxLPRClient_OpenEx_Type(g_net.kernelCameraIp.c_str(), LPR_RTSP_PORT_MAIN, "admin",
                                                      "admin", LPR_OPEN_NO_VIDEO);
    ASSERT_GT(handle, 0);
    Levels first, second;
    EXPECT_EQ(JxLPRClient_NetSigCallBack(handle, &Levels::Callback, &first), 1);
    ASSERT_TRUE(first.WaitFor(1, kEventDeadlineMs));
    EXPECT_EQ(first.Values()[0], 1);

    // Again while the check runs: 0, and the next request reports to the
    // new callback with the new user data.
    EXPECT_EQ(JxLPRClient_NetSigCallBack(handle, &Levels::Negated, &second), 0);
    ASSERT_TRUE(second.WaitFor(1, kEventDeadlineMs));
    EXPECT_EQ(second.Values()[0], -1);
    EXPECT_EQ(first.Count(), 1u);

    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    const size_t reported = second.Count();
    kplat::SleepMs(300);
    EXPECT_EQ(second.Count(), reported);
    EXPECT_EQ(first.Count(), 1u);

    // The stop ends the check's pause: on a connection whose check pauses
    // long, the stop is bounded far below that pause.
    const LPR_HANDLE paused = JxLPRClient_OpenEx_Type(g_net.kernelCameraIp.c_str(), LPR_RTSP_PORT_MAIN, "admin",
                                                      "admin", LPR_OPEN_NO_VIDEO);
    ASSERT_GT(paused, 0);
    const std::shared_ptr<NET_AVPlayer> connection = HandleTable::Instance().Find<NET_AVPlayer>(paused);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(connection->m_pPingDevice, nullptr) << "the open made the check";
    PingTiming longPause;
    longPause.pauseMs = kLongPauseMs;
    connection->m_pPingDevice = std::make_unique<CPingDevice>(connection.get(), longPause);
    Levels third;
    EXPECT_EQ(JxLPRClient_NetSigCallBack(paused, &Levels::Callback, &third), 1);
    ASSERT_TRUE(third.WaitFor(1, kEventDeadlineMs));
    kplat::SleepMs(300); // inside the pause after that request
    const auto start = Clock::now();
    EXPECT_EQ(JxLPRClient_Stop(paused), 1);
    EXPECT_LT(MsSince(start), kLongPauseMs / 4);
    EXPECT_EQ(third.Count(), 1u);
}

TEST_F(Exports, DeviceConnectionHasNoCheck)
{
    const LPR_HANDLE handle = JxLPRClient_ConnectDevice(g_net.kernelCameraIp.c_str(), LPR_RTSP_PORT_MAIN, 0, "admin");
    ASSERT_GT(handle, 0);
    Levels levels;
    EXPECT_EQ(JxLPRClient_NetSigCallBack(handle, &Levels::Callback, &levels), 0);
    kplat::SleepMs(500); // a started check would have reported at once
    EXPECT_EQ(levels.Count(), 0u);
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::map<std::string, std::string> options = NamedOptions(argc, argv);
    if (!TakeOptions(options, {{"kernel-ns", &g_net.kernelCameraNs},
                               {"kernel-ip", &g_net.kernelCameraIp},
                               {"kernel-link", &g_net.kernelCameraLink},
                               {"scripted-ns", &g_net.scriptedCameraNs},
                               {"scripted-ip", &g_net.scriptedCameraIp},
                               {"client-ip-scripted", &g_net.clientIpTowardScripted}})) {
        std::fprintf(stderr, "usage: liveness_main --kernel-ns=NS --kernel-ip=IP --kernel-link=IF "
                             "--scripted-ns=NS --scripted-ip=IP --client-ip-scripted=IP\n"
                             "(run by liveness_netns.sh inside the client namespace)\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
