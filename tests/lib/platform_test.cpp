// The platform layer: worker threads, events, sockets and whole-file writes
// behave the same on every system.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Watchdog.h"
#include "platform/Files.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "platform/WindowWalk.h"
#include "platform/WorkerThread.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <cerrno>
#endif

// What a walk over a list of windows tells, by name in failures.
namespace kplat {
void PrintTo(WindowSearch search, std::ostream* out)
{
    *out << (search == WindowSearch::kFound      ? "found"
             : search == WindowSearch::kNotFound ? "not found"
                                                 : "incomplete");
}
} // namespace kplat

using namespace kplat;

namespace {

struct SocketsUp {
    SocketsUp() { SocketsStartup(); }
};
const SocketsUp kSocketsUp;

// Runs f on another thread and fails when it does not return within limitMs
// (a hang shows as a failure instead of a stuck test program).
template <class F>
bool ReturnsWithin(uint32_t limitMs, F f)
{
    auto done = std::async(std::launch::async, f);
    return done.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
}

// A listening socket on loopback with its port.
struct Listener {
    Socket socket;
    uint16_t port = 0;
    Listener()
    {
        EXPECT_TRUE(socket.OpenTcp());
        EXPECT_TRUE(socket.Bind("127.0.0.1", 0));
        EXPECT_TRUE(socket.Listen(4));
        port = socket.LocalPort();
    }
};

class BlockedReceiver : public WorkerThread {
public:
    Socket socket;
    std::atomic<int> status{-1};

protected:
    void Thread() override
    {
        char byte;
        int n = 0;
        status = static_cast<int>(socket.Recv(&byte, 1, &n)); // blocks: the peer never sends
    }
    void OnStopRequested() override { socket.Abort(); }
};

TEST(WorkerThread, StopWakesAWorkerBlockedInAReceive)
{
    Listener listener;
    BlockedReceiver worker;
    ASSERT_TRUE(worker.socket.OpenTcp());
    ASSERT_TRUE(worker.socket.Connect("127.0.0.1", listener.port, 2000));
    Socket peer;
    ASSERT_EQ(listener.socket.Accept(&peer, 2000), IoStatus::Ok);

    ASSERT_TRUE(worker.Start());
    SleepMs(100); // let it block in recv
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_TRUE(ReturnsWithin(5000, [&] { worker.Stop(); }));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.status.load(), static_cast<int>(IoStatus::Aborted));
}

class Sleeper : public WorkerThread {
public:
    std::atomic<int> loops{0};
    std::atomic<bool> sawStop{false};

protected:
    void Thread() override
    {
        while (!WaitForStop(60000))
            loops++;
        sawStop = StopRequested();
    }
};

TEST(WorkerThread, AStopRequestedRightAfterStartIsNeverLost)
{
    for (int i = 0; i < 200; ++i) {
        Sleeper s;
        ASSERT_TRUE(s.Start());
        s.RequestStop(); // usually before the thread reaches its loop
        ASSERT_TRUE(ReturnsWithin(5000, [&] { s.Join(); })) << "round " << i;
        EXPECT_TRUE(s.sawStop.load());
        EXPECT_EQ(s.loops.load(), 0);
    }
}

TEST(WorkerThread, CanBeRestartedAfterStop)
{
    Sleeper s;
    ASSERT_TRUE(s.Start());
    EXPECT_FALSE(s.Start()) << "already running";
    s.Stop();
    ASSERT_TRUE(s.Start());
    EXPECT_FALSE(s.StopRequested());
    s.Stop();
    EXPECT_TRUE(s.sawStop.load());
}

TEST(Event, AutoResetReleasesOneWaiterManualResetAll)
{
    Event manual(true, false), automatic(false, false);
    EXPECT_FALSE(manual.Wait(10));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0)) << "stays set";
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
    automatic.Set();
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0)) << "cleared by the first waiter";
}

