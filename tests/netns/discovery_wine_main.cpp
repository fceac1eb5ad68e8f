// Device search and network change of the Windows library under Wine, in
// the PC namespace that discovery_wine.sh creates, against simulated cameras
// played by the native discovery_main in the camera namespace; on the UDP
// path beside another program listening on the search's port.
//   discovery_wine_main.exe CAMERAS PATH    (PATH: capture or udp, the
//   receiver the search is expected to use)
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "JxLPRSDK.h"
#include "discovery/SearchDev.h"
#include "platform/Socket.h"
#include "platform/WorkerThread.h"
#include "session/HandleTable.h"
#include "Watchdog.h"

using namespace jxlpr;

namespace {

int g_cameras = 0;
std::string g_path;

struct Found {
    std::mutex mutex;
    std::map<std::string, std::string> ipByMac;
    int calls = 0;
    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO* d, void* user)
    {
        auto* self = static_cast<Found*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->ipByMac[d->mac] = d->ip;
        ++self->calls;
    }
    size_t Macs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ipByMac.size();
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// Waits until pred holds (checked every 20 ms) or ms have passed.
template <class Pred>
bool WaitUntil(int ms, Pred pred)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (pred())
            return true;
        Sleep(20);
    }
    return pred();
}

bool WaitForMacs(Found& found, size_t n, int ms)
{
    return WaitUntil(ms, [&] { return found.Macs() >= n; });
}

std::string Mac(int i)
{
    char text[24];
    std::snprintf(text, sizeof text, "02:00:00:00:%02X:%02X", i / 256, i % 256);
    return text;
}

TEST(WineDiscovery, EveryCameraIsListedThenReaddressed)
{
    ASSERT_EQ(JxLPRClient_Setup(), 1);
    // On the UDP path, another program already listens on port 37020 and
    // shares it: the search lists every camera all the same.
    kplat::Socket otherProgram;
    if (g_path == "udp") {
        ASSERT_TRUE(otherProgram.OpenUdp());
        ASSERT_TRUE(otherProgram.SetReuseAddress(true));
        ASSERT_TRUE(otherProgram.Bind("0.0.0.0", 37020));
    }
    Found found;
    LPR_FIND_HANDLE handle = JxLPRClient_StartFindDevice(&Found::Callback, &found);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(WaitForMacs(found, static_cast<size_t>(g_cameras), 10000)) << found.Macs() << " of " << g_cameras;
    {
        auto search = HandleTable::Instance().Find<CSearchDev>(handle);
        ASSERT_TRUE(search);
        if (g_path == "capture") {
            EXPECT_GE(search->CaptureThreads(), 1u);
            EXPECT_EQ(search->ReceiveThreads(), 0u);
        } else {
            EXPECT_EQ(search->CaptureThreads(), 0u);
            EXPECT_EQ(search->ReceiveThreads(), 1u);
        }
    }
    EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 1);
    const int calls = found.Calls();
    Sleep(1200);
    EXPECT_EQ(found.Calls(), calls) << "no callback after the stop";

    LPR_DEVICE_NET_INFO change;
    std::memset(&change, 0, sizeof change);
    std::snprintf(change.mac, sizeof change.mac, "%s", Mac(1).c_str());
    const int net = g_path == "capture" ? 1 : 2;
    std::snprintf(change.ip, sizeof change.ip, "10.79.%d.9", net);
    std::snprintf(change.mask, sizeof change.mask, "255.255.255.0");
    std::snprintf(change.gateway, sizeof change.gateway, "10.79.%d.1", net);
    EXPECT_EQ(JxLPRClient_UpdateNetworkParam(&change), 1);

    Found again;
    handle = JxLPRClient_StartFindDevice(&Found::Callback, &again);
    ASSERT_NE(handle, 0);
    bool changed = false;
    for (int waited = 0; waited < 5000 && !changed; waited += 50) {
        Sleep(50);
        std::lock_guard<std::mutex> lock(again.mutex);
        changed = again.ipByMac[Mac(1)] == change.ip;
    }
    EXPECT_TRUE(changed) << "the next search shows the new address";
    EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 1);
}

