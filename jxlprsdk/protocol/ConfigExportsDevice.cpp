// Device information, descriptive texts, clock, NTP, scheduled reboot, memory
// card and user accounts.
#include "protocol/ConfigExportSupport.h"
#include "protocol/ConfigLogic.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

namespace {

constexpr int kNetUniqueIdSize = 16;
constexpr int kDescriptionSize = 128;
constexpr int kBootTimeSize = 64;

// A text get: the camera's bytes as they came. A text that fills its whole
// field has no terminator; the caller reads it with the field's length.
int GetText(LPR_HANDLE handle, int site, const char* name, uint32_t command, char* text, int size)
{
    // Forwards to GetBytes with size as the reply length, so the caller's buffer must hold size
    // bytes; no terminator is added.
    return GetBytes(handle, site, name, command, text, size);
}

// Reads the accounts: the caller's record receives them, deciphered, only
// from a reply that carried the whole record. A reply without a body is a
// success that leaves the record as it was.
int ReadUserAccounts(const NET_AVPlayer& connection, LPR_USER_LOAD_INFO& accounts)
{
    // Requested with no body; the reply, if it has one, is the whole LPR_USER_LOAD_INFO record.
    constexpr uint32_t kGetUserAccounts = 0x1800;
    constexpr int kSize = static_cast<int>(sizeof(LPR_USER_LOAD_INFO));
    CTcpSocket socket;
    FrameHeader16 reply{};
    // The reply header must carry the request command with kReplyFlag set; a reply to another
    // command counts as failure and its body is not read.
    if (!OpenExchange(connection, socket, kGetUserAccounts, nullptr, 0, &reply) ||
        reply.command != (kGetUserAccounts | kReplyFlag))
        return 0;
    // An empty body returns success before any receive, leaving the caller's record untouched.
    if (reply.length == 0)
        return 1;
    LPR_USER_LOAD_INFO wire;
    // Received into a local record, so a short reply, which returns 0, never leaves a partial or
    // still enciphered record in the caller's memory.
    if (socket.RecvFull(&wire, kSize) != kSize)
        return 0;
    DecipherUserAccounts(wire);
    accounts = wire;
    return 1;
}

} // namespace

JXLPR_EXPORT(int) JxLPRClient_GetDeviceInfo(LPR_HANDLE handle, LPR_DEVICE_INFO* info) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x1000, info);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetNetUniqueID(LPR_HANDLE handle, char* id) JXLPR_TRY
{
    // The ID is read as 16 raw bytes; a 16-character ID arrives without a terminator.
    return GetText(handle, __LINE__, __func__, 0x0F001000, id, kNetUniqueIdSize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetDevDescription(LPR_HANDLE handle, char* description) JXLPR_TRY
{
    return GetText(handle, __LINE__, __func__, 0x0F001001, description, kDescriptionSize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetDevDescription(LPR_HANDLE handle, const char* description) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    auto connection = call.Connection(handle);
    if (!connection)
        return 0;
    char field[kDescriptionSize];
    // When CopyTextToField reports failure, the call is refused with its second log line and
    // nothing is sent.
    if (!CopyTextToField(field, sizeof field, description))
        return call.Refuse();
    // The whole 128-byte field is sent, whatever the text's length.
    return call.Done(connection->ConfigSet(0x0F001002, field, kDescriptionSize));
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetTuojiVersion(LPR_HANDLE handle, LPR_TUOJI_VERSION* version) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F001200, version);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetSysBootTime(LPR_HANDLE handle, char* bootTime) JXLPR_TRY
{
    // Read as 64 raw bytes through GetBytes, the same path the text gets above use.
    return GetBytes(handle, __LINE__, __func__, 0x0F001300, bootTime, kBootTimeSize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetDevDateTime(LPR_HANDLE handle, LPR_DEV_DATE_TIME* time) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x4000, time);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetDevDateTime(LPR_HANDLE handle, const LPR_DEV_DATE_TIME* time) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x4001, time);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SyncLocalPcTime(LPR_HANDLE handle) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    auto connection = call.Connection(handle);
    if (!connection)
        return 0;
    const LPR_DEV_DATE_TIME now = DateTimeFromLocal(LocalTimeNow());
    // Uses the same command as JxLPRClient_SetDevDateTime, with the PC's local time at the moment
    // of the call as the record.
    return call.Done(connection->ConfigSet(0x4001, &now, static_cast<int>(sizeof now)));
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetDevNtpParam(LPR_HANDLE handle, LPR_DEV_NTP_PARAM* ntp) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x4002, ntp);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetDevNtpParam(LPR_HANDLE handle, const LPR_DEV_NTP_PARAM* ntp) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x4003, ntp);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetRebootTime(LPR_HANDLE handle, LPR_REBOOT_TIME* schedule) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x1007, schedule);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetRebootTime(LPR_HANDLE handle, const LPR_REBOOT_TIME* schedule) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x1008, schedule);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetTFCardInfo(LPR_HANDLE handle, LPR_TF_CARD_INFO* card) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x6104, card);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetUserLoadInfo(LPR_HANDLE handle, LPR_USER_LOAD_INFO* accounts) JXLPR_TRY
{
    // WithRecord refuses a null accounts pointer before ReadUserAccounts runs, so the helper can
    // take a reference.
    return WithRecord(handle, __LINE__, __func__, accounts, ReadUserAccounts);
} JXLPR_CATCH(0)

// The caller's record stays plain: a copy is enciphered, so sending the same
// record again sends the same accounts.
JXLPR_EXPORT(int) JxLPRClient_SetUserLoadInfo(LPR_HANDLE handle, const LPR_USER_LOAD_INFO* accounts) JXLPR_TRY
{
    return WithRecord(handle, __LINE__, __func__, accounts,
                      [](NET_AVPlayer& connection, const LPR_USER_LOAD_INFO& plain) {
                          LPR_USER_LOAD_INFO wire = plain;
                          EncipherUserAccounts(wire);
                          // The enciphered copy is sent whole, and ConfigSet's result becomes the
                          // value line through WithRecord.
                          return connection.ConfigSet(0x1801, &wire, static_cast<int>(sizeof wire));
                      });
} JXLPR_CATCH(0)
