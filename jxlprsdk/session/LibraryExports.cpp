// Set-up, tear-down, log switch, login texts and the version text.
#include <cstring>

#include "JxLPRSDK.h"
#include "discovery/SearchDev.h"
#include "platform/Socket.h"
#include "platform/WorkerThread.h"
#include "session/DeferredWork.h"
#include "session/ExportGuard.h"
#include "session/HandleTable.h"
#include "session/LibraryState.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

constexpr char kVersionText[] = "V4.0.2-20210729";

int Setup(const char* name)
{
    LogEntry(__LINE__, name);
    if (!kplat::SocketsStartup()) {
        LogEntry(__LINE__, "WSAStartup failed");
        return 0;
    }
    g_CodecLock.Init();
    // The error log is made here, on the caller's thread, rather than by the
    // first library thread that reports a failure: it lives as long as the
    // library, like the log.
    CErrorLog::GetInstance();
    LogValue(__LINE__, 1);
    return 1;
}

// The end of the caller's use: device searches still running are ended (no
// answer is delivered after this returns), the work that callbacks handed
// over (stops and video requests made inside callbacks, a search that called
// this from its own callback) is waited for, the log is closed, and once no
// library thread is left the library lets go of its reference on itself, so
// that unloading it can take effect.
void Cleanup()
{
    if (kplat::WorkerThread::Current()) {
        // Inside a callback: the searches are ended without waiting here.
        EndAllSearches();
        CSDKLog::GetInstance()->CloseFile();
        return;
    }
    // The searches' threads and the deferred work (connections stopped from
    // their callbacks) are waited for while this thread answers the messages
    // their callbacks send to its windows, as JxLPRClient_Stop does. With no
    // search and no handed-over work still running there is nothing to wait
    // for, and nothing is started: a program's own DLL may clean up from its
    // DllMain or a global destructor, where the loader's lock is held and a
    // new thread could not begin.
    if (HandleTable::Instance().Holds<CSearchDev>() || !DeferredWork::Instance().JoinEnded()) {
        kplat::RunHandlingSentMessages([] {
            EndAllSearches();
            DeferredWork::Instance().WaitForAll();
        });
    }
    CSDKLog::GetInstance()->CloseFile();
    kplat::ReleaseModuleIfIdle();
}

int OpenLog(int enable) { return CSDKLog::GetInstance()->Open(enable); }

} // namespace

JXLPR_EXPORT(int) JxLPRClient_Setup(void) JXLPR_TRY { return Setup("JxLPRClient_Setup"); } JXLPR_CATCH(0)
JXLPR_EXPORT(int) JxLPRClient_Init(void) JXLPR_TRY { return Setup("JxLPRClient_Init"); } JXLPR_CATCH(0)
JXLPR_EXPORT(int) JxLPRClient_SDKInit(void) JXLPR_TRY { return Setup("JxLPRClient_SDKInit"); } JXLPR_CATCH(0)
JXLPR_EXPORT(int) JxLPRClient_ServerInit(void) JXLPR_TRY { return Setup("JxLPRClient_ServerInit"); } JXLPR_CATCH(0)

JXLPR_EXPORT(void) JxLPRClient_Cleanup(void) JXLPR_TRY { Cleanup(); } JXLPR_CATCH()
JXLPR_EXPORT(void) JxLPRClient_End(void) JXLPR_TRY { Cleanup(); } JXLPR_CATCH()
JXLPR_EXPORT(void) JxLPRClient_SDKEnd(void) JXLPR_TRY { Cleanup(); } JXLPR_CATCH()
JXLPR_EXPORT(void) JxLPRClient_ServerEnd(void) JXLPR_TRY { Cleanup(); } JXLPR_CATCH()

JXLPR_EXPORT(int) JxLPRClient_OpenLog(int enable) JXLPR_TRY { return OpenLog(enable); } JXLPR_CATCH(0)
JXLPR_EXPORT(int) JxLPRClient_Log(int enable) JXLPR_TRY { return OpenLog(enable); } JXLPR_CATCH(0)
JXLPR_EXPORT(int) JxLPRClient_SDKLog(int enable) JXLPR_TRY { return OpenLog(enable); } JXLPR_CATCH(0)
JXLPR_EXPORT(int) JxLPRClient_ServerLog(int enable) JXLPR_TRY { return OpenLog(enable); } JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRLoadInfo(const char* user, const char* password) JXLPR_TRY
{
    LibraryState::Instance().SetLoginTexts(user, password, nullptr, false);
    return 1;
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRLoadInfo1(const char* user, const char* password, const char* text) JXLPR_TRY
{
    LibraryState::Instance().SetLoginTexts(user, password, text, true);
    return 1;
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ReadSDKVersion(char* buffer, int size) JXLPR_TRY
{
    if (!buffer)
        return 1;
    const int length = static_cast<int>(sizeof kVersionText - 1);
    if (length >= size)
        return 0;
    std::memcpy(buffer, kVersionText, static_cast<size_t>(length));
    return 1;
} JXLPR_CATCH(0)
