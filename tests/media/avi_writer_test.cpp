// AVI files of the recording channels, read back with libavformat: the H.264
// clip in one part and in many parts, the header area, the frame-rate rule,
// audio tracks the header cannot hold, the channels' start, limits and
// messages, and files that must not be replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "media_support.h"
#include "simcam/camera.h"
#include "video/AviWriter.h"
#include "video/RecordChannels.h"

using namespace jxlpr;
using mediatest::Bytes;

namespace {

// Converts the simulated camera's default clip to access units once, on the first call; every test
// after that shares the same vector.
const std::vector<mediatest::AccessUnit>& Clip()
{
    static const std::vector<mediatest::AccessUnit> units = mediatest::ClipAccessUnits(simcam::DefaultRtspClip());
    return units;
}

Bytes ReadFile(const std::string& path)
{
    // An unopened stream gives equal iterators, so a missing file reads back as an empty vector.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A clock the test moves.
struct FakeClock {
    // The counter sits behind a shared pointer so the function handed to a writer keeps seeing the
    // value the test advances, even after the FakeClock itself is copied or gone; time starts at
    // 1000 ms.
    std::shared_ptr<std::atomic<uint32_t>> now = std::make_shared<std::atomic<uint32_t>>(1000);
    std::function<uint32_t()> Function() const
    {
        // Copies the shared pointer into the lambda instead of capturing this, so the lambda never
        // refers to the FakeClock object.
        auto n = now;
        return [n] { return n->load(); };
    }
};

struct ClipStats {
    int frames = 0;
    int keys = 0;
};

// Writes the whole clip repeat times, expecting every write to succeed, and counts frames and key
// frames so the totals can be compared with what libavformat reads back.
ClipStats WriteClip(CAviWriter& writer, int repeat = 1)
{
    ClipStats stats;
    for (int r = 0; r < repeat; ++r)
        for (const mediatest::AccessUnit& u : Clip()) {
            EXPECT_TRUE(writer.WriteVideoFrame(u.data.data(), u.data.size(), u.key));
            ++stats.frames;
            stats.keys += u.key ? 1 : 0;
        }
    return stats;
}

// Reads a little-endian 32-bit value, so the bytes 10 00 00 00 give 16; fewer than four bytes left
// gives 0, which keeps a walk over a cut file inside the buffer.
uint32_t LE32(const Bytes& b, size_t at)
{
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0;
}

std::string Fourcc(const Bytes& b, size_t at)
{
    // An empty string past the end never equals a chunk name, so a cut file matches no chunk.
    return at + 4 <= b.size() ? std::string(b.begin() + at, b.begin() + at + 4) : std::string();
}

// What the top level of a single-part file and its main header say.
struct AviLayout {
    uint32_t riffSize = 0;
    std::string form;
    uint32_t totalFrames = 0; // "avih"
    uint32_t streams = 0;     // "avih"
    uint32_t strlLists = 0;   // "strl" lists in "hdrl"
    uint32_t moviSize = 0;
    size_t moviEnd = 0;      // where the "movi" list ends
    size_t idx1At = 0;       // 0: none
    uint32_t idx1Entries = 0;
    size_t end = 0;          // where the top-level walk ended
};

// Walks the top-level RIFF chunks from offset 12, after "RIFF", its size and the form type; each
// chunk is a 4-byte id, a 4-byte size and a body padded to an even length.
AviLayout ReadLayout(const Bytes& file)
{
    AviLayout l;
    l.riffSize = LE32(file, 4);
    l.form = Fourcc(file, 8);
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id = Fourcc(file, at);
        const uint32_t size = LE32(file, at + 4);
        const std::string type = Fourcc(file, at + 8);
        if (id == "LIST" && type == "hdrl") {
            // The inner walk stays inside the hdrl list, whose body ends at at + 8 + size; inner
            // chunks are padded the same way.
            for (size_t in = at + 12; in + 8 <= at + 8 + size;) {
                const std::string inner = Fourcc(file, in);
                if (inner == "avih") {
                    // In the avih body, offset 16 holds the total frame count and offset 24 the
                    // stream count.
                    l.totalFrames = LE32(file, in + 8 + 16);
                    l.streams = LE32(file, in + 8 + 24);
                } else if (inner == "LIST" && Fourcc(file, in + 8) == "strl") {
                    ++l.strlLists;
                }
                in += 8 + LE32(file, in + 4) + (LE32(file, in + 4) & 1);
            }
        } else if (id == "LIST" && type == "movi") {
            l.moviSize = size;
            l.moviEnd = at + 8 + size;
        } else if (id == "idx1") {
            l.idx1At = at;
            l.idx1Entries = size / 16;
        }
        // A zero-sized chunk that is not a list ends the walk there, so end stops short of the
        // file size and the caller's end check fails.
        if (size == 0 && id != "LIST")
            break;
        // The pad byte is skipped as well: a chunk of size 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    l.end = at;
    return l;
}

} // namespace

TEST(AviWriter, ClipReadsBackWithItsFramesAndKeyFrames)
{
    ASSERT_GT(Clip().size(), 50u);
    size_t clipBytes = 0;
    for (const mediatest::AccessUnit& u : Clip())
        clipBytes += u.data.size();
    // The whole clip in one part, and in about four parts.
    for (uint64_t partSize : {CAviWriter::kDefaultPartSize, uint64_t(clipBytes / 3)}) {
        const std::string path = mediatest::TempPath("clip.avi");
        CAviWriter writer;
        writer.SetPartSize(partSize);
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.SetVideo(640, 360, 25, "H264"));
        ASSERT_EQ(writer.AddAudioTrack(), 0);
        const ClipStats stats = WriteClip(writer);
        ASSERT_TRUE(writer.Close()) << writer.LastError();
        EXPECT_EQ(writer.LastError(), 0);
        const bool multiPart = partSize != CAviWriter::kDefaultPartSize;
        // The default part size must hold the whole clip in fewer than four parts, while the small
        // one must reach at least four.
        EXPECT_EQ(writer.Parts() >= 4, multiPart) << writer.Parts();

        const Bytes file = ReadFile(path);
        ASSERT_GT(file.size(), 1024u);
        EXPECT_EQ(Bytes(file.begin() + 1012, file.begin() + 1024).size(), 12u);
        // The movi list header sits at 1012, so its "movi" type ends at 1024 and the first frame
        // chunk starts right after the fixed header area.
        EXPECT_EQ(std::string(file.begin() + 1012, file.begin() + 1016), "LIST");
        EXPECT_EQ(std::string(file.begin() + 1020, file.begin() + 1024), "movi");

        const mediatest::AviProbe probe = mediatest::ProbeAvi(path);
        ASSERT_TRUE(probe.opened);
        EXPECT_EQ(probe.streams, 2);
        EXPECT_EQ(probe.videoCodec, "h264");
        EXPECT_EQ(probe.videoTag, "H264");
        EXPECT_EQ(probe.width, 640);
        EXPECT_EQ(probe.height, 360);
        EXPECT_EQ(probe.videoPackets, stats.frames) << "part size " << partSize;
        EXPECT_EQ(probe.keyPackets, stats.keys) << "part size " << partSize;
        ASSERT_EQ(probe.packets.size(), Clip().size());
        // Each packet must come back byte for byte, in order, across part boundaries too.
        for (size_t i = 0; i < Clip().size(); ++i)
            ASSERT_EQ(probe.packets[i], Clip()[i].data) << i;
        const mediatest::Decoded decoded = mediatest::DecodeAll("h264", probe.packets);
        EXPECT_EQ(decoded.pictures, stats.frames);
        EXPECT_EQ(decoded.errors, 0);
        std::remove(path.c_str());
    }
}

