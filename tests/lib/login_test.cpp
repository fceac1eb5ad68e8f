// The login exchange: the enciphered credential record byte for byte, the
// camera's refusals and the retries, and the ID numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "platform/Sync.h"
#include "protocol/Des.h"
#include "protocol/KeySettings.h"
#include "session/LoginSession.h"

using jxlpr::CLoginSession;
using jxlpr::LoginCredentials;
using namespace peer;

namespace {

// The 16 enciphered blocks of the text "012345" (zero-padded to 128 bytes)
// under the ID key, made with openssl.
std::string IdRecordHex012345()
{
    // The first 8 enciphered bytes hold "012345" and two zeros. Blocks 2 to 16 hold only zero
    // padding, and in ECB mode equal plain blocks give equal cipher blocks, so one 8-byte hex
    // block is appended 15 times to reach 128 bytes.
    std::string hex = "224c03ab1d6d7a5a";
    for (int i = 0; i < 15; ++i)
        hex += "7fda348475942a65";
    return hex;
}

// One login record case: a label for failure messages, the three texts handed to the library, and
// the expected 66-byte record as 132 hex digits, compared as text with the ToHex output.
struct GoldenCase {
    const char* name;
    std::string user, password, text;
    const char* record; // 66 bytes, made with openssl from the plain record
};

// Golden records: bytes 0..63 enciphered with openssl under the login key
// "3Rd2Kq0v", bytes 64 and 65 as they are.
const std::vector<GoldenCase>& GoldenCases()
{
    // Built once on first use and shared by the two golden tests. The "every field full" and
    // "over-long texts" cases expect one and the same record, so texts longer than 32, 15 and 12
    // characters must be cut rather than spill into the next field. The GBK case passes raw bytes,
    // so they must reach the record unchanged.
    static const std::vector<GoldenCase> cases = {
        {"admin/admin",
         "admin",
         "admin",
         "",
         "ba87c5d7d9340beaf76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7e5c28c1840029042f76e88ae32d009b701c36bf2c802b7e7"
         "f76e88ae32d009b70000"},
        {"password of exactly 15 characters",
         "admin",
         "123456789012345",
         "",
         "ba87c5d7d9340beaf76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b76ecfbb1734f2f1799385cf6bfa894b0001c36bf2c802b7e7"
         "f76e88ae32d009b70000"},
        {"every field full; byte 64 travels in clear",
         std::string(32, 'u'),
         std::string(15, 'p'),
         "abcdefghijkl",
         "39f813e9dfd9ae7939f813e9dfd9ae7939f813e9dfd9ae7939f813e9dfd9ae7902bfe8cfa012cc0f6eaa677546d4c83f73fbde3f69cecce9"
         "f9c0f37feb2a060c6c00"},
        {"over-long texts are cut to the fields",
         std::string(40, 'u'),
         std::string(20, 'p'),
         "abcdefghijklmnopqrst",
         "39f813e9dfd9ae7939f813e9dfd9ae7939f813e9dfd9ae7939f813e9dfd9ae7902bfe8cfa012cc0f6eaa677546d4c83f73fbde3f69cecce9"
         "f9c0f37feb2a060c6c00"},
        {"GBK user name and a third text",
         "\xB9\xDC\xC0\xED\xD4\xB1",
         "pass word",
         "abc",
         "2072a49119b53d92f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7f5c8242de0ed2000ccd4f47d49c8b38273fbde3f69cecce9"
         "f76e88ae32d009b70000"},
        {"all empty",
         "",
         "",
         "",
         "f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b701c36bf2c802b7e7"
         "f76e88ae32d009b70000"},
    };
    return cases;
}

// Each test starts from a set-up library. TearDown clears the texts stored by JxLPRLoadInfo1, so
// one test's user and password cannot reach the next test's opens.
class Login : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(JxLPRClient_Setup(), 1); }
    void TearDown() override { JxLPRLoadInfo1("", "", ""); }
};

TEST_F(Login, CredentialRecordsMatchTheGoldenRecords)
{
    // Builds the record directly with the default login key and no network, so a mismatch here
    // lies in the record layout or the cipher rather than in the exchange.
    for (const GoldenCase& c : GoldenCases()) {
        uint8_t record[CLoginSession::kLoginRecordSize];
        CLoginSession::BuildLoginRecord(LoginCredentials{c.user, c.password, c.text},
                                        jxlpr::KeySettings::Defaults().loginKey, record);
        EXPECT_EQ(ToHex(Bytes(record, record + sizeof record)), c.record) << c.name;
    }
}

