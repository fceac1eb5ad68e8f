/*
 * A blocking HTTP/1.1 GET client over one TCP socket, plus free functions that build the request
 * text and parse the response header. The order of use is Connect (which opens the socket if
 * needed), BuildRequest, then SendRequest, which sends and also reads the header; GetResponseCode
 * and ReceiveBody then work from that header. The header is read once per connection and cached in
 * m_header, with m_headerRead and m_headerLength as its state. A failed or empty Receive closes
 * the socket, which also ends ReceiveBody's loop; CloseSocket and the destructor end the
 * connection.
 */
#include "protocol/HttpSocket.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "session/SdkLog.h"

namespace jxlpr {

namespace {

// Error-log texts, in UTF-8.
constexpr const char* kTextSocketFailed = "socket ：%s %d";
constexpr const char* kTextConnectFailed = "http 连接失败：%s %d";
constexpr const char* kTextSendFailed = "send ：%s %d";
constexpr const char* kTextRecvFailed = "recv ：%s %d";

// Forwards the system error code, the format text, the operation name and the line to the shared
// error log.
void LogError(int code, const char* format, const char* operation, int line)
{
    CErrorLog::GetInstance()->WriteError(code, format, operation, line);
}

// The test uses >= so that room for the terminator is always kept. With capacity 10 and used 5, a
// 5-character text is refused and out stays as it was.
bool Append(char* out, size_t capacity, size_t* used, const char* text)
{
    size_t n = std::strlen(text);
    if (*used + n >= capacity)
        return false;
    std::memcpy(out + *used, text, n);
    *used += n;
    out[*used] = '\0';
    return true;
}

} // namespace

// Returns the request length without the terminator, or -1 when it does not fit. A null path
// becomes "/" and a null host an empty Host value.
int BuildHttpRequest(const char* host, const char* path, const char* credentials, char* out, size_t capacity)
{
    if (!out || capacity == 0)
        return -1;
    // out starts empty, so a build that fails midway leaves a terminated prefix of the request.
    out[0] = '\0';
    const char* parts[] = {"GET ",
                           path ? path : "/",
                           " HTTP/1.1\r\n",
                           "Host:",
                           host ? host : "",
                           "\r\n",
                           "Accept:*/*\r\n",
                           "User-Agent:http client\r\n",
                           "Connection:Keep-Alive\r\n"};
    size_t used = 0;
    for (const char* part : parts)
        if (!Append(out, capacity, &used, part))
            return -1;
    // The credentials are appended verbatim after "Basic "; nothing here encodes them.
    if (credentials && (!Append(out, capacity, &used, "Authorization: Basic ") ||
                        !Append(out, capacity, &used, credentials) || !Append(out, capacity, &used, "\r\n")))
        return -1;
    // The closing CRLF ends the header block, and the request carries no body.
    if (!Append(out, capacity, &used, "\r\n"))
        return -1;
    return static_cast<int>(used);
}

size_t HttpHeaderLength(const char* data, size_t length)
{
    // i + 4 <= length keeps the comparison inside the data. The result is the offset just past the
    // blank line, or 0 when there is none. For example, "HTTP/1.1 200 OK\r\n\r\n" (19 bytes)
    // matches at i = 15 and gives 19.
    for (size_t i = 0; i + 4 <= length; ++i)
        if (std::memcmp(data + i, "\r\n\r\n", 4) == 0)
            return i + 4;
    return 0;
}

int HttpStatusCode(const char* header, size_t length)
{
    // The status line must start with "HTTP/", have a space at index 8 and three digits at 9..11.
    // For example, "HTTP/1.1 404 Not Found" gives 404.
    if (!header || length < 12 || std::memcmp(header, "HTTP/", 5) != 0 || header[8] != ' ')
        return -1;
    int code = 0;
    for (int i = 9; i < 12; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(header[i])))
            return -1;
        code = code * 10 + (header[i] - '0');
    }
    // The character after the code must be a space or CR, so a four-digit code such as "2000" is
    // rejected.
    if (length > 12 && header[12] != ' ' && header[12] != '\r')
        return -1;
    return code;
}

