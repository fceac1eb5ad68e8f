// Server mode: the PC listens on a port of the caller's choice and devices
// connect to it. Every complete frame a device sends goes to the receive
// callback, connections and disconnections to the message callback, and the
// caller can send a frame to one device.
//
// One server thread serves the listening socket and every device: it waits
// until any of them is readable and then takes one receive from each ready
// device into that device's own buffer, so a device that sends half a frame
// and stalls, or one that floods, never holds up the others or a stop. All
// callbacks run on the server thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "platform/Socket.h"
#include "platform/WorkerThread.h"
#include "session/HandleTable.h"

namespace jxlpr {

// The frame header of server mode and the station client.
constexpr uint32_t kServerFrameMagic = 0x51589158;
constexpr int kServerFrameHeaderSize = 16;
// The frame header {magic, command, length, 0} in little-endian bytes.
void PutServerFrameHeader(uint8_t* out, uint32_t command, uint32_t length);

class XServer : public HandleObject {
public:
    virtual int Start() = 0;
    virtual void Stop() = 0;
    virtual void SetReceiveDataCallBack(LPR_ReceiveDataCallBack callback, void* user) = 0;
    virtual void SetMessageCallBack(LPR_ServerMessageCallBack callback, void* user) = 0;
    virtual int SendData(const LPR_SERVER_CLIENT& client, const void* data, int length) = 0;
};

class CServerManage final : public XServer, private kplat::WorkerThread {
public:
    explicit CServerManage(uint16_t port);
    ~CServerManage() override;

    // Opens the listening socket and starts the server thread (after the
    // end of a thread still stopping). 1, also when the server already
    // listens; 0 when the port cannot be listened on (each failure logged
    // with its error) or on the server thread itself.
    int Start() override;
    // Stops the server thread: the listening socket and every device
    // connection are closed (each device announced as disconnected), then
    // the loop-ended message. Returns once the thread has ended, at once on
    // the server thread itself (the thread ends when its callback returns).
    void Stop() override;
    void SetReceiveDataCallBack(LPR_ReceiveDataCallBack callback, void* user) override;
    void SetMessageCallBack(LPR_ServerMessageCallBack callback, void* user) override;
    // One frame {magic, NET_CMD_SERVER_DATA, length, 0} and the data to the
    // device with the client's address and port. 1 when sent whole, else 0.
    int SendData(const LPR_SERVER_CLIENT& client, const void* data, int length) override;

    bool IsRunning() const { return kplat::WorkerThread::IsRunning(); }
    uint16_t Port() const { return m_port; }
    // The handle passed to the callbacks.
    void SetHandle(LPR_SERVER_HANDLE handle) { m_handle = handle; }
    // Devices connected now.
    size_t DeviceCount();

private:
    struct Device;

    void Thread() override;
    void OnStopRequested() override;
    void Accept();
    // One receive from the device and the frames it completes; false when
    // the device's connection ended (failure, close, or a frame too long).
    bool Serve(Device& device);
    void Deliver(Device& device);
    void Disconnect(size_t index);
    void Announce(int message, const Device* device);

    const uint16_t m_port;
    std::atomic<LPR_SERVER_HANDLE> m_handle{0};
    std::atomic<LPR_ReceiveDataCallBack> m_pfnReceive{nullptr};
    std::atomic<void*> m_pReceiveUser{nullptr};
    std::atomic<LPR_ServerMessageCallBack> m_pfnMessage{nullptr};
    std::atomic<void*> m_pMessageUser{nullptr};

    std::mutex m_startLock; // Start and Stop one at a time
    kplat::Socket m_listener;
    // The device table. Changed only by the server thread, under the lock;
    // SendData finds its device under the lock and sends outside it.
    std::mutex m_deviceLock;
    std::vector<std::shared_ptr<Device>> m_devices;
    std::vector<uint8_t> m_recvBuffer; // the server thread's receive buffer
};

// The server registered for a port (running or not), or null.
std::shared_ptr<CServerManage> FindServer(LPR_SERVER_HANDLE handle);

} // namespace jxlpr
