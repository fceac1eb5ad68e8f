// The frame conduit: the ring's accounting at its edges (wrap, exact fill,
// no room), frame records, abort and reset, and one writer and one reader
// on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "video/BufferConduit.h"

using jxlpr::CBufferConduit;
using jxlpr::FrameHeader;
using Bytes = std::vector<uint8_t>;

namespace {

// Bytes step by 7 from the seed, wrapping at 256, so frames of different seeds or lengths differ.
Bytes Pattern(size_t length, uint8_t seed)
{
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// The third argument 1 closes the frame with this piece; a 0 leaves it open for more pieces or
// EndFrame.
bool WriteFrame(CBufferConduit& c, const Bytes& b, int key = 0, int tag = 0)
{
    return c.Write(b.data(), static_cast<int>(b.size()), 1, tag, key);
}

// Reads with a zero wait; the result is shortened to the length returned, so it is empty when no
// frame was taken.
Bytes ReadFrame(CBufferConduit& c, int size = 4096, FrameHeader* header = nullptr)
{
    Bytes buffer(static_cast<size_t>(size));
    int left = -1;
    FrameHeader h{};
    int n = c.ReadFrame(buffer.data(), size, &left, &h, 0);
    if (header)
        *header = h;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

// Moves both ring offsets to position by writing and reading a frame.
void AdvanceTo(CBufferConduit& c, int position)
{
    // A position of 0 needs no frame.
    if (position == 0)
        return;
    // A frame of `position` bytes moves the write offset there and reading it moves the read
    // offset alongside; the position must stay below the ring's 100 bytes.
    ASSERT_TRUE(WriteFrame(c, Bytes(static_cast<size_t>(position), 0xEE)));
    ASSERT_EQ(ReadFrame(c).size(), static_cast<size_t>(position));
}

TEST(BufferConduit, WriteWithoutRoomFails)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    EXPECT_TRUE(WriteFrame(c, Pattern(60, 1)));
    // 60 of 100 bytes are taken; a 50-byte frame needs more than the 40 left and is refused whole.
    EXPECT_FALSE(WriteFrame(c, Pattern(50, 2)));
    // The refused frame left none of its bytes behind.
    EXPECT_EQ(c.GetDataSize(), 60);
    EXPECT_EQ(c.GetFrameCount(), 1);
    EXPECT_EQ(ReadFrame(c), Pattern(60, 1));
}

TEST(BufferConduit, FrameWrapsAroundTheEnd)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    AdvanceTo(c, 90);
    EXPECT_EQ(c.WriteOffset(), 90);
    // From offset 90 a 30-byte frame wraps: 90 + 30 - 100 = 20.
    ASSERT_TRUE(WriteFrame(c, Pattern(30, 3)));
    EXPECT_EQ(c.WriteOffset(), 20);
    EXPECT_EQ(ReadFrame(c), Pattern(30, 3));
    EXPECT_EQ(c.ReadOffset(), 20);
    EXPECT_EQ(c.GetDataSize(), 0);
}

TEST(BufferConduit, WritingExactlyTheRoomEndsAtZero)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    AdvanceTo(c, 40);
    // From offset 40 a 60-byte frame ends exactly at 100, which is offset 0 rather than 100.
    ASSERT_TRUE(WriteFrame(c, Pattern(60, 4)));
    EXPECT_EQ(c.WriteOffset(), 0);
    EXPECT_EQ(ReadFrame(c), Pattern(60, 4));
    EXPECT_EQ(c.ReadOffset(), 0);
}

