// The registrations that start the push channel.
#include <memory>

#include "JxLPRSDK.h"
#include "session/AuxCfg.h"
#include "session/ExportGuard.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

// Stores a callback (store), then starts the connection's push channel: only
// while the connection is ready (stream state 0), and only once. 1 when the
// channel started; 0 (after a log line) otherwise.
template <class Store>
int RegisterAndStart(LPR_HANDLE handle, const char* name, Store store)
{
    LogEntry(__LINE__, name);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, name);
    if (!connection)
        return 0;
    store(*connection);
    int result = 0;
    if (connection->m_nStreamState.load() == 0 && connection->m_pAuxCfg && connection->m_pAuxCfg->Start())
        result = 1;
    else
        LogEntry(__LINE__, name);
    LogValue(__LINE__, result);
    return result;
}

} // namespace

JXLPR_EXPORT(int)
JxLPRClient_SetPlateInfoCallBack(LPR_HANDLE handle, LPR_PlateInfoCallBack callback, void* user, int) JXLPR_TRY
{
    return RegisterAndStart(handle, "JxLPRClient_SetPlateInfoCallBack", [&](NET_AVPlayer& c) {
        c.m_pUser = user;
        c.m_pfnPlateInfo = callback;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetRecognitionCallBack(LPR_HANDLE handle, LPR_RecognitionCallBack callback, void* user)
JXLPR_TRY
{
    return RegisterAndStart(handle, "JxLPRClient_SetRecognitionCallBack", [&](NET_AVPlayer& c) {
        c.m_pRecognitionUser = user;
        c.m_pfnRecognition = callback;
        c.m_bSessionReady = 1;
        if (c.m_nStreamState.load() == 0)
            c.m_hSelf = handle;
    });
} JXLPR_CATCH(0)
