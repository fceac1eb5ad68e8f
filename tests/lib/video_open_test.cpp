// Connections with video against the simulated camera's RTSP ports: the open
// and its wait for the stream, video added to and stopped on an open
// connection (also one opened without video), stopping in every phase of the
// stream, set-ups that fail, hostile streams, the display's settings across
// re-opens, and callbacks that stop or reopen their own connection's video.
// Natively the camera runs in-process; under Wine it is the simcam program of
// the fixture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "SelfVideoCall.h"
#include "TestSupport.h"
#include "display/Display.h"
#include "platform/Sync.h"
#include "session/DeferredWork.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "video/AVSource.h"
#include "video/BufferConduit.h"
#include "video/RtspSession.h"

using camtest::CameraUnderTest;
using jxlpr::CDisplay;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;

namespace {

using testsupport::WaitFor;

// What "promptly" means for a stop: far below the 5 s receive time-out and
// the 50 s stream wait that a stop must not sit out.
constexpr uint32_t kPromptMs = 3000;

uint32_t ElapsedMs(const std::function<void()>& f)
{
    const uint32_t start = kplat::TickCount();
    f();
    return kplat::TickCount() - start;
}

class Messages {
public:
    static void JXLPR_CALL On(LPR_HANDLE, int message, void*, int, void* user)
    {
        auto* self = static_cast<Messages*>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_messages.push_back(message);
    }
    std::vector<int> All()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
    }
    int Count(int message)
    {
        int n = 0;
        for (int m : All())
            n += m == message ? 1 : 0;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_messages;
};

std::shared_ptr<NET_AVPlayer> ConnectionOf(int handle) { return HandleTable::Instance().Find<NET_AVPlayer>(handle); }

// The display decodes only into a window. No real window has this handle: the
// renderer draws nothing, the pictures are decoded all the same.
HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0020u)); }

// Opens with video and attaches the test window; the handle or 0.
int OpenWithVideo(const char* ip, int port = LPR_RTSP_PORT_MAIN)
{
    const int handle = JxLPRClient_OpenEx(ip, port, "admin", "admin");
    if (handle > 0) {
        EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
    }
    return handle;
}

// Pictures the connection's display has decoded so far; -1 without display.
int DecodedPictures(int handle)
{
    int pictures = -1;
    if (std::shared_ptr<NET_AVPlayer> c = ConnectionOf(handle))
        c->WithDisplay([&](CDisplay& display) { pictures = display.FrameCounter() - 1; });
    return pictures;
}

// True once `more` pictures beyond those decoded now have been decoded.
bool DecodesMore(int handle, int more, uint32_t ms = testsupport::kEventDeadlineMs)
{
    const int now = DecodedPictures(handle);
    return now >= 0 && WaitFor([&] { return DecodedPictures(handle) >= now + more; }, ms);
}

// A started camera on an address of its own with the RTSP behaviour given.
struct VideoCamera {
    simcam::SimConfig config;
    std::unique_ptr<CameraUnderTest> camera;

    explicit VideoCamera(const simcam::RtspBehaviour& behaviour = simcam::RtspBehaviour())
    {
        config.address = peer::NextAddress();
        camera = std::make_unique<CameraUnderTest>(config);
        std::string error;
        EXPECT_TRUE(camera->Start(&error)) << error;
        camera->SetRtspBehaviour(behaviour);
    }
    ~VideoCamera() { camera->Stop(); }
    const char* ip() const { return config.address.c_str(); }
    CameraUnderTest* operator->() { return camera.get(); }

    std::vector<std::string> RtspRequests()
    {
        std::vector<std::string> texts;
        for (const simcam::Request& r : camera->Requests(simcam::Channel::kRtsp))
            texts.emplace_back(r.body.begin(), r.body.end());
        return texts;
    }
    std::vector<std::string> RtspMethods()
    {
        std::vector<std::string> methods;
        for (const std::string& text : RtspRequests())
            methods.push_back(text.substr(0, text.find(' ')));
        return methods;
    }
    size_t Plays()
    {
        size_t n = 0;
        for (const std::string& m : RtspMethods())
            n += m == "PLAY" ? 1 : 0;
        return n;
    }
    // Closes the playing stream and waits until the client plays it again.
    // (The count of playing sessions may never be seen at zero: the client
    // can be back before the old session has gone.)
    bool DropAndWaitForReplay()
    {
        const size_t before = Plays();
        camera->DropRtspSessions();
        return WaitFor([&] { return Plays() > before; }) && camera->WaitForRtspSessions(1, testsupport::kEventDeadlineMs);
    }
};

