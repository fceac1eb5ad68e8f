// Server mode and the station client over loopback (natively and under
// Wine): devices played by sockets of the test, frames split into single
// bytes, a stalled device, 64 devices and the 65th, stop and start again,
// lengths beyond the cap; the station client against a listening socket of
// the test; the log lines of every server and station function.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "platform/Socket.h"
#include "server/StationClient.h"
#include "session/SdkLog.h"

namespace {

using kplat::IoStatus;
using kplat::Socket;

// The first word of every frame header in both directions; Peer::ReadFrame checks it on each frame
// the library sends.
constexpr uint32_t kMagic = 0x51589158;
// The longest wait in milliseconds anywhere in this file: socket reads, callback waits and the
// polling in WaitUntil, which is 1000 steps of 10 ms.
constexpr int kWaitMs = 10000;

// Builds one wire frame: a 16-byte header of four little-endian 32-bit words {magic, command,
// length, 0}, then the body. The length word is the body size unless a value is announced, so a
// test can claim a length the body does not have; UINT32_MAX itself therefore cannot be announced.
// For example, Frame(0x7, "") is 16 bytes long with a length word of 0.
std::vector<uint8_t> Frame(uint32_t command, const std::string& body, uint32_t announced = UINT32_MAX)
{
    std::vector<uint8_t> f(16 + body.size());
    const uint32_t words[4] = {kMagic, command, announced == UINT32_MAX ? static_cast<uint32_t>(body.size()) : announced,
                               0};
    for (int w = 0; w < 4; ++w) {
        // Byte b of word w goes to offset w*4+b, least significant byte first.
        for (int b = 0; b < 4; ++b)
            f[static_cast<size_t>(w * 4 + b)] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    // The body follows the header directly at offset 16, with no padding or terminator.
    std::memcpy(f.data() + 16, body.data(), body.size());
    return f;
}

// Reads a little-endian 32-bit word, the inverse of the packing in Frame; the helpers use it on
// headers that the library sends.
uint32_t Word(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// A device (or station) end of one connection.
struct Peer {
    // The test's own end of the connection; tests close it directly to make a device leave.
    Socket socket;

    // Connects to loopback with a 3000 ms timeout and sets no-delay, so small and single-byte
    // sends are not held back to be merged; the split-frame tests depend on that. It returns false
    // at the first step that fails.
    bool Connect(uint16_t port)
    {
        return socket.OpenTcp() && socket.Connect("127.0.0.1", port, 3000) && socket.SetNoDelay(true);
    }
    // The local port of this end, which the server reports in its messages and which Client() uses
    // to address this device.
    uint16_t Port() const { return socket.LocalPort(); }
    // With byteByByte, each byte goes out in its own SendAll call, so the other side sees the
    // frame spread over many reads; it stops at the first byte that fails.
    bool Send(const std::vector<uint8_t>& bytes, bool byteByByte = false)
    {
        if (!byteByByte)
            return socket.SendAll(bytes.data(), static_cast<int>(bytes.size()));
        for (uint8_t b : bytes) {
            if (!socket.SendAll(&b, 1))
                return false;
        }
        return true;
    }
    // One frame the library sent: {magic, 0x0F130000, length, 0} and the data.
    bool ReadFrame(std::string* body)
    {
        // Reads the fixed 16-byte header first, then as many body bytes as its length word
        // announces.
        uint8_t header[16];
        if (socket.RecvExact(header, 16, kWaitMs) != IoStatus::Ok)
            return false;
        // These header checks are EXPECTs, so a wrong word is reported but the body is still read.
        EXPECT_EQ(Word(header), kMagic);
        EXPECT_EQ(Word(header + 4), NET_CMD_SERVER_DATA);
        EXPECT_EQ(Word(header + 12), 0u);
        // The body is sized from the announced length before reading into it; a zero length skips
        // the second read and returns true.
        body->assign(Word(header + 8), '\0');
        return body->empty() || socket.RecvExact(&(*body)[0], static_cast<int>(body->size()), kWaitMs) == IoStatus::Ok;
    }
    // Whether the other side closed the connection within the wait.
    bool ClosedByOtherSide()
    {
        char byte;
        int got = 0;
        // A timeout counts as not closed, so a live connection makes this return false only after
        // the full kWaitMs.
        if (socket.WaitReadable(kWaitMs) != IoStatus::Ok)
            return false;
        // One byte is read to tell data from a close: Ok means data arrived and the peer is still
        // open; Closed or Error means it ended.
        IoStatus s = socket.Recv(&byte, 1, &got);
        return s == IoStatus::Closed || s == IoStatus::Error;
    }
};

// One frame as the data callback reported it, copied out of the library's buffers.
struct Received {
    std::string ip;
    int command;
    std::string body;
};
// One message callback: its kind, the client's address and port, and the length argument.
struct Message {
    int message;
    std::string ip;
    uint16_t port;
    int length;
};

// What a server's callbacks reported, on the server thread.
class ServerEvents {
public:
    // Data callback; user is the ServerEvents that Attach registered. It checks that the handle is
    // the attached server, copies the address and length body bytes while the library's pointers
    // are valid, and wakes any WaitFor.
    static void JXLPR_CALL OnData(LPR_SERVER_HANDLE server, const LPR_SERVER_DATA* data, void* user)
    {
        auto* self = static_cast<ServerEvents*>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        EXPECT_EQ(server, self->m_server);
        self->m_frames.push_back({data->ip, data->command,
                                  std::string(reinterpret_cast<const char*>(data->body), static_cast<size_t>(data->length))});
        self->m_changed.notify_all();
    }
    // Records the message under the lock, then runs the OnEveryMessage action after releasing it.
    // This lets the action call into the library, such as StopServer, without holding m_lock, and
    // it leaves WaitFor callers unblocked meanwhile.
    static void JXLPR_CALL OnMessage(LPR_SERVER_HANDLE server, int message, const LPR_SERVER_CLIENT* client, int length,
                                     void* user)
    {
        auto* self = static_cast<ServerEvents*>(user);
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            EXPECT_EQ(server, self->m_server);
            self->m_messages.push_back(
                {message, client ? client->ip : "", client ? client->port : static_cast<uint16_t>(0), length});
            self->m_changed.notify_all();
            // The action is copied under the lock, so OnEveryMessage can replace it from the test
            // thread at the same time.
            action = self->m_onMessage;
        }
        if (action)
            action();
    }

    // Registers both callbacks with this object as user data; the tests connect devices only after
    // Start has attached, so no connect message is missed.
    void Attach(LPR_SERVER_HANDLE server)
    {
        m_server = server;
        ASSERT_EQ(JxLPRClient_SetReceiveDataCallBack(server, OnData, this), 1);
        ASSERT_EQ(JxLPRClient_SetMesssageCallBack(server, OnMessage, this), 1);
    }
    // Clears both callbacks; TearDown calls it after stopping the server.
    static void Detach(LPR_SERVER_HANDLE server)
    {
        JxLPRClient_SetReceiveDataCallBack(server, nullptr, nullptr);
        JxLPRClient_SetMesssageCallBack(server, nullptr, nullptr);
    }
    // Waits up to kWaitMs, checking done under m_lock each time a callback notifies; it returns
    // false on timeout. done runs with the lock held, so it must not take m_lock itself.
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), done);
    }
    // The messages of one kind so far; the callbacks add them on the
    // server's thread.
    size_t Count(int message)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return CountLocked(message);
    }
    bool WaitForMessages(int message, size_t count)
    {
        // Uses CountLocked because WaitFor already holds the lock; Count would lock m_lock a
        // second time.
        return WaitFor([&] { return CountLocked(message) >= count; });
    }
    // The caller must hold m_lock; each matching message adds 1 through the bool-to-size
    // conversion.
    size_t CountLocked(int message) const
    {
        size_t n = 0;
        for (const auto& m : m_messages)
            n += m.message == message;
        return n;
    }
    bool WaitForFrames(size_t count)
    {
        return WaitFor([&] { return m_frames.size() >= count; });
    }
    // Returns a copy, so a test can inspect the frames while callbacks keep adding to the
    // original.
    std::vector<Received> Frames()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_frames;
    }
    std::vector<Message> Messages()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }
    // Passing nullptr leaves an empty function, which OnMessage skips.
    void OnEveryMessage(std::function<void()> action)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_onMessage = std::move(action);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // The handle stored by Attach; both callbacks compare the handle they receive with it.
    LPR_SERVER_HANDLE m_server = 0;
    std::vector<Received> m_frames;
    std::vector<Message> m_messages;
    std::function<void()> m_onMessage;
};