long long HttpContentLength(const char* header, size_t length)
{
    // The name is stored in lower case and each header character is lowered before comparing, so
    // "Content-Length:" in any case matches.
    static const char kName[] = "content-length:";
    const size_t nameLength = sizeof kName - 1;
    size_t line = 0;
    while (line < length) {
        size_t end = line;
        while (end < length && header[end] != '\n')
            ++end;
        // Only lines longer than the name are tested, which leaves at least one character after
        // the colon.
        if (end - line > nameLength) {
            bool match = true;
            for (size_t i = 0; i < nameLength && match; ++i)
                match = std::tolower(static_cast<unsigned char>(header[line + i])) == kName[i];
            if (match) {
                size_t p = line + nameLength;
                while (p < end && (header[p] == ' ' || header[p] == '\t'))
                    ++p;
                long long value = 0;
                size_t digits = 0;
                // At most 18 digits are taken, which keeps value below 10^18 and inside long long.
                // A 19th digit then fails the p == end test below and yields -1.
                while (p < end && std::isdigit(static_cast<unsigned char>(header[p])) && digits < 18) {
                    value = value * 10 + (header[p++] - '0');
                    ++digits;
                }
                // Trailing spaces, tabs and CR are allowed, but any other character, as in
                // "12abc", makes the result -1.
                while (p < end && (header[p] == ' ' || header[p] == '\t' || header[p] == '\r'))
                    ++p;
                // The first matching line decides; any later Content-Length line is not consulted.
                return digits > 0 && p == end ? value : -1;
            }
        }
        line = end + 1;
    }
    return -1;
}

CHttpSocket::CHttpSocket() = default;

CHttpSocket::~CHttpSocket() { CloseSocket(); }

int CHttpSocket::Socket()
{
    // An existing connection returns 0 without touching the socket, so 1 means a fresh socket was
    // opened.
    if (m_connected)
        return 0;
    // Any socket left from before is closed before a new one is opened.
    m_socket.Close();
    if (!m_socket.OpenTcp()) {
        LogError(m_socket.LastError(), kTextSocketFailed, "CHttpSocket::Socket", __LINE__);
        return 0;
    }
    return 1;
}

int CHttpSocket::Connect(const char* host, int port)
{
    // Connecting while already connected closes the connection and reopens the socket first.
    if (m_connected) {
        CloseSocket();
        Socket();
    }
    if (!m_socket.IsOpen() && !Socket())
        return 0;
    uint32_t address = 0;
    // A port outside 1..65535 or a host that does not resolve returns 0 without a log line and
    // leaves the socket open.
    if (port <= 0 || port > 65535 || !kplat::ResolveIPv4(host, &address))
        return 0;
    m_port = port;
    // The resolved address is kept as text, cut to the size of m_address by snprintf.
    std::snprintf(m_address, sizeof m_address, "%s", kplat::IPv4ToText(address).c_str());
    if (!m_socket.Connect(m_address, static_cast<uint16_t>(port), kHttpTimeoutMs)) {
        LogError(m_socket.LastError(), kTextConnectFailed, "CHttpSocket::Connect", __LINE__);
        return 0;
    }
    m_connected = true;
    // The header state is reset so that each connection reads its own response header.
    m_headerRead = false;
    m_headerLength = -1;
    return 1;
}

const char* CHttpSocket::BuildRequest(const char* host, const char* path, int* length, const char* credentials)
{
    int n = BuildHttpRequest(host, path, credentials, m_request, sizeof m_request);
    // A failed build leaves m_requestLength at 0, so a later SendRequest refuses instead of
    // sending stale text.
    m_requestLength = n > 0 ? n : 0;
    if (length)
        *length = m_requestLength;
    return n > 0 ? m_request : nullptr;
}

int CHttpSocket::SendRequest()
{
    if (!m_connected || m_requestLength <= 0)
        return 0;
    if (!m_socket.SendAll(m_request, m_requestLength)) {
        LogError(m_socket.LastError(), kTextSendFailed, "CHttpSocket::SendRequest", __LINE__);
        return 0;
    }
    int length = 0;
    // The header is read straight after sending. Success requires a non-empty header ending in the
    // blank line; the status code is not checked here.
    GetResponseHeader(&length);
    return m_headerRead && length > 0 ? 1 : 0;
}

