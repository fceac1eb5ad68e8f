// Trigger loop, provinces, plate sizes and kinds, overlays, plate filter and
// remapping, whitelist rules.
#include "protocol/ConfigExportSupport.h"
#include "display/Display.h"
#include "protocol/ConfigLogic.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

namespace {

// The connection keeps the loop's corners, per mille, for drawing.
void StoreLoopCorners(NET_AVPlayer& connection, const LPR_TRIGGER_LOOP& loop)
{
    // The four x and four y values are copied out of loop.corner in order, one array per axis.
    const LoopCorners corners = LoopCornersOf(loop);
    // The connection receives the two arrays, replacing whatever corners it held before.
    connection.SetLoopCorners(corners.x, corners.y);
}

} // namespace

JXLPR_EXPORT(int) JxLPRClient_GetTriggerLoopEx(LPR_HANDLE handle, LPR_TRIGGER_LOOP* loop) JXLPR_TRY
{
    // WithRecord hands the lambda the connection and the record by reference, so the read fills
    // that record in place.
    return WithRecord(handle, __LINE__, __func__, loop, [](NET_AVPlayer& connection, LPR_TRIGGER_LOOP& read) {
        // size starts as the full record size and is passed by address to ConfigRead.
        int size = static_cast<int>(sizeof read);
        const int result = connection.ConfigRead(0x7002, &read, &size, 0);
        // The corners are stored only when the read returned non-zero, so a failed read leaves the
        // previously stored corners in place.
        if (result)
            StoreLoopCorners(connection, read);
        return result;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetTriggerLoopEx(LPR_HANDLE handle, const LPR_TRIGGER_LOOP* loop) JXLPR_TRY
{
    return WithRecord(handle, __LINE__, __func__, loop, [](NET_AVPlayer& connection, const LPR_TRIGGER_LOOP& sent) {
        // In the set, the corners are stored before the request and whatever its result, so they
        // follow the record sent rather than the camera's answer.
        StoreLoopCorners(connection, sent);
        const int result = connection.ConfigSet(0x7003, &sent, static_cast<int>(sizeof sent));
        // A display shows the second loop line for the passing direction 0.
        if (result == 1)
            connection.WithDisplay([&](CDisplay& display) { display.SetDrawDouble(SecondLoopLineShown(sent) ? 1 : 0); });
        return result;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetDeftrigger(LPR_HANDLE handle, LPR_DEF_TRIGGER* loop) JXLPR_TRY
{
    // The default trigger is only read, under 0x0F001003, with no record processing like the
    // loop's.
    return GetRecord(handle, __LINE__, __func__, 0x0F001003, loop);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetSupportedProvinces(LPR_HANDLE handle, LPR_SUPPORTED_PROVINCES* provinces) JXLPR_TRY
{
    // The plain provinces record uses 0x7004/0x7005. The _EX record below is a different type
    // under 0x7011/0x7012.
    return GetRecord(handle, __LINE__, __func__, 0x7004, provinces);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSupportedProvinces(LPR_HANDLE handle, const LPR_SUPPORTED_PROVINCES* provinces)
JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7005, provinces);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetSupportedProvinces_EX(LPR_HANDLE handle, LPR_SUPPORTED_PROVINCES_EX* presets) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7011, presets);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSupportedProvinces_EX(LPR_HANDLE handle, const LPR_SUPPORTED_PROVINCES_EX* presets)
JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7012, presets);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetLprsMaxPlateSize(LPR_HANDLE handle, LPR_MAX_PLATE_SIZE* size) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7006, size);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetLprsMaxPlateSize(LPR_HANDLE handle, const LPR_MAX_PLATE_SIZE* size) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7007, size);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetSupportedLprcPlateType(LPR_HANDLE handle, int32_t* kinds) JXLPR_TRY
{
    // Both plate-kind pairs carry one int32_t but use different commands: 0x7008/0x7009 here,
    // 0x7015/0x7016 for the _New pair.
    return GetRecord(handle, __LINE__, __func__, 0x7008, kinds);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSupportedLprcPlateType(LPR_HANDLE handle, const int32_t* kinds) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7009, kinds);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetSupportedLprcPlateType_New(LPR_HANDLE handle, int32_t* kinds) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7015, kinds);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSupportedLprcPlateType_New(LPR_HANDLE handle, const int32_t* kinds) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7016, kinds);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ForceTrigger(LPR_HANDLE handle)
JXLPR_TRY
{
    // Action sends the bare command 0x700A, with no record in either direction.
    return Action(handle, __LINE__, __func__, 0x700A);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetChePaiFrame(LPR_HANDLE handle, int32_t* on) JXLPR_TRY
{
    // The get and the set of this switch have different names but consecutive codes, 0x700B and
    // 0x700C. The same holds for the result switch at 0x700D/0x700E.
    return GetRecord(handle, __LINE__, __func__, 0x700B, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSaveChePaiFrame(LPR_HANDLE handle, const int32_t* on) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x700C, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetChePaiResult(LPR_HANDLE handle, int32_t* on) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x700D, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSaveChePaiResult(LPR_HANDLE handle, const int32_t* on) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x700E, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetCheckChePaiExist(LPR_HANDLE handle, int32_t* on) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x700F, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetCheckChePaiExist(LPR_HANDLE handle, const int32_t* on) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7010, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetPlateFilter(LPR_HANDLE handle, LPR_PLATE_FILTER* filter) JXLPR_TRY
{
    // GetPlateFilter carries an LPR_PLATE_FILTER record under 0x7013. GetFilterPlate below carries
    // a single int32_t mode under 0x701B, so the two are not interchangeable.
    return GetRecord(handle, __LINE__, __func__, 0x7013, filter);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetPlateFilter(LPR_HANDLE handle, const LPR_PLATE_FILTER* filter) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7014, filter);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetPlatereMap(LPR_HANDLE handle, LPR_PLATE_REMAP* remap) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7017, remap);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetPlatereMap(LPR_HANDLE handle, const LPR_PLATE_REMAP* remap) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7018, remap);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetStableOutput(LPR_HANDLE handle, int32_t* on) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7019, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetStableOutput(LPR_HANDLE handle, const int32_t* on) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x701A, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetFilterPlate(LPR_HANDLE handle, int32_t* mode) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x701B, mode);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetFilterPlate(LPR_HANDLE handle, const int32_t* mode) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x701C, mode);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetWhitelistCheck(LPR_HANDLE handle, LPR_WHITELIST_CHECK* check) JXLPR_TRY
{
    // The whitelist rules occupy 0x7200..0x7203, and the output parameters continue the numbering
    // at 0x7204.
    return GetRecord(handle, __LINE__, __func__, 0x7200, check);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetWhitelistCheck(LPR_HANDLE handle, const LPR_WHITELIST_CHECK* check) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7201, check);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetWhitelistMatch(LPR_HANDLE handle, LPR_WHITELIST_MATCH* match) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x7202, match);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetWhitelistMatch(LPR_HANDLE handle, const LPR_WHITELIST_MATCH* match) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7203, match);
} JXLPR_CATCH(0)
