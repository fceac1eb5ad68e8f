#include "session/PingDevice.h"

#include <atomic>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "platform/Sync.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

namespace jxlpr {

namespace {

constexpr const char* kLogFile = "PingDevice.cpp";
constexpr uint8_t kIcmpEchoReply = 0;
constexpr uint8_t kIcmpEchoRequest = 8;
constexpr uint8_t kOptionRecordRoute = 7;
constexpr uint8_t kEchoFill = 0x45;

void LogFailure(int line) { CSDKLog::GetInstance()->WriteValue(kLogFile, line, -1); }

void PutBE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutBE32(uint8_t* p, uint32_t v)
{
    PutBE16(p, static_cast<uint16_t>(v >> 16));
    PutBE16(p + 2, static_cast<uint16_t>(v));
}

uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint16_t ProcessIdLow16()
{
#ifdef _WIN32
    return static_cast<uint16_t>(GetCurrentProcessId());
#else
    return static_cast<uint16_t>(getpid());
#endif
}

// The echo identifier of a new check: one of its own for every check of the
// process, starting from the process id's low 16 bits. Every raw ICMP socket
// sees every echo reply, so two connections to one camera (same address,
// same sequence numbers) tell their replies apart by it.
uint16_t NextIdentifier()
{
    static std::atomic<uint16_t> next{ProcessIdLow16()};
    return next.fetch_add(1);
}

// A dotted address directly, any other text through the host-name lookup.
// The result is in network byte order.
bool ResolveCamera(const char* text, uint32_t* address)
{
    if (!text || !*text)
        return false;
    if (kplat::ParseIPv4(text, address))
        return true;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_protocol = IPPROTO_ICMP;
    addrinfo* list = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &list) != 0 || !list)
        return false;
    bool found = false;
    for (addrinfo* a = list; a && !found; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            found = true;
        }
    }
    freeaddrinfo(list);
    return found;
}

} // namespace

// ---- The wire format --------------------------------------------------------------

uint16_t InternetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += GetBE16(data + i);
    if (i < length)
        sum += static_cast<uint32_t>(data[i]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t sendTime)
{
    out[0] = kIcmpEchoRequest;
    out[1] = 0;
    PutBE16(out + 2, 0);
    PutBE16(out + 4, identifier);
    PutBE16(out + 6, sequence);
    PutBE32(out + 8, sendTime);
    std::memset(out + 12, kEchoFill, kEchoRequestSize - 12);
    PutBE16(out + 2, InternetChecksum(out, kEchoRequestSize));
}

void BuildRecordRouteOption(uint8_t* out)
{
    std::memset(out, 0, kRecordRouteOptionSize);
    out[0] = kOptionRecordRoute;
    out[1] = kRecordRouteOptionSize - 1;
    out[2] = 4;
}

int SignalLevel(uint32_t roundTripMs)
{
    if (roundTripMs < 20)
        return 1;
    if (roundTripMs < 100)
        return 2;
    if (roundTripMs < 500)
        return 3;
    if (roundTripMs < 1000)
        return 4;
    return 5;
}

bool ParseIcmpDatagram(const uint8_t* data, int length, IcmpDatagram* out)
{
    if (!data || length < 20)
        return false;
    const int headerLength = (data[0] & 0x0F) * 4;
    if (headerLength < 20 || length <= headerLength)
        return false;
    IcmpDatagram d;
    d.ipHeaderLength = headerLength;
    std::memcpy(&d.source, data + 12, sizeof d.source);
    const uint8_t* icmp = data + headerLength;
    d.type = icmp[0];
    if (length >= headerLength + 8) {
        d.hasEchoFields = true;
        d.identifier = GetBE16(icmp + 4);
        d.sequence = GetBE16(icmp + 6);
    }
    *out = d;
    return true;
}

AnswerKind ClassifyAnswer(const uint8_t* data, int length, uint32_t camera, uint16_t identifier, uint16_t sequence,
                          IcmpDatagram* parsed)
{
    IcmpDatagram d;
    if (!ParseIcmpDatagram(data, length, &d))
        return AnswerKind::Malformed;
    if (parsed)
        *parsed = d;
    if (d.type == kIcmpEchoReply) {
        // Every raw ICMP socket of the machine sees every reply: the camera's
        // address tells this connection's replies from those to another
        // connection of this process (same identifier, same sequence).
        const bool ours = d.hasEchoFields && d.source == camera && d.identifier == identifier && d.sequence == sequence;
        return ours ? AnswerKind::Answer : AnswerKind::NotOurs;
    }
    if (d.type == kIcmpEchoRequest)
        return AnswerKind::NotOurs;
    return AnswerKind::OtherIcmp;
}

// ---- The check ----------------------------------------------------------------------

