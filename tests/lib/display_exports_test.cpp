// The video and display functions on connections with and without a display,
// against the simulated camera (the trigger loop that attaching a window and
// the static loop read).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "display/Display.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

namespace {

using camtest::CameraUnderTest;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;
using simcam::Channel;

constexpr const char* kCameraAddress = "127.0.79.1";
// Command code of the trigger-loop read. SetUp gives the camera a record to answer it with, and
// LoopReads counts the requests that carry it.
constexpr uint32_t kCmdGetTriggerLoop = 0x7002;

// Gives a different non-null HWND for each n without creating a real window. The tests only
// compare these values with what the connection stores.
HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0000u) + n); }

// The four empty callbacks exist only for their addresses, which the tests compare with the
// function pointers the connection stores.
void JXLPR_CALL DrawnCallback(void*, const LPR_IMAGE*) {}
void JXLPR_CALL BmpCallback(void*, const LPR_BMP_FRAME*) {}
void JXLPR_CALL SdkDraw(LPR_HANDLE, void*, LPR_DRAW_OVERLAY*) {}
void JXLPR_CALL UserDraw(LPR_HANDLE, HDC, RECT, void*) {}

// The camera of the suite, listening until the suite ends.
std::unique_ptr<CameraUnderTest> StartedCamera()
{
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros only work in functions
    // returning void. A camera that failed to start is still returned, and SetUp's assertion on
    // running() then stops every test.
    simcam::SimConfig config;
    config.address = kCameraAddress;
    auto started = std::make_unique<CameraUnderTest>(config);
    std::string error;
    EXPECT_TRUE(started->Start(&error)) << error;
    return started;
}

// The suite shares one simulated camera. Each test gets two fresh connections to it, registered in
// HandleTable: m_video has the stream objects and so a display, and m_plain has none.
class DisplayExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_camera = StartedCamera(); }
    static void TearDownTestSuite() { s_camera.reset(); }

    void SetUp() override
    {
        // Also catches a test that stopped the camera and failed to start it again, since the
        // camera outlives each test.
        ASSERT_TRUE(s_camera && s_camera->running());
        // Reset clears whatever an earlier test configured. The loop read is then answered with
        // record 0, unless a test sets another record, as StaticLoopIsReadAndKept does.
        camera().Reset();
        camera().SetRecord(kCmdGetTriggerLoop, testsupport::TriggerLoopRecord(0));
        // A connection with the video objects (not started) and one without.
        m_video = std::make_shared<NET_AVPlayer>(kCameraAddress, LPR_RTSP_PORT_MAIN);
        // CreateStreamObjects is what gives m_video its m_pDisplay. The display() helper
        // dereferences it, so it is only valid for m_video.
        ASSERT_EQ(m_video->CreateStreamObjects(), 1);
        m_plain = std::make_shared<NET_AVPlayer>(kCameraAddress, LPR_RTSP_PORT_MAIN);
        // The exported functions take these handles, not the objects. Handle 0 stands for an
        // unknown connection throughout the tests.
        m_videoHandle = HandleTable::Instance().Insert(m_video);
        m_plainHandle = HandleTable::Instance().Insert(m_plain);
        // Requests made while building the connections are dropped, so every LoopReads count
        // starts from zero.
        camera().ClearRequests();
    }

    void TearDown() override
    {
        HandleTable::Instance().Remove<NET_AVPlayer>(m_videoHandle);
        HandleTable::Instance().Remove<NET_AVPlayer>(m_plainHandle);
    }

    static CameraUnderTest& camera() { return *s_camera; }
    // Counts only command-channel requests for the loop read since the last ClearRequests.
    // Requests for other commands are ignored.
    size_t LoopReads() const
    {
        size_t n = 0;
        for (const simcam::Request& r : camera().Requests(Channel::kCommand))
            n += r.command == kCmdGetTriggerLoop ? 1 : 0;
        return n;
    }
    jxlpr::CDisplay& display() { return *m_video->m_pDisplay; }

    static std::unique_ptr<CameraUnderTest> s_camera;
    std::shared_ptr<NET_AVPlayer> m_video;
    std::shared_ptr<NET_AVPlayer> m_plain;
    LPR_HANDLE m_videoHandle = 0;
    LPR_HANDLE m_plainHandle = 0;
};

std::unique_ptr<CameraUnderTest> DisplayExports::s_camera;