#ifdef _WIN32
// Work done for a thread that owns a window runs on another thread while the
// owner answers the messages sent to its windows meanwhile (here the work's
// own). A thread without windows cannot be sent a message: it does the work
// itself, starting no thread (which a DLL's unload could not let begin), also
// after its last window has gone.
TEST(RunHandlingSentMessages, AnotherThreadWorksOnlyForAThreadThatOwnsAWindow)
{
    enum class Windows { kNeverUsed, kAllDestroyed, kOwnsOne };
    for (const Windows windows : {Windows::kNeverUsed, Windows::kAllDestroyed, Windows::kOwnsOne}) {
        SCOPED_TRACE(static_cast<int>(windows));
        std::thread([windows] {
            HWND window = nullptr;
            if (windows != Windows::kNeverUsed) {
                window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
                ASSERT_NE(window, nullptr);
            }
            if (windows == Windows::kAllDestroyed) {
                DestroyWindow(window);
                window = nullptr;
            }
            DWORD workThread = 0;
            LRESULT answer = 0;
            testsupport::Watchdog watchdog("RunHandlingSentMessages", std::chrono::seconds(60));
            RunHandlingSentMessages([&] {
                workThread = GetCurrentThreadId();
                if (window)
                    answer = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0) + 1;
            });
            watchdog.Disarm();
            EXPECT_EQ(workThread == GetCurrentThreadId(), window == nullptr);
            if (window) {
                EXPECT_EQ(answer, 1) << "the window answered the work's message";
                DestroyWindow(window);
            }
        }).join();
    }
}
#endif

// A list of windows that another thread changes under the walk: when the walk
// stands on the window at `churnAt` and asks for the next one, that window is
// destroyed and a new one takes its place, `churns` times (-1: every time).
class ChurnedWindowList {
public:
    ChurnedWindowList(std::vector<uintptr_t> windows, uintptr_t callers, size_t churnAt, int churns)
        : m_windows(std::move(windows)), m_callers(callers), m_churnAt(churnAt), m_churns(churns)
    {
    }

    WindowListSteps Steps()
    {
        WindowListSteps steps;
        steps.next = [this](void* after) -> void* {
            if (!after) {
                ++walks;
                return m_windows.empty() ? nullptr : Window(m_windows.front());
            }
            if (m_churnAt < m_windows.size() && after == Window(m_windows[m_churnAt]) && m_churns != 0) {
                m_windows[m_churnAt] = m_newWindow++;
                if (m_churns > 0)
                    --m_churns;
            }
            for (size_t i = 0; i < m_windows.size(); ++i)
                if (Window(m_windows[i]) == after)
                    return i + 1 < m_windows.size() ? Window(m_windows[i + 1]) : nullptr;
            return nullptr; // destroyed under the walk
        };
        steps.exists = [this](void* window) {
            for (uintptr_t w : m_windows)
                if (Window(w) == window)
                    return true;
            return false;
        };
        steps.ownedByCaller = [this](void* window) { return m_callers != 0 && window == Window(m_callers); };
        return steps;
    }

    int walks = 0;

private:
    static void* Window(uintptr_t w) { return reinterpret_cast<void*>(w); }

    std::vector<uintptr_t> m_windows;
    uintptr_t m_callers;
    size_t m_churnAt;
    int m_churns;
    uintptr_t m_newWindow = 1000;
};

