// The request helpers of the connection against scripted camera behaviours:
// result, what lands in the caller's buffer, and how long the call took.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedPeer.h"
#include "platform/Sync.h"
#include "session/NetAVPlayer.h"

using jxlpr::NET_AVPlayer;
using namespace peer;

namespace {

// Every buffer starts filled with this byte, so whatever a helper writes past the bytes a row
// expects shows up in the hex comparison.
constexpr uint8_t kFill = 0xEE;
constexpr size_t kBufferSize = 24; // records of 8 bytes, text replies of 16, the rest must stay kFill
constexpr int kRecordSize = 8;
constexpr unsigned kReplySize = 16;
constexpr long kFast = 2500;     // a reply or a close is noticed at once
constexpr long kTimeoutMin = 4500; // one receive time-out of 5 s
// Together with kTimeoutMin, this is the window for rows that must end on one receive time-out;
// rows that end at once must take no more than kFast.
constexpr long kTimeoutMax = 9000;

// Selects which NET_AVPlayer method Call invokes for a row.
enum class Helper { Read, Get, Set, Text };
// Whether the scripted camera, after its reply, waits for the client to close (Hold) or returns at
// once (Close).
enum class After { Hold, Close };

// Four U32 fields, in the order the FramesOnTheWire test reads them back: magic, command, body
// length and a parameter of 0.
Bytes Header(uint32_t command, uint32_t length) { return Concat({U32(kCommandMagic), U32(command), U32(length), U32(0)}); }

// Bytes counting up from first, wrapping through the uint8_t cast: Seq(0x11, 4) gives 11 12 13 14,
// and Seq(0xFE, 3) gives FE FF 00.
Bytes Seq(uint8_t first, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Reads the request, waits delayMs (while the client stays), sends reply,
// then keeps the connection until the client closes it or closes it itself.
Script Reply(Bytes reply, After after = After::Hold, uint32_t delayMs = 0)
{
    return [=](Connection& c) {
        Frame request;
        // A client that never sends a whole request frame gets no reply, and the script just ends.
        if (!c.ReadFrame(&request))
            return;
        // The delay is spent waiting for the client to close, so a client that gives up during it
        // gets no reply. This is how the 10,240-byte text row ends on its own time-out.
        if (delayMs > 0 && c.WaitClientClose(delayMs))
            return;
        c.Send(reply);
        // Hold keeps the connection open, so a client that expects more bytes than were sent can
        // only end on its time-out. Close lets the client see the end at once.
        if (after == After::Hold)
            c.WaitClientClose();
    };
}

// An empty reply: the camera reads the request and then sends nothing, either holding the
// connection or returning straight away.
Script NeverAnswers() { return Reply({}, After::Hold); }
Script ClosesAtOnce() { return Reply({}, After::Close); }

// One camera behaviour, with the result, buffer contents and duration the helper must show against
// it. requestLength is read only by the Text helper.
struct Row {
    const char* name;
    Helper helper;
    uint32_t command;
    Script camera; // null: nothing listens at the address
    int expected;
    Bytes prefix; // the buffer afterwards: these bytes, then kFill
    long minMs;
    long maxMs;
    int requestLength = 3;
};

// Calls the row's helper with fixed arguments. Read asks for a kRecordSize record with parameter
// 0. Get sends the 5 bytes "query" and takes an 8-byte record. Set sends the 6 bytes "SETREC".
// Text sends requestLength bytes of 'q' and takes at most kReplySize reply bytes. The value -999
// comes back only for a Helper outside the enum.
int Call(NET_AVPlayer& player, const Row& row, uint8_t* buffer)
{
    switch (row.helper) {
    case Helper::Read: {
        // Passed by pointer as the record size; the rows check only the buffer and the result, not
        // what the helper leaves in size.
        int size = kRecordSize;
        return player.ConfigRead(row.command, buffer, &size, 0);
    }
    case Helper::Get:
        return player.ConfigGet(row.command, "query", 5, buffer, kRecordSize);
    case Helper::Set:
        return player.ConfigSet(row.command, "SETREC", 6);
    case Helper::Text: {
        std::string request(static_cast<size_t>(row.requestLength), 'q');
        return player.FaceConfigGet(row.command, request.data(), row.requestLength, reinterpret_cast<char*>(buffer),
                                    kReplySize);
    }
    }
    return -999;
}

// What a worker thread records for one row; the checks run afterwards on the test thread.
// listening stays true for rows with no camera, so those rows pass the listening check.
struct Outcome {
    bool listening = true;
    int result = -999;
    Bytes buffer;
    long ms = 0;
};

TEST(RequestHelpers, CameraBehaviourTable)
{
    const uint32_t get = 0x4000, set = 0x4001;
    // The full 8-byte record that a matching reply carries.
    const Bytes record = Seq(0x11, 8);
    // Taken together, the rows show the following. Gets fill the record from the start of a longer
    // body. A huge announced length with a record-sized body still succeeds, while an announced 4
    // bytes with 4 sent still ends on the time-out. Status-word sets succeed only on status 0,
    // while formatting returns the word itself. A 17-byte text reply into a 16-byte buffer gives
    // kReplyTooLong with nothing written. A reply held back 6.5 s still arrives for a 10,241-byte
    // request, but not for a 10,240-byte one.
    const Row rows[] = {
        // Plain gets.
        {"get: matching reply fills the record", Helper::Read, get, Reply(Concat({Header(get | kReply, 8), record})),
         1, record, 0, kFast},
        {"get: reply with another command", Helper::Read, get, Reply(Concat({Header(get, 8), record})), 0, {}, 0,
         kFast},
        {"get: reply of length 0 counts as success", Helper::Read, get, Reply(Header(get | kReply, 0)), 1, {}, 0,
         kFast},
        {"get: longer body is read up to the record", Helper::Read, get,
         Reply(Concat({Header(get | kReply, 64), Seq(0x40, 64)})), 1, Seq(0x40, 8), 0, kFast},
        {"get: huge announced length, record-sized body", Helper::Read, get,
         Reply(Concat({Header(get | kReply, 0xFFFFFFFFu), record})), 1, record, 0, kFast},
        {"get: short body, camera waits", Helper::Read, get, Reply(Concat({Header(get | kReply, 4), Seq(0x11, 4)})),
         0, Seq(0x11, 4), kTimeoutMin, kTimeoutMax},
        {"get: short body, camera closes", Helper::Read, get,
         Reply(Concat({Header(get | kReply, 8), Seq(0x11, 4)}), After::Close), 0, Seq(0x11, 4), 0, kFast},
        {"get: half a reply header", Helper::Read, get, Reply(Bytes(8, 0), After::Close), 0, {}, 0, kFast},
        {"get: never answers", Helper::Read, get, NeverAnswers(), 0, {}, kTimeoutMin, kTimeoutMax},
        {"get: closes at once", Helper::Read, get, ClosesAtOnce(), 0, {}, 0, kFast},
        {"get: nothing listens", Helper::Read, get, nullptr, 0, {}, 0, kFast},
        // Gets with a request record: the reply command is not compared.
        {"query: reply with another command still fills", Helper::Get, 0x7106,
         Reply(Concat({Header(0x1234, 8), record})), 1, record, 0, kFast},
        {"query: short body, camera waits", Helper::Get, 0x7106, Reply(Concat({Header(0x7106 | kReply, 8)})), 0, {},
         kTimeoutMin, kTimeoutMax},
        // Sets of ordinary commands: the matching header alone is success.
        {"set: matching header, nothing more", Helper::Set, set, Reply(Header(set | kReply, 0)), 1, {}, 0, kFast},
        {"set: header with another command", Helper::Set, set, Reply(Header(get | kReply, 0)), 0, {}, 0, kFast},
        {"set: never answers", Helper::Set, set, NeverAnswers(), 0, {}, kTimeoutMin, kTimeoutMax},
        // Status-word sets.
        {"trigger loop: status 0", Helper::Set, 0x7003, Reply(Concat({Header(0x7003 | kReply, 4), U32(0)})), 1, {}, 0,
         kFast},
        {"trigger loop: status 7", Helper::Set, 0x7003, Reply(Concat({Header(0x7003 | kReply, 4), U32(7)})), 0, {}, 0,
         kFast},
        {"trigger loop: status missing, camera waits", Helper::Set, 0x7003, Reply(Header(0x7003 | kReply, 4)), 0, {},
         kTimeoutMin, kTimeoutMax},
        {"trigger loop: status missing, camera closes", Helper::Set, 0x7003,
         Reply(Header(0x7003 | kReply, 4), After::Close), 0, {}, 0, kFast},
        {"encoding: half a status word", Helper::Set, 0x500B,
         Reply(Concat({Header(0x500B | kReply, 4), Bytes(2, 0)}), After::Close), 0, {}, 0, kFast},
        {"accounts: status 0", Helper::Set, 0x1801, Reply(Concat({Header(0x1801 | kReply, 4), U32(0)})), 1, {}, 0,
         kFast},
        {"accounts: status missing", Helper::Set, 0x1801, Reply(Header(0x1801 | kReply, 4), After::Close), 0, {}, 0,
         kFast},
        {"whitelist batch: status 1", Helper::Set, 0x7101, Reply(Concat({Header(0x7101 | kReply, 4), U32(1)})), 0, {},
         0, kFast},
        // Formatting the card returns the status word; a failure is none of 0, 1, 2.
        {"format: status 2", Helper::Set, 0x6103, Reply(Concat({Header(0x6103 | kReply, 4), U32(2)})), 2, {}, 0,
         kFast},
        {"format: status 0", Helper::Set, 0x6103, Reply(Concat({Header(0x6103 | kReply, 4), U32(0)})), 0, {}, 0,
         kFast},
        {"format: status missing", Helper::Set, 0x6103, Reply(Header(0x6103 | kReply, 4), After::Close),
         jxlpr::kFormatRequestFailed, {}, 0, kFast},
        {"format: another command", Helper::Set, 0x6103, Reply(Concat({Header(0x6104 | kReply, 4), U32(0)})),
         jxlpr::kFormatRequestFailed, {}, 0, kFast},
        {"format: never answers", Helper::Set, 0x6103, NeverAnswers(), jxlpr::kFormatRequestFailed, {}, kTimeoutMin,
         kTimeoutMax},
        {"format: nothing listens", Helper::Set, 0x6103, nullptr, jxlpr::kFormatRequestFailed, {}, 0, kFast},
        // Text requests.
        {"text: reply fits", Helper::Text, 0x3000, Reply(Concat({Header(0x1234, 5), Seq(0x61, 5)})), 5, Seq(0x61, 5),
         0, kFast},
        {"text: reply fills the buffer exactly", Helper::Text, 0x3000,
         Reply(Concat({Header(0x3000 | kReply, 16), Seq(0x61, 16)})), 16, Seq(0x61, 16), 0, kFast},
        {"text: reply one byte too long", Helper::Text, 0x3000,
         Reply(Concat({Header(0x3000 | kReply, 17), Seq(0x61, 17)})), jxlpr::kReplyTooLong, {}, 0, kFast},
        {"text: huge announced length", Helper::Text, 0x3000, Reply(Header(0x3000 | kReply, 0xFFFFFFFFu)),
         jxlpr::kReplyTooLong, {}, 0, kFast},
        {"text: empty reply", Helper::Text, 0x3000, Reply(Header(0x3000 | kReply, 0)), 0, {}, 0, kFast},
        {"text: short reply, camera closes", Helper::Text, 0x3000,
         Reply(Concat({Header(0x3000 | kReply, 10), Seq(0x61, 4)}), After::Close), 0, Seq(0x61, 4), 0, kFast},
        {"text: never answers", Helper::Text, 0x3000, NeverAnswers(), 0, {}, kTimeoutMin, kTimeoutMax},
        {"text: 10,241-byte request waits beyond 5 s", Helper::Text, 0x3000,
         Reply(Concat({Header(0x3000 | kReply, 5), Seq(0x61, 5)}), After::Hold, 6500), 5, Seq(0x61, 5), 6400, 12000,
         10241},
        {"text: 10,240-byte request gives up after 5 s", Helper::Text, 0x3000,
         Reply(Concat({Header(0x3000 | kReply, 5), Seq(0x61, 5)}), After::Hold, 6500), 0, {}, kTimeoutMin, kTimeoutMax,
         10240},
    };

    // The rows run at once, each against its own address.
    const size_t n = sizeof rows / sizeof rows[0];
    // Sized before the workers start, so each worker writes only its own slot and no lock is
    // needed.
    std::vector<Outcome> outcomes(n);
    // The rows run concurrently, so the rows that end on a 5 s time-out overlap instead of adding
    // up.
    RunAtOnce(n, [&](size_t i) {
        const Row& row = rows[i];
        // A fresh address per row keeps the cameras' listeners apart, all of them on kCommandPort.
        std::string address = NextAddress();
        std::unique_ptr<ScriptedPeer> camera;
        if (row.camera) {
            camera = std::make_unique<ScriptedPeer>(address, kCommandPort, row.camera, row.name);
            // Recorded rather than asserted here; the listening check runs with the others after
            // every row has finished.
            outcomes[i].listening = camera->Listening();
        }
        NET_AVPlayer player(address.c_str(), 8557);
        Bytes buffer(kBufferSize, kFill);
        // Only the helper call is timed, not the setting up of the camera or the player.
        outcomes[i].ms = ElapsedMs([&] { outcomes[i].result = Call(player, row, buffer.data()); });
        outcomes[i].buffer = buffer;
    });

    for (size_t i = 0; i < n; ++i) {
        const Row& row = rows[i];
        const Outcome& out = outcomes[i];
        // A camera that failed to listen would make every other check of its row meaningless, so
        // this check stops the test.
        ASSERT_TRUE(out.listening) << row.name;
        EXPECT_EQ(out.result, row.expected) << row.name;
        Bytes expected = row.prefix;
        // The expected buffer is the row's prefix padded to kBufferSize with kFill: a 4-byte
        // prefix is followed by 20 kFill bytes.
        expected.resize(kBufferSize, kFill);
        // Comparing hex strings shows the whole buffer on a mismatch.
        EXPECT_EQ(ToHex(out.buffer), ToHex(expected)) << row.name;
        EXPECT_GE(out.ms, row.minMs) << row.name;
        EXPECT_LE(out.ms, row.maxMs) << row.name;
    }
}

TEST(RequestHelpers, FramesOnTheWire)
{
    std::string address = NextAddress();
    // Answers each request with a bare header carrying the request's command with kReply set and a
    // body length of 0.
    ScriptedPeer camera(address, kCommandPort, [](Connection& c) {
        Frame request;
        if (c.ReadFrame(&request))
            c.Send(Header(request.command | kReply, 0));
    });
    ASSERT_TRUE(camera.Listening());
    NET_AVPlayer player(address.c_str(), 8557);
    uint8_t record[8];
    int size = sizeof record;
    char reply[8];
    // A header-only reply is success for a plain get.
    EXPECT_EQ(player.ConfigRead(0x6100, record, &size, 2), 1);
    EXPECT_EQ(player.ConfigSet(0x4001, "SETREC", 6), 1);
    EXPECT_EQ(player.ConfigSet(0x6103, nullptr, 0), jxlpr::kFormatRequestFailed); // header only: no status word
    // A record size of 0 with a header-only reply still counts as success.
    EXPECT_EQ(player.ConfigGet(0x7106, "query", 5, record, 0), 1);
    // The text helper returns the reply length, which is 0 for the empty reply.
    EXPECT_EQ(player.FaceConfigGet(0x3000, "text", 4, reply, sizeof reply), 0);

    // The frames the camera must have received, in call order. ConfigRead's last argument arrives
    // as the parameter, and the other helpers send 0. Each body is the request bytes as given, so
    // ConfigSet(0x6103, nullptr, 0) sends none.
    struct Expected {
        uint32_t command, length, parameter;
        const char* body;
    } expected[] = {{0x6100, 0, 2, ""}, {0x4001, 6, 0, "SETREC"}, {0x6103, 0, 0, ""}, {0x7106, 5, 0, "query"},
                    {0x3000, 4, 0, "text"}};
    std::vector<Frame> frames = camera.Frames();
    // The count is checked first, so the loop never reads past the expected table.
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].magic, kCommandMagic) << i;
        EXPECT_EQ(frames[i].command, expected[i].command) << i;
        EXPECT_EQ(frames[i].length, expected[i].length) << i;
        EXPECT_EQ(frames[i].parameter, expected[i].parameter) << i;
        EXPECT_EQ(std::string(frames[i].body.begin(), frames[i].body.end()), expected[i].body) << i;
    }
    EXPECT_EQ(camera.Connections(), 5) << "every request has a connection of its own";
}

