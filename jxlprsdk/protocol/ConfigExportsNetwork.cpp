// Network settings, 4G modem, servers and platforms, master/slave mode.
#include "protocol/ConfigExportSupport.h"
#include "protocol/ConfigLogic.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

JXLPR_EXPORT(int) JxLPRClient_GetNetConfig(LPR_HANDLE handle, LPR_NET_CONFIG* config) JXLPR_TRY
{
    // The network settings are read whole under 0x3000 with no checks on the way back.
    return GetRecord(handle, __LINE__, __func__, 0x3000, config);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetNetConfig(LPR_HANDLE handle, const LPR_NET_CONFIG* config) JXLPR_TRY
{
    // An exception in this export yields LPR_NETCFG_FAILED, as its catch clause names, instead of
    // the 0 the other exports give.
    ExportCall call(__LINE__, __func__);
    // A null record is refused before any handle or address test.
    if (!config)
        return call.Refuse();
    // The address test comes before the handle: a mismatch is reported for
    // any handle and nothing is sent.
    if (!GatewayInAddressNetwork(config->ip, config->gateway, sizeof config->ip)) {
        // The mismatch is logged with this line number before the export returns.
        LogEntry(__LINE__, "JxLPRClient_SetNetConfig: the gateway is outside the address's network");
        // The caller receives LPR_NETCFG_SUBNET_MISMATCH through call.Done, which tells this
        // refusal apart from an ordinary 0.
        return call.Done(LPR_NETCFG_SUBNET_MISMATCH);
    }
    // Only a record that passed the gateway test is written, whole, under 0x3001.
    return call.Write(handle, 0x3001, config, static_cast<int>(sizeof *config));
} JXLPR_CATCH(LPR_NETCFG_FAILED)

JXLPR_EXPORT(int) JxLPRClient_Get4GMsg(LPR_HANDLE handle, LPR_4G_MSG* modem) JXLPR_TRY
{
    // The modem record follows the plain pattern, 0x3004 to read and 0x3005 to write.
    return GetRecord(handle, __LINE__, __func__, 0x3004, modem);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_Set4GMsg(LPR_HANDLE handle, const LPR_4G_MSG* modem) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x3005, modem);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetNetPlatformTcp(LPR_HANDLE handle, LPR_NET_PLATFORM_TCP* platform) JXLPR_TRY
{
    // The platform and server records use the 0x0F0010xx range: gets on the even codes
    // 0x0F001004..0x0F00100A, sets one above each.
    return GetRecord(handle, __LINE__, __func__, 0x0F001004, platform);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetNetPlatformTcp(LPR_HANDLE handle, const LPR_NET_PLATFORM_TCP* platform) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x0F001005, platform);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetNetHttpPostMsg(LPR_HANDLE handle, LPR_NET_HTTP_POST_MSG* push) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F001006, push);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetNetHttpPostMsg(LPR_HANDLE handle, const LPR_NET_HTTP_POST_MSG* push) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x0F001007, push);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetNetRabbitmq(LPR_HANDLE handle, LPR_NET_RABBITMQ* queue) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F001008, queue);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetNetRabbitmq(LPR_HANDLE handle, const LPR_NET_RABBITMQ* queue) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x0F001009, queue);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetP2PInfo(LPR_HANDLE handle, LPR_P2P_INFO* p2p) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F00100A, p2p);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetP2PInfo(LPR_HANDLE handle, const LPR_P2P_INFO* p2p) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x0F00100B, p2p);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetGAT1400Msg(LPR_HANDLE handle, LPR_GAT1400_MSG* platform) JXLPR_TRY
{
    return GetRecord(handle, __LINE__, __func__, 0x0F001400, platform);
} JXLPR_CATCH(0)

// The set command of this record is not the get command plus one.
JXLPR_EXPORT(int) JxLPRClient_SetGAT1400Msg(LPR_HANDLE handle, const LPR_GAT1400_MSG* platform) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x0F001500, platform);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetMasterSlavePara(LPR_HANDLE handle, LPR_MASTER_SLAVE_PARA* mode) JXLPR_TRY
{
    // Master/slave mode has its own pair, 0x0F001100 to read and 0x0F001101 to write.
    return GetRecord(handle, __LINE__, __func__, 0x0F001100, mode);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetMasterSlavePara(LPR_HANDLE handle, const LPR_MASTER_SLAVE_PARA* mode) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x0F001101, mode);
} JXLPR_CATCH(0)
