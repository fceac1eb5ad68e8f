// Firmware upgrades over a slow link. bulk_netns.sh runs this program inside
// a network namespace of its own whose TCP buffers make the link: the
// camera's receive buffer is small, the client's send buffer large, so what
// the camera has not read yet waits on the client's side for many seconds
// after the client's last send, as on a slow line. The simulated camera runs
// in the same namespace and reads the file at a steady pace, slowly for a
// while and then at once, or a byte at a time. Nothing leaves the namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "netns_support.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "simcam/camera.h"

namespace {

using netnstest::Clock;
using netnstest::MsSince;
using simcam::Bytes;

constexpr const char* kCameraAddress = "127.0.0.1";

Bytes Pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 509);
    return bytes;
}

std::string WriteFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

struct Progress {
    std::vector<int> percents;
    Clock::time_point lastPiece; // when the last piece was handed to the system
};

void JXLPR_CALL OnProgress(LPR_HANDLE, int percent, void* user)
{
    auto* progress = static_cast<Progress*>(user);
    progress->percents.push_back(percent);
    if (percent == 90)
        progress->lastPiece = Clock::now();
}

class SlowLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        simcam::SimConfig config;
        config.address = kCameraAddress;
        m_camera = std::make_unique<simcam::Camera>(config);
        std::string error;
        ASSERT_TRUE(m_camera->Start(&error)) << error;
        m_connection = std::make_shared<jxlpr::NET_AVPlayer>(kCameraAddress, LPR_RTSP_PORT_MAIN);
        m_handle = jxlpr::HandleTable::Instance().Insert(m_connection);
        ASSERT_GT(m_handle, 0);
        ASSERT_EQ(JxLPRClient_UpgradeStatusCallBack(m_handle, OnProgress, &m_progress), 1);
    }
    void TearDown() override
    {
        jxlpr::HandleTable::Instance().Remove<jxlpr::NET_AVPlayer>(m_handle);
        m_camera.reset();
        if (!m_file.empty())
            std::remove(m_file.c_str());
    }

    std::unique_ptr<simcam::Camera> m_camera;
    std::shared_ptr<jxlpr::NET_AVPlayer> m_connection;
    LPR_HANDLE m_handle = 0;
    Progress m_progress;
    std::string m_file;
};

// Every piece is taken well within its 30 s; the data step as a whole takes
// longer than its time-outs added up (3 + 30 + 30 s), and the camera's
// answer comes more than 30 s after the last send, once it has read what
// the system still held.
TEST_F(SlowLink, SteadyUpgradeOutlastsTheSummedTimeOuts)
{
    const Bytes file = Pattern(5u << 20);
    m_file = WriteFile("slow-fw.bin", file);
    m_camera->SetCommandPace(simcam::Pace{16 * 1024, 250});
    const auto start = Clock::now();
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, m_file.c_str()), LPR_UPGRADE_OK);
    const long totalMs = MsSince(start);
    const long answerMs = MsSince(m_progress.lastPiece);
    EXPECT_TRUE(m_camera->Upgrade().received == file) << "the camera got the file byte for byte";
    ASSERT_FALSE(m_progress.percents.empty());
    EXPECT_EQ(m_progress.percents.back(), 100);
    std::printf("[ figure ] steady upgrade of 5 MiB: %ld ms in all, the answer %ld ms after the last send\n",
                totalMs, answerMs);
    EXPECT_GT(totalMs, 63000) << "the link was slow enough to matter";
    EXPECT_GT(answerMs, 30000) << "the system held more than a step's time of data after the last send";
}

// A link that is slow for a while behind a send buffer of megabytes: the
// camera reads 24 KiB/s, but a send that waits for room would only wake
// once about a third of the buffer had drained (about 1 MiB of data, some
// 40 s at this pace, longer than a step). The camera reads the first 816 KiB
// (34 s) at that pace, then the rest at once: the upgrade keeps going
// while the link moves.
TEST_F(SlowLink, UpgradeLargerThanTheSendBufferKeepsGoingWhileTheLinkMoves)
{
    const Bytes file = Pattern(5u << 20); // more than the 4 MiB send buffer holds
    m_file = WriteFile("deep-fw.bin", file);
    m_camera->SetCommandPace(simcam::Pace{6 * 1024, 250, 136 * 6 * 1024});
    const auto start = Clock::now();
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, m_file.c_str()), LPR_UPGRADE_OK);
    std::printf("[ figure ] upgrade of 5 MiB over a link slow for 34 s: %ld ms\n", MsSince(start));
    EXPECT_TRUE(m_camera->Upgrade().received == file) << "the camera got the file byte for byte";
    ASSERT_FALSE(m_progress.percents.empty());
    EXPECT_EQ(m_progress.percents.back(), 100);
}

// A camera that trickles never finishes a step: the upgrade ends with the
// bound of the step it is in (30 s), not with the camera's pace, which would
// hold it for minutes at least. Where the answer trickles, the announcement's
// answer header would be whole only after 90 s: that step is cut and no data
// follows. Where the camera is slow to read, the announcement is answered at
// once and the file (64 KiB, far less than the send buffer) goes out at
// once; the wait for the camera's word is cut a step's time later. Neither
// is cut before its step's time-out: the bound is the step's, not a guess.
struct TrickleCase {
    const char* name;
    simcam::Pace pace;
    bool dataStepSent; // the file was handed to the system before the cut
};

void PrintTo(const TrickleCase& c, std::ostream* out) { *out << c.name; }

constexpr long kUpgradeStepMs = 30000;

class TricklingCamera : public SlowLink, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(TricklingCamera, IsCutAtTheBoundOfItsStep)
{
    m_file = WriteFile("trickle-fw.bin", Pattern(64 * 1024));
    m_camera->SetCommandPace(GetParam().pace);
    const auto start = Clock::now();
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, m_file.c_str()), LPR_UPGRADE_NO_REPLY);
    const long spentMs = MsSince(start);
    std::printf("[ figure ] cut after %ld ms\n", spentMs);
    // Both clocks count whole milliseconds: a few of them apart at most.
    EXPECT_GE(spentMs, kUpgradeStepMs - 5) << "not cut before its step's time-out";
    EXPECT_LT(spentMs, kUpgradeStepMs * 3 / 2) << "one step's time-out and the connects";
    EXPECT_EQ(!m_progress.percents.empty(), GetParam().dataStepSent) << "the step that was cut";
    for (int percent : m_progress.percents)
        EXPECT_LT(percent, 100);
}

INSTANTIATE_TEST_SUITE_P(
    SlowLink, TricklingCamera,
    ::testing::Values(TrickleCase{"AnswerTrickles", simcam::Pace{1, 6000}, false},
                      TrickleCase{"ReadingTrickles", simcam::Pace{1, 2000, 0, false}, true}),
    [](const ::testing::TestParamInfo<TrickleCase>& info) { return std::string(info.param.name); });

} // namespace
