// The display thread without a window system: frames through the conduit and
// the decoder, the decoded size, snapshots, the pacing and thinning rules,
// dropped oversized frames, and stopping while the thread works.
//
// Natively each shown picture is reported through the drawing-loop callback;
// under Wine the test window is not a real one, so the renderer draws
// nothing there and the counts of shown pictures are checked natively only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DisplayTestSupport.h"
#include "TestSupport.h"
#include "display/Display.h"
#include "video/JpegEncoder.h"

namespace {

using testsupport::WaitFor;

using displaytest::ClipUnits;
using displaytest::DisplayRig;
using jxlpr::CDisplay;
using jxlpr::FramePacer;

// A window handle that no real window has.
HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0010u)); }

// The size of the JPEG file at path once it has been written whole (the
// request is cleared when the display takes it, before the file is written).
displaytest::PictureSize WrittenJpeg(const std::string& path)
{
    displaytest::PictureSize size;
    WaitFor([&] {
        size = displaytest::DecodedJpegSize(testsupport::ReadFile(path));
        return size.width > 0;
    });
    return size;
}

std::atomic<int> g_shown{0};
void* g_shownUser = nullptr;
void JXLPR_CALL CountShown(void* user, const LPR_IMAGE* scene)
{
    g_shownUser = user;
    if (!scene)
        ++g_shown;
}

// Waits until the conduit is empty and the frame counter has settled.
int SettledFrameCounter(DisplayRig& rig)
{
    EXPECT_TRUE(WaitFor([&] { return rig.conduit->GetFrameCount() == 0; }));
    int counter = rig.display->FrameCounter();
    for (int stable = 0; stable < 10;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int now = rig.display->FrameCounter();
        stable = now == counter ? stable + 1 : 0;
        counter = now;
    }
    return counter;
}

// A display playing fast (pacing of 1 or 2 ms) into the test window.
struct Playing : DisplayRig {
    explicit Playing(uint16_t payloadType = 96, bool window = true) : DisplayRig(payloadType)
    {
        g_shown = 0;
        connection->m_nFrameRate = 500;
        connection->m_pUser = &g_shown;
        connection->m_pfnDrawVLoops = CountShown;
        if (window)
            display->SetDisplayWnd(TestWindow());
        EXPECT_EQ(display->OpenDecoder(), 1);
        EXPECT_EQ(display->StartDisplay(), 0);
    }
    int SettledCounter() { return SettledFrameCounter(*this); }
};

TEST(DisplayPipeline, DecoderAndFrameBufferByPayloadType)
{
    const struct {
        uint16_t payload;
        jxlpr::VideoCodec codec;
        int buffer;
        uint16_t becomes;
    } cases[] = {
        {26, jxlpr::VideoCodec::Mjpeg, 0x400000, 26}, {96, jxlpr::VideoCodec::H264, 0x200000, 96},
        {97, jxlpr::VideoCodec::Mpeg4, 0x400000, 97}, {98, jxlpr::VideoCodec::H264, 0x200000, 96},
        {0, jxlpr::VideoCodec::H264, 0x200000, 96},
    };
    for (const auto& c : cases) {
        const jxlpr::DecoderChoice choice = jxlpr::DecoderChoiceFor(c.payload);
        EXPECT_EQ(choice.codec, c.codec) << c.payload;
        EXPECT_EQ(choice.frameBufferSize, c.buffer) << c.payload;
        EXPECT_EQ(choice.payloadType, c.becomes) << c.payload;

        DisplayRig rig(c.payload);
        EXPECT_EQ(rig.display->MaxFrameLength(), 0);
        ASSERT_EQ(rig.display->OpenDecoder(), 1) << c.payload;
        EXPECT_EQ(rig.connection->m_nPayloadType, c.becomes);
        EXPECT_EQ(rig.display->MaxFrameLength(), c.buffer);
        rig.display->CloseDecoder();
        EXPECT_EQ(rig.display->MaxFrameLength(), 0);
    }
}

