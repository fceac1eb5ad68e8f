#include "discovery/SearchDev.h"

#include <algorithm>
#include <cstring>

#include "discovery/DiscoveryText.h"
#include "discovery/PacketCapture.h"
#include "platform/SysError.h"
#include "session/SdkLog.h"

namespace jxlpr {

using namespace discovery;

namespace {

void LogSocketError(int code, const char* thread, const char* operation)
{
    char text[96];
    std::snprintf(text, sizeof text, "SearchDev.cpp %s %s", thread, operation);
    CErrorLog::GetInstance()->WriteError(code, text);
}

} // namespace

CSearchDev::CSearchDev(int kind, LPR_FindDeviceCallBack callback, void* user)
    : m_kind(kind), m_callback(callback), m_user(user)
{
}

CSearchDev::~CSearchDev() { Stop(); }

bool CSearchDev::Start()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_searchThread || Stopping())
        return false;
    auto thread = std::make_unique<kplat::FunctionThread>([this] { SearchThread(); });
    if (!thread->Start())
        return false;
    m_searchThread = std::move(thread);
    return true;
}

bool CSearchDev::IsOwnThread() const
{
    const kplat::WorkerThread* self = kplat::WorkerThread::Current();
    if (!self)
        return false;
    std::lock_guard<std::mutex> guard(const_cast<std::mutex&>(m_lock));
    if (m_searchThread.get() == self)
        return true;
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [self](const std::unique_ptr<kplat::FunctionThread>& worker) { return worker.get() == self; });
}

size_t CSearchDev::CaptureThreads()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_captureThreads;
}

size_t CSearchDev::ReceiveThreads()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_receiveThreads;
}

void CSearchDev::RequestStop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
    m_stopEvent.Set();
    for (CaptureHandle* capture : m_captures)
        capture->BreakLoop();
}

void CSearchDev::Stop()
{
    std::lock_guard<std::mutex> once(m_stopOnce);
    RequestStop();
    // Once the search thread has ended no worker is added any more.
    std::unique_ptr<kplat::FunctionThread> search;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        search.swap(m_searchThread);
    }
    search.reset();
    std::vector<std::unique_ptr<kplat::FunctionThread>> workers;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        workers.swap(m_workers);
    }
    workers.clear();
    // From here on no callback is running or will run.
    std::lock_guard<std::mutex> deliver(m_deliverLock);
    m_callback = nullptr;
}

bool CSearchDev::StartWorker(std::function<void()> body)
{
    auto worker = std::make_unique<kplat::FunctionThread>(std::move(body));
    std::lock_guard<std::mutex> guard(m_lock);
    if (Stopping() || !worker->Start())
        return false;
    m_workers.push_back(std::move(worker));
    return true;
}

void CSearchDev::SearchThread()
{
    CSDKLog* log = CSDKLog::GetInstance();
    // Receivers first, so that the first answers find them listening. Each
    // interface is opened here: only an interface that opened gets a thread,
    // and without any the UDP receiver listens in their place (also where the
    // capture library is missing or may not capture).
    std::vector<std::string> interfaces;
    std::string error;
    if (!ListCaptureInterfaces(&interfaces, &error))
        log->Print("SearchDev: no capture interface list: %s\n", error.c_str());
    size_t captures = 0;
    for (const std::string& name : interfaces) {
        if (Stopping() || captures == kMaxThreadsPerKind)
            break;
        auto capture = std::make_shared<CaptureHandle>();
        if (!capture->Open(name, &error)) {
            log->Print("SearchDev: capture on %s not possible: %s\n", name.c_str(), error.c_str());
            continue;
        }
        {
            // Counted before the thread starts, which may end at once.
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_liveCaptures;
        }
        if (StartWorker([this, capture] { CaptureThread(capture); })) {
            ++captures;
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_captureThreads;
        } else {
            std::lock_guard<std::mutex> guard(m_lock);
            --m_liveCaptures;
        }
        m_stopEvent.Wait(1);
    }
    if (captures == 0 && StartWorker([this] { ReceiveThread(); })) {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_receiveThreads;
    }
    std::vector<std::string> addresses = kplat::LocalIPv4Addresses();
    if (addresses.size() > kMaxThreadsPerKind)
        addresses.resize(kMaxThreadsPerKind);
    for (const std::string& address : addresses) {
        if (!StartWorker([this, address] { ProbeThread(address); }))
            break;
    }
}

