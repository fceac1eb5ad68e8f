/*
 * Tells whether the calling thread belongs to the connection by asking m_pAuxCfg, m_pPingDevice
 * and m_pSource in turn, each only when present, and the display last.
 */
#include "session/ConnectionThreads.h"

#include "display/Display.h"
#include "session/AuxCfg.h"
#include "session/NetAVPlayer.h"
#include "session/PingDevice.h"
#include "video/AVSource.h"

namespace jxlpr {

bool OnConnectionThread(NET_AVPlayer& connection)
{
    if (connection.m_pAuxCfg && connection.m_pAuxCfg->IsCurrentThread())
        return true;
    if (connection.m_pPingDevice && connection.m_pPingDevice->IsCurrentThread())
        return true;
    if (connection.m_pSource && connection.m_pSource->IsCurrentThread())
        return true;
    // Stays false when WithDisplay does not run the lambda.
    bool onDisplay = false;
    connection.WithDisplay([&](CDisplay& display) { onDisplay = display.IsCurrentThread(); });
    return onDisplay;
}

} // namespace jxlpr
