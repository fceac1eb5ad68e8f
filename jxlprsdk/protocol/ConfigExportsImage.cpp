// Exposure, picture basics, JPEG quality, on-screen display, strong-light
// suppression, video encoding and installation distance.
#include "protocol/ConfigExportSupport.h"
#include "protocol/ConfigLogic.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

JXLPR_EXPORT(int) JxLPRClient_GetExpGain(LPR_HANDLE handle, LPR_EXP_GAIN* exposure) JXLPR_TRY
{
    // The image records use the 0x50xx range, with the get on the even code and the set one above.
    return GetRecord(handle, __LINE__, __func__, 0x5000, exposure);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetExpGain(LPR_HANDLE handle, const LPR_EXP_GAIN* exposure) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x5001, exposure);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetImgBase(LPR_HANDLE handle, LPR_IMG_BASE* picture) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x5002, picture);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetImgBase(LPR_HANDLE handle, const LPR_IMG_BASE* picture) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x5003, picture);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetJpegQuality(LPR_HANDLE handle, int32_t* quality) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x5004, quality);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetJpegQuality(LPR_HANDLE handle, const int32_t* quality) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x5005, quality);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetOsdParam(LPR_HANDLE handle, LPR_OSD_PARAM* osd) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x5006, osd);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetOsdParam(LPR_HANDLE handle, const LPR_OSD_PARAM* osd) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    // The connection is looked up with both the handle and the record. When none is obtained the
    // export returns 0 directly, not through call.Done.
    auto connection = call.Connection(handle, osd);
    if (!connection)
        return 0;
    // Values out of range are refused without a request and without a line.
    if (!OsdParamAcceptable(*osd))
        return 0;
    // Only a record that passed the check reaches ConfigSet; its result goes through call.Done.
    return call.Done(connection->ConfigSet(0x5007, osd, static_cast<int>(sizeof *osd)));
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetBLCPara(LPR_HANDLE handle, int32_t* on) JXLPR_TRY
{
    // This pair carries a single int32_t switch under 0x5008/0x5009. The similarly named BLCPARA
    // pair below carries an LPR_BLC_PARA record under other codes.
    return GetRecord(handle, __LINE__, __func__, 0x5008, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetBLCPara(LPR_HANDLE handle, const int32_t* on) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x5009, on);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetBLCPARA(LPR_HANDLE handle, LPR_BLC_PARA* values) JXLPR_TRY
{
    // The record form uses 0x500E/0x500F, after the encoding and distance pairs at 0x500A..0x500D.
    return GetRecord(handle, __LINE__, __func__, 0x500E, values);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetBLCPARA(LPR_HANDLE handle, const LPR_BLC_PARA* values) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x500F, values);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetBLCTimePARA(LPR_HANDLE handle, LPR_BLC_TIME_PARA* window) JXLPR_TRY
{
    // The time window of the suppression has its own pair, 0x5010/0x5011.
    return GetRecord(handle, __LINE__, __func__, 0x5010, window);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetBLCTimePARA(LPR_HANDLE handle, const LPR_BLC_TIME_PARA* window) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x5011, window);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetEncodeParameter(LPR_HANDLE handle, LPR_ENCODE_PARAMETER* encoding) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x500A, encoding);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetEncodeParameter(LPR_HANDLE handle, const LPR_ENCODE_PARAMETER* encoding) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x500B, encoding);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetIMGZOOM(LPR_HANDLE handle, int32_t* distance) JXLPR_TRY
{
    // The installation distance travels as one int32_t under 0x500C, and its set under 0x500D.
    return GetRecord(handle, __LINE__, __func__, 0x500C, distance);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetIMGZOOM(LPR_HANDLE handle, const int32_t* distance) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x500D, distance);
} JXLPR_CATCH(0)