TEST(DisplayPipeline, PacingTable)
{
    // Nominal 25 without backlog: 40 ms apart, however long.
    FramePacer idle;
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(idle.Next(25, 0), 40);

    // A steady backlog of one frame: 1000 / 26 at first, one step faster per
    // 51 reads, down to 20 ms (twice the rate) and no further.
    FramePacer backlog;
    std::vector<int> delays;
    for (int i = 0; i < 51 * 30; ++i)
        delays.push_back(backlog.Next(25, 1));
    EXPECT_EQ(delays[0], 38);
    EXPECT_EQ(delays[49], 38);
    EXPECT_EQ(delays[50], 37); // the 51st read raises the adjustment to 1
    EXPECT_EQ(delays[51 * 24 - 1], 20);
    EXPECT_EQ(delays.back(), 20);
    for (size_t i = 1; i < delays.size(); ++i)
        ASSERT_LE(delays[i], delays[i - 1]);

    // 200 reads without backlog keep the adjustment, the 201st resets it.
    for (int i = 0; i < 200; ++i)
        backlog.Next(25, 0);
    EXPECT_GT(backlog.Adjustment(), 0);
    EXPECT_EQ(backlog.Next(25, 0), 40);
    EXPECT_EQ(backlog.Adjustment(), 0);

    const struct {
        int rate;
        int waiting;
        int delay;
    } single[] = {
        {25, 100, 20}, // capped at twice the rate
        {25, 3, 35},   // 1000 / 28
        {30, 0, 33},   {1, 0, 1000}, {0, 0, 1000}, {-5, 7, 500}, {1000, 0, 1},
    };
    for (const auto& c : single) {
        FramePacer pacer;
        EXPECT_EQ(pacer.Next(c.rate, c.waiting), c.delay) << c.rate << " " << c.waiting;
    }
}

TEST(DisplayPipeline, ThinningTable)
{
    // The first picture makes the counter 2.
    auto shown = [](int picture, int divisor, bool renderer) {
        return jxlpr::ShowsPicture(picture + 1, divisor, renderer);
    };
    for (int picture = 1; picture <= 49; ++picture)
        ASSERT_TRUE(shown(picture, 2, true)) << picture;
    const int hidden[] = {50, 52, 54, 100};
    for (int picture : hidden)
        EXPECT_FALSE(shown(picture, 2, true)) << picture;
    const int visible[] = {51, 53, 55, 101};
    for (int picture : visible)
        EXPECT_TRUE(shown(picture, 2, true)) << picture;
    // Divisor 3: counters 51.. shown when divisible by 3 (pictures 50, 53, 56).
    EXPECT_TRUE(shown(50, 3, true));
    EXPECT_FALSE(shown(51, 3, true));
    EXPECT_FALSE(shown(52, 3, true));
    EXPECT_TRUE(shown(53, 3, true));
    // Without a renderer or with divisor 1 everything is shown.
    for (int picture = 1; picture < 200; ++picture) {
        ASSERT_TRUE(shown(picture, 6, false));
        ASSERT_TRUE(shown(picture, 1, true));
    }

    const struct {
        int n;
        int divisor;
    } divisors[] = {{0, 1}, {1, 1}, {2, 2}, {6, 6}, {7, 1}, {-3, 1}};
    for (const auto& d : divisors)
        EXPECT_EQ(jxlpr::DisplayDivisorFor(d.n), d.divisor) << d.n;
}

TEST(DisplayPipeline, FramesAreDecodedAndTheSizePublished)
{
    ASSERT_EQ(ClipUnits().size(), static_cast<size_t>(displayclip::kPictures));
    Playing play;
    EXPECT_EQ(play.connection->m_nDecodedWidth, 0);
    ASSERT_TRUE(play.WriteClip());
    EXPECT_EQ(play.SettledCounter(), 1 + displayclip::kPictures);
    EXPECT_EQ(play.connection->m_nDecodedWidth, displayclip::kWidth);
    EXPECT_EQ(play.connection->m_nDecodedHeight, displayclip::kHeight);
    // The thread took the stream's rate as the current one.
    EXPECT_EQ(play.connection->m_nRealFrameRate.load(), 500);
#ifndef _WIN32
    EXPECT_EQ(g_shown.load(), displayclip::kPictures);
    EXPECT_EQ(g_shownUser, &g_shown);
#endif
    play.display->Stop();
    EXPECT_FALSE(play.display->IsRunning());
}

