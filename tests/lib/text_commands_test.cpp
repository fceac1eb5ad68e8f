// The text command family against the simulated camera (natively and under
// Wine): every function sends its own command with the caller's text and
// copies the reply; size limits; replies that do not fit; the two JSON
// prompts of the display terminals with hostile texts, checked by parsing
// what arrived at the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraConnectionTest.h"
#include "JsonReader.h"
#include "JxLPRSDK.h"
#include "protocol/TextPrompts.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

namespace {

using camtest::CameraUnderTest;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;
using jsontest::Reader;
using jsontest::Value;
using simcam::Bytes;
using simcam::Channel;

// Loopback address of the simulated camera that SetUpTestSuite starts once for every TextCommands
// test.
constexpr const char* kCameraAddress = "127.0.92.1";
// Request size limit of the text commands; the size-limit test sends kLimit + 1 to see a refusal
// and exactly kLimit to see the request sent whole.
constexpr int kLimit = LPR_TEXT_REQUEST_LIMIT;
// Exact text a refused oversize request writes into the caller's reply buffer; it is compared with
// EXPECT_STREQ, so every space and newline must match.
const char kTooLong[] =
    "{\n\"message\":\"It's too long to send! Can't be greater than 4M bytes!\",\"result\" : \"1\"\n}";

// Copies the characters unchanged. Used for the records the camera replies with and for comparing
// request bodies byte for byte.
Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// When the text does not parse, a non-fatal failure shows the parser's error and the text. v is
// returned either way, so the caller's own field checks still run and fail as well.
Value ParseOrFail(const std::string& text)
{
    Value v;
    std::string error;
    EXPECT_TRUE(Reader::Parse(text, &v, &error)) << error << "\n" << text;
    return v;
}

// ---- The prompt texts, without a camera ------------------------------------

struct HostileText {
    // Label given to SCOPED_TRACE for each case.
    const char* what;
    std::string ansi; // the caller's text (GBK)
    std::string utf8; // the value the JSON text must carry
};

// Each case pairs a caller's text with the UTF-8 value the parsed JSON must give back. ASCII cases
// expect the same bytes, so any escaping must be undone exactly by parsing.
std::vector<HostileText> HostileTexts()
{
    std::string controls, controlsUtf8;
    // Bytes 1 through 31 only: the builders take C strings, so a zero byte would end the text
    // early.
    for (int c = 1; c < 0x20; ++c)
        controls += static_cast<char>(c);
    return {
        {"plain", "hello", "hello"},
        {"quotes and backslashes", "a\"b\\c\\\"d\"", "a\"b\\c\\\"d\""},
        {"an attempt to add a key", "x\",\"resultCode\":99,\"y\":\"", "x\",\"resultCode\":99,\"y\":\""},
        {"every control character", controls, controls},
        {"GBK plate", "\xD4\xC1" "B12345", "\xE7\xB2\xA4" "B12345"},
        // The second byte of this GBK character is '\': escaping before the
        // conversion would break the character or the string.
        {"GBK trail byte 0x5C", "\x95\x5C\"", "\xE6\x98\x9E\""},
        {"GBK trail byte 0x7C", "\x81\x7C", "\xE4\xBA\x85"},
        {"empty", "", ""},
    };
}

// The same text goes into all four string arguments, so every string field of the car-in prompt
// carries the hostile value next to fixed numbers.
TEST(TextPrompts, HostileTextsArriveAsTheSameValuesInValidJson)
{
    for (const HostileText& t : HostileTexts()) {
        SCOPED_TRACE(t.what);
        std::string prompt;
        // 12.5 is exact as a float, which lets the parsed money be compared as a double. -3 checks
        // that a negative resultCode survives.
        ASSERT_TRUE(jxlpr::text::BuildCarInPrompt(t.ansi.c_str(), t.ansi.c_str(), t.ansi.c_str(), t.ansi.c_str(),
                                                  12.5f, -3, 7, &prompt));
        Value v = ParseOrFail(prompt);
        EXPECT_EQ(v["type"].text, "licensedCarIn");
        EXPECT_EQ(v["msg"].text, t.utf8);
        EXPECT_EQ(v["resultCode"].number, -3);
        EXPECT_EQ(v["voiceType"].number, 7);
        EXPECT_EQ(v["data"]["carType"].text, t.utf8);
        EXPECT_EQ(v["data"]["cph"].text, t.utf8);
        EXPECT_EQ(v["data"]["reminderDay"].text, t.utf8);
        EXPECT_DOUBLE_EQ(v["data"]["reminderMoney"].number, 12.5);
        // Exactly the keys of the prompt, no more (nothing injected).
        EXPECT_EQ(v.members.size(), 5u);
        // data holds carType, cph, reminderDay and reminderMoney. A fifth key would mean text
        // broke out of its string.
        EXPECT_EQ(v["data"].members.size(), 4u);
    }
}

// Bytes that form no GBK character must still give parseable JSON, with a non-empty msg instead of
// the text being dropped.
TEST(TextPrompts, InvalidAnsiBytesStillGiveValidJson)
{
    // A lone lead byte at the end, bytes that are no GBK character.
    for (const char* text : {"abc\x81", "\xFF\xFF", "\x80x", "\xD4"}) {
        std::string prompt;
        ASSERT_TRUE(jxlpr::text::BuildCarInPrompt(text, "", "", "", 0, 0, 0, &prompt));
        Value v = ParseOrFail(prompt);
        EXPECT_FALSE(v["msg"].text.empty()) << "a replacement, not nothing";
    }
}

// Zeroes the field first, so shorter texts are terminated. A text of size bytes or more fills the
// field with no terminating zero.
void FillField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

TEST(TextPrompts, PaymentFieldsAreBoundedAndEscaped)
{
    LPR_PAYMENT_INFO info;
    std::memset(&info, 0, sizeof info);
    // Fields filled to their last byte (no terminating zero) end at the
    // field, not in the next one.
    std::memset(info.isCharge, 'Y', sizeof info.isCharge);
    FillField(info.isEnableCashChange, sizeof info.isEnableCashChange, "0");
    // 17.25 is exact as a float, so the parsed number can be compared exactly.
    info.money = 17.25f;
    // Quotes inside a field must be escaped and come back unchanged.
    FillField(info.carType, sizeof info.carType, "\"small\"");
    // A backslash after a GBK character checks that escaping and conversion keep both intact.
    FillField(info.cph, sizeof info.cph, "\xD4\xC1" "A\\12345");
    // A newline must be escaped in the JSON and parse back as a newline.
    FillField(info.parkDuration, sizeof info.parkDuration, "1h\n2m");
    FillField(info.inTime, sizeof info.inTime, "2026-01-01 08:00:00");
    FillField(info.outTime, sizeof info.outTime, "2026-01-01 09:02:00");
    // Filled to its last byte with no terminator. The expectation of 512 'c' below means the
    // builder reads exactly the field and stops there.
    std::memset(info.ccbQrcode, 'c', sizeof info.ccbQrcode);
    FillField(info.apliayPayQrcode, sizeof info.apliayPayQrcode, "https://pay.example/a?x=\"1\"");
    FillField(info.wechatPayQrcode, sizeof info.wechatPayQrcode, "weixin://wxpay/\t1");
    FillField(info.cmbQrcode, sizeof info.cmbQrcode, "");
    std::string prompt;
    // The last two numbers are 1 and 2; their keys are not checked in this test.
    ASSERT_TRUE(jxlpr::text::BuildPaymentPrompt("\xC7\xEB\xBD\xC9\xB7\xD1", info, 1, 2, &prompt));
    Value v = ParseOrFail(prompt);
    EXPECT_EQ(v["type"].text, "licensedPayment");
    EXPECT_EQ(v["msg"].text, "\xE8\xAF\xB7\xE7\xBC\xB4\xE8\xB4\xB9"); // 请缴费
    const Value& d = v["data"];
    // Eight 'Y' bytes, the whole field, and nothing from the field after it.
    EXPECT_EQ(d["isCharge"].text, std::string(8, 'Y'));
    EXPECT_EQ(d["isEnableCashChange"].text, "0");
    EXPECT_DOUBLE_EQ(d["money"].number, 17.25);
    EXPECT_EQ(d["carType"].text, "\"small\"");
    EXPECT_EQ(d["cph"].text, "\xE7\xB2\xA4" "A\\12345");
    EXPECT_EQ(d["parkDuration"].text, "1h\n2m");
    EXPECT_EQ(d["ccbQrcode"].text, std::string(512, 'c'));
    EXPECT_EQ(d["apliayPayQrcode"].text, "https://pay.example/a?x=\"1\"");
    EXPECT_EQ(d["wechatPayQrcode"].text, "weixin://wxpay/\t1");
    EXPECT_EQ(d["cmbQrcode"].text, "");
    EXPECT_EQ(d["inTime"].text, "2026-01-01 08:00:00");
    EXPECT_EQ(d["outTime"].text, "2026-01-01 09:02:00");
    // Twelve keys, each one checked above, so nothing was added.
    EXPECT_EQ(d.members.size(), 12u);
}

TEST(TextPrompts, APromptTooLongForItsRequestIsRefusedWhole)
{
    // A refused build must leave the output string as it was.
    std::string prompt = "unchanged";
    // Short enough before escaping, too long after it.
    const std::string quotes(600, '"');
    // Each quote escapes to two bytes, so 600 quotes become 1,200 bytes, above the car-in prompt
    // size.
    EXPECT_FALSE(jxlpr::text::BuildCarInPrompt(quotes.c_str(), "", "", "", 0, 0, 0, &prompt));
    EXPECT_EQ(prompt, "unchanged");
    // The largest message that fits: the whole text is exactly 1,024 bytes.
    std::string empty;
    // A prompt with every field empty gives the fixed overhead. Filling msg with kCarInPromptSize
    // minus that many 'm', which need no escaping, makes the prompt exactly the size.
    ASSERT_TRUE(jxlpr::text::BuildCarInPrompt("", "", "", "", 0, 0, 0, &empty));
    const std::string most(jxlpr::text::kCarInPromptSize - empty.size(), 'm');
    ASSERT_TRUE(jxlpr::text::BuildCarInPrompt(most.c_str(), "", "", "", 0, 0, 0, &prompt));
    EXPECT_EQ(prompt.size(), jxlpr::text::kCarInPromptSize);
    EXPECT_EQ(ParseOrFail(prompt)["msg"].text, most);
    // One byte more goes over the size and is refused.
    EXPECT_FALSE(jxlpr::text::BuildCarInPrompt((most + "m").c_str(), "", "", "", 0, 0, 0, &prompt));
    // A money value JSON cannot carry.
    EXPECT_FALSE(jxlpr::text::BuildCarInPrompt("", "", "", "", NAN, 0, 0, &prompt));
    // A payment record at its fullest still fits its request.
    LPR_PAYMENT_INFO full;
    // Every byte becomes 'q', so each text field is unterminated and is read at its full size.
    // money is then set to a finite value.
    std::memset(&full, 'q', sizeof full);
    // A large but finite amount, unlike the NAN refused just above.
    full.money = 1e9f;
    EXPECT_TRUE(jxlpr::text::BuildPaymentPrompt("msg", full, 0, 0, &prompt));
    ParseOrFail(prompt);
}

// ---- The functions against the camera --------------------------------------

class TextCommands : public camtest::CameraConnectionTest {
protected:
    // One camera serves the whole suite.
    static void SetUpTestSuite() { StartCamera(kCameraAddress); }

