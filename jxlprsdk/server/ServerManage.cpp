#include "server/ServerManage.h"

#include <cstring>
#include <new>

#include "platform/SysError.h"
#include "protocol/TcpSocket.h"
#include "session/SdkLog.h"

namespace jxlpr {

namespace {

// The wait for readable sockets; a stop wakes it sooner where closing the
// listening socket wakes the wait.
constexpr uint32_t kPollMs = 1050;
constexpr int kSocketBufferBytes = 0x100000;
constexpr uint32_t kKeepAliveIdleMs = 5000;
constexpr uint32_t kKeepAliveIntervalMs = 2000;
constexpr int kBacklog = 5;
// A device that does not read its frames cannot hold a sender longer than this.
constexpr uint32_t kDeviceSendTimeoutMs = 5000;
// One receive takes at most this much from a device before the others' turn.
constexpr size_t kRecvChunk = 64 * 1024;
// The body buffer starts at most this large and grows with what arrives, so
// a header that announces a large body costs nothing until the bytes come.
constexpr size_t kInitialBodyReserve = 64 * 1024;

void LogSocketError(int code, const char* what)
{
    CSDKLog::GetInstance()->Print("CServerManage: %s failed (%d)\n", what, code);
    CErrorLog::GetInstance()->WriteError(code, what);
}

void FillClient(LPR_SERVER_CLIENT* record, const std::string& ip, uint16_t port)
{
    std::memset(record, 0, sizeof *record);
    std::strncpy(record->ip, ip.c_str(), sizeof record->ip - 1);
    record->port = port;
}

} // namespace

void PutServerFrameHeader(uint8_t* out, uint32_t command, uint32_t length)
{
    PutU32LE(out, kServerFrameMagic);
    PutU32LE(out + 4, command);
    PutU32LE(out + 8, length);
    PutU32LE(out + 12, 0);
}

struct CServerManage::Device {
    kplat::Socket socket;
    std::string ip;
    uint16_t port = 0;
    uint8_t header[kServerFrameHeaderSize] = {};
    int headerHave = 0;
    uint32_t bodyLength = 0;
    std::vector<uint8_t> body;
    std::mutex sendLock; // one frame at a time to this device
};

CServerManage::CServerManage(uint16_t port) : m_port(port) {}

CServerManage::~CServerManage() { Stop(); }

int CServerManage::Start()
{
    if (kplat::WorkerThread::IsRunning() && !StopRequested())
        return 1;
    // On the server thread (from a callback) the stopping thread cannot
    // wait for itself.
    if (IsCurrentThread())
        return 0;
    std::lock_guard<std::mutex> lock(m_startLock);
    if (kplat::WorkerThread::IsRunning() && !StopRequested())
        return 1;
    // A thread asked to stop (from its own callback) may not have ended yet.
    kplat::WorkerThread::Join();
    kplat::Socket listener;
    if (!listener.OpenTcp()) {
        LogSocketError(kplat::LastSocketError(), "socket");
        return 0;
    }
    // The buffer sizes and keep-alive are wishes; only the bind and the
    // listen decide whether the server can start.
    if (!listener.SetRecvBuffer(kSocketBufferBytes) || !listener.SetSendBuffer(kSocketBufferBytes))
        LogSocketError(listener.LastError(), "setsockopt buffer");
    if (!listener.SetKeepAlive(true, kKeepAliveIdleMs, kKeepAliveIntervalMs))
        LogSocketError(listener.LastError(), "keep-alive");
    if (!listener.SetExclusiveAddress()) {
        LogSocketError(listener.LastError(), "setsockopt address");
        return 0;
    }
    if (!listener.Bind(nullptr, m_port)) {
        LogSocketError(listener.LastError(), "bind");
        return 0;
    }
    if (!listener.Listen(kBacklog)) {
        LogSocketError(listener.LastError(), "listen");
        return 0;
    }
    m_listener = std::move(listener);
    if (!kplat::WorkerThread::Start()) {
        m_listener.Close();
        return 0;
    }
    return 1;
}

void CServerManage::Stop()
{
    // From a callback: the loop ends once the callback has returned.
    if (IsCurrentThread()) {
        RequestStop();
        return;
    }
    std::lock_guard<std::mutex> lock(m_startLock);
    kplat::WorkerThread::Stop();
}

void CServerManage::OnStopRequested() { m_listener.Abort(); }

void CServerManage::SetReceiveDataCallBack(LPR_ReceiveDataCallBack callback, void* user)
{
    m_pReceiveUser = user;
    m_pfnReceive = callback;
}

void CServerManage::SetMessageCallBack(LPR_ServerMessageCallBack callback, void* user)
{
    m_pMessageUser = user;
    m_pfnMessage = callback;
}

size_t CServerManage::DeviceCount()
{
    std::lock_guard<std::mutex> lock(m_deviceLock);
    return m_devices.size();
}

void CServerManage::Thread()
{
    std::vector<kplat::SocketHandle> handles;
    std::unique_ptr<bool[]> ready;
    size_t readyCapacity = 0;
    while (!StopRequested()) {
        handles.clear();
        handles.push_back(m_listener.Handle());
        for (const auto& device : m_devices)
            handles.push_back(device->socket.Handle());
        if (readyCapacity < handles.size()) {
            readyCapacity = handles.size();
            ready.reset(new bool[readyCapacity]);
        }
        const int n = kplat::PollReadable(handles.data(), handles.size(), kPollMs, ready.get());
        if (StopRequested())
            break;
        if (n < 0) {
            LogSocketError(kplat::LastSocketError(), "select");
            WaitForStop(50);
            continue;
        }
        if (n == 0)
            continue;
        // Backwards, so that a device removed does not move one still to serve.
        for (size_t i = m_devices.size(); i-- > 0;) {
            if (ready[i + 1] && !Serve(*m_devices[i]))
                Disconnect(i);
        }
        if (ready[0])
            Accept();
    }
    while (!m_devices.empty())
        Disconnect(m_devices.size() - 1);
    m_listener.Close();
    Announce(LPR_SERVER_LOOP_ENDED, nullptr);
}

void CServerManage::Accept()
{
    kplat::Socket client;
    std::string ip;
    uint16_t port = 0;
    if (m_listener.Accept(&client, 0, &ip, &port) != kplat::IoStatus::Ok)
        return;
    if (m_devices.size() >= LPR_SERVER_MAX_DEVICES) {
        // No room: the device is refused, its connection closed at once.
        CSDKLog::GetInstance()->Print("CServerManage: %d devices served, %s:%u refused\n", LPR_SERVER_MAX_DEVICES,
                                      ip.c_str(), port);
        return;
    }
    client.SetSendTimeout(kDeviceSendTimeoutMs);
    auto device = std::make_shared<Device>();
    device->socket = std::move(client);
    device->ip = ip;
    device->port = port;
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        m_devices.push_back(device);
    }
    Announce(LPR_SERVER_CLIENT_CONNECTED, device.get());
}