constexpr uint32_t kCmdGetTriggerLoop = 0x7002;

// The second-line flag of the renderer the connection's display draws with
// (-1 without renderer or display).
int RendererDrawDouble(int handle)
{
    int flag = -1;
    if (std::shared_ptr<NET_AVPlayer> c = ConnectionOf(handle))
        c->WithDisplay([&](CDisplay& display) { flag = display.RendererDrawDouble(); });
    return flag;
}

bool HasMethod(const std::vector<std::string>& methods, const std::string& method)
{
    for (const std::string& m : methods) {
        if (m == method)
            return true;
    }
    return false;
}

class VideoOpen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(JxLPRClient_Setup(), 1); }
};

TEST_F(VideoOpen, OpenExPlaysDecodesAndStopvideoStreamStopsIt)
{
    for (int port : {LPR_RTSP_PORT_MAIN, LPR_RTSP_PORT_SUB}) {
        SCOPED_TRACE(port);
        VideoCamera camera;
        const int handle = OpenWithVideo(camera.ip(), port);
        ASSERT_GT(handle, 0);
        std::shared_ptr<NET_AVPlayer> c = ConnectionOf(handle);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->m_nStreamState.load(), 0);
        EXPECT_TRUE(c->IsStreamOpen());
        EXPECT_EQ(c->m_nPayloadType, 96);
        EXPECT_EQ(c->m_nVideoWidth, 640);
        EXPECT_EQ(c->m_nVideoHeight, 360);
        EXPECT_EQ(c->m_nFrameRate, 25);
        EXPECT_TRUE(DecodesMore(handle, 10));
        EXPECT_EQ(c->m_nDecodedWidth, 640);
        EXPECT_EQ(c->m_nDecodedHeight, 360);

        // The set-up as the camera saw it: a digest challenge answered with
        // the login's credentials, the stream's own URL and track.
        const std::string url = "rtsp://" + camera.config.address + ":" + std::to_string(port) + "/h264";
        std::vector<std::string> requests = camera.RtspRequests();
        ASSERT_GE(requests.size(), 5u);
        EXPECT_EQ(camera.RtspMethods(), (std::vector<std::string>{"OPTIONS", "DESCRIBE", "DESCRIBE", "SETUP", "PLAY"}));
        EXPECT_EQ(requests[0].compare(0, 9 + url.size(), "OPTIONS " + url + " "), 0) << requests[0];
        EXPECT_NE(requests[2].find("Authorization: Digest username=\"admin\""), std::string::npos) << requests[2];
        EXPECT_NE(requests[3].find(url + "/track1 "), std::string::npos) << requests[3];
        EXPECT_NE(requests[3].find("interleaved=0-1"), std::string::npos) << requests[3];
        EXPECT_TRUE(camera->WaitForRtspSessions(1, testsupport::kEventDeadlineMs));
        // Sender reports (one a second) are answered.
        EXPECT_TRUE(WaitFor([&] { return camera->RtcpPacketsReceived() > 0; }));

        // A snapshot of the playing stream.
        const std::string dir = testsupport::MakeScratchDir("video_open_" + std::to_string(port));
        const std::string jpeg = dir + "snap.jpg";
        EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(handle, jpeg.c_str(), 80), 1);
        EXPECT_TRUE(WaitFor([&] { return testsupport::FileSize(jpeg) > 0; }));
        EXPECT_EQ(testsupport::ReadFile(jpeg).compare(0, 2, "\xFF\xD8"), 0);

        // The connection was opened with video: stopping the video stops it.
        EXPECT_EQ(JxLPRClient_StopvideoStream(handle), 1);
        EXPECT_FALSE(c->IsStreamOpen());
        EXPECT_EQ(c->m_hPlayWnd, nullptr); // the window is detached
        // The TEARDOWN went before the stop returned, ahead of the end of the
        // connection: the camera has recorded it once its session is gone.
        EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
        EXPECT_TRUE(HasMethod(camera.RtspMethods(), "TEARDOWN"));
        const int decoded = DecodedPictures(handle);
        kplat::SleepMs(300);
        EXPECT_EQ(DecodedPictures(handle), decoded);

        // Video again on the same connection, then the connection ends.
        EXPECT_EQ(JxLPRClient_OpenvideoStream(handle), 1);
        EXPECT_TRUE(c->IsStreamOpen());
        EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
        EXPECT_TRUE(DecodesMore(handle, 10));
        c.reset();
        EXPECT_EQ(JxLPRClient_Stop(handle), 1);
        EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
        EXPECT_TRUE(camera->WaitForLoginSessions(0, testsupport::kEventDeadlineMs));
    }
}

