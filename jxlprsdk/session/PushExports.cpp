// The registrations that start the push channel.
#include <memory>

#include "JxLPRSDK.h"
#include "session/AuxCfg.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

// Starts the connection's push channel: only while the connection is ready
// (stream state 0), and only once. Writes a line when it does not start.
int StartPushChannel(NET_AVPlayer& connection, const char* name)
{
    if (connection.m_nStreamState.load() == 0 && connection.m_pAuxCfg && connection.m_pAuxCfg->Start())
        return 1;
    LogEntry(__LINE__, name);
    return 0;
}

} // namespace

JXLPR_EXPORT(int)
JxLPRClient_SetPlateInfoCallBack(LPR_HANDLE handle, LPR_PlateInfoCallBack callback, void* user, int)
{
    static const char kName[] = "JxLPRClient_SetPlateInfoCallBack";
    LogEntry(__LINE__, kName);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, kName);
    if (!connection)
        return 0;
    connection->m_pfnPlateInfo = callback;
    connection->m_pUser = user;
    const int result = StartPushChannel(*connection, kName);
    LogValue(__LINE__, result);
    return result;
}

JXLPR_EXPORT(int) JxLPRClient_SetRecognitionCallBack(LPR_HANDLE handle, LPR_RecognitionCallBack callback, void* user)
{
    static const char kName[] = "JxLPRClient_SetRecognitionCallBack";
    LogEntry(__LINE__, kName);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, kName);
    if (!connection)
        return 0;
    connection->m_pfnRecognition = callback;
    connection->m_pRecognitionUser = user;
    connection->m_bSessionReady = 1;
    if (connection->m_nStreamState.load() == 0)
        connection->m_hSelf = handle;
    const int result = StartPushChannel(*connection, kName);
    LogValue(__LINE__, result);
    return result;
}