TEST(AviWriter, FrameRateRule)
{
    struct Case {
        uint32_t elapsedMs;
        uint32_t pausedMs;
        int frames;
        double rate;
    } cases[] = {
        {120000, 0, 2400, 20.0}, // more than 60 s: frames per second written
        {59000, 0, 500, 25.0},   // shorter: the announced rate stays
        {130000, 70000, 600, 25.0}, // 60 s once the pause is left out
    };
    for (const Case& c : cases) {
        FakeClock clock;
        const std::string path = mediatest::TempPath("rate.avi");
        CAviWriter writer;
        writer.SetClock(clock.Function());
        ASSERT_TRUE(writer.Open(path.c_str()));
        writer.SetVideo(16, 16, 25, "MJPG");
        const Bytes frame(100, 7);
        for (int i = 0; i < c.frames; ++i) {
            // Halfway through the frames, the pause begins and the fake clock jumps by the paused
            // time while the writer is paused.
            if (i == c.frames / 2 && c.pausedMs) {
                writer.BeginPause();
                *clock.now += c.pausedMs;
            }
            writer.WriteVideoFrame(frame.data(), frame.size(), true);
        }
        *clock.now += c.elapsedMs - c.pausedMs;
        writer.ApplyFrameRateRule();
        EXPECT_DOUBLE_EQ(writer.FrameRate(), c.rate) << c.elapsedMs;
        ASSERT_TRUE(writer.Close());
        const mediatest::AviProbe probe = mediatest::ProbeAvi(path);
        EXPECT_NEAR(probe.frameRate, c.rate, 1e-6) << c.elapsedMs;
        EXPECT_EQ(probe.videoTag, "MJPG");
        std::remove(path.c_str());
    }
}