TEST(BufferConduit, ExactlyFullRingKeepsItsAccounting)
{
    // A ring filled to the last byte has its read and write offsets equal,
    // as an empty one does: reading must still find the frames, and the
    // ring must work on afterwards.
    for (int start : {0, 1, 40, 99}) {
        // Starting offsets at the very beginning, just after it, in the middle and on the last
        // byte.
        SCOPED_TRACE(start);
        CBufferConduit c;
        ASSERT_TRUE(c.Init(100, 0, 0, 1));
        AdvanceTo(c, start);
        for (int round = 0; round < 3; ++round) {
            // A 100-byte frame fills the ring exactly.
            ASSERT_TRUE(WriteFrame(c, Pattern(100, static_cast<uint8_t>(round))));
            EXPECT_EQ(c.GetDataSize(), 100);
            EXPECT_EQ(c.ReadOffset(), c.WriteOffset());
            // One more byte is refused: the ring counts as full, not empty, though the offsets are
            // equal.
            EXPECT_FALSE(WriteFrame(c, Pattern(1, 9)));
            EXPECT_EQ(ReadFrame(c), Pattern(100, static_cast<uint8_t>(round)));
            EXPECT_EQ(c.GetDataSize(), 0);
            EXPECT_EQ(c.GetFrameCount(), 0);
        }
        // Two frames that fill it together.
        ASSERT_TRUE(WriteFrame(c, Pattern(35, 5)));
        // 35 + 65 fill the ring exactly with two frames.
        ASSERT_TRUE(WriteFrame(c, Pattern(65, 6)));
        EXPECT_EQ(ReadFrame(c), Pattern(35, 5));
        EXPECT_EQ(ReadFrame(c), Pattern(65, 6));
        EXPECT_EQ(c.GetDataSize(), 0);
    }
}

TEST(BufferConduit, FrameLargerThanTheReadersBufferStaysQueued)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    ASSERT_TRUE(WriteFrame(c, Pattern(30, 7), 1, 4));
    FrameHeader header{};
    // A 10-byte buffer is too small: nothing is read, but the header still reports the 30-byte
    // length so the caller can size its buffer.
    EXPECT_TRUE(ReadFrame(c, 10, &header).empty());
    EXPECT_EQ(header.length, 30);
    EXPECT_EQ(c.GetFrameCount(), 1);
    // The frame and its bytes stay queued for a later read.
    EXPECT_EQ(c.GetDataSize(), 30);
    EXPECT_EQ(ReadFrame(c, 30, &header), Pattern(30, 7));
    EXPECT_EQ(header.key, 1);
    EXPECT_EQ(header.tag, 4);
    // A frame closed by Write has flags 0.
    EXPECT_EQ(header.flags, 0);
}

TEST(BufferConduit, EmptyConduitReturnsAtOnce)
{
    CBufferConduit c;
    // The second argument 0 is the blocking setting RunTwoThreads passes; with it an empty conduit
    // must not wait out the 10-second time-out.
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    Bytes buffer(100);
    int left = 0;
    FrameHeader header{};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.ReadFrame(buffer.data(), 100, &left, &header, 10000), 0);
    // Five seconds is far below the 10 s asked for, yet generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(BufferConduit, EndFrameClosesPieces)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    // With nothing written, EndFrame makes no frame.
    c.EndFrame(1, 1); // nothing written: no frame
    EXPECT_EQ(c.GetFrameCount(), 0);
    const Bytes a = Pattern(10, 1), b = Pattern(20, 2);
    // Pieces written with the close argument 0 are not yet a frame.
    ASSERT_TRUE(c.Write(a.data(), 10, 0, 0, 1));
    ASSERT_TRUE(c.Write(b.data(), 20, 0, 0, 1));
    EXPECT_EQ(c.GetFrameCount(), 0);
    // EndFrame closes the two pieces as one frame with tag 5 and flags 7.
    c.EndFrame(5, 7);
    EXPECT_EQ(c.GetFrameCount(), 1);
    FrameHeader header{};
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(ReadFrame(c, 100, &header), expected);
    EXPECT_EQ(header.length, 30);
    EXPECT_EQ(header.tag, 5);
    // The key passed with the pieces does not reach this frame's header.
    EXPECT_EQ(header.key, 0);
    EXPECT_EQ(header.flags, 7);
}

TEST(BufferConduit, PieceWithoutRoomCanBeOfferedAgain)
{
    // The bytes of the frame written before stay; once the reader has made
    // room the writer completes the frame.
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    ASSERT_TRUE(WriteFrame(c, Pattern(30, 1)));
    const Bytes first = Pattern(40, 2), second = Pattern(40, 3);
    // 30 + 40 = 70 bytes of the ring in use; the open frame holds 40.
    ASSERT_TRUE(c.Write(first.data(), 40, 0, 0, 0));
    // The closing piece needs 40 bytes with 30 left and is refused.
    EXPECT_FALSE(c.Write(second.data(), 40, 1, 0, 0));
    EXPECT_EQ(c.GetDataSize(), 70);
    // Reading the first frame frees 30 bytes, enough for the closing piece.
    EXPECT_EQ(ReadFrame(c), Pattern(30, 1));
    // The same piece offered again closes the frame.
    ASSERT_TRUE(c.Write(second.data(), 40, 1, 0, 0));
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(ReadFrame(c), expected);
}