TEST_F(VideoOpen, VideoAddedToADeviceConnection)
{
    VideoCamera camera;
    const int handle = JxLPRClient_ConnectDevice(camera.ip(), LPR_RTSP_PORT_MAIN, 0, "admin");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(DecodedPictures(handle), -1); // no video objects yet
    Messages messages;
    ASSERT_EQ(JxLPRClient_SetMsgCallBack(handle, &Messages::On, &messages), 1);

    EXPECT_EQ(JxLPRClient_OpenvideoStream(handle), 1);
    EXPECT_TRUE(messages.All().empty()); // no messages while the stream opens
    EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
    EXPECT_TRUE(DecodesMore(handle, 5));
    const size_t requests = camera.RtspRequests().size();
    EXPECT_EQ(JxLPRClient_OpenDeviceVideoStream(handle), 1); // already open: nothing happens
    EXPECT_EQ(camera.RtspRequests().size(), requests);

    // The message callback is back: a lost stream is reported and played again.
    camera->DropRtspSessions();
    EXPECT_TRUE(WaitFor([&] { return messages.Count(NET_MSG_CONNECTED) == 1; }));
    EXPECT_EQ(messages.All(), (std::vector<int>{NET_MSG_CONNECTING, NET_MSG_CONNECTED}));
    EXPECT_TRUE(DecodesMore(handle, 5));

    EXPECT_EQ(JxLPRClient_StopvideoRobotStream(handle), 1);
    EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
    EXPECT_EQ(JxLPRClient_StopvideoRobotStream(handle), 1); // nothing opened: 1, no change
    EXPECT_EQ(JxLPRClient_OpenvideoRobotStream(handle), 1);
    EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
    EXPECT_TRUE(DecodesMore(handle, 5));
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
    EXPECT_EQ(JxLPRClient_OpenvideoStream(handle), 0);
    EXPECT_EQ(JxLPRClient_StopvideoStream(handle), 0);
}

