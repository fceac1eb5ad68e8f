// The UDP video source against the simulated camera: H.264 over RTP/UDP
// reassembled and decoded, recorded into an AVI file, hostile datagrams from
// the camera and from elsewhere, a lost stream played again, and stop; MPEG-4,
// JPEG and H.264 streams over RTP/UDP compared picture by picture with the
// camera's clip, with lost and reordered packets; MPEG-4 and JPEG decoded and
// shown by the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "MessageLog.h"
#include "TestSupport.h"
#include "media_support.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "session/NetAVPlayer.h"
#include "simcam/camera.h"
#include "display/Display.h"
#include "video/AVSource.h"
#include "video/AVSourceUdp.h"
#include "video/BufferConduit.h"
#include "video/RtspSession.h"

using namespace jxlpr;
using mediatest::Bytes;

namespace {

constexpr int kConduitCapacity = 8 << 20;

// The interleaved source writes frames only while its display plays: this
// one plays without decoding.
class PlayingDisplay : public IVideoDisplay {
public:
    int OpenDecoder() override { return 1; }
    int StartDisplay() override { return 0; }
    void StopDisplay() override {}
    void CloseDecoder() override {}
    int MaxFrameLength() const override { return 0; }
};

// A connection's stream objects with the source of its transport: RTP over
// UDP (source) or interleaved on the RTSP connection (interleaved).
struct StreamPath {
    NET_AVPlayer connection;
    MessageLog messages;
    std::unique_ptr<CRtspSession> session;
    CBufferConduit conduit;
    PlayingDisplay display;
    std::unique_ptr<CAVSource_RTSP_UDP> source;
    std::unique_ptr<CAVSource_RTSP_TCP> interleaved;
    std::vector<bool> frameKeys; // the key flag of every frame read so far
    Bytes buffer = Bytes(4 << 20);

    explicit StreamPath(const std::string& address, uint8_t transport = kTransportUdp)
        : connection(address.c_str(), simcam::kRtspMainPort)
    {
        std::strcpy(connection.m_szUser, "admin");
        std::strcpy(connection.m_szPassword, "admin");
        connection.m_nTransport = transport;
        connection.m_pfnMsg = &MessageLog::OnMessage;
        connection.m_pUser = &messages;
        session = std::make_unique<CRtspSession>(RtspTargetOf(connection));
        EXPECT_TRUE(conduit.Init(kConduitCapacity, 0, 128 << 10, 1));
        if (transport == kTransportUdp) {
            source = std::make_unique<CAVSource_RTSP_UDP>(&connection);
            EXPECT_EQ(source->Init(session.get(), &conduit, nullptr), 1);
        } else {
            interleaved = std::make_unique<CAVSource_RTSP_TCP>(&connection);
            EXPECT_EQ(interleaved->Init(session.get(), &conduit, &display), 1);
        }
    }
    ~StreamPath() { Source().Stop(); }
    CAVSource& Source() { return source ? static_cast<CAVSource&>(*source) : *interleaved; }

    // Reads what the conduit holds (the frames written before now).
    void Drain()
    {
        int left = 0;
        FrameHeader header{};
        for (int n = conduit.GetFrameCount(); n > 0; --n)
            conduit.ReadFrame(buffer.data(), static_cast<int>(buffer.size()), &left, &header, 60);
    }

    // Frames from the conduit until count arrived or timeoutMs passed.
    std::vector<Bytes> Frames(size_t count, int* keys, uint32_t timeoutMs = testsupport::kEventDeadlineMs)
    {
        std::vector<Bytes> frames;
        for (uint32_t start = kplat::TickCount(); frames.size() < count && kplat::TickCount() - start < timeoutMs;) {
            int left = 0;
            FrameHeader header{};
            int n = conduit.ReadFrame(buffer.data(), static_cast<int>(buffer.size()), &left, &header, 60);
            if (n > 0) {
                frames.emplace_back(buffer.begin(), buffer.begin() + n);
                *keys += header.key ? 1 : 0;
                frameKeys.push_back(header.key != 0);
            }
        }
        return frames;
    }
};

// Datagrams the system dropped on the UDP socket bound to local port `port`
// because its receive buffer was full (the last column of /proc/net/udp);
// 0 when no such socket is listed.
unsigned long SocketDrops(uint16_t port)
{
    unsigned long drops = 0;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // sl, local address:port (hexadecimal), ..., drops last.
        if (f.size() < 13 || f[1].size() < 6)
            continue;
        if (std::stoul(f[1].substr(f[1].find(':') + 1), nullptr, 16) == port)
            drops += std::stoul(f.back());
    }
    return drops;
}

