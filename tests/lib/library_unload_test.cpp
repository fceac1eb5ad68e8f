// The library as a program loads it at run time: while any of its threads
// runs it keeps itself loaded, so unloading it cannot pull the code from
// under them; once the connection is stopped and JxLPRClient_Cleanup has run,
// unloading it takes effect. A device search stopped from its own callback,
// or never stopped at all, is ended by JxLPRClient_Cleanup, so unloading right
// after it leaves nothing running. On Windows a DLL of the program's own that
// cleans the library up while it is itself unloaded does not hang the unload.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <dlfcn.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "Watchdog.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KESTREL_LSAN 1
#endif

namespace {

using camtest::CameraUnderTest;

// One reference of this test to the library file.
class LoadedLibrary {
public:
    bool Load()
    {
#ifdef _WIN32
        m_handle = LoadLibraryW(L"JxLPRSDK.dll");
#else
        m_handle = dlopen(KESTREL_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
#endif
        return m_handle != nullptr;
    }
    void Unload()
    {
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(m_handle));
#else
        dlclose(m_handle);
#endif
        m_handle = nullptr;
    }
    // Whether the library is in the process, whoever holds it.
    static bool InProcess()
    {
#ifdef _WIN32
        return GetModuleHandleW(L"JxLPRSDK.dll") != nullptr;
#else
        void* handle = dlopen(KESTREL_SHARED_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
#endif
    }
    template <class F>
    F Get(const char* name) const
    {
        return Function<F>(m_handle, name);
    }
    // A function of a loaded module.
    template <class F>
    static F Function(void* module, const char* name)
    {
#ifdef _WIN32
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)));
#else
        return reinterpret_cast<F>(dlsym(module, name));
#endif
    }

private:
    void* m_handle = nullptr;
};

using SetupFn = int(JXLPR_CALL*)();
using CleanupFn = void(JXLPR_CALL*)();
using OpenFn = int(JXLPR_CALL*)(const char*, int, const char*, const char*);
using StopFn = int(JXLPR_CALL*)(LPR_HANDLE);

