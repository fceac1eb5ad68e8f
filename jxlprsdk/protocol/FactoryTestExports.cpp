// Factory test steps: each reads the camera's answer as it sends it.
#include "protocol/ConfigExportSupport.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

namespace {
// Byte count of the two line-state answers, passed to GetBytes instead of a record size.
constexpr int kLineStatesSize = 16;
}

JXLPR_EXPORT(int) JxLPRClient_TestStart(LPR_HANDLE handle, int32_t* answer) JXLPR_TRY
{
    // The factory steps use the consecutive codes 0x0F000000..0x0F000006, and each is a read that
    // returns the camera's answer.
    return GetRecord(handle, __LINE__, __func__, 0x0F000000, answer);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_TestDefstatus(LPR_HANDLE handle, int32_t* answer) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F000001, answer);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_TestCheckallout(LPR_HANDLE handle, int32_t* answer) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F000002, answer);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_TestCheckallIn(LPR_HANDLE handle, unsigned char* answer) JXLPR_TRY
{
    // The size passed is fixed at 16 rather than taken from the caller, so answer must have room
    // for at least 16 bytes.
    return GetBytes(handle, __LINE__, __func__, 0x0F000003, answer, kLineStatesSize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_TestCheckOther(LPR_HANDLE handle, unsigned char* answer) JXLPR_TRY
{
    return GetBytes(handle, __LINE__, __func__, 0x0F000004, answer, kLineStatesSize);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_TestCheckReset(LPR_HANDLE handle, int32_t* answer) JXLPR_TRY
{
    // The reset and exit steps answer with a single int32_t, like the start step.
    return GetRecord(handle, __LINE__, __func__, 0x0F000005, answer);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_TestCheckEXIT(LPR_HANDLE handle, int32_t* answer) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F000006, answer);
} JXLPR_CATCH(0)
