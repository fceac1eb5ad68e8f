// Fill light, fan, relay, fleet mode, lines, serial port, lens, outputs,
// strobe, special plates, gate and lane settings.
#include "protocol/ConfigExportSupport.h"
#include "protocol/ConfigLogic.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

JXLPR_EXPORT(int) JxLPRClient_GetLedLightControl(LPR_HANDLE handle, LPR_LED_LIGHT_CONTROL* light) JXLPR_TRY
{
    // Reads the light-control record under command 0x6000; the matching set below uses the next
    // code, 0x6001, as most get/set pairs in this file do.
    return GetRecord(handle, __LINE__, __func__, 0x6000, light);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetLedLightControl(LPR_HANDLE handle, const LPR_LED_LIGHT_CONTROL* light) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x6001, light);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetFanSanControl(LPR_HANDLE handle, int32_t* state) JXLPR_TRY
{
    // The fan state is read back as a single int32_t under 0x6002.
    return GetRecord(handle, __LINE__, __func__, 0x6002, state);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetFanSanControl(LPR_HANDLE handle, int on) JXLPR_TRY
{
    // The caller's int is reduced to the fan value: kFanOn (1) when its low byte is non-zero, else
    // kFanOff (2). For example, on = 256 has low byte 0 and sends kFanOff, and on = -1 has low
    // byte 0xFF and sends kFanOn.
    const int32_t value = FanValueFor(on);
    // The converted value is a local, so its address stays valid for the whole request.
    return SetRecord(handle, __LINE__, __func__, 0x6003, &value);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetRelay_Action(LPR_HANDLE handle, const int32_t* action) JXLPR_TRY
{
    // The relay action is passed as the caller's own int32_t, with no conversion like the fan's.
    return SetRecord(handle, __LINE__, __func__, 0x6004, action);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetCheDuiMode(LPR_HANDLE handle, int32_t* on) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x6005, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetCheDuiMode(LPR_HANDLE handle, const int32_t* on) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x6006, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetGPIOStatus(LPR_HANDLE handle, int32_t* lines) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x6007, lines);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetSerialParameter(LPR_HANDLE handle, int port, LPR_SERIAL_PARAMETER* serial) JXLPR_TRY
{
    // Unlike the plain reads, this one adds a header parameter, the port number passed through
    // SerialPortParameter unchanged as uint32_t. Port 1 sends 1, and a negative port becomes a
    // large unsigned value. sizeof *serial is not evaluated, so it gives the record size even when
    // serial is null.
    return ExportCall(__LINE__, __func__)
        .Read(handle, 0x6100, serial, static_cast<int>(sizeof *serial), SerialPortParameter(port));
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSerialParameter(LPR_HANDLE handle, const LPR_SERIAL_PARAMETER* serial) JXLPR_TRY
{
    // The set takes no port argument, unlike the get, so only the record itself is sent under
    // 0x6101.
    return SetRecord(handle, __LINE__, __func__, 0x6101, serial);
} JXLPR_CATCH(0)

JXLPR_EXPORT(void) JxLPRClient_LensAction(LPR_HANDLE handle, const int32_t* direction) JXLPR_TRY
{
    // The export returns void, so the request's result is dropped, and the catch clause takes no
    // value to match.
    SetRecord(handle, __LINE__, __func__, 0x6102, direction);
} JXLPR_CATCH()

JXLPR_EXPORT(int) JxLPRClient_SerialTransferOut(LPR_HANDLE handle, const LPR_SERIAL_TRANSFER* transfer) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x6105, transfer);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SerialTransferIn(LPR_HANDLE handle, const LPR_SERIAL_CHANNEL* channel, int32_t* reply)
JXLPR_TRY
{
    // Query takes both an input record (the channel) and an output (reply) under the single
    // command 0x6106, rather than a get/set pair.
    return Query(handle, __LINE__, __func__, 0x6106, channel, reply);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetOutputParam(LPR_HANDLE handle, LPR_OUTPUT_PARAM* outputs) JXLPR_TRY
{
    // The output, special-plate, strobe, network-enable and door records continue the 0x72xx
    // numbering in even/odd get/set pairs up to 0x720F.
    return GetRecord(handle, __LINE__, __func__, 0x7204, outputs);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetOutputParam(LPR_HANDLE handle, const LPR_OUTPUT_PARAM* outputs) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7205, outputs);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetSpecialPlate(LPR_HANDLE handle, LPR_SPECIAL_PLATE* special) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7206, special);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSpecialPlate(LPR_HANDLE handle, const LPR_SPECIAL_PLATE* special) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7207, special);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetLedStrobe(LPR_HANDLE handle, LPR_LED_STROBE* strobe) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7208, strobe);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetLedStrobe(LPR_HANDLE handle, const LPR_LED_STROBE* strobe) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7209, strobe);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetNetEnableTuoji(LPR_HANDLE handle, int32_t* on) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x720A, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetNetEnableTuoji(LPR_HANDLE handle, const int32_t* on) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x720B, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetDoorOpenDelay(LPR_HANDLE handle, int32_t* ms) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x720C, ms);
} JXLPR_CATCH(0)

// Any value is sent as it is.
JXLPR_EXPORT(int) JxLPRClient_SetDoorOpenDelay(LPR_HANDLE handle, const int32_t* ms) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    // A null ms is refused before the handle is used at all.
    if (!ms)
        return call.Refuse();
    // The write sends exactly the four bytes of *ms under 0x720D; no range check stands between
    // the caller and the request.
    return call.Write(handle, 0x720D, ms, static_cast<int>(sizeof *ms));
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetDoorType(LPR_HANDLE handle, int32_t* lane) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x720E, lane);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetDoorType(LPR_HANDLE handle, const int32_t* lane) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x720F, lane);
} JXLPR_CATCH(0)
