// The configuration, whitelist, camera-log and factory-test functions against
// the simulated camera: the exact requests they send, the records they read
// back, and what they do with bad arguments and faulty replies.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraConnectionTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "platform/Socket.h"
#include "platform/SysError.h"
#include "protocol/ConfigLogic.h"
#include "protocol/TcpSocket.h"
#include "session/HandleTable.h"
#include "session/LoginSession.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

namespace {

using camtest::CameraUnderTest;
using jxlpr::CTcpSocket;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;
using simcam::Bytes;
using simcam::Channel;
using simcam::FaultKind;

// The simulated camera's loopback address; the crafted-reply camera below uses another,
// 127.0.77.2.
constexpr const char* kCameraAddress = "127.0.77.1";
// First word of every request header, checked in OnlyRequest and written in ReplyFrame.
constexpr uint32_t kMagic = 0x51589158u;

using GetFn = int (*)(LPR_HANDLE, void*);
using SetFn = int (*)(LPR_HANDLE, const void*);
using PrepareFn = void (*)(uint8_t*);

// One row per record: the get and set functions (either may be absent), their
// commands, the record size, whether the set waits for a status word, and how
// to make a test pattern acceptable to the set.
struct RecordRow {
    const char* name;
    // Command of the get; 0 when the row has no get.
    uint32_t getCommand;
    GetFn get;
    uint32_t setCommand;
    SetFn set;
    // Bytes of the record, the length the request or the reply must carry; 0 for commands that
    // send no record.
    size_t size;
    // Whether the set waits for a status word after the reply header, where a non-zero status
    // fails it.
    bool statusWord;
    // Null when any bytes make an acceptable record.
    PrepareFn prepare;
};

// A captureless lambda that converts to GetFn and casts the untyped record to the function's own
// type.
#define GET(fn, Type) [](LPR_HANDLE h, void* p) { return fn(h, static_cast<Type*>(p)); }
#define SET(fn, Type) [](LPR_HANDLE h, const void* p) { return fn(h, static_cast<const Type*>(p)); }
// #Get turns the getter's name into the row's name, shown by SCOPED_TRACE.
#define PAIR(Get, Set, Type, g, s, size, status, prepare) \
    {#Get, g, GET(Get, Type), s, SET(Set, Type), size, status, prepare}
// Rows with a get only have setCommand 0 and no set.
#define GET_ONLY(Get, Type, g, size) {#Get, g, GET(Get, Type), 0, nullptr, size, false, nullptr}
#define SET_ONLY(Set, Type, s, size, status, prepare) {#Set, 0, nullptr, s, SET(Set, Type), size, status, prepare}

// Copies the bytes into a real record, edits it and copies it back, so edits work on a byte buffer
// of any alignment; the buffer must hold at least sizeof(Record) bytes.
template <class Record, class Edit>
void EditAs(uint8_t* bytes, Edit edit)
{
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    edit(record);
    std::memcpy(bytes, &record, sizeof record);
}

// A text of letters filling the field but its last byte.
void TextPattern(uint8_t* bytes, size_t size)
{
    // Example: size 16 gives "abcdefghijklmno" followed by a zero.
    for (size_t i = 0; i + 1 < size; ++i)
        bytes[i] = static_cast<uint8_t>('a' + i % 26);
    bytes[size - 1] = 0;
}

void NetConfigPattern(uint8_t* p)
{
    // Dotted addresses in ip and gateway within one 192.168.1 network, which the set checks before
    // sending; the other bytes keep the pattern.
    EditAs<LPR_NET_CONFIG>(p, [](LPR_NET_CONFIG& c) {
        // The field is zeroed first so no pattern bytes follow the text.
        std::memset(c.ip, 0, sizeof c.ip);
        std::memset(c.gateway, 0, sizeof c.gateway);
        std::strcpy(c.ip, "192.168.1.10");
        std::strcpy(c.gateway, "192.168.1.1");
    });
}

void OsdPattern(uint8_t* p)
{
    // Values the set accepts: OsdSetIsCheckedBeforeSending shows dateFormat 3 and timeX 1001
    // refused, while 2 and 1000 here pass.
    EditAs<LPR_OSD_PARAM>(p, [](LPR_OSD_PARAM& o) {
        o.dateFormat = 2;
        o.timeFormat = 1;
        o.dateX = 10;
        o.dateY = 20;
        o.timeX = 1000;
        o.timeY = 999;
        o.textX = 500;
        o.textY = 0;
        // The text ends in a zero within its field.
        o.text[sizeof o.text - 1] = 0;
    });
}

void BatchPattern(uint8_t* p)
{
    // The batch's count is set to 1; the other bytes keep the pattern.
    EditAs<LPR_WHITELIST_BATCH>(p, [](LPR_WHITELIST_BATCH& b) { b.count = 1; });
}

// Each size here must equal the record type's size; the commands are the header words the camera
// must see.
const RecordRow kRows[] = {
    // Device, texts, clock and accounts.
    GET_ONLY(JxLPRClient_GetDeviceInfo, LPR_DEVICE_INFO, 0x1000, 184),
    {"JxLPRClient_GetNetUniqueID", 0x0F001000, [](LPR_HANDLE h, void* p) { return JxLPRClient_GetNetUniqueID(h, static_cast<char*>(p)); },
     0, nullptr, 16, false, [](uint8_t* p) { TextPattern(p, 16); }},
    {"JxLPRClient_GetDevDescription", 0x0F001001,
     [](LPR_HANDLE h, void* p) { return JxLPRClient_GetDevDescription(h, static_cast<char*>(p)); }, 0x0F001002,
     [](LPR_HANDLE h, const void* p) { return JxLPRClient_SetDevDescription(h, static_cast<const char*>(p)); }, 128,
     false, [](uint8_t* p) { TextPattern(p, 128); }},
    GET_ONLY(JxLPRClient_GetTuojiVersion, LPR_TUOJI_VERSION, 0x0F001200, 30),
    GET_ONLY(JxLPRClient_GetSysBootTime, char, 0x0F001300, 64),
    PAIR(JxLPRClient_GetDevDateTime, JxLPRClient_SetDevDateTime, LPR_DEV_DATE_TIME, 0x4000, 0x4001, 24, false, nullptr),
    PAIR(JxLPRClient_GetDevNtpParam, JxLPRClient_SetDevNtpParam, LPR_DEV_NTP_PARAM, 0x4002, 0x4003, 72, false, nullptr),
    PAIR(JxLPRClient_GetRebootTime, JxLPRClient_SetRebootTime, LPR_REBOOT_TIME, 0x1007, 0x1008, 20, false, nullptr),
    GET_ONLY(JxLPRClient_GetTFCardInfo, LPR_TF_CARD_INFO, 0x6104, 12),
    PAIR(JxLPRClient_GetUserLoadInfo, JxLPRClient_SetUserLoadInfo, LPR_USER_LOAD_INFO, 0x1800, 0x1801, 231, true,
         nullptr),
    // Network.
    PAIR(JxLPRClient_GetNetConfig, JxLPRClient_SetNetConfig, LPR_NET_CONFIG, 0x3000, 0x3001, 72, false,
         NetConfigPattern),
    PAIR(JxLPRClient_Get4GMsg, JxLPRClient_Set4GMsg, LPR_4G_MSG, 0x3004, 0x3005, 116, false, nullptr),
    PAIR(JxLPRClient_GetNetPlatformTcp, JxLPRClient_SetNetPlatformTcp, LPR_NET_PLATFORM_TCP, 0x0F001004, 0x0F001005,
         40, false, nullptr),
    PAIR(JxLPRClient_GetNetHttpPostMsg, JxLPRClient_SetNetHttpPostMsg, LPR_NET_HTTP_POST_MSG, 0x0F001006,
         0x0F001007, 88, false, nullptr),
    PAIR(JxLPRClient_GetNetRabbitmq, JxLPRClient_SetNetRabbitmq, LPR_NET_RABBITMQ, 0x0F001008, 0x0F001009, 52, false,
         nullptr),
    PAIR(JxLPRClient_GetP2PInfo, JxLPRClient_SetP2PInfo, LPR_P2P_INFO, 0x0F00100A, 0x0F00100B, 324, false, nullptr),
    PAIR(JxLPRClient_GetGAT1400Msg, JxLPRClient_SetGAT1400Msg, LPR_GAT1400_MSG, 0x0F001400, 0x0F001500, 748, false,
         nullptr),
    PAIR(JxLPRClient_GetMasterSlavePara, JxLPRClient_SetMasterSlavePara, LPR_MASTER_SLAVE_PARA, 0x0F001100,
         0x0F001101, 24, false, nullptr),
    // Picture, video and encoding.
    PAIR(JxLPRClient_GetExpGain, JxLPRClient_SetExpGain, LPR_EXP_GAIN, 0x5000, 0x5001, 24, false, nullptr),
    PAIR(JxLPRClient_GetImgBase, JxLPRClient_SetImgBase, LPR_IMG_BASE, 0x5002, 0x5003, 16, false, nullptr),
    PAIR(JxLPRClient_GetJpegQuality, JxLPRClient_SetJpegQuality, int32_t, 0x5004, 0x5005, 4, false, nullptr),
    PAIR(JxLPRClient_GetOsdParam, JxLPRClient_SetOsdParam, LPR_OSD_PARAM, 0x5006, 0x5007, 104, false, OsdPattern),
    PAIR(JxLPRClient_GetBLCPara, JxLPRClient_SetBLCPara, int32_t, 0x5008, 0x5009, 4, false, nullptr),
    PAIR(JxLPRClient_GetBLCPARA, JxLPRClient_SetBLCPARA, LPR_BLC_PARA, 0x500E, 0x500F, 12, false, nullptr),
    PAIR(JxLPRClient_GetBLCTimePARA, JxLPRClient_SetBLCTimePARA, LPR_BLC_TIME_PARA, 0x5010, 0x5011, 16, false,
         nullptr),
    PAIR(JxLPRClient_GetEncodeParameter, JxLPRClient_SetEncodeParameter, LPR_ENCODE_PARAMETER, 0x500A, 0x500B, 24,
         true, nullptr),
    PAIR(JxLPRClient_GetIMGZOOM, JxLPRClient_SetIMGZOOM, int32_t, 0x500C, 0x500D, 4, false, nullptr),
    // Recognition.
    PAIR(JxLPRClient_GetTriggerLoopEx, JxLPRClient_SetTriggerLoopEx, LPR_TRIGGER_LOOP, 0x7002, 0x7003, 84, true,
         nullptr),
    GET_ONLY(JxLPRClient_GetDeftrigger, LPR_DEF_TRIGGER, 0x0F001003, 68),
    PAIR(JxLPRClient_GetSupportedProvinces, JxLPRClient_SetSupportedProvinces, LPR_SUPPORTED_PROVINCES, 0x7004,
         0x7005, 132, false, nullptr),
    PAIR(JxLPRClient_GetSupportedProvinces_EX, JxLPRClient_SetSupportedProvinces_EX, LPR_SUPPORTED_PROVINCES_EX,
         0x7011, 0x7012, 16, false, nullptr),
    PAIR(JxLPRClient_GetLprsMaxPlateSize, JxLPRClient_SetLprsMaxPlateSize, LPR_MAX_PLATE_SIZE, 0x7006, 0x7007, 8,
         false, nullptr),
    PAIR(JxLPRClient_GetSupportedLprcPlateType, JxLPRClient_SetSupportedLprcPlateType, int32_t, 0x7008, 0x7009, 4,
         false, nullptr),
    PAIR(JxLPRClient_GetSupportedLprcPlateType_New, JxLPRClient_SetSupportedLprcPlateType_New, int32_t, 0x7015,
         0x7016, 4, false, nullptr),
    {"JxLPRClient_ForceTrigger", 0, nullptr, 0x700A,
     [](LPR_HANDLE h, const void*) { return JxLPRClient_ForceTrigger(h); }, 0, false, nullptr},
    PAIR(JxLPRClient_GetChePaiFrame, JxLPRClient_SetSaveChePaiFrame, int32_t, 0x700B, 0x700C, 4, false, nullptr),
    PAIR(JxLPRClient_GetChePaiResult, JxLPRClient_SetSaveChePaiResult, int32_t, 0x700D, 0x700E, 4, false, nullptr),
    PAIR(JxLPRClient_GetCheckChePaiExist, JxLPRClient_SetCheckChePaiExist, int32_t, 0x700F, 0x7010, 4, false,
         nullptr),
    PAIR(JxLPRClient_GetPlateFilter, JxLPRClient_SetPlateFilter, LPR_PLATE_FILTER, 0x7013, 0x7014, 328, true,
         nullptr),
    PAIR(JxLPRClient_GetPlatereMap, JxLPRClient_SetPlatereMap, LPR_PLATE_REMAP, 0x7017, 0x7018, 644, true, nullptr),
    PAIR(JxLPRClient_GetStableOutput, JxLPRClient_SetStableOutput, int32_t, 0x7019, 0x701A, 4, true, nullptr),
    PAIR(JxLPRClient_GetFilterPlate, JxLPRClient_SetFilterPlate, int32_t, 0x701B, 0x701C, 4, false, nullptr),
    PAIR(JxLPRClient_GetWhitelistCheck, JxLPRClient_SetWhitelistCheck, LPR_WHITELIST_CHECK, 0x7200, 0x7201, 8, false,
         nullptr),
    PAIR(JxLPRClient_GetWhitelistMatch, JxLPRClient_SetWhitelistMatch, LPR_WHITELIST_MATCH, 0x7202, 0x7203, 8, false,
         nullptr),
    // Light, fan, serial port and outputs.
    PAIR(JxLPRClient_GetLedLightControl, JxLPRClient_SetLedLightControl, LPR_LED_LIGHT_CONTROL, 0x6000, 0x6001, 12,
         false, nullptr),
    GET_ONLY(JxLPRClient_GetFanSanControl, int32_t, 0x6002, 4),
    SET_ONLY(JxLPRClient_SetRelay_Action, int32_t, 0x6004, 4, false, nullptr),
    PAIR(JxLPRClient_GetCheDuiMode, JxLPRClient_SetCheDuiMode, int32_t, 0x6005, 0x6006, 4, false, nullptr),
    GET_ONLY(JxLPRClient_GetGPIOStatus, int32_t, 0x6007, 4),
    SET_ONLY(JxLPRClient_SerialTransferOut, LPR_SERIAL_TRANSFER, 0x6105, 264, false, nullptr),
    PAIR(JxLPRClient_GetOutputParam, JxLPRClient_SetOutputParam, LPR_OUTPUT_PARAM, 0x7204, 0x7205, 84, false,
         nullptr),
    PAIR(JxLPRClient_GetSpecialPlate, JxLPRClient_SetSpecialPlate, LPR_SPECIAL_PLATE, 0x7206, 0x7207, 22, false,
         nullptr),
    PAIR(JxLPRClient_GetLedStrobe, JxLPRClient_SetLedStrobe, LPR_LED_STROBE, 0x7208, 0x7209, 64, false, nullptr),
    PAIR(JxLPRClient_GetNetEnableTuoji, JxLPRClient_SetNetEnableTuoji, int32_t, 0x720A, 0x720B, 4, false, nullptr),
    PAIR(JxLPRClient_GetDoorOpenDelay, JxLPRClient_SetDoorOpenDelay, int32_t, 0x720C, 0x720D, 4, false, nullptr),
    PAIR(JxLPRClient_GetDoorType, JxLPRClient_SetDoorType, int32_t, 0x720E, 0x720F, 4, false, nullptr),
    // Whitelist requests that carry a plain record.
    SET_ONLY(JxLPRClient_AddWhiteList, LPR_WHITELIST_BATCH, 0x7101, 3528, true, BatchPattern),
    SET_ONLY(JxLPRClient_DeleteOneWhite, int64_t, 0x7102, 8, false, nullptr),
    {"JxLPRClient_ClearWhiteList", 0, nullptr, 0x7103,
     [](LPR_HANDLE h, const void*) { return JxLPRClient_ClearWhiteList(h); }, 0, false, nullptr},
    SET_ONLY(JxLPRClient_ModifyWhiteList, LPR_WHITELIST_ENTRY, 0x7104, 176, false, nullptr),
    // Factory test steps.
    GET_ONLY(JxLPRClient_TestStart, int32_t, 0x0F000000, 4),
    GET_ONLY(JxLPRClient_TestDefstatus, int32_t, 0x0F000001, 4),
    GET_ONLY(JxLPRClient_TestCheckallout, int32_t, 0x0F000002, 4),
    GET_ONLY(JxLPRClient_TestCheckallIn, unsigned char, 0x0F000003, 16),
    GET_ONLY(JxLPRClient_TestCheckOther, unsigned char, 0x0F000004, 16),
    GET_ONLY(JxLPRClient_TestCheckReset, int32_t, 0x0F000005, 4),
    GET_ONLY(JxLPRClient_TestCheckEXIT, int32_t, 0x0F000006, 4),
};

// A distinct, mostly non-zero pattern for each row, made acceptable to its set.
Bytes PatternFor(const RecordRow& row, uint8_t seed)
{
    // Byte i is seed × 31 + i × 7 + 1 modulo 256: seed 1 gives 32, 39, 46 and so on, and a byte is
    // zero only where that sum wraps to exactly 256.
    Bytes bytes(row.size);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
    // A row of size 0 has no bytes to prepare.
    if (row.prepare && !bytes.empty())
        row.prepare(bytes.data());
    return bytes;
}

class ConfigExports : public camtest::CameraConnectionTest {
protected:
    // One simulated camera serves every test of the suite.
    static void SetUpTestSuite() { StartCamera(kCameraAddress); }

    // Requests seen on the command channel since the camera's last clear.
    std::vector<simcam::Request> Requests() const { return camera().Requests(Channel::kCommand); }

    // The one request since the last clear, checked header field by field.
    simcam::Request OnlyRequest(uint32_t command, uint32_t length, uint32_t parameter = 0) const
    {
        auto requests = Requests();
        EXPECT_EQ(requests.size(), 1u);
        // An empty request after a failure lets the caller go on checking.
        if (requests.empty())
            return {};
        const simcam::Request& r = requests.front();
        EXPECT_EQ(r.magic, kMagic);
        EXPECT_EQ(r.command, command) << std::hex << r.command;
        EXPECT_EQ(r.length, length);
        EXPECT_EQ(r.parameter, parameter);
        // The body's size must match the header's length word.
        EXPECT_EQ(r.body.size(), length);
        return r;
    }

    static void Trickle(Channel channel, uint32_t command, uint32_t intervalMs)
    {
        // A trickle fault with the given interval, with close_after set, for that command on that
        // channel.
        simcam::Fault fault = simcam::MakeFault(FaultKind::kTrickle, intervalMs);
        fault.close_after = true;
        camera().SetFault(channel, command, fault);
    }
};

TEST_F(ConfigExports, EveryRecordRoundTripsThroughTheCamera)
{
    uint8_t seed = 0;
    for (const RecordRow& row : kRows) {
        SCOPED_TRACE(row.name);
        // A different seed for each row.
        const Bytes pattern = PatternFor(row, ++seed);
        if (row.set) {
            camera().ClearRequests();
            // Sends a copy, to check that the set does not change the caller's record.
            Bytes sent = pattern;
            ASSERT_EQ(row.set(m_handle, sent.data()), 1);
            EXPECT_EQ(sent, pattern) << "the caller's record is left as it was";
            const simcam::Request request = OnlyRequest(row.setCommand, static_cast<uint32_t>(row.size));
            // Of the 231 account bytes the first 224 must differ from the pattern on the wire and
            // the last seven match it; request.plain must equal the pattern.
            if (row.setCommand == 0x1801) {
                // The accounts travel enciphered but for their last seven bytes.
                EXPECT_EQ(request.plain, pattern);
                EXPECT_NE(Bytes(request.body.begin(), request.body.begin() + 224),
                          Bytes(pattern.begin(), pattern.begin() + 224));
                EXPECT_EQ(Bytes(request.body.begin() + 224, request.body.end()),
                          Bytes(pattern.begin() + 224, pattern.end()));
            } else {
                EXPECT_EQ(request.body, pattern);
            }
        }
        // For a get-only row the camera is given the pattern first; for a pair, the set above has
        // stored it.
        if (row.get) {
            if (!row.set)
                camera().SetRecord(row.getCommand, pattern);
            camera().ClearRequests();
            // Zeroed, so a get that wrote nothing would not match the pattern.
            Bytes read(row.size, 0);
            ASSERT_EQ(row.get(m_handle, read.data()), 1);
            // A get sends a header alone, with length 0.
            OnlyRequest(row.getCommand, 0);
            EXPECT_EQ(read, pattern);
        }
    }
}

TEST_F(ConfigExports, BadHandlesAndNullRecordsSendNothing)
{
    // A handle far above the fixture's, which no connection holds.
    const LPR_HANDLE unknown = m_handle + 100000;
    // 4096 bytes cover the largest record, 3528.
    std::vector<uint8_t> scratch(4096, 0);
    for (const RecordRow& row : kRows) {
        SCOPED_TRACE(row.name);
        Bytes pattern = PatternFor(row, 7);
        // Handles 0, -1 and an unknown one must all fail.
        for (LPR_HANDLE bad : {0, -1, unknown}) {
            if (row.get) {
                EXPECT_EQ(row.get(bad, scratch.data()), 0);
            }
            if (row.set) {
                EXPECT_EQ(row.set(bad, pattern.data()), 0);
            }
        }
        if (row.get) {
            EXPECT_EQ(row.get(m_handle, nullptr), 0);
        }
        // Sets of size 0 take no record, so a null pointer is not an error for them.
        if (row.set && row.size > 0) {
            EXPECT_EQ(row.set(m_handle, nullptr), 0);
        }
        // No bad call may reach the camera.
        EXPECT_TRUE(Requests().empty());
    }

    int32_t value = 1;
    LPR_SERIAL_PARAMETER serial{};
    LPR_SERIAL_CHANNEL channel{};
    LPR_WHITELIST_ENTRY entry{};
    LPR_WHITELIST_QUERY query{};
    // Page records on the heap; make_unique value-initialises them.
    auto page = std::make_unique<LPR_WHITELIST_PAGE>();
    LPR_LOG_QUERY logQuery{};
    auto logPage = std::make_unique<LPR_LOG_PAGE>();
    EXPECT_EQ(JxLPRClient_SyncLocalPcTime(0), 0);
    EXPECT_EQ(JxLPRClient_SetFanSanControl(0, 1), 0);
    // LensAction returns nothing; the check below that no request was sent is all that covers it.
    JxLPRClient_LensAction(0, &value);
    JxLPRClient_LensAction(m_handle, nullptr);
    EXPECT_EQ(JxLPRClient_GetSerialParameter(0, 1, &serial), 0);
    EXPECT_EQ(JxLPRClient_GetSerialParameter(m_handle, 1, nullptr), 0);
    EXPECT_EQ(JxLPRClient_SerialTransferIn(0, &channel, &value), 0);
    EXPECT_EQ(JxLPRClient_SerialTransferIn(m_handle, nullptr, &value), 0);
    EXPECT_EQ(JxLPRClient_SerialTransferIn(m_handle, &channel, nullptr), 0);
    EXPECT_EQ(JxLPRClient_AddOneWhite(0, &entry), 0);
    EXPECT_EQ(JxLPRClient_AddOneWhite(m_handle, nullptr), 0);
    EXPECT_EQ(JxLPRClient_QueryByChePai(0, "A1", &entry), 0);
    EXPECT_EQ(JxLPRClient_QueryByChePai(m_handle, nullptr, &entry), 0);
    EXPECT_EQ(JxLPRClient_QueryByChePai(m_handle, "A1", nullptr), 0);
    EXPECT_EQ(JxLPRClient_QueryByPage(0, &query, page.get()), 0);
    EXPECT_EQ(JxLPRClient_QueryByPage(m_handle, nullptr, page.get()), 0);
    EXPECT_EQ(JxLPRClient_QueryByPage(m_handle, &query, nullptr), 0);
    EXPECT_EQ(JxLPRClient_QueryLog(0, &logQuery, logPage.get()), 0);
    EXPECT_EQ(JxLPRClient_QueryLog(m_handle, nullptr, logPage.get()), 0);
    EXPECT_EQ(JxLPRClient_QueryLog(m_handle, &logQuery, nullptr), 0);
    EXPECT_TRUE(Requests().empty());
}

// With a status of 1, sets that wait for a status word fail and the others succeed on the reply
// header alone.
TEST_F(ConfigExports, StatusWordSetsNeedStatusZeroOthersTheHeaderAlone)
{
    for (const RecordRow& row : kRows) {
        if (!row.set)
            continue;
        SCOPED_TRACE(row.name);
        const Bytes pattern = PatternFor(row, 3);
        SetFault(row.setCommand, FaultKind::kStatus, 1);
        EXPECT_EQ(row.set(m_handle, pattern.data()), row.statusWord ? 0 : 1);
        if (row.statusWord) {
            // A set that waits for a status word fails when the reply ends before it.
            SetFault(row.setCommand, FaultKind::kMissingStatus);
            EXPECT_EQ(row.set(m_handle, pattern.data()), 0) << "a status word that never comes";
        }
        // Faults are cleared before the next row.
        camera().ClearFaults();
    }
}

TEST_F(ConfigExports, GetRepliesOfOtherLengths)
{
    // No body: success, the record stays as the caller left it.
    SetFault(0x5000, FaultKind::kZeroLength);
    // Filled with 0x5A, so any byte the get wrote would show.
    LPR_EXP_GAIN exposure;
    std::memset(&exposure, 0x5A, sizeof exposure);
    EXPECT_EQ(JxLPRClient_GetExpGain(m_handle, &exposure), 1);
    for (size_t i = 0; i < sizeof exposure; ++i)
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&exposure)[i], 0x5A);

