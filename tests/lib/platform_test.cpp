// The platform layer: worker threads, events, sockets and whole-file writes
// behave the same on every system.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Watchdog.h"
#include "platform/Files.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <cerrno>
#endif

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