    // Keeps only the recorded command-channel requests with the given code, for tests where other
    // commands could also have been sent.
    static std::vector<simcam::Request> Requests(uint32_t command)
    {
        std::vector<simcam::Request> out;
        for (const auto& r : camera().Requests(Channel::kCommand)) {
            if (r.command == command)
                out.push_back(r);
        }
        return out;
    }
};

using WithRequest = int(JXLPR_CALL*)(LPR_HANDLE, const char*, int, char*, int);
using WithoutRequest = int(JXLPR_CALL*)(LPR_HANDLE, char*, int);

// The REQ and NOREQ macros set exactly one of withRequest and withoutRequest, and the test calls
// whichever is set.
struct Command {
    const char* name;
    uint32_t command;
    WithRequest withRequest;
    WithoutRequest withoutRequest;
};

// #f turns the function's name into the label used by SCOPED_TRACE.
#define REQ(f, c) {#f, c, f, nullptr}
#define NOREQ(f, c) {#f, c, nullptr, f}

// Device and robot variants share one command code. The test proves only that each function sends
// the code listed here.
const Command kCommands[] = {
    NOREQ(JxLPRClient_GetCpuInfo, 0x0F110001),      NOREQ(JxLPRClient_GetRobotCpuInfo, 0x0F110001),
    NOREQ(JxLPRClient_GetDeviceTime, 0x0F110002),   NOREQ(JxLPRClient_GetRobotTime, 0x0F110002),
    REQ(JxLPRClient_SetDeviceTime, 0x0F110003),     REQ(JxLPRClient_SetRobotTime, 0x0F110003),
    NOREQ(JxLPRClient_DeleteWhiteList, 0x0F110004), REQ(JxLPRClient_SetWhiteList, 0x0F110005),
    NOREQ(JxLPRClient_DeleteAdvertPic, 0x0F110006), NOREQ(JxLPRClient_DeleteRobotAdvertPic, 0x0F110006),
    REQ(JxLPRClient_SetAdvertPic, 0x0F110007),      REQ(JxLPRClient_SetRobotAdvertPic, 0x0F110007),
    REQ(JxLPRClient_GetDeviceLog, 0x0F110008),      REQ(JxLPRClient_GetRobotLog, 0x0F110008),
    NOREQ(JxLPRClient_OpenDoor, 0x0F110009),        NOREQ(JxLPRClient_RobotOpenDoor, 0x0F110009),
    NOREQ(JxLPRClient_GetDevicepara, 0x0F11000A),   NOREQ(JxLPRClient_GetRobotPara, 0x0F11000A),
    REQ(JxLPRClient_SetDevicepara, 0x0F11000B),     REQ(JxLPRClient_SetRobotPara, 0x0F11000B),
    REQ(JxLPRClient_DeviceReset, 0x0F11000C),       REQ(JxLPRClient_RobotReset, 0x0F11000C),
    NOREQ(JxLPRClient_DeleteDeviceLog, 0x0F11000D), NOREQ(JxLPRClient_DeleteRobotLog, 0x0F11000D),
    NOREQ(JxLPRClient_GetVersionInfo, 0x0F11000E),  NOREQ(JxLPRClient_GetRobotVersionInfo, 0x0F11000E),
    NOREQ(ParameterRestoreFactorySettings, 0x0F11000F),
    NOREQ(JxLPRClient_RobotParaRestoreFactorySettings, 0x0F11000F),
    REQ(JxLPRClient_CommonCMD, 0x0F110010),         REQ(JxLPRClient_RobotCommonCMD, 0x0F110010),
    REQ(JxLPRClient_GetWhiteList, 0x0F110011),      REQ(JxLPRClient_GetSnapshot, 0x0F110012),
    REQ(JxLPRClient_CheckWhiteList, 0x0F11001C),    REQ(JxLPRClient_SendWhiteList, 0x0F11001D),
};

TEST_F(TextCommands, EveryFunctionSendsItsCommandAndCopiesTheReply)
{
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        // Clears earlier traffic, so the requests read below belong to this function alone.
        camera().ClearRequests();
        // A reply of its own for this command, so that a function sending
        // another command cannot pass.
        const std::string reply = std::string("{\"reply\":\"") + c.name + "\"}";
        camera().SetRecord(c.command, TextBytes(reply));
        const std::string request = std::string("{\"request\":\"") + c.name + "\"}";
        char buffer[256];
        // The 0x5A fill shows where copying stopped: the byte right after the reply must still be
        // 0x5A, so no terminator is written.
        std::memset(buffer, 0x5A, sizeof buffer);
        const int result = c.withRequest ? c.withRequest(m_handle, request.data(), static_cast<int>(request.size()),
                                                         buffer, sizeof buffer)
                                         : c.withoutRequest(m_handle, buffer, sizeof buffer);
        // The result is the number of reply bytes copied.
        ASSERT_EQ(result, static_cast<int>(reply.size()));
        EXPECT_EQ(std::string(buffer, reply.size()), reply);
        EXPECT_EQ(static_cast<uint8_t>(buffer[reply.size()]), 0x5A) << "the reply is not terminated";
        auto sent = camera().Requests(Channel::kCommand);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, c.command);
        // Functions without a request send an empty body.
        EXPECT_EQ(sent[0].body, c.withRequest ? TextBytes(request) : Bytes{});
    }
    // The two downloads: their middle arguments are not sent.
    const std::pair<int(JXLPR_CALL*)(LPR_HANDLE, const char*, int, char*, int), uint32_t> downloads[] = {
        {JxLPRClient_DownLoadFile1, 0x0F110015}, {JxLPRClient_DownLoadFile2, 0x0F110016}};
    for (const auto& d : downloads) {
        camera().ClearRequests();
        char buffer[64] = {};
        // A non-empty "ignored" of length 7 is passed, yet the body sent must still be empty.
        const int result = d.first(m_handle, "ignored", 7, buffer, sizeof buffer);
        auto sent = camera().Requests(Channel::kCommand);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, d.second);
        EXPECT_TRUE(sent[0].body.empty());
        EXPECT_GT(result, 0);
        // No record is set for these commands, so the reply is the simulated camera's own. The
        // zeroed buffer lets strlen confirm the returned length.
        EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(result));
    }
}