// The caller's window is found however other threads change the list while
// it is walked: a walk that loses its place on a destroyed window starts
// again, and when none reaches the end the caller is taken to own a window
// (on Windows the judgement that decides whether a stop hands its wait to
// another thread). A list nobody changes is walked once, as always.
TEST(WindowWalk, AWindowDestroyedUnderTheWalkHidesNoWindowOfTheCaller)
{
    struct Row {
        const char* name;
        std::vector<uintptr_t> windows;
        uintptr_t callers; // 0: none in the list
        size_t churnAt;
        int churns;
        WindowSearch expected;
        int walks;
    };
    const Row rows[] = {
        {"unchanged, the caller's window last", {1, 2, 3}, 3, 0, 0, WindowSearch::kFound, 1},
        {"unchanged, none of the caller's", {1, 2, 3}, 0, 0, 0, WindowSearch::kNotFound, 1},
        {"no window at all", {}, 0, 0, 0, WindowSearch::kNotFound, 1},
        {"the window before the caller's destroyed under the walk", {1, 2, 3}, 3, 1, 1, WindowSearch::kFound, 2},
        {"a window destroyed under the walk, none of the caller's", {1, 2, 3}, 0, 1, 1, WindowSearch::kNotFound, 2},
        {"the last window destroyed under the walk", {1, 2, 3}, 0, 2, 1, WindowSearch::kNotFound, 2},
        {"every walk but the last loses its place", {1, 2, 3}, 3, 1, kWindowWalks - 1, WindowSearch::kFound,
         kWindowWalks},
        {"every walk loses its place before the caller's window", {1, 2, 3}, 3, 1, -1, WindowSearch::kIncomplete,
         kWindowWalks},
        {"every walk loses its place, none of the caller's", {1, 2, 3}, 0, 1, -1, WindowSearch::kIncomplete,
         kWindowWalks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChurnedWindowList list(row.windows, row.callers, row.churnAt, row.churns);
        EXPECT_EQ(FindCallersWindow(list.Steps(), kWindowWalks), row.expected);
        EXPECT_EQ(list.walks, row.walks);
#ifdef _WIN32
        // On a thread with a message queue and no top-level window, the
        // judgement follows the walk: only a completed walk without the
        // caller's window says it owns none.
        std::thread([&row] {
            IsGUIThread(TRUE);
            ChurnedWindowList again(row.windows, row.callers, row.churnAt, row.churns);
            EXPECT_EQ(CallingThreadOwnsAWindow(again.Steps()), row.expected != WindowSearch::kNotFound);
        }).join();
#endif
    }
}

#ifdef _WIN32
// A thread that makes message-only windows before and after the caller makes
// its own, so that one of them comes before the caller's in the desktop's
// list of message-only windows, whatever end new windows are put at. It
// destroys them when other threads send them WM_CLOSE.
class MessageOnlyNeighbours {
public:
    explicit MessageOnlyNeighbours(const std::function<void()>& callerMakesItsWindows)
    {
        m_thread = std::thread([this] {
            m_threadId = GetCurrentThreadId();
            m_windows[0] = MakeWindow();
            m_first.Set();
            m_callerDone.Wait(testsupport::kEventDeadlineMs);
            m_windows[1] = MakeWindow();
            m_second.Set();
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            for (HWND window : m_windows)
                if (IsWindow(window))
                    DestroyWindow(window);
        });
        EXPECT_TRUE(m_first.Wait(testsupport::kEventDeadlineMs));
        callerMakesItsWindows();
        m_callerDone.Set();
        EXPECT_TRUE(m_second.Wait(testsupport::kEventDeadlineMs));
    }
    ~MessageOnlyNeighbours()
    {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }

    // The first of this thread's windows in the list before `window`; null
    // when none is.
    HWND Before(HWND window) const
    {
        for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w && w != window;
             w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr))
            if (w == m_windows[0] || w == m_windows[1])
                return w;
        return nullptr;
    }
    HWND Any() const { return m_windows[0]; }

private:
    static HWND MakeWindow()
    {
        HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }

    std::thread m_thread;
    DWORD m_threadId = 0;
    HWND m_windows[2] = {nullptr, nullptr};
    Event m_first{true, false}, m_second{true, false}, m_callerDone{true, false};
};

// Another thread destroys the message-only window the walk stands on, before
// the walk asks for the next one (which then finds nothing, as at the end of
// the list): a thread whose message-only window comes further on is still
// judged to own a window, and one whose windows are all gone still owns none.
TEST(RunHandlingSentMessages, AWindowDestroyedUnderTheWalkKeepsTheJudgement)
{
    for (const bool ownsOne : {false, true}) {
        SCOPED_TRACE(ownsOne ? "owns a message-only window" : "all its windows destroyed");
        std::thread([ownsOne] {
            HWND own = nullptr;
            MessageOnlyNeighbours neighbours([&] {
                own = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
                ASSERT_NE(own, nullptr);
                if (!ownsOne) {
                    DestroyWindow(own);
                    own = nullptr;
                }
            });
            const HWND victim = own ? neighbours.Before(own) : neighbours.Any();
            ASSERT_NE(victim, nullptr) << "a window of the other thread comes before the caller's";

            WindowListSteps steps = MessageOnlyWindows();
            const auto step = steps.next;
            bool destroyed = false;
            steps.next = [&](void* after) {
                if (after == victim && !destroyed) {
                    SendMessageW(victim, WM_CLOSE, 0, 0);
                    destroyed = !IsWindow(victim);
                }
                return step(after);
            };
            EXPECT_EQ(CallingThreadOwnsAWindow(steps), ownsOne);
            EXPECT_TRUE(destroyed) << "the walk stood on the window destroyed";
            if (own)
                DestroyWindow(own);
        }).join();
    }
}
#endif

