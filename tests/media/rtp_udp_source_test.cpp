// The UDP video source against the simulated camera: H.264 over RTP/UDP
// reassembled and decoded, recorded into an AVI file, hostile datagrams from
// the camera and from elsewhere, a lost stream played again, and stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "JxLPRSDK.h"
#include "MessageLog.h"
#include "media_support.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "session/NetAVPlayer.h"
#include "simcam/camera.h"
#include "video/AVSourceUdp.h"
#include "video/BufferConduit.h"
#include "video/RtspSession.h"

using namespace jxlpr;
using mediatest::Bytes;

namespace {

constexpr int kConduitCapacity = 8 << 20;

struct UdpPath {
    NET_AVPlayer connection;
    MessageLog messages;
    std::unique_ptr<CRtspSession> session;
    CBufferConduit conduit;
    std::unique_ptr<CAVSource_RTSP_UDP> source;

    explicit UdpPath(const std::string& address) : connection(address.c_str(), simcam::kRtspMainPort)
    {
        std::strcpy(connection.m_szUser, "admin");
        std::strcpy(connection.m_szPassword, "admin");
        connection.m_nTransport = kTransportUdp;
        connection.m_pfnMsg = &MessageLog::OnMessage;
        connection.m_pUser = &messages;
        session = std::make_unique<CRtspSession>(RtspTargetOf(connection));
        EXPECT_TRUE(conduit.Init(kConduitCapacity, 0, 128 << 10, 1));
        source = std::make_unique<CAVSource_RTSP_UDP>(&connection);
        EXPECT_EQ(source->Init(session.get(), &conduit, nullptr), 1);
    }
    ~UdpPath() { source->Stop(); }

    // Frames from the conduit until count arrived or timeoutMs passed.
    std::vector<Bytes> Frames(size_t count, int* keys, uint32_t timeoutMs = 20000)
    {
        std::vector<Bytes> frames;
        Bytes buffer(4 << 20);
        for (uint32_t start = kplat::TickCount(); frames.size() < count && kplat::TickCount() - start < timeoutMs;) {
            int left = 0;
            FrameHeader header{};
            int n = conduit.ReadFrame(buffer.data(), static_cast<int>(buffer.size()), &left, &header, 60);
            if (n > 0) {
                frames.emplace_back(buffer.begin(), buffer.begin() + n);
                *keys += header.key ? 1 : 0;
            }
        }
        return frames;
    }
};

bool WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs = 10000)
{
    for (uint32_t start = kplat::TickCount(); kplat::TickCount() - start < timeoutMs; kplat::SleepMs(10))
        if (done())
            return true;
    return done();
}

} // namespace

TEST(RtpUdpSource, PlaysRecordsAndSkipsHostileDatagrams)
{
    simcam::SimConfig config;
    config.address = "127.0.86.10";
    simcam::Camera camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    UdpPath path(config.address);
    const std::string avi = mediatest::TempPath("udp.avi");
    path.source->Record().SetChannel(1, avi, 0);
    ASSERT_TRUE(path.source->Record().Open1());
    ASSERT_TRUE(path.source->Start());

    int keys = 0;
    std::vector<Bytes> frames = path.Frames(40, &keys);
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_GE(keys, 1);
    EXPECT_EQ(path.connection.m_nStreamState.load(), kStreamPlaying);
    EXPECT_EQ(path.connection.m_nVideoWidth.load(), 640);
    mediatest::Decoded decoded = mediatest::DecodeAll("h264", frames);
    EXPECT_EQ(decoded.width, 640);
    EXPECT_EQ(decoded.height, 360);
    EXPECT_GE(decoded.pictures, 38); // the decoder may hold the last ones back
    EXPECT_EQ(decoded.errors, 0);
    ASSERT_TRUE(path.source->Record().IsStarted1());

    // Datagrams from another address at the client's RTP port, and hostile
    // datagrams from the camera itself: skipped, the stream plays on.
    kplat::Socket stranger;
    ASSERT_TRUE(stranger.OpenUdp());
    ASSERT_TRUE(stranger.Bind("127.0.0.1", 0));
    Bytes forged = {0x80, 0xE0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(stranger.SendTo(forged.data(), static_cast<int>(forged.size()), "127.0.0.1",
                                  path.session->ClientRtpPort()),
                  0);
    for (simcam::RtspInjection kind : {simcam::RtspInjection::kZeroLength, simcam::RtspInjection::kOversize,
                                       simcam::RtspInjection::kBadChannel, simcam::RtspInjection::kText,
                                       simcam::RtspInjection::kStapA})
        EXPECT_EQ(camera.InjectRtsp(kind), 1);
    keys = 0;
    std::vector<Bytes> more = path.Frames(40, &keys);
    EXPECT_EQ(more.size(), 40u);
    frames.insert(frames.end(), more.begin(), more.end());
    EXPECT_EQ(mediatest::DecodeAll("h264", frames).errors, 0);
    EXPECT_EQ(path.messages.Count(NET_MSG_RECONNECTING), 0);
    EXPECT_EQ(path.messages.Count(NET_MSG_CONNECTED), 1);

    // The camera drops the session: the receiver's time-out restarts it.
    path.source->Record().Close1();
    camera.DropRtspSessions();
    ASSERT_TRUE(WaitUntil([&] { return path.messages.Count(NET_MSG_CONNECTED) >= 2; }, 30000));
    // The stranger's five datagrams and the camera's five hostile items were
    // skipped (the empty datagram is not a receive error).
    EXPECT_GE(path.source->ReceiverSkipped(), 10u);
    keys = 0;
    EXPECT_EQ(path.Frames(10, &keys).size(), 10u);

    auto stopped = std::async(std::launch::async, [&path] { path.source->Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(path.source->IsRunning());

    const mediatest::AviProbe probe = mediatest::ProbeAvi(avi);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_GE(probe.videoPackets, 80);
    EXPECT_GE(probe.keyPackets, 1);
    const mediatest::Decoded recorded = mediatest::DecodeAll("h264", probe.packets);
    EXPECT_EQ(recorded.errors, 0);
    EXPECT_GE(recorded.pictures, probe.videoPackets - 2);
    std::remove(avi.c_str());
}
