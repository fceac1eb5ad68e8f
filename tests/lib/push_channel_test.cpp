// The push channel against the simulated camera: which callback every pushed
// message reaches with which arguments, the protocol version and where it puts
// the picture, hostile cameras, heartbeats, prompt stops, several cameras at
// once.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "push_test_support.h"
#include "session/AuxCfg.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"
#include "simcam/camera.h"

namespace {

using jxlpr::CAuxCfg;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;
using jxlpr::PushTiming;
using simcam::Bytes;
using simcam::Channel;

// A camera address not used by the cameras just before it: 127.0.85.10 to
// .249 in turn, round again in a repeated run.
std::string NextCameraAddress()
{
    static std::atomic<int> next{0};
    return "127.0.85." + std::to_string(10 + next++ % 240);
}

using testsupport::kEventDeadlineMs;

// Measured on steady_clock, so moving g_fakeNow, which only the channels' injected clock reads,
// never changes these elapsed times; the result is truncated to whole milliseconds.
long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Polls the predicate every 5 ms and returns true the moment it holds, so a predicate that is
// already true returns without sleeping; false means the deadline passed with the predicate still
// false.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        // The deadline is checked only after a failed evaluation and with a strict comparison;
        // with timeoutMs 0 the predicate runs once, the loop sleeps 5 ms, runs it again, and only
        // then returns false.
        if (MsSince(start) > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One callback call as a test sees it.
struct Call {
    std::string callback;
    LPR_HANDLE handle = 0;
    void* user = nullptr;
    int id = 0;       // RS485: the message id; IO: the input state
    Bytes data;       // texts and serial bytes; plate results: the plate text
    // Zero when the plate callback got no scene image, and always zero for draw calls, which
    // record only the width.
    int sceneWidth = 0, sceneHeight = 0;
    // Only whether a plate image pointer was non-null; the plate image itself is not copied.
    bool plate = false;
    uint8_t marker[3] = {}; // plate results: the scene's pixel at (40, 40), blue-green-red
    Bytes encoded;    // plate results: the scene JPEG
    // Compares only callback, handle, user, id and data; scene size, the plate flag, the marker
    // and the encoded JPEG are ignored, so an expected Call needs just those five fields to match
    // a recorded one.
    bool operator==(const Call& o) const
    {
        return callback == o.callback && handle == o.handle && user == o.user && id == o.id && data == o.data;
    }
};

// Lets gtest print Calls in EXPECT_EQ failure messages; it shows the data length, not its bytes,
// so long JPEG or serial payloads do not flood the output.
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << c.callback << "(handle " << c.handle << ", user " << c.user << ", id/state " << c.id << ", "
              << c.data.size() << " bytes)";
}

// Records every callback of one connection; each callback has user data of
// its own (a slot of this object).
class Recorder {
public:
    // One slot per user-data pointer handed to the library; kSlots is the count and sizes m_tags.
    enum Slot { kPlate, kIo, kSerial, kDeviceMsg, kOtherMsg, kUnrecPic, kRecognition, kMsg, kSlots };

    // Each tag points back to this recorder so a static callback can find it from its user pointer
    // alone. The tag addresses are handed to the connection, so the Recorder must outlive every
    // connection that still holds them.
    Recorder()
    {
        for (Tag& t : m_tags)
            t.owner = this;
    }
    // Returns a distinct address per slot; that is what lets the first test check that each
    // callback received its own user pointer and not another's.
    void* User(Slot slot) { return &m_tags[slot]; }
    // The Slot argument is ignored; the owner comes from the Tag that user points at. It therefore
    // requires user to be one of this class's tag addresses, not the Recorder itself, unlike
    // PushExports::OnText.
    static Recorder* From(void* user, Slot) { return static_cast<Tag*>(user)->owner; }

    // Locked because callbacks arrive on channel threads while the test thread reads the list.
    void Add(Call call)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    // Returns a copy taken under the lock, so callers iterate without holding it while further
    // callbacks keep appending.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    // Filters one snapshot and keeps arrival order, so back() is the latest call of that kind.
    std::vector<Call> Calls(const std::string& callback)
    {
        std::vector<Call> out;
        for (const Call& c : Calls())
            if (c.callback == callback)
                out.push_back(c);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
    }
    // Succeeds once at least `count` calls are recorded, not exactly `count`; each 5 ms poll takes
    // a fresh snapshot.
    bool WaitFor(const std::string& callback, size_t count, int timeoutMs = kEventDeadlineMs)
    {
        return WaitUntil([&] { return Calls(callback).size() >= count; }, timeoutMs);
    }