TEST_F(VideoOpen, FailedSetUpIsNeverAnOpen)
{
    struct Case {
        const char* name;
        simcam::RtspAuth auth;
        simcam::RtspAccept accept;
        std::function<int(const char*)> open;
    };
    const Case cases[] = {
        {"connections refused", simcam::RtspAuth::kDigest, simcam::RtspAccept::kRefuse,
         [](const char* ip) { return JxLPRClient_OpenEx(ip, LPR_RTSP_PORT_MAIN, "admin", "admin"); }},
        {"challenge without Digest", simcam::RtspAuth::kBasic, simcam::RtspAccept::kAccept,
         [](const char* ip) { return JxLPRClient_OpenEx_Type(ip, LPR_RTSP_PORT_MAIN, "admin", "admin", 0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        simcam::RtspBehaviour behaviour;
        behaviour.auth = k.auth;
        behaviour.accept = k.accept;
        VideoCamera camera(behaviour);
        // The open fails; nothing of the connection stays.
        EXPECT_EQ(k.open(camera.ip()), 0);
        EXPECT_TRUE(camera->WaitForLoginSessions(0, testsupport::kEventDeadlineMs));
        EXPECT_EQ(camera->RtspSessions(), 0);

        // Video on a device connection fails the same way and leaves the
        // connection as it was, with no source trying on behind it.
        const int handle = JxLPRClient_ConnectDevice(camera.ip(), LPR_RTSP_PORT_MAIN, 0, "admin");
        ASSERT_GT(handle, 0);
        EXPECT_EQ(JxLPRClient_OpenvideoStream(handle), 0);
        std::shared_ptr<NET_AVPlayer> c = ConnectionOf(handle);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->IsStreamOpen());
        EXPECT_NE(c->m_nStreamState.load(), 0);
        const size_t requests = camera->Requests().size();
        kplat::SleepMs(1200);
        EXPECT_EQ(camera->Requests().size(), requests);
        char id1 = 1, id2 = 1;
        EXPECT_EQ(JxLPRClient_GetID(handle, &id1, &id2), 1);
        c.reset();
        EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    }
}

TEST_F(VideoOpen, StopIsPromptInEveryPhase)
{
    // Connecting: the camera accepts the RTSP connection and never answers,
    // while another thread waits in JxLPRClient_OpenvideoStream.
    {
        simcam::RtspBehaviour silent;
        silent.accept = simcam::RtspAccept::kSilent;
        VideoCamera camera(silent);
        const int handle = JxLPRClient_ConnectDevice(camera.ip(), LPR_RTSP_PORT_MAIN, 0, "admin");
        ASSERT_GT(handle, 0);
        auto opening = std::async(std::launch::async, [handle] { return JxLPRClient_OpenvideoStream(handle); });
        EXPECT_TRUE(WaitFor([&] { return !camera.RtspRequests().empty(); }));
        EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(JxLPRClient_Stop(handle), 1); }), kPromptMs);
        ASSERT_EQ(opening.wait_for(std::chrono::milliseconds(kPromptMs)), std::future_status::ready);
        EXPECT_EQ(opening.get(), 0);
    }
    // Playing, and reconnecting after the camera went away.
    for (bool reconnecting : {false, true}) {
        SCOPED_TRACE(reconnecting ? "reconnecting" : "playing");
        VideoCamera camera;
        const int handle = OpenWithVideo(camera.ip());
        ASSERT_GT(handle, 0);
        Messages messages;
        ASSERT_EQ(JxLPRClient_SetMsgCallBack(handle, &Messages::On, &messages), 1);
        EXPECT_TRUE(DecodesMore(handle, 5));
        if (reconnecting) {
            simcam::RtspBehaviour refuse;
            refuse.accept = simcam::RtspAccept::kRefuse;
            camera->SetRtspBehaviour(refuse);
            camera->DropRtspSessions();
            EXPECT_TRUE(WaitFor([&] { return messages.Count(NET_MSG_RECONNECTING) >= 2; }));
        }
        EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(JxLPRClient_Stop(handle), 1); }), kPromptMs);
        EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
        // Nothing runs on: no message after the stop.
        const size_t after = messages.All().size();
        kplat::SleepMs(700);
        EXPECT_EQ(messages.All().size(), after);
        if (!reconnecting) {
            EXPECT_TRUE(HasMethod(camera.RtspMethods(), "TEARDOWN"));
        }
    }
    // JxLPRClient_StopvideoStream while the source retries.
    {
        VideoCamera camera;
        const int handle = JxLPRClient_OpenEx(camera.ip(), LPR_RTSP_PORT_MAIN, "admin", "admin");
        ASSERT_GT(handle, 0);
        simcam::RtspBehaviour silent;
        silent.accept = simcam::RtspAccept::kSilent;
        camera->SetRtspBehaviour(silent);
        camera->DropRtspSessions();
        EXPECT_TRUE(WaitFor([&] { return ConnectionOf(handle)->m_nStreamState.load() != 0; }));
        EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(JxLPRClient_StopvideoStream(handle), 1); }), kPromptMs);
        EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    }
}

// A display whose thread cannot start.
class DisplayThatCannotStart : public jxlpr::IVideoDisplay {
public:
    int OpenDecoder() override { return ++opens, 1; }
    int StartDisplay() override { return -1; }
    void StopDisplay() override {}
    void CloseDecoder() override { ++closes; }
    int MaxFrameLength() const override { return 1 << 21; }
    std::atomic<int> opens{0}, closes{0};
};

