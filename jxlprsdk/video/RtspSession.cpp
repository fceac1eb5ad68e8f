/*
 * Runs an RTSP client session with a camera and reads its video, over interleaved TCP or separate
 * UDP RTP and RTCP sockets. Create resolves the target and opens the sockets, then Start sends
 * OPTIONS, DESCRIBE (repeated with Digest credentials after a 401), SETUP and PLAY, parsing each
 * reply with the free text functions near the top. Afterwards RecvMediaTCP, RecvFull or RecvVideo
 * read media, while KeepAlive and TearDown may run on other threads. Bytes from the control
 * connection collect in m_pending, shared by ReadReply, RecvFull and RecvMediaTCP. m_exchange
 * keeps whole request and reply exchanges apart, m_lock guards the sockets and session fields, and
 * m_sendLock orders writes with their CSeq numbers.
 */
#include "video/RtspSession.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "session/SdkLog.h"
#include "video/Md5.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace jxlpr {

namespace {

// Source name that LogLine attaches to every log entry from this file.
constexpr const char* kLogFile = "rtsp.cpp";

// Error-log texts, in UTF-8; the error log writes them in its own encoding.
constexpr const char* kTextConnectFailed = "RTSP 连接失败：%s %d";
constexpr const char* kTextSendFailed = "send ：%s %d";
constexpr const char* kTextRecvFailed = "recv ：%s %d";
constexpr const char* kTextRecvFromFailed = "recvfrom ：%s %d";
constexpr const char* kTextSocketFailed = "socket ：%s %d";
constexpr const char* kTextBindFailed = "bind ：%s %d";
constexpr const char* kTextSendToFailed = "sendto ：%s %d";

// Ends every request that carries it: the User-Agent header and the blank line that closes the
// request head.
constexpr const char* kUserAgentEnd = "User-Agent: Client\r\n\r\n";
// At most this many characters of a realm or nonce are kept; a longer value is cut, not refused.
constexpr size_t kMaxChallengeValue = 64;
// ExtractSessionId keeps at most this many characters of the Session header value.
constexpr size_t kMaxSessionId = 31;
// Receive buffer size asked for on the RTP socket: 0x80000 is 524288 bytes.
constexpr int kRtpReceiveBuffer = 0x80000;
// RecvVideo reads at most this many bytes per datagram, so its buffer must hold that many.
constexpr int kMaxDatagram = 4096;
// Lowest port BindMediaPorts tries for RTP; it then steps up by two.
constexpr uint16_t kFirstMediaPort = 1600;
// Received bytes are gathered in a buffer of this size.
constexpr size_t kPendingSize = 2 * (kMaxRtspReply + 1) + kMaxInterleavedPayload;

// Writes text to the SDK log, tagged with kLogFile and the caller's line.
void LogLine(int line, const char* text) { CSDKLog::GetInstance()->WriteLog(kLogFile, line, text); }

// A line for an attached debugger (Windows only).
void DebugOutput(const char* text)
{
#ifdef _WIN32
    OutputDebugStringA(text);
#else
    (void)text;
#endif
}

// Prints the local time as HH:MM:SS; RecvMediaTCP calls it when a receive fails.
void LogTimeOfDay()
{
    std::time_t now = std::time(nullptr);
    // Filled by the reentrant localtime variants, so no shared static result is touched across
    // threads.
    std::tm t;
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    CSDKLog::GetInstance()->Print("%02d:%02d:%02d\n", t.tm_hour, t.tm_min, t.tm_sec);
}

// Plain case-sensitive substring search.
bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The format attribute lets GCC and Clang check the arguments of each Format call against its
// format text.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

std::string Format(const char* format, ...)
{
    // Output is capped at 2047 characters plus the terminator; a longer result is truncated.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    // vsnprintf returns the length it would have written: a 3000-character result gives n = 3000,
    // and only the 2047 stored characters are kept.
    return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// Whether the length characters at text begin with word (given in lower
// case), whatever the case of the text.
bool StartsWithNoCase(const char* text, size_t length, const char* word)
{
    // k counts matched characters; a text shorter than word fails at k == length before any read
    // past it.
    size_t k = 0;
    for (; word[k] != '\0'; ++k) {
        if (k == length || std::tolower(static_cast<unsigned char>(text[k])) != word[k])
            return false;
    }
    // Every character of word matched; an empty word matches any text.
    return true;
}

// Whether text is word (given in lower case), whatever the case of the text.
bool EqualsNoCase(const std::string& text, const char* word)
{
    // The length check turns the prefix match into whole-text equality: "Realm" equals "realm",
    // "realms" does not.
    return text.size() == std::strlen(word) && StartsWithNoCase(text.data(), text.size(), word);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A character of a scheme or parameter name.
bool IsTokenChar(char c) { return static_cast<unsigned char>(c) > ' ' && c != ',' && c != '=' && c != '"'; }

// The value of an authentication parameter at *pos (just after its "=" and
// blanks): a quoted text up to the next double quote, or else the characters
// up to a comma or blank; at most kMaxChallengeValue characters are kept.
// *pos moves past the value.
std::string ParameterValue(const std::string& text, size_t* pos)
{
    // A quoted value starts after its opening quote; an unterminated quote takes the rest of the
    // text.
    size_t begin = *pos, end;
    if (begin < text.size() && text[begin] == '"') {
        ++begin;
        end = text.find('"', begin);
        if (end == std::string::npos)
            end = text.size();
        *pos = end < text.size() ? end + 1 : end;
    } else {
        // An unquoted value runs up to a comma, a blank or the end.
        end = begin;
        while (end < text.size() && text[end] != ',' && !IsBlank(text[end]))
            ++end;
        *pos = end;
    }
    // For a 100-character nonce, 64 characters are returned, though *pos has still moved past all
    // 100.
    return text.substr(begin, std::min(end - begin, kMaxChallengeValue));
}

// The Digest challenge of one WWW-Authenticate value, which may hold several
// challenges ("Basic realm=..., Digest realm=..., nonce=..."): false without
// one. Only the parameters between "Digest" and the next scheme belong to it;
// a scheme name inside a quoted value is no scheme.
bool DigestChallenge(const std::string& value, bool* hasNonce, std::string* realm, std::string* nonce)
{
    // inDigest holds while parameters belong to a Digest challenge, found records that any was
    // seen, and hasRealm keeps only the first realm.
    bool inDigest = false, found = false, hasRealm = false;
    *hasNonce = false;
    size_t pos = 0;
    while (pos < value.size()) {
        // Skipping the whole quoted text stops a scheme name inside it from being taken as a
        // scheme.
        if (value[pos] == '"') { // a stray quoted text
            ParameterValue(value, &pos);
            continue;
        }
        // Blanks, separators and control characters begin no name: passed
        // over, as every pass of the loop must move on.
        if (!IsTokenChar(value[pos])) {
            ++pos;
            continue;
        }
        // A run of token characters: either a parameter name or a scheme name.
        const size_t begin = pos;
        while (pos < value.size() && IsTokenChar(value[pos]))
            ++pos;
        const std::string name = value.substr(begin, pos - begin);
        // Looks past blanks for "=": with it the token names a parameter, without it a scheme.
        size_t next = pos;
        while (next < value.size() && IsBlank(value[next]))
            ++next;
        if (next < value.size() && value[next] == '=') { // a parameter of the current challenge
            pos = next + 1;
            while (pos < value.size() && IsBlank(value[pos]))
                ++pos;
            const std::string parameter = ParameterValue(value, &pos);
            // Parameters of other schemes, and repeated realm or nonce values, are read and
            // dropped.
            if (inDigest && !hasRealm && EqualsNoCase(name, "realm")) {
                *realm = parameter;
                hasRealm = true;
            } else if (inDigest && !*hasNonce && EqualsNoCase(name, "nonce")) {
                *nonce = parameter;
                *hasNonce = true;
            }
            continue;
        }
        if (inDigest) // the next challenge's scheme ends the Digest challenge
            break;
        // For "Basic realm=\"a\", Digest realm=\"b\", nonce=\"n\"", Basic leaves inDigest false so
        // realm a is dropped; Digest sets it, giving realm b and nonce n.
        inDigest = EqualsNoCase(name, "digest");
        found = found || inDigest;
    }
    return found;
}

// Parses a decimal int as sscanf's %d would (leading blanks, a sign);
// false without digits or beyond the int range.
bool ParseInt(const char*& p, const char* end, int* value)
{
    // Skips leading blanks; p is left after the last digit read, where callers go on.
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    // Without a digit, false is returned with p already past any blanks and sign.
    if (p == end || !std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    long long v = 0;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + (*p++ - '0');
        // Stops once the magnitude exceeds 2^31, the size of INT_MIN, so v can never overflow.
        if (v > 0x7FFFFFFFLL + 1)
            return false;
    }
    v = negative ? -v : v;
    // 2147483648 is refused but -2147483648 is kept.
    if (v > 0x7FFFFFFFLL)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// Value of one hex digit in either case, or -1 for any other character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The end of a "config=" value: the end of its line, of its parameter or of
// the text.
bool EndsConfig(char c) { return c == '\r' || c == '\n' || c == ';' || c == ' ' || c == '\t' || c == '\0'; }

} // namespace

// ---- Pure parts -------------------------------------------------------------------

SdpInfo ParseSdp(const char* text, size_t length)
{
    SdpInfo info;
    // A null text is parsed as empty, giving the defaults below.
    std::string sdp(text ? text : "", text ? length : 0);

    // The leading CRLF keeps this from matching on the first line. "a=iminfo:1080&1920&25&0" gives
    // height 1080, width 1920 and frame rate 25; the fourth number must parse but is not used.
    size_t iminfo = sdp.find("\r\na=iminfo:");
    if (iminfo != std::string::npos) {
        const char* p = sdp.c_str() + iminfo + std::strlen("\r\na=iminfo:");
        const char* end = sdp.c_str() + sdp.size();
        int numbers[4];
        int read = 0;
        while (read < 4 && ParseInt(p, end, &numbers[read])) {
            ++read;
            if (read < 4) {
                // A missing "&" stops early, so read stays under 4 and hasPictureInfo stays false.
                if (p == end || *p != '&')
                    break;
                ++p;
            }
        }
        if (read == 4) {
            info.hasPictureInfo = true;
            info.height = numbers[0];
            info.width = numbers[1];
            info.frameRate = numbers[2];
        }
    }

    size_t media = sdp.find("m=video ");
    if (media != std::string::npos) {
        // The payload number comes only from the first "m=video" line; the profile must lie before
        // that line's end.
        size_t profile = sdp.find(" RTP/AVP ", media);
        size_t eol = sdp.find('\n', media);
        if (profile != std::string::npos && (eol == std::string::npos || profile < eol)) {
            const char* p = sdp.c_str() + profile + std::strlen(" RTP/AVP ");
            int number = 0;
            // Values outside 0 to 127 leave rtpPayloadNumber at its default.
            if (ParseInt(p, sdp.c_str() + sdp.size(), &number) && number >= 0 && number <= 127)
                info.rtpPayloadNumber = number;
        }
    }

    // JPEG is tested first and anything unmatched counts as H264: "m=video 0 RTP/AVP 96" with
    // "a=rtpmap:96 H264/90000" gives kPayloadH264.
    if (Contains(sdp, "a=rtpmap:26 JPEG/90000") || Contains(sdp, "RTP/AVP 26"))
        info.payloadType = kPayloadJpeg;
    else if (Contains(sdp, "a=rtpmap:99") || Contains(sdp, "rtpmap:96 MP4V-ES/90000"))
        info.payloadType = kPayloadMpeg4;
    else
        info.payloadType = kPayloadH264;

    // Only MPEG-4 has its decoder config decoded, two hex digits per byte, until a terminator or a
    // full decoderConfig.
    if (info.payloadType == kPayloadMpeg4) {
        size_t config = sdp.find("config=");
        if (config != std::string::npos) {
            size_t pos = config + std::strlen("config=");
            while (pos < sdp.size() && !EndsConfig(sdp[pos]) &&
                   info.decoderConfigLength < static_cast<int>(sizeof info.decoderConfig)) {
                int byte = 0;
                for (int half = 0; half < 2; ++half) {
                    char c = pos < sdp.size() ? sdp[pos] : '\0';
                    if (half == 1 && EndsConfig(c))
                        break; // a lone last digit: its low half stays 0
                    // A non-hex digit counts as 0 and is tallied: "4G" gives 0x40 with
                    // badConfigDigits 1, and "ABC" gives AB then C0.
                    int v = HexValue(c);
                    if (v < 0) {
                        ++info.badConfigDigits;
                        v = 0;
                    }
                    byte |= v << (half == 0 ? 4 : 0);
                    ++pos;
                }
                info.decoderConfig[info.decoderConfigLength++] = static_cast<uint8_t>(byte);
            }
        }
    }
    return info;
}

// Returns the size of the first complete reply (head plus Content-Length body), 0 when more bytes
// are needed, or -1 when it cannot fit in maxLength.
int FindReplyEnd(const char* data, size_t length, size_t maxLength)
{
    // The blank line that ends the head is looked for only in the first maxLength bytes.
    size_t scan = length < maxLength ? length : maxLength;
    const char* headerEnd = nullptr;
    for (size_t i = 0; i + 4 <= scan; ++i) {
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') {
            headerEnd = data + i + 4;
            break;
        }
    }
    if (!headerEnd)
        return length >= maxLength ? -1 : 0;
    size_t header = static_cast<size_t>(headerEnd - data);
    size_t body = 0;
    // Content-Length, by its case-insensitive name at the start of a line.
    static const char kName[] = "content-length:";
    const size_t nameLength = sizeof kName - 1;
    // Walks the head line by line; only the first Content-Length line counts.
    for (size_t line = 0; line < header;) {
        size_t next = line;
        while (next < header && data[next] != '\n')
            ++next;
        if (next - line > nameLength && StartsWithNoCase(data + line, next - line, kName)) {
            size_t p = line + nameLength;
            while (p < next && (data[p] == ' ' || data[p] == '\t'))
                ++p;
            size_t value = 0;
            bool digits = false;
            while (p < next && std::isdigit(static_cast<unsigned char>(data[p]))) {
                value = value * 10 + static_cast<size_t>(data[p++] - '0');
                digits = true;
                // The check on each digit keeps the sum below maxLength plus one digit, so it
                // cannot overflow.
                if (value > maxLength)
                    return -1;
            }
            // A Content-Length without digits leaves the body at 0.
            if (digits)
                body = value;
            break;
        }
        line = next + 1;
    }
    if (header + body > maxLength)
        return -1;
    // With a 120-byte head and Content-Length 300, 400 bytes return 0 and 420 bytes return 420.
    if (length < header + body)
        return 0;
    return static_cast<int>(header + body);
}

Challenge ParseChallenge(const std::string& reply, std::string* realm, std::string* nonce)
{
    // A camera may offer several schemes, in headers of their own or in one
    // (Basic first, say): realm and nonce are those of the first Digest
    // challenge. Header name and scheme are matched in any case.
    static const char kHeader[] = "www-authenticate:";
    const size_t nameLength = sizeof kHeader - 1;
    bool header = false;
    for (size_t line = 0; line < reply.size();) {
        size_t end = reply.find('\n', line);
        if (end == std::string::npos)
            end = reply.size();
        // Header name matched at a line start only; the value is what follows the colon.
        if (StartsWithNoCase(reply.data() + line, end - line, kHeader)) {
            header = true;
            const size_t from = line + nameLength;
            std::string value = reply.substr(from, end - from);
            // The CR of CRLF is removed so it does not join the last parameter.
            if (!value.empty() && value.back() == '\r')
                value.pop_back();
            bool hasNonce = false;
            std::string newRealm, newNonce;
            if (DigestChallenge(value, &hasNonce, &newRealm, &newNonce)) {
                // The first header with a Digest challenge decides: without a nonce the search
                // ends as NoNonce.
                if (!hasNonce)
                    return Challenge::NoNonce;
                *realm = newRealm;
                *nonce = newNonce;
                return Challenge::Digest;
            }
        }
        line = end + 1;
    }
    // Headers that were all non-Digest give NotDigest; no header at all gives NoHeader.
    return header ? Challenge::NotDigest : Challenge::NoHeader;
}

std::string ExtractSessionId(const std::string& reply)
{
    // First "Session:" anywhere in the reply, matched case-sensitively; empty when absent.
    size_t pos = reply.find("Session:");
    if (pos == std::string::npos)
        return std::string();
    pos += std::strlen("Session:");
    while (pos < reply.size() && (reply[pos] == ' ' || reply[pos] == '\t'))
        ++pos;
    size_t end = pos;
    // "Session: 12345678;timeout=60" gives "12345678": CR, LF, space or ";" ends the id, as do 31
    // characters.
    while (end < reply.size() && end - pos < kMaxSessionId && reply[end] != '\r' && reply[end] != '\n' &&
           reply[end] != ' ' && reply[end] != ';')
        ++end;
    return reply.substr(pos, end - pos);
}

bool ParseServerPorts(const std::string& reply, uint16_t* rtpPort, uint16_t* rtcpPort)
{
    // True whenever "server_port=" is present, even if the numbers after it do not parse.
    size_t pos = reply.find("server_port=");
    if (pos == std::string::npos)
        return false;
    const char* p = reply.c_str() + pos + std::strlen("server_port=");
    const char* end = reply.c_str() + reply.size();
    int rtp = 0, rtcp = 0;
    // A failed parse leaves rtp at 0; the result is not checked.
    ParseInt(p, end, &rtp);
    // The RTCP port follows the first "-" after the key: "server_port=5000-5001" gives 5001.
    size_t dash = reply.find('-', pos);
    if (dash != std::string::npos) {
        const char* q = reply.c_str() + dash + 1;
        ParseInt(q, end, &rtcp);
    }
    *rtpPort = static_cast<uint16_t>(rtp);
    *rtcpPort = static_cast<uint16_t>(rtcp);
    return true;
}

// Digest without qop: HA1 is MD5 of user:realm:password, HA2 is MD5 of method:uri, and the
// response is MD5 of HA1:nonce:HA2, all in hex.
std::string DigestResponse(const std::string& user, const std::string& password, const std::string& realm,
                           const std::string& nonce, const std::string& method, const std::string& uri)
{
    std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
    std::string ha2 = Md5Hex(method + ":" + uri);
    return Md5Hex(ha1 + ":" + nonce + ":" + ha2);
}

// ---- CRtspSession -----------------------------------------------------------------

CRtspSession::CRtspSession(const RtspTarget& target) : m_target(target), m_pending(kPendingSize) {}

// Closing here releases all three sockets when the session goes away.
CRtspSession::~CRtspSession() { Close(); }

// Sends a socket error code, with the operation name and line, to the error log.
void CRtspSession::LogSocketError(int code, const char* format, const char* operation, int line)
{
    CErrorLog::GetInstance()->WriteError(code, format, operation, line);
}

// IPv4 lookup of the target host and port; the first result is returned as dotted text in
// *address.
bool CRtspSession::Resolve(std::string* address)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET; // the platform sockets are IPv4
    hints.ai_socktype = SOCK_STREAM;
    char port[16];
    std::snprintf(port, sizeof port, "%d", m_target.port);
    addrinfo* result = nullptr;
    // On failure the lookup is logged and *address is left unchanged.
    if (getaddrinfo(m_target.ip.c_str(), port, &hints, &result) != 0 || !result) {
        LogLine(__LINE__, "error");
        return false;
    }
    const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    *address = kplat::IPv4ToText(sa->sin_addr.s_addr);
    freeaddrinfo(result);
    return true;
}

// Returns 0 when the sockets are open, -2 when the host does not resolve, and -1 when aborted or a
// socket fails to open.
int CRtspSession::Create()
{
    // Closing first means a repeated Create never keeps sockets or buffered bytes from an earlier
    // one.
    Close();
    std::string address;
    if (!Resolve(&address))
        return -2;
    int code = 0;
    {
        kplat::LockGuard guard(m_lock);
        // After Abort nothing opens until ClearAbort is called.
        if (m_aborted.load())
            return -1;
        m_address = address;
        bool ok;
        // TCP needs only the control socket; UDP also opens RTP and RTCP; any other transport
        // value fails.
        if (m_target.transport == kTransportTcp)
            ok = m_control.OpenTcp();
        else if (m_target.transport == kTransportUdp)
            ok = m_control.OpenTcp() && m_rtp.OpenUdp() && m_rtcp.OpenUdp();
        else
            ok = false;
        if (ok) {
            // Requests go out at once, never held back until the camera
            // acknowledges what went before (a TEARDOWN after an RTCP answer).
            m_control.SetNoDelay(true);
            // Buffered bytes and parser state of an earlier connection are dropped so they are
            // never read as this one's.
            m_pendingBegin = m_pendingEnd = 0;
            m_parser.Reset();
            return 0;
        }
        // The error code comes from the first socket that did not open, checked in the order
        // control, RTP, RTCP.
        code = m_control.IsOpen() ? (m_rtp.IsOpen() ? m_rtcp.LastError() : m_rtp.LastError()) : m_control.LastError();
    }
    LogSocketError(code, kTextSocketFailed, "CRtspSession::Create", __LINE__);
    // Without m_lock: closing takes the exchange lock first.
    Close();
    return -1;
}

// Returns 1 only when both timeouts are set, 0 when either fails or the control socket is closed.
int CRtspSession::SetTimeouts()
{
    kplat::LockGuard guard(m_lock);
    if (!m_control.IsOpen())
        return 0;
    return m_control.SetSendTimeout(kRtspTimeoutMs) && m_control.SetRecvTimeout(kRtspTimeoutMs) ? 1 : 0;
}

void CRtspSession::CloseMedia()
{
    kplat::LockGuard guard(m_lock);
    m_rtp.Close();
    m_rtcp.Close();
}

void CRtspSession::CloseControl()
{
    // The exchange lock comes before m_lock, the same order StartSteps uses, so the two never wait
    // on each other in a cycle.
    std::lock_guard<std::mutex> exchange(m_exchange);
    kplat::LockGuard guard(m_lock);
    m_control.Close();
    // Clearing m_setUp makes a later TearDownTCP send nothing on the closed connection.
    m_setUp = false;
    m_pendingBegin = m_pendingEnd = 0;
    m_parser.Reset();
}

void CRtspSession::Close()
{
    // Media sockets go first, then the control connection with its buffers.
    CloseMedia();
    CloseControl();
}

void CRtspSession::Abort()
{
    // The flag is set before the lock is taken; Create, StartSteps and TearDownTCP check it and
    // stop.
    m_aborted = true;
    kplat::LockGuard guard(m_lock);
    m_control.Abort();
    m_rtp.Abort();
    m_rtcp.Abort();
}

// Must be called before a new Create or Start after Abort, since both refuse while the flag is
// set.
void CRtspSession::ClearAbort() { m_aborted = false; }

// Copied under m_lock because StartSteps writes m_sessionId under the same lock.
std::string CRtspSession::SessionId()
{
    kplat::LockGuard guard(m_lock);
    return m_sessionId;
}

std::string CRtspSession::ComputeDigestResponse(const char* method, const char* uri) const
{
    // Copied through a 256-byte buffer, so any result longer than 255 characters is cut.
    char response[256];
    std::snprintf(response, sizeof response, "%s",
                  DigestResponse(m_target.user, m_target.password, m_realm, m_nonce, method, uri).c_str());
    return response;
}

std::string CRtspSession::AuthorizationLine(const char* method) const
{
    // Both the header and the digest use m_url as uri, for every method that calls this.
    return Format("Authorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", response=\"%s\"\r\n",
                  m_target.user.c_str(), m_realm.c_str(), m_nonce.c_str(), m_url,
                  ComputeDigestResponse(method, m_url).c_str());
}

bool CRtspSession::SendRequest(const std::string& text)
{
    int sent;
    {
        // The next CSeq is taken once the request has gone: a TEARDOWN
        // written under this lock on another thread follows with the next one.
        kplat::LockGuard guard(m_sendLock);
        sent = m_control.SendAll(text.data(), static_cast<int>(text.size())) ? static_cast<int>(text.size()) : -1;
        // m_cseq goes up even when the send failed.
        ++m_cseq;
    }
    if (sent < 0) {
        // SendData only logs the error and passes the value through.
        SendData(sent);
        return false;
    }
    return true;
}

// Raw bytes written under the send lock, so they never land inside a request; returns length or
// -1.
int CRtspSession::SendControl(const void* data, int length)
{
    kplat::LockGuard guard(m_sendLock);
    return m_control.SendAll(data, length) ? length : -1;
}

int CRtspSession::SendData(int result)
{
    LogSocketError(m_control.LastError(), kTextSendFailed, "CRtspSession::SendData", __LINE__);
    return result;
}

// Appends the bytes of one receive to m_pending and returns false, after logging, on timeout or
// error.
bool CRtspSession::ReceiveMore(const char* operation, int line)
{
    // With nothing unread the buffer rewinds to its start.
    if (m_pendingBegin == m_pendingEnd) {
        m_pendingBegin = m_pendingEnd = 0;
    } else if (m_pendingEnd == m_pending.size()) {
        std::memmove(m_pending.data(), m_pending.data() + m_pendingBegin, m_pendingEnd - m_pendingBegin);
        m_pendingEnd -= m_pendingBegin;
        m_pendingBegin = 0;
    }
    // Waits at most kRtspTimeoutMs for data before reading into the free tail.
    kplat::IoStatus status = m_control.WaitReadable(kRtspTimeoutMs);
    int received = 0;
    if (status == kplat::IoStatus::Ok)
        status = m_control.Recv(m_pending.data() + m_pendingEnd, static_cast<int>(m_pending.size() - m_pendingEnd),
                                &received);
    if (status != kplat::IoStatus::Ok) {
        LogSocketError(m_control.LastError(), kTextRecvFailed, operation, line);
        return false;
    }
    m_pendingEnd += static_cast<size_t>(received);
    return true;
}

// Returns one whole reply from m_pending, receiving more as needed; bytes after the reply stay for
// the next read.
CRtspSession::Reply CRtspSession::ReadReply(std::string* text, bool allowInterleaved)
{
    for (;;) {
        const char* data = reinterpret_cast<const char*>(m_pending.data() + m_pendingBegin);
        size_t available = m_pendingEnd - m_pendingBegin;
        // With allowInterleaved, a "$" at the front is media arriving before or instead of a
        // reply; it is left unread.
        if (allowInterleaved && available > 0 && data[0] == '$')
            return Reply::Interleaved;
        int end = FindReplyEnd(data, available, kMaxRtspReply);
        if (end > 0) {
            text->assign(data, static_cast<size_t>(end));
            m_pendingBegin += static_cast<size_t>(end);
            return Reply::Text;
        }
        // A reply that cannot fit in kMaxRtspReply bytes ends the read as Failed.
        if (end < 0) {
            LogLine(__LINE__, "_ERROR");
            return Reply::Failed;
        }
        // The "CRtspSession::Start" label is logged for every caller of ReadReply.
        if (!ReceiveMore("CRtspSession::Start", __LINE__))
            return Reply::Failed;
    }
}

bool CRtspSession::Connect(const std::string& address)
{
    // Connects with a kRtspTimeoutMs limit; the port is narrowed to 16 bits.
    if (m_control.Connect(address.c_str(), static_cast<uint16_t>(m_target.port), kRtspTimeoutMs))
        return true;
    LogSocketError(m_control.LastError(), kTextConnectFailed, "CRtspSession::Start", __LINE__);
    return false;
}

bool CRtspSession::BindMediaPorts()
{
    // Timeout and receive buffer are set before binding; if either fails, no port is bound.
    if (!m_rtp.SetRecvTimeout(kRtspTimeoutMs) || !m_rtp.SetRecvBuffer(kRtpReceiveBuffer))
        return false;
    // Even RTP ports from 1600 upward, the RTCP port above; both loops end
    // at the top of the port range.
    uint32_t port = kFirstMediaPort;
    // Tries 1600, 1602, 1604 and so on up to 65534 until a bind succeeds.
    while (port <= 65534 && !m_rtp.Bind(nullptr, static_cast<uint16_t>(port)))
        port += 2;
    if (port > 65534) {
        LogSocketError(m_rtp.LastError(), kTextBindFailed, "CRtspSession::Start", __LINE__);
        return false;
    }
    m_clientRtpPort = static_cast<uint16_t>(port);
    // RTCP starts at RTP + 1 and also steps by two: if 1601 is taken it tries 1603, not next to
    // RTP.
    uint32_t rtcpPort = port + 1;
    while (rtcpPort <= 65535 && !m_rtcp.Bind(nullptr, static_cast<uint16_t>(rtcpPort)))
        rtcpPort += 2;
    if (rtcpPort > 65535) {
        LogSocketError(m_rtcp.LastError(), kTextBindFailed, "CRtspSession::Start", __LINE__);
        return false;
    }
    m_clientRtcpPort = static_cast<uint16_t>(rtcpPort);
    return true;
}

void CRtspSession::SendHolePunch(const std::string& reply)
{
    // Without server_port in the SETUP reply, the reply is printed and nothing is sent.
    if (!ParseServerPorts(reply, &m_serverRtpPort, &m_serverRtcpPort)) {
        CSDKLog::GetInstance()->Print("%s\n", reply.c_str());
        return;
    }
    // Sends 16 zero bytes from each client socket to the matching server port on the target host;
    // failures are only logged and the start goes on.
    static const uint8_t kZeros[16] = {};
    if (m_rtp.SendTo(kZeros, sizeof kZeros, m_target.ip.c_str(), m_serverRtpPort) < 0)
        LogSocketError(m_rtp.LastError(), kTextSendToFailed, "CRtspSession::Start", __LINE__);
    if (m_rtcp.SendTo(kZeros, sizeof kZeros, m_target.ip.c_str(), m_serverRtcpPort) < 0)
        LogSocketError(m_rtcp.LastError(), kTextSendToFailed, "CRtspSession::Start", __LINE__);
}

// Returns 1 when PLAY succeeded; 0, or -1 for an authenticated DESCRIBE not answered 200 OK, is
// logged with the control socket's error.
int CRtspSession::Start()
{
    int result = StartSteps();
    if (result != 1)
        LogSocketError(m_control.LastError(), kTextConnectFailed, "CRtspSession::Start", __LINE__);
    return result;
}

int CRtspSession::StartSteps()
{
    // Held for the whole start, so KeepAlive skips its turn and TearDown waits until the start is
    // over.
    std::lock_guard<std::mutex> exchange(m_exchange);
    {
        // TEARDOWN from another thread reads these under the lock.
        kplat::LockGuard guard(m_lock);
        m_setUp = false;
        // CSeq restarts at 1 with each start: OPTIONS gets 1 and DESCRIBE 2.
        m_cseq = 1;
        m_authorise = false;
        m_serverRtpPort = m_serverRtcpPort = 0;
        // The URL path is "/h264" for every payload type; snprintf cuts it to the size of m_url.
        std::snprintf(m_url, sizeof m_url, "rtsp://%s:%d/h264", m_target.ip.c_str(), m_target.port);
    }
    if (m_aborted.load() || !SetTimeouts())
        return 0;
    std::string address;
    if (!Resolve(&address) || !Connect(address))
        return 0;
    LogLine(__LINE__, "connected");

    std::string reply;
    // The CSeq is read when the text is formatted, and SendRequest raises it after sending.
    if (!SendRequest(Format("OPTIONS %s RTSP/1.0\r\nCSeq: %d\r\n%s", m_url, m_cseq.load(), kUserAgentEnd)) ||
        ReadReply(&reply) != Reply::Text)
        return 0;
    LogLine(__LINE__, "OPTIONS");

    const std::string describe = Format("DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\n%s", m_url,
                                        m_cseq.load(), kUserAgentEnd);
    if (!SendRequest(describe) || ReadReply(&reply) != Reply::Text)
        return 0;
    // Timeouts set again after DESCRIBE; the result is not checked.
    SetTimeouts();
    if (Contains(reply, "401 Unauthorized")) {
        std::string realm, nonce;
        // Any 401 sets m_authorise; realm and nonce are replaced only when a Digest challenge was
        // found.
        Challenge challenge = ParseChallenge(reply, &realm, &nonce);
        {
            kplat::LockGuard guard(m_lock);
            m_authorise = true;
            if (challenge == Challenge::Digest) {
                m_realm = realm;
                m_nonce = nonce;
            }
        }
        std::string text;
        switch (challenge) {
        case Challenge::NoHeader:
        case Challenge::NoNonce:
            LogLine(__LINE__, "_ERROR");
            return 0;
        case Challenge::NotDigest:
            // Asked again as it was; the credentials of an earlier challenge
            // (none before the first) go with the later requests.
            text = describe;
            break;
        case Challenge::Digest:
            // A new request with the next CSeq, carrying the Digest response for DESCRIBE.
            text = Format("DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\n", m_url, m_cseq.load()) +
                   AuthorizationLine("DESCRIBE") + kUserAgentEnd;
            break;
        }
        if (!SendRequest(text) || ReadReply(&reply) != Reply::Text)
            return 0;
        // Refusal after the second DESCRIBE returns -1, where the other failures return 0.
        if (!Contains(reply, "200 OK")) {
            LogLine(__LINE__, "_ERROR");
            return -1;
        }
    } else if (!Contains(reply, "200 OK")) {
        LogLine(__LINE__, "_ERROR");
        return 0;
    }
    LogLine(__LINE__, "DESCRIBE");

    // The whole reply, headers included, is parsed; ParseSdp finds its fields by substring.
    m_sdp = ParseSdp(reply.data(), reply.size());
    // Bad config digits are logged only; the start goes on with them read as zero.
    if (m_sdp.badConfigDigits > 0)
        LogLine(__LINE__, "_ERROR");

    bool udp = m_target.transport == kTransportUdp;
    // Ports are bound before SETUP because the request must name them.
    if (udp && !BindMediaPorts())
        return 0;

    // SETUP addresses the track as m_url plus "/track1".
    std::string setup = Format("SETUP %s/track1 %s\r\nCSeq: %d\r\n", m_url, "RTSP/1.0", m_cseq.load());
    if (udp)
        setup += Format("Transport: RTP/AVP/UDP;unicast;client_port=%d-%d\r\n", m_clientRtpPort, m_clientRtcpPort);
    else
        setup += "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
    // After any 401, every later request carries credentials computed from the stored realm and
    // nonce.
    if (m_authorise)
        setup += AuthorizationLine("SETUP");
    setup += kUserAgentEnd;
    if (!SendRequest(setup) || ReadReply(&reply) != Reply::Text)
        return 0;
    if (!Contains(reply, "200 OK")) {
        LogLine(__LINE__, "_ERROR");
        return 0;
    }
    {
        // A stop that came first has found no session to tear down: the
        // start ends here (the aborted connection could not play anyway).
        kplat::LockGuard guard(m_lock);
        if (m_aborted.load())
            return 0;
        // Zeroed first so the copied bytes are followed by zeros rather than the end of an earlier
        // id.
        std::memset(m_sessionId, 0, sizeof m_sessionId);
        std::string id = ExtractSessionId(reply);
        std::memcpy(m_sessionId, id.data(), id.size());
        // From here on TearDownTCP sends a TEARDOWN for this session.
        m_setUp = true;
    }
    LogLine(__LINE__, "SETUP");
    if (udp)
        SendHolePunch(reply);

    std::string play = Format("PLAY %s %s\r\nCSeq: %d\r\nSession: %s\r\n", m_url, "RTSP/1.0", m_cseq.load(),
                              SessionId().c_str());
    if (m_authorise)
        play += AuthorizationLine("PLAY");
    play += "Rang: npt=0.000-\r\n";
    play += kUserAgentEnd;
    if (!SendRequest(play))
        return 0;
    // Interleaved media in place of the reply counts as playing; its bytes stay in m_pending for
    // RecvMediaTCP.
    Reply played = ReadReply(&reply, true);
    if (played == Reply::Interleaved || (played == Reply::Text && Contains(reply, "200 OK"))) {
        LogLine(__LINE__, "PLAY");
        return 1;
    }
    LogLine(__LINE__, "_ERROR");
    return 0;
}

// Fills exactly count bytes from m_pending, receiving more as needed; on failure returns -1, and
// bytes already copied stay consumed.
int CRtspSession::RecvFull(uint8_t* buffer, int count)
{
    int copied = 0;
    while (copied < count) {
        size_t available = m_pendingEnd - m_pendingBegin;
        if (available == 0) {
            if (!ReceiveMore("CRtspSession::RecvFull", __LINE__))
                return -1;
            continue;
        }
        // Takes the smaller of what is buffered and what is still wanted.
        size_t take = available < static_cast<size_t>(count - copied) ? available : static_cast<size_t>(count - copied);
        std::memcpy(buffer + copied, m_pending.data() + m_pendingBegin, take);
        m_pendingBegin += take;
        copied += static_cast<int>(take);
    }
    return count;
}

// Feeds buffered bytes to m_parser, which returns how many it used, until it completes an item;
// *length is 0 unless that item has a payload.
int CRtspSession::RecvMediaTCP(uint8_t* buffer, int* length)
{
    *length = 0;
    for (;;) {
        if (m_pendingBegin < m_pendingEnd) {
            InterleavedParser::Item item;
            m_pendingBegin += m_parser.Feed(m_pending.data() + m_pendingBegin, m_pendingEnd - m_pendingBegin, &item);
            // Kind None means the parser needs more bytes; the loop goes on and receives once
            // m_pending is empty.
            if (item.kind != InterleavedParser::Kind::None) {
                if (item.data && item.length > 0) {
                    std::memcpy(buffer, item.data, static_cast<size_t>(item.length));
                    *length = item.length;
                }
                // The caller's return value comes from the parser's code for the item.
                return InterleavedParser::ResultCode(item);
            }
            continue;
        }
        if (!ReceiveMore("CRtspSession::RecvMediaTCP", __LINE__)) {
            // The time of day is printed with each receive failure.
            LogTimeOfDay();
            return -1;
        }
    }
}

int CRtspSession::RecvVideo(uint8_t* buffer, bool* timedOut)
{
    int received = 0;
    // Reads one datagram of up to kMaxDatagram bytes from the RTP socket; the sender goes into
    // m_peerIp and m_peerPort.
    kplat::IoStatus status = m_rtp.RecvFrom(buffer, kMaxDatagram, &received, &m_peerIp, &m_peerPort);
    if (timedOut)
        *timedOut = status == kplat::IoStatus::Timeout;
    if (status != kplat::IoStatus::Ok) {
        LogSocketError(m_rtp.LastError(), kTextRecvFromFailed, "CRtspSession::RecvVideo", __LINE__);
        // Returns 0 on timeout and -1 on other errors; both are logged.
        return status == kplat::IoStatus::Timeout ? 0 : -1;
    }
    return received;
}

int CRtspSession::KeepAlive()
{
    // Called from another thread than the session's: while the session
    // starts, tears down or closes, its control connection is not ours to
    // read, and that exchange shows the camera the client is there.
    std::unique_lock<std::mutex> exchange(m_exchange, std::try_to_lock);
    // While another exchange holds the connection, this round is skipped and 0 returned.
    if (!exchange.owns_lock())
        return 0;
    // The request ends with a bare blank line, with no User-Agent and no credentials.
    std::string text = Format("OPTIONS %s %s\r\nCSeq: %d\r\nSession: %s\r\n\r\n", m_url, "RTSP/1.0", m_cseq.load(),
                              SessionId().c_str());
    std::string reply;
    // A failed reply read is only logged; the result is 0 in every case.
    if (SendRequest(text) && ReadReply(&reply) != Reply::Text)
        LogLine(__LINE__, "CRtspSession::KeepAlive");
    return 0;
}

// Sends TEARDOWN without awaiting the reply; returns 1 when sent, 0 when not set up, closed,
// aborted or the send failed.
int CRtspSession::TearDownTCP()
{
    kplat::LockGuard guard(m_lock);
    if (!m_setUp)
        return 0;
    // m_setUp is cleared before sending, so a second call finds no session and sends nothing.
    m_setUp = false;
    if (!m_control.IsOpen() || m_aborted.load()) {
        LogLine(__LINE__, "error");
        return 0;
    }
    // Timeouts set again before sending; the results are not checked.
    m_control.SetSendTimeout(kRtspTimeoutMs);
    m_control.SetRecvTimeout(kRtspTimeoutMs);
    // Written and sent under the send lock: a request of the source thread
    // on its way has its CSeq, this one the next.
    kplat::LockGuard send(m_sendLock);
    std::string text =
        Format("TEARDOWN %s %s\r\nCSeq: %d\r\nSession: %s\r\n", m_url, "RTSP/1.0", m_cseq.load(), m_sessionId);
    // With credentials the request ends with the Authorization line and User-Agent; otherwise a
    // bare blank line ends it.
    if (m_authorise)
        text += AuthorizationLine("TEARDOWN") + kUserAgentEnd;
    else
        text += "\r\n";
    return SendRequest(text) ? 1 : 0;
}

// TEARDOWN is sent and the sockets aborted at once, without waiting for a reply; returns whether
// the TEARDOWN went out.
int CRtspSession::TearDownAndAbort()
{
    kplat::LockGuard guard(m_lock);
    const int sent = TearDownTCP();
    Abort();
    return sent;
}

int CRtspSession::TearDown()
{
    DebugOutput("CRtspSession::TearDown\n");
    // Keeps the teardown exchange apart from a start or keep-alive on the same connection.
    std::lock_guard<std::mutex> exchange(m_exchange);
    int result = 0;
    // TearDownTCP sends under the lock; the reply is awaited without it, so
    // that Abort from a stopping thread ends the wait at once.
    if (TearDownTCP() == 1) {
        std::string reply;
        // 1 only when the TEARDOWN reply reads as text and contains "200 OK".
        result = ReadReply(&reply) == Reply::Text && Contains(reply, "200 OK") ? 1 : 0;
    }
    DebugOutput("CRtspSession::TearDown return\n");
    return result;
}

} // namespace jxlpr