// A started server with the test's callbacks, stopped and detached at the end.
class ServerMode : public ::testing::Test {
protected:
    // If StartServer returns 0, the ASSERT ends the test with m_server at 0, and TearDown then
    // skips the stop.
    void Start(uint16_t port)
    {
        m_port = port;
        m_server = JxLPRClient_StartServer(port);
        ASSERT_NE(m_server, 0);
        m_events.Attach(m_server);
    }
    // Stops the server before clearing its callbacks; tests that already stopped it reach
    // StopServer a second time here, and the result is ignored.
    void TearDown() override
    {
        if (m_server) {
            JxLPRClient_StopServer(m_server);
            ServerEvents::Detach(m_server);
        }
    }
    // Builds the address the send function takes: loopback and the given port, with every other
    // byte zeroed.
    LPR_SERVER_CLIENT Client(uint16_t port)
    {
        LPR_SERVER_CLIENT c;
        std::memset(&c, 0, sizeof c);
        std::strcpy(c.ip, "127.0.0.1");
        c.port = port;
        return c;
    }

    uint16_t m_port = 0;
    LPR_SERVER_HANDLE m_server = 0;
    ServerEvents m_events;
};

// Two devices: one sends three frames byte by byte from a thread while the other sends one frame
// whole. The server must reassemble each frame and keep the two connections apart.
TEST_F(ServerMode, FramesArriveWholeHoweverTheyAreSplit)
{
    Start(18301);
    Peer one, two;
    ASSERT_TRUE(one.Connect(m_port));
    ASSERT_TRUE(two.Connect(m_port));
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_CONNECTED, 2));

    // Fills 3000 bytes with a pattern (byte 1 is 1*31+7 = 38), so a misplaced or dropped byte
    // changes the body.
    std::string large(3000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 + 7);
    std::vector<uint8_t> stream;
    // Three frames are joined into one stream, including one with an empty body.
    for (const auto& f : {Frame(0x12345621, "alpha"), Frame(0x7, ""), Frame(0xFF22, large)})
        stream.insert(stream.end(), f.begin(), f.end());
    std::thread slow([&] { EXPECT_TRUE(one.Send(stream, true)); });
    ASSERT_TRUE(two.Send(Frame(0x33, "beta")));
    slow.join();
    ASSERT_TRUE(m_events.WaitForFrames(3));

    std::vector<Received> frames = m_events.Frames();
    // Four frames are sent but three are expected, because the zero-length frame triggers no data
    // callback.
    ASSERT_EQ(frames.size(), 3u) << "the empty frame delivers nothing";
    std::vector<Received> fromOne;
    for (const auto& f : frames) {
        EXPECT_EQ(f.ip, "127.0.0.1");
        // Only the second device's frame carries "beta", so the body tells the senders apart; the
        // first device's frames must keep their order.
        if (f.body != "beta")
            fromOne.push_back(f);
        else
            EXPECT_EQ(f.command, 0x33);
    }
    ASSERT_EQ(fromOne.size(), 2u);
    // The callback's command is the low byte of the command word: 0x12345621 gives 0x21, and
    // 0xFF22 gives 0x22.
    EXPECT_EQ(fromOne[0].command, 0x21) << "the low byte of the command word";
    EXPECT_EQ(fromOne[0].body, "alpha");
    EXPECT_EQ(fromOne[1].command, 0x22);
    EXPECT_EQ(fromOne[1].body, large);

    std::vector<Message> messages = m_events.Messages();
    // Only the two connect messages arrived, and each carries sizeof(LPR_SERVER_CLIENT) as its
    // length.
    ASSERT_EQ(messages.size(), 2u) << "nobody was disconnected";
    for (const auto& m : messages) {
        EXPECT_EQ(m.ip, "127.0.0.1");
        EXPECT_EQ(m.length, static_cast<int>(sizeof(LPR_SERVER_CLIENT)));
    }
    // The two connections may be announced in either order, so either pairing of ports is
    // accepted.
    EXPECT_TRUE((messages[0].port == one.Port() && messages[1].port == two.Port()) ||
                (messages[0].port == two.Port() && messages[1].port == one.Port()));
}