TEST(DisplayPipeline, ThinningSkipsPicturesOnceFiftyWereShown)
{
    Playing play;
    play.display->SetDisplayDivisor(2);
    ASSERT_TRUE(play.WriteClip());
    ASSERT_TRUE(play.WriteClip()); // 60 pictures: the second copy starts with a key picture
    EXPECT_EQ(play.SettledCounter(), 61);
#ifndef _WIN32
    // Pictures 1..49, then 51, 53, 55, 57, 59.
    EXPECT_EQ(g_shown.load(), 54);
#endif
}

TEST(DisplayPipeline, WithoutWindowNothingIsDecodedAndSnapshotsWait)
{
    const std::string dir = testsupport::MakeScratchDir("snapshots");
    const char sep = dir.back();
    const std::string first = dir + "live" + sep + "first.jpg";
    Playing play(96, false);
    ASSERT_TRUE(play.WriteClip());
    EXPECT_EQ(play.SettledCounter(), 1);
    EXPECT_EQ(play.connection->m_nDecodedWidth, 0);

    ASSERT_EQ(play.display->SnapShootToJpeg(first.c_str(), 90), 1);
    EXPECT_EQ(play.display->SnapShootToJpeg((dir + "second.jpg").c_str(), 90), 0);
    ASSERT_TRUE(play.WriteClip(0, 5));
    EXPECT_EQ(play.SettledCounter(), 1);
    EXPECT_TRUE(play.display->SnapshotPending());
    EXPECT_FALSE(std::filesystem::exists(first));

    // With a window the next frames are decoded (from the next key picture)
    // and the pending snapshot is written.
    EXPECT_EQ(play.display->SetDisplayWnd(TestWindow()), 1);
    ASSERT_TRUE(play.WriteClip(5, 30)); // starts with P pictures: skipped up to picture 10
    EXPECT_EQ(play.SettledCounter(), 1 + 20);
    ASSERT_TRUE(WaitFor([&] { return !play.display->SnapshotPending(); }));
    const displaytest::PictureSize size = WrittenJpeg(first);
    EXPECT_EQ(size.width, displayclip::kWidth);
    EXPECT_EQ(size.height, displayclip::kHeight);
    EXPECT_FALSE(std::filesystem::exists(dir + "second.jpg"));

    // The next request is served by the next picture.
    const std::string second = dir + "second.jpg";
    ASSERT_EQ(play.display->SnapShootToJpeg(second.c_str(), 50), 1);
    ASSERT_TRUE(play.WriteClip(0, 3));
    ASSERT_TRUE(WaitFor([&] { return !play.display->SnapshotPending(); }));
    EXPECT_EQ(WrittenJpeg(second).width, displayclip::kWidth);
}

TEST(DisplayPipeline, LargePictureOptionScalesSnapshots)
{
    const std::string path = testsupport::MakeScratchDir("large") + "large.jpg";
    Playing play;
    play.connection->m_nImgPixel = 1;
    ASSERT_EQ(play.display->SnapShootToJpeg(path.c_str(), 50), 1);
    ASSERT_TRUE(play.WriteClip(0, 2));
    ASSERT_TRUE(WaitFor([&] { return !play.display->SnapshotPending(); }));
    const displaytest::PictureSize size = WrittenJpeg(path);
    EXPECT_EQ(size.width, 2360);
    EXPECT_EQ(size.height, 1320);
}

