#include "protocol/TcpSocket.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/Sync.h"
#include "session/SdkLog.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace jxlpr {

namespace {

constexpr const char* kSocketLogFile = "Socket.cpp";

// The error texts, in UTF-8; the error log writes them in its own encoding.
constexpr const char* kTextConnectFailed = "网络连接失败 文件：%s %d";
constexpr const char* kTextSelectFailed = "select运行失败   文件：%s %d";
constexpr const char* kTextOptionFailed = "setsockopt 运行失败   文件：%s %d";
constexpr const char* kTextRecvFailed = "recv 文件：%s %d";
constexpr const char* kTextSendFailed = "send ：%s %d";
constexpr const char* kTextSocketFailed = "socket ：%s %d";

void WriteSocketError(int code, const char* format, const char* function, int number)
{
    CErrorLog::GetInstance()->WriteError(code, format, function, number);
}

void LogSocketLine(int number, const char* text) { CSDKLog::GetInstance()->WriteLog(kSocketLogFile, number, text); }

#ifdef _WIN32
constexpr int kTimedOutCode = WSAETIMEDOUT;
#else
constexpr int kTimedOutCode = ETIMEDOUT;
#endif

uint32_t TimeoutOrInfinite(int ms) { return ms > 0 ? static_cast<uint32_t>(ms) : kplat::kInfinite; }

// How often a bulk receive or send looks at the send buffer while it drains.
constexpr int32_t kDrainCheckMs = 500;

// Log numbers of a failed resolution: any port, and the command port.
constexpr int kResolveFailedLine = 277;
constexpr int kResolveCommandPortFailedLine = 307;

} // namespace

void PutU32LE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool CTcpSocket::Create(int sendTimeoutMs, int recvTimeoutMs, Bound bound)
{
    Close();
    m_connectTimeoutMs = kConnectTimeoutMs;
    m_sendTimeoutMs = sendTimeoutMs;
    m_recvTimeoutMs = recvTimeoutMs;
    m_bound = bound;
    m_hasDeadline = bound == Bound::Request && sendTimeoutMs > 0 && recvTimeoutMs > 0;
    m_deadline = kplat::TickCount() + static_cast<uint32_t>(m_connectTimeoutMs) +
                 (m_hasDeadline ? static_cast<uint32_t>(sendTimeoutMs) + static_cast<uint32_t>(recvTimeoutMs) : 0u);
    if (!m_socket.OpenTcp()) {
        WriteSocketError(m_socket.LastError(), kTextSocketFailed, "CTcpSocket::Create", 34);
        CSDKLog::GetInstance()->WriteValue(kSocketLogFile, 37, 0);
        return false;
    }
    if (!m_socket.SetSendTimeout(sendTimeoutMs > 0 ? static_cast<uint32_t>(sendTimeoutMs) : 0)) {
        LogSocketLine(43, "error");
        m_socket.Close();
        return false;
    }
    if (!m_socket.SetRecvTimeout(recvTimeoutMs > 0 ? static_cast<uint32_t>(recvTimeoutMs) : 0)) {
        LogSocketLine(49, "error");
        m_socket.Close();
        return false;
    }
    // Where the system cannot say how much of what was sent still waits in
    // its send buffer, a bulk exchange keeps that buffer to a few pieces: a
    // reply's wait then starts at most that much data before the peer has
    // read the request, however large the system would let the buffer grow.
    // Where it can say, the buffer keeps the system's size and the bulk sends
    // follow the queue (SendWhileTheLinkMoves).
    uint32_t queued = 0;
    m_sendsFollowQueue = bound == Bound::EachStep && m_socket.UnacknowledgedBytes(&queued);
    if (bound == Bound::EachStep && !m_sendsFollowQueue && !m_socket.SetSendBuffer(kBulkSendBufferBytes))
        WriteSocketError(m_socket.LastError(), kTextOptionFailed, "CTcpSocket::Create", 55);
    return true;
}

bool CTcpSocket::Connect(const char* ipv4, uint16_t port)
{
    if (!m_socket.IsOpen())
        return false;
    if (!m_socket.Connect(ipv4, port, static_cast<uint32_t>(m_connectTimeoutMs))) {
        int code = m_socket.LastError();
        if (code == kTimedOutCode) { // no answer within the connect time-out
            WriteSocketError(code, kTextSelectFailed, "CTcpSocket::Connect", 201);
            LogSocketLine(204, "error");
        } else { // refused, unreachable, bad address
            WriteSocketError(code, kTextConnectFailed, "CTcpSocket::Connect", 184);
        }
        return false;
    }
    m_connected = true;
    return true;
}

bool CTcpSocket::Resolve(const char* host, int port, int logNumber, uint32_t* address)
{
    if (!host || port <= 0 || port > 65535) {
        LogSocketLine(logNumber, "error");
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &list) != 0 || !list) {
        LogSocketLine(logNumber, "error");
        return false;
    }
    *address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return true;
}