TEST_F(ServerMode, AStalledDeviceHoldsUpNeitherOthersNorTheStop)
{
    Start(18302);
    Peer stalledInHeader, stalledInBody, lively;
    ASSERT_TRUE(stalledInHeader.Connect(m_port));
    ASSERT_TRUE(stalledInBody.Connect(m_port));
    ASSERT_TRUE(lively.Connect(m_port));
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_CONNECTED, 3));

    std::vector<uint8_t> f = Frame(0x1, std::string(100, 'b'));
    // One device stops after 10 header bytes. Another stops after the 16-byte header plus 24 of
    // its 100 body bytes. This leaves one connection waiting mid-header and one mid-body.
    ASSERT_TRUE(stalledInHeader.Send(std::vector<uint8_t>(f.begin(), f.begin() + 10)));
    ASSERT_TRUE(stalledInBody.Send(std::vector<uint8_t>(f.begin(), f.begin() + 40)));
    // The five frames from the third device must all arrive while the other two stay incomplete.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(lively.Send(Frame(0x2, "frame " + std::to_string(i))));
    ASSERT_TRUE(m_events.WaitForFrames(5));
    // Every delivered command is 0x2, so neither partial frame was delivered.
    for (const auto& r : m_events.Frames())
        EXPECT_EQ(r.command, 0x2);

    ASSERT_EQ(JxLPRClient_StopServer(m_server), 1);
    // Once the stop has returned, the server has announced every device and
    // its end, and closed every connection.
    std::vector<Message> messages = m_events.Messages();
    // Checked at once without waiting: 3 connects, 3 disconnects and 1 loop-ended message make 7.
    ASSERT_EQ(messages.size(), 7u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(messages[i].message, LPR_SERVER_CLIENT_DISCONNECTED);
    EXPECT_EQ(messages[6].message, LPR_SERVER_LOOP_ENDED);
    EXPECT_EQ(messages[6].length, 0);
    EXPECT_TRUE(stalledInHeader.ClosedByOtherSide());
    EXPECT_TRUE(stalledInBody.ClosedByOtherSide());
    EXPECT_TRUE(lively.ClosedByOtherSide());
    Peer late;
    // Connecting after the stop must fail.
    EXPECT_FALSE(late.Connect(m_port)) << "a stopped server does not listen";
    EXPECT_EQ(m_events.Frames().size(), 5u);
}