Bytes ReadFile(const std::string& path)
{
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return out;
}

// The pictures of a clip as a receiver should get them: MPEG-4 VOPs from
// their start code (00 00 01 B6) to the next start code, with the headers
// in front of the first VOP (the first frame is those of the SDP and the
// VOP); whole JPEG pictures (FF D8 to FF D9).
struct ClipPictures {
    Bytes config;
    std::vector<Bytes> pictures;
    std::vector<bool> keys;
};

ClipPictures Mpeg4Pictures(const Bytes& d)
{
    ClipPictures clip;
    std::vector<size_t> codes;
    for (size_t i = 0; i + 3 < d.size(); ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1)
            codes.push_back(i);
    for (size_t k = 0; k < codes.size(); ++k) {
        if (d[codes[k] + 3] != 0xB6)
            continue;
        if (clip.pictures.empty())
            clip.config.assign(d.begin(), d.begin() + static_cast<long>(codes[k]));
        const size_t end = k + 1 < codes.size() ? codes[k + 1] : d.size();
        clip.pictures.emplace_back(d.begin() + static_cast<long>(codes[k]), d.begin() + static_cast<long>(end));
        clip.keys.push_back((d[codes[k] + 4] & 0xC0) == 0);
    }
    return clip;
}

ClipPictures JpegPictures(const Bytes& d)
{
    ClipPictures clip;
    for (size_t at = 0; at + 1 < d.size();) {
        size_t end = at + 2;
        while (end + 1 < d.size() && !(d[end] == 0xFF && d[end + 1] == 0xD9))
            ++end;
        clip.pictures.emplace_back(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(end + 2));
        clip.keys.push_back(true);
        at = end + 2;
    }
    return clip;
}

// The access units of an H.264 clip, each NAL unit behind 00 00 00 01 as
// the source writes them.
ClipPictures H264Pictures(const std::string& path)
{
    ClipPictures clip;
    for (const mediatest::AccessUnit& unit : mediatest::ClipAccessUnits(path)) {
        clip.pictures.push_back(unit.data);
        clip.keys.push_back(unit.key);
    }
    return clip;
}

// Which picture of the clip each frame is (-1: none): H.264 and MPEG-4
// frames must be the picture's bytes (the first MPEG-4 VOP with the headers
// in front), JPEG frames must decode to the same picture.
std::vector<int> PictureIndices(const std::string& codec, const ClipPictures& clip, const std::vector<Bytes>& frames)
{
    std::vector<Bytes> lumas;
    if (codec == "mjpeg")
        for (const Bytes& p : clip.pictures)
            lumas.push_back(mediatest::DecodeAll("mjpeg", {p}).lastLuma);
    std::vector<int> out;
    for (const Bytes& f : frames) {
        int found = -1;
        Bytes luma;
        if (codec == "mjpeg")
            luma = mediatest::DecodeAll("mjpeg", {f}).lastLuma;
        for (size_t i = 0; i < clip.pictures.size() && found < 0; ++i) {
            if (codec == "mjpeg") {
                if (!luma.empty() && luma == lumas[i])
                    found = static_cast<int>(i);
                continue;
            }
            Bytes withConfig = clip.config;
            withConfig.insert(withConfig.end(), clip.pictures[i].begin(), clip.pictures[i].end());
            if (f == clip.pictures[i] || f == withConfig)
                found = static_cast<int>(i);
        }
        out.push_back(found);
    }
    return out;
}

// The steps from each picture to the next one (the clip loops): 1 for the
// next picture, 2 when one is missing.
std::vector<int> Steps(const std::vector<int>& indices, int pictures)
{
    std::vector<int> steps;
    for (size_t k = 1; k < indices.size(); ++k)
        steps.push_back((indices[k] - indices[k - 1] + pictures) % pictures);
    return steps;
}