// Counts a search's deliveries; with cleanUpInside, the first one cleans the
// library up from inside the callback and notes the count when that returns.
struct CountingCallback {
    bool cleanUpInside = false;
    std::atomic<int> calls{0};
    std::atomic<bool> cleaning{false};
    std::atomic<int> callsWhenCleanedUp{-1};
    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO*, void* user)
    {
        auto* self = static_cast<CountingCallback*>(user);
        self->calls.fetch_add(1);
        if (self->cleanUpInside && !self->cleaning.exchange(true)) {
            JxLPRClient_Cleanup();
            self->callsWhenCleanedUp = self->calls.load();
        }
    }
};

// A search the program never stopped is ended by the cleanup, whether the
// program cleans up on its own thread or the search's callback does: no
// delivery after the cleanup returned, no thread of it left once the
// program's cleanup has returned, its handle freed. That the old search
// hears nothing more is judged once a new search has heard two rounds of
// answers, which go to the search group and so would reach the old one too.
TEST(WineDiscovery, SearchLeftRunningIsEndedByCleanup)
{
    for (const bool cleanUpInside : {false, true}) {
        SCOPED_TRACE(cleanUpInside ? "cleanup inside the search's callback" : "cleanup by the program");
        ASSERT_EQ(JxLPRClient_Setup(), 1);
        const int base = kplat::LiveWorkerThreads();
        CountingCallback left;
        left.cleanUpInside = cleanUpInside;
        const LPR_FIND_HANDLE leftHandle = JxLPRClient_StartFindDevice(&CountingCallback::Callback, &left);
        ASSERT_NE(leftHandle, 0);
        int callsAfterCleanup = -1;
        if (cleanUpInside) {
            EXPECT_TRUE(WaitUntil(10000, [&] { return left.callsWhenCleanedUp.load() != -1; }))
                << "the cleanup inside the callback returned";
            callsAfterCleanup = left.callsWhenCleanedUp.load();
        } else {
            EXPECT_TRUE(WaitUntil(10000, [&] { return left.calls.load() > 0; }));
            JxLPRClient_Cleanup();
            callsAfterCleanup = left.calls.load();
            EXPECT_EQ(kplat::LiveWorkerThreads(), base) << "threads of the search still run after the cleanup";
        }

        EXPECT_EQ(JxLPRClient_Setup(), 1);
        Found next;
        const LPR_FIND_HANDLE nextHandle = JxLPRClient_StartFindDevice(&Found::Callback, &next);
        EXPECT_NE(nextHandle, 0);
        EXPECT_TRUE(WaitUntil(10000, [&] { return next.Calls() >= 2 * g_cameras; })) << "the new search delivers";
        EXPECT_EQ(left.calls.load(), callsAfterCleanup) << "a delivery after the cleanup";
        EXPECT_EQ(JxLPRClient_StopFindDevice(nextHandle), 1);
        EXPECT_EQ(JxLPRClient_StopFindDevice(leftHandle), 0) << "the cleanup freed the search";
        JxLPRClient_Cleanup();
        EXPECT_EQ(kplat::LiveWorkerThreads(), base) << "threads of the library still run after the cleanup";
    }
}

// A search whose callback hands each found camera to a window of the
// program's thread with SendMessage, as a Windows program does. The program
// ends the search from that thread while a callback waits in SendMessage for
// it: with StopFindDevice or Cleanup while it is busy elsewhere (the call
// answers the message while it waits for the search's threads), or with
// StopFindDevice from the window's handler of that very message (the call
// lets the sender go before it waits for the sender's thread). Each returns
// with no thread of the search left and every SendMessage answered. A call
// that waited without answering would never return; the watchdog then ends
// the program with a failure.
enum class Ending { kStopFindDevice, kCleanup, kStopFindDeviceInHandler };