TEST(Socket, ConnectReportsRefusalAndTimeoutAlike)
{
    // A port nobody listens on: bind one, close it, connect to it.
    uint16_t port;
    {
        Listener l;
        port = l.port;
    }
    Socket s;
    ASSERT_TRUE(s.OpenTcp());
    uint32_t t0 = TickCount();
    EXPECT_FALSE(s.Connect("127.0.0.1", port, 3000));
#ifdef _WIN32
    EXPECT_EQ(s.LastError(), WSAECONNREFUSED);
#else
    EXPECT_EQ(s.LastError(), ECONNREFUSED);
#endif
    EXPECT_LT(TickCount() - t0, 2900u) << "a refusal does not wait for the time-out";

    for (const char* bad : {"", "300.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1.2.3.4 "}) {
        Socket b;
        ASSERT_TRUE(b.OpenTcp());
        EXPECT_FALSE(b.Connect(bad, 80, 100)) << bad;
    }
}

TEST(Socket, ReceiveTimeoutAndOrderlyCloseAreTold)
{
    Listener listener;
    Socket client, server;
    ASSERT_TRUE(client.OpenTcp());
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.port, 2000));
    ASSERT_EQ(listener.socket.Accept(&server, 2000), IoStatus::Ok);

    char buffer[8];
    int n = -1;
    ASSERT_TRUE(client.SetRecvTimeout(100));
    EXPECT_EQ(client.Recv(buffer, sizeof buffer, &n), IoStatus::Timeout);
    EXPECT_EQ(client.RecvExact(buffer, 4, 100, &n), IoStatus::Timeout);
    EXPECT_EQ(n, 0);

    ASSERT_TRUE(server.SendAll("ab", 2));
    EXPECT_EQ(client.RecvExact(buffer, 4, 200, &n), IoStatus::Timeout);
    EXPECT_EQ(n, 2) << "the bytes that did arrive are counted";
    ASSERT_TRUE(server.SendAll("cdef", 4));
    EXPECT_EQ(client.RecvExact(buffer, 4, 1000, &n), IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, 4), "cdef");

    server.Close();
    EXPECT_EQ(client.RecvExact(buffer, 4, 1000, &n), IoStatus::Closed);
}

TEST(Socket, AbortReleasesBlockedUdpReceiveAndAccept)
{
    Socket udp;
    ASSERT_TRUE(udp.OpenUdp());
    ASSERT_TRUE(udp.Bind("127.0.0.1", 0));
    std::atomic<int> udpStatus{-1};
    std::thread t1([&] {
        char b[16];
        int n;
        udpStatus = static_cast<int>(udp.RecvFrom(b, sizeof b, &n, nullptr, nullptr));
    });
    Listener listener;
    std::atomic<int> acceptStatus{-1};
    std::thread t2([&] {
        Socket c;
        acceptStatus = static_cast<int>(listener.socket.Accept(&c, kInfinite));
    });
    SleepMs(100);
    udp.Abort();
    listener.socket.Abort();
    EXPECT_TRUE(ReturnsWithin(5000, [&] {
        t1.join();
        t2.join();
    }));
    EXPECT_EQ(udpStatus.load(), static_cast<int>(IoStatus::Aborted));
    EXPECT_EQ(acceptStatus.load(), static_cast<int>(IoStatus::Aborted));
}

// Sockets opened after an Abort, each with traffic of its own: none may get
// the aborted socket's handle value, and what is sent to them arrives there
// (not at a call still waiting on the aborted socket). Their handles go to
// *handles.
void OpenNewcomers(std::vector<SocketHandle>* handles)
{
    Listener listener;
    Socket client, server;
    ASSERT_TRUE(client.OpenTcp());
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.port, 2000));
    ASSERT_EQ(listener.socket.Accept(&server, 2000), IoStatus::Ok);
    ASSERT_TRUE(server.SendAll("fresh", 5));
    char bytes[8] = {};
    int n = 0;
    EXPECT_EQ(client.RecvExact(bytes, 5, 2000, &n), IoStatus::Ok);
    EXPECT_EQ(std::string(bytes, 5), "fresh");

    Socket receiver, sender;
    ASSERT_TRUE(receiver.OpenUdp());
    ASSERT_TRUE(receiver.Bind("127.0.0.1", 0));
    ASSERT_TRUE(sender.OpenUdp());
    ASSERT_EQ(sender.SendTo("datagram", 8, "127.0.0.1", receiver.LocalPort()), 8);
    ASSERT_EQ(receiver.WaitReadable(2000), IoStatus::Ok);
    EXPECT_EQ(receiver.RecvFrom(bytes, sizeof bytes, &n, nullptr, nullptr), IoStatus::Ok);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(n)), "datagram");

    *handles = {listener.socket.Handle(), client.Handle(), server.Handle(), receiver.Handle(), sender.Handle()};
}