TEST_F(ServerMode, SixtyFourDevicesAndNoMore)
{
    Start(18303);
    std::vector<std::unique_ptr<Peer>> devices;
    // Opens LPR_SERVER_MAX_DEVICES connections, each held by pointer so the vector never moves a
    // Peer while it grows.
    for (int i = 0; i < LPR_SERVER_MAX_DEVICES; ++i) {
        devices.push_back(std::make_unique<Peer>());
        ASSERT_TRUE(devices.back()->Connect(m_port)) << i;
    }
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_CONNECTED, LPR_SERVER_MAX_DEVICES));

    Peer extra;
    // The connect itself succeeds because the system completes the handshake before the server
    // decides; the refusal shows only as a close.
    ASSERT_TRUE(extra.Connect(m_port)); // the system accepts it for the server
    EXPECT_TRUE(extra.ClosedByOtherSide()) << "the 65th device is refused";

    for (size_t i = 0; i < devices.size(); ++i)
        ASSERT_TRUE(devices[i]->Send(Frame(0x40, "device " + std::to_string(i))));
    ASSERT_TRUE(m_events.WaitForFrames(devices.size()));
    std::vector<std::string> bodies;
    for (const auto& r : m_events.Frames())
        bodies.push_back(r.body);
    std::sort(bodies.begin(), bodies.end());
    // After sorting, std::unique returning end means no body repeats; with equal sizes, each
    // device's single frame arrived exactly once.
    EXPECT_EQ(std::unique(bodies.begin(), bodies.end()), bodies.end()) << "one frame from each";
    EXPECT_EQ(bodies.size(), devices.size());
    EXPECT_EQ(m_events.Count(LPR_SERVER_CLIENT_CONNECTED), devices.size()) << "the refused one was not announced";

    // A frame to each device, chosen by address and port.
    for (size_t i = 0; i < devices.size(); ++i) {
        // The library picks the target connection by the address and port in the struct; each
        // device's own local port identifies it.
        const LPR_SERVER_CLIENT client = Client(devices[i]->Port());
        const std::string data = "to " + std::to_string(i);
        ASSERT_EQ(JxLPRClient_SendDataToClient(m_server, &client, data.data(), static_cast<int>(data.size())), 1);
        std::string got;
        ASSERT_TRUE(devices[i]->ReadFrame(&got));
        EXPECT_EQ(got, data);
    }
    // The server closed the extra connection, so no connection has its port and the send returns
    // 0; a null client and a zero handle also return 0.
    LPR_SERVER_CLIENT nobody = Client(extra.Port());
    EXPECT_EQ(JxLPRClient_SendDataToClient(m_server, &nobody, "x", 1), 0) << "right address, another port";
    EXPECT_EQ(JxLPRClient_SendDataToClient(m_server, nullptr, "x", 1), 0);
    EXPECT_EQ(JxLPRClient_SendDataToClient(0, &nobody, "x", 1), 0);

    // A device that leaves makes room for another.
    devices[5]->socket.Close();
    // Waiting for the disconnect message ensures the slot is freed before the replacement
    // connects.
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_DISCONNECTED, 1));
    Peer next;
    ASSERT_TRUE(next.Connect(m_port));
    // 65 connect messages: the 64 original devices plus next, with the refused extra never
    // counted.
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_CONNECTED, devices.size() + 1));
    ASSERT_TRUE(next.Send(Frame(0x41, "next")));
    ASSERT_TRUE(m_events.WaitForFrames(devices.size() + 1));
}

