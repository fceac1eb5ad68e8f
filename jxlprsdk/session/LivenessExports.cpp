// Registration of the signal callback, which starts the connection's
// liveness check.
#include <memory>

#include "JxLPRSDK.h"
#include "session/ExportGuard.h"
#include "session/NetAVPlayer.h"
#include "session/PingDevice.h"
#include "session/SdkLog.h"

using namespace jxlpr;

JXLPR_EXPORT(int) JxLPRClient_NetSigCallBack(LPR_HANDLE handle, LPR_NetSigCallBack callback, void* user) JXLPR_TRY
{
    static const char kName[] = "JxLPRClient_NetSigCallBack";
    LogEntry(__LINE__, kName);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, kName);
    if (!connection)
        return 0;
    // Stored in any case: a check that runs already uses the new callback
    // from its next request on.
    connection->m_pUser = user;
    connection->m_pfnNetSig = callback;
    // Only a ready connection with a liveness check starts it, and not while
    // it runs already.
    int started = 0;
    if (connection->m_nStreamState.load() == 0 && connection->m_pPingDevice)
        started = connection->m_pPingDevice->Start() ? 1 : 0;
    LogValue(__LINE__, started);
    return started;
} JXLPR_CATCH(0)