TEST_F(TextCommands, SettingsSetOnTheDeviceReadBack)
{
    char reply[512] = {};
    const std::string para = "{\"volume\":\"9\",\"screen\":\"off\"}";
    // Set through the robot variant and read through the device variant: both reach the same
    // setting, which reads back byte for byte.
    ASSERT_GT(JxLPRClient_SetRobotPara(m_handle, para.data(), static_cast<int>(para.size()), reply, sizeof reply), 0);
    std::memset(reply, 0, sizeof reply);
    ASSERT_EQ(JxLPRClient_GetDevicepara(m_handle, reply, sizeof reply), static_cast<int>(para.size()));
    EXPECT_EQ(std::string(reply), para);
    // Restoring factory settings must change the parameters away from the value set above.
    ASSERT_GT(ParameterRestoreFactorySettings(m_handle, reply, sizeof reply), 0);
    std::memset(reply, 0, sizeof reply);
    ASSERT_GT(JxLPRClient_GetRobotPara(m_handle, reply, sizeof reply), 0);
    EXPECT_NE(std::string(reply), para);

    const std::string time = "2026-12-13 04:05:06";
    // The time is sent as plain text but read back inside a JSON reply, under "time".
    ASSERT_GT(JxLPRClient_SetDeviceTime(m_handle, time.data(), static_cast<int>(time.size()), reply, sizeof reply), 0);
    std::memset(reply, 0, sizeof reply);
    ASSERT_GT(JxLPRClient_GetRobotTime(m_handle, reply, sizeof reply), 0);
    EXPECT_EQ(ParseOrFail(reply)["time"].text, time);
}