TEST(LibraryUnload, RefusedWhileItsThreadsRunThenTakesEffect)
{
#ifdef KESTREL_LSAN
    // The library's process-wide objects live until it is unloaded and go
    // with it: not leaks of this program.
    __lsan::ScopedDisabler noLeakCheck;
#endif
    ASSERT_FALSE(LoadedLibrary::InProcess());
    LoadedLibrary library;
    // Without threads, loading and unloading is plain.
    ASSERT_TRUE(library.Load());
    ASSERT_NE(library.Get<SetupFn>("JxLPRClient_Setup"), nullptr);
    library.Unload();
    ASSERT_FALSE(LoadedLibrary::InProcess());

    simcam::SimConfig config;
    config.address = peer::NextAddress();
    CameraUnderTest camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    ASSERT_TRUE(library.Load());
    const auto setup = library.Get<SetupFn>("JxLPRClient_Setup");
    const auto open = library.Get<OpenFn>("JxLPRClient_OpenEx");
    ASSERT_TRUE(setup && open);
    ASSERT_EQ(setup(), 1);
    const int handle = open(config.address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin");
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(camera.WaitForRtspSessions(1, 5000));

    // The program lets go while the video threads run: the library stays.
    library.Unload();
    EXPECT_TRUE(LoadedLibrary::InProcess());
    ASSERT_EQ(camera.RtspSessions(), 1) << "the stream plays on";

    // Taken again, the connection is stopped and the library cleaned up:
    // now unloading it takes effect.
    ASSERT_TRUE(library.Load());
    const auto stop = library.Get<StopFn>("JxLPRClient_Stop");
    const auto cleanup = library.Get<CleanupFn>("JxLPRClient_Cleanup");
    ASSERT_TRUE(stop && cleanup);
    EXPECT_EQ(stop(handle), 1);
    EXPECT_TRUE(camera.WaitForRtspSessions(0, 5000));
    cleanup();
    library.Unload();
    EXPECT_FALSE(LoadedLibrary::InProcess());
}

#ifdef _WIN32
// A DLL of the program's own that wraps the library cleans it up when it is
// unloaded, from its DllMain or from a global object's destructor, where the
// loader's lock is held and no new thread can begin: with nothing left to
// wait for, FreeLibrary returns and the library goes with the wrapper. So on
// a thread without windows and on one that owns a window (which a stop waits
// on while it answers sent messages), with nothing started and with a
// connection stopped before. A cleanup that waited for a thread of its own
// would hang the unload; the watchdog then ends the program with a failure.
TEST(LibraryUnload, CleanupInADllsUnloadReturns)
{
    simcam::SimConfig config;
    config.address = peer::NextAddress();
    CameraUnderTest camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    for (const char* wrapperName : {"cleanup_on_unload_dllmain.dll", "cleanup_on_unload_destructor.dll"}) {
        for (const bool connection : {false, true}) {
            for (const bool ownsWindow : {false, true}) {
                SCOPED_TRACE(std::string(wrapperName) + (connection ? ", a connection stopped before" : "") +
                             (ownsWindow ? ", on a thread that owns a window" : ", on a thread without windows"));
                ASSERT_FALSE(LoadedLibrary::InProcess());
                std::thread([&] {
                    HWND window = nullptr;
                    if (ownsWindow) {
                        window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                                 nullptr);
                        ASSERT_NE(window, nullptr);
                    }
                    HMODULE wrapper = LoadLibraryA(wrapperName);
                    ASSERT_NE(wrapper, nullptr);
                    void* library = GetModuleHandleW(L"JxLPRSDK.dll");
                    ASSERT_NE(library, nullptr);
                    const auto setup = LoadedLibrary::Function<SetupFn>(library, "JxLPRClient_Setup");
                    const auto open = LoadedLibrary::Function<OpenFn>(library, "JxLPRClient_OpenEx");
                    const auto stop = LoadedLibrary::Function<StopFn>(library, "JxLPRClient_Stop");
                    ASSERT_TRUE(setup && open && stop);
                    ASSERT_EQ(setup(), 1);
                    if (connection) {
                        const int handle = open(config.address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin");
                        ASSERT_GT(handle, 0);
                        EXPECT_TRUE(camera.WaitForRtspSessions(1, 10000));
                        EXPECT_EQ(stop(handle), 1);
                        EXPECT_TRUE(camera.WaitForRtspSessions(0, 10000));
                    }
                    testsupport::Watchdog watchdog(std::string("FreeLibrary of ") + wrapperName,
                                                   std::chrono::seconds(30));
                    EXPECT_TRUE(FreeLibrary(wrapper));
                    watchdog.Disarm();
                    if (window)
                        DestroyWindow(window);
                }).join();
                EXPECT_FALSE(LoadedLibrary::InProcess()) << "the library went with the wrapper";
            }
        }
    }
}
#else
using StartFindFn = LPR_FIND_HANDLE(JXLPR_CALL*)(LPR_FindDeviceCallBack, void*);
using StopFindFn = int(JXLPR_CALL*)(LPR_FIND_HANDLE);

// Moves the calling thread into a new network namespace with its loopback
// interface up and no other; false when that is not allowed here.
bool IntoNamespaceOfItsOwn()
{
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strcpy(request.ifr_name, "lo");
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        close(fd);
    return up;
}

int ThreadCount() { return testsupport::CountEntries("/proc/self/task"); }

// Whether the process is down to `base` threads again. A thread that was
// joined can still be listed for a moment after its join returned; one that
// was left running stays listed.
bool ThreadsBackTo(int base)
{
    return testsupport::WaitFor([base] { return ThreadCount() <= base; });
}

// A camera's answer to a search, of the size cameras send.
std::string CameraAnswer()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProbeMatch><DeviceType>KP330</DeviceType>"
                      "<DeviceDescription>KP330</DeviceDescription><MAC>02:00:00:00:77:01</MAC>"
                      "<IPv4Address>127.0.0.1</IPv4Address><IPv4SubnetMask>255.0.0.0</IPv4SubnetMask>"
                      "<IPv4Gateway>127.0.0.254</IPv4Gateway><DHCP>false</DHCP>"
                      "<SoftwareVersion>V1.2.0.100</SoftwareVersion><Padding>";
    xml += std::string(700 - xml.size(), 'x');
    return xml + "</Padding></ProbeMatch>";
}