bool CTcpSocket::ConnectTo(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs)
{
    uint32_t address = 0;
    if (!Resolve(host, port, kResolveFailedLine, &address) || !Create(sendTimeoutMs, recvTimeoutMs))
        return false;
    return Connect(kplat::IPv4ToText(address).c_str(), static_cast<uint16_t>(port));
}

bool CTcpSocket::ConnectCommandPort(const char* host, int sendTimeoutMs, int recvTimeoutMs, Bound bound)
{
    uint32_t address = 0;
    if (!Resolve(host, kCommandPort, kResolveCommandPortFailedLine, &address) ||
        !Create(sendTimeoutMs, recvTimeoutMs, bound))
        return false;
    return Connect(kplat::IPv4ToText(address).c_str(), kCommandPort);
}

uint32_t CTcpSocket::RemainingMs() const
{
    if (!m_hasDeadline)
        return kplat::kInfinite;
    const int32_t left = static_cast<int32_t>(m_deadline - kplat::TickCount());
    return left > 0 ? static_cast<uint32_t>(left) : 0u;
}

uint32_t CTcpSocket::StepWaitMs(int stepTimeoutMs) const
{
    const uint32_t step = TimeoutOrInfinite(stepTimeoutMs);
    const uint32_t remaining = RemainingMs();
    return remaining < step ? remaining : step;
}

bool CTcpSocket::SendBufferDrained(uint32_t* mark) const
{
    uint32_t left = 0;
    if (!m_socket.UnacknowledgedBytes(&left) || left >= *mark)
        return false;
    const bool drained = left == 0 || *mark - left >= static_cast<uint32_t>(kPieceSize);
    if (drained)
        *mark = left;
    return drained;
}

bool CTcpSocket::SetRecvTimeOut(int ms)
{
    if (!m_socket.SetRecvTimeout(ms > 0 ? static_cast<uint32_t>(ms) : 0)) {
        WriteSocketError(m_socket.LastError(), kTextOptionFailed, "CTcpSocket::SetRecvTimeOut", 100);
        return false;
    }
    if (m_hasDeadline && ms > m_recvTimeoutMs)
        m_deadline += static_cast<uint32_t>(ms - m_recvTimeoutMs);
    m_hasDeadline = m_hasDeadline && ms > 0;
    m_recvTimeoutMs = ms;
    return true;
}

int CTcpSocket::RecvFull(void* buffer, int n)
{
    if (n <= 0 || !buffer || !m_socket.IsOpen())
        return n == 0 ? 0 : -1;
    char* p = static_cast<char*>(buffer);
    int total = 0;
    kplat::IoStatus status = kplat::IoStatus::Ok;
    // A bulk step: the whole receive within the receive time-out, counted
    // from the last time the send buffer drained by a piece: while what was
    // sent before still moves toward the peer, the peer cannot answer yet.
    const bool eachStep = m_bound == Bound::EachStep && m_recvTimeoutMs > 0;
    uint32_t stepStart = kplat::TickCount();
    uint32_t unacknowledged = 0;
    if (eachStep && !m_socket.UnacknowledgedBytes(&unacknowledged))
        unacknowledged = 0;
    while (total < n) {
        if (eachStep) {
            const int32_t left = m_recvTimeoutMs - static_cast<int32_t>(kplat::TickCount() - stepStart);
            if (left <= 0) {
                status = kplat::IoStatus::Timeout;
                break;
            }
            const uint32_t waitMs = static_cast<uint32_t>(
                unacknowledged > 0 ? std::min<int32_t>(left, kDrainCheckMs) : left);
            status = m_socket.WaitReadable(waitMs);
            if (status == kplat::IoStatus::Timeout) {
                if (unacknowledged > 0 && SendBufferDrained(&unacknowledged))
                    stepStart = kplat::TickCount();
                continue;
            }
        } else {
            // Each arrival within the receive time-out, all of them within
            // the request's deadline.
            const uint32_t waitMs = StepWaitMs(m_recvTimeoutMs);
            status = waitMs == 0 ? kplat::IoStatus::Timeout : m_socket.WaitReadable(waitMs);
        }
        int received = 0;
        if (status == kplat::IoStatus::Ok)
            status = m_socket.Recv(p + total, n - total, &received);
        if (status != kplat::IoStatus::Ok)
            break;
        total += received;
    }
    if (total == n)
        return n;
    if (status == kplat::IoStatus::Timeout) {
        // A line of its own (the system may have no text for the code), then
        // the error line with the time-out's own code, whatever the wait left
        // in the socket's last error.
        LogSocketLine(336, "recv time-out");
        WriteSocketError(kTimedOutCode, kTextRecvFailed, "CTcpSocket::RecvFull", 336);
        return 0;
    }
    WriteSocketError(m_socket.LastError(), kTextRecvFailed, "CTcpSocket::RecvFull", 336);
    return -1;
}