TEST_F(TextCommands, RepliesThatDoNotFitAreNotCopied)
{
    // The cases show how third works. With 0, a 256-byte reply fits and 300 bytes do not. 1000
    // still refuses 257 bytes. 64 caps the reply at 64 bytes.
    struct Case {
        size_t replyBytes;
        int third; // Get_Face_ID's third argument
        int expected;
    } cases[] = {
        {300, 0, LPR_TEXT_REPLY_TOO_LONG},
        {257, 1000, LPR_TEXT_REPLY_TOO_LONG}, // never more than 256 bytes
        {256, 0, 256},
        {100, 64, LPR_TEXT_REPLY_TOO_LONG},   // a smaller buffer named by the caller
        {64, 64, 64},
    };
    // For each case, the buffer must hold exactly the copied 'f' bytes followed by untouched '#'.
    // A refused reply copies nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replyBytes);
        camera().SetRecord(0x0F11001B, Bytes(c.replyBytes, 'f'));
        // The buffer is larger than any reply here, so a write past the expected length would show
        // up as a changed '#'.
        std::vector<char> buffer(512, '#');
        EXPECT_EQ(JxLPRClient_Get_Face_ID(m_handle, buffer.data(), c.third), c.expected);
        const size_t copied = c.expected > 0 ? static_cast<size_t>(c.expected) : 0;
        EXPECT_EQ(std::string(buffer.data(), copied), std::string(copied, 'f'));
        EXPECT_EQ(std::string(buffer.data() + copied, buffer.size() - copied), std::string(buffer.size() - copied, '#'));
    }
    // Any function: a reply one byte larger than the buffer.
    camera().SetRecord(0x0F11000E, Bytes(33, 'v'));
    char small[32];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(JxLPRClient_GetVersionInfo(m_handle, small, sizeof small), LPR_TEXT_REPLY_TOO_LONG);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, '#'));
    // A negative buffer size is refused too.
    EXPECT_EQ(JxLPRClient_GetVersionInfo(m_handle, small, -5), LPR_TEXT_REPLY_TOO_LONG);
}

