// Blocking IPv4 sockets with time-outs over Winsock 2 or BSD sockets.
//
// The two systems differ in ways the library must not see:
// - a refused non-blocking connect is reported by select() in the error set on
//   Windows and as a writable socket with SO_ERROR set elsewhere: Connect()
//   returns false with the refusal's error code in both cases;
// - a receive time-out (SO_RCVTIMEO, milliseconds on Windows, a timeval
//   elsewhere) fails with WSAETIMEDOUT or EAGAIN: Recv() reports
//   IoStatus::Timeout in both cases;
// - Abort() is the one way to release a thread blocked on this socket from
//   another thread, on both systems. It never closes the handle: a thread may
//   have read the handle and not yet entered its call, and both systems hand
//   a freed handle value to the next socket opened, so the late call would
//   wait on or read from another connection. The owner closes the socket
//   (Close(), the destructor) once no thread is inside a call on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#endif

namespace kplat {

#ifdef _WIN32
using SocketHandle = SOCKET;
constexpr SocketHandle kInvalidSocket = INVALID_SOCKET;
#else
using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;
#endif

enum class IoStatus {
    Ok,       // some or all bytes transferred
    Timeout,  // nothing happened within the time-out
    Closed,   // the peer closed the connection in order
    Aborted,  // Abort() was called
    Error,    // any other failure; LastError() of the socket tells which
};

// Starts Windows Sockets 2.2 (counted like WSAStartup); true natively.
bool SocketsStartup();
void SocketsCleanup();

// Waits up to timeoutMs for any of the sockets to be readable (data, a
// connection to accept, or a close); ready[i] tells which. The number of
// ready sockets, 0 on time-out, -1 on failure. Any number of sockets.
int PollReadable(const SocketHandle* handles, size_t count, uint32_t timeoutMs, bool* ready);

// Parses a dotted IPv4 text strictly (four decimal parts 0..255). The result
// is in network byte order.
bool ParseIPv4(const char* text, uint32_t* addressBE);
std::string IPv4ToText(uint32_t addressBE);
// Looks a host name (or a dotted address) up as IPv4; the first address, in
// network byte order.
bool ResolveIPv4(const char* host, uint32_t* addressBE);

class Socket {
public:
    Socket() = default;
    explicit Socket(SocketHandle handle) : m_handle(handle) {}
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool OpenTcp();
    bool OpenUdp();
    bool OpenRawIcmp();
    bool IsOpen() const { return m_handle.load() != kInvalidSocket; }
    SocketHandle Handle() const { return m_handle.load(); }

    // Connects to ip:port within timeoutMs, then returns the socket to
    // blocking mode. On failure LastError() holds the reason.
    bool Connect(const char* ip, uint16_t port, uint32_t timeoutMs);
    bool Bind(const char* ip, uint16_t port);
    bool Listen(int backlog);
    // The local port the socket is bound to (0 when unknown).
    uint16_t LocalPort() const;
    // Waits up to timeoutMs (kInfinite: for ever) for a connection.
    IoStatus Accept(Socket* client, uint32_t timeoutMs, std::string* peerIp = nullptr, uint16_t* peerPort = nullptr);

    bool SetRecvTimeout(uint32_t ms);
    bool SetSendTimeout(uint32_t ms);
    bool SetRecvBuffer(int bytes);
    bool SetSendBuffer(int bytes);
    // A listening socket that no other socket can bind to its port while it
    // is open (Windows: SO_EXCLUSIVEADDRUSE in place of SO_REUSEADDR, which
    // would let a second socket take the port; elsewhere SO_REUSEADDR, which
    // only allows a new bind after a close).
    bool SetExclusiveAddress();
    bool SetKeepAlive(bool on, uint32_t idleMs = 0, uint32_t intervalMs = 0);
    bool SetBroadcast(bool on);
    bool SetReuseAddress(bool on);
    bool SetNoDelay(bool on);
    bool JoinMulticast(const char* group, const char* interfaceIp);
    bool LeaveMulticast(const char* group, const char* interfaceIp);
    bool SetMulticastInterface(const char* interfaceIp);
    bool SetMulticastTtl(int ttl);
    bool SetIpOption(int option, const void* value, int length);

    // One send; returns the number of bytes sent or -1.
    int Send(const void* data, int length);
    // One send that does not wait: Ok with *sent the bytes the system took
    // at once (some or all), Timeout when it has no room for any now (also
    // when a wait has just reported room: a system short of memory for all
    // its sockets refuses all the same), Aborted or Error.
    IoStatus SendNow(const void* data, int length, int* sent);
    // Sends everything; false on the first failure.
    bool SendAll(const void* data, int length);
    // One receive (blocking, bounded by the receive time-out). *received is
    // the number of bytes read (0 unless Ok).
    IoStatus Recv(void* buffer, int length, int* received);
    // Receives exactly length bytes, waiting at most timeoutMs for each
    // arrival. *received counts what arrived before a failure. onPartial, when
    // given, is told the bytes still missing after each receive that leaves
    // some.
    IoStatus RecvExact(void* buffer, int length, uint32_t timeoutMs, int* received = nullptr,
                       const std::function<void(int left)>& onPartial = nullptr);
    // Waits until data (or a close) can be read: Ok, Timeout, Aborted or Error.
    IoStatus WaitReadable(uint32_t timeoutMs);
    // Waits until the system has room for a send (or the connection failed):
    // Ok, Timeout, Aborted or Error. Where the send buffer is large, room is
    // reported only once a good part of it is free again.
    IoStatus WaitWritable(uint32_t timeoutMs);
    // Waits timeoutMs, asking for nothing: for a wait where the system's
    // report of room cannot be trusted. Aborted as soon as the socket is
    // aborted; Ok when the connection failed first (where the system tells;
    // the next call reports it); Timeout otherwise.
    IoStatus Pause(uint32_t timeoutMs);
    // Bytes handed to the system by sends that the peer has not acknowledged
    // yet; false where the system does not tell (Windows).
    bool UnacknowledgedBytes(uint32_t* bytes) const;

    int SendTo(const void* data, int length, const char* ip, uint16_t port);
    // One datagram; a datagram longer than length arrives cut to length.
    IoStatus RecvFrom(void* buffer, int length, int* received, std::string* fromIp, uint16_t* fromPort);

    // Releases every thread blocked on this socket; later waits on it end at
    // once with Aborted. Callable from any thread. The handle stays open (and
    // IsOpen() true) until the owner's Close().
    void Abort();
    bool IsAborted() const { return m_aborted.load(); }
    // Closes the handle. Only the owner calls it, once no other thread is
    // inside a call on this socket; it never overlaps an Abort().
    void Close();

    // The error code of the last failed operation on this socket.
    int LastError() const { return m_lastError; }

private:
    IoStatus StatusFromError(int err);

    std::atomic<SocketHandle> m_handle{kInvalidSocket};
    std::atomic<bool> m_aborted{false};
    // Held by Abort() while it uses the handle and by Close() while it takes
    // it, so that an Abort never reaches a handle value already closed.
    std::mutex m_closeLock;
    int m_lastError = 0;
};

// The IPv4 addresses of this machine's interfaces that are up, loopback excluded.
std::vector<std::string> LocalIPv4Addresses();

// A seam for tests of a system that refuses sends: while a gate is set,
// every SendNow asks it first, and a false answer makes that call report no
// room (Timeout, "would block") without sending. None is set in the library.
using SendNowGate = bool (*)();
void SetSendNowGate(SendNowGate gate);

} // namespace kplat