struct WindowHandOver {
    static constexpr UINT kFound = WM_APP + 7;
    HWND window = nullptr;
    bool stopInHandler = false;
    LPR_FIND_HANDLE handle = 0;
    std::atomic<int> sent{0};       // messages whose SendMessage began
    std::atomic<int> answered{0};   // SendMessage calls that returned
    std::atomic<int> handled{0};    // messages the window procedure handled
    std::atomic<DWORD> handlerThread{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> stopResult{-1}; // of the stop made in the handler

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kFound) {
            auto* self = reinterpret_cast<WindowHandOver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            self->handlerThread = GetCurrentThreadId();
            self->handled.fetch_add(1);
            // Further messages arrive here while the stop waits: one stop.
            if (self->stopInHandler && !self->stopping.exchange(true))
                self->stopResult = JxLPRClient_StopFindDevice(self->handle);
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static void JXLPR_CALL Callback(const LPR_DEVICE_NET_INFO*, void* user)
    {
        auto* self = static_cast<WindowHandOver*>(user);
        self->sent.fetch_add(1);
        SendMessageW(self->window, kFound, 0, 0);
        self->answered.fetch_add(1);
    }

    WindowHandOver()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestrelSearchHandOver";
        RegisterClassW(&wc); // a second object finds the class registered
        window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                 nullptr);
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~WindowHandOver()
    {
        if (window)
            DestroyWindow(window);
    }
};

TEST(WineDiscovery, EndingASearchAnswersMessagesItsCallbackSends)
{
    const struct {
        Ending ending;
        const char* name;
    } cases[] = {
        {Ending::kStopFindDevice, "JxLPRClient_StopFindDevice"},
        {Ending::kCleanup, "JxLPRClient_Cleanup"},
        {Ending::kStopFindDeviceInHandler, "JxLPRClient_StopFindDevice in the handler of the callback's message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(JxLPRClient_Setup(), 1);
        const int base = kplat::LiveWorkerThreads();
        WindowHandOver handOver;
        ASSERT_NE(handOver.window, nullptr);
        handOver.stopInHandler = c.ending == Ending::kStopFindDeviceInHandler;
        const LPR_FIND_HANDLE handle = JxLPRClient_StartFindDevice(&WindowHandOver::Callback, &handOver);
        ASSERT_NE(handle, 0);
        handOver.handle = handle;
        // The program is busy (it handles no messages) until a callback waits
        // in SendMessage for it.
        ASSERT_TRUE(WaitUntil(10000, [&] { return handOver.sent.load() > 0; })) << "no camera found";
        const int pending = handOver.sent.load();
        EXPECT_EQ(handOver.handled.load(), 0);

        testsupport::Watchdog watchdog(c.name, std::chrono::seconds(60));
        switch (c.ending) {
        case Ending::kStopFindDevice:
            EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 1);
            break;
        case Ending::kCleanup:
            JxLPRClient_Cleanup();
            break;
        case Ending::kStopFindDeviceInHandler:
            // The program turns to its messages: the waiting one reaches the
            // handler, which stops the search.
            while (handOver.stopResult.load() == -1) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            }
            EXPECT_EQ(handOver.stopResult.load(), 1);
            break;
        }
        watchdog.Disarm();

        EXPECT_EQ(kplat::LiveWorkerThreads(), base) << "threads of the search still run";
        EXPECT_GE(handOver.handled.load(), pending) << "the callback's message was handled";
        EXPECT_EQ(handOver.answered.load(), handOver.sent.load()) << "every SendMessage returned";
        EXPECT_EQ(handOver.handlerThread.load(), GetCurrentThreadId()) << "by the window's own thread";
        EXPECT_EQ(JxLPRClient_StopFindDevice(handle), 0) << "the handle is freed";
        JxLPRClient_Cleanup();
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: discovery_wine_main CAMERAS capture|udp\n");
        return 2;
    }
    g_cameras = std::atoi(argv[1]);
    g_path = argv[2];
    return RUN_ALL_TESTS();
}