// A camera answering on the search port of 127.0.0.1 until told enough.
class AnsweringCamera {
public:
    AnsweringCamera() : m_fd(socket(AF_INET, SOCK_DGRAM, 0)), m_answer(CameraAnswer())
    {
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(37020);
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~AnsweringCamera()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ready() const { return m_fd >= 0; }
    // Answers until done holds; false when it does not within 10 s.
    bool AnswerUntil(const std::function<bool()>& done)
    {
        return testsupport::WaitFor([&] {
            sendto(m_fd, m_answer.data(), m_answer.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
            return done();
        });
    }

private:
    int m_fd;
    std::string m_answer;
    sockaddr_in m_to{};
};

// The loaded library's functions that the search cases call.
struct SearchFunctions {
    SetupFn setup;
    StartFindFn start;
    StopFindFn stop;
    CleanupFn cleanup;
};

// Runs body with the library loaded and set up, on a thread in a network
// namespace of its own: the searches it starts have nothing but the loopback
// interface, so they probe nowhere and hear only the answers the test sends
// to 127.0.0.1. Skips the test when such a namespace is not allowed here.
void InNamespaceOfItsOwn(const std::function<void(LoadedLibrary&, const SearchFunctions&)>& body)
{
    ASSERT_FALSE(LoadedLibrary::InProcess());
    bool isolated = false;
    std::thread([&] {
#ifdef KESTREL_LSAN
        __lsan::ScopedDisabler noLeakCheckHere;
#endif
        if (!IntoNamespaceOfItsOwn())
            return;
        isolated = true;
        LoadedLibrary library;
        ASSERT_TRUE(library.Load());
        const SearchFunctions f{library.Get<SetupFn>("JxLPRClient_Setup"),
                                library.Get<StartFindFn>("JxLPRClient_StartFindDevice"),
                                library.Get<StopFindFn>("JxLPRClient_StopFindDevice"),
                                library.Get<CleanupFn>("JxLPRClient_Cleanup")};
        ASSERT_TRUE(f.setup && f.start && f.stop && f.cleanup);
        ASSERT_EQ(f.setup(), 1);
        body(library, f);
    }).join();
    if (!isolated) {
        // The continuous-integration run can make namespaces: there a skip
        // would hide a test that never ran.
        if (std::getenv("KESTREL_NO_SKIP"))
            FAIL() << "needs a network namespace of its own (root), and skips are failures (KESTREL_NO_SKIP)";
        GTEST_SKIP() << "needs a network namespace of its own (root)";
    }
}

// A callback that stops its own search with the library's stop function and
// then goes on with work of its own: it is still inside the callback when the
// program, told of the stop, cleans up.
struct SelfStop {
    StopFindFn stop = nullptr;
    std::atomic<LPR_FIND_HANDLE> handle{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> result{-1};
    std::atomic<bool> cleaningUp{false};
    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO*, void* user)
    {
#ifdef KESTREL_LSAN
        __lsan::ScopedDisabler noLeakCheck;
#endif
        auto* self = static_cast<SelfStop*>(user);
        // An answer may come before the start function has returned the handle.
        const LPR_FIND_HANDLE handle = self->handle.load();
        if (handle == 0 || self->stopping.exchange(true))
            return;
        self->result = self->stop(handle);
        testsupport::WaitFor([&] { return self->cleaningUp.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
};

TEST(LibraryUnload, SearchStoppedFromItsCallbackIsEndedByCleanup)
{
#ifdef KESTREL_LSAN
    __lsan::ScopedDisabler noLeakCheck;
#endif
    InNamespaceOfItsOwn([](LoadedLibrary& library, const SearchFunctions& f) {
        const int base = ThreadCount();

        SelfStop self;
        self.stop = f.stop;
        self.handle = f.start(&SelfStop::Callback, &self);
        ASSERT_NE(self.handle.load(), 0);
        AnsweringCamera camera;
        ASSERT_TRUE(camera.Ready());
        // Answered until the callback has stopped the search.
        camera.AnswerUntil([&] { return self.result.load() != -1; });
        ASSERT_EQ(self.result.load(), 1) << "the callback stopped its search";

        // Cleaned up at once: the search has ended when the cleanup returns,
        // so nothing of the library runs any more.
        self.cleaningUp = true;
        f.cleanup();
        ASSERT_TRUE(ThreadsBackTo(base)) << "threads of the library still run after the cleanup";
        library.Unload();
        EXPECT_FALSE(LoadedLibrary::InProcess());
    });
}

// Counts a search's deliveries; with cleanUpInside, the first one cleans the
// library up from inside the callback and notes the count when that returns.
struct CountingCallback {
    CleanupFn cleanup = nullptr;
    bool cleanUpInside = false;
    std::atomic<int> calls{0};
    std::atomic<bool> cleaning{false};
    std::atomic<int> callsWhenCleanedUp{-1};
    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO*, void* user)
    {
#ifdef KESTREL_LSAN
        __lsan::ScopedDisabler noLeakCheck;
#endif
        auto* self = static_cast<CountingCallback*>(user);
        self->calls.fetch_add(1);
        if (self->cleanUpInside && !self->cleaning.exchange(true)) {
            self->cleanup();
            self->callsWhenCleanedUp = self->calls.load();
        }
    }
};

// A search the program never stopped is ended by the cleanup, whether the
// program cleans up on its own thread or from inside the search's callback
// (where the cleanup cannot wait for the thread it runs on): no delivery
// after the cleanup returned, its threads gone once the program's cleanup
// has returned, its handle freed, and the library unloads. A new search
// after it works as before. That the old search hears nothing more is
// judged once a new search has heard several answers that the old one would
// have heard too.
TEST(LibraryUnload, SearchLeftRunningIsEndedByCleanup)
{
#ifdef KESTREL_LSAN
    __lsan::ScopedDisabler noLeakCheck;
#endif
    for (const bool cleanUpInside : {false, true}) {
        SCOPED_TRACE(cleanUpInside ? "cleanup inside the search's callback" : "cleanup by the program");
        InNamespaceOfItsOwn([&](LoadedLibrary& library, const SearchFunctions& f) {
            const int base = ThreadCount();
            AnsweringCamera camera;
            ASSERT_TRUE(camera.Ready());

            CountingCallback left;
            left.cleanup = f.cleanup;
            left.cleanUpInside = cleanUpInside;
            const LPR_FIND_HANDLE leftHandle = f.start(&CountingCallback::Callback, &left);
            ASSERT_NE(leftHandle, 0);
            int callsAfterCleanup = -1;
            if (cleanUpInside) {
                EXPECT_TRUE(camera.AnswerUntil([&] { return left.callsWhenCleanedUp.load() != -1; }))
                    << "the cleanup inside the callback returned";
                callsAfterCleanup = left.callsWhenCleanedUp.load();
            } else {
                EXPECT_TRUE(camera.AnswerUntil([&] { return left.calls.load() > 0; }));
                f.cleanup();
                callsAfterCleanup = left.calls.load();
                EXPECT_TRUE(ThreadsBackTo(base)) << "threads of the search still run after the cleanup";
            }

            EXPECT_EQ(f.setup(), 1);
            CountingCallback next;
            const LPR_FIND_HANDLE nextHandle = f.start(&CountingCallback::Callback, &next);
            EXPECT_NE(nextHandle, 0);
            EXPECT_TRUE(camera.AnswerUntil([&] { return next.calls.load() >= 5; })) << "the new search delivers";
            EXPECT_EQ(left.calls.load(), callsAfterCleanup) << "a delivery after the cleanup";
            EXPECT_EQ(f.stop(nextHandle), 1);
            EXPECT_EQ(f.stop(leftHandle), 0) << "the cleanup freed the search";

            // As a program does before it unloads the library.
            f.cleanup();
            EXPECT_TRUE(ThreadsBackTo(base)) << "threads of the library still run after the cleanup";
            library.Unload();
            EXPECT_FALSE(LoadedLibrary::InProcess());
        });
    }
}
#endif

} // namespace
