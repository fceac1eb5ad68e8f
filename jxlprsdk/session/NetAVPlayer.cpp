#include "session/NetAVPlayer.h"

#include <climits>
#include <cstring>
#include <new>

#include "display/Display.h"
#include "session/AuxCfg.h"
#include "session/DeferredWork.h"
#include "session/PingDevice.h"
#include "session/SdkLog.h"
#include "video/AVSource.h"
#include "video/BufferConduit.h"
#include "video/RtspSession.h"

namespace jxlpr {

namespace {

constexpr const char* kPlayerLogFile = "NetAVPlayer.cpp";

// The wait for the stream: at most 100 polls 500 ms apart (about 50 s).
constexpr int kStreamPolls = 100;
constexpr uint32_t kStreamPollMs = 500;

void LogStep(int number, const char* text) { CSDKLog::GetInstance()->WriteLog(kPlayerLogFile, number, text); }

// How a set's reply goes on after the matching header.
enum class SetReply { HeaderOnly, StatusMustBeZero, StatusIsResult };

SetReply SetReplyOf(uint32_t command)
{
    switch (command) {
    case kCmdUserAccounts:
    case kCmdWhitelistBatch:
    case kCmdEncoding:
    case kCmdTriggerLoop:
    case kCmdPlateFilter:
    case kCmdPlateRemap:
    case kCmdStableOutput:
        return SetReply::StatusMustBeZero;
    case kCmdFormatCard:
        return SetReply::StatusIsResult;
    default:
        return SetReply::HeaderOnly;
    }
}

// How the waits of a request are bounded: a record exchange as a whole, a
// text request (its body or its reply may be large) piece by piece.
struct Bounds {
    int sendTimeoutMs = CTcpSocket::kRequestTimeoutMs;
    int recvTimeoutMs = CTcpSocket::kRequestTimeoutMs;
    CTcpSocket::Bound bound = CTcpSocket::Bound::Request;
};

// The common part of every request: connect to the command port, send the
// header and the body (in pieces when each step is bounded), receive the
// reply header. With a log name, an entry line goes before each step.
bool Exchange(CTcpSocket& socket, const char* host, const Bounds& bounds, uint32_t command, const void* body,
              int length, uint32_t parameter, FrameHeader16* reply, const char* logName = nullptr)
{
    if (logName)
        LogStep(__LINE__, logName);
    const bool pieces = bounds.bound == CTcpSocket::Bound::EachStep;
    if (!socket.ConnectCommandPort(host, bounds.sendTimeoutMs, bounds.recvTimeoutMs, bounds.bound) ||
        !socket.SendHeader(CFG_HEAD_FLAG, command, static_cast<uint32_t>(length), parameter) ||
        !(pieces ? socket.SendPieces(body, length) : socket.Send(body, length)))
        return false;
    if (logName)
        LogStep(__LINE__, logName);
    if (!socket.RecvHeader(reply))
        return false;
    if (logName)
        LogStep(__LINE__, logName);
    return true;
}

bool BadBuffer(const void* buffer, int size) { return size < 0 || (size > 0 && !buffer); }

} // namespace

NET_AVPlayer::NET_AVPlayer(const char* ip, int port)
{
    if (ip) {
        size_t n = 0;
        while (n < sizeof m_szIP - 1 && ip[n] != '\0')
            ++n;
        std::memcpy(m_szIP, ip, n);
    }
    m_nPort = port & 0xFFFF;
    m_nTransport = 1;
    m_nFrameRate = 25;
}

NET_AVPlayer::~NET_AVPlayer()
{
    Shutdown();
    DestroyStreamObjects();
    m_pLogin.reset();
}

// ---- Request helpers ----------------------------------------------------------

int NET_AVPlayer::ConfigRead(uint32_t command, void* out, int* size, uint32_t parameter)
{
    if (!size || BadBuffer(out, *size))
        return 0;
    CTcpSocket socket;
    FrameHeader16 reply;
    if (!Exchange(socket, m_szIP, Bounds(), command, nullptr, 0, parameter, &reply) ||
        reply.command != (command | kReplyFlag))
        return 0;
    if (reply.length == 0 || *size == 0)
        return 1;
    // The caller's record size decides, whatever length the reply announces.
    return socket.RecvFull(out, *size) == *size ? 1 : 0;
}

int NET_AVPlayer::ConfigGet(uint32_t command, const void* body, int bodyLength, void* out, int outSize)
{
    if (BadBuffer(body, bodyLength) || BadBuffer(out, outSize))
        return 0;
    CTcpSocket socket;
    FrameHeader16 reply; // its command is not compared
    if (!Exchange(socket, m_szIP, Bounds(), command, body, bodyLength, 0, &reply,
                  "NET_AVPlayer::ConfigGet"))
        return 0;
    return socket.RecvFull(out, outSize) == outSize ? 1 : 0;
}

int NET_AVPlayer::ConfigSet(uint32_t command, const void* body, int length)
{
    const SetReply kind = SetReplyOf(command);
    const int failed = kind == SetReply::StatusIsResult ? kFormatRequestFailed : 0;
    if (BadBuffer(body, length))
        return failed;
    CTcpSocket socket;
    FrameHeader16 reply;
    if (!Exchange(socket, m_szIP, Bounds(), command, body, length, 0, &reply) ||
        reply.command != (command | kReplyFlag))
        return failed;
    if (kind == SetReply::HeaderOnly)
        return 1;
    uint32_t status = 0;
    if (!socket.RecvStatus(&status))
        return failed;
    if (kind == SetReply::StatusIsResult)
        return static_cast<int>(status);
    return status == 0 ? 1 : 0;
}

int NET_AVPlayer::FaceConfigGet(uint32_t command, const char* request, int requestLength, char* reply,
                                unsigned replySize)
{
    if (BadBuffer(request, requestLength) || (replySize > 0 && !reply))
        return 0;
    // A result is an int: a buffer above INT_MAX bytes is used up to INT_MAX.
    const uint32_t capacity = replySize > static_cast<unsigned>(INT_MAX) ? static_cast<uint32_t>(INT_MAX) : replySize;
    // Bodies of up to 100 MiB and replies as long as the caller's buffer:
    // each piece must move within its time-out, the whole may take as long as
    // the link needs.
    Bounds bounds;
    bounds.sendTimeoutMs = m_nTextSendTimeoutMs.load();
    bounds.recvTimeoutMs =
        requestLength > kLongTextRequest ? CTcpSocket::kLongRecvTimeoutMs : CTcpSocket::kRequestTimeoutMs;
    bounds.bound = CTcpSocket::Bound::EachStep;
    CTcpSocket socket;
    FrameHeader16 header; // its command is not compared
    if (!Exchange(socket, m_szIP, bounds, command, request, requestLength, 0, &header, "NET_AVPlayer::FaceConfigGet"))
        return 0;
    if (header.length > capacity)
        return kReplyTooLong;
    if (header.length == 0)
        return 0;
    const int length = static_cast<int>(header.length);
    return socket.RecvPieces(reply, length) == length ? length : 0;
}

// ---- Lifecycle ------------------------------------------------------------------

int NET_AVPlayer::Stop()
{
    if (!m_bStopped.load())
        CSDKLog::GetInstance()->Print("====== NET_AVPlayer::Stop() ======\n");
    Shutdown();
    return 1;
}

void NET_AVPlayer::RequestShutdown()
{
    if (m_bStopped.exchange(true))
        return;
    m_stopEvent.Set();
    if (CAVSource* source = m_sourceView.load())
        source->RequestStop();
    if (CDisplay* display = m_displayView.load())
        display->RequestStop();
    if (m_pAuxCfg)
        m_pAuxCfg->RequestStop();
    if (m_pPingDevice)
        m_pPingDevice->RequestStop();
    if (m_pLogin)
        m_pLogin->Close();
}

void NET_AVPlayer::Shutdown()
{
    if (m_bStopped.exchange(true))
        return;
    // The video source first: its thread is joined (and it has stopped the
    // display) before anything it uses is closed.
    m_stopEvent.Set();
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        StopStreamLocked();
    }
    // Then the push channel's thread (it returns promptly from any wait),
    // before anything it uses is closed or released.
    if (m_pAuxCfg)
        m_pAuxCfg->Stop();
    // The login connection has been idle since the login; closing it is all
    // this connection needs. The session object itself stays until the
    // destructor, so a GetFaceID still running elsewhere can finish with it.
    if (m_pLogin)
        m_pLogin->Close();
    // The liveness thread is woken from its wait and joined: nothing it
    // reads is freed while it runs.
    if (m_pPingDevice)
        m_pPingDevice->Stop();
    m_hSelf = 0;
}

