// JxLPRClient_Stop on a thread that owns a window, while the connection's
// plate callback SendMessage()s to that window: the stop keeps handling the
// sent messages while it waits for the connection's threads, so the callback
// completes and the stop returns instead of both waiting for each other.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "platform/Sync.h"

namespace {

using camtest::CameraUnderTest;

constexpr UINT kResultMessage = WM_APP + 7;
constexpr int kResultsBeforeStop = 5;

struct Shared {
    HWND window = nullptr;
    kplat::Event stopping{true, false};  // set by the window thread right before its stop
    std::atomic<bool> inStop{false};
    std::atomic<int> callbacks{0};
    std::atomic<int> handled{0};
    std::atomic<int> handledDuringStop{0};
};
Shared* g_shared = nullptr;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kResultMessage) {
        g_shared->handled.fetch_add(1);
        if (g_shared->inStop.load())
            g_shared->handledDuringStop.fetch_add(1);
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
    ASSERT_EQ(JxLPRClient_Setup(), 1);
    simcam::SimConfig config;
    config.address = peer::NextAddress();
    config.accounts = {{"admin", "admin", std::nullopt}};
    CameraUnderTest camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    Shared shared;
    g_shared = &shared;
    const int handle =
        JxLPRClient_OpenEx_Type(config.address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin", LPR_OPEN_NO_VIDEO);
    ASSERT_GT(handle, 0);

    std::atomic<bool> windowReady{false};
    std::atomic<bool> stopDone{false};
    std::atomic<int> stopResult{-1};
    std::thread windowThread([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KestrelStopTestWindow";
        RegisterClassA(&wc);
        // A message-only window: owned by this thread like any other, and it
        // needs no display.
        shared.window =
            CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        windowReady = shared.window != nullptr;
        // Run a message loop until the push channel's thread holds a result,
        // then stop while results stream.
        const DWORD since = GetTickCount();
        while (shared.callbacks.load() < kResultsBeforeStop && GetTickCount() - since < 15000) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(10);
        }
        shared.inStop = true;
        shared.stopping.Set();
        stopResult = JxLPRClient_Stop(handle);
        shared.inStop = false;
        stopDone = true;
        DestroyWindow(shared.window);
    });
    const DWORD start = GetTickCount();
    while (!windowReady.load() && GetTickCount() - start < 5000)
        Sleep(10);
    ASSERT_TRUE(windowReady.load());

    ASSERT_EQ(JxLPRClient_SetPlateInfoCallBack(handle, OnPlate, nullptr, 0), 1);
    ASSERT_TRUE(camera.WaitForPushSessions(1, 10000));
    // Results stream until the stop has returned.
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        while (feeding.load()) {
            camera.Push(0, PlateResult());
            Sleep(20);
        }
    });

    // A hang cannot be recovered from: fail the run rather than wait for ever.
    const DWORD begin = GetTickCount();
    while (!stopDone.load() && GetTickCount() - begin < 30000)
        Sleep(20);
    if (!stopDone.load()) {
        std::fprintf(stderr, "JxLPRClient_Stop on the window thread hangs\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    feeding = false;
    feeder.join();
    windowThread.join();
    EXPECT_EQ(stopResult.load(), 1);
    EXPECT_GE(shared.handledDuringStop.load(), 1) << "a result was sent to the window while it stopped";
    g_shared = nullptr;
}

} // namespace

#endif // _WIN32