TEST_F(Login, AnOpenSendsTheGoldenRecordAndReadsTheIdNumbers)
{
    // The credentials go in through JxLPRLoadInfo1, and the open passes null user and password.
    // The record on the wire must therefore come from the stored texts and equal the record built
    // directly.
    for (const GoldenCase& c : GoldenCases()) {
        std::string address = NextAddress();
        ScriptedPeer camera(address, kLoginPort, LoginCamera(0, IdReply(FromHex(IdRecordHex012345()))));
        ASSERT_TRUE(camera.Listening());
        JxLPRLoadInfo1(c.user.c_str(), c.password.c_str(), c.text.c_str());
        int handle = JxLPRClient_OpenEx_Type(address.c_str(), LPR_RTSP_PORT_MAIN, nullptr, nullptr, LPR_OPEN_NO_VIDEO);
        ASSERT_GT(handle, 0) << c.name;

        // frames[0] is the login request (command 0x1000, parameter 0, the 66-byte record as
        // body). frames[1] is the ID request with no body.
        std::vector<Frame> frames = camera.Frames();
        ASSERT_EQ(frames.size(), 2u) << c.name;
        EXPECT_EQ(frames[0].magic, kLoginMagic);
        EXPECT_EQ(frames[0].command, 0x1000u);
        EXPECT_EQ(frames[0].length, 66u);
        EXPECT_EQ(frames[0].parameter, 0u);
        EXPECT_EQ(ToHex(frames[0].body), c.record) << c.name;
        EXPECT_EQ(frames[1].command, 0x2000u) << "then the ID record, on a connection of its own";
        EXPECT_EQ(frames[1].length, 0u);
        EXPECT_EQ(camera.Connections(), 2);

        char id1 = 0, id2 = 0;
        EXPECT_EQ(JxLPRClient_GetID(handle, &id1, &id2), 1);
        // The camera's ID record holds "012345". The first three digits give 12, and the next
        // three give 345, cut to a byte: 345 & 0xFF = 89.
        EXPECT_EQ(static_cast<uint8_t>(id1), 12) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(id2), 345 & 0xFF) << c.name;
        EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    }
}