// ---- Video path -------------------------------------------------------------------

int NET_AVPlayer::CreateStreamObjects()
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    if (m_bStopped.load())
        return 0;
    try {
        if (!m_bNoVideo) {
            if (!m_pConduit) {
                auto conduit = std::make_unique<CBufferConduit>();
                if (conduit->Init(kConduitCapacity, 0, kConduitLowWater, 1))
                    m_pConduit = std::move(conduit);
            }
            if (!m_pDisplay) {
                m_pDisplay = std::make_unique<CDisplay>(*this, m_pConduit.get());
                m_displayView.store(m_pDisplay.get(), std::memory_order_release);
            }
        }
        if (!m_pRtspSession)
            m_pRtspSession = std::make_unique<CRtspSession>(RtspTargetOf(*this));
        CreateAuxCfg();
        CreatePingDevice();
        // Only the interleaved transport has a source; no open selects another.
        if (!m_pSource && m_nTransport == kTransportTcp) {
            m_pSource = std::make_unique<CAVSource_RTSP_TCP>(this);
            m_sourceView.store(m_pSource.get(), std::memory_order_release);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!m_pSource || (!m_bNoVideo && (!m_pConduit || !m_pDisplay)))
        return 0;
    return m_pSource->Init(m_pRtspSession.get(), m_pConduit.get(), m_pDisplay.get()) == 1 ? 1 : 0;
}