    // A reply far longer than the record fills only the record (an exact
    // heap allocation, so a write past it would be caught).
    Bytes longReply(65536);
    // A reply of 65536 bytes, far more than any record.
    for (size_t i = 0; i < longReply.size(); ++i)
        longReply[i] = static_cast<uint8_t>(i + 3);
    camera().SetRecord(0x5004, longReply);
    // A heap block of exactly four bytes.
    auto quality = std::make_unique<int32_t>(0);
    EXPECT_EQ(JxLPRClient_GetJpegQuality(m_handle, quality.get()), 1);
    EXPECT_EQ(std::memcmp(quality.get(), longReply.data(), 4), 0);
    // Exactly the 64 bytes of the boot-time text.
    auto bootTime = std::make_unique<char[]>(64);
    camera().SetRecord(0x0F001300, longReply);
    EXPECT_EQ(JxLPRClient_GetSysBootTime(m_handle, bootTime.get()), 1);
    EXPECT_EQ(std::memcmp(bootTime.get(), longReply.data(), 64), 0);

    // A body cut short fails.
    SetFault(0x4000, FaultKind::kShortBody, 10);
    // The body holds only 10 bytes of the 24 the header announces.
    LPR_DEV_DATE_TIME clock{};
    EXPECT_EQ(JxLPRClient_GetDevDateTime(m_handle, &clock), 0);
}

