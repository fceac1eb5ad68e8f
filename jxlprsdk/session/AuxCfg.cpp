#include "session/AuxCfg.h"

#include <cstring>
#include <thread>

#include "display/ColorSpace.h"
#include "platform/SysError.h"
#include "protocol/TcpSocket.h"
#include "session/LogText.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

namespace jxlpr {

namespace {

// Log texts with Chinese words (written through LogText in the log's encoding).
constexpr const char* kTextConnectFailed = "AuxCfg 连接失败 %s %d\n";
constexpr const char* kTextHeartbeatSendFailed = "+++++++++++++++++++ [ %s - %s ] 心跳发送失败！开始重连 ++++++++++++++ \n";
constexpr const char* kTextHeartbeatReplyWrong = "+++ 心跳发送成功，但是心跳接收数据不对 +++\n";

constexpr uint32_t kCmdDeviceInfo = 0x1000;

// The bytes of one message from the push socket: the first read waits for
// the message to begin (a time-out before any byte is Idle when allowed),
// every read waits at most the receive time-out for each arrival.
class SocketSource : public PushSource {
public:
    SocketSource(kplat::Socket& socket, uint32_t firstWaitMs, bool idleAllowed, uint32_t recvTimeoutMs)
        : m_socket(socket), m_firstWaitMs(firstWaitMs), m_idleAllowed(idleAllowed), m_recvTimeoutMs(recvTimeoutMs)
    {
    }

    Status Read(uint8_t* buffer, size_t n, bool firstOfMessage) override
    {
        if (firstOfMessage) {
            kplat::IoStatus ready = m_socket.WaitReadable(m_firstWaitMs);
            if (ready == kplat::IoStatus::Timeout && m_idleAllowed)
                return Status::Idle;
            if (ready != kplat::IoStatus::Ok)
                return Convert(ready);
        }
        if (firstOfMessage)
            return Convert(m_socket.RecvExact(buffer, static_cast<int>(n), m_recvTimeoutMs));
        // The body: every receive that leaves part of it to come is logged.
        return Convert(m_socket.RecvExact(buffer, static_cast<int>(n), m_recvTimeoutMs, nullptr, [](int left) {
            CSDKLog::GetInstance()->Print("    left len = %d\n", left);
        }));
    }

private:
    static Status Convert(kplat::IoStatus status)
    {
        if (status == kplat::IoStatus::Ok)
            return Status::Ok;
        return status == kplat::IoStatus::Aborted ? Status::Stopped : Status::Failed;
    }

    kplat::Socket& m_socket;
    uint32_t m_firstWaitMs;
    bool m_idleAllowed;
    uint32_t m_recvTimeoutMs;
};

} // namespace

CAuxCfg::CAuxCfg(NET_AVPlayer* owner, PushTiming timing) : m_owner(owner), m_timing(std::move(timing)) {}

CAuxCfg::~CAuxCfg() { Stop(); }

bool CAuxCfg::Start()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_closed)
        return false;
    return WorkerThread::Start();
}

void CAuxCfg::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_startLock);
        m_closed = true;
    }
    WorkerThread::Stop();
    // Called from the channel's own thread (a callback that stops its
    // connection), the thread is still inside its work: it frees the
    // pictures itself when it ends.
    if (std::this_thread::get_id() != m_threadId.load())
        m_pictures.Close();
}

void CAuxCfg::OnStopRequested()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_socket.Abort();
    if (m_activeRequest)
        m_activeRequest->Abort();
}

uint32_t CAuxCfg::Now() const { return m_timing.clock ? m_timing.clock() : kplat::TickCount(); }

const char* CAuxCfg::Address() const { return m_owner->m_szIP; }

const char* CAuxCfg::TimeText()
{
    PushTimeText(m_szTime, sizeof m_szTime);
    return m_szTime;
}

void CAuxCfg::Thread()
{
    m_threadId = std::this_thread::get_id();
    // A stop that came before the thread got going ends it here: opening the
    // decoder and freeing it again is work that sees no stop, and the
    // stopping caller would wait for all of it for nothing.
    if (StopRequested())
        return;
    m_pictures.Open(); // without a decoder, results with pictures are dropped
    Process_CreateAndConnect();
    m_pictures.Close();
}

// ---- Connection attempts ------------------------------------------------------------