TEST_F(DisplayExports, AttachingAWindowReadsTheLoop)
{
    using AttachFn = int(JXLPR_CALL*)(LPR_HANDLE, HWND);
    // All four functions take (handle, window), so one table lets the same checks run on each of
    // them.
    const struct {
        const char* name;
        AttachFn attach;
    } functions[] = {
        {"JxLPRClient_StartRealPlay", JxLPRClient_StartRealPlay},
        {"JxLPRClient_StartFaceRealPlay", JxLPRClient_StartFaceRealPlay},
        {"JxLPRClient_StartRobotRealPlay", JxLPRClient_StartRobotRealPlay},
        {"JxLPRClient_SetDisPlayWnd", JxLPRClient_SetDisPlayWnd},
    };
    // Each function gets a window the connection does not hold yet. Otherwise its first attach
    // would repeat the previous function's window and return 0 instead of 1.
    uintptr_t n = 1;
    for (const auto& f : functions) {
        camera().ClearRequests();
        const HWND window = Window(n++);
        // A new window is stored in m_hPlayWnd, the call returns 1, and the loop is read once.
        EXPECT_EQ(f.attach(m_videoHandle, window), 1) << f.name;
        EXPECT_EQ(m_video->m_hPlayWnd, window) << f.name;
        EXPECT_EQ(LoopReads(), 1u) << f.name;
        // The same window again: nothing changes, the loop is read again.
        EXPECT_EQ(f.attach(m_videoHandle, window), 0) << f.name;
        EXPECT_EQ(LoopReads(), 2u) << f.name;
        // No display, no handle: 0 without any request.
        camera().ClearRequests();
        // Neither a connection without a display nor handle 0 stores the window or sends any
        // request.
        EXPECT_EQ(f.attach(m_plainHandle, window), 0) << f.name;
        EXPECT_EQ(f.attach(0, window), 0) << f.name;
        EXPECT_EQ(LoopReads(), 0u) << f.name;
        EXPECT_EQ(m_plain->m_hPlayWnd, nullptr) << f.name;
    }
    // Detaching clears the window and returns 1 only while a window is set. A second call, or a
    // call on the plain connection, returns 0.
    EXPECT_EQ(JxLPRClient_StopFaceRealPlay(m_videoHandle), 1);
    EXPECT_EQ(m_video->m_hPlayWnd, nullptr);
    EXPECT_EQ(JxLPRClient_StopFaceRealPlay(m_videoHandle), 0);
    EXPECT_EQ(JxLPRClient_StopFaceRealPlay(m_plainHandle), 0);

    // A camera that does not answer the loop read: the window is attached all
    // the same.
    camera().Stop();
    // With the camera stopped the loop read gets no answer, yet the call still returns 1 and
    // stores the window.
    EXPECT_EQ(JxLPRClient_StartRealPlay(m_videoHandle, Window(99)), 1);
    EXPECT_EQ(m_video->m_hPlayWnd, Window(99));
    std::string error;
    // The camera is shared by the whole suite, so it must be running again for the tests that
    // follow.
    ASSERT_TRUE(camera().Start(&error)) << error;
}

TEST_F(DisplayExports, DrawingCallbacksGoThroughTheDisplay)
{
    // Its address is the user pointer; the test only compares it with m_pSDKDrawUser.
    int user = 0;
    // Without a window the display refuses them.
    EXPECT_EQ(JxLPRClient_SetDrawFunCallBack(m_videoHandle, UserDraw, 0), 0);
    EXPECT_EQ(JxLPRClient_SetSDKDrawFunCallBack_NEW(m_videoHandle, SdkDraw, &user), 0);
    EXPECT_EQ(m_video->m_pfnDrawFun, nullptr);

    // Asserted, because every check below depends on the connection having a window.
    ASSERT_EQ(JxLPRClient_SetDisPlayWnd(m_videoHandle, Window(1)), 1);
    EXPECT_EQ(JxLPRClient_SetDrawFunCallBack(m_videoHandle, UserDraw, 0), 1);
    EXPECT_EQ(JxLPRClient_SetSDKDrawFunCallBack_NEW(m_videoHandle, SdkDraw, &user), 1);
    EXPECT_EQ(m_video->m_pfnDrawFun, UserDraw);
    EXPECT_EQ(m_video->m_pfnSDKDrawFun, SdkDraw);
    EXPECT_EQ(m_video->m_pSDKDrawUser, &user);
    // A null SDK callback is accepted (returns 1) and clears the stored one.
    EXPECT_EQ(JxLPRClient_SetSDKDrawFunCallBack_NEW(m_videoHandle, nullptr, nullptr), 1);
    EXPECT_EQ(m_video->m_pfnSDKDrawFun, nullptr);

    EXPECT_EQ(JxLPRClient_SetDrawFunCallBack(m_plainHandle, UserDraw, 0), 0);
    EXPECT_EQ(JxLPRClient_SetSDKDrawFunCallBack_NEW(m_plainHandle, SdkDraw, &user), 0);
    EXPECT_EQ(JxLPRClient_SetDrawFunCallBack(0, UserDraw, 0), 0);

    // The per-frame callbacks are stored only for a connection with display.
    JxLPRClient_DrawVLoopsCallback(m_videoHandle, DrawnCallback);
    JxLPRClient_BMP(m_videoHandle, BmpCallback);
    EXPECT_EQ(m_video->m_pfnDrawVLoops, DrawnCallback);
    EXPECT_EQ(m_video->m_pfnBMP, BmpCallback);
    JxLPRClient_DrawVLoopsCallback(m_plainHandle, DrawnCallback);
    JxLPRClient_BMP(m_plainHandle, BmpCallback);
    EXPECT_EQ(m_plain->m_pfnDrawVLoops, nullptr);
    EXPECT_EQ(m_plain->m_pfnBMP, nullptr);
    // Handle 0 leaves nothing to inspect here; these calls only have to return.
    JxLPRClient_DrawVLoopsCallback(0, DrawnCallback);
    JxLPRClient_BMP(0, BmpCallback);
}