bool CTcpSocket::Send(const void* data, int length)
{
    if (length <= 0)
        return length == 0;
    int code = 0;
    if (m_socket.IsOpen()) {
        // The send time-out, cut to what is left of the request's deadline.
        const uint32_t waitMs = StepWaitMs(m_sendTimeoutMs);
        if (m_sendsFollowQueue) {
            if (SendWhileTheLinkMoves(static_cast<const char*>(data), length, &code))
                return true;
        } else if (waitMs == 0) {
            code = kTimedOutCode;
        } else {
            if (waitMs < TimeoutOrInfinite(m_sendTimeoutMs))
                m_socket.SetSendTimeout(waitMs);
            if (m_socket.Send(data, length) == length)
                return true;
            code = m_socket.LastError();
        }
    }
    WriteSocketError(code, kTextSendFailed, "CTcpSocket::Send", 238);
    return false;
}

bool CTcpSocket::SendWhileTheLinkMoves(const char* data, int length, int* code)
{
    const uint32_t stepMs = TimeoutOrInfinite(m_sendTimeoutMs);
    uint32_t stepStart = kplat::TickCount();
    uint32_t queued = 0;
    m_socket.UnacknowledgedBytes(&queued);
    bool roomReported = false; // by the last wait
    while (length > 0) {
        int sent = 0;
        kplat::IoStatus status = m_socket.SendNow(data, length, &sent);
        if (status == kplat::IoStatus::Ok) {
            data += sent;
            length -= sent;
            stepStart = kplat::TickCount();
            m_socket.UnacknowledgedBytes(&queued);
            roomReported = false;
            continue;
        }
        if (status == kplat::IoStatus::Timeout) { // no room yet
            const uint32_t elapsed = kplat::TickCount() - stepStart;
            if (elapsed >= stepMs) {
                *code = kTimedOutCode;
                return false;
            }
            const uint32_t slice = std::min<uint32_t>(kDrainCheckMs, stepMs - elapsed);
            if (roomReported) {
                // Room was reported and the send refused all the same (the
                // system is short of memory for all its sockets): a wait for
                // room would end at once, so the slice is waited out.
                roomReported = false;
                status = m_socket.Pause(slice);
            } else {
                status = m_socket.WaitWritable(slice);
                roomReported = status == kplat::IoStatus::Ok;
            }
        }
        if (status != kplat::IoStatus::Ok && status != kplat::IoStatus::Timeout) {
            *code = m_socket.LastError();
            return false;
        }
        // The peer acknowledged some of what waits: the link still moves.
        uint32_t left = 0;
        if (m_socket.UnacknowledgedBytes(&left)) {
            if (left < queued)
                stepStart = kplat::TickCount();
            queued = left;
        }
    }
    return true;
}

bool CTcpSocket::SendPieces(const void* data, int length)
{
    const char* p = static_cast<const char*>(data);
    for (int sent = 0; sent < length; sent += kPieceSize) {
        if (!Send(p + sent, std::min(kPieceSize, length - sent)))
            return false;
    }
    return length >= 0;
}

int CTcpSocket::RecvPieces(void* buffer, int n)
{
    char* p = static_cast<char*>(buffer);
    for (int received = 0; received < n; received += kPieceSize) {
        const int piece = std::min(kPieceSize, n - received);
        const int result = RecvFull(p + received, piece);
        if (result != piece)
            return result;
    }
    return n < 0 ? -1 : n;
}

bool CTcpSocket::SendHeader(uint32_t magic, uint32_t command, uint32_t length, uint32_t parameter)
{
    uint8_t bytes[sizeof(FrameHeader16)];
    PutU32LE(bytes, magic);
    PutU32LE(bytes + 4, command);
    PutU32LE(bytes + 8, length);
    PutU32LE(bytes + 12, parameter);
    return Send(bytes, sizeof bytes);
}

bool CTcpSocket::RecvHeader(FrameHeader16* header)
{
    uint8_t bytes[sizeof(FrameHeader16)];
    if (RecvFull(bytes, sizeof bytes) != static_cast<int>(sizeof bytes))
        return false;
    header->magic = GetU32LE(bytes);
    header->command = GetU32LE(bytes + 4);
    header->length = GetU32LE(bytes + 8);
    header->parameter = GetU32LE(bytes + 12);
    return true;
}

bool CTcpSocket::RecvStatus(uint32_t* status)
{
    uint8_t bytes[4];
    if (RecvFull(bytes, sizeof bytes) != static_cast<int>(sizeof bytes))
        return false;
    *status = GetU32LE(bytes);
    return true;
}

void CTcpSocket::Close()
{
    m_socket.Close();
    m_connected = false;
}

} // namespace jxlpr