void CAuxCfg::Process_CreateAndConnect()
{
    CSDKLog* log = CSDKLog::GetInstance();
    InitColorSpace();
    while (!StopRequested()) {
        if (!m_bFirstPass) {
            m_owner->CallMsgFun(NET_MSG_RECONNECTING, nullptr);
            log->Print("Reconnect ^_^ ^_^ ^_^ ^_^ ^_^ ^_^ ^_^\n");
        }
        m_bFirstPass = false;
        m_nVersion = -1;
        if (!WaitUntilReady())
            break;
        if (!OpenSocket() || !m_socket.Connect(Address(), kPushPort, m_timing.connectTimeoutMs)) {
            if (StopRequested())
                break;
            const int error = m_socket.LastError();
            log->Print(LogText(kTextConnectFailed), kplat::ErrorText(error).c_str(), error);
            m_owner->CallMsgFun(NET_MSG_CONNECTING, nullptr);
            CloseSocket();
            if (WaitForStop(m_timing.connectPauseMs))
                break;
            log->Print("[ %s : ---%d]\n", Address(), __LINE__);
            continue;
        }
        m_owner->CallMsgFun(NET_MSG_CONNECTED, nullptr);
        log->Print("+++++++++++++++++++ [ %s - %s ] AUXCFG TCP CONNECT OK ++++++++++++++ \n", TimeText(), Address());
        m_lastActivity = Now();
        const Pass end = MessageLoop();
        if (end == Pass::Reconnect)
            log->Print("closesocket --->\n");
        CloseSocket();
        if (end == Pass::Stop)
            break;
    }
    CloseSocket();
    log->Print("[ %s ] AuxCfg thread ends\n", Address());
}

bool CAuxCfg::WaitUntilReady()
{
    while (!m_owner->m_bSessionReady.load()) {
        if (WaitForStop(m_timing.notReadyPollMs))
            return false;
    }
    return !StopRequested();
}

bool CAuxCfg::OpenSocket()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    // Under the lock: either the stop is seen here, or the socket exists
    // when the stopping thread aborts it.
    if (StopRequested() || !m_socket.OpenTcp())
        return false;
    m_socket.SetKeepAlive(true, 1000, 1000);
    m_socket.SetReuseAddress(true);
    CSDKLog* log = CSDKLog::GetInstance();
    log->Print("Set socket SO_RCVTIMEO option \n");
    if (!m_socket.SetRecvTimeout(m_timing.recvTimeoutMs))
        log->Print("Set socket SO_RCVTIMEO option error\n");
    return true;
}

void CAuxCfg::CloseSocket()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_socket.Close();
}

// ---- Message loop -----------------------------------------------------------------

CAuxCfg::Pass CAuxCfg::MessageLoop()
{
    for (;;) {
        if (StopRequested())
            return Pass::Stop;
        kplat::IoStatus ready;
        if (m_nVersion.load() < 0) {
            // Until the version is known every pass announces the client
            // (its pauses pace the loop); a message already waiting is read.
            const Pass announced = Announce();
            if (announced != Pass::Continue)
                return announced;
            ready = m_socket.WaitReadable(0);
        } else {
            ready = m_socket.WaitReadable(m_timing.selectTimeoutMs);
        }
        if (ready == kplat::IoStatus::Aborted || StopRequested())
            return Pass::Stop;
        if (ready == kplat::IoStatus::Error) {
            CSDKLog::GetInstance()->Print("=========[ %s ]select failed! The error code is: %d\n", Address(),
                                          m_socket.LastError());
            return Pass::Reconnect;
        }
        if (ready == kplat::IoStatus::Timeout) {
            const Pass beat = HeartbeatIfIdle();
            if (beat != Pass::Continue)
                return beat;
            continue;
        }
        if (m_nVersion.load() >= 0 && WaitForStop(m_timing.readPauseMs))
            return Pass::Stop;
        const Pass received = ReceiveAndDispatch();
        if (received != Pass::Continue)
            return received;
    }
}

CAuxCfg::Pass CAuxCfg::Announce()
{
    CSDKLog* log = CSDKLog::GetInstance();
    log->Print("===========write only shows one time!!!\n");
    uint8_t message[kClientTypeSize];
    BuildClientTypeMessage(message);
    if (m_socket.Send(message, sizeof message) != static_cast<int>(sizeof message)) {
        log->Print("===[ %s - %s ] TCP send NET_PUSHMSGID_SET_CLIENTTYPE wrong! ===\n ", TimeText(), Address());
        return WaitForStop(m_timing.announceRetryMs) ? Pass::Stop : Pass::Continue;
    }
    LPR_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    if (!ReadDeviceInfo(&info)) {
        if (StopRequested())
            return Pass::Stop;
        log->Print("=======[ %s - %s - m_nVersion = %d ] getDeviceInfo failed.\n", TimeText(), Address(),
                   m_nVersion.load());
        return WaitForStop(m_timing.announceRetryMs) ? Pass::Stop : Pass::Continue;
    }
    const int version =
        PushVersionFromDeviceInfo(info.model, sizeof info.model, info.softwareVersion, sizeof info.softwareVersion);
    m_nVersion = version;
    log->Print("=======[ %s - %s - m_nVersion = %d ] \n", TimeText(), Address(), version);
    if (version < 0 && WaitForStop(m_timing.unknownModelPauseMs))
        return Pass::Stop;
    return Pass::Continue;
}