TEST_F(VideoOpen, SetUpThatFailsAfterPlayIsNeverReportedConnected)
{
    // The camera plays, but the display cannot start: the source ends
    // (state 4, NET_MSG_STREAM_ENDED) without ever reporting the stream as
    // playing, so no open can take it for a connected stream.
    VideoCamera camera;
    NET_AVPlayer connection(camera.ip(), LPR_RTSP_PORT_MAIN);
    std::strcpy(connection.m_szUser, "admin");
    std::strcpy(connection.m_szPassword, "admin");
    Messages messages;
    connection.m_pfnMsg = &Messages::On;
    connection.m_pUser = &messages;
    jxlpr::CRtspSession session(jxlpr::RtspTargetOf(connection));
    jxlpr::CBufferConduit conduit;
    ASSERT_TRUE(conduit.Init(jxlpr::kConduitCapacity, 0, jxlpr::kConduitLowWater, 1));
    DisplayThatCannotStart display;
    jxlpr::CAVSource_RTSP_TCP source(&connection);
    ASSERT_EQ(source.Init(&session, &conduit, &display), 1);
    connection.m_nStreamState = jxlpr::kStreamConnecting;
    ASSERT_TRUE(source.Start());
    EXPECT_TRUE(WaitFor([&] { return connection.m_nStreamState.load() == jxlpr::kStreamEnded; }));
    source.Stop();
    EXPECT_EQ(messages.All(), (std::vector<int>{NET_MSG_CONNECTING, NET_MSG_STREAM_ENDED}));
    EXPECT_EQ(display.opens.load(), 1);
    EXPECT_EQ(display.closes.load(), 1);
}

TEST_F(VideoOpen, HostileStreamsKeepPlaying)
{
    // Replies in pieces of a few bytes, media in the PLAY reply's write.
    simcam::RtspBehaviour hostile;
    hostile.split_replies = true;
    hostile.media_with_play = true;
    VideoCamera camera(hostile);
    const int handle = OpenWithVideo(camera.ip());
    ASSERT_GT(handle, 0);
    Messages messages;
    ASSERT_EQ(JxLPRClient_SetMsgCallBack(handle, &Messages::On, &messages), 1);
    EXPECT_TRUE(DecodesMore(handle, 10));

    // Each item goes into the stream; the stream plays on without a new
    // connection. The access unit over 2 MiB exceeds the display's frame
    // buffer: it is dropped and the pictures resume at the next key picture.
    for (simcam::RtspInjection kind :
         {simcam::RtspInjection::kZeroLength, simcam::RtspInjection::kOversize, simcam::RtspInjection::kBadChannel,
          simcam::RtspInjection::kText, simcam::RtspInjection::kStapA, simcam::RtspInjection::kHugeUnit}) {
        SCOPED_TRACE(simcam::RtspInjectionName(kind));
        EXPECT_EQ(camera->InjectRtsp(kind), 1);
        EXPECT_TRUE(DecodesMore(handle, 25));
    }
    EXPECT_EQ(messages.All(), std::vector<int>{});
    EXPECT_EQ(ConnectionOf(handle)->m_nStreamState.load(), 0);
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
}

TEST_F(VideoOpen, MeasuredFrameRateReplacesTheAnnouncedOne)
{
    // The SDP announces 50 pictures a second; the camera sends its 25. Its
    // stream holds after the first picture: a measurement needs pictures
    // over more than 5 s, so none can replace the announced rate while the
    // stream is held, however long the machine takes to get there.
    simcam::RtspBehaviour announced;
    announced.announced_frame_rate = 50;
    announced.hold_after_units = 1;
    VideoCamera camera(announced);
    const int handle = OpenWithVideo(camera.ip());
    ASSERT_GT(handle, 0);
    std::shared_ptr<NET_AVPlayer> c = ConnectionOf(handle);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->m_nFrameRate, 50);
    // The display starts from the announced rate (the rate is 0 until the
    // display thread runs) ...
    EXPECT_TRUE(WaitFor([&] { return JxLPRClient_GetRealFR(handle) != 0; }));
    EXPECT_EQ(JxLPRClient_GetRealFR(handle), 50);
    // ... until the first measurement over the stream let go.
    announced.hold_after_units = 0;
    camera->SetRtspBehaviour(announced);
    EXPECT_TRUE(WaitFor(
        [&] {
            const int rate = JxLPRClient_GetRealFR(handle);
            return rate >= 22 && rate <= 26;
        },
        20000))
        << JxLPRClient_GetRealFR(handle);
    EXPECT_GT(c->m_nBitRate.load(), 0);
    c.reset();
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
}

