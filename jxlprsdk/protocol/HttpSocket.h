// CHttpSocket: a small blocking HTTP/1.1 GET client on one TCP connection,
// and the pure parts of its exchange (request text, status line, header
// end, body length) that the alarm poll and its tests use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Socket.h"
#include "platform/Sync.h"

namespace jxlpr {

constexpr int kHttpRequestSize = 1024;
// The response header is read up to its blank line or this many bytes.
constexpr int kHttpMaxHeader = 1024;
// Connect, send and receive time-outs.
constexpr uint32_t kHttpTimeoutMs = 500;

// The request text for path on host: request line, Host, Accept, User-Agent,
// Connection and, with credentials (Base64 text), Basic authorisation; then
// the blank line. Written NUL-terminated into out (capacity bytes). The text
// length, or -1 when it does not fit: a request is never cut.
int BuildHttpRequest(const char* host, const char* path, const char* credentials, char* out, size_t capacity);

// The length of the header in data up to and including its blank line
// (CR LF CR LF); 0 when the blank line has not arrived.
size_t HttpHeaderLength(const char* data, size_t length);

// The status code of a response header ("HTTP/1.1 200 OK": 200), or -1 when
// the first line is not an HTTP status line with a three-digit code.
int HttpStatusCode(const char* header, size_t length);

// The value of the Content-Length header (names compared without case), or
// -1 without one or with a value that is not a number.
long long HttpContentLength(const char* header, size_t length);

class CHttpSocket {
public:
    CHttpSocket();
    virtual ~CHttpSocket();
    CHttpSocket(const CHttpSocket&) = delete;
    CHttpSocket& operator=(const CHttpSocket&) = delete;

    // Creates the TCP socket: 1; 0 when connected already or on failure.
    int Socket();
    // Closes an open connection, looks host up and connects within 500 ms.
    // 1 connected; 0 otherwise.
    int Connect(const char* host, int port);
    // Builds the request (see BuildHttpRequest): the text and its length,
    // or null with *length 0 when it would not fit.
    const char* BuildRequest(const char* host, const char* path, int* length, const char* credentials);
    // Sends the request and reads the response header: 1 when a header was
    // read; 0 when not connected, without a request, or on failure.
    int SendRequest();
    // The response header, read once (byte by byte, so nothing after it is
    // consumed) up to its blank line or 1,024 bytes; later calls return the
    // stored header. *length is 0 after a receive error.
    const char* GetResponseHeader(int* length);
    // The status code of the header, or -1 before a header was read.
    int GetResponseCode() const;
    // One receive of at most size bytes: the count; 0 or less closes the
    // connection.
    int Receive(char* buffer, int size);
    // The body after the header: up to Content-Length, the end of the
    // connection, a time-out or size - 1 bytes, whichever comes first.
    // NUL-terminated; returns the count.
    int ReceiveBody(char* buffer, int size);
    // 500 ms send (send non-zero) or receive time-out: 1 when set.
    int SetTimeout(int send);
    // Closes the connection without waiting for the peer: 1, or 0 when there
    // was nothing to close.
    int CloseSocket();
    // Releases a connect, send or receive blocked on this socket; any thread.
    void Abort();

    const char* AddressText() const { return m_address; }
    int Port() const { return m_port; }
    bool IsConnected() const { return m_connected; }

private:
    char m_request[kHttpRequestSize] = {};
    int m_requestLength = 0;
    char m_header[kHttpMaxHeader + 1] = {};
    int m_port = 80;
    char m_address[256] = {};
    kplat::Socket m_socket;
    bool m_connected = false;
    bool m_headerRead = false;
    int m_headerLength = -1;
};

} // namespace jxlpr