TEST(AviWriter, ExistingFileIsNotReplacedAndFullSuperIndexFails)
{
    const std::string path = mediatest::TempPath("kept.avi");
    {
        std::ofstream out(path, std::ios::binary);
        out << "precious";
    }
    CAviWriter writer;
    // Open refuses a path that already exists, and the later check shows the old bytes are left as
    // they were.
    EXPECT_FALSE(writer.Open(path.c_str()));
    EXPECT_EQ(writer.LastError(), CAviWriter::kOpenFailed);
    EXPECT_EQ(ReadFile(path), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    // A writer whose Open failed refuses frames, reporting kReadMode.
    EXPECT_FALSE(writer.WriteVideoFrame(reinterpret_cast<const uint8_t*>("x"), 1, true));
    EXPECT_EQ(writer.LastError(), CAviWriter::kReadMode);
    std::remove(path.c_str());

    // Each part holds a few frames: the super index fills up, the write that
    // would need one more part fails, and the file still closes readable.
    const std::string many = mediatest::TempPath("many.avi");
    CAviWriter small;
    // With 4096-byte parts and 1000-byte frames, each part holds only a few frames, so the super
    // index fills quickly.
    small.SetPartSize(4096);
    ASSERT_TRUE(small.Open(many.c_str()));
    small.SetVideo(16, 16, 25, "H264");
    small.AddAudioTrack();
    const Bytes frame(1000, 1);
    int written = 0;
    // Every tenth frame is a key frame; the loop stops at the first failed write, or after 1000
    // writes.
    while (written < 1000 && small.WriteVideoFrame(frame.data(), frame.size(), written % 10 == 0))
        ++written;
    EXPECT_EQ(small.LastError(), CAviWriter::kTooManyParts);
    // The failing write is the one that needed a part beyond the super index's last entry, so the
    // part count equals the entry count.
    EXPECT_EQ(small.Parts(), CAviWriter::kSuperIndexEntries);
    small.Close();
    const mediatest::AviProbe probe = mediatest::ProbeAvi(many);
    // Every write that succeeded is still readable after Close.
    EXPECT_EQ(probe.videoPackets, written);
    std::remove(many.c_str());
}

// The header area holds one audio track next to the video: a track more is
// refused, by the writer and when a channel is started twice, and the file
// still closes with a header that describes what was written.
TEST(AviWriter, AudioTracksBeyondTheHeaderAreRefused)
{
    const Bytes frame = mediatest::EncodeTestJpeg(352, 288);
    const int frames = 12;
    auto check = [&](const std::string& path, int streams) {
        const Bytes file = ReadFile(path);
        const AviLayout l = ReadLayout(file);
        EXPECT_EQ(l.form, "AVI ");
        // The RIFF size counts everything after the 8-byte "RIFF" header.
        EXPECT_EQ(l.riffSize, file.size() - 8);
        EXPECT_EQ(l.end, file.size());
        EXPECT_EQ(l.streams, uint32_t(streams));
        EXPECT_EQ(l.strlLists, uint32_t(streams));
        EXPECT_EQ(l.totalFrames, uint32_t(frames));
        // The idx1 index starts exactly where the movi list ends.
        EXPECT_EQ(l.moviEnd, l.idx1At);
        // Each frame takes at least an 8-byte chunk header plus its bytes inside movi.
        EXPECT_GT(l.moviSize, frames * (8 + frame.size()));
        // One idx1 entry per video frame: no audio was written, so there are no other entries.
        EXPECT_EQ(l.idx1Entries, uint32_t(frames));
        const mediatest::AviProbe probe = mediatest::ProbeAvi(path);
        EXPECT_EQ(probe.streams, streams);
        EXPECT_EQ(probe.videoPackets, frames);
        EXPECT_EQ(probe.width, 352);
    };

    const std::string path = mediatest::TempPath("tracks.avi");
    {
        CAviWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.SetVideo(352, 288, 25, "MJPG"));
        EXPECT_EQ(writer.AddAudioTrack(), 0);
        // After the single accepted track, kMaxAudioTracks further attempts are all refused with
        // -1.
        for (int extra = 0; extra < CAviWriter::kMaxAudioTracks; ++extra)
            EXPECT_EQ(writer.AddAudioTrack(), -1) << extra;
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(writer.WriteVideoFrame(frame.data(), frame.size(), i == 0));
        // Track 1 was never added, so audio written to it is refused.
        EXPECT_FALSE(writer.WriteAudio(1, frame.data(), 100));
        EXPECT_TRUE(writer.Close()) << writer.LastError();
        EXPECT_EQ(writer.LastError(), 0);
    }
    check(path, 2);
    std::remove(path.c_str());

    RecordFormat format;
    format.payloadType = 26;
    format.width = 352;
    format.height = 288;
    std::vector<int> messages;
    CRecordChannels channels([&format] { return format; }, [&messages](int m, const char*) { messages.push_back(m); });
    channels.SetChannel(1, path, 0);
    ASSERT_TRUE(channels.Open1());
    ASSERT_TRUE(channels.Start1());
    // A second start sends a second started message, yet the file still has only two streams.
    ASSERT_TRUE(channels.Start1());
    FrameRecord record{};
    for (int i = 0; i < frames; ++i) {
        record.keyFrame = i == 0;
        ASSERT_TRUE(channels.WriteFrame1(frame.data(), frame.size(), record));
    }
    ASSERT_TRUE(channels.Close1());
    EXPECT_EQ(channels.LastError(1), 0);
    EXPECT_EQ(messages, (std::vector<int>{NET_MSG_RECORD_STARTED, NET_MSG_RECORD_STARTED}));
    check(path, 2);
    std::remove(path.c_str());
}