TEST(BufferConduit, AbortAndReset)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    ASSERT_TRUE(WriteFrame(c, Pattern(20, 1)));
    // After Abort writes are refused and reads return nothing, though 20 bytes are still queued.
    c.Abort();
    EXPECT_FALSE(WriteFrame(c, Pattern(10, 2)));
    EXPECT_TRUE(ReadFrame(c).empty());
    Bytes buffer(10);
    int remaining = 0;
    // A byte-stream read with a one-second wait also returns 0 at once.
    EXPECT_EQ(c.Read(buffer.data(), 10, &remaining, 1000), 0);
    // Reset clears both the abort and the queued data; the conduit then works as new.
    c.Reset();
    EXPECT_EQ(c.GetDataSize(), 0);
    EXPECT_EQ(c.GetFrameCount(), 0);
    EXPECT_TRUE(ReadFrame(c).empty());
    ASSERT_TRUE(WriteFrame(c, Pattern(20, 3)));
    EXPECT_EQ(ReadFrame(c), Pattern(20, 3));
}

TEST(BufferConduit, AbortWakesWaitingReader)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 0));
    // The reader blocks with an infinite wait on its own thread.
    auto reader = std::async(std::launch::async, [&c] {
        Bytes buffer(10);
        int remaining = 0;
        return c.Read(buffer.data(), 10, &remaining, kplat::kInfinite);
    });
    // Gives the reader time to start waiting before Abort comes.
    kplat::SleepMs(50);
    c.Abort();
    // A reader still stuck after five seconds fails here rather than hanging the test on get().
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reader.get(), 0);
}

TEST(BufferConduit, SecondInitLeavesConduitAlone)
{
    CBufferConduit c;
    ASSERT_TRUE(c.Init(100, 0, 0, 1));
    ASSERT_TRUE(WriteFrame(c, Pattern(25, 1)));
    // A second Init is refused and keeps the first buffer and its data.
    EXPECT_FALSE(c.Init(200, 0, 0, 1));
    EXPECT_EQ(c.GetBufferSize(), 100);
    EXPECT_EQ(ReadFrame(c), Pattern(25, 1));
    // After Free the buffer size is 0 and writes are refused.
    c.Free();
    EXPECT_EQ(c.GetBufferSize(), 0);
    EXPECT_FALSE(WriteFrame(c, Pattern(1, 1)));
}

TEST(BufferConduit, ByteStreamMode)
{
    CBufferConduit c;
    // The last argument 0 treats the data as a byte stream: no frames are counted and ReadFrame
    // finds nothing.
    ASSERT_TRUE(c.Init(100, 0, 0, 0));
    AdvanceTo(c, 0);
    const Bytes data = Pattern(30, 9);
    ASSERT_TRUE(WriteFrame(c, data));
    EXPECT_EQ(c.GetFrameCount(), 0);
    EXPECT_TRUE(ReadFrame(c).empty());
    Bytes buffer(20);
    int remaining = -1;
    // A read takes the 20 bytes asked for and reports 10 still queued.
    EXPECT_EQ(c.Read(buffer.data(), 20, &remaining, 0), 20);
    EXPECT_EQ(remaining, 10);
    EXPECT_EQ(buffer, Bytes(data.begin(), data.begin() + 20));
    // Asking for 20 with only 10 queued returns 0 rather than a short read.
    EXPECT_EQ(c.Read(buffer.data(), 20, &remaining, 0), 0);
    // Asking for exactly what is left returns it.
    EXPECT_EQ(c.Read(buffer.data(), 10, &remaining, 0), 10);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(data.begin() + 20, data.end()));
    EXPECT_EQ(remaining, 0);
}

// ---- One writer, one reader ---------------------------------------------------------