// A camera on address streaming the clip at clipPath; null (with the reason
// reported) when it cannot start.
std::unique_ptr<simcam::Camera> StartCamera(const char* address, const std::string& clipPath)
{
    simcam::SimConfig config;
    config.address = address;
    config.rtsp_clip = clipPath;
    auto camera = std::make_unique<simcam::Camera>(config);
    std::string error;
    if (!camera->Start(&error)) {
        ADD_FAILURE() << address << ": " << error;
        return nullptr;
    }
    return camera;
}

// A window handle no real window has: natively the display decodes for it
// and reports each picture it shows through the drawing-loop callback.
HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0020u)); }

// The connection's one user pointer belongs to its message log.
std::atomic<int> g_shown{0};
void JXLPR_CALL CountShown(void*, const LPR_IMAGE* scene)
{
    if (!scene)
        ++g_shown;
}

} // namespace

TEST(RtpUdpSource, PlaysRecordsAndSkipsHostileDatagrams)
{
    simcam::SimConfig config;
    config.address = "127.0.86.10";
    simcam::Camera camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    StreamPath path(config.address);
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
    ASSERT_TRUE(testsupport::WaitFor([&] { return path.messages.Count(NET_MSG_CONNECTED) >= 2; }));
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

TEST(RtpUdpSource, EveryPayloadArrivesWholeAndLosesOnlyBrokenFrames)
{
    const struct {
        const char* codec;
        std::string clipPath;
        uint16_t payloadType;
        const char* address;
        // > 0: the camera ends every picture with a packet of only this many
        // of its bytes (a picture one byte past a packet boundary).
        int lastPacketBytes;
        // The picture's marker on a packet of its own without payload.
        simcam::RtspMarkerPacket markerPacket;
        // Interleaved on the RTSP connection: the source assembles H.264 only.
        uint8_t transport;
    } cases[] = {
        {"mpeg4", simcam::Mpeg4RtspClip(), kPayloadMpeg4, "127.0.86.11", 0, simcam::RtspMarkerPacket::kNone, kTransportUdp},
        {"mjpeg", simcam::MjpegRtspClip(), kPayloadJpeg, "127.0.86.12", 0, simcam::RtspMarkerPacket::kNone, kTransportUdp},
        {"h264", simcam::DefaultRtspClip(), kPayloadH264, "127.0.86.15", 0, simcam::RtspMarkerPacket::kNone, kTransportUdp},
        {"mpeg4", simcam::Mpeg4RtspClip(), kPayloadMpeg4, "127.0.86.16", 1, simcam::RtspMarkerPacket::kNone, kTransportUdp},
        {"h264", simcam::DefaultRtspClip(), kPayloadH264, "127.0.86.17", 1, simcam::RtspMarkerPacket::kNone, kTransportUdp},
        {"mpeg4", simcam::Mpeg4RtspClip(), kPayloadMpeg4, "127.0.86.18", 0, simcam::RtspMarkerPacket::kBare, kTransportUdp},
        {"mpeg4", simcam::Mpeg4RtspClip(), kPayloadMpeg4, "127.0.86.19", 0, simcam::RtspMarkerPacket::kCsrc, kTransportUdp},
        {"mpeg4", simcam::Mpeg4RtspClip(), kPayloadMpeg4, "127.0.86.20", 1, simcam::RtspMarkerPacket::kExtension,
         kTransportUdp},
        {"mpeg4", simcam::Mpeg4RtspClip(), kPayloadMpeg4, "127.0.86.21", 0, simcam::RtspMarkerPacket::kPadding,
         kTransportUdp},
        {"mjpeg", simcam::MjpegRtspClip(), kPayloadJpeg, "127.0.86.22", 0, simcam::RtspMarkerPacket::kCsrc, kTransportUdp},
        {"h264", simcam::DefaultRtspClip(), kPayloadH264, "127.0.86.23", 0, simcam::RtspMarkerPacket::kNone, kTransportTcp},
        {"h264", simcam::DefaultRtspClip(), kPayloadH264, "127.0.86.24", 1, simcam::RtspMarkerPacket::kNone, kTransportTcp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + (c.transport == kTransportUdp ? " over UDP" : " interleaved") +
                     ", last packet of " + std::to_string(c.lastPacketBytes) + " bytes, marker packet " +
                     simcam::RtspMarkerPacketName(c.markerPacket));
        const Bytes clipBytes = ReadFile(c.clipPath);
        ASSERT_FALSE(clipBytes.empty()) << c.clipPath;
        const std::string codec = c.codec;
        ClipPictures clip = codec == "mpeg4"  ? Mpeg4Pictures(clipBytes)
                            : codec == "mjpeg" ? JpegPictures(clipBytes)
                                               : H264Pictures(c.clipPath);
        const int n = static_cast<int>(clip.pictures.size());
        ASSERT_GE(n, 40);

        std::unique_ptr<simcam::Camera> started = StartCamera(c.address, c.clipPath);
        ASSERT_TRUE(started);
        simcam::Camera& camera = *started;
        simcam::RtspBehaviour behaviour = camera.GetRtspBehaviour();
        behaviour.last_packet_bytes = c.lastPacketBytes;
        behaviour.marker_packet = c.markerPacket;
        camera.SetRtspBehaviour(behaviour);
        StreamPath path(c.address, c.transport);
        ASSERT_TRUE(path.Source().Start());

        // The stream from its first picture on, every frame whole: the
        // pictures follow one another, each with its key flag, and decode at
        // the stream's size.
        int keys = 0;
        std::vector<Bytes> frames = path.Frames(30, &keys);
        ASSERT_EQ(frames.size(), 30u);
        EXPECT_EQ(path.connection.m_nPayloadType, c.payloadType);
        if (std::string(c.codec) == "mpeg4") {
            // The SDP's configuration: the clip's headers from the visual
            // object sequence on; it goes in front of the first VOP only.
            const Bytes sdpConfig(path.connection.m_DecoderConfig,
                                  path.connection.m_DecoderConfig + path.connection.m_nDecoderConfigLen);
            ASSERT_GE(sdpConfig.size(), 4u);
            EXPECT_EQ(Bytes(sdpConfig.begin(), sdpConfig.begin() + 4), (Bytes{0, 0, 1, 0xB0}));
            ASSERT_LE(sdpConfig.size(), clip.config.size());
            EXPECT_TRUE(std::equal(sdpConfig.begin(), sdpConfig.end(), clip.config.begin()));
            clip.config = sdpConfig;
        }
        std::vector<int> indices = PictureIndices(c.codec, clip, frames);
        if (std::string(c.codec) == "mjpeg") {
            // Each frame is a whole JPEG file, EOI included, although the
            // camera sends the scan without it.
            for (const Bytes& f : frames)
                EXPECT_EQ(Bytes(f.end() - 2, f.end()), (Bytes{0xFF, 0xD9}));
        }
        // From the first picture on, every picture follows the one before.
        // Only the system may lose datagrams, when a busy machine leaves the
        // receive buffer full (it counts them for the socket). Each one then
        // costs at most the frame it belonged to, or, for H.264, the frames
        // up to the next key frame, as the lost packet below does.
        const unsigned long drops =
            c.transport == kTransportUdp ? SocketDrops(path.session->ClientRtpPort()) : 0;
        const std::vector<int> steps = Steps(indices, n);
        if (drops == 0) {
            EXPECT_EQ(indices[0], 0);
            EXPECT_EQ(steps, std::vector<int>(29, 1));
        } else {
            ASSERT_GE(indices[0], 0);
            unsigned long gaps = indices[0] > 0 ? 1 : 0, missing = static_cast<unsigned long>(indices[0]);
            for (size_t k = 0; k < steps.size(); ++k) {
                EXPECT_GE(steps[k], 1) << k;
                if (steps[k] <= 1)
                    continue;
                ++gaps;
                missing += static_cast<unsigned long>(steps[k] - 1);
                if (codec == "h264" && indices[k + 1] >= 0) {
                    EXPECT_TRUE(clip.keys[static_cast<size_t>(indices[k + 1])]) << "after a gap, at frame " << k + 1;
                }
            }
            EXPECT_LE(codec == "h264" ? gaps : missing, drops) << "datagrams the system dropped: " << drops;
        }
        for (size_t k = 0; k < indices.size(); ++k) {
            if (indices[k] >= 0) {
                EXPECT_EQ(path.frameKeys[k], clip.keys[static_cast<size_t>(indices[k])]) << k;
            }
        }
        mediatest::Decoded decoded = mediatest::DecodeAll(c.codec, frames);
        EXPECT_EQ(decoded.errors, 0);
        EXPECT_EQ(decoded.width, 640);
        EXPECT_EQ(decoded.height, 360);
        EXPECT_GE(decoded.pictures, 28); // the decoder may hold the last ones back

        // A lost packet, then two packets the other way round, then (H.264)
        // a key picture that lost its beginning up to its slice's first
        // fragment: each costs exactly the frame it belonged to (an H.264
        // stream goes on from its next key frame: the pictures before it lack
        // their reference), and every frame that arrives is still one of the
        // camera's pictures, whole.
        std::vector<simcam::RtspInjection> faults = {simcam::RtspInjection::kLosePacket,
                                                     simcam::RtspInjection::kSwapPackets};
        if (codec == "h264")
            faults.push_back(simcam::RtspInjection::kLoseKeyStart);
        for (simcam::RtspInjection fault : faults) {
            SCOPED_TRACE(simcam::RtspInjectionName(fault));
            // The frames waiting in the conduit were sent before the fault.
            path.Drain();
            const size_t before = frames.size();
            frames.push_back(path.Frames(1, &keys).at(0));
            ASSERT_EQ(camera.InjectRtsp(fault), 1);
            const size_t count = codec == "h264" ? 20 : 12;
            std::vector<Bytes> more = path.Frames(count, &keys);
            ASSERT_EQ(more.size(), count);
            frames.insert(frames.end(), more.begin(), more.end());
            std::vector<Bytes> around(frames.begin() + static_cast<long>(before), frames.end());
            const std::vector<int> indices = PictureIndices(c.codec, clip, around);
            std::vector<int> steps = Steps(indices, n);
            EXPECT_EQ(std::count(steps.begin(), steps.end(), 1), static_cast<long>(steps.size()) - 1);
            const auto gap = std::find_if(steps.begin(), steps.end(), [](int step) { return step != 1; });
            ASSERT_NE(gap, steps.end());
            if (codec == "h264") {
                const int after = indices[static_cast<size_t>(gap - steps.begin()) + 1];
                ASSERT_GE(after, 0);
                EXPECT_TRUE(clip.keys[static_cast<size_t>(after)]);
            } else {
                EXPECT_EQ(*gap, 2);
            }
        }
        EXPECT_EQ(path.messages.Count(NET_MSG_RECONNECTING), 0);
        path.Source().Stop();
    }
}

TEST(RtpUdpSource, Mpeg4AndJpegFramesAreDecodedAndShown)
{
    const struct {
        std::string clipPath;
        uint16_t payloadType;
        const char* address;
    } cases[] = {
        {simcam::Mpeg4RtspClip(), kPayloadMpeg4, "127.0.86.13"},
        {simcam::MjpegRtspClip(), kPayloadJpeg, "127.0.86.14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipPath);
        std::unique_ptr<simcam::Camera> camera = StartCamera(c.address, c.clipPath);
        ASSERT_TRUE(camera);

        // The display is the source's: the source opens its decoder for the
        // stream's payload and starts it once the stream plays.
        StreamPath path(c.address);
        CDisplay display(path.connection, &path.conduit);
        g_shown = 0;
        path.connection.m_pfnDrawVLoops = CountShown;
        display.SetDisplayWnd(TestWindow());
        ASSERT_EQ(path.source->Init(path.session.get(), &path.conduit, &display), 1);
        ASSERT_TRUE(path.source->Start());
        EXPECT_TRUE(testsupport::WaitFor([] { return g_shown.load() >= 25; })) << g_shown.load();
        EXPECT_EQ(path.connection.m_nPayloadType, c.payloadType);
        EXPECT_EQ(path.connection.m_nDecodedWidth.load(), 640);
        EXPECT_EQ(path.connection.m_nDecodedHeight.load(), 360);
        EXPECT_EQ(path.messages.Count(NET_MSG_CONNECTED), 1);
        // Stopping the source stops the display it started.
        path.source->Stop();
        EXPECT_FALSE(display.IsRunning());
    }
}