TEST(Socket, AbortWakesABlockedCallAndTheHandleStaysTheOwnersUntilClose)
{
    enum class Call { Recv, Wait, RecvFrom, Accept };
    const struct {
        const char* name;
        Call call;
    } cases[] = {
        {"receive on a connection", Call::Recv},
        {"wait on a connection", Call::Wait},
        {"receive on a datagram socket", Call::RecvFrom},
        {"accept on a listener", Call::Accept},
    };
    // The sockets of one round; the blocked thread holds them too, so that a
    // call that is never woken cannot outlive them.
    struct Round {
        Listener listener;
        Socket client, server, udp;
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            auto r = std::make_shared<Round>();
            Socket* target = &r->listener.socket;
            if (c.call == Call::RecvFrom) {
                ASSERT_TRUE(r->udp.OpenUdp());
                ASSERT_TRUE(r->udp.Bind("127.0.0.1", 0));
                target = &r->udp;
            } else if (c.call != Call::Accept) {
                ASSERT_TRUE(r->client.OpenTcp());
                ASSERT_TRUE(r->client.Connect("127.0.0.1", r->listener.port, 2000));
                ASSERT_EQ(r->listener.socket.Accept(&r->server, 2000), IoStatus::Ok);
                target = &r->client;
            }
            const SocketHandle handle = target->Handle();
            const uint16_t port = target->LocalPort();
            ASSERT_NE(port, 0);

            auto entered = std::make_shared<std::atomic<bool>>(false);
            std::promise<IoStatus> promise;
            std::future<IoStatus> result = promise.get_future();
            std::thread([r, target, call = c.call, entered](std::promise<IoStatus> done) {
                char bytes[16];
                int n = 0;
                Socket accepted;
                *entered = true;
                switch (call) {
                case Call::Recv:
                    done.set_value(target->Recv(bytes, sizeof bytes, &n));
                    break;
                case Call::Wait:
                    done.set_value(target->WaitReadable(kInfinite));
                    break;
                case Call::RecvFrom:
                    done.set_value(target->RecvFrom(bytes, sizeof bytes, &n, nullptr, nullptr));
                    break;
                case Call::Accept:
                    done.set_value(target->Accept(&accepted, kInfinite));
                    break;
                }
            }, std::move(promise)).detach();
            while (!entered->load())
                std::this_thread::yield();

            target->Abort();
            std::vector<SocketHandle> newcomers;
            OpenNewcomers(&newcomers);
            for (SocketHandle h : newcomers)
                EXPECT_NE(h, handle) << "a socket opened after the Abort got the aborted socket's handle";

            ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the call was not woken";
            EXPECT_EQ(result.get(), IoStatus::Aborted);
            // Until the owner closes it, the handle is still this socket.
            EXPECT_TRUE(target->IsOpen());
            EXPECT_EQ(target->Handle(), handle);
            EXPECT_EQ(target->LocalPort(), port);
            EXPECT_EQ(target->WaitReadable(kInfinite), IoStatus::Aborted) << "a later wait ends at once";
            target->Close();
            EXPECT_FALSE(target->IsOpen());
        }
    }
}

TEST(Socket, ParsesDottedAddressesStrictly)
{
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"127.0.0.1", true}, {"0.0.0.0", true},     {"255.255.255.255", true}, {"256.1.1.1", false},
                          {"1.2.3", false},     {"1.2.3.4.", false},   {"01.2.3.4", true},        {"1..3.4", false},
                          {"", false},          {"1.2.3.4x", false},   {"1234.1.1.1", false},     {" 1.2.3.4", false}};
    for (const Case& c : cases) {
        uint32_t a = 0;
        EXPECT_EQ(ParseIPv4(c.text, &a), c.ok) << c.text;
    }
    uint32_t a;
    ASSERT_TRUE(ParseIPv4("192.168.1.20", &a));
    EXPECT_EQ(IPv4ToText(a), "192.168.1.20");
    EXPECT_FALSE(ParseIPv4(nullptr, &a));
}

// Whole-file writes through a hook that makes one step fail as the system
// would; the hook touches only the files of the folder it is given.
class WholeFileWrite : public ::testing::Test {
protected:
    void TearDown() override { SetFileFaultHook(nullptr); }

    // Fails `step` for the writes into `dir`.
    static void FailStep(const std::string& dir, FileStep failing)
    {
        SetFileFaultHook([dir, failing](FileStep step, const std::string& temporary) {
            return step == failing && temporary.compare(0, dir.size(), dir) == 0;
        });
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        ASSERT_EQ(std::fclose(f), 0);
    }

