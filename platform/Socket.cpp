/*
 * Wraps IPv4 sockets (TCP, UDP and raw ICMP) over Winsock and POSIX behind one Socket type, with
 * waits that can time out and an Abort that may be called from another thread. Bounded calls go
 * through WaitFor, which uses poll() on Linux and selects in slices on Windows. Abort sets
 * m_aborted and shuts the socket down, so pending and later calls end, and the status paths then
 * report Aborted rather than Timeout, Closed or Error. m_closeLock orders Abort against Close so a
 * handle is never shut down after it was released. Free helpers parse, resolve and format
 * addresses in network byte order, poll several handles, and list local interface addresses.
 */
#include "platform/Socket.h"

#include <cstdio>
#include <cstring>

#include "platform/Sync.h"

#ifdef _WIN32
#include <iphlpapi.h>
#include <mstcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kplat {

namespace {

#ifdef _WIN32
// Platform shims: the calling thread's last socket error, closing a handle, and the codes that
// mean a timed-out or still-pending call. Winsock reports a non-blocking call that cannot finish
// as WSAEWOULDBLOCK, so that code counts both as a time-out and as a connect in progress.
int SockErr() { return WSAGetLastError(); }
void CloseHandleOf(SocketHandle h) { closesocket(h); }
bool IsTimeoutError(int e) { return e == WSAETIMEDOUT || e == WSAEWOULDBLOCK; }
bool IsInProgress(int e) { return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS; }
constexpr int kErrTimedOut = WSAETIMEDOUT;
constexpr int kErrWouldBlock = WSAEWOULDBLOCK;
#else
int SockErr() { return errno; }
void CloseHandleOf(SocketHandle h) { ::close(h); }
// A receive or send that runs past SO_RCVTIMEO or SO_SNDTIMEO fails with EAGAIN or EWOULDBLOCK, so
// these map to Timeout just as ETIMEDOUT does.
bool IsTimeoutError(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == ETIMEDOUT; }
bool IsInProgress(int e) { return e == EINPROGRESS; }
constexpr int kErrTimedOut = ETIMEDOUT;
constexpr int kErrWouldBlock = EWOULDBLOCK;
#endif

// Process-wide gate consulted by SendNow. Null means no gate, and the pointer is loaded once per
// call.
std::atomic<SendNowGate> g_sendNowGate{nullptr};

// Changes only the non-blocking bit. On POSIX the other file status flags are read with F_GETFL
// and written back unchanged.
bool SetBlocking(SocketHandle h, bool blocking)
{
#ifdef _WIN32
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(h, FIONBIO, &nonBlocking) == 0;
#else
    int flags = fcntl(h, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(h, F_SETFL, flags) == 0;
#endif
}

bool MakeAddress(const char* ip, uint16_t port, sockaddr_in* sa)
{
    std::memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    if (!ip || !*ip) {
        sa->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    uint32_t addr;
    if (!ParseIPv4(ip, &addr))
        return false;
    sa->sin_addr.s_addr = addr;
    return true;
}

#ifdef _WIN32
// The longest single select of a wait on Windows. Abort() cancels a select in
// progress, but not one that a thread enters just after the cancel: that one
// ends at the next look at the aborted flag.
constexpr uint32_t kAbortCheckMs = 100;

// Winsock ignores select's first argument. The socket also goes into the error set because a
// failed non-blocking connect is signalled there, not in the write set. 1500 ms becomes tv_sec 1
// and tv_usec 500000.
int SelectOnce(SocketHandle h, bool write, uint32_t timeoutMs)
{
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(h, &set);
    FD_SET(h, &errors);
    timeval tv;
    tv.tv_sec = static_cast<long>(timeoutMs / 1000);
    tv.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    int r = select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
    return r == SOCKET_ERROR ? -1 : (r > 0 ? 1 : 0);
}
#endif

// Waits for readability (write=false) or writability; returns 1 ready,
// 0 time-out, -1 error. On Windows a failed connect shows in the error set,
// which counts as ready so the caller reads SO_ERROR. A wait ends early once
// aborted is set (the shut-down socket wakes poll() on Linux; Windows waits in
// slices and looks at the flag between them).
int WaitFor(SocketHandle h, bool write, uint32_t timeoutMs, const std::atomic<bool>& aborted)
{
#ifdef _WIN32
    // Example with a 250 ms timeout: it selects for 100 ms, then another 100 ms, and when about 50
    // ms remain (at most kAbortCheckMs) it makes one last 50 ms select and returns whatever it
    // got. With kInfinite, left never becomes small, so the wait continues in 100 ms slices until
    // the socket is ready, fails or is aborted. The unsigned subtraction keeps working when the
    // tick count wraps.
    const uint32_t start = TickCount();
    for (;;) {
        uint32_t left = kInfinite;
        if (timeoutMs != kInfinite) {
            const uint32_t spent = TickCount() - start;
            left = spent < timeoutMs ? timeoutMs - spent : 0;
        }
        const bool last = left <= kAbortCheckMs;
        const int r = SelectOnce(h, write, last ? left : kAbortCheckMs);
        // An aborted wait can return 0 here; callers look at the flag themselves and turn that
        // into Aborted.
        if (r != 0 || last || aborted.load())
            return r;
    }
#else
    (void)aborted;
    pollfd p{};
    p.fd = h;
    p.events = write ? POLLOUT : POLLIN;
    for (;;) {
        // A negative timeout makes poll() wait without limit, and an interrupting signal only
        // restarts the call.
        int r = poll(&p, 1, timeoutMs == kInfinite ? -1 : static_cast<int>(timeoutMs));
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
#endif
}

} // namespace

// Every ready[i] is cleared first, so on a time-out or error all of them read false. Returns the
// number of ready handles, 0 on time-out or -1 on error. WSAPoll is not retried, because Winsock
// has no EINTR.
int PollReadable(const SocketHandle* handles, size_t count, uint32_t timeoutMs, bool* ready)
{
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = handles[i];
        fds[i].events = POLLIN;
        ready[i] = false;
    }
    const int timeout = timeoutMs == kInfinite ? -1 : static_cast<int>(timeoutMs);
    for (;;) {
#ifdef _WIN32
        int r = WSAPoll(fds.data(), static_cast<ULONG>(count), timeout);
#else
        int r = poll(fds.data(), static_cast<nfds_t>(count), timeout);
        if (r < 0 && errno == EINTR)
            continue;
#endif
        if (r <= 0)
            return r < 0 ? -1 : 0;
        int n = 0;
        for (size_t i = 0; i < count; ++i) {
            // Hang-up, error and invalid-handle events count as readable, so the caller finds out
            // about the state on its next receive instead of polling in a loop.
            ready[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
            n += ready[i] ? 1 : 0;
        }
        return n;
    }
}

// Requests Winsock 2.2. Winsock counts its start-ups, so each successful call needs a matching
// SocketsCleanup.
bool SocketsStartup()
{
#ifdef _WIN32
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
#else
    return true;
#endif
}

void SocketsCleanup()
{
#ifdef _WIN32
    WSACleanup();
#endif
}

bool ParseIPv4(const char* text, uint32_t* addressBE)
{
    if (!text)
        return false;
    uint32_t parts[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9')
            return false;
        uint32_t v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<uint32_t>(*p - '0');
            // Checking on every digit stops both an over-long part and a value that would not fit
            // in a byte before it can grow any further.
            if (++digits > 3 || v > 255)
                return false;
            ++p;
        }
        parts[i] = v;
        if (i < 3) {
            if (*p != '.')
                return false;
            ++p;
        }
    }
    if (*p != '\0')
        return false;
    uint32_t hostOrder = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    *addressBE = htonl(hostOrder);
    return true;
}

// Tries a literal address first so that no lookup happens for it. Otherwise it asks getaddrinfo
// for IPv4 stream addresses only and keeps the first result, in network order.
bool ResolveIPv4(const char* host, uint32_t* addressBE)
{
    if (!host || !*host)
        return false;
    if (ParseIPv4(host, addressBE))
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return false;
    *addressBE = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return true;
}

std::string IPv4ToText(uint32_t addressBE)
{
    uint32_t a = ntohl(addressBE);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
    return text;
}

Socket::~Socket() { Close(); }

// Exchanging with kInvalidSocket leaves the source owning nothing, so its destructor closes
// nothing. The abort flag and last error are copied over, but the mutex is not.
Socket::Socket(Socket&& other) noexcept
    : m_handle(other.m_handle.exchange(kInvalidSocket)), m_aborted(other.m_aborted.load()), m_lastError(other.m_lastError)
{
}

// Closes this object's own handle first so that it is not leaked when it is replaced.
Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = other.m_handle.exchange(kInvalidSocket);
        m_aborted = other.m_aborted.load();
        m_lastError = other.m_lastError;
    }
    return *this;
}