void CSearchDev::CaptureThread(std::shared_ptr<CaptureHandle> capture)
{
    {
        // Registered only while the search runs: a Stop that came first has
        // already broken the loops it knew of.
        std::lock_guard<std::mutex> guard(m_lock);
        if (Stopping())
            return;
        m_captures.push_back(capture.get());
    }
    std::vector<char> buffer(kAnswerBufferSize);
    const bool broken = capture->Loop([&](const uint8_t* frame, size_t length) {
        const uint8_t* payload = nullptr;
        size_t payloadLength = 0;
        if (!AnswerPayload(frame, length, &payload, &payloadLength))
            return;
        payloadLength = std::min(payloadLength, buffer.size() - 1);
        std::memcpy(buffer.data(), payload, payloadLength);
        buffer[payloadLength] = '\0';
        HandleAnswer(buffer.data(), payloadLength);
    });
    bool lastCaptureFailed = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_captures.erase(std::remove(m_captures.begin(), m_captures.end(), capture.get()), m_captures.end());
        capture->Close();
        if (!broken) {
            CSDKLog::GetInstance()->Print("SearchDev: a capture ended with an error\n");
            lastCaptureFailed = --m_liveCaptures == 0;
        }
    }
    // Without any capture left the search would hear nothing: the UDP
    // receiver takes over.
    if (lastCaptureFailed && StartWorker([this] { ReceiveThread(); })) {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_receiveThreads;
    }
}

void CSearchDev::ReceiveThread()
{
    static const char kThread[] = "IpInterface";
    kplat::Socket socket;
    if (!socket.OpenUdp()) {
        LogSocketError(kplat::LastSocketError(), kThread, "socket");
        return;
    }
    socket.SetBroadcast(true);
    socket.SetRecvTimeout(50);
    // The port is shared with whoever else listens on it (another search,
    // another program): the answers go to the group and to the broadcast
    // address, so every socket on the port receives them. A port that still
    // cannot be had ends only this receiver; the search's probes go on.
    socket.SetReuseAddress(true);
    if (!socket.Bind("0.0.0.0", kPort)) {
        LogSocketError(socket.LastError(), kThread, "bind");
        return;
    }
    const bool joined = socket.JoinMulticast(kGroup, nullptr);
    if (!joined)
        LogSocketError(socket.LastError(), kThread, "IP_ADD_MEMBERSHIP");
    char buffer[kMaxReceivedDatagram + 1];
    int lastError = 0;
    while (!Stopping()) {
        int received = 0;
        kplat::IoStatus status = socket.RecvFrom(buffer, static_cast<int>(kMaxReceivedDatagram), &received, nullptr, nullptr);
        if (status == kplat::IoStatus::Ok) {
            buffer[received] = '\0';
            HandleAnswer(buffer, static_cast<size_t>(received));
            lastError = 0;
        } else if (status == kplat::IoStatus::Error) {
            // A time-out is the normal pause between answers; a failure is
            // logged once until a datagram arrives again.
            int code = socket.LastError();
            if (code != lastError)
                LogSocketError(code, kThread, "recvfrom");
            lastError = code;
            m_stopEvent.Wait(50);
        }
    }
    if (joined)
        socket.LeaveMulticast(kGroup, nullptr);
    socket.Close();
}

void CSearchDev::ProbeThread(std::string address)
{
    static const char kThread[] = "ThreadEveryIp";
    kplat::Socket socket;
    if (!socket.OpenUdp()) {
        LogSocketError(kplat::LastSocketError(), kThread, "socket");
        return;
    }
    socket.SetBroadcast(true);
    if (!socket.Bind(address.c_str(), 0)) {
        LogSocketError(socket.LastError(), kThread, "bind");
        return;
    }
    // Multicast leaves through the interface of this address.
    socket.SetMulticastInterface(address.c_str());
    while (!Stopping()) {
        const std::string probe = BuildProbe(m_kind, FormatGuid(NewGuid()));
        const int length = static_cast<int>(probe.size());
        for (const char* target : {kGroup, kBroadcast}) {
            if (socket.SendTo(probe.data(), length, target, kPort) != length) {
                LogSocketError(socket.LastError(), kThread, "sendto");
                return;
            }
        }
        if (m_stopEvent.Wait(kProbeIntervalMs))
            break;
    }
}

void CSearchDev::HandleAnswer(const char* text, size_t length)
{
    std::lock_guard<std::mutex> guard(m_deliverLock);
    if (Stopping() || !m_callback)
        return;
    LPR_DEVICE_NET_INFO device;
    switch (ParseAnswer(text, length, m_kind, &device)) {
    case AnswerVerdict::kAccepted:
        if (*KindLogName(m_kind))
            CSDKLog::GetInstance()->Print("%s %s\n", KindLogName(m_kind), device.ip);
        m_callback(&device, m_user);
        break;
    case AnswerVerdict::kNotXml:
        CSDKLog::GetInstance()->Print("SearchDev: an answer is not well-formed XML\n");
        break;
    case AnswerVerdict::kNotProbeMatch:
        CSDKLog::GetInstance()->Print("NO CONTENT........\n");
        break;
    case AnswerVerdict::kUnknownDevice:
        CSDKLog::GetInstance()->Print("Unknown Device\n");
        break;
    case AnswerVerdict::kEmptyDescription:
    case AnswerVerdict::kNoVersion:
        break;
    }
}

} // namespace jxlpr
