// The device-search exports.
#include <memory>
#include <vector>

#include "JxLPRSDK.h"
#include "discovery/DiscoveryText.h"
#include "discovery/SearchDev.h"
#include "platform/WorkerThread.h"
#include "session/DeferredWork.h"
#include "session/ExportGuard.h"
#include "session/HandleTable.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

LPR_FIND_HANDLE StartSearch(int site, const char* name, int kind, LPR_FindDeviceCallBack callback, void* user)
{
    LogEntry(site, name);
    auto search = std::make_shared<CSearchDev>(kind, callback, user);
    if (!search->Start()) {
        LogValue(site, 0);
        return 0;
    }
    const int handle = HandleTable::Instance().Insert(search);
    if (handle == 0)
        search->Stop();
    return handle;
}

// Ends a search taken out of the handle table: its threads are joined before
// this returns, except on one of them (inside its callback), where that
// thread cannot wait for itself.
void EndSearch(const std::shared_ptr<CSearchDev>& search)
{
    if (!search->IsOwnThread()) {
        search->Stop();
        return;
    }
    // The deferred work ends the search once the callback returns, and
    // JxLPRClient_Cleanup waits for it. No answer is delivered after this
    // call: deliveries are serialised and each one checks the stop flag
    // raised here.
    search->RequestStop();
    if (!DeferredWork::Instance().Run([search] { search->Stop(); })) {
        // Its threads end on their own; the object is kept for good, as it
        // must not be freed on one of them.
        DeferredWork::Keep(search);
    }
}

int StopSearch(int site, const char* name, LPR_FIND_HANDLE handle)
{
    LogEntry(site, name);
    if (handle == 0)
        return 0;
    std::shared_ptr<CSearchDev> search = HandleTable::Instance().Remove<CSearchDev>(handle);
    if (!search)
        return 0;
    if (kplat::WorkerThread::Current()) {
        EndSearch(search);
        return 1;
    }
    // The stop waits for the search's threads, and its callback may
    // SendMessage to a window of this thread: while the stop runs, this
    // thread answers sent messages, so the callback's thread can end. Made
    // in the handler of such a message, the stop lets its sender go first.
    kplat::RunHandlingSentMessages([&search] { EndSearch(search); });
    return 1;
}

} // namespace

void jxlpr::EndAllSearches()
{
    std::vector<std::shared_ptr<CSearchDev>> searches = HandleTable::Instance().RemoveAll<CSearchDev>();
    // Every one is told first, so that none delivers while another is joined.
    for (const auto& search : searches)
        search->RequestStop();
    for (const auto& search : searches)
        EndSearch(search);
}

JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindDevice(LPR_FindDeviceCallBack callback, void* user) JXLPR_TRY
{
    return StartSearch(__LINE__, __func__, discovery::kKindCamera, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindFaceDevice(LPR_FindDeviceCallBack callback, void* user) JXLPR_TRY
{
    return StartSearch(__LINE__, __func__, discovery::kKindFace, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindRobot(LPR_FindDeviceCallBack callback, void* user) JXLPR_TRY
{
    return StartSearch(__LINE__, __func__, discovery::kKindRobot, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindEmbeddedDevice(LPR_FindDeviceCallBack callback, void* user) JXLPR_TRY
{
    return StartSearch(__LINE__, __func__, discovery::kKindEmbedded, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindTVDevice(LPR_FindDeviceCallBack callback, void* user) JXLPR_TRY
{
    return StartSearch(__LINE__, __func__, discovery::kKindTV, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopFindDevice(LPR_FIND_HANDLE handle) JXLPR_TRY
{
    return StopSearch(__LINE__, __func__, handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopFindFaceDevice(LPR_FIND_HANDLE handle) JXLPR_TRY
{
    return StopSearch(__LINE__, __func__, handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopFindRobot(LPR_FIND_HANDLE handle) JXLPR_TRY
{
    return StopSearch(__LINE__, __func__, handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopFindTVDevice(LPR_FIND_HANDLE handle) JXLPR_TRY
{
    return StopSearch(__LINE__, __func__, handle);
} JXLPR_CATCH(0)