TEST(DisplayPipeline, OversizedFrameIsDroppedUntilTheNextKeyPicture)
{
    Playing play;
    ASSERT_TRUE(play.WriteClip(0, 5));
    // An access unit one byte longer than the frame buffer (2 MiB).
    displaytest::AccessUnit huge;
    huge.bytes.assign(0x200001, 0x5A);
    const uint8_t slice[] = {0, 0, 0, 1, 0x41};
    std::memcpy(huge.bytes.data(), slice, sizeof slice);
    ASSERT_TRUE(play.Write(huge));
    ASSERT_TRUE(play.WriteClip(5, 30));
    // Pictures 0..4, then from the key picture 10 on: 5 + 20.
    EXPECT_EQ(play.SettledCounter(), 1 + 25);
#ifndef _WIN32
    EXPECT_EQ(g_shown.load(), 25);
#endif
    // Playing goes on normally afterwards.
    ASSERT_TRUE(play.WriteClip(0, 10));
    EXPECT_EQ(play.SettledCounter(), 1 + 35);
}

TEST(DisplayPipeline, JpegPicturesInOtherChromaFormatsAreShown)
{
    // The library's own encoder writes 4:4:4 JPEG files: the display converts
    // them to 4:2:0 for drawing and snapshots.
    const int width = 64, height = 48;
    std::vector<uint8_t> y(width * height, 100), u(width * height / 4, 60), v(width * height / 4, 200);
    std::vector<uint8_t> jpeg(width * height * 6);
    size_t length = 0;
    ASSERT_EQ(jxlpr::EncodeYUV420ToJpeg(y.data(), u.data(), v.data(), width, height, 80, width, width / 2,
                                        jpeg.data(), jpeg.size(), &length),
              0);
    jpeg.resize(length);

    const std::string path = testsupport::MakeScratchDir("mjpeg") + "shot.jpg";
    Playing play(26);
    ASSERT_EQ(play.display->SnapShootToJpeg(path.c_str(), 85), 1);
    displaytest::AccessUnit picture;
    picture.bytes = jpeg;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(play.Write(picture));
    EXPECT_EQ(play.SettledCounter(), 4);
    EXPECT_EQ(play.connection->m_nDecodedWidth, width);
    EXPECT_EQ(play.connection->m_nDecodedHeight, height);
    ASSERT_TRUE(WaitFor([&] { return !play.display->SnapshotPending(); }));
    const displaytest::PictureSize size = WrittenJpeg(path);
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, height);
}

// Plays the MPEG-4 clip's pictures (without its configuration bytes) on a
// display whose connection has the given configuration; the frame counter
// afterwards.
int PlayMpeg4(int configLength)
{
    DisplayRig rig(97);
    rig.connection->m_nFrameRate = 500;
    std::memcpy(rig.connection->m_DecoderConfig, displayclip::kMpeg4Stream, static_cast<size_t>(configLength));
    rig.connection->m_nDecoderConfigLen = configLength;
    rig.display->SetDisplayWnd(TestWindow());
    EXPECT_EQ(rig.display->OpenDecoder(), 1);
    EXPECT_EQ(rig.display->StartDisplay(), 0);
    const int* offsets = displayclip::kMpeg4PictureOffsets;
    for (int i = 0; i + 1 < static_cast<int>(std::size(displayclip::kMpeg4PictureOffsets)); ++i) {
        displaytest::AccessUnit picture;
        picture.bytes.assign(displayclip::kMpeg4Stream + offsets[i], displayclip::kMpeg4Stream + offsets[i + 1]);
        EXPECT_TRUE(rig.Write(picture));
    }
    const int counter = SettledFrameCounter(rig);
    EXPECT_EQ(rig.connection->m_nDecoderConfigLen, 0); // used up
    if (configLength > 0) {
        EXPECT_EQ(rig.connection->m_nDecodedWidth, displayclip::kMpeg4Width);
        EXPECT_EQ(rig.connection->m_nDecodedHeight, displayclip::kMpeg4Height);
    }
    return counter;
}

TEST(DisplayPipeline, Mpeg4StreamsUseTheirConfiguration)
{
    EXPECT_EQ(PlayMpeg4(displayclip::kMpeg4ConfigLength), 1 + 5);
    // Without the configuration the pictures cannot be decoded.
    EXPECT_EQ(PlayMpeg4(0), 1);
}