TEST(RequestHelpers, InvalidArgumentsFailWithoutTraffic)
{
    std::string address = NextAddress();
    ScriptedPeer camera(address, kCommandPort, Reply(Header(0x4000 | kReply, 0)));
    ASSERT_TRUE(camera.Listening());
    NET_AVPlayer player(address.c_str(), 8557);
    uint8_t record[8];
    char reply[8];
    int size = 8, negative = -1;
    // Null pointers and negative lengths are refused before any connection is made: with 0 in
    // general, and with kFormatRequestFailed for the format command.
    EXPECT_EQ(player.ConfigRead(0x4000, nullptr, &size), 0);
    EXPECT_EQ(player.ConfigRead(0x4000, record, nullptr), 0);
    EXPECT_EQ(player.ConfigRead(0x4000, record, &negative), 0);
    EXPECT_EQ(player.ConfigGet(0x7106, nullptr, 5, record, 8), 0);
    EXPECT_EQ(player.ConfigGet(0x7106, "query", 5, nullptr, 8), 0);
    EXPECT_EQ(player.ConfigGet(0x7106, "query", -5, record, 8), 0);
    EXPECT_EQ(player.ConfigSet(0x4001, nullptr, 6), 0);
    EXPECT_EQ(player.ConfigSet(0x4001, "x", -1), 0);
    EXPECT_EQ(player.ConfigSet(0x6103, nullptr, 6), jxlpr::kFormatRequestFailed);
    EXPECT_EQ(player.FaceConfigGet(0x3000, nullptr, 4, reply, sizeof reply), 0);
    EXPECT_EQ(player.FaceConfigGet(0x3000, "text", 4, nullptr, sizeof reply), 0);
    // Gives any connection a helper might have opened time to reach the camera before the count is
    // read.
    kplat::SleepMs(100);
    EXPECT_EQ(camera.Connections(), 0);
}

