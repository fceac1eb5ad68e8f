// Connection objects: open without video, stop, handles after stop, callback
// registration and messages, and stopping a handle that other threads use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "CameraUnderTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "platform/Sync.h"
#include "protocol/TcpSocket.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

using camtest::CameraUnderTest;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;
using jxlpr::ResolveConnection;
using namespace peer;

namespace {

// Builds a reply frame as four header words and then the body: the command magic, the request's
// command with kReply set in it, the body's length, and a zero word. For the 8-byte body sent by
// RecordCamera, the length word is 8.
Bytes CommandReply(uint32_t command, const Bytes& body)
{
    return Concat({U32(kCommandMagic), U32(command | kReply), U32(static_cast<uint32_t>(body.size())), U32(0), body});
}

// A command port answering every request with an 8-byte record after delayMs.
Script RecordCamera(uint32_t delayMs = 0)
{
    // Each connection reads a single request frame and answers it once. If the read fails, nothing
    // is sent. The reply echoes the request's command, so any command gets the bytes 1 to 8; tests
    // check record[0] == 1 and record[7] == 8 against this.
    return [delayMs](Connection& c) {
        Frame request;
        if (!c.ReadFrame(&request))
            return;
        // With a delay, the script waits first and sends nothing when the wait reports true. So a
        // request whose client gives up never gets its answer.
        if (delayMs > 0 && c.WaitClientClose(delayMs))
            return;
        c.Send(CommandReply(request.command, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    };
}

// A camera with a login port and a command port on one fresh address.
struct Camera {
    // The address is declared before both peers, so it is set before the constructor's initializer
    // list passes it to them. Moving it below `login` or `command` would hand them a not-yet-built
    // string.
    std::string address = NextAddress();
    ScriptedPeer login;
    ScriptedPeer command;
    explicit Camera(uint32_t commandDelayMs = 0)
        : login(address, kLoginPort, LoginCamera(0, Bytes{})), command(address, kCommandPort, RecordCamera(commandDelayMs))
    {
    }
    // Both ports must be up. Tests assert this before opening, so a failed open cannot come from a
    // peer that was never listening.
    bool Listening() const { return login.Listening() && command.Listening(); }
};

using testsupport::WaitFor;

// A connection in the handle table without a login, for the tests that need
// no camera.
struct Registered {
    // The connection is never opened or logged in. It only sits in the handle table, so callback
    // and message tests run with no camera. `handle` is declared after it because its initializer
    // inserts this pointer.
    std::shared_ptr<NET_AVPlayer> connection = std::make_shared<NET_AVPlayer>("127.0.1.1", LPR_RTSP_PORT_MAIN);
    int handle = HandleTable::Instance().Insert(connection);
    // Stores the handle in the object. CallMsgFun reports it, and the message test checks
    // g_msg.handle against it.
    Registered() { connection->m_hSelf = handle; }
    // Tests that already stopped the handle reach this second stop, which only returns 0, as the
    // handle tests show.
    ~Registered() { JxLPRClient_Stop(handle); }
};

class Connections : public ::testing::Test {
protected:
    // Runs before every test of this fixture and its SimulatedCamera subclass. The library must
    // report 1 before any open or registration is tried.
    void SetUp() override { ASSERT_EQ(JxLPRClient_Setup(), 1); }
};

TEST_F(Connections, OpenWithoutVideoThenStop)
{
    Camera camera;
    ASSERT_TRUE(camera.Listening());
    // The port is kept as its low 16 bits.
    int handle = JxLPRClient_OpenEx_Type(camera.address.c_str(), 0x10000 + LPR_RTSP_PORT_MAIN, "admin", "admin",
                                         LPR_OPEN_NO_VIDEO);
    ASSERT_GT(handle, 0);
    // A weak pointer watches the object's lifetime without keeping it alive. That lets the test
    // tell when the last owner let go.
    std::weak_ptr<NET_AVPlayer> weak;
    {
        // The strong pointer lives only in this block. When the stop runs, the handle table is its
        // only owner, so the stop alone frees it.
        auto connection = ResolveConnection(handle, __LINE__, "test");
        ASSERT_NE(connection, nullptr);
        weak = connection;
        EXPECT_STREQ(connection->m_szIP, camera.address.c_str());
        EXPECT_EQ(connection->m_nPort, LPR_RTSP_PORT_MAIN);
        EXPECT_STREQ(connection->m_szUser, "admin");
        EXPECT_EQ(connection->m_hSelf, handle);
        EXPECT_EQ(connection->m_nStreamState.load(), 0) << "ready at once without video";
        EXPECT_EQ(connection->m_bSessionReady.load(), 1);
        uint8_t record[8] = {};
        int size = sizeof record;
        // 0x4000 is just a command the scripted port answers. Whatever the command, RecordCamera
        // returns bytes 1 to 8, so the last byte is 8.
        EXPECT_EQ(connection->ConfigRead(0x4000, record, &size), 1);
        EXPECT_EQ(record[7], 8);
    }
    // The pause gives a close time to reach the peer before the count is checked. Otherwise a zero
    // could only mean the close had not arrived yet.
    kplat::SleepMs(200);
    EXPECT_EQ(camera.login.ClientCloses(), 0) << "the login connection stays open while the connection lives";

    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    EXPECT_TRUE(weak.expired()) << "nobody else used it: freed by the stop";
    EXPECT_TRUE(WaitFor([&] { return camera.login.ClientCloses() == 1; })) << "stop closes the login connection";

    // After the stop, each entry point given the old handle returns 0, and resolving it yields
    // null. The handle is not reused for the caller.
    char id1, id2;
    EXPECT_EQ(JxLPRClient_Stop(handle), 0);
    EXPECT_EQ(JxLPRClient_ConnectStop(handle), 0);
    EXPECT_EQ(JxLPRClient_GetID(handle, &id1, &id2), 0);
    EXPECT_EQ(JxLPRClient_SetMsgCallBack(handle, nullptr, nullptr), 0);
    EXPECT_EQ(ResolveConnection(handle, __LINE__, "test"), nullptr);
}

TEST_F(Connections, AliasesOpenAndStopLikeTheirTargets)
{
    Camera camera;
    ASSERT_TRUE(camera.Listening());
    using Open = int(JXLPR_CALL*)(const char*, int, int, const char*);
    using Stop = int(JXLPR_CALL*)(LPR_HANDLE);
    // The three opens are paired by index with three stops. Each handle is stopped by the next
    // alias, (i + 1) % 3, and then by its own alias, which must return 0. Example: ConnectDevice's
    // handle is stopped by ConnectStop, then Stop refuses it.
    const Open opens[] = {JxLPRClient_ConnectDevice, JxLPRClient_OpenExNoVideoStream, JxLPRClient_ConnectRobot};
    const Stop stops[] = {JxLPRClient_Stop, JxLPRClient_ConnectStop, JxLPRClient_ConnectRobotStop};
    for (int i = 0; i < 3; ++i) {
        // Each open gets 77 as its integer argument and a null password. The checks below show the
        // user comes out as "admin" and the password as empty.
        int handle = opens[i](camera.address.c_str(), LPR_RTSP_PORT_SUB, 77, nullptr);
        ASSERT_GT(handle, 0) << i;
        auto connection = ResolveConnection(handle, __LINE__, "test");
        ASSERT_NE(connection, nullptr);
        EXPECT_STREQ(connection->m_szUser, "admin") << "the device open logs in as admin";
        EXPECT_STREQ(connection->m_szPassword, "") << "a null password counts as empty";
        EXPECT_EQ(connection->m_nPort, LPR_RTSP_PORT_SUB);
        connection.reset();
        EXPECT_EQ(stops[(i + 1) % 3](handle), 1) << i;
        EXPECT_EQ(stops[i](handle), 0) << i;
    }
    // One login connection per open, three in all. Each is closed by its stop.
    EXPECT_TRUE(WaitFor([&] { return camera.login.ClientCloses() == 3; }));
    // Only frames with command 0x1000 may reach the login port. Any other request sent there by
    // these opens fails the test.
    for (const Frame& f : camera.login.Frames())
        EXPECT_EQ(f.command, 0x1000u) << "a device open reads no ID numbers";
}

TEST_F(Connections, BadHandlesAndArgumentsFailWithoutTraffic)
{
    Camera camera;
    ASSERT_TRUE(camera.Listening());
    char id1, id2;
    // Zero, negatives and a large number never handed out. Each entry point must refuse all of
    // them with 0.
    for (int bad : {0, -1, -3, 987654321}) {
        EXPECT_EQ(JxLPRClient_Stop(bad), 0) << bad;
        EXPECT_EQ(JxLPRClient_ConnectRobotStop(bad), 0) << bad;
        EXPECT_EQ(JxLPRClient_GetID(bad, &id1, &id2), 0) << bad;
        EXPECT_EQ(JxLPRClient_GetFaceID(bad, &id1, &id2), 0) << bad;
        EXPECT_EQ(JxLPRClient_SetMsgCallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_SetRobotStateCallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_IOCallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_RS485CallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_SetDeviceSendMsgToPcCallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_SetDeviceSendOtherMsgToPcCallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_SetDeviceSendUnRecPicToPcCallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_UpgradeStatusCallBack(bad, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(JxLPRClient_TransferFileCallBackStatus(bad, nullptr, nullptr), 0) << bad;
    }
    EXPECT_EQ(JxLPRClient_OpenEx_Type(nullptr, LPR_RTSP_PORT_MAIN, "admin", "admin", LPR_OPEN_NO_VIDEO), 0);
    EXPECT_EQ(JxLPRClient_ConnectDevice(nullptr, LPR_RTSP_PORT_MAIN, 0, "admin"), 0);
    EXPECT_EQ(JxLPRClient_OpenEx_Type(nullptr, LPR_RTSP_PORT_MAIN, "admin", "admin", 0), 0);
    EXPECT_EQ(JxLPRClient_OpenEx(nullptr, LPR_RTSP_PORT_MAIN, "admin", "admin"), 0);

    // A real handle, but with a null output pointer. GetID and GetFaceID must refuse on the
    // argument alone.
    Registered live;
    EXPECT_EQ(JxLPRClient_GetID(live.handle, nullptr, &id2), 0);
    EXPECT_EQ(JxLPRClient_GetFaceID(live.handle, &id1, nullptr), 0);
    // The pause lets any stray connect attempt show up. The peers must then report no connection
    // at all on either port.
    kplat::SleepMs(100);
    EXPECT_EQ(camera.login.Connections(), 0);
    EXPECT_EQ(camera.command.Connections(), 0);
}

// Callbacks of every registration type; what they record for the message test.
struct MsgCall {
    LPR_HANDLE handle = 0;
    int message = -1;
    void* data = nullptr;
    int reserved = -1;
    void* user = nullptr;
    int calls = 0;
} g_msg;
void JXLPR_CALL OnMsg(LPR_HANDLE h, int message, void* data, int reserved, void* user)
{
    // Replaces the whole record and counts the call on top of the previous count.
    g_msg = MsgCall{h, message, data, reserved, user, g_msg.calls + 1};
}
// Counts, then throws. It checks that CallMsgFun keeps a caller's exception from escaping.
void JXLPR_CALL OnMsgThrows(LPR_HANDLE, int, void*, int, void*)
{
    ++g_msg.calls;
    throw std::runtime_error("from the caller's handler");
}
// Empty bodies: only their addresses matter. Each registration row compares the stored pointer
// with the function it passed.
void JXLPR_CALL OnIO(LPR_HANDLE, int, void*) {}
void JXLPR_CALL OnRS485(LPR_HANDLE, int, int, const unsigned char*, void*) {}
void JXLPR_CALL OnText(LPR_HANDLE, const char*, int, void*) {}
void JXLPR_CALL OnText2(LPR_HANDLE, const char*, int, void*) {}
void JXLPR_CALL OnText3(LPR_HANDLE, const char*, int, void*) {}
void JXLPR_CALL OnUpgrade(LPR_HANDLE, int, void*) {}

TEST_F(Connections, RegistrationStoresEachCallbackWithItsUserData)
{
    Registered live;
    NET_AVPlayer& c = *live.connection;
    // A function pointer, or the one an atomic holds, as void*.
    auto fn = [](const auto& f) {
        // Chosen at compile time per argument: the raw pointer is cast directly, an atomic is read
        // with load() first.
        if constexpr (std::is_pointer_v<std::decay_t<decltype(f)>>)
            return reinterpret_cast<void*>(f);
        else
            return reinterpret_cast<void*>(f.load());
    };
    // `registration` calls the API with a user pointer, `stored` reads back the connection's
    // callback and user fields, and `callback` is the pointer that should be there. The four
    // message rows share m_pfnMsg and m_pUser, and the last four share the upgrade pair.
    struct Row {
        const char* name;
        std::function<int(LPR_HANDLE, void*)> registration;
        std::function<std::pair<void*, void*>()> stored; // callback and user data
        void* callback;
    } rows[] = {
        {"SetMsgCallBack", [](LPR_HANDLE h, void* u) { return JxLPRClient_SetMsgCallBack(h, OnMsg, u); },
         [&] { return std::make_pair(fn(c.m_pfnMsg), c.m_pUser.load()); }, fn(OnMsg)},
        {"SetStateCallBack", [](LPR_HANDLE h, void* u) { return JxLPRClient_SetStateCallBack(h, OnMsg, u); },
         [&] { return std::make_pair(fn(c.m_pfnMsg), c.m_pUser.load()); }, fn(OnMsg)},
        {"SetTVDeviceStateCallBack",
         [](LPR_HANDLE h, void* u) { return JxLPRClient_SetTVDeviceStateCallBack(h, OnMsg, u); },
         [&] { return std::make_pair(fn(c.m_pfnMsg), c.m_pUser.load()); }, fn(OnMsg)},
        {"SetRobotStateCallBack", [](LPR_HANDLE h, void* u) { return JxLPRClient_SetRobotStateCallBack(h, OnMsg, u); },
         [&] { return std::make_pair(fn(c.m_pfnMsg), c.m_pUser.load()); }, fn(OnMsg)},
        {"IOCallBack", [](LPR_HANDLE h, void* u) { return JxLPRClient_IOCallBack(h, OnIO, u); },
         [&] { return std::make_pair(fn(c.m_pfnIO), c.m_pIOUser.load()); }, fn(OnIO)},
        {"RS485CallBack", [](LPR_HANDLE h, void* u) { return JxLPRClient_RS485CallBack(h, OnRS485, u); },
         [&] { return std::make_pair(fn(c.m_pfnRS485), c.m_pRS485User.load()); }, fn(OnRS485)},
        {"SetDeviceSendMsgToPcCallBack",
         [](LPR_HANDLE h, void* u) { return JxLPRClient_SetDeviceSendMsgToPcCallBack(h, OnText, u); },
         [&] { return std::make_pair(fn(c.m_pfnDeviceMsg), c.m_pDeviceMsgUser.load()); }, fn(OnText)},
        {"SetDeviceSendOtherMsgToPcCallBack",
         [](LPR_HANDLE h, void* u) { return JxLPRClient_SetDeviceSendOtherMsgToPcCallBack(h, OnText2, u); },
         [&] { return std::make_pair(fn(c.m_pfnOtherMsg), c.m_pOtherMsgUser.load()); }, fn(OnText2)},
        {"SetDeviceSendUnRecPicToPcCallBack",
         [](LPR_HANDLE h, void* u) { return JxLPRClient_SetDeviceSendUnRecPicToPcCallBack(h, OnText3, u); },
         [&] { return std::make_pair(fn(c.m_pfnUnRecPic), c.m_pUnRecPicUser.load()); }, fn(OnText3)},
        {"UpgradeStatusCallBack", [](LPR_HANDLE h, void* u) { return JxLPRClient_UpgradeStatusCallBack(h, OnUpgrade, u); },
         [&] { return std::make_pair(fn(c.m_pfnUpgradeStatus), c.m_pUpgradeUser.load()); }, fn(OnUpgrade)},
        {"UpgradeCallBackStatus", [](LPR_HANDLE h, void* u) { return JxLPRClient_UpgradeCallBackStatus(h, OnUpgrade, u); },
         [&] { return std::make_pair(fn(c.m_pfnUpgradeStatus), c.m_pUpgradeUser.load()); }, fn(OnUpgrade)},
        {"TransferFileCallBackStatus",
         [](LPR_HANDLE h, void* u) { return JxLPRClient_TransferFileCallBackStatus(h, OnUpgrade, u); },
         [&] { return std::make_pair(fn(c.m_pfnUpgradeStatus), c.m_pUpgradeUser.load()); }, fn(OnUpgrade)},
        {"UpgradeRobotCallBackStatus",
         [](LPR_HANDLE h, void* u) { return JxLPRClient_UpgradeRobotCallBackStatus(h, OnUpgrade, u); },
         [&] { return std::make_pair(fn(c.m_pfnUpgradeStatus), c.m_pUpgradeUser.load()); }, fn(OnUpgrade)},
    };
    const size_t n = sizeof rows / sizeof rows[0];
    // Only the addresses of these ints are used, one distinct user pointer per row. The vector is
    // sized once, so the addresses stay fixed.
    std::vector<int> users(n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(rows[i].registration(live.handle, &users[i]), 1) << rows[i].name;
        // Checked right after each registration, before a later row of the same family overwrites
        // the shared fields.
        EXPECT_EQ(rows[i].stored(), std::make_pair(rows[i].callback, static_cast<void*>(&users[i]))) << rows[i].name;
    }
    // Each push callback keeps the user data registered with it, whatever
    // was registered after it; the message callback's is the last of its family.
    EXPECT_EQ(c.m_pIOUser, &users[4]);
    EXPECT_EQ(c.m_pRS485User, &users[5]);
    EXPECT_EQ(c.m_pDeviceMsgUser, &users[6]);
    EXPECT_EQ(c.m_pOtherMsgUser, &users[7]);
    EXPECT_EQ(c.m_pUnRecPicUser, &users[8]);
    // Rows 0 to 3 all write m_pUser, so it holds &users[3], the user of SetRobotStateCallBack, the
    // last of them.
    EXPECT_EQ(c.m_pUser, &users[3]);
    // A null callback stops the calls.
    EXPECT_EQ(JxLPRClient_IOCallBack(live.handle, nullptr, &users[0]), 1);
    // The user pointer passed with the null callback is not checked here. Only the callback is
    // cleared.
    EXPECT_EQ(c.m_pfnIO, nullptr);
}

TEST_F(Connections, MessagesReachTheCallerThroughCallMsgFun)
{
    Registered live;
    int user = 0;
    g_msg = MsgCall{};
    // With no callback registered, sending a message must not reach OnMsg.
    live.connection->CallMsgFun(NET_MSG_CONNECTING, nullptr);
    EXPECT_EQ(g_msg.calls, 0) << "nothing registered";

    ASSERT_EQ(JxLPRClient_SetMsgCallBack(live.handle, OnMsg, &user), 1);
    live.connection->CallMsgFun(NET_MSG_RECONNECTING, nullptr);
    EXPECT_EQ(g_msg.calls, 1);
    EXPECT_EQ(g_msg.handle, live.handle);
    EXPECT_EQ(g_msg.message, NET_MSG_RECONNECTING);
    EXPECT_EQ(g_msg.data, nullptr);
    // The caller receives 0 in the reserved argument and the data pointer as sent, so -1 would
    // show it was never written.
    EXPECT_EQ(g_msg.reserved, 0);
    EXPECT_EQ(g_msg.user, &user);

    ASSERT_EQ(JxLPRClient_SetMsgCallBack(live.handle, OnMsgThrows, &user), 1);
    // The throwing callback is still called (count 2), but the exception stays inside CallMsgFun.
    EXPECT_NO_THROW(live.connection->CallMsgFun(NET_MSG_STREAM_ENDED, nullptr));
    EXPECT_EQ(g_msg.calls, 2);

    // Stop drops the message callback: nothing reaches the caller afterwards.
    ASSERT_EQ(JxLPRClient_SetMsgCallBack(live.handle, OnMsg, &user), 1);
    ASSERT_EQ(JxLPRClient_Stop(live.handle), 1);
    // OnMsg was registered again before the stop. The count staying at 2 shows the stop cleared
    // the callback, not an earlier registration.
    live.connection->CallMsgFun(NET_MSG_CONNECTED, nullptr);
    EXPECT_EQ(g_msg.calls, 2);
}

TEST_F(Connections, StopWhileOtherThreadsUseTheHandle)
{
    Camera camera;
    ASSERT_TRUE(camera.Listening());
    int handle = JxLPRClient_ConnectDevice(camera.address.c_str(), LPR_RTSP_PORT_MAIN, 0, "admin");
    ASSERT_GT(handle, 0);
    // Found through the table directly, so the test can later see whether stopping freed the
    // object.
    std::weak_ptr<NET_AVPlayer> weak = HandleTable::Instance().Find<NET_AVPlayer>(handle);

    std::atomic<int> requests{0}, refused{0};
    std::vector<std::thread> users;
    // Eight threads split by t % 3: threads 0, 3 and 6 send requests, threads 1, 4 and 7 ask for
    // ID numbers, and threads 2 and 5 register callbacks. Each loops until its call is refused,
    // then counts once and leaves. So `refused` reaches 8 only if every thread saw the handle die.
    for (int t = 0; t < 8; ++t)
        users.emplace_back([&, t] {
            for (;;) {
                char id1, id2;
                uint8_t record[8];
                int size = sizeof record;
                bool done;
                switch (t % 3) {
                case 0: { // requests through the helpers
                    auto connection = ResolveConnection(handle, __LINE__, "test");
                    done = !connection;
                    // Only reads the camera answered with 1 are counted, so the wait below
                    // measures real traffic.
                    if (connection && connection->ConfigRead(0x4000, record, &size) == 1)
                        ++requests;
                    break;
                }
                case 1: // the ID numbers from the camera
                    done = JxLPRClient_GetFaceID(handle, &id1, &id2) == 0;
                    break;
                default: // registrations
                    // The RS485 registration runs only when the message registration succeeded.
                    // Either refusal ends the thread.
                    done = JxLPRClient_SetMsgCallBack(handle, OnMsg, nullptr) == 0 ||
                           JxLPRClient_RS485CallBack(handle, OnRS485, nullptr) == 0;
                    break;
                }
                if (done) {
                    ++refused;
                    return;
                }
            }
        });
    // The stop waits until at least 20 requests have succeeded, so it lands while the threads are
    // busy.
    ASSERT_TRUE(WaitFor([&] { return requests.load() >= 20; }));
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    for (auto& t : users)
        t.join();
    EXPECT_EQ(refused.load(), 8) << "every thread saw the handle refused";
    // The threads' strong pointers are gone after the joins, so nothing may keep the object past
    // that.
    EXPECT_TRUE(weak.expired()) << "freed once the last user let go";
    EXPECT_TRUE(WaitFor([&] { return camera.login.ClientCloses() >= 1; }));
}

TEST_F(Connections, ARequestInFlightKeepsTheConnectionAlive)
{
    // The command port holds its answer for half the request's receive
    // time-out, so that the request still succeeds; a stop that waited for
    // it would last about that long.
    constexpr uint32_t kAnswerDelayMs = jxlpr::CTcpSocket::kRequestTimeoutMs / 2;
    Camera camera(kAnswerDelayMs);
    ASSERT_TRUE(camera.Listening());
    int handle = JxLPRClient_ConnectDevice(camera.address.c_str(), LPR_RTSP_PORT_MAIN, 0, "admin");
    ASSERT_GT(handle, 0);
    std::weak_ptr<NET_AVPlayer> weak = HandleTable::Instance().Find<NET_AVPlayer>(handle);

    uint8_t record[8] = {};
    std::atomic<int> result{-1};
    // The thread's strong pointer holds the connection for the whole request. -2 marks a handle
    // that no longer resolved.
    std::thread request([&] {
        auto connection = ResolveConnection(handle, __LINE__, "test");
        int size = sizeof record;
        result = connection ? connection->ConfigRead(0x4000, record, &size) : -2;
    });
    // A command-port connection means the request is on its way. The stop below then runs while it
    // waits for its answer.
    ASSERT_TRUE(WaitFor([&] { return camera.command.Connections() == 1; }));
    long stopMs = ElapsedMs([&] { EXPECT_EQ(JxLPRClient_Stop(handle), 1); });
    // The limit is a quarter of the time-out. A stop that waited for the answer would need at
    // least half of it.
    EXPECT_LT(stopMs, kAnswerDelayMs / 2) << "stop does not wait for the request";
    EXPECT_FALSE(weak.expired()) << "the request still holds it";
    request.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(record[0], 1);
    // Freed only once the request thread released its pointer after the join.
    EXPECT_TRUE(weak.expired());
}

// Against the simulated camera, which was written from the camera's side.
class SimulatedCamera : public Connections {
protected:
    // Each call draws a fresh address, so every camera started from it is separate. The second
    // account carries a third value, "abc", and the first has none.
    static simcam::SimConfig Config()
    {
        simcam::SimConfig config;
        config.address = NextAddress();
        config.accounts = {{"admin", "admin", std::nullopt}, {"op", "secret", std::string("abc")}};
        config.id_text = "012345";
        return config;
    }
    // Clears the login info loaded through JxLPRLoadInfo1, so later tests do not open with it.
    void TearDown() override { JxLPRLoadInfo1("", "", ""); }
};

TEST_F(SimulatedCamera, LoginIdNumbersAndRefusals)
{
    simcam::SimConfig config = Config();
    // A limit of two login connections, reached by the two opens that succeed below.
    config.max_login_sessions = 2;
    CameraUnderTest camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    const char* ip = config.address.c_str();

    JxLPRLoadInfo1("op", "secret", "abc");
    // No user or password is passed. The attempt the camera records shows the loaded "op",
    // "secret" and "abc" were used, with "abc" sent as "PWD:abc".
    int first = JxLPRClient_OpenEx_Type(ip, LPR_RTSP_PORT_MAIN, nullptr, nullptr, LPR_OPEN_NO_VIDEO);
    ASSERT_GT(first, 0);
    auto attempts = camera.LoginAttempts();
    ASSERT_FALSE(attempts.empty());
    EXPECT_TRUE(attempts.back().well_formed);
    EXPECT_EQ(attempts.back().user, "op");
    EXPECT_EQ(attempts.back().password, "secret");
    EXPECT_EQ(attempts.back().third, "PWD:abc");
    char id1 = 0, id2 = 0;
    EXPECT_EQ(JxLPRClient_GetID(first, &id1, &id2), 1);
    EXPECT_EQ(static_cast<uint8_t>(id1), 12);
    EXPECT_EQ(static_cast<uint8_t>(id2), 89);

    // A wrong password and an unknown user each come back as their own negative-style code.
    // Neither leaves a connection open, since the count below is still 2.
    EXPECT_EQ(JxLPRClient_OpenEx_Type(ip, LPR_RTSP_PORT_MAIN, "admin", "wrong", LPR_OPEN_NO_VIDEO),
              LPR_LOGIN_BAD_PASSWORD);
    EXPECT_EQ(JxLPRClient_OpenEx_Type(ip, LPR_RTSP_PORT_MAIN, "nobody", "x", LPR_OPEN_NO_VIDEO), LPR_LOGIN_NO_USER);

    JxLPRLoadInfo1("", "", "");
    int second = JxLPRClient_ConnectDevice(ip, LPR_RTSP_PORT_MAIN, 0, "admin");
    ASSERT_GT(second, 0);
    EXPECT_EQ(camera.OpenLoginSessions(), 2) << "both login connections stay open";
    // A third open beyond the limit of 2 returns LPR_LOGIN_TOO_MANY.
    EXPECT_EQ(JxLPRClient_ConnectDevice(ip, LPR_RTSP_PORT_MAIN, 0, "admin"), LPR_LOGIN_TOO_MANY);

    EXPECT_EQ(JxLPRClient_Stop(first), 1);
    // Stopping one handle frees its slot on the camera, so the next open succeeds again.
    EXPECT_TRUE(camera.WaitForLoginSessions(1, 3000)) << "stop closes the login connection";
    int third = JxLPRClient_ConnectDevice(ip, LPR_RTSP_PORT_MAIN, 0, "admin");
    EXPECT_GT(third, 0);
    EXPECT_EQ(JxLPRClient_Stop(second), 1);
    EXPECT_EQ(JxLPRClient_Stop(third), 1);
    EXPECT_TRUE(camera.WaitForLoginSessions(0, 3000));
}

TEST_F(SimulatedCamera, RequestHelpersAgainstCameraFaults)
{
    using simcam::FaultKind;
    enum Helper { Read, Set };
    struct Row {
        const char* name;
        FaultKind fault;
        uint32_t value; // of kStatus
        Helper helper;
        uint32_t command;
        size_t size; // record or body size
        int expected;
        // Rows that must sit out a receive time-out are allowed 9000 ms, and the others 2500. For
        // 0x6103 the expected result follows the status the camera sends, while the trigger loop
        // refused with status 5 expects 0.
        long maxMs;
    } rows[] = {
        {"device information", FaultKind::kNone, 0, Read, 0x1000, 184, 1, 2500},
        {"get answered with another command", FaultKind::kWrongCommand, 0, Read, 0x1000, 184, 0, 2500},
        {"get answered with length 0", FaultKind::kZeroLength, 0, Read, 0x1000, 184, 1, 2500},
        {"get with a short body", FaultKind::kShortBody, 0, Read, 0x1000, 184, 0, 9000},
        {"get never answered", FaultKind::kNoAnswer, 0, Read, 0x1000, 184, 0, 9000},
        {"get closed at once", FaultKind::kCloseAtOnce, 0, Read, 0x1000, 184, 0, 2500},
        {"trigger loop stored", FaultKind::kNone, 0, Set, 0x7003, 84, 1, 2500},
        {"trigger loop without status", FaultKind::kMissingStatus, 0, Set, 0x7003, 84, 0, 9000},
        {"trigger loop refused", FaultKind::kStatus, 5, Set, 0x7003, 84, 0, 2500},
        {"accounts without status", FaultKind::kMissingStatus, 0, Set, 0x1801, 231, 0, 9000},
        {"format without status", FaultKind::kMissingStatus, 0, Set, 0x6103, 0, jxlpr::kFormatRequestFailed, 9000},
        {"format: camera busy", FaultKind::kStatus, 1, Set, 0x6103, 0, 1, 2500},
        {"format done", FaultKind::kNone, 0, Set, 0x6103, 0, 0, 2500},
        {"set closed at once", FaultKind::kCloseAtOnce, 0, Set, 0x7003, 84, 0, 2500},
    };
    const size_t n = sizeof rows / sizeof rows[0];
    struct Outcome {
        bool started = false;
        int result = -999;
        long ms = 0;
        Bytes record;
        Bytes stored;
    };
    std::vector<Outcome> outcomes(n);
    // Every row builds its own camera from Config(), on its own address, so rows share no camera
    // state.
    RunAtOnce(n, [&](size_t i) {
        const Row& row = rows[i];
        CameraUnderTest camera(Config());
        outcomes[i].started = camera.Start();
        if (!outcomes[i].started)
            return;
        if (row.fault != FaultKind::kNone) {
            simcam::Fault fault;
            fault.kind = row.fault;
            if (row.fault == FaultKind::kStatus)
                fault.value = row.value;
            // The fault is tied to the command channel and to the row's command only.
            camera.SetFault(simcam::Channel::kCommand, row.command, fault);
        }
        // The connection is built directly, with no open and no handle, and each helper is called
        // on it.
        NET_AVPlayer player(camera.address().c_str(), LPR_RTSP_PORT_MAIN);
        Bytes buffer(row.size, 0xEE);
        // Read rows keep the 0xEE filling. Set rows send the pattern 0, 1, 2 … so the camera's
        // stored copy can be compared byte for byte.
        for (size_t k = 0; k < buffer.size() && row.helper == Set; ++k)
            buffer[k] = static_cast<uint8_t>(k);
        outcomes[i].ms = ElapsedMs([&] {
            int size = static_cast<int>(row.size);
            outcomes[i].result = row.helper == Read ? player.ConfigRead(row.command, buffer.data(), &size)
                                                    : player.ConfigSet(row.command, buffer.data(), size);
        });
        outcomes[i].record = buffer;
        // Only the trigger-loop set is read back from the camera.
        if (row.helper == Set && row.command == 0x7003)
            outcomes[i].stored = camera.GetRecord(0x7003);
    });
    for (size_t i = 0; i < n; ++i) {
        const Row& row = rows[i];
        const Outcome& out = outcomes[i];
        // Stops at the first camera that failed to start, since its outcome holds only defaults.
        ASSERT_TRUE(out.started) << row.name;
        EXPECT_EQ(out.result, row.expected) << row.name;
        EXPECT_LE(out.ms, row.maxMs) << row.name;
    }
    std::string info(outcomes[0].record.begin(), outcomes[0].record.end());
    EXPECT_NE(info.find("R9040"), std::string::npos) << "the device information record arrived";
    // Row 2 got an answer of length 0 and returned 1. Its buffer still holds all 184 bytes of
    // 0xEE.
    EXPECT_EQ(outcomes[2].record, Bytes(184, 0xEE)) << "a reply of length 0 leaves the record alone";
    // Row 6 is the successful trigger-loop set.
    EXPECT_EQ(outcomes[6].stored, outcomes[6].record) << "the camera stored the trigger loop sent";
}

} // namespace