TEST_F(ConfigExports, UserAccountsReachTheCallerOnlyDeciphered)
{
    LPR_USER_LOAD_INFO accounts{};
    std::strcpy(accounts.adminPassword, "admin123");
    std::strcpy(accounts.users[0].name, "operator");
    // Thirty q's reach into the last seven bytes, which travel unenciphered.
    std::memset(accounts.users[2].password, 'q', 30); // reaches into the clear tail
    ASSERT_EQ(JxLPRClient_SetUserLoadInfo(m_handle, &accounts), 1);
    EXPECT_STREQ(accounts.adminPassword, "admin123") << "the caller's record stays plain";

    // A retry with the same record stores the same accounts.
    ASSERT_EQ(JxLPRClient_SetUserLoadInfo(m_handle, &accounts), 1);
    // The two sets of the same record must send identical bodies.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);

    LPR_USER_LOAD_INFO read{};
    ASSERT_EQ(JxLPRClient_GetUserLoadInfo(m_handle, &read), 1);
    // Reading back gives the plain record byte for byte.
    EXPECT_EQ(std::memcmp(&read, &accounts, sizeof read), 0);

    // A reply without the record leaves the caller's record as it was;
    // so does a failed read.
    for (FaultKind kind : {FaultKind::kZeroLength, FaultKind::kTruncatedBody, FaultKind::kWrongCommand}) {
        SCOPED_TRACE(simcam::FaultKindName(kind));
        SetFault(0x1800, kind);
        LPR_USER_LOAD_INFO kept{};
        std::strcpy(kept.users[1].name, "unchanged");
        const LPR_USER_LOAD_INFO before = kept;
        // A zero-length reply succeeds while a truncated or mismatched one fails; either way the
        // caller's record is untouched.
        EXPECT_EQ(JxLPRClient_GetUserLoadInfo(m_handle, &kept), kind == FaultKind::kZeroLength ? 1 : 0);
        EXPECT_EQ(std::memcmp(&kept, &before, sizeof kept), 0);
    }
}