bool CServerManage::Serve(Device& device)
{
    if (m_recvBuffer.size() < kRecvChunk)
        m_recvBuffer.resize(kRecvChunk);
    int received = 0;
    if (device.socket.Recv(m_recvBuffer.data(), static_cast<int>(kRecvChunk), &received) != kplat::IoStatus::Ok)
        return false;
    const uint8_t* p = m_recvBuffer.data();
    size_t left = static_cast<size_t>(received);
    while (left > 0) {
        if (device.headerHave < kServerFrameHeaderSize) {
            const size_t take = std::min(left, static_cast<size_t>(kServerFrameHeaderSize - device.headerHave));
            std::memcpy(device.header + device.headerHave, p, take);
            device.headerHave += static_cast<int>(take);
            p += take;
            left -= take;
            if (device.headerHave < kServerFrameHeaderSize)
                break;
            device.bodyLength = GetU32LE(device.header + 8);
            if (device.bodyLength > LPR_SERVER_MAX_BODY) {
                CSDKLog::GetInstance()->Print("CServerManage: %s:%u announced %u bytes, connection closed\n",
                                              device.ip.c_str(), device.port, device.bodyLength);
                return false;
            }
            if (device.bodyLength == 0) {
                device.headerHave = 0; // nothing is delivered for an empty frame
                continue;
            }
            try {
                device.body.clear();
                device.body.reserve(std::min<size_t>(device.bodyLength, kInitialBodyReserve));
            } catch (const std::bad_alloc&) {
                return false;
            }
            continue;
        }
        const size_t take = std::min(left, static_cast<size_t>(device.bodyLength) - device.body.size());
        try {
            device.body.insert(device.body.end(), p, p + take);
        } catch (const std::bad_alloc&) {
            return false;
        }
        p += take;
        left -= take;
        if (device.body.size() == device.bodyLength) {
            Deliver(device);
            device.headerHave = 0;
            device.body.clear();
            if (device.body.capacity() > kInitialBodyReserve)
                std::vector<uint8_t>().swap(device.body);
        }
    }
    return true;
}

