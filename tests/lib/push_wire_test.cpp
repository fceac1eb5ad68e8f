// The push channel against a scripted camera, byte for byte, on every
// platform (also under Wine): the announcement, the device-information
// request, the heartbeat and a message pushed before its reply, a plate
// result with its picture, a reconnect after a broken stream, the log lines
// of a body that arrives in pieces, of one without a buffer and of a closed
// socket, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "push_test_support.h"
#include "session/AuxCfg.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

namespace {

using jxlpr::CAuxCfg;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;
using peer::Bytes;
using peer::Connection;
using peer::Frame;

constexpr uint32_t kMagic = 0x51589158;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A command port that answers every device-information request with a
// record of the given model and software version.
peer::Script DeviceInfoPort(const std::string& model, const std::string& software)
{
    return [=](Connection& c) {
        Frame request;
        while (c.ReadFrame(&request)) {
            Bytes record(184, 0);
            std::memcpy(record.data(), model.data(), model.size());
            std::memcpy(record.data() + 120, software.data(), software.size());
            c.SendHeader(kMagic, request.command | peer::kReply, 184);
            c.Send(record);
        }
    };
}

Bytes Message(uint32_t magic, uint32_t id, const Bytes& body)
{
    return peer::Concat({peer::U32(magic), peer::U32(id), peer::U32(static_cast<uint32_t>(body.size())), peer::U32(0),
                         body});
}

std::atomic<uint32_t> g_now{5000};

struct Seen {
    std::mutex lock;
    std::vector<int> io;
    std::vector<std::string> plates;
    int sceneWidth = 0, sceneHeight = 0;
    std::vector<int> messages;
};

void JXLPR_CALL OnIo(LPR_HANDLE, int state, void* user)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->lock);
    s->io.push_back(state);
}

void JXLPR_CALL OnPlate(LPR_HANDLE, void* user, const LPR_PLATE_RESULT* r, const LPR_IMAGE* scene, const LPR_IMAGE*,
                        const LPR_IMAGE*)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->lock);
    s->plates.push_back(std::string(r->plate, strnlen(r->plate, sizeof r->plate)));
    if (scene) {
        s->sceneWidth = scene->width;
        s->sceneHeight = scene->height;
    }
}

void JXLPR_CALL OnMsg(LPR_HANDLE, int message, void*, int, void* user)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->lock);
    s->messages.push_back(message);
}

// A connection object of the scripted camera's address with its channel.
struct Client {
    explicit Client(const std::string& address, bool fakeClock)
    {
        connection = std::make_shared<NET_AVPlayer>(address.c_str(), LPR_RTSP_PORT_MAIN);
        handle = HandleTable::Instance().Insert(connection);
        connection->m_hSelf = handle;
        connection->SetReady();
        connection->m_pfnIO = OnIo;
        connection->m_pIOUser = &seen;
        connection->m_pfnPlateInfo = OnPlate;
        connection->m_pfnMsg = OnMsg;
        connection->m_pUser = &seen;
        jxlpr::PushTiming timing;
        timing.selectTimeoutMs = 200;
        timing.readPauseMs = 5;
        timing.connectPauseMs = 50;
        if (fakeClock)
            timing.clock = [] { return g_now.load(); };
        push = std::make_unique<CAuxCfg>(connection.get(), timing);
    }
    // Waits until an input state has been delivered.
    bool WaitForIo()
    {
        return WaitUntil([&] {
            std::lock_guard<std::mutex> lock(seen.lock);
            return !seen.io.empty();
        }, 10000);
    }
    ~Client()
    {
        push->Stop();
        HandleTable::Instance().Remove<NET_AVPlayer>(handle);
    }
    Seen seen;
    std::shared_ptr<NET_AVPlayer> connection;
    LPR_HANDLE handle = 0;
    std::unique_ptr<CAuxCfg> push;
};