TEST_F(ConfigExports, NetConfigSubnetTestComesFirst)
{
    LPR_NET_CONFIG config{};
    std::strcpy(config.ip, "192.168.1.10");
    std::strcpy(config.mask, "255.255.255.0");
    std::strcpy(config.gateway, "192.168.2.1");
    EXPECT_EQ(JxLPRClient_SetNetConfig(m_handle, &config), LPR_NETCFG_SUBNET_MISMATCH);
    // Handle 0 still gets the subnet result: that check comes before the handle's.
    EXPECT_EQ(JxLPRClient_SetNetConfig(0, &config), LPR_NETCFG_SUBNET_MISMATCH) << "before the handle test";
    EXPECT_TRUE(Requests().empty());

    std::strcpy(config.gateway, "192.168.1.1");
    // A matching subnet passes on to the handle check, which fails handle 0 without sending.
    EXPECT_EQ(JxLPRClient_SetNetConfig(0, &config), 0);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(JxLPRClient_SetNetConfig(m_handle, &config), 1);
    const auto request = OnlyRequest(0x3001, 72);
    // The record is sent as it is.
    EXPECT_EQ(std::memcmp(request.body.data(), &config, sizeof config), 0);
}

TEST_F(ConfigExports, ArgumentsThatBecomeOtherValues)
{
    // The fan: 1 when the low byte is non-zero, 2 otherwise.
    for (auto [argument, sent] : {std::pair{1, 1}, std::pair{0, 2}, std::pair{256, 2}, std::pair{0x101, 1}}) {
        camera().ClearRequests();
        // Only the low byte decides: 256 has low byte 0 and sends 2, while 0x101 has low byte 1
        // and sends 1.
        EXPECT_EQ(JxLPRClient_SetFanSanControl(m_handle, argument), 1);
        const auto request = OnlyRequest(0x6003, 4);
        int32_t value = 0;
        std::memcpy(&value, request.body.data(), 4);
        EXPECT_EQ(value, sent) << argument;
    }

    // The gate-open time goes as it is.
    for (int32_t ms : {100, 2000, 0, -5}) {
        camera().ClearRequests();
        EXPECT_EQ(JxLPRClient_SetDoorOpenDelay(m_handle, &ms), 1);
        // Even -5 is sent as its own four bytes, unchanged.
        EXPECT_EQ(OnlyRequest(0x720D, 4).body, Bytes(reinterpret_cast<uint8_t*>(&ms), reinterpret_cast<uint8_t*>(&ms) + 4));
    }

    // The lens step has no result but is sent.
    camera().ClearRequests();
    const int32_t zoomOut = 3;
    // The lens step's value goes in a 4-byte body, little-endian.
    JxLPRClient_LensAction(m_handle, &zoomOut);
    EXPECT_EQ(OnlyRequest(0x6102, 4).body, Bytes({3, 0, 0, 0}));
}

TEST_F(ConfigExports, OsdSetIsCheckedBeforeSending)
{
    LPR_OSD_PARAM osd{};
    // A date format of 3 is refused, and so is a time X of 1001; neither reaches the camera.
    osd.dateFormat = 3;
    EXPECT_EQ(JxLPRClient_SetOsdParam(m_handle, &osd), 0);
    osd.dateFormat = 0;
    osd.timeX = 1001;
    EXPECT_EQ(JxLPRClient_SetOsdParam(m_handle, &osd), 0);
    EXPECT_TRUE(Requests().empty());

    osd.timeX = 1000;
    std::memset(osd.text, 'T', sizeof osd.text); // 60 characters fill the field
    // A text with no zero in its 60 bytes is still accepted.
    EXPECT_EQ(JxLPRClient_SetOsdParam(m_handle, &osd), 1);
    const auto request = OnlyRequest(0x5007, 104);
    // The text sits at bytes 44 to 103 of the 104-byte record and travels whole.
    EXPECT_EQ(Bytes(request.body.begin() + 44, request.body.end()), Bytes(60, 'T'));
}