void CServerManage::Deliver(Device& device)
{
    LPR_ReceiveDataCallBack callback = m_pfnReceive.load();
    if (!callback)
        return;
    void* user = m_pReceiveUser.load();
    CSDKLog::GetInstance()->Print("CServerManage: %u bytes from %s\n", device.bodyLength, device.ip.c_str());
    LPR_SERVER_DATA data;
    std::memset(&data, 0, sizeof data);
    std::strncpy(data.ip, device.ip.c_str(), sizeof data.ip - 1);
    data.command = device.header[4]; // the low byte of the command word
    data.body = device.body.data();
    data.length = static_cast<int32_t>(device.bodyLength);
    callback(m_handle.load(), &data, user);
}

void CServerManage::Disconnect(size_t index)
{
    std::shared_ptr<Device> device = m_devices[index];
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        m_devices.erase(m_devices.begin() + static_cast<std::ptrdiff_t>(index));
    }
    Announce(LPR_SERVER_CLIENT_DISCONNECTED, device.get());
    // A sender that still holds the device fails on the aborted socket; the
    // socket is closed when the last holder lets the device go.
    device->socket.Abort();
}

void CServerManage::Announce(int message, const Device* device)
{
    LPR_ServerMessageCallBack callback = m_pfnMessage.load();
    if (!callback)
        return;
    void* user = m_pMessageUser.load();
    if (!device) {
        callback(m_handle.load(), message, nullptr, 0, user);
        return;
    }
    LPR_SERVER_CLIENT client;
    FillClient(&client, device->ip, device->port);
    callback(m_handle.load(), message, &client, static_cast<int>(sizeof client), user);
}

int CServerManage::SendData(const LPR_SERVER_CLIENT& client, const void* data, int length)
{
    if (!data || length < 0)
        return 0;
    std::shared_ptr<Device> target;
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        const std::string ip(client.ip, strnlen(client.ip, sizeof client.ip));
        for (const auto& device : m_devices) {
            if (device->ip == ip && device->port == client.port) {
                target = device;
                break;
            }
            CSDKLog::GetInstance()->Print("  no find device  \n");
        }
    }
    if (!target) {
        CSDKLog::GetInstance()->Print("   send data error!\n");
        return 0;
    }
    uint8_t header[kServerFrameHeaderSize];
    PutServerFrameHeader(header, NET_CMD_SERVER_DATA, static_cast<uint32_t>(length));
    std::lock_guard<std::mutex> lock(target->sendLock);
    if (!target->socket.SendAll(header, sizeof header))
        return 0;
    if (!target->socket.SendAll(data, length)) {
        LogSocketError(target->socket.LastError(), "send");
        return 0;
    }
    return 1;
}

} // namespace jxlpr
