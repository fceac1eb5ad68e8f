// The video window and the drawing callbacks of a connection's display.
#include <memory>

#include "JxLPRSDK.h"
#include "display/Display.h"
#include "display/DisplayExportSupport.h"
#include "protocol/ConfigLogic.h"
#include "session/ExportGuard.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

// The configuration command passed to ConfigRead to fill an LPR_TRIGGER_LOOP; that read is tried
// up to kStaticLoopAttempts times.
constexpr uint32_t kCmdGetTriggerLoop = 0x7002;
constexpr int kStaticLoopAttempts = 5;

// Attaches the display to the window (0 detaches), then reads the trigger
// loop and switches the second cross line on when the loop's passing
// direction is 0. The display's result: 1 when the window changed.
int AttachWindow(LPR_HANDLE handle, HWND window, int site, const char* name)
{
    LogEntry(site, name);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, site, name);
    if (!connection)
        return 0;
    int result = 0;
    // WithDisplay returns false when the connection has no display; then 0 is logged and the loop
    // is never read. The window is set before the second-line choice because SetDrawDouble only
    // has effect while a window is attached.
    if (!connection->WithDisplay([&](CDisplay& display) { result = display.SetDisplayWnd(window); })) {
        LogValue(site, 0);
        return 0;
    }
    LPR_TRIGGER_LOOP loop{};
    // A failed loop read leaves the second-line choice as it was and does not change the returned
    // value, which stays the result of SetDisplayWnd.
    if (JxLPRClient_GetTriggerLoopEx(handle, &loop) == 1) {
        const int secondLine = cfg::SecondLoopLineShown(loop) ? 1 : 0;
        connection->WithDisplay([&](CDisplay& display) { display.SetDrawDouble(secondLine); });
    }
    LogValue(site, result);
    return result;
}

// Stores a callback of the connection when it has a display.
template <class Store>
void StoreWithDisplay(LPR_HANDLE handle, int site, const char* name, Store store)
{
    LogEntry(site, name);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, site, name);
    if (!connection)
        return;
    // The callback is written into the connection, not the display; the display only gates the
    // store, so a connection without one keeps its old callback. No value line is written.
    connection->WithDisplay([&](CDisplay&) { store(*connection); });
}

} // namespace

// Starting live play is the same as attaching the window; these functions differ only in their log
// name and line.
JXLPR_EXPORT(int) JxLPRClient_StartRealPlay(LPR_HANDLE handle, HWND window) JXLPR_TRY
{
    return AttachWindow(handle, window, __LINE__, "JxLPRClient_StartRealPlay");
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StartFaceRealPlay(LPR_HANDLE handle, HWND window) JXLPR_TRY
{
    return AttachWindow(handle, window, __LINE__, "JxLPRClient_StartFaceRealPlay");
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StartRobotRealPlay(LPR_HANDLE handle, HWND window) JXLPR_TRY
{
    return AttachWindow(handle, window, __LINE__, "JxLPRClient_StartRobotRealPlay");
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopFaceRealPlay(LPR_HANDLE handle) JXLPR_TRY
{
    // A null window detaches the display, so this returns 1 when a window was attached and 0 when
    // none was.
    return AttachWindow(handle, nullptr, __LINE__, "JxLPRClient_StopFaceRealPlay");
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetDisPlayWnd(LPR_HANDLE handle, HWND window) JXLPR_TRY
{
    return AttachWindow(handle, window, __LINE__, "JxLPRClient_SetDisPlayWnd");
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetDrawFunCallBack(LPR_HANDLE handle, LPR_DrawFunCallBack callback, int unused) JXLPR_TRY
{
    return CallDisplay(handle, __LINE__, "JxLPRClient_SetDrawFunCallBack",
                       [callback](CDisplay& display) { return display.SetSetDrawFun(callback); });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetSDKDrawFunCallBack_NEW(LPR_HANDLE handle, LPR_SDKDrawFunCallBack callback,
                                                        void* user) JXLPR_TRY
{
    return CallDisplay(handle, __LINE__, "JxLPRClient_SetSDKDrawFunCallBack_NEW",
                       [callback, user](CDisplay& display) { return display.SetSDKDrawFun(callback, user); });
} JXLPR_CATCH(0)

JXLPR_EXPORT(void) JxLPRClient_DrawVLoopsCallback(LPR_HANDLE handle, LPR_DrawVLoopsCallBack callback) JXLPR_TRY
{
    StoreWithDisplay(handle, __LINE__, "JxLPRClient_DrawVLoopsCallback",
                     [callback](NET_AVPlayer& connection) { connection.m_pfnDrawVLoops = callback; });
} JXLPR_CATCH()

JXLPR_EXPORT(void) JxLPRClient_BMP(LPR_HANDLE handle, LPR_BMPCallBack callback) JXLPR_TRY
{
    StoreWithDisplay(handle, __LINE__, "JxLPRClient_BMP",
                     [callback](NET_AVPlayer& connection) { connection.m_pfnBMP = callback; });
} JXLPR_CATCH()

JXLPR_EXPORT(int) JxLPRClient_ShowStaticVLoops(LPR_HANDLE handle, int show) JXLPR_TRY
{
    static const char kName[] = "JxLPRClient_ShowStaticVLoops";
    LogEntry(__LINE__, kName);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, kName);
    if (!connection)
        return 0;
    // The empty call only checks that the connection has a display.
    if (!connection->WithDisplay([](CDisplay&) {})) {
        LogValue(__LINE__, 0);
        return 0;
    }
    int result = 0;
    // The loop ends at the first successful read. Corners and the show flag change only after such
    // a read, so when all five reads fail the connection keeps its previous loop and flag, and 0
    // is returned.
    for (int attempt = 0; attempt < kStaticLoopAttempts && !result; ++attempt) {
        LPR_TRIGGER_LOOP loop{};
        // Set again on each attempt because it is passed by address, so a value left by a failed
        // read is not reused.
        int size = static_cast<int>(sizeof loop);
        if (connection->ConfigRead(kCmdGetTriggerLoop, &loop, &size) != 1)
            continue;
        const cfg::LoopCorners corners = cfg::LoopCornersOf(loop);
        connection->SetLoopCorners(corners.x, corners.y);
        connection->m_nShowLoops = show;
        result = 1;
    }
    LogValue(__LINE__, result);
    return result;
} JXLPR_CATCH(0)