    // Registers every push callback of the connection with this recorder.
    void RegisterAll(NET_AVPlayer& c)
    {
        c.m_pfnPlateInfo = OnPlate;
        c.m_pUser = User(kPlate);
        // The drawing callback gets no user field of its own here; OnDraw resolves the recorder
        // through the plate slot, so it relies on being handed m_pUser.
        c.m_pfnDrawVLoops = OnDraw;
        c.m_pfnIO = OnIo;
        c.m_pIOUser = User(kIo);
        c.m_pfnRS485 = OnSerial;
        c.m_pRS485User = User(kSerial);
        c.m_pfnDeviceMsg = OnDeviceMsg;
        c.m_pDeviceMsgUser = User(kDeviceMsg);
        c.m_pfnOtherMsg = OnOtherMsg;
        c.m_pOtherMsgUser = User(kOtherMsg);
        c.m_pfnUnRecPic = OnUnrecPic;
        c.m_pUnRecPicUser = User(kUnrecPic);
        c.m_pfnRecognition = OnRecognition;
        c.m_pRecognitionUser = User(kRecognition);
        c.m_pfnMsg = OnMsg;
    }
    // Clears only the function pointers and leaves the user pointers set; with every pointer null,
    // pushed messages are still handled but reach no callback, which the first test's second pass
    // expects.
    static void UnregisterAll(NET_AVPlayer& c)
    {
        c.m_pfnPlateInfo = nullptr;
        c.m_pfnDrawVLoops = nullptr;
        c.m_pfnIO = nullptr;
        c.m_pfnRS485 = nullptr;
        c.m_pfnDeviceMsg = nullptr;
        c.m_pfnOtherMsg = nullptr;
        c.m_pfnUnRecPic = nullptr;
        c.m_pfnRecognition = nullptr;
        c.m_pfnMsg = nullptr;
    }

private:
    // Copies exactly `length` bytes, so embedded zero bytes are kept and the body needs no
    // terminator.
    static Call Text(const char* name, LPR_HANDLE h, const char* body, int length, void* user)
    {
        Call c;
        c.callback = name;
        c.handle = h;
        c.user = user;
        c.data.assign(body, body + length);
        return c;
    }
    // The fourth image argument is unnamed and ignored; only the scene and whether a plate image
    // came are recorded.
    static void JXLPR_CALL OnPlate(LPR_HANDLE h, void* user, const LPR_PLATE_RESULT* r, const LPR_IMAGE* scene,
                                   const LPR_IMAGE* plate, const LPR_IMAGE*)
    {
        Call c;
        c.callback = "plate";
        c.handle = h;
        c.user = user;
        // strnlen stops at the field's end when there is no zero byte, so a plate text filling the
        // whole field is read completely and never past it.
        c.data.assign(r->plate, r->plate + strnlen(r->plate, sizeof r->plate)); // may fill its field
        if (scene) {
            c.sceneWidth = scene->width;
            c.sceneHeight = scene->height;
            // Assumes tightly packed rows of width*3 bytes and a scene at least 41 pixels each
            // way: for width 640 the offset is (40*640+40)*3 = 76920. The size_t cast keeps the
            // product from overflowing int for large widths.
            std::memcpy(c.marker, scene->pixels + (40 * static_cast<size_t>(scene->width) + 40) * 3, 3);
            c.encoded.assign(scene->encodedData, scene->encodedData + scene->encodedLength);
        }
        c.plate = plate != nullptr;
        From(user, kPlate)->Add(c);
    }
    static void JXLPR_CALL OnDraw(void* user, const LPR_IMAGE* scene)
    {
        Call c;
        c.callback = "draw";
        c.user = user;
        // A null scene is recorded as width 0 instead of being dereferenced.
        c.sceneWidth = scene ? scene->width : 0;
        From(user, kPlate)->Add(c);
    }
    static void JXLPR_CALL OnIo(LPR_HANDLE h, int state, void* user)
    {
        Call c;
        c.callback = "io";
        c.handle = h;
        c.user = user;
        // The input state goes into id, which is why IO rows state their expected state as idArg.
        c.id = state;
        From(user, kIo)->Add(c);
    }
    static void JXLPR_CALL OnSerial(LPR_HANDLE h, int id, int length, const unsigned char* data, void* user)
    {
        Call c;
        c.callback = "rs485";
        c.handle = h;
        c.user = user;
        c.id = id;
        // Copies `length` bytes from the serial payload; the message id argument goes into id.
        c.data.assign(data, data + length);
        From(user, kSerial)->Add(c);
    }
    static void JXLPR_CALL OnDeviceMsg(LPR_HANDLE h, const char* body, int length, void* user)
    {
        From(user, kDeviceMsg)->Add(Text("devmsg", h, body, length, user));
    }
    static void JXLPR_CALL OnOtherMsg(LPR_HANDLE h, const char* body, int length, void* user)
    {
        From(user, kOtherMsg)->Add(Text("othermsg", h, body, length, user));
    }
    static void JXLPR_CALL OnUnrecPic(LPR_HANDLE h, const char* body, int length, void* user)
    {
        From(user, kUnrecPic)->Add(Text("unrecpic", h, body, length, user));
    }
    static void JXLPR_CALL OnRecognition(LPR_HANDLE h, const char* body, int length, void* user)
    {
        From(user, kRecognition)->Add(Text("recognition", h, body, length, user));
    }
    // Only the message code is recorded; the data pointer and the reserved value are ignored.
    static void JXLPR_CALL OnMsg(LPR_HANDLE h, int message, void* data, int reserved, void* user)
    {
        Call c;
        c.callback = "msg";
        c.handle = h;
        c.user = user;
        c.id = message;
        From(user, kPlate)->Add(c); // the message callback shares the plate callback's user data
    }

    // The object each slot's user pointer points at; holding only the owner lets From recover the
    // Recorder whatever the slot.
    struct Tag {
        Recorder* owner;
    };
    Tag m_tags[kSlots];
    std::mutex m_lock;
    std::vector<Call> m_calls;
};

// The time the channels see: moved on by the test.
std::atomic<uint32_t> g_fakeNow{1000};

// Shortens the channel's pauses and waits so the tests finish well inside the event deadline;
// fields not set here keep PushTiming's defaults, and the clock is replaced only when fakeClock is
// true.
PushTiming FastTiming(bool fakeClock = false)
{
    PushTiming t;
    t.selectTimeoutMs = 200;
    t.readPauseMs = 5;
    t.connectPauseMs = 50;
    t.unknownModelPauseMs = 50;
    t.announceRetryMs = 200;
    t.notReadyPollMs = 20;
    t.recvTimeoutMs = 2000;
    if (fakeClock)
        t.clock = [] { return g_fakeNow.load(); };
    return t;
}

// A camera and one connection to it with its push channel.
class Rig {
public:
    // Order matters: the camera listens before the connection exists, the connection is entered
    // into the handle table and told its own handle so callbacks report it, and it is marked ready
    // before the channel is built. The channel is constructed here but not started. A failed
    // camera start is only an EXPECT, so the test goes on and fails at its first wait.
    explicit Rig(PushTiming timing = FastTiming(), simcam::DeviceInfo device = DefaultDevice())
        : m_address(NextCameraAddress())
    {
        simcam::SimConfig config;
        config.address = m_address;
        config.device = device;
        m_camera = std::make_unique<simcam::Camera>(config);
        std::string error;
        m_started = m_camera->Start(&error);
        EXPECT_TRUE(m_started) << error;
        m_connection = std::make_shared<NET_AVPlayer>(m_address.c_str(), LPR_RTSP_PORT_MAIN);
        m_handle = HandleTable::Instance().Insert(m_connection);
        m_connection->m_hSelf = m_handle;
        // Without this the channel would sit in its not-ready poll; the stop test's "connection
        // not ready" row clears m_bSessionReady to reach exactly that state.
        m_connection->SetReady();
        m_push = std::make_unique<CAuxCfg>(m_connection.get(), std::move(timing));
    }
    // Stop runs in the destructor body, before any member is destroyed, so m_recorder, declared
    // last and therefore destroyed first, still exists while the channel is stopping; the handle
    // leaves the table only afterwards.
    ~Rig()
    {
        m_push->Stop();
        HandleTable::Instance().Remove<NET_AVPlayer>(m_handle);
    }

    // In the version table test this model and software pair maps to version 108.
    static simcam::DeviceInfo DefaultDevice()
    {
        simcam::DeviceInfo d;
        d.model = "R9040A";
        d.software = "V1.2.0.108";
        return d;
    }

    // Starts the channel and waits until the camera has its announcement and
    // the channel knows the version.
    bool StartAndWaitReady(bool versionKnown = true)
    {
        return m_push->Start() && m_camera->WaitForPushSessions(1, kEventDeadlineMs) &&
               (!versionKnown || WaitUntil([&] { return m_push->Version() >= 0; }, kEventDeadlineMs));
    }
    // Pushes and waits until the channel has handled `count` more messages.
    bool PushAndWait(uint32_t id, const Bytes& body, const simcam::PushOptions& options = {}, int count = 1)
    {
        const uint64_t before = m_push->MessagesHandled();
        if (m_camera->Push(id, body, options) != 1)
            return false;
        return WaitUntil([&] { return m_push->MessagesHandled() >= before + static_cast<uint64_t>(count); }, kEventDeadlineMs);
    }
    // Counts requests of one command the camera received on the given channel; each matching
    // request adds the bool's value, 1.
    int Count(uint32_t command, Channel channel = Channel::kPush)
    {
        int n = 0;
        for (const simcam::Request& r : m_camera->Requests(channel))
            n += r.command == command;
        return n;
    }