TEST(PushWire, AnnouncementHeartbeatAndPushedMessagesByteForByte)
{
    const std::string address = peer::NextAddress();
    peer::ScriptedPeer command(address, peer::kCommandPort, DeviceInfoPort("R9040A", "V1.2.0.108"));
    std::atomic<bool> heartbeatSeen{false};
    std::vector<Bytes> firstFrames;
    std::mutex framesLock;
    const Bytes jpeg = pushtest::CellsJpeg(96, 64, pushtest::Layout::S444, 5);
    peer::ScriptedPeer push(address, jxlpr::kPushPort, [&](Connection& c) {
        Frame announcement;
        if (!c.ReadFrame(&announcement))
            return;
        {
            std::lock_guard<std::mutex> lock(framesLock);
            firstFrames.push_back(peer::Concat({peer::U32(announcement.magic), peer::U32(announcement.command),
                                                peer::U32(announcement.length), peer::U32(announcement.parameter),
                                                announcement.body}));
        }
        Frame heartbeat;
        if (!c.ReadFrame(&heartbeat))
            return;
        {
            std::lock_guard<std::mutex> lock(framesLock);
            firstFrames.push_back(peer::Concat({peer::U32(heartbeat.magic), peer::U32(heartbeat.command),
                                                peer::U32(heartbeat.length), peer::U32(heartbeat.parameter)}));
        }
        heartbeatSeen = true;
        // A message pushed before the reply, then the reply, then a plate
        // result with a picture behind the 348-byte head of version 108.
        c.Send(Message(kMagic, NET_PUSHMSGID_IO_STATE, {0x81}));
        c.Send(Message(kMagic, NET_PUSHMSGID_HEARTBEAT, {}));
        pushtest::PlateBody plate;
        plate.plate = "WIRE01";
        plate.extended = true;
        plate.picture = jpeg;
        c.Send(Message(kMagic, NET_PUSHMSGID_PLATE_RESULT, pushtest::MakePlateBody(plate)));
        c.WaitClientClose();
    });
    ASSERT_TRUE(command.Listening());
    ASSERT_TRUE(push.Listening());

    Client client(address, true);
    ASSERT_TRUE(client.push->Start());
    ASSERT_TRUE(WaitUntil([&] { return client.push->Version() == 108; }, 10000));
    g_now += 20000; // 20 s without traffic: the heartbeat is due
    ASSERT_TRUE(WaitUntil([&] { return heartbeatSeen.load(); }, 10000));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(client.seen.lock);
        return !client.seen.plates.empty();
    }, 10000));

    std::lock_guard<std::mutex> lock(framesLock);
    ASSERT_EQ(firstFrames.size(), 2u);
    EXPECT_EQ(peer::ToHex(firstFrames[0]), "58915851002000000400000000000000" "00020000");
    EXPECT_EQ(peer::ToHex(firstFrames[1]), "58915851000001000000000000000000");
    std::lock_guard<std::mutex> seenLock(client.seen.lock);
    EXPECT_EQ(client.seen.io, std::vector<int>{0x81});
    EXPECT_EQ(client.seen.plates, std::vector<std::string>{"WIRE01"});
    EXPECT_EQ(client.seen.sceneWidth, 96);
    EXPECT_EQ(client.seen.sceneHeight, 64);
    EXPECT_EQ(client.seen.messages, std::vector<int>{NET_MSG_CONNECTED}); // never reconnected
    // Exactly one device-information request: the version was known at once.
    int requests = 0;
    for (const Frame& f : command.Frames())
        requests += f.command == 0x1000 && f.magic == kMagic && f.length == 0;
    EXPECT_EQ(requests, 1);
}

TEST(PushWire, BrokenStreamLeadsToANewConnectionAndAnnouncement)
{
    const std::string address = peer::NextAddress();
    peer::ScriptedPeer command(address, peer::kCommandPort, DeviceInfoPort("KP330", "V1.0.100"));
    peer::ScriptedPeer push(address, jxlpr::kPushPort, [&](Connection& c) {
        Frame announcement;
        if (!c.ReadFrame(&announcement))
            return;
        if (c.Index() == 0) {
            c.Send(Message(0x51589159, NET_PUSHMSGID_IO_STATE, {1})); // wrong magic
        } else {
            c.Send(Message(kMagic, NET_PUSHMSGID_IO_STATE, {2}));
        }
        c.WaitClientClose();
    });
    Client client(address, false);
    ASSERT_TRUE(client.push->Start());
    ASSERT_TRUE(client.WaitForIo());
    std::lock_guard<std::mutex> lock(client.seen.lock);
    EXPECT_EQ(client.seen.io, std::vector<int>{2});
    EXPECT_EQ(push.Connections(), 2);
    EXPECT_EQ(client.seen.messages,
              (std::vector<int>{NET_MSG_CONNECTED, NET_MSG_RECONNECTING, NET_MSG_CONNECTED}));
}