void CAuxCfg::SetActiveRequest(CTcpSocket* request)
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_activeRequest = request;
}

// The device-information request (command 0x1000, one request on the command
// port), made on a socket the stopping thread can abort.
bool CAuxCfg::ReadDeviceInfo(LPR_DEVICE_INFO* info)
{
    CTcpSocket request;
    SetActiveRequest(&request);
    struct Clear {
        CAuxCfg* self;
        ~Clear() { self->SetActiveRequest(nullptr); }
    } clear{this};
    FrameHeader16 reply;
    if (StopRequested() ||
        !request.ConnectCommandPort(Address(), static_cast<int>(m_timing.requestTimeoutMs),
                                    static_cast<int>(m_timing.requestTimeoutMs)) ||
        StopRequested() || !request.SendHeader(CFG_HEAD_FLAG, kCmdDeviceInfo, 0, 0) || !request.RecvHeader(&reply) ||
        reply.command != (kCmdDeviceInfo | kReplyFlag))
        return false;
    if (reply.length == 0)
        return true;
    const int size = static_cast<int>(sizeof *info);
    return request.RecvFull(info, size) == size;
}

PushRead CAuxCfg::ReadMessage(bool idleAllowed, uint32_t firstWaitMs)
{
    SocketSource source(m_socket, firstWaitMs, idleAllowed, m_timing.recvTimeoutMs);
    const PushRead result = ReadPushMessage(source, &m_message);
    CSDKLog* log = CSDKLog::GetInstance();
    switch (result) {
    case PushRead::Ok:
        log->Print("=============recv_with_header OK\n");
        break;
    case PushRead::BadMagic:
        log->Print("=============CFG_HEAD_FLAG err\n");
        log->Print("====== 6 [%s] [ %s ] [ %02x : %02x   len = %d, cmd_id = %d ] ===== \n", TimeText(), Address(),
                   m_message.header.magic, kPushMagic, static_cast<int>(m_message.header.length),
                   static_cast<int>(m_message.header.id));
        break;
    case PushRead::TooLong:
        // No buffer for the body: the stream cannot be followed any further.
        log->Print("new buf failed\n");
        if (m_message.header.length > kPushMaxBody)
            log->Print("=============[ %s ] message %u announces %u bytes, above the limit %u\n", Address(),
                       m_message.header.id, m_message.header.length, kPushMaxBody);
        break;
    case PushRead::Broken: {
        const int error = m_socket.LastError();
        log->Print("=============sockClient recv err: %d %s\n", error, kplat::ErrorText(error).c_str());
        break;
    }
    default:
        break;
    }
    return result;
}

CAuxCfg::Pass CAuxCfg::ReceiveAndDispatch()
{
    CSDKLog::GetInstance()->Print("==============recv_with_header\n");
    const PushRead result = ReadMessage(false, m_timing.recvTimeoutMs);
    if (result == PushRead::Stopped)
        return Pass::Stop;
    if (result != PushRead::Ok)
        return Pass::Reconnect;
    m_lastActivity = Now();
    const PushHeader& h = m_message.header;
    CSDKLog::GetInstance()->Print("cmdid: [ %d ], recvbytes: [ %d ], value:[ %d ], ip: [ %s ].\n",
                                  static_cast<int>(h.id), static_cast<int>(h.length), static_cast<int>(h.value),
                                  Address());
    Dispatch(m_message);
    ++m_handled;
    return StopRequested() ? Pass::Stop : Pass::Continue;
}

