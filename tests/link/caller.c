/* A C caller of JxLPRSDK linked through its import library: it builds only
 * when the import library resolves the stdcall names callers reference, and
 * it runs only when the DLL exports the names the import library imports. */
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define PAUSE() Sleep(10)
#else
#include <unistd.h>
#define PAUSE() usleep(10000)
#endif

#include "JxLPRSDK.h"

/* Server mode through the library's own exports: a station client of the
 * same library connects to the server as its device. */
static atomic_int g_connectedPort;
static atomic_int g_serverGot;
static atomic_int g_stationGot;

static void JXLPR_CALL OnServerMessage(LPR_SERVER_HANDLE server, int message, const LPR_SERVER_CLIENT* client,
                                       int length, void* user)
{
    (void)server;
    (void)user;
    if (message == LPR_SERVER_CLIENT_CONNECTED && client && length == (int)sizeof *client)
        atomic_store(&g_connectedPort, client->port);
}

static void JXLPR_CALL OnServerData(LPR_SERVER_HANDLE server, const LPR_SERVER_DATA* data, void* user)
{
    (void)server;
    (void)user;
    if (data->command == 0x00 && data->length == 4 && memcmp(data->body, "ping", 4) == 0)
        atomic_store(&g_serverGot, 1);
}

static void JXLPR_CALL OnStation(LPR_STATION_HANDLE station, const unsigned char* body, int length, void* user)
{
    (void)station;
    (void)user;
    if (length == 4 && memcmp(body, "pong", 4) == 0)
        atomic_store(&g_stationGot, 1);
}

static int WaitFlag(atomic_int* flag)
{
    int i;
    for (i = 0; i < 1000 && !atomic_load(flag); ++i)
        PAUSE();
    return atomic_load(flag) != 0;
}

static int ServerRoundTrip(void)
{
    LPR_SERVER_CLIENT client;
    LPR_STATION_HANDLE station;
    LPR_SERVER_HANDLE server = JxLPRClient_StartServer(18320);
    if (!server || JxLPRClient_StartServer(18320) != server)
        return 10;
    if (JxLPRClient_SetMesssageCallBack(server, OnServerMessage, NULL) != 1 ||
        JxLPRClient_SetReceiveDataCallBack(server, OnServerData, NULL) != 1)
        return 11;
    station = JxLPRClient_ConnectStation("127.0.0.1", 18320);
    if (!station || JxLPRClient_SetClientMSGCallBack(station, OnStation, NULL) != 1)
        return 12;
    if (!WaitFlag(&g_connectedPort))
        return 13;
    /* The station's frames carry the command 0x0F130000: low byte 0. */
    if (JxLPRClient_PCSendMsgToDevice(station, "ping", 4) != 4 || !WaitFlag(&g_serverGot))
        return 14;
    memset(&client, 0, sizeof client);
    strcpy(client.ip, "127.0.0.1");
    client.port = (uint16_t)atomic_load(&g_connectedPort);
    if (JxLPRClient_SendDataToClient(server, &client, "pong", 4) != 1 || !WaitFlag(&g_stationGot))
        return 15;
    if (JxLPRClient_StopServer(server) != 1 || JxLPRClient_StationLoadConctrl(0, 0, 0) != 1)
        return 16;
    return 0;
}

int main(void)
{
    char version[16];
    memset(version, 0, sizeof version);
    if (JxLPRClient_Setup() != 1)
        return 1;
    if (JxLPRClient_ReadSDKVersion(version, (int)sizeof version) != 1 || strcmp(version, "V4.0.2-20210729") != 0)
        return 2;
    if (JxLPRClient_ReadSDKVersion(version, 15) != 0)
        return 3;
    {
        LPR_PAYMENT_INFO payment;
        char reply[128];
        int rc;
        memset(&payment, 0, sizeof payment);
        /* Without a connection nothing is sent; the record passes by value. */
        if (JxLPRClient_GetCpuInfo(0, reply, (int)sizeof reply) != 0 ||
            JxLPRClient_LicensedPayment(0, "msg", payment, 0, 0, reply, (int)sizeof reply) != 0)
            return 4;
        rc = ServerRoundTrip();
        if (rc != 0)
            return rc;
    }
    JxLPRLoadInfo("admin", "admin");
    JxLPRClient_Cleanup();
    printf("caller ok: %s\n", version);
    return 0;
}