TEST_F(ServerMode, LengthsBeyondTheCapEndTheDeviceNotTheServer)
{
    Start(18304);
    Peer liar, honest;
    ASSERT_TRUE(liar.Connect(m_port));
    ASSERT_TRUE(honest.Connect(m_port));
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_CONNECTED, 2));
    // A header announcing 0xFFFFFFF0 bytes with no body: the server drops that device at once
    // instead of waiting for the bytes.
    ASSERT_TRUE(liar.Send(Frame(0x1, "", 0xFFFFFFF0u)));
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_DISCONNECTED, 1));
    // The latest message is the disconnect of the device that sent the bad length, identified by
    // its port.
    EXPECT_EQ(m_events.Messages().back().port, liar.Port());
    EXPECT_TRUE(liar.ClosedByOtherSide());
    // The other connection keeps delivering frames afterwards.
    ASSERT_TRUE(honest.Send(Frame(0x2, "still here")));
    ASSERT_TRUE(m_events.WaitForFrames(1));
    EXPECT_EQ(m_events.Frames()[0].body, "still here");
}

TEST_F(ServerMode, StopStartStartOnOnePort)
{
    Start(18305);
    // A second start on a running port returns the same handle rather than a new server.
    EXPECT_EQ(JxLPRClient_StartServer(m_port), m_server) << "one server per port";
    // The port is the server's alone while it runs.
    Socket rival;
    ASSERT_TRUE(rival.OpenTcp());
    // Binding or listening on the port must fail while the server holds it.
    EXPECT_FALSE(rival.Bind(nullptr, m_port) && rival.Listen(5));

    // Two rounds of stopping and starting again. Each restart returns the same handle, and the
    // callbacks attached at Start keep working.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(JxLPRClient_StopServer(m_server), 1);
        Peer refused;
        EXPECT_FALSE(refused.Connect(m_port));
        EXPECT_EQ(JxLPRClient_StartServer(m_port), m_server) << "the same server listens again";
        Peer device;
        ASSERT_TRUE(device.Connect(m_port));
        ASSERT_TRUE(device.Send(Frame(0x5, "round " + std::to_string(round))));
        // Frames accumulate across rounds, so round r waits for r+1 of them.
        ASSERT_TRUE(m_events.WaitForFrames(static_cast<size_t>(round) + 1));
        EXPECT_EQ(m_events.Frames().back().body, "round " + std::to_string(round));
    }
    // One loop-ended message for each of the two stops so far.
    EXPECT_EQ(m_events.Count(LPR_SERVER_LOOP_ENDED), 2u);
    // Both rounds' devices are gone (the first closed by the stop, the
    // second by the test) before the next message stops the server.
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_CLIENT_DISCONNECTED, 2));

    // Stopped from its own callback: the loop ends once the callback returns.
    m_events.OnEveryMessage([this] { JxLPRClient_StopServer(m_server); });
    // The connect of trigger produces a message whose action calls StopServer from inside the
    // callback; that must not hang, and it yields the third loop-ended message.
    Peer trigger;
    ASSERT_TRUE(trigger.Connect(m_port));
    ASSERT_TRUE(m_events.WaitForMessages(LPR_SERVER_LOOP_ENDED, 3));
    // The action is cleared before the restart, so later messages do not stop the server again.
    m_events.OnEveryMessage(nullptr);
    EXPECT_TRUE(trigger.ClosedByOtherSide());
    // The server can start again after being stopped from its own callback.
    EXPECT_EQ(JxLPRClient_StartServer(m_port), m_server);
    Peer after;
    EXPECT_TRUE(after.Connect(m_port));
}