int NET_AVPlayer::OpenStream()
{
    CAVSource* source;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        source = m_pSource.get();
        if (m_bStopped.load() || !source)
            return -1;
        m_nStreamState = kStreamConnecting;
        m_bSessionReady = 1;
        if (!source->Start())
            return -1;
    }
    for (int poll = 0; poll < kStreamPolls; ++poll) {
        if (m_stopEvent.Wait(kStreamPollMs))
            return -1; // stopped: Stop has ended the source
        const int state = m_nStreamState.load();
        if (state == kStreamPlaying)
            return 0;
        // Ended, or stopped by a video stop made meanwhile (the source object
        // lives as long as the connection).
        if (state == kStreamEnded || !source->IsRunning())
            break;
    }
    // The stream did not come: no source keeps trying behind a failed open.
    std::lock_guard<std::mutex> lock(m_videoLock);
    StopStreamLocked();
    return -1;
}

void NET_AVPlayer::StopStream()
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    StopStreamLocked();
}

void NET_AVPlayer::StopStreamLocked()
{
    if (m_pSource) {
        m_pSource->Stop();
        m_pSource->Uninit();
    }
    if (m_pConduit)
        m_pConduit->Abort();
    if (m_pDisplay)
        m_pDisplay->StopDisplay();
}

void NET_AVPlayer::DestroyStreamObjects()
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    StopStreamLocked();
    m_sourceView.store(nullptr);
    m_pSource.reset();
    m_displayView.store(nullptr);
    m_pDisplay.reset();
    m_pConduit.reset();
    if (m_pRtspSession)
        m_pRtspSession->Close();
    m_pRtspSession.reset();
}

void NET_AVPlayer::DetachWindow()
{
    if (!WithDisplay([](CDisplay& display) { display.SetDisplayWnd(nullptr); }))
        m_hPlayWnd = nullptr;
}

int NET_AVPlayer::OpenVideo(LPR_HANDLE handle)
{
    std::lock_guard<std::mutex> serial(m_openVideoLock);
    if (IsStreamOpen())
        return 1;
    if (m_hSelf != handle) // running threads read it
        m_hSelf = handle;
    // No connection messages while the stream opens.
    SuspendMsgFun();
    bool playing = CreateStreamObjects() == 1;
    DetachWindow();
    playing = playing && OpenStream() == 0;
    ResumeMsgFun();
    if (!playing)
        return 0;
    m_bVideoOpened = 1;
    return 1;
}

int NET_AVPlayer::StopVideo()
{
    if (!IsStreamOpen())
        return 1;
    // The video window is detached (as JxLPRClient_StartRealPlay with window
    // 0 does, without its trigger-loop request); the push channel and the
    // liveness check go on.
    DetachWindow();
    StopStream();
    m_bVideoOpened = 0;
    return 1;
}