TEST_F(TextCommands, FaceEntryReadsIntoABufferOfItsOwnPerCall)
{
    // FaceEntryCmd takes no buffer from the caller. 256 bytes is the largest reply it returns
    // whole, as the 257-byte case below shows.
    camera().SetRecord(0x0F110017, Bytes(256, 'e'));
    std::vector<std::thread> threads;
    std::vector<int> results(4 * 5, 0);
    // Four threads make five calls each at the same time, and every one of the 20 results must be
    // the full 256.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                results[static_cast<size_t>(t * 5 + i)] = JxLPRClient_FaceEntryCmd(m_handle, 0);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int r : results)
        EXPECT_EQ(r, 256);
    camera().SetRecord(0x0F110017, Bytes(257, 'e'));
    EXPECT_EQ(JxLPRClient_FaceEntryCmd(m_handle, 0), LPR_TEXT_REPLY_TOO_LONG);
}

TEST_F(TextCommands, SizeLimitsRefuseLongerRequestsWithoutSending)
{
    // Pointers to a small buffer with a length beyond the limit: a refused
    // request must not be read at all.
    std::vector<char> request(64, 'w');
    {
        std::vector<char> reply(200, '#');
        // The length is kLimit + 1 but only 64 bytes lie behind the pointer. The call returns 0
        // and writes kTooLong into the 200-byte reply.
        EXPECT_EQ(JxLPRClient_SetWhiteList(m_handle, request.data(), kLimit + 1, reply.data(), 200), 0);
        EXPECT_STREQ(reply.data(), kTooLong);
    }
    {
        std::vector<char> reply(50, '#');
        EXPECT_EQ(JxLPRClient_GetSnapshot(m_handle, request.data(), kLimit + 1, reply.data(), 50), 0);
        EXPECT_EQ(std::string(reply.data(), 50), std::string(50, '#')) << "a buffer of 100 bytes or less is not touched";
    }
    {
        std::vector<char> reply(101, '#');
        // The advert limit is a separate one, yet the same text is written. 101 bytes is just
        // above the 100 that leaves a buffer untouched.
        EXPECT_EQ(JxLPRClient_SetAdvertPic(m_handle, request.data(), LPR_ADVERT_REQUEST_LIMIT + 1, reply.data(), 101), 0);
        EXPECT_STREQ(reply.data(), kTooLong) << "the same text for both limits";
    }
    // These must return 0. Their 16-byte reply buffers are not checked.
    for (auto f : {JxLPRClient_GetWhiteList, JxLPRClient_CheckWhiteList, JxLPRClient_SendWhiteList}) {
        char reply[16];
        EXPECT_EQ(f(m_handle, request.data(), kLimit + 1, reply, sizeof reply), 0);
    }
    // None of the refused calls reached the camera.
    EXPECT_TRUE(camera().Requests(Channel::kCommand).empty());

    // Exactly at the limit: sent whole.
    std::vector<char> whole(static_cast<size_t>(kLimit), 'a');
    char reply[128] = {};
    // The simulated camera's reply for this command reports the length of the body it received
    // under "length".
    const int result = JxLPRClient_SetWhiteList(m_handle, whole.data(), kLimit, reply, sizeof reply);
    ASSERT_GT(result, 0) << reply;
    EXPECT_EQ(ParseOrFail(std::string(reply, static_cast<size_t>(result)))["length"].number, kLimit);
#ifndef _WIN32
    // An advert picture of 10,000,000 bytes is within its limit.
    std::vector<char> picture(10000000, 'p');
    std::memset(reply, 0, sizeof reply);
    // Sent only outside Windows. 10,000,000 bytes must arrive whole, as the reported length shows.
    ASSERT_GT(JxLPRClient_SetAdvertPic(m_handle, picture.data(), static_cast<int>(picture.size()), reply, sizeof reply), 0);
    EXPECT_EQ(ParseOrFail(reply)["length"].number, 10000000);
#endif
}

