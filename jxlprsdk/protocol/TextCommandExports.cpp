// The text command family of face terminals, robots and parking display
// terminals: one request of command 0x0F11xxxx with an optional text, the
// device's text reply copied into the caller's buffer, and the two JSON
// prompts of the display terminals.
#include <cstring>
#include <string>

#include "JxLPRSDK.h"
#include "protocol/TextPrompts.h"
#include "session/ExportGuard.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

// Both names of each device/robot pair below send the same code from this table, and FaceConfigGet
// receives it as the command of the request.
constexpr uint32_t kCmdCpuInfo = 0x0F110001;
constexpr uint32_t kCmdGetTime = 0x0F110002;
constexpr uint32_t kCmdSetTime = 0x0F110003;
constexpr uint32_t kCmdDeleteWhitelist = 0x0F110004;
constexpr uint32_t kCmdSetWhitelist = 0x0F110005;
constexpr uint32_t kCmdDeleteAdvert = 0x0F110006;
constexpr uint32_t kCmdSetAdvert = 0x0F110007;
constexpr uint32_t kCmdGetLog = 0x0F110008;
constexpr uint32_t kCmdOpenDoor = 0x0F110009;
constexpr uint32_t kCmdGetPara = 0x0F11000A;
constexpr uint32_t kCmdSetPara = 0x0F11000B;
constexpr uint32_t kCmdReset = 0x0F11000C;
constexpr uint32_t kCmdDeleteLog = 0x0F11000D;
constexpr uint32_t kCmdVersion = 0x0F11000E;
constexpr uint32_t kCmdFactorySettings = 0x0F11000F;
constexpr uint32_t kCmdCommon = 0x0F110010;
constexpr uint32_t kCmdGetWhitelist = 0x0F110011;
constexpr uint32_t kCmdSnapshot = 0x0F110012;
constexpr uint32_t kCmdDownload1 = 0x0F110015;
constexpr uint32_t kCmdDownload2 = 0x0F110016;
constexpr uint32_t kCmdFaceEntry = 0x0F110017;
constexpr uint32_t kCmdFaceId = 0x0F11001B;
constexpr uint32_t kCmdCheckWhitelist = 0x0F11001C;
constexpr uint32_t kCmdSendWhitelist = 0x0F11001D;

// The size of the reply buffer FaceEntryCmd keeps on its stack, and the most that Get_Face_ID
// hands FaceConfigGet as the caller's buffer size.
constexpr int kFaceReplySize = 256;
// The too-long text is written only into buffers larger than this.
constexpr int kTooLongTextMinBuffer = 100;
// The reply of a refused request. memcpy copies sizeof, so the 85 characters and their terminating
// zero go in, 86 bytes in all, which any buffer above 100 bytes holds.
const char kTooLongText[] =
    "{\n\"message\":\"It's too long to send! Can't be greater than 4M bytes!\",\"result\" : \"1\"\n}";

// The common step of every text command: the entry line, the request on the
// connection's command port, the value line.
int SendAndReceive(LPR_HANDLE handle, uint32_t command, const char* request, int requestLength, char* reply,
                   int replySize)
{
    // Logged before the handle is resolved, so every call leaves an entry line, even one whose
    // handle names no connection.
    LogEntry(__LINE__, "JxLPRClient_SendAndReceive");
    std::shared_ptr<NET_AVPlayer> connection =
        ResolveConnection(handle, __LINE__, "JxLPRClient_SendAndReceive");
    // An unresolved handle returns 0 without a value line and without touching the reply buffer.
    if (!connection)
        return 0;
    // A negative size is no buffer at all: FaceConfigGet then accepts no
    // reply longer than 0 bytes.
    const unsigned size = replySize > 0 ? static_cast<unsigned>(replySize) : 0u;
    // The request goes as a pointer and an explicit length, so it needs no terminating zero;
    // exports without a text pass nullptr and 0. The result is returned just as FaceConfigGet
    // gives it, and it is also the value that gets logged.
    const int result = connection->FaceConfigGet(command, request, requestLength, reply, size);
    LogValue(__LINE__, result);
    return result;
}

// A request with a size limit: longer requests are not sent.
int SendLimited(LPR_HANDLE handle, uint32_t command, int limit, const char* request, int requestLength, char* reply,
                int replySize)
{
    // The check comes before SendAndReceive, so a refused request resolves no connection, logs no
    // entry line and reaches no device. Example: with a limit of 100, a length of 101 is refused
    // and a length of 100 is sent.
    if (requestLength > limit) {
        // A null reply, or one of 100 bytes or fewer, gets nothing written, and the caller sees
        // only the 0 that a failed connection also returns.
        if (reply && replySize > kTooLongTextMinBuffer)
            std::memcpy(reply, kTooLongText, sizeof kTooLongText);
        return 0;
    }
    return SendAndReceive(handle, command, request, requestLength, reply, replySize);
}

} // namespace

