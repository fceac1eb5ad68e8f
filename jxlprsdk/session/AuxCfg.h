// CAuxCfg: the push channel of one connection.
//
// A worker thread keeps a TCP connection to the camera's push port 8065:
// it connects (reporting NET_MSG_CONNECTING after a failed attempt and
// NET_MSG_RECONNECTING before every attempt but the first), announces itself
// as a PC client, learns the camera's push protocol version from its device
// information, sends a heartbeat after 20 s without traffic on its own
// connection, and turns every pushed message into a call of the callback
// registered for it. Any failure of the connection (a wrong magic, a length
// above NET_PUSH_MAX_BODY_LENGTH, a close or time-out inside a message) leads
// to a new connection; attempts go on until the channel is stopped.
//
// Stop() returns promptly from any state: the stop flag is set before the
// thread is woken (its socket and a device-information request in progress
// are aborted, its pauses end) and the thread never clears it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "JxLPRSDK.h"
#include "platform/Socket.h"
#include "platform/WorkerThread.h"
#include "session/PlatePictures.h"
#include "session/PushFraming.h"

namespace jxlpr {

class NET_AVPlayer;
class CTcpSocket;

// Time-outs and pauses of the push channel, in milliseconds. The defaults are
// the channel's own; tests shorten them and give their own clock.
struct PushTiming {
    uint32_t selectTimeoutMs = 2050;     // wait for a message before the heartbeat check
    uint32_t readPauseMs = 100;          // pause of a ready pass before it reads
    uint32_t connectTimeoutMs = 3000;
    uint32_t connectPauseMs = 100;       // after a failed connect
    uint32_t unknownModelPauseMs = 100;  // after a device information without a version
    uint32_t announceRetryMs = 1000;     // after a failed announcement or device-information read
    uint32_t notReadyPollMs = 100;       // while the connection is not ready for the push channel
    uint32_t heartbeatIdleMs = 20000;    // heartbeat after this long without traffic
    uint32_t recvTimeoutMs = 5000;       // inside a message, and for the heartbeat reply
    uint32_t requestTimeoutMs = 5000;    // connect and reply of the device-information request
    std::function<uint32_t()> clock;     // milliseconds; kplat::TickCount when empty
};

class CAuxCfg : public kplat::WorkerThread {
public:
    explicit CAuxCfg(NET_AVPlayer* owner, PushTiming timing = PushTiming());
    ~CAuxCfg() override;
    CAuxCfg(const CAuxCfg&) = delete;
    CAuxCfg& operator=(const CAuxCfg&) = delete;

    // Starts the thread; false when it runs already or the channel was
    // stopped (a stopped channel never starts again).
    bool Start();
    // Sets the stop flag, wakes the thread, waits for it and frees the
    // picture buffers and the decoder. Harmless to call again.
    void Stop();

    // The camera's push protocol version (-1 while unknown).
    int Version() const { return m_nVersion.load(); }
    // Pushed messages read whole and handled so far (heartbeat replies not
    // counted), for diagnostics and tests.
    uint64_t MessagesHandled() const { return m_handled.load(); }
    // Handles one received message as the thread does (dispatch to the
    // registered callback).
    void Dispatch(const PushMessage& message);

protected:
    void Thread() override;
    void OnStopRequested() override;

private:
    enum class Pass { Continue, Reconnect, Stop };

    uint32_t Now() const;
    void Process_CreateAndConnect();
    bool WaitUntilReady();
    bool OpenSocket();
    void CloseSocket();
    Pass MessageLoop();
    Pass Announce();
    bool ReadDeviceInfo(LPR_DEVICE_INFO* info);
    Pass ReceiveAndDispatch();
    Pass HeartbeatIfIdle();
    PushRead ReadMessage(bool idleAllowed, uint32_t firstWaitMs);
    void ReloadTriggerLoop();
    void SetActiveRequest(CTcpSocket* request);
    const char* Address() const;
    const char* TimeText();

    NET_AVPlayer* m_owner;
    PushTiming m_timing;
    kplat::Socket m_socket;
    std::mutex m_socketLock;            // socket replacement against the stopping thread
    CTcpSocket* m_activeRequest = nullptr; // device-information request in progress
    std::mutex m_startLock;
    bool m_closed = false;
    PlatePictures m_pictures;
    std::atomic<int> m_nVersion{-1};
    bool m_bFirstPass = true;
    char m_szTime[32] = {};
    uint32_t m_lastActivity = 0;        // this connection's last traffic
    std::atomic<uint64_t> m_handled{0};
    std::atomic<std::thread::id> m_threadId{};
    PushMessage m_message;
};

} // namespace jxlpr
