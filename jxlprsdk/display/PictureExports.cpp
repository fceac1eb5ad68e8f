// Snapshots, picture files, BMP building, the picture-size option, the
// display's thinning and the frame rate.
#include <memory>

#include "JxLPRSDK.h"
#include "display/Display.h"
#include "display/DisplayExportSupport.h"
#include "display/Snapshot.h"
#include "session/ExportGuard.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

using namespace jxlpr;

// Routes the picture exports either to a connection's display (through CallDisplay, which resolves
// the handle and runs the lambda on the display) or to the connection itself (through
// ResolveConnection), while JxLPRClient_ImageSaveToJpegEx and JxLPRClient_BMP_DATE work without
// any handle. Each export logs its entry and its result through LogEntry and LogValue. The
// JXLPR_TRY and JXLPR_CATCH(0) wrapper makes any exception come back to the caller as 0.
JXLPR_EXPORT(int) JxLPRClient_GetSnapShootToJpeg(LPR_HANDLE handle, const char* path, int quality) JXLPR_TRY
{
    // A null or empty path is refused by the display's request.
    return CallDisplay(handle, __LINE__, "JxLPRClient_GetSnapShootToJpeg",
                       [path, quality](CDisplay& display) { return display.SnapShootToJpeg(path, quality); });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ImageSaveToJpegEx(const LPR_IMAGE* image, const char* path, int unused1, int unused2)
JXLPR_TRY
{
    static const char kName[] = "JxLPRClient_ImageSaveToJpegEx";
    LogEntry(__LINE__, kName);
    if (!image || !path) {
        LogEntry(__LINE__, kName);
        return 0;
    }
    // The encoded bytes, or for a picture without them (the plate BMP) the
    // bytes its pixel pointer holds.
    const unsigned char* bytes = image->encodedData ? image->encodedData : image->pixels;
    const int32_t length = image->encodedLength;
    // A zero length with null bytes passes and writes an empty file. A negative length is refused
    // here, before the size_t cast would turn it into a huge count.
    if (length < 0 || (length > 0 && !bytes)) {
        LogValue(__LINE__, 0);
        return 0;
    }
    const int result = SaveDataToFile(bytes, static_cast<size_t>(length), path);
    LogValue(__LINE__, result);
    return result;
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_BMP_DATE(void* out, int* outLength, const void* pixels, int width, int height) JXLPR_TRY
{
    static const char kName[] = "JxLPRClient_BMP_DATE";
    LogEntry(__LINE__, kName);
    if (!out || !outLength || !pixels) {
        LogEntry(__LINE__, kName);
        return 0;
    }
    // The length is 0 for a size below 1 or a file of 2 GiB or more. For example, 3 x 2 pixels
    // gives rows of (9 + 3) & ~3 = 12 bytes and a file of 54 + 24 = 78 bytes.
    const size_t needed = BmpFileLength(width, height);
    const int capacity = *outLength;
    if (needed == 0 || capacity < 0 || static_cast<size_t>(capacity) < needed) {
        // Nothing written; the caller learns the size the file needs.
        *outLength = static_cast<int>(needed);
        LogValue(__LINE__, 0);
        return 0;
    }
    size_t length = 0;
    // The source rows are packed tightly at width * 4 bytes. The product is taken in ptrdiff_t so
    // a wide picture does not overflow int.
    BuildBmpFromBGRA(static_cast<const uint8_t*>(pixels), static_cast<ptrdiff_t>(width) * 4, width, height,
                     static_cast<uint8_t*>(out), static_cast<size_t>(capacity), &length);
    *outLength = static_cast<int>(length);
    LogValue(__LINE__, 1);
    return 1;
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetIMGPixel(LPR_HANDLE handle, const int* value) JXLPR_TRY
{
    static const char kName[] = "JxLPRClient_SetIMGPixel";
    LogEntry(__LINE__, kName);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, kName);
    if (!connection)
        return 0;
    if (!value) {
        LogEntry(__LINE__, kName);
        return 0;
    }
    // Only stores the option on the connection; nothing goes to the camera.
    connection->m_nImgPixel = *value;
    LogValue(__LINE__, 1);
    return 1;
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_DisplayFrameRate(LPR_HANDLE handle, int n) JXLPR_TRY
{
    return CallDisplay(handle, __LINE__, "JxLPRClient_DisplayFrameRate", [n](CDisplay& display) {
        // Returns 1 whatever n is; the display decides how it treats values outside 1..6.
        display.SetDisplayDivisor(n);
        return 1;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetRealFR(LPR_HANDLE handle) JXLPR_TRY
{
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, "JxLPRClient_GetRealFR");
    // An unknown handle and a frame rate of 0 both return 0.
    return connection ? connection->m_nRealFrameRate.load() : 0;
} JXLPR_CATCH(0)