// ---- A connection opened without video --------------------------------------

std::atomic<int> g_shownFrames{0};
void JXLPR_CALL CountShownFrames(void*, const LPR_IMAGE* scene)
{
    if (!scene)
        ++g_shownFrames;
}
void JXLPR_CALL IgnoreBmp(void*, const LPR_BMP_FRAME*) {}

TEST_F(VideoOpen, WithoutVideoTheDisplayFunctionsWorkAndVideoFollowsLater)
{
    VideoCamera camera;
    camera->SetRecord(kCmdGetTriggerLoop, testsupport::TriggerLoopRecord(1));
    const int handle = JxLPRClient_OpenEx_Type(camera.ip(), LPR_RTSP_PORT_MAIN, "admin", "admin", LPR_OPEN_NO_VIDEO);
    ASSERT_GT(handle, 0);
    std::shared_ptr<NET_AVPlayer> c = ConnectionOf(handle);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->m_nStreamState.load(), 0);
    EXPECT_FALSE(c->IsStreamOpen());

    // Every display function takes its setting although nothing plays.
    EXPECT_EQ(JxLPRClient_ShowStaticVLoops(handle, 1), 1);
    EXPECT_EQ(c->m_nShowLoops.load(), 1);
    int32_t loopX[4], loopY[4];
    c->GetLoopCorners(loopX, loopY);
    EXPECT_EQ(loopX[1], 900);
    EXPECT_EQ(loopY[2], 725);
    JxLPRClient_DrawVLoopsCallback(handle, CountShownFrames);
    JxLPRClient_BMP(handle, IgnoreBmp);
    EXPECT_EQ(c->m_pfnDrawVLoops.load(), CountShownFrames);
    EXPECT_EQ(c->m_pfnBMP, IgnoreBmp);
    EXPECT_EQ(JxLPRClient_DisplayFrameRate(handle, 2), 1);
    EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
    EXPECT_EQ(c->m_hPlayWnd, TestWindow());
    const std::string dir = testsupport::MakeScratchDir("video_open_novideo");
    const std::string jpeg = dir + "before.jpg";
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(handle, jpeg.c_str(), 80), 1);
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(handle, (dir + "second.jpg").c_str(), 80), 0) << "the first is pending";
    EXPECT_EQ(JxLPRClient_GetRealFR(handle), 0) << "nothing measured yet";
    kplat::SleepMs(300);
    EXPECT_TRUE(camera.RtspRequests().empty()) << "the stream is not started";
    EXPECT_LE(testsupport::FileSize(jpeg), 0);

    // Video added later: the same objects play, with the settings taken
    // before (the snapshot requested earlier is served by the first picture).
    g_shownFrames = 0;
    EXPECT_EQ(JxLPRClient_OpenvideoStream(handle), 1);
    EXPECT_TRUE(c->IsStreamOpen());
    EXPECT_EQ(c->m_hPlayWnd, nullptr) << "the open detaches the window";
    EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
    EXPECT_TRUE(DecodesMore(handle, 10));
    EXPECT_TRUE(WaitFor([&] { return testsupport::FileSize(jpeg) > 0; }));
    EXPECT_EQ(testsupport::ReadFile(jpeg).compare(0, 2, "\xFF\xD8"), 0);
    EXPECT_GT(JxLPRClient_GetRealFR(handle), 0);
    int divisor = 0;
    c->WithDisplay([&](CDisplay& display) { divisor = display.DisplayDivisor(); });
    EXPECT_EQ(divisor, 2);
#ifndef _WIN32
    // Natively the renderer reports each shown picture (under Wine the test
    // window is not a real one, so nothing is shown there).
    EXPECT_TRUE(WaitFor([] { return g_shownFrames.load() > 0; }));
#endif
    c.reset();
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
}

#ifndef _WIN32
// The drawing-loop callback follows each plate result (push channel), also on
// a connection that never played video.
struct PlateAndLoop {
    std::atomic<int> plates{0};
    std::atomic<int> loopsWithScene{0};
};
PlateAndLoop* g_plateAndLoop = nullptr;
void JXLPR_CALL OnPlateResult(LPR_HANDLE, void*, const LPR_PLATE_RESULT*, const LPR_IMAGE*, const LPR_IMAGE*,
                              const LPR_IMAGE*)
{
    ++g_plateAndLoop->plates;
}
void JXLPR_CALL OnLoopAfterPlate(void*, const LPR_IMAGE* scene)
{
    if (scene)
        ++g_plateAndLoop->loopsWithScene;
}

