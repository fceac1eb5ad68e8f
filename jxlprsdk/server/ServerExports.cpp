// The server-mode and station-client functions.
#include <algorithm>
#include <map>
#include <vector>
#include <memory>
#include <mutex>

#include "JxLPRSDK.h"
#include "server/ServerManage.h"
#include "server/StationClient.h"
#include "session/ExportGuard.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

// One server per port, made by the first start for it and kept for the life
// of the process. The lock makes two starts for one port find one server.
std::mutex g_serverLock;
std::map<uint16_t, LPR_SERVER_HANDLE>& ServersByPort()
{
    static auto* servers = new std::map<uint16_t, LPR_SERVER_HANDLE>();
    return *servers;
}

#ifndef _WIN32
// Natively, servers and stations still open when the library is unloaded or
// the process ends are closed then, so that no thread of theirs is left
// unjoined (on Windows the process's end has already ended every thread).
class CloseAtUnload {
public:
    ~CloseAtUnload()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& server : m_servers) {
            if (auto s = server.lock())
                s->Stop();
        }
        for (auto& station : m_stations) {
            if (auto s = station.lock())
                s->Close();
        }
    }
    void Add(const std::shared_ptr<CServerManage>& server)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_servers.push_back(server);
    }
    void Add(const std::shared_ptr<StationClinet>& station)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stations already freed leave their places.
        m_stations.erase(std::remove_if(m_stations.begin(), m_stations.end(),
                                        [](const std::weak_ptr<StationClinet>& w) { return w.expired(); }),
                         m_stations.end());
        m_stations.push_back(station);
    }

private:
    std::mutex m_lock;
    std::vector<std::weak_ptr<CServerManage>> m_servers;
    std::vector<std::weak_ptr<StationClinet>> m_stations;
};
CloseAtUnload g_closeAtUnload;
#define CLOSE_AT_UNLOAD(object) g_closeAtUnload.Add(object)
#else
#define CLOSE_AT_UNLOAD(object) ((void)0)
#endif

} // namespace

namespace jxlpr {

std::shared_ptr<CServerManage> FindServer(LPR_SERVER_HANDLE handle)
{
    return HandleTable::Instance().Find<CServerManage>(handle);
}

} // namespace jxlpr

namespace {

// A function's work between its entry line and its value line.
template <class Work>
int Logged(int site, const char* name, Work work)
{
    LogEntry(site, name);
    const int result = work();
    LogValue(site, result);
    return result;
}

// A function's work on the server or station of a handle, logged; an unknown
// handle writes a second line naming the function and gives 0.
template <class Object, class Work>
int LoggedOn(int handle, int site, const char* name, Work work)
{
    return Logged(site, name, [&] {
        std::shared_ptr<Object> object = HandleTable::Instance().Find<Object>(handle);
        if (!object) {
            LogEntry(site, name);
            return 0;
        }
        return work(*object);
    });
}

LPR_SERVER_HANDLE StartServer(int port)
{
    if (port <= 0 || port > 65535)
        return 0;
    const uint16_t key = static_cast<uint16_t>(port);
    std::shared_ptr<CServerManage> server;
    LPR_SERVER_HANDLE handle = 0;
    bool created = false;
    {
        // Found or registered under the lock, started outside it: a start
        // may wait for a stopping server thread whose callback starts too.
        std::lock_guard<std::mutex> lock(g_serverLock);
        auto& servers = ServersByPort();
        auto it = servers.find(key);
        if (it != servers.end()) {
            handle = it->second;
            server = FindServer(handle);
        } else {
            server = std::make_shared<CServerManage>(key);
            handle = HandleTable::Instance().Insert(server);
            if (handle == 0)
                return 0;
            server->SetHandle(handle);
            servers[key] = handle;
            created = true;
            CLOSE_AT_UNLOAD(server);
        }
    }
    if (!server)
        return 0;
    // A stopped server listens again.
    if (server->Start())
        return handle;
    if (created) {
        // A server that never listened is not kept.
        std::lock_guard<std::mutex> lock(g_serverLock);
        auto& servers = ServersByPort();
        auto it = servers.find(key);
        if (it != servers.end() && it->second == handle)
            servers.erase(it);
        HandleTable::Instance().Remove<CServerManage>(handle);
    }
    return 0;
}

LPR_STATION_HANDLE ConnectStation(const char* ip, int port)
{
    if (!ip || port <= 0 || port > 65535)
        return 0;
    auto station = std::make_shared<StationClinet>(ip, static_cast<uint16_t>(port));
    // Registered before it connects, so that its first frame already carries
    // the handle.
    const int handle = HandleTable::Instance().Insert(station);
    if (handle == 0)
        return 0;
    station->SetHandle(handle);
    if (!station->Connect()) {
        HandleTable::Instance().Remove<StationClinet>(handle);
        return 0;
    }
    CLOSE_AT_UNLOAD(station);
    return handle;
}

} // namespace

JXLPR_EXPORT(LPR_SERVER_HANDLE) JxLPRClient_StartServer(int port) JXLPR_TRY
{
    return Logged(__LINE__, __func__, [&] { return StartServer(port); });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopServer(LPR_SERVER_HANDLE server) JXLPR_TRY
{
    return LoggedOn<CServerManage>(server, __LINE__, __func__, [](CServerManage& s) {
        s.Stop();
        return 1;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetReceiveDataCallBack(LPR_SERVER_HANDLE server, LPR_ReceiveDataCallBack callback,
                                                     void* user) JXLPR_TRY
{
    return LoggedOn<CServerManage>(server, __LINE__, __func__, [&](CServerManage& s) {
        s.SetReceiveDataCallBack(callback, user);
        return 1;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetMesssageCallBack(LPR_SERVER_HANDLE server, LPR_ServerMessageCallBack callback,
                                                  void* user) JXLPR_TRY
{
    return LoggedOn<CServerManage>(server, __LINE__, __func__, [&](CServerManage& s) {
        s.SetMessageCallBack(callback, user);
        return 1;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SendDataToClient(LPR_SERVER_HANDLE server, const LPR_SERVER_CLIENT* client,
                                               const void* data, int length) JXLPR_TRY
{
    return LoggedOn<CServerManage>(server, __LINE__, __func__, [&](CServerManage& s) {
        return client && data ? s.SendData(*client, data, length) : 0;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StationLoadConctrl(int, int, int) JXLPR_TRY
{
    return Logged(__LINE__, __func__, [] { return 1; });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StartFindStation(void*, void*) JXLPR_TRY
{
    return Logged(__LINE__, __func__, [] { return 0; });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopFindStation(void*) JXLPR_TRY
{
    return Logged(__LINE__, __func__, [] { return 0; });
} JXLPR_CATCH(0)

JXLPR_EXPORT(LPR_STATION_HANDLE) JxLPRClient_ConnectStation(const char* ip, int port) JXLPR_TRY
{
    return Logged(__LINE__, __func__, [&] { return ConnectStation(ip, port); });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetClientMSGCallBack(LPR_STATION_HANDLE station, LPR_ClientMSGCallBack callback,
                                                   void* user) JXLPR_TRY
{
    return LoggedOn<StationClinet>(station, __LINE__, __func__, [&](StationClinet& s) {
        s.SetCallBack(callback, user);
        return 1;
    });
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_PCSendMsgToDevice(LPR_STATION_HANDLE station, const void* data, int length) JXLPR_TRY
{
    return LoggedOn<StationClinet>(station, __LINE__, __func__, [&](StationClinet& s) { return s.Send(data, length); });
} JXLPR_CATCH(-1)