// FD_CLOEXEC keeps the descriptor from being inherited by programs the process executes.
static SocketHandle OpenHandle(int type, int protocol)
{
    SocketHandle h = ::socket(AF_INET, type, protocol);
#ifndef _WIN32
    if (h >= 0)
        fcntl(h, F_SETFD, FD_CLOEXEC);
#endif
    return h;
}

// Closes any earlier handle and clears the abort flag, so a Socket can be reused after Abort.
// m_lastError changes only on failure.
bool Socket::OpenTcp()
{
    Close();
    m_aborted = false;
    m_handle = OpenHandle(SOCK_STREAM, IPPROTO_TCP);
    if (!IsOpen())
        m_lastError = SockErr();
    return IsOpen();
}

bool Socket::OpenUdp()
{
    Close();
    m_aborted = false;
    m_handle = OpenHandle(SOCK_DGRAM, IPPROTO_UDP);
    if (!IsOpen())
        m_lastError = SockErr();
    return IsOpen();
}

bool Socket::OpenRawIcmp()
{
    Close();
    m_aborted = false;
    m_handle = OpenHandle(SOCK_RAW, IPPROTO_ICMP);
    if (!IsOpen())
        m_lastError = SockErr();
    return IsOpen();
}

// Aborted outranks the error code, because the shutdown done by Abort shows up as an ordinary
// failure of the interrupted call.
IoStatus Socket::StatusFromError(int err)
{
    m_lastError = err;
    if (m_aborted.load())
        return IoStatus::Aborted;
    if (IsTimeoutError(err))
        return IoStatus::Timeout;
    return IoStatus::Error;
}