TEST_F(TextCommands, NoTrafficWithoutAConnection)
{
    char reply[64];
    // Handle 0 and a handle that was never opened are both refused with 0.
    EXPECT_EQ(JxLPRClient_CommonCMD(0, "x", 1, reply, sizeof reply), 0);
    EXPECT_EQ(JxLPRClient_GetCpuInfo(987654, reply, sizeof reply), 0);
    EXPECT_EQ(JxLPRClient_FaceEntryCmd(0, 0), 0);
    EXPECT_EQ(JxLPRClient_LicensedCarIn(0, "m", "t", "p", "d", 1, 0, 0, reply, sizeof reply), 0);
    // None of the refused calls sent anything.
    EXPECT_TRUE(camera().Requests(Channel::kCommand).empty());
}

TEST_F(TextCommands, PromptsReachTheDeviceAsJsonInUtf8)
{
    char reply[64] = {};
    // The message ends in a quote and a backslash, and carType is the GBK character whose trail
    // byte is a backslash. Both must reach the camera as the expected UTF-8 values.
    ASSERT_GT(JxLPRClient_LicensedCarIn(m_handle, "\xBB\xB6\xD3\xAD\"\\", "\x95\x5C", "\xD4\xC1" "B12345", "3",
                                        9.5f, 0, 1, reply, sizeof reply),
              0);
    // Prompts travel as command 0x0F110010, the code listed for CommonCMD.
    auto sent = Requests(0x0F110010);
    ASSERT_EQ(sent.size(), 1u);
    Value v = ParseOrFail(std::string(sent[0].body.begin(), sent[0].body.end()));
    EXPECT_EQ(v["msg"].text, "\xE6\xAC\xA2\xE8\xBF\x8E\"\\"); // 欢迎"\ .
    EXPECT_EQ(v["data"]["cph"].text, "\xE7\xB2\xA4" "B12345");
    EXPECT_EQ(v["data"]["carType"].text, "\xE6\x98\x9E");
    EXPECT_EQ(v["data"]["reminderDay"].text, "3");

    camera().ClearRequests();
    LPR_PAYMENT_INFO info;
    std::memset(&info, 0, sizeof info);
    // The plate ends in a quote, which must be escaped inside the JSON.
    FillField(info.cph, sizeof info.cph, "\xD4\xC1" "Z0000\"");
    info.money = 3.5f;
    ASSERT_GT(JxLPRClient_LicensedPayment(m_handle, "pay", info, 2, 3, reply, sizeof reply), 0);
    sent = Requests(0x0F110010);
    ASSERT_EQ(sent.size(), 1u);
    v = ParseOrFail(std::string(sent[0].body.begin(), sent[0].body.end()));
    EXPECT_EQ(v["type"].text, "licensedPayment");
    EXPECT_EQ(v["data"]["cph"].text, "\xE7\xB2\xA4" "Z0000\"");
    EXPECT_DOUBLE_EQ(v["data"]["money"].number, 3.5);

    // Too long for its request: nothing is sent.
    camera().ClearRequests();
    const std::string longMessage(1100, 'x');
    // 1,100 ASCII bytes of message exceed the car-in prompt size, so the call returns 0 and the
    // check below finds nothing sent.
    EXPECT_EQ(JxLPRClient_LicensedCarIn(m_handle, longMessage.c_str(), "", "", "", 0, 0, 0, reply, sizeof reply), 0);
    EXPECT_TRUE(camera().Requests(Channel::kCommand).empty());
}

} // namespace