TEST(PushWire, PiecemealBodyBodyWithoutBufferAndClosedSocketAreLogged)
{
    const std::string logName = testsupport::OpenLibraryLog();
    ASSERT_FALSE(logName.empty());
    const size_t logStart = testsupport::ReadFile(logName).size();
    auto logged = [&](const std::string& text) {
        return testsupport::ReadFile(logName).find(text, logStart) != std::string::npos;
    };
    const std::string address = peer::NextAddress();
    peer::ScriptedPeer command(address, peer::kCommandPort, DeviceInfoPort("R9040A", "V1.2.0.108"));
    peer::ScriptedPeer push(address, jxlpr::kPushPort, [&](Connection& c) {
        Frame announcement;
        if (!c.ReadFrame(&announcement))
            return;
        if (c.Index() == 0) {
            // A body of 10 bytes whose first 4 come alone: the rest is sent
            // once the channel has logged what it still waits for.
            const Bytes whole = Message(kMagic, NET_PUSHMSGID_DEVICE_SEND_MSG, Bytes(10, 'm'));
            c.Send(Bytes(whole.begin(), whole.begin() + 20));
            WaitUntil([&] { return logged("    left len = 6"); }, 4000);
            c.Send(Bytes(whole.begin() + 20, whole.end()));
            // Then a body the channel has no buffer for: the connection ends.
            c.SendHeader(kMagic, NET_PUSHMSGID_IO_STATE, NET_PUSH_MAX_BODY_LENGTH + 1u);
        } else {
            c.Send(Message(kMagic, NET_PUSHMSGID_IO_STATE, {3}));
        }
        c.WaitClientClose();
    });
    Client client(address, false);
    ASSERT_TRUE(client.push->Start());
    ASSERT_TRUE(client.WaitForIo());
    EXPECT_EQ(push.Connections(), 2);
    EXPECT_TRUE(logged("    left len = 6"));
    EXPECT_TRUE(logged("new buf failed"));
    EXPECT_TRUE(logged("closesocket --->"));
}

using pushtest::kStopTestWaitMs;
using pushtest::LongWaits;

TEST(PushWire, StopEndsEveryWaitAtOnce)
{
    const std::string address = peer::NextAddress();
    peer::ScriptedPeer command(address, peer::kCommandPort, DeviceInfoPort("R9040", "V1.2.0.110"));
    peer::ScriptedPeer push(address, jxlpr::kPushPort, [](Connection& c) {
        Frame announcement;
        c.ReadFrame(&announcement);
        c.WaitClientClose(2 * kStopTestWaitMs); // silent from then on
    });
    // Stopped while starting, then while waiting for a message. The pauses
    // after a failed attempt keep their own length here, so that an attempt
    // that fails on a loaded machine is made again in time.
    for (int round = 0; round < 3; ++round) {
        Client client(address, false);
        client.push = std::make_unique<CAuxCfg>(client.connection.get(), LongWaits());
        ASSERT_TRUE(client.push->Start());
        if (round > 0) {
            ASSERT_TRUE(WaitUntil([&] { return client.push->Version() == 110; }, 10000));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 100));
        pushtest::ExpectStopEndsTheWait(*client.push, "round " + std::to_string(round));
    }
}

// A camera that never tells its version: the channel pauses after every
// announcement, and a stop ends the pause.
TEST(PushWire, StopEndsThePauseAfterAFailedAnnouncement)
{
    const std::string address = peer::NextAddress();
    std::atomic<int> requests{0};
    peer::ScriptedPeer command(address, peer::kCommandPort, [&](Connection& c) {
        Frame request;
        if (c.ReadFrame(&request))
            ++requests; // closed without an answer
    });
    peer::ScriptedPeer push(address, jxlpr::kPushPort, [](Connection& c) { c.WaitClientClose(2 * kStopTestWaitMs); });
    Client client(address, false);
    jxlpr::PushTiming timing = LongWaits();
    timing.announceRetryMs = kStopTestWaitMs;
    client.push = std::make_unique<CAuxCfg>(client.connection.get(), timing);
    ASSERT_TRUE(client.push->Start());
    ASSERT_TRUE(WaitUntil([&] { return requests.load() > 0; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pushtest::ExpectStopEndsTheWait(*client.push, "pause after the announcement");
    EXPECT_EQ(requests.load(), 1) << "one announcement, then the pause";
}

} // namespace