uint32_t Fnv1a(const uint8_t* p, size_t n)
{
    // The 32-bit FNV-1a start value; each byte is XORed in and the result multiplied by the FNV
    // prime.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Sizes from 8 to 20007 bytes, always room for the sequence and the checksum; example: sequence 3
// gives 8 + 23757 % 20000 = 3765.
size_t FrameSize(uint32_t sequence) { return 8 + (sequence * 7919u) % 20000u; }

// A frame: its sequence number, pseudo-random bytes, and the FNV-1a checksum
// of everything before it.
Bytes MakeFrame(uint32_t sequence)
{
    // The sequence number fills the first four bytes and the checksum the last four; the bytes
    // between come from a linear congruential step, taking the top byte of each value.
    Bytes f(FrameSize(sequence));
    uint32_t x = sequence * 2654435761u + 1;
    // The loop stops four bytes before the end; an 8-byte frame has no middle bytes.
    for (size_t i = 4; i + 4 < f.size(); ++i) {
        x = x * 1103515245u + 12345u;
        f[i] = static_cast<uint8_t>(x >> 24);
    }
    // Sequence number in little-endian order.
    for (int i = 0; i < 4; ++i)
        f[i] = static_cast<uint8_t>(sequence >> (8 * i));
    // The checksum covers everything but its own four bytes.
    uint32_t sum = Fnv1a(f.data(), f.size() - 4);
    for (int i = 0; i < 4; ++i)
        f[f.size() - 4 + i] = static_cast<uint8_t>(sum >> (8 * i));
    return f;
}

void RunTwoThreads(int blocking)
{
    // 4000 frames of up to 20007 bytes pass through a 64 KiB ring many times over.
    constexpr uint32_t kFrames = 4000;
    CBufferConduit c;
    ASSERT_TRUE(c.Init(64 * 1024, blocking, 16 * 1024, 1));
    // Refused writes are counted to show the ring did fill.
    std::atomic<int> failedWrites{0};
    // Lets the writer quit when the reader stops early, so join does not wait for ever.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (uint32_t seq = 0; seq < kFrames; ++seq) {
            Bytes f = MakeFrame(seq);
            // A full ring refuses the frame; offer it again until it fits.
            while (!c.Write(f.data(), static_cast<int>(f.size()), 1, 0, static_cast<int>(seq & 1))) {
                if (stop.load())
                    return;
                ++failedWrites;
                std::this_thread::yield();
            }
        }
    });
    // 32 KiB holds the largest frame, 20007 bytes, so no frame stays queued for want of room.
    Bytes buffer(32 * 1024);
    uint32_t expected = 0;
    int bad = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The reader stops at the first bad frame, at the deadline, or once every frame has come.
    while (expected < kFrames && std::chrono::steady_clock::now() < deadline && bad == 0) {
        int left = 0;
        FrameHeader header{};
        // Waits up to 60 ms for a frame.
        int n = c.ReadFrame(buffer.data(), static_cast<int>(buffer.size()), &left, &header, 60);
        // Nothing yet; the writer may still be busy or waiting for room.
        if (n == 0) {
            std::this_thread::yield();
            continue;
        }
        // The sequence and checksum are read back in the little-endian order MakeFrame wrote them.
        uint32_t seq = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (static_cast<uint32_t>(buffer[3]) << 24);
        uint32_t sum = buffer[n - 4] | (buffer[n - 3] << 8) | (buffer[n - 2] << 16) |
                       (static_cast<uint32_t>(buffer[n - 1]) << 24);
        // A frame fails on a lost or reordered sequence, a wrong size, a header length or key that
        // does not match, or a bad checksum.
        if (seq != expected || static_cast<size_t>(n) != FrameSize(seq) || header.length != n ||
            header.key != static_cast<int>(seq & 1) || sum != Fnv1a(buffer.data(), static_cast<size_t>(n) - 4)) {
            ADD_FAILURE() << "frame " << expected << ": got sequence " << seq << ", " << n << " bytes";
            ++bad;
        }
        // The expected count advances even after a bad frame, so the message names the frame that
        // failed.
        ++expected;
        // Now and then the reader falls behind and the writer fills the ring.
        if (expected % 100 == 0)
            kplat::SleepMs(2);
    }
    stop = true;
    writer.join();
    EXPECT_EQ(expected, kFrames);
    // Every frame written was read: the ring ends empty.
    EXPECT_EQ(c.GetDataSize(), 0);
    EXPECT_EQ(c.GetFrameCount(), 0);
    // Without blocking, the ring was small enough to be full now and then.
    if (blocking == 0) {
        // With blocking off the writer saw at least one refusal.
        EXPECT_GT(failedWrites.load(), 0);
    }
}

TEST(BufferConduitStress, OneWriterOneReader) { RunTwoThreads(0); }

TEST(BufferConduitStress, OneWriterOneReaderBlocking) { RunTwoThreads(1); }

} // namespace