    simcam::Camera& camera() { return *m_camera; }
    NET_AVPlayer& connection() { return *m_connection; }
    CAuxCfg& push() { return *m_push; }
    LPR_HANDLE handle() const { return m_handle; }
    Recorder& recorder() { return m_recorder; }

private:
    std::string m_address;
    std::unique_ptr<simcam::Camera> m_camera;
    bool m_started = false;
    std::shared_ptr<NET_AVPlayer> m_connection;
    LPR_HANDLE m_handle = 0;
    std::unique_ptr<CAuxCfg> m_push;
    Recorder m_recorder;
};

// The string's bytes without a terminating zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A plate result without a picture (its callback gets three null images).
Bytes PlateWithoutPicture(const std::string& plate)
{
    simcam::PlateResult r;
    r.plate = plate;
    r.extended = true;
    return simcam::EncodePlateResult(r);
}

// The same with a plate of 16 characters that fills its field without a zero.
Bytes PlateFillingItsField(const std::string& plate16)
{
    // Relies on the encoded plate text starting at byte 4 of the body; the first 16 bytes of
    // plate16 replace it, so plate16 must hold at least 16 characters.
    Bytes body = PlateWithoutPicture("X");
    std::memcpy(body.data() + 4, plate16.data(), 16);
    return body;
}

// Every row is pushed twice, with its body and then empty; empty bodies and rows without a
// callback produce nothing, and the whole table runs first with all callbacks registered and then
// with none on the same connection.
TEST(PushChannel, EveryMessageIdReachesItsCallbackWithItsOwnUserData)
{
    Rig rig;
    ASSERT_TRUE(rig.StartAndWaitReady());
    Recorder& rec = rig.recorder();
    const LPR_HANDLE h = rig.handle();

    // Each row states where the message should land; idArg carries the serial message id the
    // library reports (0x1002 or 0x1003 for the two serial message ids) or the IO state, which is
    // the body's first byte, 0xA5.
    struct Row {
        uint32_t id;
        Bytes body;
        const char* callback; // null: no callback
        Recorder::Slot slot;
        int idArg;            // expected id or input state argument
        const char* plate = nullptr; // plate results: the plate text the callback receives
    };
    const Bytes serial = {0x02, 0xFF, 0x00, 0x7E};
    const std::vector<Row> rows = {
        {NET_PUSHMSGID_PLATE_RESULT, PlateWithoutPicture("B77777"), "plate", Recorder::kPlate, 0, "B77777"},
        {NET_PUSHMSGID_PLATE_RESULT, Bytes{1}, nullptr, Recorder::kPlate, 0}, // a 1-byte body
        {NET_PUSHMSGID_PLATE_RESULT, PlateFillingItsField("ABCDEFGHIJKLMNOP"), "plate", Recorder::kPlate, 0,
         "ABCDEFGHIJKLMNOP"}, // the last character is kept
        {NET_PUSHMSGID_IO_STATE, Bytes{0xA5, 1, 2}, "io", Recorder::kIo, 0xA5},
        {NET_PUSHMSGID_RS485_DATA_1, serial, "rs485", Recorder::kSerial, 0x1002},
        {NET_PUSHMSGID_RS485_DATA_2, serial, "rs485", Recorder::kSerial, 0x1003},
        {NET_PUSHMSGID_DEVICE_SEND_MSG, Text("device text"), "devmsg", Recorder::kDeviceMsg, 0},
        {NET_PUSHMSGID_DEVICE_SEND_MSG2, Text("device text 2"), "devmsg", Recorder::kDeviceMsg, 0},
        {NET_PUSHMSGID_DEVICE_SEND_OTHER_MSG, Text("other text"), "othermsg", Recorder::kOtherMsg, 0},
        {NET_PUSHMSGID_DEVICE_SEND_UNREC_PIC, Bytes{0xFF, 0xD8, 0, 0xFF, 0xD9}, "unrecpic", Recorder::kUnrecPic, 0},
        {NET_PUSHMSGID_RECOGNITION_RESULT, Text("{\"plate\":\"A1\"}"), "recognition", Recorder::kRecognition, 0},
        {NET_PUSHMSGID_TRIGGER_LOOP_CHANGED, Bytes{1, 2, 3}, nullptr, Recorder::kPlate, 0}, // not empty: dropped
        {0x7777, Text("unknown"), nullptr, Recorder::kPlate, 0},
        {NET_PUSHMSGID_HEARTBEAT, Bytes{}, nullptr, Recorder::kPlate, 0},
    };
    // The second pass checks that nothing fires once the function pointers are null, while
    // PushAndWait still sees each message counted as handled.
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "callbacks registered" : "no callbacks");
        rec.Clear();
        if (registered)
            rec.RegisterAll(rig.connection());
        else
            Recorder::UnregisterAll(rig.connection());
        std::vector<Call> expected;
        for (const Row& row : rows) {
            for (bool empty : {false, true}) {
                // Each message is awaited before the next is pushed, so calls arrive in row order
                // and the vectors can be compared element by element.
                ASSERT_TRUE(rig.PushAndWait(row.id, empty ? Bytes{} : row.body)) << std::hex << row.id;
                if (!registered || empty || !row.callback)
                    continue;
                Call c;
                c.callback = row.callback;
                c.handle = h;
                c.user = rec.User(row.slot);
                c.id = row.idArg;
                // Texts and serial rows expect their body verbatim, IO rows expect empty data
                // since only the state is passed, and plate rows expect the plate text the
                // callback extracts.
                if (row.id != NET_PUSHMSGID_PLATE_RESULT && row.id != NET_PUSHMSGID_IO_STATE)
                    c.data = row.body;
                if (row.id == NET_PUSHMSGID_PLATE_RESULT)
                    c.data = Text(row.plate);
                expected.push_back(c);
            }
        }
        // Connection-state messages go to OnMsg as "msg" entries and are dropped before the
        // comparison, since they are not caused by the pushed rows.
        std::vector<Call> calls;
        for (const Call& c : rec.Calls())
            if (c.callback != "msg")
                calls.push_back(c);
        EXPECT_EQ(calls, expected);
    }
}

// Record 0x7002 on the camera holds a trigger loop; the test shows a non-empty change message is
// dropped while an empty one makes the channel read the record over the command channel and store
// its corners.
TEST(PushChannel, AnEmptyTriggerLoopMessageReadsTheLoopAgain)
{
    Rig rig;
    LPR_TRIGGER_LOOP loop{};
    loop.corner[0].x = 120;
    loop.corner[0].y = 340;
    loop.corner[3].x = 910;
    loop.corner[3].y = 780;
    // The camera serves the struct's raw bytes as the record, so the corners read back must match
    // the ones set here.
    rig.camera().SetRecord(0x7002, Bytes(reinterpret_cast<uint8_t*>(&loop), reinterpret_cast<uint8_t*>(&loop + 1)));
    ASSERT_TRUE(rig.StartAndWaitReady()); // no callback registered at all
    ASSERT_TRUE(rig.PushAndWait(NET_PUSHMSGID_TRIGGER_LOOP_CHANGED, Bytes{1}));
    // A non-empty body triggers no read of the record.
    EXPECT_EQ(rig.Count(0x7002, Channel::kCommand), 0);
    ASSERT_TRUE(rig.PushAndWait(NET_PUSHMSGID_TRIGGER_LOOP_CHANGED, Bytes{}));
    EXPECT_EQ(rig.Count(0x7002, Channel::kCommand), 1);
    int32_t x[4], y[4];
    // The corners must come from the record the empty message caused the channel to read.
    rig.connection().GetLoopCorners(x, y);
    EXPECT_EQ(x[0], 120);
    EXPECT_EQ(y[0], 340);
    EXPECT_EQ(x[3], 910);
    EXPECT_EQ(y[3], 780);
}