TEST(ServerModeStart, StartsRacingForOnePortMakeOneServer)
{
    // The four threads spin on go, so their StartServer calls on one port happen as close together
    // as possible.
    std::atomic<int> go{0};
    LPR_SERVER_HANDLE handles[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            handles[i] = JxLPRClient_StartServer(18306);
        });
    }
    go = 1;
    for (auto& t : threads)
        t.join();
    // Every thread must get the same non-zero handle, so the race produced one server.
    ASSERT_NE(handles[0], 0);
    for (LPR_SERVER_HANDLE h : handles)
        EXPECT_EQ(h, handles[0]);
    EXPECT_EQ(JxLPRClient_StopServer(handles[0]), 1);

    // A port already taken, and ports that are none.
    Socket taken;
    // The test's own listener holds 18307, so StartServer on that port must return 0.
    ASSERT_TRUE(taken.OpenTcp() && taken.Bind("127.0.0.1", 18307) && taken.Listen(1));
    EXPECT_EQ(JxLPRClient_StartServer(18307), 0);
    // Port 0 and 70000 both return 0.
    EXPECT_EQ(JxLPRClient_StartServer(0), 0);
    EXPECT_EQ(JxLPRClient_StartServer(70000), 0);
    EXPECT_EQ(JxLPRClient_StopServer(0), 0);
    EXPECT_EQ(JxLPRClient_SetMesssageCallBack(0, nullptr, nullptr), 0);
    EXPECT_EQ(JxLPRClient_SetReceiveDataCallBack(0, nullptr, nullptr), 0);
    // StationLoadConctrl returns 1 for these arguments, while the find-station pair returns 0.
    EXPECT_EQ(JxLPRClient_StationLoadConctrl(1, 2, 3), 1);
    int any = 0;
    EXPECT_EQ(JxLPRClient_StartFindStation(&any, &any), 0);
    EXPECT_EQ(JxLPRClient_StopFindStation(&any), 0);
}

// ---- Station client ------------------------------------------------------------

class StationEvents {
public:
    // Station callback: records the handle and copies length body bytes, since the pointer is used
    // only during the call.
    static void JXLPR_CALL OnMessage(LPR_STATION_HANDLE station, const unsigned char* body, int length, void* user)
    {
        auto* self = static_cast<StationEvents*>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_stations.push_back(station);
        self->m_bodies.emplace_back(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
        self->m_changed.notify_all();
    }
    // Waits up to kWaitMs until count bodies have arrived, with the same lock and condition
    // pattern as ServerEvents::WaitFor.
    bool WaitForBodies(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_bodies.size() >= count; });
    }
    std::vector<std::string> Bodies()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_bodies;
    }
    std::vector<LPR_STATION_HANDLE> Stations()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_stations;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_bodies;
    std::vector<LPR_STATION_HANDLE> m_stations;
};

// A listening socket standing for the station, and the library's connection to it.
struct StationPeer {
    Socket listener;
    Peer station;
    // Binds to loopback only, with a backlog of 1; the library's ConnectStation is the one
    // connection expected.
    bool Listen(uint16_t port) { return listener.OpenTcp() && listener.Bind("127.0.0.1", port) && listener.Listen(1); }
    // The accepted connection becomes station.socket, so Peer's frame helpers work on it.
    bool Accept() { return listener.Accept(&station.socket, kWaitMs) == IoStatus::Ok; }
};