// Connects in non-blocking mode so timeoutMs bounds the attempt, then puts the socket back into
// blocking mode. A closed socket or an unparsable ip gives false with m_lastError 0, which sets it
// apart from a system error. A connection that completes at once (as it can on loopback) skips the
// wait.
bool Socket::Connect(const char* ip, uint16_t port, uint32_t timeoutMs)
{
    SocketHandle h = m_handle.load();
    sockaddr_in sa;
    if (h == kInvalidSocket || !MakeAddress(ip, port, &sa)) {
        m_lastError = 0;
        return false;
    }
    if (!SetBlocking(h, false)) {
        m_lastError = SockErr();
        return false;
    }
    bool ok = false;
    if (::connect(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        ok = true;
    } else if (IsInProgress(SockErr())) {
        int r = WaitFor(h, true, timeoutMs, m_aborted);
        if (r > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            // After a writable wait, SO_ERROR holds the outcome of the pending connect: 0 on
            // success, otherwise the error it failed with.
            getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
            ok = (err == 0);
            m_lastError = err;
        } else {
            m_lastError = r == 0 ? kErrTimedOut : SockErr();
        }
    } else {
        m_lastError = SockErr();
    }
    // Runs on every path that got past the non-blocking switch, so later Send and Recv calls block
    // again.
    SetBlocking(h, true);
    // An abort during the attempt gives false even if the connection was made.
    if (m_aborted.load())
        return false;
    return ok;
}

// An unparsable ip gives false without changing m_lastError.
bool Socket::Bind(const char* ip, uint16_t port)
{
    sockaddr_in sa;
    if (!MakeAddress(ip, port, &sa))
        return false;
    if (::bind(m_handle.load(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        m_lastError = SockErr();
        return false;
    }
    return true;
}

bool Socket::Listen(int backlog)
{
    if (::listen(m_handle.load(), backlog) != 0) {
        m_lastError = SockErr();
        return false;
    }
    return true;
}

// Returns 0 on failure. After binding to port 0 this reads the port the system chose.
uint16_t Socket::LocalPort() const
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (getsockname(m_handle.load(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

// Waits first so that the timeout and Abort apply to accept. The new handle is moved into *client,
// which closes whatever client held before. peerIp and peerPort are optional.
IoStatus Socket::Accept(Socket* client, uint32_t timeoutMs, std::string* peerIp, uint16_t* peerPort)
{
    IoStatus ready = WaitReadable(timeoutMs);
    if (ready != IoStatus::Ok)
        return ready;
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    SocketHandle h = ::accept(m_handle.load(), reinterpret_cast<sockaddr*>(&sa), &len);
    if (h == kInvalidSocket)
        return StatusFromError(SockErr());
#ifndef _WIN32
    fcntl(h, F_SETFD, FD_CLOEXEC);
#endif
    *client = Socket(h);
    if (peerIp)
        *peerIp = IPv4ToText(sa.sin_addr.s_addr);
    if (peerPort)
        *peerPort = ntohs(sa.sin_port);
    return IoStatus::Ok;
}

// Winsock takes milliseconds as a DWORD, while POSIX takes a timeval: 2500 ms becomes 2 s and
// 500000 µs. On both, 0 means no timeout.
static bool SetTimeoutOption(SocketHandle h, int option, uint32_t ms)
{
#ifdef _WIN32
    DWORD v = ms;
#else
    timeval v;
    v.tv_sec = static_cast<time_t>(ms / 1000);
    v.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
#endif
    return setsockopt(h, SOL_SOCKET, option, reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

bool Socket::SetRecvTimeout(uint32_t ms) { return SetTimeoutOption(m_handle.load(), SO_RCVTIMEO, ms); }
bool Socket::SetSendTimeout(uint32_t ms) { return SetTimeoutOption(m_handle.load(), SO_SNDTIMEO, ms); }

static bool SetIntOption(SocketHandle h, int level, int option, int value)
{
    return setsockopt(h, level, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool Socket::SetRecvBuffer(int bytes) { return SetIntOption(m_handle.load(), SOL_SOCKET, SO_RCVBUF, bytes); }
bool Socket::SetSendBuffer(int bytes) { return SetIntOption(m_handle.load(), SOL_SOCKET, SO_SNDBUF, bytes); }
bool Socket::SetExclusiveAddress()
{
#ifdef _WIN32
    return SetIntOption(m_handle.load(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
#else
    return SetIntOption(m_handle.load(), SOL_SOCKET, SO_REUSEADDR, 1);
#endif
}
bool Socket::SetBroadcast(bool on) { return SetIntOption(m_handle.load(), SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
bool Socket::SetReuseAddress(bool on) { return SetIntOption(m_handle.load(), SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
bool Socket::SetNoDelay(bool on) { return SetIntOption(m_handle.load(), IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
bool Socket::SetMulticastTtl(int ttl) { return SetIntOption(m_handle.load(), IPPROTO_IP, IP_MULTICAST_TTL, ttl); }

// When keep-alive is switched off, or idleMs is 0, only SO_KEEPALIVE is set and the system's
// timings stay as they are. Linux takes whole seconds rounded up: idleMs 1500 gives 2, and an
// intervalMs of 0 defaults to 1000 and gives 1. Windows takes milliseconds.
bool Socket::SetKeepAlive(bool on, uint32_t idleMs, uint32_t intervalMs)
{
    SocketHandle h = m_handle.load();
    if (!SetIntOption(h, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0))
        return false;
    if (!on || idleMs == 0)
        return true;
#ifdef _WIN32
    tcp_keepalive ka;
    ka.onoff = 1;
    ka.keepalivetime = idleMs;
    ka.keepaliveinterval = intervalMs ? intervalMs : 1000;
    DWORD returned = 0;
    return WSAIoctl(h, SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &returned, nullptr, nullptr) == 0;
#else
    int idle = static_cast<int>((idleMs + 999) / 1000);
    int interval = static_cast<int>(((intervalMs ? intervalMs : 1000) + 999) / 1000);
    return SetIntOption(h, IPPROTO_TCP, TCP_KEEPIDLE, idle) && SetIntOption(h, IPPROTO_TCP, TCP_KEEPINTVL, interval);
#endif
}

namespace {

// The group must be a dotted quad. A null or empty interface means INADDR_ANY, which lets the
// system choose one. Parse failures return false without setting *lastError.
bool MulticastMembership(SocketHandle handle, int option, const char* group, const char* interfaceIp, int* lastError)
{
    ip_mreq req;
    std::memset(&req, 0, sizeof req);
    uint32_t g, i = htonl(INADDR_ANY);
    if (!ParseIPv4(group, &g) || (interfaceIp && *interfaceIp && !ParseIPv4(interfaceIp, &i)))
        return false;
    req.imr_multiaddr.s_addr = g;
    req.imr_interface.s_addr = i;
    if (setsockopt(handle, IPPROTO_IP, option, reinterpret_cast<const char*>(&req), sizeof req) != 0) {
        *lastError = SockErr();
        return false;
    }
    return true;
}

} // namespace

bool Socket::JoinMulticast(const char* group, const char* interfaceIp)
{
    return MulticastMembership(m_handle.load(), IP_ADD_MEMBERSHIP, group, interfaceIp, &m_lastError);
}

bool Socket::LeaveMulticast(const char* group, const char* interfaceIp)
{
    return MulticastMembership(m_handle.load(), IP_DROP_MEMBERSHIP, group, interfaceIp, &m_lastError);
}

// Needs a literal address; a null or host name fails in ParseIPv4.
bool Socket::SetMulticastInterface(const char* interfaceIp)
{
    in_addr a;
    uint32_t v;
    if (!ParseIPv4(interfaceIp, &v))
        return false;
    a.s_addr = v;
    return setsockopt(m_handle.load(), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&a), sizeof a) == 0;
}

// Passes the caller's bytes and length straight to setsockopt at the IPPROTO_IP level.
bool Socket::SetIpOption(int option, const void* value, int length)
{
    return setsockopt(m_handle.load(), IPPROTO_IP, option, static_cast<const char*>(value), length) == 0;
}

// May send fewer than length bytes and blocks according to the socket's mode and send timeout.
// MSG_NOSIGNAL makes a send to a peer that has closed fail with EPIPE instead of raising SIGPIPE.
int Socket::Send(const void* data, int length)
{
#ifdef _WIN32
    int n = ::send(m_handle.load(), static_cast<const char*>(data), length, 0);
#else
    int n = static_cast<int>(::send(m_handle.load(), data, static_cast<size_t>(length), MSG_NOSIGNAL));
#endif
    if (n < 0)
        m_lastError = SockErr();
    return n;
}

// Never waits for buffer space. *sent stays 0 unless the result is Ok. A gate that says no is
// handled like a full send buffer: StatusFromError(kErrWouldBlock) yields Timeout, or Aborted
// after Abort. On Linux, MSG_DONTWAIT applies to this call only, and a full buffer likewise gives
// EAGAIN and so Timeout.
IoStatus Socket::SendNow(const void* data, int length, int* sent)
{
    *sent = 0;
    const SocketHandle h = m_handle.load();
    if (h == kInvalidSocket)
        return m_aborted.load() ? IoStatus::Aborted : IoStatus::Error;
    if (const SendNowGate gate = g_sendNowGate.load())
        if (!gate())
            return StatusFromError(kErrWouldBlock);
#ifdef _WIN32
    // Winsock has no flag for one call: the socket does not block for this one.
    if (!SetBlocking(h, false))
        return StatusFromError(SockErr());
    const int n = ::send(h, static_cast<const char*>(data), length, 0);
    const int err = n < 0 ? SockErr() : 0;
    SetBlocking(h, true);
#else
    int n = 0;
    do
        n = static_cast<int>(::send(h, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT));
    while (n < 0 && errno == EINTR);
    const int err = n < 0 ? errno : 0;
#endif
    if (n < 0)
        return StatusFromError(err);
    *sent = n;
    return IoStatus::Ok;
}

// Loops over partial sends. A return of 0 ends the loop as a failure instead of spinning. On
// false, the number of bytes already sent is not reported.
bool Socket::SendAll(const void* data, int length)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        int n = Send(p, length);
        if (n <= 0)
            return false;
        p += n;
        length -= n;
    }
    return true;
}

// A read of 0 bytes means the peer closed in an orderly way, or Abort's shutdown ended the read,
// which is why the flag decides between Closed and Aborted. A length of 0 also reads 0 and reports
// Closed.
IoStatus Socket::Recv(void* buffer, int length, int* received)
{
    *received = 0;
    for (;;) {
#ifdef _WIN32
        int n = ::recv(m_handle.load(), static_cast<char*>(buffer), length, 0);
#else
        int n = static_cast<int>(::recv(m_handle.load(), buffer, static_cast<size_t>(length), 0));
        if (n < 0 && errno == EINTR)
            continue;
#endif
        if (n > 0) {
            *received = n;
            return IoStatus::Ok;
        }
        if (n == 0)
            return m_aborted.load() ? IoStatus::Aborted : IoStatus::Closed;
        return StatusFromError(SockErr());
    }
}

// The flag is checked again after the wait, because Abort's shutdown can make the socket look
// readable.
IoStatus Socket::WaitReadable(uint32_t timeoutMs)
{
    SocketHandle h = m_handle.load();
    if (m_aborted.load())
        return IoStatus::Aborted;
    if (h == kInvalidSocket)
        return IoStatus::Error;
    int r = WaitFor(h, false, timeoutMs, m_aborted);
    if (m_aborted.load())
        return IoStatus::Aborted;
    if (r > 0)
        return IoStatus::Ok;
    if (r == 0)
        return IoStatus::Timeout;
    m_lastError = SockErr();
    return IoStatus::Error;
}

IoStatus Socket::WaitWritable(uint32_t timeoutMs)
{
    const SocketHandle h = m_handle.load();
    if (m_aborted.load())
        return IoStatus::Aborted;
    if (h == kInvalidSocket)
        return IoStatus::Error;
    const int r = WaitFor(h, true, timeoutMs, m_aborted);
    if (m_aborted.load())
        return IoStatus::Aborted;
    if (r < 0) {
        m_lastError = SockErr();
        return IoStatus::Error;
    }
    return r > 0 ? IoStatus::Ok : IoStatus::Timeout;
}

// Sleeps up to timeoutMs and ends early on Abort. Ok means the socket reported an error or a
// hang-up, which only happens on Linux. On Windows, changed stays false, so the result is Timeout
// or Aborted; 250 ms there is slept as 100, 100 and 50.
IoStatus Socket::Pause(uint32_t timeoutMs)
{
    const SocketHandle h = m_handle.load();
    if (m_aborted.load())
        return IoStatus::Aborted;
    if (h == kInvalidSocket)
        return IoStatus::Error;
    bool changed = false;
#ifdef _WIN32
    // In slices, looking at the aborted flag between them, as WaitFor does.
    (void)h;
    const uint32_t start = TickCount();
    for (uint32_t spent = 0; spent < timeoutMs && !m_aborted.load(); spent = TickCount() - start)
        SleepMs(timeoutMs - spent < kAbortCheckMs ? timeoutMs - spent : kAbortCheckMs);
#else
    // No events asked for: poll() returns only for an error or a hang-up
    // (a shut-down socket, so also for Abort), or at the end of the time.
    pollfd p{};
    p.fd = h;
    p.events = 0;
    int r;
    do
        r = poll(&p, 1, timeoutMs == kInfinite ? -1 : static_cast<int>(timeoutMs));
    while (r < 0 && errno == EINTR);
    changed = r != 0;
#endif
    if (m_aborted.load())
        return IoStatus::Aborted;
    return changed ? IoStatus::Ok : IoStatus::Timeout;
}

// On Linux, SIOCOUTQ gives the bytes still in the send queue, which covers data not yet sent and
// data the peer has not yet acknowledged. Windows always returns false and leaves *bytes
// untouched.
bool Socket::UnacknowledgedBytes(uint32_t* bytes) const
{
#ifdef _WIN32
    (void)bytes;
    return false;
#else
    int queued = 0;
    const SocketHandle h = m_handle.load();
    if (h == kInvalidSocket || ::ioctl(h, SIOCOUTQ, &queued) != 0 || queued < 0)
        return false;
    *bytes = static_cast<uint32_t>(queued);
    return true;
#endif
}

// Each wait gets the full timeoutMs, so the whole call can last longer than that. onPartial gets
// the count still missing after each short read: for a length of 10 read as 4 then 6, it is called
// once with 6. If the peer closes after 4 bytes, the result is Closed with *received 4. A length
// of 0 returns Ok without waiting.
IoStatus Socket::RecvExact(void* buffer, int length, uint32_t timeoutMs, int* received,
                           const std::function<void(int left)>& onPartial)
{
    char* p = static_cast<char*>(buffer);
    int total = 0;
    IoStatus status = IoStatus::Ok;
    while (total < length) {
        status = WaitReadable(timeoutMs);
        if (status != IoStatus::Ok)
            break;
        int n = 0;
        status = Recv(p + total, length - total, &n);
        if (status != IoStatus::Ok)
            break;
        total += n;
        if (total < length && onPartial)
            onPartial(length - total);
    }
    if (received)
        *received = total;
    return total == length ? IoStatus::Ok : status;
}

// An unparsable ip returns -1 without setting m_lastError. An empty ip addresses 0.0.0.0.
int Socket::SendTo(const void* data, int length, const char* ip, uint16_t port)
{
    sockaddr_in sa;
    if (!MakeAddress(ip, port, &sa))
        return -1;
    int n = static_cast<int>(::sendto(m_handle.load(), static_cast<const char*>(data), length, 0,
                                      reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    if (n < 0)
        m_lastError = SockErr();
    return n;
}

// On Linux, Abort's shutdown ends a UDP receive with 0 bytes instead of an error. The flag check
// after a successful receive turns that into Aborted, and it also drops any datagram taken after
// Abort.
IoStatus Socket::RecvFrom(void* buffer, int length, int* received, std::string* fromIp, uint16_t* fromPort)
{
    *received = 0;
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    int n = static_cast<int>(::recvfrom(m_handle.load(), static_cast<char*>(buffer), length, 0,
                                        reinterpret_cast<sockaddr*>(&sa), &len));
#ifdef _WIN32
    // A datagram larger than the buffer: Winsock fails the receive but has
    // filled the buffer; elsewhere the receive succeeds with the datagram
    // cut. Both systems report the cut datagram.
    if (n < 0 && SockErr() == WSAEMSGSIZE)
        n = length;
#endif
    if (n < 0)
        return StatusFromError(SockErr());
    if (m_aborted.load())
        return IoStatus::Aborted;
    *received = n;
    if (fromIp)
        *fromIp = IPv4ToText(sa.sin_addr.s_addr);
    if (fromPort)
        *fromPort = ntohs(sa.sin_port);
    return IoStatus::Ok;
}

// The flag is set before the lock so that any call woken by the shutdown already sees it. The lock
// keeps Close from releasing the handle, whose number could then be reused, while it is being shut
// down. The handle stays open until Close. On a closed socket, only the flag is set.
void Socket::Abort()
{
    m_aborted = true;
    std::lock_guard<std::mutex> lock(m_closeLock);
    const SocketHandle h = m_handle.load();
    if (h == kInvalidSocket)
        return;
#ifdef _WIN32
    // Shutting down makes later receives and sends fail at once, but wakes no
    // call already waiting: cancelling the socket's I/O does (receives,
    // accepts and selects end with WSA_OPERATION_ABORTED).
    ::shutdown(h, SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(h), nullptr);
#else
    // shutdown() wakes blocked receives, accepts and polls, also on
    // unconnected UDP sockets, and later ones return at once.
    ::shutdown(h, SHUT_RDWR);
#endif
}

// The handle is taken under the lock and closed outside it. A second Close finds kInvalidSocket
// and does nothing.
void Socket::Close()
{
    SocketHandle h;
    {
        std::lock_guard<std::mutex> lock(m_closeLock);
        h = m_handle.exchange(kInvalidSocket);
    }
    if (h != kInvalidSocket)
        CloseHandleOf(h);
}

// Passing null removes the gate.
void SetSendNowGate(SendNowGate gate) { g_sendNowGate = gate; }

// Returns the text form of each IPv4 address on interfaces that are up, leaving out loopback, and
// an empty list on any failure. On Windows it starts with a 15000-byte buffer.
std::vector<std::string> LocalIPv4Addresses()
{
    std::vector<std::string> result;
#ifdef _WIN32
    ULONG size = 15000;
    std::vector<unsigned char> buffer(size);
    ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG rc = GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    // One retry with the size the system reported. If the adapters grow again between the two
    // calls, rc is not NO_ERROR and the list stays empty.
    if (rc == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR)
        return result;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            auto* sa = reinterpret_cast<sockaddr_in*>(u->Address.lpSockaddr);
            if (sa && sa->sin_family == AF_INET)
                result.push_back(IPv4ToText(sa->sin_addr.s_addr));
        }
    }
#else
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        result.push_back(IPv4ToText(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
    }
    freeifaddrs(list);
#endif
    return result;
}

} // namespace kplat