bool NET_AVPlayer::OnVideoThread() const
{
    const kplat::WorkerThread* current = kplat::WorkerThread::Current();
    if (!current)
        return false;
    const CAVSource* source = m_sourceView.load(std::memory_order_acquire);
    const CDisplay* display = m_displayView.load(std::memory_order_acquire);
    return (source && current == static_cast<const kplat::WorkerThread*>(source)) ||
           (display && current == static_cast<const kplat::WorkerThread*>(display));
}

bool NET_AVPlayer::DeferVideoRequest(const std::shared_ptr<NET_AVPlayer>& self, VideoRequest request,
                                     LPR_HANDLE handle)
{
    if (request == VideoRequest::Stop) {
        // The source ends as soon as the calling callback returns; the rest
        // of the stop (joins, window) follows on the deferred thread.
        if (CAVSource* source = m_sourceView.load(std::memory_order_acquire))
            source->RequestStop();
    }
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        m_requests.emplace_back(request, handle);
        if (m_requestsRunning)
            return true;
        m_requestsRunning = true;
    }
    std::shared_ptr<NET_AVPlayer> keep = self;
    if (DeferredWork::Instance().Run([keep] { keep->RunVideoRequests(); }))
        return true;
    std::lock_guard<std::mutex> lock(m_requestLock);
    m_requests.clear();
    m_requestsRunning = false;
    return false;
}

void NET_AVPlayer::RunVideoRequests()
{
    for (;;) {
        std::pair<VideoRequest, LPR_HANDLE> next;
        {
            std::lock_guard<std::mutex> lock(m_requestLock);
            if (m_requests.empty()) {
                m_requestsRunning = false;
                return;
            }
            next = m_requests.front();
            m_requests.pop_front();
        }
        if (next.first == VideoRequest::Open)
            OpenVideo(next.second);
        else
            StopVideo();
    }
}

void NET_AVPlayer::CreatePingDevice()
{
    if (!m_pPingDevice)
        m_pPingDevice = std::make_unique<CPingDevice>(this);
}

void NET_AVPlayer::CreateAuxCfg()
{
    if (!m_pAuxCfg)
        m_pAuxCfg = std::make_unique<CAuxCfg>(this);
}

void NET_AVPlayer::SetReady()
{
    m_bSessionReady = 1;
    m_nStreamState = 0;
}

void NET_AVPlayer::SuspendMsgFun()
{
    m_pfnMsgSaved = m_pfnMsg.load();
    m_pfnMsg = nullptr;
}

void NET_AVPlayer::ResumeMsgFun() { m_pfnMsg = m_pfnMsgSaved.load(); }

void NET_AVPlayer::SetLoopCorners(const int32_t x[4], const int32_t y[4])
{
    std::lock_guard<std::mutex> lock(m_loopLock);
    std::memcpy(m_nLoopX, x, sizeof m_nLoopX);
    std::memcpy(m_nLoopY, y, sizeof m_nLoopY);
}

void NET_AVPlayer::GetLoopCorners(int32_t x[4], int32_t y[4]) const
{
    std::lock_guard<std::mutex> lock(m_loopLock);
    std::memcpy(x, m_nLoopX, sizeof m_nLoopX);
    std::memcpy(y, m_nLoopY, sizeof m_nLoopY);
}

void NET_AVPlayer::GetIDs(uint8_t* id1, uint8_t* id2) const
{
    *id1 = m_nID1.load();
    *id2 = m_nID2.load();
}

void NET_AVPlayer::QueryIDs()
{
    if (!m_pLogin)
        return;
    uint8_t id1 = 0, id2 = 0;
    m_pLogin->QueryIDs(&id1, &id2);
    m_nID1 = id1;
    m_nID2 = id2;
}

// ---- Messages -------------------------------------------------------------------

void NET_AVPlayer::CallMsgFun(int message, void* data)
{
    LPR_MsgCallBack callback = m_pfnMsg;
    if (!callback)
        return;
    CSDKLog::GetInstance()->WriteLog("msgFun.", 146, "Begin to call msgFun.");
    try {
        callback(m_hSelf, message, data, 0, m_pUser);
    } catch (...) {
        // The caller's exception must not end a library thread.
    }
}

std::shared_ptr<NET_AVPlayer> ResolveConnection(LPR_HANDLE handle, int site, const char* function)
{
    std::shared_ptr<NET_AVPlayer> connection = HandleTable::Instance().Find<NET_AVPlayer>(handle);
    if (!connection)
        LogEntry(site, function);
    return connection;
}

} // namespace jxlpr