const char* CHttpSocket::GetResponseHeader(int* length)
{
    if (!m_headerRead) {
        // The flag is set before reading, so a failed read is not retried: later calls return the
        // empty header with length 0.
        m_headerRead = true;
        int used = 0;
        // Reading one byte at a time stops exactly at the blank line, leaving the body in the
        // socket for ReceiveBody.
        while (used < kHttpMaxHeader) {
            int got = 0;
            kplat::IoStatus status = m_socket.Recv(m_header + used, 1, &got);
            if (status != kplat::IoStatus::Ok || got != 1) {
                LogError(m_socket.LastError(), kTextRecvFailed, "CHttpSocket::GetResponseHeader", __LINE__);
                // On a receive failure the partial header is discarded by setting its length to 0.
                used = 0;
                break;
            }
            ++used;
            if (used >= 4 && std::memcmp(m_header + used - 4, "\r\n\r\n", 4) == 0)
                break;
        }
        m_header[used] = '\0';
        m_headerLength = used;
    }
    if (length)
        *length = m_headerLength > 0 ? m_headerLength : 0;
    return m_header;
}

int CHttpSocket::GetResponseCode() const
{
    // -1 is returned before any header was read or when it came back empty.
    if (!m_headerRead || m_headerLength <= 0)
        return -1;
    return HttpStatusCode(m_header, static_cast<size_t>(m_headerLength));
}

int CHttpSocket::Receive(char* buffer, int size)
{
    if (!m_connected || size <= 0)
        return 0;
    int got = 0;
    kplat::IoStatus status = m_socket.Recv(buffer, size, &got);
    // A failure or a zero-byte read closes the socket. The result is 0 for an orderly close (Ok
    // with no bytes, or Closed) and -1 for other errors.
    if (status != kplat::IoStatus::Ok || got <= 0) {
        LogError(m_socket.LastError(), kTextRecvFailed, "CHttpSocket::Receive", __LINE__);
        CloseSocket();
        return status == kplat::IoStatus::Ok || status == kplat::IoStatus::Closed ? 0 : -1;
    }
    return got;
}

int CHttpSocket::ReceiveBody(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    if (!m_headerRead || m_headerLength <= 0)
        return 0;
    // The announced length caps the read when it is smaller than the buffer. With size 100,
    // Content-Length 40 gives limit 40; Content-Length 500 or no header gives limit 99, read until
    // the buffer fills or the peer closes.
    long long announced = HttpContentLength(m_header, static_cast<size_t>(m_headerLength));
    // size - 1 keeps one byte for the terminator written after the loop.
    int limit = size - 1;
    if (announced >= 0 && announced < limit)
        limit = static_cast<int>(announced);
    int used = 0;
    // The loop also ends when Receive has closed the socket and cleared m_connected.
    while (used < limit && m_connected) {
        int got = Receive(buffer + used, limit - used);
        if (got <= 0)
            break;
        used += got;
    }
    buffer[used] = '\0';
    return used;
}

int CHttpSocket::SetTimeout(int send)
{
    // A non-zero argument sets the send timeout and zero sets the receive timeout, both to
    // kHttpTimeoutMs.
    bool set = send ? m_socket.SetSendTimeout(kHttpTimeoutMs) : m_socket.SetRecvTimeout(kHttpTimeoutMs);
    return set ? 1 : 0;
}

int CHttpSocket::CloseSocket()
{
    // m_connected is cleared even when no socket is open, and 1 is returned only when a socket was
    // actually closed.
    m_connected = false;
    if (!m_socket.IsOpen())
        return 0;
    // The answer has been read as far as it is wanted: the connection is
    // closed at once instead of waiting for the peer's next byte.
    m_socket.Close();
    return 1;
}

// Abort goes straight to the socket and leaves m_connected and the header state as they are.
void CHttpSocket::Abort() { m_socket.Abort(); }

} // namespace jxlpr