CPingDevice::CPingDevice(NET_AVPlayer* owner, PingTiming timing)
    : m_owner(owner), m_timing(timing), m_identifier(NextIdentifier())
{
}

CPingDevice::~CPingDevice() { Stop(); }

bool CPingDevice::Start()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_closed || IsRunning())
        return false;
    m_result = 0;
    return WorkerThread::Start();
}

void CPingDevice::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_startLock);
        m_closed = true;
    }
    WorkerThread::Stop();
}

void CPingDevice::OnStopRequested()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_socket.Abort();
}

void CPingDevice::CloseSocket()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    m_socket.Close();
}

void CPingDevice::Thread()
{
    uint32_t camera = 0;
    if (!SetUp(&camera)) {
        CloseSocket();
        m_result = StopRequested() ? 1 : -1;
        return;
    }
    const std::string cameraText = kplat::IPv4ToText(camera);
    while (!StopRequested()) {
        if (!PingOnce(camera, cameraText.c_str()))
            break;
        if (WaitForStop(m_timing.pauseMs))
            break;
    }
    CloseSocket();
    m_result = 1;
}

bool CPingDevice::SetUp(uint32_t* camera)
{
    // The address first: a camera that cannot be found needs no raw socket.
    if (!ResolveCamera(m_owner->m_szIP, camera)) {
        LogFailure(__LINE__);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_socketLock);
    // Under the lock: either the stop is seen here, or the socket exists
    // when the stopping thread aborts it.
    if (StopRequested())
        return false;
    if (!m_socket.OpenRawIcmp()) {
        LogFailure(__LINE__);
        return false;
    }
    uint8_t option[kRecordRouteOptionSize];
    BuildRecordRouteOption(option);
    if (!m_socket.SetIpOption(IP_OPTIONS, option, kRecordRouteOptionSize)) {
        LogFailure(__LINE__);
        return false;
    }
    if (!m_socket.SetRecvTimeout(m_timing.recvTimeoutMs) || !m_socket.SetSendTimeout(m_timing.sendTimeoutMs)) {
        LogFailure(__LINE__);
        return false;
    }
    return true;
}

uint32_t CPingDevice::Now() const { return m_timing.clock ? m_timing.clock() : kplat::TickCount(); }

bool CPingDevice::PingOnce(uint32_t camera, const char* cameraText)
{
    const uint16_t sequence = m_sequence++;
    m_sendTime = Now();
    BuildEchoRequest(m_request, m_identifier, sequence, m_sendTime);
    const int sent = m_socket.SendTo(m_request, kEchoRequestSize, cameraText, 0);
    if (StopRequested())
        return false;
    if (sent < 0) {
        LogFailure(__LINE__);
        Report(kSignalNoAnswer);
        return true;
    }
    m_sent.fetch_add(1);
    if (sent < kEchoRequestSize)
        CSDKLog::GetInstance()->WriteValue(kLogFile, __LINE__, sent);

    // One answer within the receive time-out, counted from the send. Echo
    // traffic that does not answer this request is passed over.
    for (;;) {
        const uint32_t waited = Now() - m_sendTime;
        kplat::IoStatus status = kplat::IoStatus::Timeout;
        int received = 0;
        if (waited < m_timing.recvTimeoutMs)
            status = m_socket.WaitReadable(m_timing.recvTimeoutMs - waited);
        if (status == kplat::IoStatus::Ok)
            status = m_socket.RecvFrom(m_answer, kMaxAnswerSize, &received, nullptr, nullptr);
        if (status == kplat::IoStatus::Aborted || StopRequested())
            return false;
        if (status == kplat::IoStatus::Timeout) {
            LogFailure(__LINE__);
            Report(kSignalNoAnswer);
            return true;
        }
        if (status != kplat::IoStatus::Ok) {
            LogFailure(__LINE__);
            Report(kSignalNoAnswer);
            return true;
        }
        IcmpDatagram datagram;
        switch (ClassifyAnswer(m_answer, received, camera, m_identifier, sequence, &datagram)) {
        case AnswerKind::Answer: {
            const uint32_t roundTrip = Now() - m_sendTime;
            m_lastReplyHeaderLength = datagram.ipHeaderLength;
            Report(SignalLevel(roundTrip));
            return true;
        }
        case AnswerKind::OtherIcmp:
            return true; // unreachable and the like: nothing for this request
        case AnswerKind::NotOurs:
        case AnswerKind::Malformed:
            break;
        }
    }
}

void CPingDevice::Report(int level)
{
    // Read at each report: a registration while the check runs takes effect
    // at the next request.
    LPR_NetSigCallBack callback = m_owner->m_pfnNetSig;
    if (callback)
        callback(m_owner->m_pUser, level);
}

} // namespace jxlpr