TEST_F(DisplayExports, StaticLoopIsReadAndKept)
{
    // Record 1 instead of SetUp's record 0. The corners checked below are the ones that record
    // carries.
    camera().SetRecord(kCmdGetTriggerLoop, testsupport::TriggerLoopRecord(1));
    // Switching the loop on reads it once, stores its corners and sets m_nShowLoops to 1.
    EXPECT_EQ(JxLPRClient_ShowStaticVLoops(m_videoHandle, 1), 1);
    EXPECT_EQ(LoopReads(), 1u);
    EXPECT_EQ(m_video->m_nShowLoops.load(), 1);
    const int32_t x[4] = {100, 900, 900, 100};
    const int32_t y[4] = {275, 275, 725, 725};
    int32_t keptX[4], keptY[4];
    m_video->GetLoopCorners(keptX, keptY);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(keptX[i], x[i]) << i;
        EXPECT_EQ(keptY[i], y[i]) << i;
    }
    // Switching off clears the flag and returns 1.
    EXPECT_EQ(JxLPRClient_ShowStaticVLoops(m_videoHandle, 0), 1);
    EXPECT_EQ(m_video->m_nShowLoops, 0);

    // Five attempts in a row, then 0 with the flag unchanged.
    simcam::Fault fault;
    fault.kind = simcam::FaultKind::kWrongCommand;
    fault.close_after = true;
    // Each loop read is answered with the wrong command and the link is then closed, so every
    // attempt fails.
    camera().SetFault(Channel::kCommand, kCmdGetTriggerLoop, fault);
    camera().ClearRequests();
    EXPECT_EQ(JxLPRClient_ShowStaticVLoops(m_videoHandle, 1), 0);
    EXPECT_EQ(LoopReads(), 5u);
    EXPECT_EQ(m_video->m_nShowLoops, 0);

    camera().ClearRequests();
    EXPECT_EQ(JxLPRClient_ShowStaticVLoops(m_plainHandle, 1), 0);
    EXPECT_EQ(JxLPRClient_ShowStaticVLoops(0, 1), 0);
    EXPECT_EQ(LoopReads(), 0u);
}

TEST_F(DisplayExports, RateThinningAndPictureSize)
{
    // GetRealFR returns this stored value unchanged; only handle 0 gives 0.
    m_video->m_nRealFrameRate = 17;
    EXPECT_EQ(JxLPRClient_GetRealFR(m_videoHandle), 17);
    EXPECT_EQ(JxLPRClient_GetRealFR(0), 0);

    // Traced from the cases: 3 and 6 are used as the divisor, while 0, 1 and 7 give divisor 1. The
    // call returns 1 in every case, including those that fall back.
    const struct {
        int n;
        int divisor;
    } cases[] = {{3, 3}, {6, 6}, {0, 1}, {7, 1}, {1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(JxLPRClient_DisplayFrameRate(m_videoHandle, c.n), 1) << c.n;
        EXPECT_EQ(display().DisplayDivisor(), c.divisor) << c.n;
    }
    EXPECT_EQ(JxLPRClient_DisplayFrameRate(m_plainHandle, 2), 0);
    EXPECT_EQ(JxLPRClient_DisplayFrameRate(0, 2), 0);

    // SetIMGPixel needs no display, so it works on m_plain and stores the value pointed to. A null
    // pointer or handle 0 returns 0.
    const int large = 1;
    EXPECT_EQ(JxLPRClient_SetIMGPixel(m_plainHandle, &large), 1);
    EXPECT_EQ(m_plain->m_nImgPixel, 1);
    EXPECT_EQ(JxLPRClient_SetIMGPixel(m_plainHandle, nullptr), 0);
    EXPECT_EQ(JxLPRClient_SetIMGPixel(0, &large), 0);
    // None of these rate or picture-size calls talks to the camera.
    EXPECT_TRUE(camera().Requests(Channel::kCommand).empty());
}

TEST_F(DisplayExports, SnapshotRequests)
{
    // The scratch folder path ends in the platform separator, so its last character gives sep.
    const std::string dir = testsupport::MakeScratchDir("snapshot-export");
    const char sep = dir.back();
    // A null or empty path, a connection without a display, and handle 0 each return 0 without
    // leaving a request pending.
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(m_videoHandle, nullptr, 85), 0);
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(m_videoHandle, "", 85), 0);
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(m_plainHandle, (dir + "a.jpg").c_str(), 85), 0);
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(0, (dir + "a.jpg").c_str(), 85), 0);
    EXPECT_FALSE(display().SnapshotPending());

    // The display is not playing: the request stays pending.
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(m_videoHandle, (dir + "d1" + sep + "a.jpg").c_str(), 85), 1);
    EXPECT_TRUE(display().SnapshotPending());
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(m_videoHandle, (dir + "b.jpg").c_str(), 85), 0);
}

} // namespace