TEST_F(VideoOpen, WithoutVideoTheDrawingLoopCallbackFollowsPlateResults)
{
    simcam::SimConfig config;
    config.address = peer::NextAddress();
    config.device.model = "R9040A";
    config.device.software = "V1.2.0.108";
    CameraUnderTest camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    PlateAndLoop seen;
    g_plateAndLoop = &seen;
    const int handle = JxLPRClient_OpenEx_Type(config.address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin",
                                               LPR_OPEN_NO_VIDEO);
    ASSERT_GT(handle, 0);
    JxLPRClient_DrawVLoopsCallback(handle, OnLoopAfterPlate);
    ASSERT_EQ(JxLPRClient_SetPlateInfoCallBack(handle, OnPlateResult, nullptr, 0), 1);
    ASSERT_TRUE(camera.WaitForPushSessions(1, testsupport::kEventDeadlineMs));
    simcam::PlateResult r;
    r.extended = true;
    simcam::SceneSpec spec;
    spec.width = 640;
    spec.height = 360;
    r.picture = simcam::SceneJpeg(spec);
    ASSERT_TRUE(WaitFor([&] {
        return camera.Push(NET_PUSHMSGID_PLATE_RESULT, simcam::EncodePlateResult(r)) == 1 &&
               WaitFor([&] { return seen.plates.load() > 0; }, 300);
    }));
    EXPECT_TRUE(WaitFor([&] { return seen.loopsWithScene.load() == seen.plates.load(); }, 3000));
    EXPECT_GT(seen.loopsWithScene.load(), 0);
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    g_plateAndLoop = nullptr;
}
#endif

// ---- The display's second loop line ------------------------------------------

TEST_F(VideoOpen, SecondLoopLineSurvivesDecoderReopens)
{
    VideoCamera camera;
    camera->SetRecord(kCmdGetTriggerLoop, testsupport::TriggerLoopRecord(0));
    const int handle = OpenWithVideo(camera.ip()); // attaches the window: second line on
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(DecodesMore(handle, 5));
    EXPECT_EQ(RendererDrawDouble(handle), 1) << "right after the window was attached";

    // A lost stream re-opens the decoder and the renderer.
    EXPECT_TRUE(camera.DropAndWaitForReplay());
    EXPECT_TRUE(DecodesMore(handle, 5));
    EXPECT_EQ(RendererDrawDouble(handle), 1) << "after a reconnection";

    // Another loop switches it off, and that choice is kept as well.
    camera->SetRecord(kCmdGetTriggerLoop, testsupport::TriggerLoopRecord(2));
    EXPECT_EQ(JxLPRClient_SetDisPlayWnd(handle, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0021u))), 1);
    EXPECT_TRUE(camera.DropAndWaitForReplay());
    EXPECT_TRUE(DecodesMore(handle, 5));
    EXPECT_EQ(RendererDrawDouble(handle), 0);

    // Video stopped and opened again, the window attached again.
    camera->SetRecord(kCmdGetTriggerLoop, testsupport::TriggerLoopRecord(0));
    EXPECT_EQ(JxLPRClient_StopvideoStream(handle), 1);
    EXPECT_EQ(JxLPRClient_OpenvideoStream(handle), 1);
    EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
    EXPECT_TRUE(DecodesMore(handle, 5));
    EXPECT_EQ(RendererDrawDouble(handle), 1);
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
}

// ---- Callbacks that stop or reopen their own connection's video ---------------

using selfcall::SelfCall;
using SelfAction = selfcall::Action;
using selfcall::ActOnMessage;
using selfcall::ActOnShownFrame;