// Texts that exactly fill their field travel whole in both directions, and a
// caller's text is read at most to its field's length.
TEST_F(ConfigExports, TextsThatFillTheirFieldTravelWhole)
{
    // Gets: the caller's buffer receives the camera's bytes as they came.
    struct GetCase {
        const char* name;
        uint32_t command;
        size_t size;
        int (*get)(LPR_HANDLE, char*);
    };
    // Texts that fill 16, 128 and 64 bytes.
    const GetCase gets[] = {
        {"JxLPRClient_GetNetUniqueID", 0x0F001000, 16,
         [](LPR_HANDLE h, char* t) { return JxLPRClient_GetNetUniqueID(h, t); }},
        {"JxLPRClient_GetDevDescription", 0x0F001001, 128,
         [](LPR_HANDLE h, char* t) { return JxLPRClient_GetDevDescription(h, t); }},
        {"JxLPRClient_GetSysBootTime", 0x0F001300, 64,
         [](LPR_HANDLE h, char* t) { return JxLPRClient_GetSysBootTime(h, t); }},
    };
    for (const GetCase& c : gets) {
        SCOPED_TRACE(c.name);
        // A text with no zero byte at all, filling the record.
        Bytes full(c.size);
        for (size_t i = 0; i < full.size(); ++i)
            full[i] = static_cast<uint8_t>('A' + i % 26);
        camera().SetRecord(c.command, full);
        // A heap block of exactly the field's size.
        auto buffer = std::make_unique<char[]>(c.size); // exact: no room to write past
        EXPECT_EQ(c.get(m_handle, buffer.get()), 1);
        EXPECT_EQ(Bytes(buffer.get(), buffer.get() + c.size), full) << "the last character is kept";
    }
    {
        SCOPED_TRACE("JxLPRClient_GetDeviceInfo");
        // Left uninitialised: the whole record must come from the camera.
        LPR_DEVICE_INFO info;
        Bytes full(sizeof info);
        for (size_t i = 0; i < full.size(); ++i)
            full[i] = static_cast<uint8_t>('a' + i % 26); // every text fills its field
        camera().SetRecord(0x1000, full);
        EXPECT_EQ(JxLPRClient_GetDeviceInfo(m_handle, &info), 1);
        EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&info), reinterpret_cast<uint8_t*>(&info) + sizeof info), full);
    }

    // Sets: the caller's text in an exact heap block (a read past its end
    // would be caught), terminated or filling the field without a zero.
    struct SetCase {
        const char* name;
        uint32_t command;
        size_t field;
        size_t textLength;
        bool terminated;
        int (*send)(LPR_HANDLE, const char*);
    };
    auto description = [](LPR_HANDLE h, const char* t) { return JxLPRClient_SetDevDescription(h, t); };
    // Queries a plate, which travels in a 16-byte field.
    auto plate = [](LPR_HANDLE h, const char* t) {
        LPR_WHITELIST_ENTRY entry{};
        return JxLPRClient_QueryByChePai(h, t, &entry);
    };
    const SetCase sets[] = {
        {"description of 6 characters", 0x0F001002, 128, 6, true, description},
        {"description of 128 characters", 0x0F001002, 128, 128, true, description},
        {"description of 128 bytes, no zero", 0x0F001002, 128, 128, false, description},
        {"plate of 2 characters", 0x7105, 16, 2, true, plate},
        {"plate of 16 characters", 0x7105, 16, 16, true, plate},
        {"plate of 16 bytes, no zero", 0x7105, 16, 16, false, plate},
    };
    for (const SetCase& c : sets) {
        SCOPED_TRACE(c.name);
        camera().ClearRequests();
        // No room for a zero when the text is not terminated, so a read beyond the text's length
        // leaves the heap block.
        const size_t size = c.textLength + (c.terminated ? 1 : 0);
        auto text = std::make_unique<char[]>(size);
        for (size_t i = 0; i < c.textLength; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        if (c.terminated)
            text[c.textLength] = '\0';
        EXPECT_EQ(c.send(m_handle, text.get()), 1);
        // The field is zero-padded after the text.
        Bytes expected(c.field, 0);
        std::memcpy(expected.data(), text.get(), c.textLength);
        EXPECT_EQ(OnlyRequest(c.command, static_cast<uint32_t>(c.field)).body, expected);
    }

    // A longer text is cut to its field: nothing beyond the field is read.
    camera().ClearRequests();
    // A 200-character text is sent as its first 128 bytes.
    const std::string tooLong(200, 'd');
    EXPECT_EQ(JxLPRClient_SetDevDescription(m_handle, tooLong.c_str()), 1);
    EXPECT_EQ(OnlyRequest(0x0F001002, 128).body, Bytes(128, 'd'));
    camera().ClearRequests();
    // With no entry to fill, the query fails before sending anything.
    EXPECT_EQ(JxLPRClient_QueryByChePai(m_handle, "ABCDEFGHIJKLMNOP", nullptr), 0);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ConfigExports, TriggerLoopCornersAreKeptInTheConnection)
{
    LPR_TRIGGER_LOOP loop{};
    // Four distinct corners, so a mix-up of corners or axes shows.
    const int32_t corners[4][2] = {{100, 275}, {900, 280}, {905, 725}, {95, 730}};
    for (int i = 0; i < 4; ++i) {
        loop.corner[i].x = corners[i][0];
        loop.corner[i].y = corners[i][1];
    }
    // A reserved field that must survive the round trip.
    loop.reserved0 = 77;
    loop.direction = 1;
    ASSERT_EQ(JxLPRClient_SetTriggerLoopEx(m_handle, &loop), 1);
    int32_t x[4], y[4];
    // The set stores the corners in the connection object as well as sending them.
    m_connection->GetLoopCorners(x, y);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(x[i], corners[i][0]);
        EXPECT_EQ(y[i], corners[i][1]);
    }

    const int32_t zero[4] = {};
    // The connection's copy is zeroed so only the get can restore it.
    m_connection->SetLoopCorners(zero, zero);
    LPR_TRIGGER_LOOP read{};
    ASSERT_EQ(JxLPRClient_GetTriggerLoopEx(m_handle, &read), 1);
    EXPECT_EQ(read.reserved0, 77);
    m_connection->GetLoopCorners(x, y);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(x[i], corners[i][0]);
        EXPECT_EQ(y[i], corners[i][1]);
    }

    // A failed get leaves the kept corners alone.
    SetFault(0x7002, FaultKind::kWrongCommand);
    LPR_TRIGGER_LOOP other{};
    EXPECT_EQ(JxLPRClient_GetTriggerLoopEx(m_handle, &other), 0);
    m_connection->GetLoopCorners(x, y);
    // The failed get left the corners as they were.
    EXPECT_EQ(x[1], 900);
}

TEST_F(ConfigExports, SerialPortNumberTravelsInTheHeader)
{
    const LPR_SERIAL_PARAMETER com2 = {1, 5, 0, 1, 0, 1}; // COM2, 9600, none, 8, 1, camera control
    ASSERT_EQ(JxLPRClient_SetSerialParameter(m_handle, &com2), 1);
    // The whole 24-byte record is sent as it is.
    EXPECT_EQ(OnlyRequest(0x6101, 24).body,
              Bytes(reinterpret_cast<const uint8_t*>(&com2), reinterpret_cast<const uint8_t*>(&com2) + 24));

    camera().ClearRequests();
    LPR_SERIAL_PARAMETER read{};
    // The port number asked for goes in the request header's parameter word.
    ASSERT_EQ(JxLPRClient_GetSerialParameter(m_handle, 2, &read), 1);
    OnlyRequest(0x6100, 0, 2);
    // Port 2's record is the one just set.
    EXPECT_EQ(std::memcmp(&read, &com2, sizeof read), 0);

    camera().ClearRequests();
    LPR_SERIAL_PARAMETER port1{};
    // Port 1 keeps its own, unset record.
    ASSERT_EQ(JxLPRClient_GetSerialParameter(m_handle, 1, &port1), 1);
    OnlyRequest(0x6100, 0, 1);
    EXPECT_EQ(port1.port, 0) << "port 1 has a record of its own";
}