// Each device reports a model and software text; the expected version is what the channel derives
// from them, and -1 means the pair is not recognised.
TEST(PushChannel, ModelAndVersionTextsDecideWhereThePictureLies)
{
    // Built once and shared by all rows; a 640 x 360 scene that each accepted result must carry
    // unchanged.
    static const Bytes picture = [] {
        simcam::SceneSpec spec;
        spec.width = 640;
        spec.height = 360;
        return simcam::SceneJpeg(spec);
    }();
    struct Row {
        const char* model;
        const char* software;
        int version;
    };
    const Row rows[] = {
        {"R9040A", "V1.2.0.108", 108}, {"KP330", "V2.0.107", 107},  {"R9060MD", "1234108", 108},
        {"R9040", "V1.108", -1},       {"WX550", "V9.9.9.200", 1}, {"SOMECAM", "V1.2.0.120", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " " + row.software);
        simcam::DeviceInfo device;
        device.model = row.model;
        device.software = row.software;
        Rig rig(FastTiming(), device);
        rig.recorder().RegisterAll(rig.connection());
        // Unknown pairs never reach a version, so waiting for one would time out.
        ASSERT_TRUE(rig.StartAndWaitReady(row.version >= 0));
        if (row.version < 0) {
            // Unknown: the announcement and the device-information request
            // come again and again.
            ASSERT_TRUE(WaitUntil([&] { return rig.Count(0x2000) >= 3 && rig.Count(0x1000, Channel::kCommand) >= 3; },
                                  kEventDeadlineMs));
        }
        EXPECT_EQ(rig.push().Version(), row.version);
        // One result laid out for each head size; only the one matching the
        // version reaches the callback.
        for (bool extended : {false, true}) {
            simcam::PlateResult r;
            r.plate = extended ? "HEAD348" : "HEAD80";
            r.extended = extended;
            r.picture = picture;
            ASSERT_TRUE(rig.PushAndWait(NET_PUSHMSGID_PLATE_RESULT, simcam::EncodePlateResult(r)));
        }
        const std::vector<Call> plates = rig.recorder().Calls("plate");
        ASSERT_EQ(plates.size(), 1u);
        EXPECT_EQ(plates[0].data, Text(row.version >= 108 ? "HEAD348" : "HEAD80"));
        EXPECT_EQ(plates[0].sceneWidth, 640);
        // The callback's encoded data must be the pushed JPEG byte for byte.
        EXPECT_EQ(plates[0].encoded, picture);
    }
}

// Every row runs on one shared connection in order, so besides its own checks each row also shows
// the previous hostile step left delivery working.
TEST(PushChannel, HostileCamerasNeitherCrashNorStopTheDelivery)
{
    struct Row {
        const char* name;
        std::function<void(Rig&)> act; // the hostile step
        bool reconnects;               // the channel must connect again
        int plateCalls;                // plate callbacks the hostile step causes (-1: either)
        int width = 640, height = 360; // of the delivered scenes
    };
    // Captures id, body and options by value, so the returned action stays valid after the table
    // is built.
    auto push = [](uint32_t id, Bytes body, simcam::PushOptions o = {}) {
        return [=](Rig& rig) { rig.camera().Push(id, body, o); };
    };
    auto options = [](simcam::Delivery d, uint32_t declared = 0) {
        simcam::PushOptions o;
        o.delivery = d;
        o.declared_length = declared;
        return o;
    };
    // Builds a 640 x 360 extended plate result, lets the row edit the result and the scene, then
    // damages the JPEG and picks the delivery mode before pushing.
    auto plate = [](std::function<void(simcam::PlateResult&, simcam::SceneSpec&)> edit,
                    simcam::JpegDamage damage = simcam::JpegDamage::kNone,
                    simcam::Delivery delivery = simcam::Delivery::kWhole) {
        return [=](Rig& rig) {
            simcam::PlateResult r;
            r.extended = true;
            r.plate = "HOSTILE";
            simcam::SceneSpec spec;
            spec.width = 640;
            spec.height = 360;
            edit(r, spec);
            r.picture = simcam::DamageJpeg(simcam::SceneJpeg(spec), damage);
            simcam::PushOptions o;
            o.delivery = delivery;
            rig.camera().Push(NET_PUSHMSGID_PLATE_RESULT, simcam::EncodePlateResult(r), o);
        };
    };
    auto none = [](simcam::PlateResult&, simcam::SceneSpec&) {};
    const Bytes text = Text("some text");
    const Row rows[] = {
        {"wrong magic", push(NET_PUSHMSGID_RECOGNITION_RESULT, text, options(simcam::Delivery::kWrongMagic)), true, 0},
        {"length 0xFFFFFFFF", push(NET_PUSHMSGID_RECOGNITION_RESULT, text, options(simcam::Delivery::kDeclaredLength, 0xFFFFFFFFu)), true, 0},
        {"length 2 GiB", push(NET_PUSHMSGID_RECOGNITION_RESULT, text, options(simcam::Delivery::kDeclaredLength, 0x80000000u)), true, 0},
        {"close in mid-body", push(NET_PUSHMSGID_RECOGNITION_RESULT, Bytes(4000, 'x'), options(simcam::Delivery::kCloseMidBody)), true, 0},
        {"dropped connection", [](Rig& rig) { rig.camera().DropPushSessions(); }, true, 0},
        {"plate result in 1-byte segments", plate([](simcam::PlateResult&, simcam::SceneSpec& s) {
             s.width = 160;
             s.height = 96;
         }, simcam::JpegDamage::kNone, simcam::Delivery::kByteByByte), false, 1, 160, 96},
        {"plate body shorter than its head", plate([](simcam::PlateResult& r, simcam::SceneSpec&) { r.cut_to = 40; }), false, 0},
        {"extended head cut after 200 bytes", plate([](simcam::PlateResult& r, simcam::SceneSpec&) { r.cut_to = 200; }), false, 0},
        {"truncated JPEG", plate(none, simcam::JpegDamage::kTruncated), false, -1},
        {"JPEG without FF D9", plate(none, simcam::JpegDamage::kNoEnd), false, 0},
        {"4:2:2 JPEG", plate([](simcam::PlateResult&, simcam::SceneSpec& s) { s.sampling = simcam::Sampling::k422; }), false, 1},
        {"4:4:4 JPEG", plate([](simcam::PlateResult&, simcam::SceneSpec& s) { s.sampling = simcam::Sampling::k444; }), false, 1},
        {"greyscale JPEG", plate([](simcam::PlateResult&, simcam::SceneSpec& s) { s.sampling = simcam::Sampling::kGray; }), false, 1},
        {"box outside the picture", plate([](simcam::PlateResult& r, simcam::SceneSpec&) {
             // A box far outside the 640 x 360 scene; the row expects the plate result to be
             // delivered anyway.
             int box[4] = {-500, -300, 9000, 7000};
             std::memcpy(r.box, box, sizeof box);
         }), false, 1},
        {"picture over the size limit", plate([](simcam::PlateResult&, simcam::SceneSpec& s) {
             // This size is over the channel's picture limit, so the result is dropped and no
             // plate callback runs.
             s.width = 2592;
             s.height = 1944;
         }), false, 0},
        {"picture length beyond the body", plate([](simcam::PlateResult& r, simcam::SceneSpec&) { r.picture_length = 0x7FFFFFF0; }), false, 0},
    };

    Rig rig;
    rig.recorder().RegisterAll(rig.connection());
    ASSERT_TRUE(rig.StartAndWaitReady());
    Recorder& rec = rig.recorder();
    // The recorder is cleared per row, so connection messages and plate calls are checked per row
    // only.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rec.Clear();
        // Snapshot taken before the hostile step, so a higher count afterwards can only come from
        // a new announcement, that is a reconnect.
        const int announcements = rig.camera().PushAnnouncements();
        row.act(rig);
        // A reconnecting row must see a new announcement, a live session and a known version again
        // before delivery is tested.
        if (row.reconnects) {
            ASSERT_TRUE(WaitUntil([&] { return rig.camera().PushAnnouncements() > announcements; }, kEventDeadlineMs));
            ASSERT_TRUE(rig.camera().WaitForPushSessions(1, kEventDeadlineMs));
            ASSERT_TRUE(WaitUntil([&] { return rig.push().Version() >= 0; }, kEventDeadlineMs));
        }
        // Delivery goes on: a recognition text sent now arrives.
        ASSERT_EQ(rig.camera().Push(NET_PUSHMSGID_RECOGNITION_RESULT, Text("after " + std::string(row.name))), 1);
        ASSERT_TRUE(rec.WaitFor("recognition", 1));
        const std::vector<Call> texts = rec.Calls("recognition");
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back().data, Text("after " + std::string(row.name)));
        std::vector<Call> plates = rec.Calls("plate");
        // Rows with -1 accept any number of plate calls, but any delivered scene must still have
        // the row's size.
        if (row.plateCalls >= 0) {
            EXPECT_EQ(plates.size(), static_cast<size_t>(row.plateCalls));
        }
        for (const Call& p : plates) {
            EXPECT_EQ(p.sceneWidth, row.width);
            EXPECT_EQ(p.sceneHeight, row.height);
        }
        std::vector<int> messages;
        for (const Call& c : rec.Calls("msg"))
            messages.push_back(c.id);
        // A reconnect must yield exactly one reconnecting message followed by one connected
        // message; any other row must cause no connection message.
        if (row.reconnects) {
            EXPECT_EQ(messages, (std::vector<int>{NET_MSG_RECONNECTING, NET_MSG_CONNECTED}));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
}