TEST_F(VideoOpen, CallbacksStopAndReopenTheirOwnVideo)
{
    struct Case {
        const char* name;
        bool displayThread; // a drawing callback, else the source's message callback
        SelfAction action;
    };
    std::vector<Case> cases = {
        {"source thread stops the video", false, SelfAction::StopVideo},
        {"source thread reopens the video", false, SelfAction::Reopen},
        {"source thread stops the connection", false, SelfAction::StopConnection},
    };
#ifndef _WIN32
    // Natively the renderer makes the per-frame callback on the display
    // thread (under Wine the display test does it in a real window).
    cases.push_back({"display thread stops the video", true, SelfAction::StopVideo});
    cases.push_back({"display thread reopens the video", true, SelfAction::Reopen});
    cases.push_back({"display thread stops the connection", true, SelfAction::StopConnection});
#endif
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VideoCamera camera;
        const int handle = OpenWithVideo(camera.ip());
        ASSERT_GT(handle, 0);
        std::weak_ptr<NET_AVPlayer> weak = ConnectionOf(handle);
        SelfCall self;
        self.action = k.action;
        self.handle = handle;
        ASSERT_EQ(JxLPRClient_SetMsgCallBack(handle, &ActOnMessage, &self), 1);
        EXPECT_TRUE(DecodesMore(handle, 3));
        self.armed = 1;
        if (k.displayThread) {
            // (The drawing callbacks get the message callback's user data.)
            JxLPRClient_DrawVLoopsCallback(handle, ActOnShownFrame);
        } else {
            // The next NET_MSG_CONNECTED comes after a reconnection.
            camera->DropRtspSessions();
        }
        ASSERT_TRUE(WaitFor([&] { return self.done.load() == 1; })) << "the callback never acted";
        const size_t playsBefore = camera.Plays();
        // The calls returned at once: nothing waited for the calling thread
        // (such a wait never ends) nor sat out an answer of the camera.
        EXPECT_LT(self.spentMs.load(), kPromptMs);
        switch (k.action) {
        case SelfAction::StopVideo: {
            EXPECT_EQ(self.results.load(), 1);
            EXPECT_TRUE(WaitFor([&] { return !ConnectionOf(handle)->IsStreamOpen(); }));
            EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
            const int decoded = DecodedPictures(handle);
            kplat::SleepMs(700);
            EXPECT_EQ(DecodedPictures(handle), decoded) << "the video stays stopped";
            EXPECT_EQ(camera->RtspSessions(), 0);
            // It can be opened again from outside.
            EXPECT_EQ(JxLPRClient_OpenvideoStream(handle), 1);
            EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
            EXPECT_TRUE(DecodesMore(handle, 3));
            break;
        }
        case SelfAction::Reopen:
            EXPECT_EQ(self.results.load(), 2);
            // The old stream ends, a new one plays (a PLAY after the
            // callback, the stream open again with the window the reopen
            // detached): one session, decoding.
            EXPECT_TRUE(WaitFor([&] {
                std::shared_ptr<NET_AVPlayer> c = ConnectionOf(handle);
                return camera.Plays() > playsBefore && c->IsStreamOpen() && c->m_hPlayWnd == nullptr;
            }));
            EXPECT_EQ(JxLPRClient_StartRealPlay(handle, TestWindow()), 1);
            EXPECT_TRUE(DecodesMore(handle, 5));
            EXPECT_TRUE(camera->WaitForRtspSessions(1, testsupport::kEventDeadlineMs));
            EXPECT_TRUE(WaitFor([&] { return HasMethod(camera.RtspMethods(), "TEARDOWN"); }));
            break;
        case SelfAction::StopConnection:
            EXPECT_EQ(self.results.load(), 1);
            EXPECT_TRUE(camera->WaitForRtspSessions(0, testsupport::kEventDeadlineMs));
            EXPECT_TRUE(camera->WaitForLoginSessions(0, testsupport::kEventDeadlineMs));
            EXPECT_EQ(JxLPRClient_Stop(handle), 0) << "the handle is gone";
            break;
        }
        if (k.action != SelfAction::StopConnection) {
            EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(JxLPRClient_Stop(handle), 1); }), kPromptMs);
        }
        // Cleanup waits for the work handed over: afterwards none is left and
        // the connection has been freed (its threads joined).
        JxLPRClient_Cleanup();
        EXPECT_EQ(jxlpr::DeferredWork::Instance().Count(), 0u);
        EXPECT_TRUE(weak.expired());
        const int calls = self.calls.load();
        kplat::SleepMs(300);
        EXPECT_EQ(self.calls.load(), calls) << "no callback after the stop";
    }
}

} // namespace