// A large text body (an advert picture, say) goes in pieces, each within
// the send time-out, however long the whole takes: to a device that reads
// it steadily but slowly it arrives whole after many time-outs; a device
// that stops reading fails the request once a piece has not moved for one.
TEST(RequestHelpers, LargeTextBodiesGoInPiecesEachWithinTheTimeOut)
{
    // A piece waits at most this long for the camera to take it. The camera
    // takes a step every kPauseMs, so a piece normally goes within a few
    // pauses: the time-out is far beyond what a loaded machine adds.
    constexpr int kPieceTimeoutMs = 5000;
    // Far more than the two sides' buffers take ahead of the reader.
    constexpr size_t kSize = 16u << 20;
    // The camera takes this many bytes per step. 16 MiB in 32 KiB steps is 512 steps, each
    // followed by a 40 ms pause: 512 × 40 ms = 20.48 s.
    constexpr size_t kStep = 32 * 1024;
    constexpr uint32_t kPauseMs = 40; // after each step: the whole takes at least 20.5 s, over four time-outs
    // Passed to ScriptedPeer as the camera's socket buffer size.
    constexpr int kPeerBuffer = 64 * 1024;
    // How long the camera that stops reading holds the connection; the request must fail well
    // before half of it.
    constexpr uint32_t kHoldMs = 60000;
    constexpr uint32_t kAdvert = 0x0F110007;
    // A pattern that changes with position and shifts by one every 4093 bytes, so a lost, repeated
    // or reordered piece makes the received body differ.
    std::string body(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i)
        body[i] = static_cast<char>(i * 13 + i / 4093);

    struct Case {
        const char* name;
        Script camera;
        int expected;
    } cases[] = {
        {"reads steadily but slowly",
         [](Connection& c) {
             Frame request;
             // Reads the whole frame kStep bytes at a time, pausing kPauseMs after each step. It
             // answers with the 2-byte body "ok" only once all of the frame has arrived.
             if (c.ReadFramePart(&request, SIZE_MAX, kStep, kPauseMs))
                 c.Send(Concat({Header(kAdvert | kReply, 2), Bytes{'o', 'k'}}));
             c.WaitClientClose();
         },
         2},
        {"stops reading",
         [](Connection& c) {
             Frame request;
             // Takes only the first 4 * kStep bytes, then holds the connection without reading, so
             // the client's next piece cannot move.
             if (c.ReadFramePart(&request, 4 * kStep))
                 c.Hold(kHoldMs);
         },
         0},
    };
    for (const Case& row : cases) {
        const std::string address = NextAddress();
        ScriptedPeer camera(address, kCommandPort, row.camera, row.name, kPeerBuffer);
        ASSERT_TRUE(camera.Listening()) << row.name;
        NET_AVPlayer player(address.c_str(), 8557);
        // Set per player: each piece of the text send waits at most this long.
        player.m_nTextSendTimeoutMs = kPieceTimeoutMs;
        char reply[16] = {};
        int result = -999;
        const long ms = ElapsedMs(
            [&] { result = player.FaceConfigGet(kAdvert, body.data(), static_cast<int>(kSize), reply, sizeof reply); });
        EXPECT_EQ(result, row.expected) << row.name;
        // A success returns the reply length, which is 2 for "ok".
        if (row.expected > 0) {
            EXPECT_EQ(std::string(reply, 2), "ok");
            // More than 4 × 5000 ms = 20 s shows that the send as a whole was not bounded by one
            // time-out.
            EXPECT_GT(ms, 4 * kPieceTimeoutMs) << "the whole took many time-outs";
            const std::vector<Frame> frames = camera.Frames();
            ASSERT_EQ(frames.size(), 1u);
            // The frame header announces the whole body, not the size of one piece.
            EXPECT_EQ(frames[0].length, kSize);
            EXPECT_TRUE(std::string(frames[0].body.begin(), frames[0].body.end()) == body) << "the body, whole";
        } else {
            // Only the time-out ends the request: the device holds on far longer.
            EXPECT_LT(ms, static_cast<long>(kHoldMs / 2)) << row.name;
        }
    }
}

} // namespace