// After heartbeatIdleMs without traffic on this connection: the heartbeat,
// then its reply. Messages the camera pushes before the reply are handled as
// they come; a reply that does not come within the receive time-out, or one
// with another magic, is only logged.
CAuxCfg::Pass CAuxCfg::HeartbeatIfIdle()
{
    if (Now() - m_lastActivity < m_timing.heartbeatIdleMs)
        return Pass::Continue;
    CSDKLog* log = CSDKLog::GetInstance();
    uint8_t heartbeat[kPushHeaderSize];
    BuildHeartbeatMessage(heartbeat);
    if (m_socket.Send(heartbeat, sizeof heartbeat) != static_cast<int>(sizeof heartbeat)) {
        log->Print(LogText(kTextHeartbeatSendFailed), TimeText(), Address());
        return StopRequested() ? Pass::Stop : Pass::Reconnect;
    }
    const uint32_t begin = kplat::TickCount();
    bool replied = false;
    for (;;) {
        const uint32_t spent = kplat::TickCount() - begin;
        if (spent >= m_timing.recvTimeoutMs)
            break;
        const PushRead result = ReadMessage(true, m_timing.recvTimeoutMs - spent);
        if (result == PushRead::Idle)
            break;
        if (result == PushRead::Stopped)
            return Pass::Stop;
        // An answer with another magic is a wrong heartbeat reply: only
        // logged. Its 16 bytes have been read, so the stream stays in step
        // when the camera answered with a bare header; if it did not, the
        // next message's header shows it and the channel reconnects then.
        if (result == PushRead::BadMagic)
            break;
        if (result != PushRead::Ok)
            return Pass::Reconnect;
        if (m_message.header.id == NET_PUSHMSGID_HEARTBEAT) {
            replied = true;
            break;
        }
        Dispatch(m_message);
        ++m_handled;
        if (StopRequested())
            return Pass::Stop;
    }
    if (!replied)
        log->Print("%s", LogText(kTextHeartbeatReplyWrong));
    m_lastActivity = Now();
    return Pass::Continue;
}

// ---- Dispatch ---------------------------------------------------------------------

void CAuxCfg::ReloadTriggerLoop()
{
    CSDKLog* log = CSDKLog::GetInstance();
    log->Print("=============start save to pic\n");
    LPR_TRIGGER_LOOP loop;
    std::memset(&loop, 0, sizeof loop);
    JxLPRClient_GetTriggerLoopEx(m_owner->m_hSelf, &loop);
    log->Print("=============end save to pic\n");
}

void CAuxCfg::Dispatch(const PushMessage& message)
{
    NET_AVPlayer& c = *m_owner;
    const uint32_t id = message.header.id;
    const int length = static_cast<int>(message.Length());
    const uint8_t* body = message.Body();
    const char* text = reinterpret_cast<const char*>(body);
    const LPR_HANDLE handle = c.m_hSelf;
    // Each callback is read once: a registration on another thread replaces
    // it between calls, never in the middle of one.
    auto textCall = [&](LPR_RecognitionCallBack callback, void* user) {
        if (callback && length > 0)
            callback(handle, text, length, user);
    };
    switch (id) {
    case NET_PUSHMSGID_PLATE_RESULT: {
        const LPR_PlateInfoCallBack callback = c.m_pfnPlateInfo;
        if (callback && length > 1) {
            PlateTarget target{handle, c.m_pUser, callback, c.m_pfnDrawVLoops, c.m_nImgPixel, Address()};
            m_pictures.Handle(body, message.Length(), m_nVersion.load(), target);
        }
        break;
    }
    case NET_PUSHMSGID_IO_STATE: {
        const LPR_IOCallBack callback = c.m_pfnIO;
        if (callback && length > 0)
            callback(handle, body[0], c.m_pIOUser);
        break;
    }
    case NET_PUSHMSGID_TRIGGER_LOOP_CHANGED:
        if (length == 0)
            ReloadTriggerLoop();
        break;
    case NET_PUSHMSGID_RS485_DATA_1:
    case NET_PUSHMSGID_RS485_DATA_2: {
        const LPR_RS485CallBack callback = c.m_pfnRS485;
        if (callback && length > 0)
            callback(handle, static_cast<int>(id), length, body, c.m_pRS485User);
        break;
    }
    case NET_PUSHMSGID_DEVICE_SEND_MSG:
    case NET_PUSHMSGID_DEVICE_SEND_MSG2:
        textCall(c.m_pfnDeviceMsg, c.m_pDeviceMsgUser);
        break;
    case NET_PUSHMSGID_DEVICE_SEND_OTHER_MSG:
        textCall(c.m_pfnOtherMsg, c.m_pOtherMsgUser);
        break;
    case NET_PUSHMSGID_DEVICE_SEND_UNREC_PIC:
        textCall(c.m_pfnUnRecPic, c.m_pUnRecPicUser);
        break;
    case NET_PUSHMSGID_RECOGNITION_RESULT:
        textCall(c.m_pfnRecognition, c.m_pRecognitionUser);
        break;
    default:
        break; // read whole and dropped, so the stream stays in step
    }
}

} // namespace jxlpr