// Polls done every 10 ms for up to kWaitMs, then checks once more; it is used for conditions no
// callback signals, such as a send's return value.
bool WaitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < kWaitMs / 10; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(StationClient, RoundTripUntilTheStationEndsIt)
{
    StationPeer peer;
    ASSERT_TRUE(peer.Listen(18310));
    // Connecting before Accept works because the connection completes into the listener's backlog.
    const LPR_STATION_HANDLE h = JxLPRClient_ConnectStation("127.0.0.1", 18310);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(peer.Accept());
    StationEvents events;
    // The callback is set after connecting; the station has not sent anything yet, so no frame is
    // missed.
    ASSERT_EQ(JxLPRClient_SetClientMSGCallBack(h, StationEvents::OnMessage, &events), 1);

    // The send returns the body bytes sent (5 here), and the station reads them as one server-data
    // frame.
    ASSERT_EQ(JxLPRClient_PCSendMsgToDevice(h, "hello", 5), 5);
    std::string got;
    ASSERT_TRUE(peer.station.ReadFrame(&got));
    EXPECT_EQ(got, "hello");

    // A header that arrives in two pieces is still one header.
    std::vector<uint8_t> f = Frame(0x9, "from the station");
    // Sends 6 header bytes, pauses 200 ms, then sends the other 10 header bytes and the body byte
    // by byte. The library must keep a partial header across reads.
    ASSERT_TRUE(peer.station.Send(std::vector<uint8_t>(f.begin(), f.begin() + 6)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(peer.station.Send(std::vector<uint8_t>(f.begin() + 6, f.end()), true));
    ASSERT_TRUE(peer.station.Send(Frame(0x9, "second")));
    ASSERT_TRUE(events.WaitForBodies(2));
    EXPECT_EQ(events.Bodies(), (std::vector<std::string>{"from the station", "second"}));
    // Both callbacks carry the handle that ConnectStation returned.
    EXPECT_EQ(events.Stations(), (std::vector<LPR_STATION_HANDLE>{h, h}));

    // An empty frame ends the connection.
    ASSERT_TRUE(peer.station.Send(Frame(0x9, "")));
    // The library closes its side after a zero-length frame.
    EXPECT_TRUE(peer.station.ClosedByOtherSide());
    // After that close, a send on the still-open handle returns -1; this may take a moment, so it
    // is polled.
    EXPECT_TRUE(WaitUntil([&] { return JxLPRClient_PCSendMsgToDevice(h, "x", 1) == -1; }));

    // CloseStation returns 1 for a live handle and 0 afterwards; once the handle is freed, the
    // setter and the send return 0 instead of -1.
    EXPECT_EQ(jxlpr::CloseStation(h), 1);
    EXPECT_EQ(JxLPRClient_SetClientMSGCallBack(h, nullptr, nullptr), 0) << "the handle is freed";
    EXPECT_EQ(JxLPRClient_PCSendMsgToDevice(h, "x", 1), 0);
    EXPECT_EQ(jxlpr::CloseStation(h), 0);
}

TEST(StationClient, FailuresAndClosing)
{
    // Nobody listens: no station.
    EXPECT_EQ(JxLPRClient_ConnectStation("127.0.0.1", 18311), 0);
    // A null address and an unparsable one give 0, like a port where nobody listens.
    EXPECT_EQ(JxLPRClient_ConnectStation(nullptr, 18311), 0);
    EXPECT_EQ(JxLPRClient_ConnectStation("not an address", 18311), 0);
    // A zero handle makes the send and the setter return 0.
    EXPECT_EQ(JxLPRClient_PCSendMsgToDevice(0, "x", 1), 0);
    EXPECT_EQ(JxLPRClient_SetClientMSGCallBack(0, nullptr, nullptr), 0);

    // A length beyond the cap ends the connection without a callback.
    StationPeer peer;
    ASSERT_TRUE(peer.Listen(18312));
    LPR_STATION_HANDLE h = JxLPRClient_ConnectStation("127.0.0.1", 18312);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(peer.Accept());
    StationEvents events;
    ASSERT_EQ(JxLPRClient_SetClientMSGCallBack(h, StationEvents::OnMessage, &events), 1);
    // The oversized length closes the connection with no callback, so Bodies stays empty once the
    // close is seen.
    ASSERT_TRUE(peer.station.Send(Frame(0x9, "", 0xFFFFFFF0u)));
    EXPECT_TRUE(peer.station.ClosedByOtherSide());
    EXPECT_TRUE(events.Bodies().empty());
    // CloseStation still returns 1 for a handle whose connection has already ended.
    EXPECT_EQ(jxlpr::CloseStation(h), 1);

    // Closing a connected station ends its connection at once.
    StationPeer second;
    ASSERT_TRUE(second.Listen(18313));
    h = JxLPRClient_ConnectStation("127.0.0.1", 18313);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(second.Accept());
    // Closing returns 1, and the station sees its connection end.
    EXPECT_EQ(jxlpr::CloseStation(h), 1);
    EXPECT_TRUE(second.station.ClosedByOtherSide());
}

// ---- Log lines ---------------------------------------------------------------

// Each function writes its entry line and then its result as a value line; an
// unknown handle adds a second line naming the function.
TEST(ServerAndStationLog, EveryFunctionWritesItsEntryAndItsResult)
{
    // Returns the library log's file name; each case reads the file before and after its call and
    // looks only at the text added.
    const std::string logName = testsupport::OpenLibraryLog();
    ASSERT_FALSE(logName.empty());
    StationPeer station;
    ASSERT_TRUE(station.Listen(18315));
    LPR_SERVER_HANDLE server = 0;
    LPR_STATION_HANDLE client = 0;
    // Port 1 has no connection, so sending to nobody returns 0 but is still logged.
    LPR_SERVER_CLIENT nobody;
    std::memset(&nobody, 0, sizeof nobody);
    std::strcpy(nobody.ip, "127.0.0.1");
    nobody.port = 1;
    int any = 0;
    // Each case gives the function name its entry line should carry, the call, and the expected
    // entry lines: 1 normally, 2 when an unknown handle adds a line naming the function.
    struct Case {
        const char* name;
        std::function<int()> call;
        int entryLines;
    };
    // Order matters here. StartServer sets server before the setters and the send use it, and the
    // real StopServer comes before the zero-handle cases. ConnectStation sets client for the next
    // two cases, and the listener on 18315 lets it succeed.
    const Case cases[] = {
        {"JxLPRClient_StartServer", [&] { return server = JxLPRClient_StartServer(18314); }, 1},
        {"JxLPRClient_SetReceiveDataCallBack", [&] { return JxLPRClient_SetReceiveDataCallBack(server, nullptr, nullptr); }, 1},
        {"JxLPRClient_SetMesssageCallBack", [&] { return JxLPRClient_SetMesssageCallBack(server, nullptr, nullptr); }, 1},
        {"JxLPRClient_SendDataToClient", [&] { return JxLPRClient_SendDataToClient(server, &nobody, "x", 1); }, 1},
        {"JxLPRClient_StopServer", [&] { return JxLPRClient_StopServer(server); }, 1},
        {"JxLPRClient_StopServer", [&] { return JxLPRClient_StopServer(0); }, 2},
        {"JxLPRClient_SetReceiveDataCallBack", [&] { return JxLPRClient_SetReceiveDataCallBack(0, nullptr, nullptr); }, 2},
        {"JxLPRClient_SetMesssageCallBack", [&] { return JxLPRClient_SetMesssageCallBack(0, nullptr, nullptr); }, 2},
        {"JxLPRClient_SendDataToClient", [&] { return JxLPRClient_SendDataToClient(0, &nobody, "x", 1); }, 2},
        {"JxLPRClient_ConnectStation", [&] { return client = JxLPRClient_ConnectStation("127.0.0.1", 18315); }, 1},
        {"JxLPRClient_SetClientMSGCallBack", [&] { return JxLPRClient_SetClientMSGCallBack(client, nullptr, nullptr); }, 1},
        {"JxLPRClient_PCSendMsgToDevice", [&] { return JxLPRClient_PCSendMsgToDevice(client, "hello", 5); }, 1},
        {"JxLPRClient_SetClientMSGCallBack", [&] { return JxLPRClient_SetClientMSGCallBack(0, nullptr, nullptr); }, 2},
        {"JxLPRClient_PCSendMsgToDevice", [&] { return JxLPRClient_PCSendMsgToDevice(0, "hello", 5); }, 2},
        {"JxLPRClient_StationLoadConctrl", [&] { return JxLPRClient_StationLoadConctrl(1, 2, 3); }, 1},
        {"JxLPRClient_StartFindStation", [&] { return JxLPRClient_StartFindStation(&any, &any); }, 1},
        {"JxLPRClient_StopFindStation", [&] { return JxLPRClient_StopFindStation(&any); }, 1},
    };
    for (const Case& c : cases) {
        const size_t before = testsupport::ReadFile(logName).size();
        const int result = c.call();
        const std::string added = testsupport::ReadFile(logName).substr(before);
        // An entry line is "NetClient.cpp", "handle = <digits>" and the function name, separated
        // by three spaces and ending in \r\n or \r\r\n. The names are inserted as they stand and
        // contain only letters and underscores.
        const std::regex entry(std::string("NetClient\\.cpp   handle = \\d+   ") + c.name + "\r\r?\n");
        const auto entries = std::distance(std::sregex_iterator(added.begin(), added.end(), entry), std::sregex_iterator());
        EXPECT_EQ(entries, c.entryLines) << c.name << " (result " << result << "):\n" << added;
        std::smatch last;
        // Finds the last entry line, so the value line is searched only after it; with no entry
        // line, the whole addition is searched.
        for (std::sregex_iterator it(added.begin(), added.end(), entry), end; it != end; ++it)
            last = *it;
        const std::string rest = last.empty() ? added : last.suffix().str();
        // A value line is "NetClient.cpp", digits and the result; for StartServer and
        // ConnectStation the result is the handle, so the logged number must equal it.
        const std::regex value("NetClient\\.cpp   \\d+   " + std::to_string(result) + "\r\r?\n");
        EXPECT_TRUE(std::regex_search(rest, value)) << c.name << " writes its result " << result << ":\n" << added;
    }
    EXPECT_NE(server, 0);
    EXPECT_NE(client, 0);
    // Closes the station opened by the case list; the fifth case already stopped the server.
    EXPECT_EQ(jxlpr::CloseStation(client), 1);
}

} // namespace