    static bool MoveOver(const std::string& from, const std::string& to)
    {
#ifdef _WIN32
        return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
        return std::rename(from.c_str(), to.c_str()) == 0;
#endif
    }

    static std::string Content(size_t size, char seed)
    {
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>(seed + i * 13 + i / 256);
        return text;
    }
};

TEST_F(WholeFileWrite, AFailureAtAnyStepLeavesTheEarlierFileAndNothingBesideIt)
{
    const struct {
        const char* what;
        FileStep step;
    } cases[] = {
        {"the temporary file created but not set up", FileStep::Create},
        {"a write refused", FileStep::Write},
        {"the flush to the disk refused", FileStep::Flush},
        {"the rename over the file refused", FileStep::Rename},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = testsupport::MakeScratchDir("whole_step_" + std::to_string(row++));
        const std::string path = dir + "out.bin";
        const std::string earlier = Content(900, 'a');
        WriteText(path, earlier);
        const std::string content = Content(70000, 'q');

        FailStep(dir, c.step);
        EXPECT_FALSE(WriteWholeFile(path.c_str(), content.data(), content.size()));
        EXPECT_TRUE(testsupport::ReadFile(path) == earlier) << "the earlier file, byte for byte";
        EXPECT_EQ(testsupport::EntryNames(dir), std::vector<std::string>{"out.bin"}) << "nothing beside it";

        // The same through the writer's steps one by one, given up at the end.
        {
            AtomicFile file;
            if (file.Open(path.c_str())) {
                file.Write(content.data(), content.size() / 2);
                file.Write(content.data() + content.size() / 2, content.size() - content.size() / 2);
                EXPECT_FALSE(file.Commit());
            }
        }
        EXPECT_TRUE(testsupport::ReadFile(path) == earlier);
        EXPECT_EQ(testsupport::EntryNames(dir), std::vector<std::string>{"out.bin"});

        SetFileFaultHook(nullptr);
        EXPECT_TRUE(WriteWholeFile(path.c_str(), content.data(), content.size()));
        EXPECT_TRUE(testsupport::ReadFile(path) == content) << "the new file replaces the earlier one";
        EXPECT_EQ(testsupport::EntryNames(dir), std::vector<std::string>{"out.bin"});
    }
}

// Files that look like the writer's temporary files (leftovers of runs that
// crashed, files of other programs) take the first 200 names the writer
// picks: it writes all the same, and removes none of them; nor a file that
// took its temporary file's name after it was created.
TEST_F(WholeFileWrite, StrayFilesBesideTheFileNeitherStopAWriteNorAreRemoved)
{
    const std::string dir = testsupport::MakeScratchDir("whole_strays");
    const std::string path = dir + "out.bin";
    WriteText(path, "earlier");
    std::vector<std::string> strays;
    SetFileFaultHook([&](FileStep step, const std::string& temporary) {
        if (step == FileStep::Create && strays.size() < 200) {
            WriteText(temporary, "stray " + std::to_string(strays.size()));
            strays.push_back(temporary);
        }
        return false;
    });
    const std::string content = Content(5000, 'k');
    EXPECT_TRUE(WriteWholeFile(path.c_str(), content.data(), content.size()));
    SetFileFaultHook(nullptr);
    ASSERT_EQ(strays.size(), 200u);
    EXPECT_TRUE(testsupport::ReadFile(path) == content);
    EXPECT_EQ(testsupport::EntryNames(dir).size(), 201u);
    for (size_t i = 0; i < strays.size(); ++i)
        EXPECT_EQ(testsupport::ReadFile(strays[i]), "stray " + std::to_string(i)) << strays[i];

    // Another program moves its file onto the temporary file's name before
    // the rename, which then fails: its file stays.
    const std::string other = dir + "other.txt";
    std::string temporaryName;
    SetFileFaultHook([&](FileStep step, const std::string& temporary) {
        if (step != FileStep::Rename)
            return false;
        temporaryName = temporary;
        WriteText(other, "not the writer's");
        EXPECT_TRUE(MoveOver(other, temporary));
        return true;
    });
    EXPECT_FALSE(WriteWholeFile(path.c_str(), "new", 3));
    SetFileFaultHook(nullptr);
    EXPECT_TRUE(testsupport::ReadFile(path) == content);
    ASSERT_FALSE(temporaryName.empty());
    EXPECT_EQ(testsupport::ReadFile(temporaryName), "not the writer's");
}

} // namespace