TEST(RecordChannels, StartOnKeyFrameLimitsAndMessages)
{
    std::vector<std::pair<int, std::string>> messages;
    RecordFormat format;
    format.payloadType = 96;
    format.width = 640;
    format.height = 360;
    format.frameRate = 25;
    CRecordChannels channels([&format] { return format; },
                             [&messages](int m, const char* path) { messages.emplace_back(m, path); });
    FakeClock clock;
    channels.SetClock(clock.Function());
    const std::string path1 = mediatest::TempPath("one.avi");
    const std::string path2 = mediatest::TempPath("two.avi");
    channels.SetChannel(1, path1, 0);
    // Channel 2 has a 3000 ms limit; at 40 ms per frame it closes after about 75 frames.
    channels.SetChannel(2, path2, 3000);
    ASSERT_TRUE(channels.Open1());
    ASSERT_TRUE(channels.Open2());
    EXPECT_TRUE(channels.IsOpen1());
    EXPECT_FALSE(channels.IsStarted1());

    // Frames before the first key frame are not recorded.
    int key = -1;
    // Finds the first key frame after the first unit; the feed below starts at unit 1, so units
    // before that key frame should be dropped, e.g. with key at 12, units 1 to 11.
    for (size_t i = 0; i < Clip().size(); ++i)
        if (Clip()[i].key && i > 0) {
            key = static_cast<int>(i);
            break;
        }
    ASSERT_GT(key, 0);
    int recorded = 0, keys = 0;
    for (size_t i = 1; i < Clip().size(); ++i) {
        const mediatest::AccessUnit& u = Clip()[i];
        FrameRecord record{};
        record.payloadType = 96;
        record.keyFrame = u.key ? 1 : 0;
        channels.OnFrame(u.data.data(), u.data.size(), record);
        // Counts only the units from that key frame on, as channel 1 should record them.
        if (static_cast<int>(i) >= key) {
            ++recorded;
            keys += u.key ? 1 : 0;
        }
        *clock.now += 40;
    }
    EXPECT_TRUE(channels.IsStarted1());
    // Channel 2 reached its 3 s limit on the way and was closed.
    EXPECT_FALSE(channels.IsOpen2());
    EXPECT_FALSE(channels.IsStarted2());
    ASSERT_TRUE(channels.Close1());
    EXPECT_FALSE(channels.IsStarted1());
    const std::vector<std::pair<int, std::string>> expected = {
        {NET_MSG_RECORD_STARTED, path1},
        {NET_MSG_RECORD2_STARTED, path2},
        {NET_MSG_RECORD2_LIMIT_REACHED, path2},
    };
    EXPECT_EQ(messages, expected);

    const mediatest::AviProbe probe = mediatest::ProbeAvi(path1);
    EXPECT_EQ(probe.videoPackets, recorded);
    EXPECT_EQ(probe.keyPackets, keys);
    EXPECT_EQ(probe.streams, 2);
    const mediatest::AviProbe limited = mediatest::ProbeAvi(path2);
    EXPECT_TRUE(limited.opened);
    EXPECT_GT(limited.videoPackets, 0);
    // Channel 2 stopped at its limit, so it holds fewer frames than channel 1.
    EXPECT_LT(limited.videoPackets, recorded);

    // Opening a channel again on its old path does not replace the file.
    EXPECT_FALSE(channels.Open1());
    EXPECT_EQ(channels.LastError(1), CAviWriter::kOpenFailed);
    EXPECT_EQ(mediatest::ProbeAvi(path1).videoPackets, recorded);

    // A format change closes an open channel with its message.
    const std::string path3 = mediatest::TempPath("three.avi");
    channels.SetChannel(1, path3, 0);
    ASSERT_TRUE(channels.Open1());
    messages.clear();
    // Closing on a format change sends one message naming the closed channel's path.
    channels.CloseOnFormatChange();
    EXPECT_EQ(messages, (std::vector<std::pair<int, std::string>>{{NET_MSG_RECORD_FORMAT_CHANGED, path3}}));
    EXPECT_FALSE(channels.IsOpen1());
    for (const std::string& p : {path1, path2, path3})
        std::remove(p.c_str());
}