TEST_F(ConfigExports, SerialChannelSendsItsRequestAndReadsOneWord)
{
    // The camera answers with the word 9.
    camera().SetRecord(0x6106, Bytes({9, 0, 0, 0}));
    const LPR_SERIAL_CHANNEL channel = {1, 1};
    int32_t reply = 0;
    ASSERT_EQ(JxLPRClient_SerialTransferIn(m_handle, &channel, &reply), 1);
    // The channel's two words are sent, little-endian.
    EXPECT_EQ(OnlyRequest(0x6106, 8).body, Bytes({1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(reply, 9);
}

TEST_F(ConfigExports, SyncLocalPcTimeSendsThePcClock)
{
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(JxLPRClient_SyncLocalPcTime(m_handle), 1);
    const std::time_t after = std::time(nullptr);
    const auto request = OnlyRequest(0x4001, 24);
    LPR_DEV_DATE_TIME sent;
    std::memcpy(&sent, request.body.data(), sizeof sent);
    std::tm local{};
    // The record carries the full year and a month counting from 1; tm wants offsets from 1900 and
    // from 0.
    local.tm_year = sent.year - 1900;
    local.tm_mon = sent.month - 1;
    local.tm_mday = sent.day;
    local.tm_hour = sent.hour;
    local.tm_min = sent.minute;
    local.tm_sec = sent.second;
    // -1 lets mktime decide whether daylight saving time applies.
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    // The sent clock must lie between the times read before and after the call.
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
    EXPECT_GE(sent.month, 1);
    EXPECT_LE(sent.month, 12);
}

LPR_WHITELIST_ENTRY Entry(const char* plate, const char* remark = "")
{
    // Plate and remark must fit their fields, as strcpy is used.
    LPR_WHITELIST_ENTRY entry{};
    std::strcpy(entry.plate, plate);
    std::strcpy(entry.remark, remark);
    entry.enabled = 1;
    entry.plateType = 1;
    entry.validFrom = 1700000000;
    entry.validUntil = 1800000000;
    return entry;
}

TEST_F(ConfigExports, WhitelistAddQueryModifyDeleteClear)
{
    // Plates in multi-byte text.
    const LPR_WHITELIST_ENTRY added = Entry("京A12345", "first");
    LPR_WHITELIST_ENTRY first = added;
    LPR_WHITELIST_ENTRY second = Entry("沪B54321", "second");
    ASSERT_EQ(JxLPRClient_AddOneWhite(m_handle, &first), 1);
    // The whole 176-byte entry goes with the add.
    const auto request = OnlyRequest(0x7100, 176);
    EXPECT_EQ(std::memcmp(request.body.data(), &added, 176), 0);
    EXPECT_EQ(first.index, 1) << "the entry comes back with the camera's index";
    ASSERT_EQ(JxLPRClient_AddOneWhite(m_handle, &second), 1);
    // The camera numbers entries as they are added.
    EXPECT_EQ(second.index, 2);

    LPR_WHITELIST_ENTRY found{};
    ASSERT_EQ(JxLPRClient_QueryByChePai(m_handle, "沪B54321", &found), 1);
    EXPECT_EQ(std::memcmp(&found, &second, sizeof found), 0);
    Bytes plateField(16, 0);
    // strlen counts bytes, not characters, so the multi-byte plate fills more of the 16-byte field
    // than its character count.
    std::memcpy(plateField.data(), "沪B54321", std::strlen("沪B54321"));
    EXPECT_EQ(Requests().back().body, plateField) << "the plate travels in a zero-padded 16-byte field";

    second.blacklist = 1;
    std::strcpy(second.remark, "changed");
    ASSERT_EQ(JxLPRClient_ModifyWhiteList(m_handle, &second), 1);
    ASSERT_EQ(JxLPRClient_QueryByChePai(m_handle, "沪B54321", &found), 1);
    EXPECT_EQ(found.blacklist, 1);
    EXPECT_STREQ(found.remark, "changed");

    // The index travels as an 8-byte little-endian number.
    ASSERT_EQ(JxLPRClient_DeleteOneWhite(m_handle, &first.index), 1);
    EXPECT_EQ(Requests().back().body, Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
    auto entries = camera().WhitelistEntries();
    ASSERT_EQ(entries.size(), 1u);
    // Only the second entry is left, with its changes.
    EXPECT_EQ(std::memcmp(entries[0].data(), &second, 176), 0);

    ASSERT_EQ(JxLPRClient_ClearWhiteList(m_handle), 1);
    // Clearing sends a header with no body.
    EXPECT_EQ(Requests().back().length, 0u);
    EXPECT_TRUE(camera().WhitelistEntries().empty());
}

TEST_F(ConfigExports, AddOneWhiteCopiesBackOnlyAWholeReply)
{
    // Faults that cut, shorten, empty, mismatch or close the reply.
    for (FaultKind kind : {FaultKind::kTruncatedBody, FaultKind::kShortBody, FaultKind::kZeroLength,
                           FaultKind::kWrongCommand, FaultKind::kCloseAtOnce}) {
        SCOPED_TRACE(simcam::FaultKindName(kind));
        SetFault(0x7100, kind);
        LPR_WHITELIST_ENTRY entry = Entry("粤C00001");
        const LPR_WHITELIST_ENTRY before = entry;
        // Each fault fails the add and leaves the caller's entry untouched.
        EXPECT_EQ(JxLPRClient_AddOneWhite(m_handle, &entry), 0);
        EXPECT_EQ(std::memcmp(&entry, &before, sizeof entry), 0);
    }
    camera().ClearFaults();
    LPR_WHITELIST_ENTRY entry = Entry("粤C00001");
    // Without faults the same entry is added and gets an index.
    EXPECT_EQ(JxLPRClient_AddOneWhite(m_handle, &entry), 1);
    EXPECT_GT(entry.index, 0);
}

TEST_F(ConfigExports, WhitelistBatchAndPages)
{
    // The batch record lives on the heap.
    auto batch = std::make_unique<LPR_WHITELIST_BATCH>();
    for (int round = 0; round < 3; ++round) {
        *batch = LPR_WHITELIST_BATCH{};
        batch->count = round < 2 ? 20 : 5; // 45 entries
        for (int i = 0; i < batch->count; ++i)
            batch->entries[i] = Entry(("P" + std::to_string(round * 20 + i + 100)).c_str());
        ASSERT_EQ(JxLPRClient_AddWhiteList(m_handle, batch.get()), 1);
    }
    EXPECT_EQ(camera().WhitelistEntries().size(), 45u);

    auto page = std::make_unique<LPR_WHITELIST_PAGE>();
    // Pages of 20 over 45 entries: 20, 20, 5 and an empty fourth page.
    const std::pair<int32_t, uint32_t> pages[] = {{1, 20}, {2, 20}, {3, 5}, {4, 0}};
    for (auto [number, count] : pages) {
        LPR_WHITELIST_QUERY query{};
        query.page = number;
        *page = LPR_WHITELIST_PAGE{};
        camera().ClearRequests();
        ASSERT_EQ(JxLPRClient_QueryByPage(m_handle, &query, page.get()), 1);
        // The 20-byte query record is sent as it is.
        EXPECT_EQ(OnlyRequest(0x7106, 20).body,
                  Bytes(reinterpret_cast<uint8_t*>(&query), reinterpret_cast<uint8_t*>(&query) + 20));
        EXPECT_EQ(page->total, 45u);
        EXPECT_EQ(page->count, count) << "page " << number;
        if (count > 0) {
            // Page n starts with P(100 + 20 × (n - 1)).
            EXPECT_EQ(std::string(page->entries[0].plate), "P" + std::to_string((number - 1) * 20 + 100));
        }
    }

    LPR_WHITELIST_QUERY filtered{};
    filtered.page = 1;
    std::strcpy(filtered.plate, "P12");
    ASSERT_EQ(JxLPRClient_QueryByPage(m_handle, &filtered, page.get()), 1);
    EXPECT_EQ(page->total, 10u); // P120..P129
}

TEST_F(ConfigExports, CameraLogPages)
{
    // 25 records of type 1 on port 1, then 3 of type 2 on port 2: 28 in all.
    for (int i = 0; i < 25; ++i)
        camera().AddLogRecord({1, 1, "2024-05-01 10:00:" + std::to_string(i), "result " + std::to_string(i)});
    for (int i = 0; i < 3; ++i)
        camera().AddLogRecord({2, 2, "2024-05-02 08:30:" + std::to_string(i), "output " + std::to_string(i)});

    auto page = std::make_unique<LPR_LOG_PAGE>();
    LPR_LOG_QUERY query{};
    query.page = 2;
    // Page 2 holds records 20 to 27: eight, the first "result 20" and the sixth the first type-2
    // record.
    ASSERT_EQ(JxLPRClient_QueryLog(m_handle, &query, page.get()), 1);
    EXPECT_EQ(OnlyRequest(0x7400, 56).body,
              Bytes(reinterpret_cast<uint8_t*>(&query), reinterpret_cast<uint8_t*>(&query) + 56));
    EXPECT_EQ(page->total, 28u);
    EXPECT_EQ(page->count, 8u);
    EXPECT_EQ(page->records[0].type, 1);
    EXPECT_STREQ(page->records[0].text, "result 20");
    EXPECT_EQ(page->records[5].type, 2);
    EXPECT_EQ(page->records[5].port, 2);
    EXPECT_STREQ(page->records[5].time, "2024-05-02 08:30:0");

    query.page = 1;
    // Only the three type-2 records.
    query.type = 2;
    ASSERT_EQ(JxLPRClient_QueryLog(m_handle, &query, page.get()), 1);
    EXPECT_EQ(page->total, 3u);
    EXPECT_EQ(page->count, 3u);

    query.type = 0;
    // Records with seconds 5 to 14 of the first day: ten.
    std::strcpy(query.startTime, "2024-05-01 10:00:5");
    std::strcpy(query.endTime, "2024-05-01 10:00:14");
    ASSERT_EQ(JxLPRClient_QueryLog(m_handle, &query, page.get()), 1);
    EXPECT_EQ(page->total, 10u);
}

// A camera stand-in that answers one command-port request with crafted bytes.
class OneShotCamera {
public:
    // Listens on port 8062 at the given address and serves on a thread of its own.
    OneShotCamera(const char* address, Bytes reply) : m_reply(std::move(reply))
    {
        // Reuse lets the port be bound again by a later test.
        m_ready = m_listener.OpenTcp() && m_listener.SetReuseAddress(true) &&
                  m_listener.Bind(address, 8062) && m_listener.Listen(1);
        // No thread when the socket could not be set up; Ready() tells the caller.
        if (m_ready)
            m_thread = std::thread([this] { Serve(); });
    }
    ~OneShotCamera()
    {
        // Serve ends within a few of its five-second waits.
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Ready() const { return m_ready; }

private:
    void Serve()
    {
        kplat::Socket client;
        // A wait that times out ends the service without a reply.
        if (m_listener.Accept(&client, 5000) != kplat::IoStatus::Ok)
            return;
        uint8_t header[16];
        if (client.RecvExact(header, 16, 5000) != kplat::IoStatus::Ok)
            return;
        uint32_t length;
        // The request's body length is read from the header's third word.
        std::memcpy(&length, header + 8, 4);
        Bytes body(length);
        if (length > 0 && client.RecvExact(body.data(), static_cast<int>(length), 5000) != kplat::IoStatus::Ok)
            return;
        // The crafted reply, whatever the request asked.
        client.SendAll(m_reply.data(), static_cast<int>(m_reply.size()));
        // Holds its side open until the library closes, so the reply is not cut off.
        client.WaitReadable(5000); // until the library closes its side
    }

    kplat::Socket m_listener;
    Bytes m_reply;
    bool m_ready = false;
    std::thread m_thread;
};

Bytes ReplyFrame(uint32_t command, const Bytes& body)
{
    Bytes frame(16 + body.size());
    // Reply header: magic, the command ORed with 0xF0000000, the body length, and 0.
    const uint32_t words[4] = {kMagic, command | 0xF0000000u, static_cast<uint32_t>(body.size()), 0};
    std::memcpy(frame.data(), words, 16);
    std::copy(body.begin(), body.end(), frame.begin() + 16);
    return frame;
}

constexpr const char* kCraftedAddress = "127.0.77.2";

// One query answered with a page whose first three words are given; the page
// as the library left it.
template <class Query, class Page>
std::unique_ptr<Page> CraftedPage(LPR_HANDLE handle, uint32_t command, const uint32_t (&words)[3],
                                  int (JXLPR_CALL *query)(LPR_HANDLE, const Query*, Page*))
{
    // A body the size of the whole page, zero but for its first three words.
    Bytes body(sizeof(Page), 0);
    std::memcpy(body.data(), words, sizeof words);
    // The crafted camera lives for this one query.
    OneShotCamera camera(kCraftedAddress, ReplyFrame(command, body));
    EXPECT_TRUE(camera.Ready());
    Query request{};
    request.page = 1;
    auto page = std::make_unique<Page>();
    // The query must succeed, so the counts below come from a page the library accepted.
    EXPECT_EQ(query(handle, &request, page.get()), 1);
    return page;
}

TEST(ConfigExportsCraftedReplies, PageCountsNeverExceedTheirSlots)
{
    // A connection to the crafted camera, put straight into the handle table so the exports can
    // find it.
    auto connection = std::make_shared<NET_AVPlayer>(kCraftedAddress, LPR_RTSP_PORT_MAIN);
    const LPR_HANDLE handle = HandleTable::Instance().Insert(connection);

    // A total of 100000 is passed on as it is, while the count word of 1000 is held to the page's
    // 20 slots.
    auto whitelist = CraftedPage(handle, 0x7106, {100000, 0, 1000}, JxLPRClient_QueryByPage);
    EXPECT_EQ(whitelist->total, 100000u);
    EXPECT_EQ(whitelist->count, 20u);

    // The log page's total comes from its second word; a count word of 4000000000 is held to 20.
    auto log = CraftedPage(handle, 0x7400, {0, 5000, 4000000000u}, JxLPRClient_QueryLog);
    EXPECT_EQ(log->total, 5000u);
    EXPECT_EQ(log->count, 20u);

    // The handle is removed so later tests do not see it.
    HandleTable::Instance().Remove<NET_AVPlayer>(handle);
}

// One request never holds its caller longer than its connect, send and
// receive time-outs added up: a camera that answers one byte a second (each
// byte well within the 5-s receive time-out) is given up on at the request's
// deadline, 3 + 5 + 5 s after the request began. The failures leave their
// lines in the library log. The deadline is a time-out: it is never met
// early (both clocks count whole ticks of a few milliseconds at most), and a
// deadline counted wrongly would come at least a receive time-out later (a
// camera without one would hold the call for minutes): the upper bound lies
// half a receive time-out above it, far beyond what a loaded machine adds.
constexpr long kDeadlineMs = CTcpSocket::kConnectTimeoutMs + 2 * CTcpSocket::kRequestTimeoutMs;
// Allowance below the deadline: 3000 + 2 × 5000 = 13000 ms, so a call must last at least 12950 ms
// and less than 15500 ms.
constexpr long kClockTickMs = 50;

#ifdef _WIN32
constexpr int kTimedOut = WSAETIMEDOUT;
const std::string kLineEnd = "\r\r\n"; // "\r\n" through a text-mode file
#else
constexpr int kTimedOut = ETIMEDOUT;
const std::string kLineEnd = "\r\n";
#endif

struct TrickleCase {
    const char* name;
    Channel channel;
    uint32_t command;
    std::function<int(LPR_HANDLE, const char* address)> call;
};

TEST_F(ConfigExports, ATricklingCameraCannotHoldARequestBeyondItsTimeOutsAddedUp)
{
    // Each case's name gives the length of the trickled reply, which at one byte a second outlasts
    // the deadline.
    const TrickleCase cases[] = {
        {"plain get (description, 144 bytes)", Channel::kCommand, 0x0F001001,
         [](LPR_HANDLE h, const char*) {
             auto text = std::make_unique<char[]>(128);
             return JxLPRClient_GetDevDescription(h, text.get());
         }},
        {"status-word set (trigger loop, 20 bytes)", Channel::kCommand, 0x7003,
         [](LPR_HANDLE h, const char*) {
             LPR_TRIGGER_LOOP loop{};
             return JxLPRClient_SetTriggerLoopEx(h, &loop);
         }},
        {"get with a request (plate query, 192 bytes)", Channel::kCommand, 0x7105,
         [](LPR_HANDLE h, const char*) {
             LPR_WHITELIST_ENTRY entry{};
             return JxLPRClient_QueryByChePai(h, "A12345", &entry);
         }},
        {"entry returned by the camera (192 bytes)", Channel::kCommand, 0x7100,
         [](LPR_HANDLE h, const char*) {
             LPR_WHITELIST_ENTRY entry{};
             std::strcpy(entry.plate, "B23456");
             return JxLPRClient_AddOneWhite(h, &entry);
         }},
        {"user accounts (247 bytes)", Channel::kCommand, 0x1800,
         [](LPR_HANDLE h, const char*) {
             LPR_USER_LOAD_INFO accounts{};
             return JxLPRClient_GetUserLoadInfo(h, &accounts);
         }},
        {"login exchange (20 bytes)", Channel::kLogin, 0x1000,
         [](LPR_HANDLE, const char* address) {
             // A login session of its own, straight to the camera's address.
             jxlpr::CLoginSession login(address, jxlpr::LoginCredentials{"admin", "123456", ""});
             const int result = login.Login();
             login.Close();
             return result;
         }},
    };
    // The account lets the login reach its trickled exchange.
    camera().AddAccount({"admin", "123456", std::nullopt});
    for (const TrickleCase& c : cases)
        Trickle(c.channel, c.command, 1000);

    // The log is opened so the time-out lines below can be counted.
    const std::string logName = testsupport::OpenLibraryLog();
    ASSERT_FALSE(logName.empty());
    // Only lines written after this point are counted.
    const size_t logBefore = testsupport::ReadFile(logName).size();

    const size_t n = sizeof cases / sizeof cases[0];
    // -999 shows a call that never set its result.
    std::vector<int> results(n, -999);
    std::vector<long> elapsed(n, 0);
    // The calls are handed to peer::RunAtOnce, each with its own slot in results and elapsed.
    peer::RunAtOnce(n, [&](size_t i) {
        elapsed[i] = peer::ElapsedMs([&] { results[i] = cases[i].call(m_handle, kCameraAddress); });
    });

    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        // Without the deadline each answer would take minutes and succeed.
        EXPECT_EQ(results[i], 0);
        // Under the deadline plus half a receive time-out.
        EXPECT_LT(elapsed[i], kDeadlineMs + CTcpSocket::kRequestTimeoutMs / 2);
        // Not earlier than a clock tick before the deadline.
        EXPECT_GE(elapsed[i], kDeadlineMs - kClockTickMs) << "given up on before the deadline";
    }
    // Each receive that ran into the deadline wrote its time-out line and,
    // where the system has a text for the code (not every Wine has), the
    // error line with the time-out's code.
    const std::string log = testsupport::ReadFile(logName).substr(logBefore);
    // Counts occurrences, searching on from one byte after each match.
    auto count = [&](const std::string& line) {
        size_t lines = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++lines;
        return lines;
    };
    // One time-out line for each of the six calls.
    EXPECT_EQ(count("Socket.cpp   handle = 336   recv time-out"), n) << log;
    // The error line's call name, a line end, the time-out's code and two spaces.
    const size_t errorLines = count("CTcpSocket::RecvFull 336" + kLineEnd + std::to_string(kTimedOut) + "  ");
    // Either every call wrote the error line, or none did where the system has no text for the
    // code.
    EXPECT_TRUE(errorLines == n || (errorLines == 0 && kplat::RawErrorText(kTimedOut).empty())) << log;
}

TEST_F(ConfigExports, ASlowButTimelyAnswerStillCounts)
{
    // 20 ms a byte: a 144-byte answer takes about 3 s, within every bound.
    Trickle(Channel::kCommand, 0x0F001001, 20);
    // A 128-byte description, 144 bytes with its header.
    simcam::Bytes description(128);
    for (size_t i = 0; i < description.size(); ++i)
        description[i] = static_cast<uint8_t>('a' + i % 26);
    camera().SetRecord(0x0F001001, description);
    auto text = std::make_unique<char[]>(128);
    EXPECT_EQ(JxLPRClient_GetDevDescription(m_handle, text.get()), 1);
    // The slow reply arrived whole.
    EXPECT_EQ(simcam::Bytes(text.get(), text.get() + 128), description);
}

// A bulk exchange to a peer that reads nothing: the data the system takes
// before a send step times out is what stands between the last send and the
// moment the peer has read the request. Where the system reports what is
// still queued, the reply's wait follows the queue instead (the upgrade and
// folder tests on a slow link); elsewhere the send buffer is kept small.
// A bulk exchange's socket, with the given step time-outs, connected to a
// peer on loopback that reads only when the test does.
struct BulkExchange {
    // The listening socket on loopback.
    kplat::Socket listener;
    // The bulk socket under test.
    CTcpSocket bulk;
    // The accepted far end, read only when a test reads it.
    kplat::Socket peer;

    bool Connect(int stepMs)
    {
        // Port 0 lets the system pick a free one, read back with LocalPort; the step time-out
        // serves as both send and receive time-out.
        return listener.OpenTcp() && listener.Bind("127.0.0.1", 0) && listener.Listen(1) &&
               bulk.Create(stepMs, stepMs, CTcpSocket::Bound::EachStep) &&
               bulk.Connect("127.0.0.1", listener.LocalPort()) &&
               listener.Accept(&peer, 3000) == kplat::IoStatus::Ok;
    }
};

bool SystemReportsItsSendQueue()
{
    // A fresh, unconnected socket is enough to learn whether the system reports queued bytes.
    uint32_t queued = 0;
    kplat::Socket probe;
    return probe.OpenTcp() && probe.UnacknowledgedBytes(&queued);
}

TEST(CommandSocket, ABulkExchangeQueuesLittleWhereTheSystemCannotTellWhatIsQueued)
{
    BulkExchange exchange;
    ASSERT_TRUE(exchange.Connect(1000));
    CTcpSocket& bulk = exchange.bulk;
    kplat::Socket& peer = exchange.peer;
    // This test is for systems that cannot report their send queue.
    if (SystemReportsItsSendQueue())
        GTEST_SKIP() << "the system reports its send queue";

    // 16 MiB, far more than the buffers of both ends hold.
    std::vector<uint8_t> data(16u << 20, 0x5A);
    // The send must fail, as the peer reads nothing.
    EXPECT_FALSE(bulk.SendPieces(data.data(), static_cast<int>(data.size())));
    // Closing lets the peer's reads end once everything taken has been drained.
    bulk.Close();
    size_t taken = 0;
    std::vector<uint8_t> buffer(1u << 16);
    int n = 0;
    // Counts every byte the peer can read.
    while (peer.WaitReadable(2000) == kplat::IoStatus::Ok &&
           peer.Recv(buffer.data(), static_cast<int>(buffer.size()), &n) == kplat::IoStatus::Ok && n > 0)
        taken += static_cast<size_t>(n);
    // Both ends' buffers: the peer's receive buffer and a few pieces here.
    EXPECT_GT(taken, 0u);
    // Less than 1 MiB was taken by the system.
    EXPECT_LT(taken, size_t{1} << 20);
}

// A system short of memory for all its sockets reports room and refuses the
// send all the same. A bulk send step then waits in its slices as it does
// for room, trying about twice a slice, until the step's time-out.
std::atomic<int> g_refusedSends{0};

TEST(CommandSocket, ABulkSendThatTheSystemRefusesDespiteRoomWaitsItsSlices)
{
    constexpr int kStepMs = 1500;
    constexpr int kSliceMs = 500; // the bulk send's wait for room
    BulkExchange exchange;
    ASSERT_TRUE(exchange.Connect(kStepMs));
    CTcpSocket& bulk = exchange.bulk;
    kplat::Socket& peer = exchange.peer;
    if (!SystemReportsItsSendQueue())
        GTEST_SKIP() << "the system does not report its send queue: a bulk send blocks in the system";

    g_refusedSends = 0;
    // Every send is refused and counted.
    kplat::SetSendNowGate([] { return ++g_refusedSends, false; });
    const std::vector<uint8_t> data(CTcpSocket::kPieceSize, 0x5A);
    const bool sent = bulk.Send(data.data(), static_cast<int>(data.size()));
    // The gate is removed before the checks, so the later send can go through.
    kplat::SetSendNowGate(nullptr);
    EXPECT_FALSE(sent);
    EXPECT_GE(g_refusedSends.load(), 2);
    // At least two tries; at most 2 × (1500 / 500 + 1) + 1 = 9 over the step.
    EXPECT_LE(g_refusedSends.load(), 2 * (kStepMs / kSliceMs + 1) + 1);
    // Nothing went, and the connection still serves once the system takes sends again.
    EXPECT_EQ(peer.WaitReadable(0), kplat::IoStatus::Timeout);
    // The same connection sends the piece once sends are taken again.
    EXPECT_TRUE(bulk.Send(data.data(), static_cast<int>(data.size())));
    std::vector<uint8_t> received(data.size());
    EXPECT_EQ(peer.RecvExact(received.data(), static_cast<int>(received.size()), 3000), kplat::IoStatus::Ok);
    EXPECT_EQ(received, data);
}

TEST(CommandPortLogLines, AFailedResolutionNamesItsPort)
{
    // The lines a call writes are found by reading the log past its size before the call.
    const std::string logName = testsupport::OpenLibraryLog();
    ASSERT_FALSE(logName.empty());
    size_t before = testsupport::ReadFile(logName).size();
    CTcpSocket socket;
    // A null address cannot be resolved, so the command-port connect fails and writes an error
    // line.
    EXPECT_FALSE(socket.ConnectCommandPort(nullptr, CTcpSocket::kRequestTimeoutMs, CTcpSocket::kRequestTimeoutMs));
    EXPECT_NE(testsupport::ReadFile(logName).substr(before).find("Socket.cpp   handle = 307   error"),
              std::string::npos);
    before = testsupport::ReadFile(logName).size();
    // The same with a given port through ConnectTo.
    EXPECT_FALSE(socket.ConnectTo(nullptr, 8060));
    EXPECT_NE(testsupport::ReadFile(logName).substr(before).find("Socket.cpp   handle = 277   error"),
              std::string::npos);
}

} // namespace