// Requests without a text, each under its own name and its robot name.
#define TEXT_CMD_NO_REQUEST(name, command)                                                  \
    JXLPR_EXPORT(int) name(LPR_HANDLE handle, char* reply, int replySize) JXLPR_TRY        \
    {                                                                                      \
        return SendAndReceive(handle, command, nullptr, 0, reply, replySize);              \
    } JXLPR_CATCH(0)
// TEXT_CMD_REQUEST passes the caller's text and length through unchanged; TEXT_CMD_LIMITED puts
// the size check of SendLimited in front. Every export body sits between JXLPR_TRY and
// JXLPR_CATCH(0).
#define TEXT_CMD_REQUEST(name, command)                                                                         \
    JXLPR_EXPORT(int) name(LPR_HANDLE handle, const char* request, int requestLength, char* reply, int replySize) \
    JXLPR_TRY                                                                                                   \
    {                                                                                                           \
        return SendAndReceive(handle, command, request, requestLength, reply, replySize);                      \
    } JXLPR_CATCH(0)
#define TEXT_CMD_LIMITED(name, command, limit)                                                                  \
    JXLPR_EXPORT(int) name(LPR_HANDLE handle, const char* request, int requestLength, char* reply, int replySize) \
    JXLPR_TRY                                                                                                   \
    {                                                                                                           \
        return SendLimited(handle, command, limit, request, requestLength, reply, replySize);                  \
    } JXLPR_CATCH(0)

// Where a pair exists, each operation is exported once under a device name and once under a robot
// name, and both send the same code. The whitelist and snapshot texts are held to
// LPR_TEXT_REQUEST_LIMIT and the advert texts to LPR_ADVERT_REQUEST_LIMIT; the other texts go
// unchecked.
TEXT_CMD_NO_REQUEST(JxLPRClient_GetCpuInfo, kCmdCpuInfo)
TEXT_CMD_NO_REQUEST(JxLPRClient_GetRobotCpuInfo, kCmdCpuInfo)
TEXT_CMD_NO_REQUEST(JxLPRClient_GetDeviceTime, kCmdGetTime)
TEXT_CMD_NO_REQUEST(JxLPRClient_GetRobotTime, kCmdGetTime)
TEXT_CMD_REQUEST(JxLPRClient_SetDeviceTime, kCmdSetTime)
TEXT_CMD_REQUEST(JxLPRClient_SetRobotTime, kCmdSetTime)
TEXT_CMD_NO_REQUEST(JxLPRClient_DeleteWhiteList, kCmdDeleteWhitelist)
TEXT_CMD_LIMITED(JxLPRClient_SetWhiteList, kCmdSetWhitelist, LPR_TEXT_REQUEST_LIMIT)
TEXT_CMD_NO_REQUEST(JxLPRClient_DeleteAdvertPic, kCmdDeleteAdvert)
TEXT_CMD_NO_REQUEST(JxLPRClient_DeleteRobotAdvertPic, kCmdDeleteAdvert)
TEXT_CMD_LIMITED(JxLPRClient_SetAdvertPic, kCmdSetAdvert, LPR_ADVERT_REQUEST_LIMIT)
TEXT_CMD_LIMITED(JxLPRClient_SetRobotAdvertPic, kCmdSetAdvert, LPR_ADVERT_REQUEST_LIMIT)
TEXT_CMD_REQUEST(JxLPRClient_GetDeviceLog, kCmdGetLog)
TEXT_CMD_REQUEST(JxLPRClient_GetRobotLog, kCmdGetLog)
TEXT_CMD_NO_REQUEST(JxLPRClient_OpenDoor, kCmdOpenDoor)
TEXT_CMD_NO_REQUEST(JxLPRClient_RobotOpenDoor, kCmdOpenDoor)
TEXT_CMD_NO_REQUEST(JxLPRClient_GetDevicepara, kCmdGetPara)
TEXT_CMD_NO_REQUEST(JxLPRClient_GetRobotPara, kCmdGetPara)
TEXT_CMD_REQUEST(JxLPRClient_SetDevicepara, kCmdSetPara)
TEXT_CMD_REQUEST(JxLPRClient_SetRobotPara, kCmdSetPara)
TEXT_CMD_REQUEST(JxLPRClient_DeviceReset, kCmdReset)
TEXT_CMD_REQUEST(JxLPRClient_RobotReset, kCmdReset)
TEXT_CMD_NO_REQUEST(JxLPRClient_DeleteDeviceLog, kCmdDeleteLog)
TEXT_CMD_NO_REQUEST(JxLPRClient_DeleteRobotLog, kCmdDeleteLog)
TEXT_CMD_NO_REQUEST(JxLPRClient_GetVersionInfo, kCmdVersion)
TEXT_CMD_NO_REQUEST(JxLPRClient_GetRobotVersionInfo, kCmdVersion)
TEXT_CMD_NO_REQUEST(ParameterRestoreFactorySettings, kCmdFactorySettings)
TEXT_CMD_NO_REQUEST(JxLPRClient_RobotParaRestoreFactorySettings, kCmdFactorySettings)
TEXT_CMD_REQUEST(JxLPRClient_CommonCMD, kCmdCommon)
TEXT_CMD_REQUEST(JxLPRClient_RobotCommonCMD, kCmdCommon)
TEXT_CMD_LIMITED(JxLPRClient_GetWhiteList, kCmdGetWhitelist, LPR_TEXT_REQUEST_LIMIT)
TEXT_CMD_LIMITED(JxLPRClient_GetSnapshot, kCmdSnapshot, LPR_TEXT_REQUEST_LIMIT)
TEXT_CMD_LIMITED(JxLPRClient_CheckWhiteList, kCmdCheckWhitelist, LPR_TEXT_REQUEST_LIMIT)
TEXT_CMD_LIMITED(JxLPRClient_SendWhiteList, kCmdSendWhitelist, LPR_TEXT_REQUEST_LIMIT)