TEST(PushChannel, RefusedAttemptsAreReportedAndRetriedUntilTheCameraIsBack)
{
    Rig rig;
    rig.recorder().RegisterAll(rig.connection());
    ASSERT_TRUE(rig.StartAndWaitReady());
    Recorder& rec = rig.recorder();
    rec.Clear();
    // After the stop the channel's connect attempts fail; three connecting messages show it
    // retries rather than giving up.
    rig.camera().Stop(); // every port closed: attempts are refused
    ASSERT_TRUE(WaitUntil([&] {
        int connecting = 0;
        for (const Call& c : rec.Calls("msg"))
            connecting += c.id == NET_MSG_CONNECTING;
        return connecting >= 3;
    }, kEventDeadlineMs));
    // The 300 ms sleep while the camera accepts and at once closes lets several more attempts fail
    // in this other way before the camera accepts again.
    rig.camera().SetPushAccept(simcam::PushAccept::kRefuse); // accepted and closed at once
    ASSERT_TRUE(rig.camera().Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rig.camera().SetPushAccept(simcam::PushAccept::kAccept);
    ASSERT_TRUE(rig.camera().WaitForPushSessions(1, kEventDeadlineMs));
    ASSERT_TRUE(WaitUntil([&] { return rig.push().Version() >= 0; }, kEventDeadlineMs));
    ASSERT_TRUE(rig.PushAndWait(NET_PUSHMSGID_RECOGNITION_RESULT, Text("back")));
    EXPECT_EQ(rec.Calls("recognition").back().data, Text("back"));

    // The messages: the first refused attempt after a reconnect message,
    // every further attempt announced as reconnecting, the last one connected.
    std::vector<int> messages;
    for (const Call& c : rec.Calls("msg"))
        messages.push_back(c.id);
    // At least the reconnecting message, two more failed attempts and the final connected message.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages.front(), NET_MSG_RECONNECTING);
    EXPECT_EQ(messages.back(), NET_MSG_CONNECTED);
    // Checks each connecting or connected message directly follows a reconnecting one; the first
    // element has no predecessor and is checked separately.
    for (size_t i = 1; i < messages.size(); ++i) {
        if (messages[i] == NET_MSG_CONNECTING || messages[i] == NET_MSG_CONNECTED) {
            EXPECT_EQ(messages[i - 1], NET_MSG_RECONNECTING) << "message " << i;
        }
    }
}

// Uses the fake clock so the heartbeat becomes due by a jump in g_fakeNow instead of real waiting.
TEST(PushChannel, MessagePushedBeforeTheHeartbeatReplyIsHandled)
{
    Rig rig(FastTiming(true));
    rig.recorder().RegisterAll(rig.connection());
    ASSERT_TRUE(rig.StartAndWaitReady());
    simcam::HeartbeatReply reply;
    // The camera answers the heartbeat by first pushing an IO message with state 0x3C and only
    // then its reply.
    reply.mode = simcam::HeartbeatReply::Mode::kAfterPush;
    reply.id = NET_PUSHMSGID_IO_STATE;
    reply.body = {0x3C};
    rig.camera().SetHeartbeatReply(reply);
    const int announcements = rig.camera().PushAnnouncements();
    // 21 s of fake silence makes a heartbeat due.
    g_fakeNow += 21000;
    ASSERT_TRUE(rig.recorder().WaitFor("io", 1));
    const std::vector<Call> io = rig.recorder().Calls("io");
    EXPECT_EQ(io[0].id, 0x3C);
    // The IO message that came before the reply must still reach the IO callback with its own user
    // pointer.
    EXPECT_EQ(io[0].user, rig.recorder().User(Recorder::kIo));
    EXPECT_GE(rig.Count(NET_PUSHMSGID_HEARTBEAT), 1);
    // The reply was taken for what it is: no reconnect, delivery goes on.
    ASSERT_TRUE(rig.PushAndWait(NET_PUSHMSGID_RECOGNITION_RESULT, Text("next")));
    EXPECT_EQ(rig.camera().PushAnnouncements(), announcements);
    EXPECT_EQ(rig.Count(NET_PUSHMSGID_HEARTBEAT), 1); // the reply counted as traffic
}

TEST(PushChannel, AHeartbeatReplyWithAnotherMagicIsOnlyLogged)
{
    // The log path is opened first so the channel's lines are written where the test can read
    // them.
    const std::string logName = testsupport::OpenLibraryLog();
    ASSERT_FALSE(logName.empty());
    Rig rig(FastTiming(true));
    rig.recorder().RegisterAll(rig.connection());
    ASSERT_TRUE(rig.StartAndWaitReady());
    // The camera answers the heartbeat with a reply whose magic does not match.
    rig.camera().SetHeartbeatReply(simcam::HeartbeatReply{simcam::HeartbeatReply::Mode::kBadMagic});
    const int announcements = rig.camera().PushAnnouncements();
    // Only log text written after this offset is searched, so an older matching line cannot
    // satisfy the check.
    const size_t logBefore = testsupport::ReadFile(logName).size();
    g_fakeNow += 21000;
    ASSERT_TRUE(WaitUntil([&] { return rig.Count(NET_PUSHMSGID_HEARTBEAT) >= 1; }, kEventDeadlineMs));
    const std::string wrongReply = "心跳接收数据不对"; // the wrong-reply line
    EXPECT_TRUE(WaitUntil([&] { return testsupport::ReadFile(logName).find(wrongReply, logBefore) != std::string::npos; },
                          kEventDeadlineMs));
    // The connection stays: delivery goes on without a new announcement.
    ASSERT_TRUE(rig.PushAndWait(NET_PUSHMSGID_RECOGNITION_RESULT, Text("after the reply")));
    EXPECT_EQ(rig.camera().PushAnnouncements(), announcements);
    EXPECT_EQ(rig.recorder().Calls("recognition").back().data, Text("after the reply"));
    // Its next heartbeat, after another 20 s of silence, is sent on the same connection.
    g_fakeNow += 21000;
    EXPECT_TRUE(WaitUntil([&] { return rig.Count(NET_PUSHMSGID_HEARTBEAT) >= 2; }, kEventDeadlineMs));
    EXPECT_EQ(rig.camera().PushAnnouncements(), announcements);
}

// Both rigs read the same g_fakeNow, so the jump makes a heartbeat due for each; the silent one
// must send it even while the busy one is handling a steady stream.
TEST(PushChannel, SilentConnectionSendsHeartbeatsWhileAnotherIsBusy)
{
    Rig busy(FastTiming(true));
    Rig silent(FastTiming(true));
    ASSERT_TRUE(busy.StartAndWaitReady());
    ASSERT_TRUE(silent.StartAndWaitReady());
    std::atomic<bool> done{false};
    // Pushes roughly every 20 ms until done is set; the push results are not checked.
    std::thread traffic([&] {
        while (!done.load()) {
            busy.camera().Push(NET_PUSHMSGID_RECOGNITION_RESULT, Text("busy"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Gives the traffic thread time to start pushing before the baseline is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t busyBefore = busy.push().MessagesHandled();
    g_fakeNow += 21000;
    const bool beat = WaitUntil([&] { return silent.Count(NET_PUSHMSGID_HEARTBEAT) >= 1; }, kEventDeadlineMs);
    const uint64_t busyAfter = busy.push().MessagesHandled();
    done = true;
    traffic.join();
    EXPECT_TRUE(beat);
    EXPECT_GT(busyAfter, busyBefore); // the busy camera's traffic went on all the while
    // Another 21 s of silence: another heartbeat; 19 s later: none.
    const int beats = silent.Count(NET_PUSHMSGID_HEARTBEAT);
    // 19 s after the last heartbeat none is due yet; 600 ms of real time gives the channel several
    // select timeouts to prove it stays quiet.
    g_fakeNow += 19000;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(silent.Count(NET_PUSHMSGID_HEARTBEAT), beats);
    // This brings the silence to 21 s, so exactly one more heartbeat follows.
    g_fakeNow += 2000;
    EXPECT_TRUE(WaitUntil([&] { return silent.Count(NET_PUSHMSGID_HEARTBEAT) == beats + 1; }, kEventDeadlineMs));
}

// Every wait the channel can be in when the stop comes is made long (see
// pushtest::LongWaits); the stop ends it at once.
TEST(PushChannel, StopReturnsPromptlyFromEveryWait)
{
    // tune shortens only the waits on the row's way to its target state; every other wait stays
    // long, so a slow stop would show.
    struct Row {
        const char* name;
        std::function<void(PushTiming&)> tune; // the waits this row's way to its place needs short
        std::function<void(Rig&)> prepare;     // before the start
        std::function<bool(Rig&)> reach;       // after it: waits until the channel is where the row wants it
    };
    // asIs, nothing and settle are the rows' do-nothing defaults; settle reports the state as
    // reached at once.
    auto asIs = [](PushTiming&) {};
    auto nothing = [](Rig&) {};
    auto settle = [](Rig&) { return true; };
    const Row rows[] = {
        {"just started", asIs, nothing, settle},
        {"waiting for a message", asIs, nothing,
         [](Rig& rig) {
             return rig.camera().WaitForPushSessions(1, kEventDeadlineMs) &&
                    WaitUntil([&] { return rig.push().Version() >= 0; }, kEventDeadlineMs);
         }},
        {"camera unreachable", [](PushTiming& t) { t.connectPauseMs = pushtest::kStopTestWaitMs; },
         [](Rig& rig) { rig.camera().Stop(); }, settle},
        {"device information never answered", asIs,
         [](Rig& rig) {
             // The camera never answers the device-information request, leaving the channel in its
             // long wait for the reply.
             rig.camera().SetFault(Channel::kCommand, 0x1000, simcam::MakeFault(simcam::FaultKind::kNoAnswer));
         },
         [](Rig& rig) { return WaitUntil([&] { return rig.Count(0x1000, Channel::kCommand) >= 1; }, kEventDeadlineMs); }},
        // The heartbeat is due once a wait for a message has ended: that
        // wait keeps its own length; the one for the reply is long.
        {"heartbeat reply never comes", [](PushTiming& t) { t.selectTimeoutMs = PushTiming().selectTimeoutMs; },
         [](Rig& rig) {
             rig.camera().SetHeartbeatReply(simcam::HeartbeatReply{simcam::HeartbeatReply::Mode::kIgnore});
         },
         [](Rig& rig) {
             if (!rig.camera().WaitForPushSessions(1, kEventDeadlineMs) ||
                 !WaitUntil([&] { return rig.push().Version() >= 0; }, kEventDeadlineMs))
                 return false;
             // Jumps the fake clock past the heartbeat interval so the channel sends one and then
             // waits for a reply the camera never sends.
             g_fakeNow += pushtest::kStopTestWaitMs + 5000; // due for a heartbeat
             return WaitUntil([&] { return rig.Count(NET_PUSHMSGID_HEARTBEAT) >= 1; }, kEventDeadlineMs);
         }},
        {"connection not ready", asIs, [](Rig& rig) { rig.connection().m_bSessionReady = 0; }, settle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Four rounds with stop delays of 0, 5, 10 and 15 ms catch the channel at slightly
        // different points of the same wait.
        for (int round = 0; round < 4; ++round) {
            // A fresh LongWaits per round; the fake clock is set before tune, so a row's tuning
            // can change any wait but not the clock.
            PushTiming timing = pushtest::LongWaits();
            timing.clock = [] { return g_fakeNow.load(); };
            row.tune(timing);
            Rig rig(timing);
            row.prepare(rig);
            ASSERT_TRUE(rig.push().Start());
            ASSERT_TRUE(row.reach(rig));
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
            pushtest::ExpectStopEndsTheWait(rig.push(), "round " + std::to_string(round));
            EXPECT_FALSE(rig.push().Start()); // a stopped channel stays stopped
        }
    }
}

// With the channel's own pauses and device information closed at once, the third request can only
// come after two retry pauses, e.g. two announceRetryMs periods, never on successive passes of the
// loop.
TEST(PushChannel, FailedDeviceInformationWaitsBeforeItIsAskedAgain)
{
    PushTiming timing; // the channel's own pauses
    Rig rig(timing);
    rig.camera().SetFault(Channel::kCommand, 0x1000, simcam::MakeFault(simcam::FaultKind::kCloseAtOnce));
    // From before the start until the third request is seen: two pauses at
    // least (a busy machine only makes them longer), not a request per pass.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.push().Start());
    ASSERT_TRUE(rig.camera().WaitForPushSessions(1, kEventDeadlineMs));
    ASSERT_TRUE(WaitUntil([&] { return rig.Count(0x1000, Channel::kCommand) >= 3; }, kEventDeadlineMs));
    EXPECT_GE(MsSince(start), 2 * static_cast<long long>(timing.announceRetryMs));
    // The version stays unknown because no device information was ever received.
    EXPECT_EQ(rig.push().Version(), -1);
}

// Both cameras push large scenes at once with re-encoding on; each callback must carry its own
// camera's plate, size and colour, and the re-encoded JPEG must be its own picture.
TEST(PushChannel, TwoCamerasPushingAndReencodingAtOnceEachGetTheirOwnPicture)
{
    struct Side {
        std::unique_ptr<Rig> rig;
        Bytes body;
        uint8_t marker[3];
    };
    Side sides[2];
    // Given in red-green-blue order for the scene spec; the callback's marker comes back in
    // blue-green-red order.
    const uint8_t markers[2][3] = {{250, 20, 20}, {20, 20, 250}}; // red, blue
    for (int i = 0; i < 2; ++i) {
        Side& s = sides[i];
        s.rig = std::make_unique<Rig>();
        s.rig->recorder().RegisterAll(s.rig->connection());
        // Setting m_nImgPixel to 1 makes the channel re-encode the scene; the test expects the
        // result at 2304 x 1296.
        s.rig->connection().m_nImgPixel = 1;
        std::memcpy(s.marker, markers[i], 3);
        simcam::SceneSpec spec;
        spec.width = i == 0 ? 1920 : 2560;
        spec.height = i == 0 ? 1080 : 1440;
        std::memcpy(spec.marker, markers[i], 3);
        simcam::PlateResult r;
        r.extended = true;
        r.plate = i == 0 ? "CAM-ONE" : "CAM-TWO";
        r.picture = simcam::SceneJpeg(spec);
        s.body = simcam::EncodePlateResult(r);
        ASSERT_TRUE(s.rig->StartAndWaitReady());
    }
    const int kResults = 4;
    std::vector<std::thread> pushers;
    for (Side& s : sides) {
        pushers.emplace_back([&s] {
            for (int i = 0; i < kResults; ++i)
                s.rig->camera().Push(NET_PUSHMSGID_PLATE_RESULT, s.body);
        });
    }
    for (std::thread& t : pushers)
        t.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Side& s = sides[i];
        // Thirty seconds because each result is a large JPEG that is decoded and re-encoded; every
        // recorded call is then checked, not only the first four.
        ASSERT_TRUE(s.rig->recorder().WaitFor("plate", kResults, 30000));
        for (const Call& c : s.rig->recorder().Calls("plate")) {
            EXPECT_EQ(c.data, Text(i == 0 ? "CAM-ONE" : "CAM-TWO"));
            EXPECT_EQ(c.sceneWidth, i == 0 ? 1920 : 2560);
            // The decoded scene's marker (blue, green, red order) is this camera's colour.
            const bool red = s.marker[0] > s.marker[2];
            EXPECT_GT(red ? c.marker[2] : c.marker[0], 200);
            EXPECT_LT(red ? c.marker[0] : c.marker[2], 60);
            // The re-encoded JPEG is this camera's picture at 2304 x 1296.
            const pushtest::Decoded d = pushtest::DecodeJpeg(c.encoded.data(), c.encoded.size());
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, 2304);
            EXPECT_EQ(d.height, 1296);
            // The standard luma weights: the red marker gives 0.299*250+0.587*20+0.114*20, about
            // 88, and the blue one about 46.
            const int markerLuma = static_cast<int>(0.299 * s.marker[0] + 0.587 * s.marker[1] + 0.114 * s.marker[2]);
            // The marker at (40, 40) of the source scene moves with the scaling: 2304/1920 = 1.2
            // puts it at (48, 48), 2304/2560 = 0.9 at (36, 36), in a row of 2304 luma values.
            const double scale = 2304.0 / c.sceneWidth;
            EXPECT_NEAR(d.luma[static_cast<size_t>(40 * scale) * 2304 + static_cast<size_t>(40 * scale)], markerLuma, 10);
        }
    }
}

// ---- The registrations that start the channel ----------------------------------

class PushExports : public ::testing::Test {
protected:
    // Each test gets its own started camera at a fresh address with the default device, so its
    // version is known.
    void SetUp() override
    {
        simcam::SimConfig config;
        config.address = NextCameraAddress();
        config.device = Rig::DefaultDevice();
        m_camera = std::make_unique<simcam::Camera>(config);
        std::string error;
        ASSERT_TRUE(m_camera->Start(&error)) << error;
    }
    // Open connects through the video port; Connect uses the device port 8060 without video.
    int Open() { return JxLPRClient_OpenEx_Type(m_camera->address().c_str(), LPR_RTSP_PORT_MAIN, "admin", "admin", 1); }
    int Connect() { return JxLPRClient_ConnectDevice(m_camera->address().c_str(), 8060, 0, "admin"); }

    static void JXLPR_CALL OnPlate(LPR_HANDLE, void*, const LPR_PLATE_RESULT*, const LPR_IMAGE*, const LPR_IMAGE*,
                                   const LPR_IMAGE*)
    {
    }
    // Unlike Recorder's callbacks, user is the Recorder itself, not one of its tags.
    static void JXLPR_CALL OnText(LPR_HANDLE h, const char* body, int length, void* user)
    {
        Call c;
        c.callback = "recognition";
        c.handle = h;
        c.user = user;
        c.data.assign(body, body + length);
        static_cast<Recorder*>(user)->Add(c);
    }

    std::unique_ptr<simcam::Camera> m_camera;
};

// The first registration starts the channel and returns 1; later ones return 0 while it runs, yet
// still store the callback, as the recognition text shows.
TEST_F(PushExports, TheFirstRegistrationStartsTheChannelOnce)
{
    const int handle = Open();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(JxLPRClient_SetPlateInfoCallBack(handle, OnPlate, nullptr, 0), 1);
    ASSERT_TRUE(m_camera->WaitForPushSessions(1, kEventDeadlineMs));
    EXPECT_EQ(JxLPRClient_SetPlateInfoCallBack(handle, OnPlate, nullptr, 0), 0); // runs already
    Recorder rec;
    EXPECT_EQ(JxLPRClient_SetRecognitionCallBack(handle, OnText, &rec), 0); // stored all the same
    // Pushes until a text arrives, allowing 200 ms per try, so the check does not depend on when
    // the stored callback is first used; further texts may also arrive, and the first is checked.
    ASSERT_TRUE(WaitUntil([&] { return m_camera->Push(NET_PUSHMSGID_RECOGNITION_RESULT, Text("text")) == 1 &&
                                       rec.WaitFor("recognition", 1, 200); },
                          kEventDeadlineMs));
    const Call c = rec.Calls("recognition").front();
    EXPECT_EQ(c.handle, handle);
    EXPECT_EQ(c.user, &rec);
    EXPECT_EQ(c.data, Text("text"));
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    EXPECT_TRUE(m_camera->WaitForPushSessions(0, kEventDeadlineMs));
    // After the stop the handle no longer resolves, so registration returns 0, as it does for
    // handle 0.
    EXPECT_EQ(JxLPRClient_SetPlateInfoCallBack(handle, OnPlate, nullptr, 0), 0); // freed handle
    EXPECT_EQ(JxLPRClient_SetRecognitionCallBack(0, OnText, nullptr), 0);
}

TEST_F(PushExports, NotBeforeTheConnectionIsReady)
{
    // A connection whose stream is still connecting: the callback is kept,
    // the channel does not start.
    const int opened = Open();
    ASSERT_GT(opened, 0);
    // Stream state 3 leaves this connection still connecting, so registration keeps the callback
    // but does not start the channel.
    HandleTable::Instance().Find<NET_AVPlayer>(opened)->m_nStreamState = 3;
    EXPECT_EQ(JxLPRClient_SetPlateInfoCallBack(opened, OnPlate, nullptr, 0), 0);
    EXPECT_EQ(HandleTable::Instance().Find<NET_AVPlayer>(opened)->m_pfnPlateInfo.load(), &PushExports::OnPlate);
    EXPECT_EQ(JxLPRClient_Stop(opened), 1);

    // A connection without video: the plate-result registration starts the
    // thread, which connects only once the recognition registration has made
    // the connection ready.
    const int device = Connect();
    ASSERT_GT(device, 0);
    EXPECT_EQ(JxLPRClient_SetPlateInfoCallBack(device, OnPlate, nullptr, 0), 1);
    // In the 300 ms the started thread must not announce, because the connection without video is
    // not ready yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_camera->PushAnnouncements(), 0);
    Recorder rec;
    EXPECT_EQ(JxLPRClient_SetRecognitionCallBack(device, OnText, &rec), 0);
    EXPECT_TRUE(m_camera->WaitForPushSessions(1, kEventDeadlineMs));
    EXPECT_EQ(JxLPRClient_Stop(device), 1);
}

// The connection's channel is given long waits (pushtest::LongWaits) before
// the registration starts it: the stop ends whichever it finds.
TEST_F(PushExports, StopRightAfterTheStartReturnsPromptly)
{
    // Rounds alternate Open and Connect, and the stop delay grows by 7 ms per round to catch the
    // channel in different waits.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int handle = round % 2 ? Connect() : Open();
        ASSERT_GT(handle, 0);
        const std::shared_ptr<NET_AVPlayer> connection = HandleTable::Instance().Find<NET_AVPlayer>(handle);
        ASSERT_NE(connection, nullptr);
        ASSERT_NE(connection->m_pAuxCfg, nullptr) << "the open made the channel";
        // Replaces the channel object created by the open before any registration starts it, so
        // the started channel has long waits.
        connection->m_pAuxCfg = std::make_unique<CAuxCfg>(connection.get(), pushtest::LongWaits());
        Recorder rec;
        ASSERT_EQ(JxLPRClient_SetRecognitionCallBack(handle, OnText, &rec), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 7));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(JxLPRClient_Stop(handle), 1);
        // A quarter of the long wait shows the stop ended the wait instead of letting it run out.
        EXPECT_LT(MsSince(start), pushtest::kStopTestWaitMs / 4);
    }
    EXPECT_TRUE(m_camera->WaitForPushSessions(0, kEventDeadlineMs));
}

// A callback that stops its own connection: the call returns at once, the
// connection's threads end and the object is freed only after them (ASan
// reports a use after free otherwise).
struct SelfStop {
    std::atomic<int> result{-1};
    std::atomic<int> calls{0};
};

// The post-increment returns the old count, so only the first invocation calls the stop and
// records its result.
void JXLPR_CALL StopFromCallback(LPR_HANDLE h, const char*, int, void* user)
{
    auto* s = static_cast<SelfStop*>(user);
    if (s->calls++ == 0)
        s->result = JxLPRClient_Stop(h);
}

// The stop runs from inside the channel's own callback; the test needs its 1 result, the session
// gone, the handle invalid for both calls, and exactly one callback invocation.
TEST_F(PushExports, ACallbackMayStopItsOwnConnection)
{
    const int handle = Open();
    ASSERT_GT(handle, 0);
    SelfStop state;
    ASSERT_EQ(JxLPRClient_SetRecognitionCallBack(handle, StopFromCallback, &state), 1);
    ASSERT_TRUE(m_camera->WaitForPushSessions(1, kEventDeadlineMs));
    ASSERT_EQ(m_camera->Push(NET_PUSHMSGID_RECOGNITION_RESULT, Text("stop")), 1);
    ASSERT_TRUE(WaitUntil([&] { return state.result.load() != -1; }, kEventDeadlineMs)) << "callbacks: " << state.calls.load();
    EXPECT_EQ(state.result.load(), 1);
    EXPECT_TRUE(m_camera->WaitForPushSessions(0, kEventDeadlineMs)) << "the push channel ended";
    EXPECT_EQ(JxLPRClient_SetRecognitionCallBack(handle, StopFromCallback, &state), 0) << "the handle is gone";
    EXPECT_EQ(JxLPRClient_Stop(handle), 0);
    EXPECT_EQ(state.calls.load(), 1);
}

} // namespace

#endif // _WIN32
