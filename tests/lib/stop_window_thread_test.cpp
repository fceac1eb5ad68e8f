// JxLPRClient_Stop on a thread that owns a window, while the connection's
// plate callback SendMessage()s to that window: the stop keeps handling the
// sent messages while it waits for the connection's threads, so the callback
// completes and the stop returns instead of both waiting for each other. Made
// by the window's handler of such a message, the stop first lets the sender
// go on, as the sender's thread is one of those it waits for.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "Watchdog.h"
#include "platform/Sync.h"

namespace {

using camtest::CameraUnderTest;

constexpr UINT kResultMessage = WM_APP + 7;
constexpr int kResultsBeforeStop = 5;

struct Shared {
    HWND window = nullptr;
    int handle = 0;
    bool stopInHandler = false;          // the stop is made by the handler of a sent result
    kplat::Event stopping{true, false};  // set by the window thread right before its stop
    std::atomic<bool> inStop{false};
    std::atomic<int> callbacks{0};
    std::atomic<int> handled{0};
    std::atomic<int> handledDuringStop{0};
    std::atomic<int> stopResult{-1};
    std::atomic<bool> stopDone{false};
};
Shared* g_shared = nullptr;

void StopConnection()
{
    g_shared->inStop = true;
    g_shared->stopResult = JxLPRClient_Stop(g_shared->handle);
    g_shared->stopDone = true;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kResultMessage) {
        g_shared->handled.fetch_add(1);
        if (g_shared->inStop.load())
            g_shared->handledDuringStop.fetch_add(1);
        // Results sent meanwhile come here too, inside the stop: one stop.
        else if (g_shared->stopInHandler)
            StopConnection();
        return 1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// On the push channel's thread: once the window thread is about to stop the
// connection, every result is sent (not posted) to its window.
void JXLPR_CALL OnPlate(LPR_HANDLE, void*, const LPR_PLATE_RESULT*, const LPR_IMAGE*, const LPR_IMAGE*,
                        const LPR_IMAGE*)
{
    // The fifth result waits until the window thread is inside its stop, so
    // the message is sent while the stop waits for this very thread.
    const int n = g_shared->callbacks.fetch_add(1) + 1;
    if (n == kResultsBeforeStop)
        g_shared->stopping.Wait(20000);
    if (g_shared->stopping.Wait(0))
        SendMessageA(g_shared->window, kResultMessage, 0, 0);
}

// An 80-byte plate-result head without a picture.
simcam::Bytes PlateResult()
{
    simcam::Bytes head(80, 0);
    head[0] = 1; // virtual loop: a recognised plate
    std::memcpy(&head[4], "A12345", 6);
    head[76] = 1; // valid
    return head;
}

TEST(StopOnWindowThread, ACallbackSendingToTheWindowDoesNotHangTheStop)
{
    for (const bool stopInHandler : {false, true}) {
        const char* const row = stopInHandler ? "JxLPRClient_Stop in the handler of a sent result"
                                              : "JxLPRClient_Stop while results are sent";
        SCOPED_TRACE(row);
        ASSERT_EQ(JxLPRClient_Setup(), 1);
        simcam::SimConfig config;
        config.address = peer::NextAddress();
        config.accounts = {{"admin", "admin", std::nullopt}};
        CameraUnderTest camera(config);
        std::string error;
        ASSERT_TRUE(camera.Start(&error)) << error;

        Shared shared;
        g_shared = &shared;
        shared.stopInHandler = stopInHandler;
        if (stopInHandler)
            shared.stopping.Set(); // every result is sent, the first one stops
        shared.handle = JxLPRClient_OpenEx_Type(config.address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin",
                                                LPR_OPEN_NO_VIDEO);
        ASSERT_GT(shared.handle, 0);

        std::atomic<bool> windowReady{false};
        std::thread windowThread([&] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = WindowProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "KestrelStopTestWindow";
            RegisterClassA(&wc);
            // A message-only window: owned by this thread like any other, and
            // it needs no display.
            shared.window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            wc.hInstance, nullptr);
            windowReady = shared.window != nullptr;
            // Run a message loop until the push channel's thread holds a
            // result, then stop while results stream; or until the handler of
            // a result has stopped.
            while (stopInHandler ? !shared.stopDone.load() : shared.callbacks.load() < kResultsBeforeStop) {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&msg);
                Sleep(10);
            }
            if (!stopInHandler) {
                shared.stopping.Set();
                StopConnection();
            }
            DestroyWindow(shared.window);
        });
        ASSERT_TRUE(testsupport::WaitFor([&] { return windowReady.load(); }));

        ASSERT_EQ(JxLPRClient_SetPlateInfoCallBack(shared.handle, OnPlate, nullptr, 0), 1);
        ASSERT_TRUE(camera.WaitForPushSessions(1, 10000));
        // Results stream until the stop has returned.
        std::atomic<bool> feeding{true};
        std::thread feeder([&] {
            while (feeding.load()) {
                camera.Push(0, PlateResult());
                Sleep(20);
            }
        });

        {
            testsupport::Watchdog watchdog(row, std::chrono::seconds(60));
            windowThread.join();
        }
        feeding = false;
        feeder.join();
        EXPECT_EQ(shared.stopResult.load(), 1);
        if (!stopInHandler)
            EXPECT_GE(shared.handledDuringStop.load(), 1) << "a result was sent to the window while it stopped";
        g_shared = nullptr;
    }
}

} // namespace

#endif // _WIN32
