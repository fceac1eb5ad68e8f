/*
 * Connects to a station over TCP and runs a receive thread that reads frames (a 16-byte header
 * whose length sits at byte 8, then that many body bytes) and passes each body to the message
 * callback. Send writes one header and its data under the send lock. A failed send aborts the
 * socket, so the receive thread leaves its loop and closes the connection. Close stops the thread
 * first and then closes the socket.
 */
#include "server/StationClient.h"

#include <cstring>
#include <new>
#include <vector>

#include "server/ServerManage.h"
#include "platform/SysError.h"
#include "protocol/TcpSocket.h"
#include "session/SdkLog.h"

namespace jxlpr {

StationClinet::StationClinet(std::string ip, uint16_t port) : m_ip(std::move(ip)), m_port(port) {}

StationClinet::~StationClinet() { Close(); }

bool StationClinet::Connect()
{
    if (!m_socket.OpenTcp()) {
        CSDKLog::GetInstance()->Print("InitSocket error\n");
        CErrorLog::GetInstance()->WriteError(kplat::LastSocketError(), "InitSocket error");
        return false;
    }
    if (!m_socket.Connect(m_ip.c_str(), m_port, kConnectTimeoutMs)) {
        CSDKLog::GetInstance()->Print("connect error\n");
        CErrorLog::GetInstance()->WriteError(m_socket.LastError(), "connect error");
        m_socket.Close();
        return false;
    }
    m_socket.SetSendTimeout(kFrameTimeoutMs);
    m_bConnected = true;
    // If the receive thread cannot start, the connection is undone, so Connect never leaves an
    // open socket marked connected.
    if (!kplat::WorkerThread::Start()) {
        m_bConnected = false;
        m_socket.Close();
        return false;
    }
    return true;
}

void StationClinet::SetCallBack(LPR_ClientMSGCallBack callback, void* user)
{
    // The user pointer is stored before the callback, so a receive thread that loads the new
    // callback also loads its user.
    m_pUser = user;
    m_pfn = callback;
}

int StationClinet::Send(const void* data, int length)
{
    // A zero length with null data is allowed and sends the header alone.
    if (length < 0 || (!data && length > 0))
        return -1;
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (!m_bConnected.load() || !m_socket.IsOpen())
        return -1;
    uint8_t header[kServerFrameHeaderSize];
    PutServerFrameHeader(header, NET_CMD_SERVER_DATA, static_cast<uint32_t>(length));
    if (!m_socket.SendAll(header, sizeof header) || (length > 0 && !m_socket.SendAll(data, length))) {
        CErrorLog::GetInstance()->WriteError(m_socket.LastError(), "StationClinet::SendData");
        m_bConnected = false;
        m_socket.Abort(); // the receive thread ends and closes it
        return -1;
    }
    return length;
}

void StationClinet::Close()
{
    // Stopping first wakes the thread's wait through OnStopRequested and waits for it to end, so
    // the socket is not closed under a receive in progress.
    kplat::WorkerThread::Stop();
    EndConnection();
}

void StationClinet::OnStopRequested() { m_socket.Abort(); }

void StationClinet::EndConnection()
{
    m_bConnected = false;
    // The flag is cleared before the lock is taken, so a Send waiting on the lock sees the
    // connection as over.
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_socket.Close();
}

void StationClinet::Thread()
{
    std::vector<uint8_t> body;
    while (!StopRequested()) {
        kplat::IoStatus status = m_socket.WaitReadable(kIdleWaitMs);
        if (status == kplat::IoStatus::Timeout)
            continue;
        if (status != kplat::IoStatus::Ok)
            break;
        uint8_t header[kServerFrameHeaderSize];
        if (m_socket.RecvExact(header, sizeof header, kFrameTimeoutMs) != kplat::IoStatus::Ok)
            break;
        const uint32_t length = GetU32LE(header + 8);
        // A zero-length header ends the loop.
        if (length == 0)
            break; // the station's end of the conversation
        if (length > LPR_SERVER_MAX_BODY) {
            CSDKLog::GetInstance()->Print("StationClinet::RecvData: %u bytes announced, connection closed\n", length);
            break;
        }
        // A body up to LPR_SERVER_MAX_BODY can still fail to allocate; that also ends the
        // connection.
        try {
            body.resize(length);
        } catch (const std::bad_alloc&) {
            break;
        }
        if (m_socket.RecvExact(body.data(), static_cast<int>(length), kFrameTimeoutMs) != kplat::IoStatus::Ok) {
            CErrorLog::GetInstance()->WriteError(m_socket.LastError(), "StationClinet::RecvData");
            break;
        }
        LPR_ClientMSGCallBack callback = m_pfn.load();
        if (callback) {
            void* user = m_pUser.load();
            callback(m_handle.load(), body.data(), static_cast<int>(length), user);
        }
    }
    // Every exit of the loop, stop or failure, clears the flag and closes the socket.
    EndConnection();
}

int CloseStation(LPR_STATION_HANDLE handle)
{
    std::shared_ptr<StationClinet> station = HandleTable::Instance().Find<StationClinet>(handle);
    // Close waits for the receive thread, so it cannot run on that thread.
    if (!station || station->OnReceiveThread())
        return 0;
    // Only the caller whose Remove succeeds goes on to close the station.
    if (!HandleTable::Instance().Remove<StationClinet>(handle))
        return 0;
    station->Close();
    return 1;
}

} // namespace jxlpr