TEST(DisplayPipeline, StopWakesAndJoinsTheThread)
{
    // One picture a second: the thread sleeps in its pacing when stopped.
    auto play = std::make_unique<Playing>();
    play->connection->m_nFrameRate = 1;
    play->display->Stop();
    play->conduit->Reset();
    ASSERT_EQ(play->display->StartDisplay(), 0);
    ASSERT_TRUE(play->WriteClip());
    ASSERT_TRUE(WaitFor([&] { return play->display->FrameCounter() >= 3; }));
    const auto before = std::chrono::steady_clock::now();
    play->display->Stop();
    EXPECT_FALSE(play->display->IsRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // Stopping aborted the conduit: writes fail until the source resets it.
    EXPECT_FALSE(play->Write(ClipUnits()[0]));
    play->conduit->Reset();
    EXPECT_TRUE(play->Write(ClipUnits()[0]));

    // Closing the decoder of a running display stops the thread first; the
    // display opens and plays again afterwards.
    play->connection->m_nFrameRate = 500;
    ASSERT_EQ(play->display->StartDisplay(), 0);
    play->display->CloseDecoder();
    EXPECT_FALSE(play->display->IsRunning());
    play->conduit->Reset();
    ASSERT_EQ(play->display->OpenDecoder(), 1);
    ASSERT_EQ(play->display->StartDisplay(), 0);
    const int counter = play->display->FrameCounter();
    ASSERT_TRUE(play->WriteClip(0, 10));
    EXPECT_EQ(play->SettledCounter(), counter + 10);

    // Freed while frames are queued and the thread runs: the destructor joins
    // it before the conduit goes (AddressSanitizer watches the rest).
    ASSERT_TRUE(play->WriteClip());
    play.reset();
}

void JXLPR_CALL SdkDraw(LPR_HANDLE, void*, LPR_DRAW_OVERLAY*) {}
void JXLPR_CALL UserDraw(LPR_HANDLE, HDC, RECT, void*) {}

TEST(DisplayPipeline, SettersNeedAWindowAndSurviveANewRenderer)
{
    DisplayRig rig;
    int user = 0;
    EXPECT_EQ(rig.display->SetSDKDrawFun(SdkDraw, &user), 0);
    EXPECT_EQ(rig.display->SetSetDrawFun(UserDraw), 0);
    EXPECT_EQ(rig.connection->m_pfnSDKDrawFun, nullptr);

    EXPECT_EQ(rig.display->SetDisplayWnd(TestWindow()), 1);
    EXPECT_EQ(rig.display->SetDisplayWnd(TestWindow()), 0);
    EXPECT_EQ(rig.connection->m_hPlayWnd, TestWindow());
    EXPECT_EQ(rig.display->SetSDKDrawFun(SdkDraw, &user), 1);
    EXPECT_EQ(rig.display->SetSetDrawFun(UserDraw), 1);
    EXPECT_EQ(rig.connection->m_pfnSDKDrawFun, SdkDraw);
    EXPECT_EQ(rig.connection->m_pSDKDrawUser, &user);
    EXPECT_EQ(rig.connection->m_pfnDrawFun, UserDraw);

    // Stopping releases the renderer; the next one gets the saved settings.
    rig.connection->m_nFrameRate = 500;
    ASSERT_EQ(rig.display->OpenDecoder(), 1);
    rig.display->Stop();
    rig.connection->m_pfnSDKDrawFun = nullptr;
    rig.connection->m_pSDKDrawUser = nullptr;
    rig.connection->m_pfnDrawFun = nullptr;
    ASSERT_EQ(rig.display->StartDisplay(), 0);
    ASSERT_TRUE(rig.WriteClip(0, 3));
    ASSERT_TRUE(WaitFor([&] { return rig.connection->m_pfnSDKDrawFun == SdkDraw; }));
    EXPECT_EQ(rig.connection->m_pSDKDrawUser, &user);
    EXPECT_EQ(rig.connection->m_pfnDrawFun, UserDraw);

    EXPECT_EQ(rig.display->SetDisplayWnd(nullptr), 1);
    EXPECT_EQ(rig.display->SetSDKDrawFun(nullptr, nullptr), 0);
}

} // namespace