JXLPR_EXPORT(int) JxLPRClient_DownLoadFile1(LPR_HANDLE handle, const char*, int, char* reply, int replySize) JXLPR_TRY
{
    // The text and length parameters are unnamed and ignored, so the request always goes without a
    // text, as in the no-text exports.
    return SendAndReceive(handle, kCmdDownload1, nullptr, 0, reply, replySize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_DownLoadFile2(LPR_HANDLE handle, const char*, int, char* reply, int replySize) JXLPR_TRY
{
    // The same as DownLoadFile1 except for the command code.
    return SendAndReceive(handle, kCmdDownload2, nullptr, 0, reply, replySize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_FaceEntryCmd(LPR_HANDLE handle, int) JXLPR_TRY
{
    // The reply is read into this call's own buffer and dropped.
    char reply[kFaceReplySize];
    // The int argument is unused. The reply is written only into the local buffer, so only
    // FaceConfigGet's result reaches the caller.
    return SendAndReceive(handle, kCmdFaceEntry, nullptr, 0, reply, kFaceReplySize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_Get_Face_ID(LPR_HANDLE handle, char* reply, int size) JXLPR_TRY
{
    // The buffer holds 256 bytes; a caller that names a smaller one in the
    // third argument is held to it.
    const int replySize = size > 0 && size < kFaceReplySize ? size : kFaceReplySize;
    // Examples: a size of 100 gives 100, while 0, -5 or 1000 all give 256. FaceConfigGet is
    // therefore never told of more than 256 bytes, whatever size is named.
    return SendAndReceive(handle, kCmdFaceId, nullptr, 0, reply, replySize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_LicensedCarIn(LPR_HANDLE handle, const char* msg, const char* carType,
                                            const char* plate, const char* reminderDay, float reminderMoney,
                                            int resultCode, int voiceType, char* reply, int replySize) JXLPR_TRY
{
    std::string prompt;
    // A prompt that cannot be built (an amount that is not finite, or a text over kCarInPromptSize
    // bytes) returns 0 before any connection is resolved, so no log line is written.
    if (!text::BuildCarInPrompt(msg, carType, plate, reminderDay, reminderMoney, resultCode, voiceType, &prompt))
        return 0;
    // Sent through JxLPRClient_CommonCMD, so the prompt travels as a common command with its log
    // lines, and no request limit applies beyond the prompt's own size check.
    return JxLPRClient_CommonCMD(handle, prompt.data(), static_cast<int>(prompt.size()), reply, replySize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_LicensedPayment(LPR_HANDLE handle, const char* msg, LPR_PAYMENT_INFO info,
                                              int resultCode, int voiceType, char* reply, int replySize) JXLPR_TRY
{
    std::string prompt;
    // Here the amount is info.money and the size limit is kPaymentPromptSize; the failure path is
    // the same as for the car-in prompt.
    if (!text::BuildPaymentPrompt(msg, info, resultCode, voiceType, &prompt))
        return 0;
    return JxLPRClient_CommonCMD(handle, prompt.data(), static_cast<int>(prompt.size()), reply, replySize);
} JXLPR_CATCH(0)
