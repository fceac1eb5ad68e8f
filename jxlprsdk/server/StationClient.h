// The station client: the PC connects to a station; frames from the station
// go to the message callback on the station's receive thread, and the caller
// can send frames to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "JxLPRSDK.h"
#include "platform/Socket.h"
#include "platform/WorkerThread.h"
#include "session/HandleTable.h"

namespace jxlpr {

class StationClinet final : public HandleObject, private kplat::WorkerThread {
public:
    StationClinet(std::string ip, uint16_t port);
    // Ends the receive thread and closes the connection.
    ~StationClinet() override;

    // Connects (at most kConnectTimeoutMs) and starts the receive thread;
    // connected only once both succeeded. False otherwise (logged).
    bool Connect();
    void SetCallBack(LPR_ClientMSGCallBack callback, void* user);
    // One frame {magic, NET_CMD_SERVER_DATA, length, 0} and the data: the
    // number of data bytes sent, or -1 when not connected or a send failed
    // (which ends the connection).
    int Send(const void* data, int length);
    // Ends the connection and the receive thread. Not on the receive thread.
    void Close();

    bool IsConnected() const { return m_bConnected.load(); }
    void SetHandle(LPR_STATION_HANDLE handle) { m_handle = handle; }
    bool OnReceiveThread() const { return IsCurrentThread(); }

    static constexpr uint32_t kConnectTimeoutMs = 20000;
    // Once a frame has begun, each further arrival of it is awaited this long.
    static constexpr uint32_t kFrameTimeoutMs = 10000;
    // The idle wait between checks of the stop flag (no busy loop).
    static constexpr uint32_t kIdleWaitMs = 500;

private:
    void Thread() override;
    void OnStopRequested() override;
    // Closes the socket once: the connection is over.
    void EndConnection();

    const std::string m_ip;
    const uint16_t m_port;
    std::atomic<LPR_STATION_HANDLE> m_handle{0};
    kplat::Socket m_socket;
    std::atomic<bool> m_bConnected{false};
    std::mutex m_sendLock;
    std::atomic<LPR_ClientMSGCallBack> m_pfn{nullptr};
    std::atomic<void*> m_pUser{nullptr};
};

// Closes a station and frees its handle: 1, or 0 for an unknown handle or
// when called on the station's own receive thread (from its callback).
int CloseStation(LPR_STATION_HANDLE handle);

} // namespace jxlpr