TEST_F(Login, EachOpenLogsInWithItsOwnArguments)
{
    // Two cameras, each knowing one user only; two threads open them at the
    // same time, each with its own user name and password.
    auto cameraFor = [](std::string user) {
        // The camera deciphers the first 64 body bytes with the default login key and reads the
        // leading zero-terminated text as the user name. A body of any length other than 66 ends
        // the connection with no reply. Status 0 accepts; 1 refuses.
        return [user](Connection& c) {
            Frame request;
            if (!c.ReadFrame(&request) || request.body.size() != 66)
                return;
            jxlpr::CDes(jxlpr::KeySettings::Defaults().loginKey.data()).DecryptEcb(request.body.data(), 64);
            std::string got(reinterpret_cast<const char*>(request.body.data()));
            c.SendHeader(kLoginMagic, 0xF0001000, 4);
            c.SendU32(got == user ? 0 : 1);
            c.WaitClientClose();
        };
    };
    // State for one camera. refused counts the opens of its thread that returned no handle.
    struct Side {
        std::string address, user, password;
        std::unique_ptr<ScriptedPeer> camera;
        std::atomic<int> refused{0};
    } sides[2];
    for (int i = 0; i < 2; ++i) {
        sides[i].address = NextAddress();
        sides[i].user = i == 0 ? "alice" : "bob";
        sides[i].password = i == 0 ? "alicepw" : "bobpw";
        sides[i].camera = std::make_unique<ScriptedPeer>(sides[i].address, kLoginPort, cameraFor(sides[i].user));
        ASSERT_TRUE(sides[i].camera->Listening());
    }
    std::vector<std::thread> threads;
    for (Side& side : sides)
        threads.emplace_back([&side] {
            // The eight opens of each thread overlap with those of the other thread. Any refusal
            // means that one thread's user name reached the other thread's camera.
            for (int n = 0; n < 8; ++n) {
                int h = JxLPRClient_OpenEx_Type(side.address.c_str(), LPR_RTSP_PORT_SUB, side.user.c_str(),
                                                side.password.c_str(), LPR_OPEN_NO_VIDEO);
                if (h > 0)
                    JxLPRClient_Stop(h);
                else
                    ++side.refused;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sides[0].refused.load(), 0);
    EXPECT_EQ(sides[1].refused.load(), 0);
}

TEST_F(Login, RefusalsEndTheOpenAtOnceOtherFailuresAreRetried)
{
    // Makes a camera script that reads one request and sends the given bytes. It then keeps the
    // connection until the client closes it, or ends it at once when close is true.
    auto login = [](Bytes reply, bool close) {
        return [reply, close](Connection& c) {
            Frame request;
            if (!c.ReadFrame(&request))
                return;
            c.Send(reply);
            if (!close)
                c.WaitClientClose();
        };
    };
    // A whole login reply: magic, reply command 0xF0001000, length 4, parameter 0, then the status
    // word s.
    auto status = [](uint32_t s) {
        return Concat({U32(kLoginMagic), U32(0xF0001000), U32(4), U32(0), U32(s)});
    };
    // Each row names the camera's behaviour, the call to use, the result expected, how many
    // connections the camera must see and the allowed time window.
    struct Row {
        const char* name;
        Script camera;
        bool device; // JxLPRClient_ConnectDevice (pauses of 500 ms) or JxLPRClient_OpenEx_Type (1,000 ms)
        int expected;
        int connections;
        long minMs, maxMs;
        bool holds; // the camera keeps each connection until the library closes it
    } rows[] = {
        {"status 1: unknown user", login(status(1), false), false, LPR_LOGIN_NO_USER, 1, 0, 1500, true},
        {"status 2: wrong password", login(status(2), false), true, LPR_LOGIN_BAD_PASSWORD, 1, 0, 1500, true},
        {"status 3: too many users", login(status(3), false), false, LPR_LOGIN_TOO_MANY, 1, 0, 1500, true},
        {"unknown status 9", login(status(9), false), true, 0, 3, 1450, 4000, true},
        {"reply with another command", login(Concat({U32(kLoginMagic), U32(0xF0001001), U32(4), U32(0), U32(0)}), false),
         false, 0, 3, 2950, 6000, true},
        {"status word missing", login(Concat({U32(kLoginMagic), U32(0xF0001000), U32(4), U32(0)}), true), true, 0, 3,
         1450, 4000, false},
        {"closes at once", login({}, true), true, 0, 3, 1450, 4000, false},
        {"nothing listens", nullptr, true, 0, 0, 1450, 4000, false},
    };
    // Statuses 1, 2 and 3 end the open after one connection and within 1.5 s. The other failing
    // rows with a camera are tried over three connections. Their lower bounds are three pauses
    // less 50 ms: 3 × 500 − 50 = 1450 for ConnectDevice and 3 × 1000 − 50 = 2950 for OpenEx_Type.
    for (const Row& row : rows) {
        std::string address = NextAddress();
        std::unique_ptr<ScriptedPeer> camera;
        if (row.camera) {
            camera = std::make_unique<ScriptedPeer>(address, kLoginPort, row.camera, row.name);
            ASSERT_TRUE(camera->Listening());
        }
        // No row expects -100, so a call that never stores its result fails the check.
        int result = -100;
        long ms = ElapsedMs([&] {
            result = row.device ? JxLPRClient_ConnectDevice(address.c_str(), LPR_RTSP_PORT_MAIN, 0, "pw")
                                : JxLPRClient_OpenEx_Type(address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "pw",
                                                          LPR_OPEN_NO_VIDEO);
        });
        EXPECT_EQ(result, row.expected) << row.name;
        EXPECT_GE(ms, row.minMs) << row.name;
        EXPECT_LE(ms, row.maxMs) << row.name;
        // With nothing listening there is no camera to count connections on, so only the result
        // and the time are checked.
        if (!camera)
            continue;
        EXPECT_EQ(camera->Connections(), row.connections) << row.name;
        // Polls for up to 50 × 20 ms = 1 s, since the library's close of a connection can reach
        // the camera after the call has returned.
        if (row.holds) {
            for (int i = 0; i < 50 && camera->ClientCloses() < row.connections; ++i)
                kplat::SleepMs(20);
            EXPECT_EQ(camera->ClientCloses(), row.connections) << row.name << ": a failed attempt closes its connection";
        }
        // Every frame the camera saw must be a login request: a failed login must never lead on to
        // the ID request.
        for (const Frame& f : camera->Frames())
            EXPECT_EQ(f.command, 0x1000u) << row.name << ": no ID request after a failed login";
    }
}

TEST_F(Login, IdRecordTexts)
{
    // The rows show how the record is read. The first three characters give id1 and the next three
    // give id2. Each is read as a decimal number that allows leading blanks and a sign, stops at a
    // non-digit and is kept as its low byte. Examples: "-01002" gives −1 → 0xFF and 2, and
    // "999999" gives 999 & 0xFF = 231 twice. A record of five characters gives 0 for both.
    struct Row {
        const char* name;
        std::string text; // the deciphered record; the rest of the 128 bytes is zero
        int id1, id2;
    } rows[] = {
        {"two numbers", "012345", 12, 345 & 0xFF},
        {"more text after them", "001002 serial", 1, 2},
        {"five characters give none", "12345", 0, 0},
        {"empty", "", 0, 0},
        {"largest", "999999", 999 & 0xFF, 999 & 0xFF},
        {"blanks before digits", " 12 34", 12, 34},
        {"a sign", "-01002", 0xFF, 2},
        {"letters end a number", "1a2b3c", 1, 0},
        {"letters first", "ab1234", 0, 234},
        {"no terminator in 128 bytes", std::string(128, '7'), 777 & 0xFF, 777 & 0xFF},
    };
    for (const Row& row : rows) {
        // Exactly 128 bytes on the heap: reading past them is caught.
        std::vector<uint8_t> record(CLoginSession::kIdRecordSize, 0);
        std::copy(row.text.begin(), row.text.end(), record.begin());
        // Both start at 0xAA, so a row expecting 0 proves that the parser wrote them.
        uint8_t id1 = 0xAA, id2 = 0xAA;
        CLoginSession::ParseIdRecord(record.data(), &id1, &id2);
        EXPECT_EQ(id1, row.id1) << row.name;
        EXPECT_EQ(id2, row.id2) << row.name;
    }
}

TEST_F(Login, IdNumbersFromTheCamera)
{
    // The golden record gives 12 and 89. Each malformed reply (another command, length 0, half a
    // record, no reply) leaves both numbers at 0, while the open itself still succeeds.
    const Bytes golden = FromHex(IdRecordHex012345());
    struct Row {
        const char* name;
        Bytes idReply;
        int id1, id2;
    } rows[] = {
        {"whole record", IdReply(golden), 12, 89},
        {"reply with another command", Concat({U32(kLoginMagic), U32(0xF0002001), U32(128), U32(0), golden}), 0, 0},
        {"reply of length 0", Concat({U32(kLoginMagic), U32(0xF0002000), U32(0), U32(0), golden}), 0, 0},
        {"half a record", Concat({U32(kLoginMagic), U32(0xF0002000), U32(128), U32(0), Bytes(golden.begin(), golden.begin() + 64)}), 0, 0},
        {"no reply", {}, 0, 0},
    };
    for (const Row& row : rows) {
        std::string address = NextAddress();
        ScriptedPeer camera(address, kLoginPort, LoginCamera(0, row.idReply));
        ASSERT_TRUE(camera.Listening());

        // An open without video reads the numbers at once.
        int handle = JxLPRClient_OpenEx_Type(address.c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin", LPR_OPEN_NO_VIDEO);
        ASSERT_GT(handle, 0) << row.name;
        // Both start at 1, so a 0 shows that the library wrote them.
        char id1 = 1, id2 = 1;
        EXPECT_EQ(JxLPRClient_GetID(handle, &id1, &id2), 1);
        EXPECT_EQ(static_cast<uint8_t>(id1), row.id1) << row.name;
        EXPECT_EQ(static_cast<uint8_t>(id2), row.id2) << row.name;
        EXPECT_EQ(JxLPRClient_Stop(handle), 1);

        // A device connection has none until GetFaceID reads them.
        handle = JxLPRClient_ConnectDevice(address.c_str(), LPR_RTSP_PORT_MAIN, 0, "admin");
        ASSERT_GT(handle, 0) << row.name;
        // The frame count is taken first, so GetID and GetFaceID can each be checked for what they
        // send.
        size_t before = camera.Frames().size();
        id1 = id2 = 1;
        EXPECT_EQ(JxLPRClient_GetID(handle, &id1, &id2), 1);
        EXPECT_EQ(id1, 0);
        EXPECT_EQ(id2, 0);
        EXPECT_EQ(camera.Frames().size(), before) << "GetID asks the camera nothing";
        EXPECT_EQ(JxLPRClient_GetFaceID(handle, &id1, &id2), 1);
        EXPECT_EQ(static_cast<uint8_t>(id1), row.id1) << row.name;
        EXPECT_EQ(static_cast<uint8_t>(id2), row.id2) << row.name;
        EXPECT_EQ(camera.Frames().size(), before + 1) << "GetFaceID sends one ID request";
        EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    }
}

} // namespace
