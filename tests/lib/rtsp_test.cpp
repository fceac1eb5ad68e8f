// The RTSP client session: the MD5 and digest computations, the reply and
// SDP parsers, and whole sessions against a scripted camera on loopback whose
// requests are checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "MessageLog.h"
#include "TestSupport.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "session/NetAVPlayer.h"
#include "video/AVSource.h"
#include "video/AVSourceUdp.h"
#include "video/BufferConduit.h"
#include "video/H264Depacketizer.h"
#include "video/Interleaved.h"
#include "video/Md5.h"
#include "video/RtspSession.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace jxlpr;

namespace {

// Initialised during static initialisation, so the platform's sockets are started before any test
// here opens one.
const bool kSocketsUp = kplat::SocketsStartup();

// ---- An MD5 that is not ours ------------------------------------------------------

#ifndef _WIN32
// OpenSSL's MD5, loaded at run time so the test program needs no link
// dependency for it.
using OpenSslMd5 = unsigned char* (*)(const unsigned char*, size_t, unsigned char*);

// Tries the versioned library name first, then the plain one. The library is never closed, which
// keeps the returned function pointer valid. Returns null when neither name loads or exports MD5.
OpenSslMd5 LoadOpenSslMd5()
{
    for (const char* name : {"libcrypto.so.3", "libcrypto.so"}) {
        if (void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))
            if (void* f = dlsym(lib, "MD5"))
                return reinterpret_cast<OpenSslMd5>(f);
    }
    return nullptr;
}
#endif

// The reference digest for expected Authorization values: OpenSSL natively;
// under Wine our own MD5, which RFC1321Vectors and DigestResponseTable check
// against digests computed elsewhere.
std::string ReferenceMd5Hex(const std::string& text)
{
#ifndef _WIN32
    // Static, so the library is looked up once per process. After a failed load, each call adds a
    // test failure and falls back to Md5Hex.
    static const OpenSslMd5 md5 = LoadOpenSslMd5();
    if (md5) {
        unsigned char digest[16];
        md5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
        // Lower-case hex, high nibble first: the byte 0x3c becomes "3c", so a digest is 32
        // characters.
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char b : digest) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        return hex;
    }
    ADD_FAILURE() << "OpenSSL's libcrypto could not be loaded";
#endif
    return Md5Hex(text);
}

// The digest response without qop: HA1 = MD5(user:realm:password), HA2 = MD5(method:uri), and
// response = MD5(HA1:nonce:HA2). It is wrapped in the header line with the exact field order,
// quoting and CRLF that the client must send.
std::string ExpectedAuthorization(const std::string& user, const std::string& password, const std::string& realm,
                                  const std::string& nonce, const std::string& method, const std::string& uri)
{
    std::string ha1 = ReferenceMd5Hex(user + ":" + realm + ":" + password);
    std::string ha2 = ReferenceMd5Hex(method + ":" + uri);
    std::string response = ReferenceMd5Hex(ha1 + ":" + nonce + ":" + ha2);
    return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
           "\", uri=\"" + uri + "\", response=\"" + response + "\"\r\n";
}

// ---- A scripted camera --------------------------------------------------------------

constexpr uint32_t kPeerTimeoutMs = 10000;

// One accepted connection of the scripted camera. Requests are appended to the peer's shared log
// under the peer's lock. Bytes received past a request's blank line stay in m_received for the
// next ReadRequest or ReadExact.
class PeerConnection {
public:
    PeerConnection(kplat::Socket socket, std::vector<std::string>* log, std::mutex* lock)
        : m_socket(std::move(socket)), m_log(log), m_lock(lock)
    {
    }

    // Reads one request up to its blank line and records it. The bytes are
    // taken as they arrive, not one receive per byte: a peer that reads a
    // long request byte by byte can take longer than the client waits for
    // its reply on a busy machine.
    bool ReadRequest(std::string* request = nullptr)
    {
        size_t end;
        // Each pass waits up to kPeerTimeoutMs. A time-out, an abort or the client's close returns
        // false and keeps whatever arrived.
        while ((end = m_received.find("\r\n\r\n")) == std::string::npos) {
            char buffer[1024];
            int n = 0;
            if (m_socket.WaitReadable(kPeerTimeoutMs) != kplat::IoStatus::Ok ||
                m_socket.Recv(buffer, sizeof buffer, &n) != kplat::IoStatus::Ok)
                return false;
            m_received.append(buffer, static_cast<size_t>(n));
        }
        // The request keeps its blank line, as the expected strings do. Anything after it, such as
        // the start of the next request, stays for later.
        const std::string text = m_received.substr(0, end + 4);
        m_received.erase(0, end + 4);
        // The test thread reads the log through Requests() while the script runs.
        std::lock_guard<std::mutex> guard(*m_lock);
        m_log->push_back(text);
        if (request)
            *request = text;
        return true;
    }

    // Exactly length bytes after the requests read so far.
    bool ReadExact(char* buffer, size_t length)
    {
        // Bytes already received are served first: with 1 byte kept and a length of 4, that byte
        // is copied and RecvExact waits for the other 3.
        const size_t kept = std::min(length, m_received.size());
        std::memcpy(buffer, m_received.data(), kept);
        m_received.erase(0, kept);
        return kept == length || m_socket.RecvExact(buffer + kept, static_cast<int>(length - kept), kPeerTimeoutMs) ==
                                     kplat::IoStatus::Ok;
    }

    // The send result is ignored; if the client has gone, the script's next read fails instead.
    void Send(const std::string& bytes) { m_socket.SendAll(bytes.data(), static_cast<int>(bytes.size())); }

    // Sends in pieces with a pause after each, so the client sees them in
    // separate receives.
    void SendInPieces(const std::string& bytes, size_t piece)
    {
        // A 10-byte reply in pieces of 3 goes out as 3, 3, 3 and 1 bytes.
        for (size_t pos = 0; pos < bytes.size(); pos += piece) {
            Send(bytes.substr(pos, piece));
            kplat::SleepMs(1);
        }
    }

    // Waits until the client closes the connection (or the peer is stopped).
    void WaitClose()
    {
        // Received bytes are discarded. The loop ends on close, error, abort or kPeerTimeoutMs of
        // silence.
        char scratch[512];
        int n = 0;
        while (m_socket.WaitReadable(kPeerTimeoutMs) == kplat::IoStatus::Ok &&
               m_socket.Recv(scratch, sizeof scratch, &n) == kplat::IoStatus::Ok) {
        }
    }

    // Lets the peer close or abort the socket, and lets tests read its handle.
    kplat::Socket& Socket() { return m_socket; }

private:
    kplat::Socket m_socket;
    std::string m_received; // bytes received and not yet taken as a request
    // The owning peer's request log and its lock.
    std::vector<std::string>* m_log;
    std::mutex* m_lock;
};

using PeerScript = std::function<void(PeerConnection&)>;

// Listens on 127.0.0.1 at an ephemeral port and runs the script on each of
// the first `connections` connections, one after the other.
class RtspPeer {
public:
    // Port 0 lets the system choose, and Port() reports the result. The thread accepts the
    // connections one at a time, each waiting at most kPeerTimeoutMs. It ends early on a stop or a
    // failed accept.
    explicit RtspPeer(PeerScript script, int connections = 1)
    {
        EXPECT_TRUE(m_listener.OpenTcp() && m_listener.Bind("127.0.0.1", 0) && m_listener.Listen(2));
        m_port = m_listener.LocalPort();
        m_thread = std::thread([this, script, connections] {
            for (int i = 0; i < connections; ++i) {
                kplat::Socket client;
                if (m_stop.load() || m_listener.Accept(&client, kPeerTimeoutMs) != kplat::IoStatus::Ok)
                    return;
                {
                    // Set under the lock because Stop aborts the current connection from another
                    // thread.
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_connection = std::make_unique<PeerConnection>(std::move(client), &m_requests, &m_lock);
                }
                // The script runs without the lock, so Stop can abort its socket while it blocks.
                script(*m_connection);
                std::lock_guard<std::mutex> guard(m_lock);
                // Counted only after the close. A script that calls Finished() therefore sees the
                // number of connections before its own: 0 on the first, 1 on the second.
                m_connection->Socket().Close();
                ++m_finished;
            }
        });
    }

    ~RtspPeer() { Stop(); }

    // The stop flag goes up first, so the thread accepts nothing more. Aborting the listener and
    // the current socket then releases an Accept or a script blocked in a receive, and only after
    // that is the thread joined.
    void Stop()
    {
        m_stop = true;
        m_listener.Abort();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_connection)
                m_connection->Socket().Abort();
        }
        Join();
    }

    // Waits for the script to end.
    void Join()
    {
        // Joins without aborting, so it waits for the script to finish, for example for WaitClose
        // to see the client close.
        if (m_thread.joinable())
            m_thread.join();
    }

    uint16_t Port() const { return m_port; }
    // The number of connections whose script has returned and whose socket has been closed.
    int Finished() const { return m_finished.load(); }

    std::vector<std::string> Requests()
    {
        // A copy taken under the lock while the script may still be appending.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    kplat::Socket m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_finished{0};
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::unique_ptr<PeerConnection> m_connection;
    std::thread m_thread;
};

// Answers each request with the next reply, each sent in pieces of the
// given size (0: whole); then waits for the client to close, or hangs up.
PeerScript AnswerInTurn(std::vector<std::string> replies, size_t piece = 0, bool hangUp = false)
{
    // Replies are used one per request. When the client stops sending, the script returns and the
    // connection is closed. After the last reply it waits for the client's close, unless hangUp is
    // set, in which case returning closes the connection at once.
    return [replies, piece, hangUp](PeerConnection& c) {
        for (const std::string& reply : replies) {
            if (!c.ReadRequest())
                return;
            if (piece == 0)
                c.Send(reply);
            else
                c.SendInPieces(reply, piece);
        }
        if (!hangUp)
            c.WaitClose();
    };
}

// A target on loopback; the transport defaults to interleaved TCP.
RtspTarget Target(uint16_t port, const char* user = "admin", const char* password = "admin",
                  uint8_t transport = kTransportTcp)
{
    RtspTarget t;
    t.ip = "127.0.0.1";
    t.port = port;
    t.user = user;
    t.password = password;
    t.transport = transport;
    return t;
}

std::string WithLength(const std::string& head, const std::string& body)
{
    // kSdpBody, for example, gets its own length in bytes as Content-Length.
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The session must read payload type 96 and picture information of height 1080 and width 1920 from
// this, as ScenarioTable checks.
const char kSdpBody[] = "v=0\r\n"
                        "o=- 1 1 IN IP4 127.0.0.1\r\n"
                        "s=H.264 Video\r\n"
                        "m=video 0 RTP/AVP 96\r\n"
                        "a=rtpmap:96 H264/90000\r\n"
                        "a=control:trackID=1\r\n"
                        "a=iminfo:1080&1920&25&0\r\n";

// Each reply builder takes the CSeq of the request it answers; the client numbers its requests
// from 1 for OPTIONS upwards.
std::string OptionsOk(int cseq)
{
    return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n";
}
std::string DescribeOk(int cseq)
{
    return WithLength("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\nContent-Type: application/sdp\r\n",
                      kSdpBody);
}
std::string SetupOk(int cseq)
{
    // The session ID 12345678 carries a ;timeout=60 suffix, which SessionId() leaves out.
    return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) +
           "\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 12345678;timeout=60\r\n\r\n";
}
// SETUP of the UDP transport, with the camera's RTP and RTCP ports.
std::string UdpSetupOk(int cseq, uint16_t rtpPort, uint16_t rtcpPort)
{
    // server_port carries the camera's two ports, which the session reports as ServerRtpPort and
    // ServerRtcpPort.
    return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) +
           "\r\nTransport: RTP/AVP/UDP;unicast;client_port=0-0;server_port=" + std::to_string(rtpPort) + "-" +
           std::to_string(rtcpPort) + "\r\nSession: 12345678\r\n\r\n";
}
std::string PlainOk(int cseq) { return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n"; }
// A reply with any status line and only a CSeq, such as Status(2, "404 Not Found").
std::string Status(int cseq, const char* status)
{
    return std::string("RTSP/1.0 ") + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n";
}

// The realm and nonce of every Digest challenge here; Expand uses them again to build the expected
// Authorization lines.
const char kRealm[] = "IP Camera(21388)";
const char kNonce[] = "8d8ac3a1c3b7b4f8c1e0";

std::string DigestChallenge(int cseq)
{
    // The stale parameter is there to be skipped: ParseChallenge still yields kRealm and kNonce
    // from this reply.
    return "RTSP/1.0 401 Unauthorized\r\nCSeq: " + std::to_string(cseq) +
           "\r\nWWW-Authenticate: Digest realm=\"" + kRealm + "\", nonce=\"" + kNonce + "\", stale=\"FALSE\"\r\n\r\n";
}
std::string BasicChallenge(int cseq)
{
    return "RTSP/1.0 401 Unauthorized\r\nCSeq: " + std::to_string(cseq) +
           "\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n";
}

// Basic offered first, in a header of its own, then Digest.
std::string BasicThenDigestChallenge(int cseq)
{
    return "RTSP/1.0 401 Unauthorized\r\nCSeq: " + std::to_string(cseq) +
           "\r\nWWW-Authenticate: Basic realm=\"Basic area\"\r\nWWW-Authenticate: Digest realm=\"" + kRealm +
           "\", nonce=\"" + kNonce + "\"\r\n\r\n";
}

// Expected requests, written with {url}, {session} and {auth:METHOD} (the
// Authorization line for that method with the scenario's realm and nonce).
struct ExpectedRequests {
    // The realm and nonce for the {auth:...} lines. They are empty when the scenario has no Digest
    // challenge, yet Expand still builds the lines from them.
    std::string realm, nonce;
    std::vector<std::string> requests;
};

// Replaces every occurrence of each placeholder. The Authorization line for each method uses the
// base url as its uri, even for SETUP, whose request line adds /track1.
std::string Expand(std::string text, const std::string& url, const RtspTarget& target, const ExpectedRequests& e)
{
    auto replace = [&text](const std::string& key, const std::string& value) {
        for (size_t pos; (pos = text.find(key)) != std::string::npos;)
            text.replace(pos, key.size(), value);
    };
    for (const char* method : {"DESCRIBE", "SETUP", "PLAY", "TEARDOWN"})
        replace(std::string("{auth:") + method + "}",
                ExpectedAuthorization(target.user, target.password, e.realm, e.nonce, method, url));
    replace("{url}", url);
    replace("{session}", "12345678");
    return text;
}

// The first two requests of every scenario, sent without credentials.
const char kOptions[] = "OPTIONS {url} RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Client\r\n\r\n";
const char kDescribe2[] = "DESCRIBE {url} RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\nUser-Agent: Client\r\n\r\n";

// expectedStart is Start's result as the table uses it: 1 when playing, -1 when credentials were
// refused, 0 for any other failure.
struct Scenario {
    const char* name;
    std::vector<std::string> replies;
    size_t piece; // reply pieces in bytes, 0 for whole replies
    int expectedStart;
    ExpectedRequests expected;
    bool tearDown; // after a successful start: TEARDOWN with reply, answered 200
    bool hangUp = false; // the camera closes the connection after its last reply
};

std::vector<Scenario> Scenarios()
{
    // The fifth reply answers TEARDOWN.
    const std::vector<std::string> plainReplies = {OptionsOk(1), DescribeOk(2), SetupOk(3), PlainOk(4), PlainOk(5)};
    // Unauthorised requests. Here TEARDOWN has no User-Agent line, unlike the authorised
    // teardown6Auth.
    const ExpectedRequests plainRequests = {
        "",
        "",
        {kOptions, kDescribe2,
         "SETUP {url}/track1 RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
         "User-Agent: Client\r\n\r\n",
         "PLAY {url} RTSP/1.0\r\nCSeq: 4\r\nSession: {session}\r\nRang: npt=0.000-\r\nUser-Agent: Client\r\n\r\n",
         "TEARDOWN {url} RTSP/1.0\r\nCSeq: 5\r\nSession: {session}\r\n\r\n"}};
    // After a Digest challenge, DESCRIBE goes again with the next CSeq. From then on every request
    // carries an Authorization line computed for its own method, at the place each template shows.
    const std::string describe3Auth =
        "DESCRIBE {url} RTSP/1.0\r\nCSeq: 3\r\nAccept: application/sdp\r\n{auth:DESCRIBE}User-Agent: Client\r\n\r\n";
    const std::string setup4Auth = "SETUP {url}/track1 RTSP/1.0\r\nCSeq: 4\r\nTransport: RTP/AVP/TCP;unicast;"
                                   "interleaved=0-1\r\n{auth:SETUP}User-Agent: Client\r\n\r\n";
    const std::string play5Auth = "PLAY {url} RTSP/1.0\r\nCSeq: 5\r\nSession: {session}\r\n{auth:PLAY}"
                                  "Rang: npt=0.000-\r\nUser-Agent: Client\r\n\r\n";
    const std::string teardown6Auth =
        "TEARDOWN {url} RTSP/1.0\r\nCSeq: 6\r\nSession: {session}\r\n{auth:TEARDOWN}User-Agent: Client\r\n\r\n";

    // The piece rows check that replies split across receives lead to the same requests. With
    // another scheme, the repeated DESCRIBE keeps CSeq 2, so its answer is DescribeOk(2) and the
    // count goes on at 4.
    return {
        {"no authorisation", plainReplies, 0, 1, plainRequests, true},
        {"replies in 3-byte pieces", plainReplies, 3, 1, plainRequests, true},
        {"digest challenge",
         {OptionsOk(1), DigestChallenge(2), DescribeOk(3), SetupOk(4), PlainOk(5), PlainOk(6)},
         0,
         1,
         {kRealm, kNonce, {kOptions, kDescribe2, describe3Auth, setup4Auth, play5Auth, teardown6Auth}},
         true},
        {"digest challenge, replies in 7-byte pieces",
         {OptionsOk(1), DigestChallenge(2), DescribeOk(3), SetupOk(4), PlainOk(5), PlainOk(6)},
         7,
         1,
         {kRealm, kNonce, {kOptions, kDescribe2, describe3Auth, setup4Auth, play5Auth, teardown6Auth}},
         true},
        {"basic offered before digest",
         {OptionsOk(1), BasicThenDigestChallenge(2), DescribeOk(3), SetupOk(4), PlainOk(5), PlainOk(6)},
         0,
         1,
         {kRealm, kNonce, {kOptions, kDescribe2, describe3Auth, setup4Auth, play5Auth, teardown6Auth}},
         true},
        // Not Digest: the plain DESCRIBE goes again as it was (CSeq 2); the
        // later requests carry credentials without realm and nonce.
        {"challenge of another scheme",
         {OptionsOk(1), BasicChallenge(2), DescribeOk(2), SetupOk(4), PlainOk(5), PlainOk(6)},
         0,
         1,
         {"", "", {kOptions, kDescribe2, kDescribe2, setup4Auth, play5Auth, teardown6Auth}},
         true},
        {"challenge of another scheme, refused again",
         {OptionsOk(1), BasicChallenge(2), BasicChallenge(2)},
         0,
         -1,
         {"", "", {kOptions, kDescribe2, kDescribe2}},
         false},
        {"digest refused",
         {OptionsOk(1), DigestChallenge(2), DigestChallenge(3)},
         0,
         -1,
         {kRealm, kNonce, {kOptions, kDescribe2, describe3Auth}},
         false},
        {"401 without a challenge",
         {OptionsOk(1), Status(2, "401 Unauthorized")},
         0,
         0,
         {"", "", {kOptions, kDescribe2}},
         false},
        {"digest challenge without nonce",
         {OptionsOk(1), "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nWWW-Authenticate: Digest realm=\"x\"\r\n\r\n"},
         0,
         0,
         {"", "", {kOptions, kDescribe2}},
         false},
        {"DESCRIBE not found", {OptionsOk(1), Status(2, "404 Not Found")}, 0, 0, {"", "", {kOptions, kDescribe2}}, false},
        {"SETUP refused",
         {OptionsOk(1), DescribeOk(2), Status(3, "461 Unsupported Transport")},
         0,
         0,
         {"", "", {kOptions, kDescribe2, plainRequests.requests[2]}},
         false},
        {"PLAY refused",
         {OptionsOk(1), DescribeOk(2), SetupOk(3), Status(4, "455 Method Not Valid in This State")},
         0,
         0,
         {"", "", {kOptions, kDescribe2, plainRequests.requests[2], plainRequests.requests[3]}},
         false},
        // The DESCRIBE reply announces more body than arrives before the camera hangs up.
        {"reply cut short",
         {OptionsOk(1), "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 500\r\n\r\nv=0\r\n"},
         0,
         0,
         {"", "", {kOptions, kDescribe2}},
         false,
         true},
    };
}

// The lengths 55, 56 and 64 straddle the point where the padding and the 8-byte length no longer
// fit in the last 64-byte block.
TEST(Md5, RFC1321Vectors)
{
    // The test suite of RFC 1321 plus lengths around the padding boundary
    // (digests made with Python's hashlib).
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Hex(c.text), c.digest) << "length " << c.text.size();
        // The same digest when the text arrives in uneven pieces.
        for (size_t piece : {1u, 3u, 63u, 65u}) {
            Md5 md5;
            for (size_t pos = 0; pos < c.text.size(); pos += piece)
                md5.Update(c.text.data() + pos, std::min(piece, c.text.size() - pos));
            uint8_t digest[16];
            md5.Final(digest);
            char hex[33];
            for (int i = 0; i < 16; ++i)
                std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
            EXPECT_EQ(std::string(hex), c.digest) << "length " << c.text.size() << " in pieces of " << piece;
        }
    }
}

#ifndef _WIN32
// Lengths from 0 to 299 of pseudo-random text cover several block boundaries. The test fails
// instead of skipping when OpenSSL's library is missing.
TEST(Md5, AgreesWithOpenSsl)
{
    ASSERT_NE(LoadOpenSslMd5(), nullptr);
    uint32_t seed = 12345;
    for (int length = 0; length < 300; ++length) {
        std::string text;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The top byte of the generator's 32-bit state becomes the character.
            text += static_cast<char>(seed >> 24);
        }
        EXPECT_EQ(Md5Hex(text), ReferenceMd5Hex(text)) << "length " << length;
    }
}
#endif

TEST(RtspDigest, DigestResponseTable)
{
    // Responses made with Python's hashlib (RFC 2617 without qop).
    const struct {
        const char *user, *password, *realm, *nonce, *method, *uri, *response;
    } cases[] = {
        {"admin", "admin", "IP Camera(21388)", "8d8ac3a1c3b7b4f8c1e0", "DESCRIBE", "rtsp://192.168.1.100:8557/h264",
         "2631f2eb74c5a83f8b8a985fa02e56bb"},
        {"admin", "admin", "IP Camera(21388)", "8d8ac3a1c3b7b4f8c1e0", "SETUP", "rtsp://192.168.1.100:8557/h264",
         "05979015ea666dd8c03da698058c8bb4"},
        {"admin", "12345", "", "", "PLAY", "rtsp://10.0.0.2:8556/h264", "f926b882d1ae1449d924f78837416c0b"},
        {"user", "p:w\"x", "realm", "n0nce", "TEARDOWN", "rtsp://1.2.3.4:554/h264", "18349e61ca2ca9a64a7f03bdbd2145b0"},
        {"Mufasa", "Circle Of Life", "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET",
         "/dir/index.html", "670fd8c2df070c60b045671b8b24ff02"},
    };
    // The table also covers an empty realm and nonce, and a password containing a colon and a
    // quote, which is hashed as given.
    for (const auto& c : cases)
        EXPECT_EQ(DigestResponse(c.user, c.password, c.realm, c.nonce, c.method, c.uri), c.response) << c.method;
}

TEST(RtspParsers, ReplyEnd)
{
    const struct {
        const char* name;
        std::string data;
        int expected;
    } cases[] = {
        {"header incomplete", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n", 0},
        {"header complete, no body", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", 28},
        {"bytes after the reply are not part of it", "RTSP/1.0 200 OK\r\n\r\n$\x00\x00\x01x", 19},
        {"body incomplete", "RTSP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nv=0\r\n", 0},
        {"body complete", "RTSP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nv=0\r\nXYZ", 43},
        {"header name in any case, blanks before the value", "RTSP/1.0 200 OK\r\ncontent-LENGTH:   3\r\n\r\nabc", 43},
        {"Content-Base is not Content-Length", "RTSP/1.0 200 OK\r\nContent-Base: 12\r\n\r\n", 37},
        {"header longer than the limit", "RTSP/1.0 200 OK\r\nX: " + std::string(kMaxRtspReply, 'x'), -1},
        {"body beyond the limit", "RTSP/1.0 200 OK\r\nContent-Length: 9000\r\n\r\n", -1},
        {"absurd length", "RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", -1},
    };
    // FindReplyEnd returns the length of the first complete reply: its header up to the blank line
    // plus the Content-Length body. It returns 0 when more bytes are needed, and -1 when the reply
    // cannot fit in the limit or the length cannot be read. In "body complete", 38 header bytes
    // plus the 5-byte body give 43, and the trailing XYZ is left out.
    for (const auto& c : cases)
        EXPECT_EQ(FindReplyEnd(c.data.data(), c.data.size(), kMaxRtspReply), c.expected) << c.name;
}

TEST(RtspParsers, Challenge)
{
    const struct {
        const char* name;
        std::string reply;
        Challenge expected;
        const char *realm, *nonce;
    } cases[] = {
        {"digest", DigestChallenge(2), Challenge::Digest, kRealm, kNonce},
        {"nonce first",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest nonce=\"abc\", realm=\"r\"\r\n\r\n",
         Challenge::Digest, "r", "abc"},
        {"no blank after the header name", "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate:Digest realm=\"r\",nonce=\"n\"\r\n\r\n",
         Challenge::Digest, "r", "n"},
        {"long values are cut at 64",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"" + std::string(80, 'r') + "\", nonce=\"" +
             std::string(70, 'n') + "\"\r\n\r\n",
         Challenge::Digest, "", ""},
        {"basic header first, then digest", BasicThenDigestChallenge(2), Challenge::Digest, kRealm, kNonce},
        {"basic and digest in one header",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"b\", Digest realm=\"r\", nonce=\"n\"\r\n\r\n",
         Challenge::Digest, "r", "n"},
        {"digest header without nonce, a nonce in a later header",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\nWWW-Authenticate: Basic "
         "nonce=\"n\"\r\n\r\n",
         Challenge::NoNonce, "", ""},
        {"basic", BasicChallenge(2), Challenge::NotDigest, "", ""},
        {"Digest inside a basic realm is no scheme",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Digest cam\"\r\n\r\n", Challenge::NotDigest,
         "", ""},
        {"no header", Status(2, "401 Unauthorized"), Challenge::NoHeader, "", ""},
        {"no nonce", "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"x\"\r\n\r\n", Challenge::NoNonce, "",
         ""},
        // Header name, scheme and parameter names in any case.
        {"header name and scheme in lower case",
         "RTSP/1.0 401 Unauthorized\r\nwww-authenticate: digest realm=\"r\", nonce=\"n\"\r\n\r\n", Challenge::Digest, "r",
         "n"},
        {"header name and scheme in capitals",
         "RTSP/1.0 401 Unauthorized\r\nWWW-AUTHENTICATE: DIGEST Realm=\"r\", NONCE=\"n\"\r\n\r\n", Challenge::Digest, "r",
         "n"},
        {"lower-case basic header, then digest",
         "RTSP/1.0 401 Unauthorized\r\nwww-authenticate: Basic realm=\"b\"\r\nWww-Authenticate: Digest realm=\"r\", "
         "nonce=\"n\"\r\n\r\n",
         Challenge::Digest, "r", "n"},
        // Realm and nonce come only from the Digest challenge's own parameters.
        {"a basic challenge after digest lends it no nonce",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", Basic nonce=\"n\"\r\n\r\n",
         Challenge::NoNonce, "", ""},
        {"a basic challenge after digest lends it no realm",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest nonce=\"n\", Basic realm=\"b\"\r\n\r\n",
         Challenge::Digest, "", "n"},
        {"digest after a comma inside a quoted realm is no scheme",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam, Digest area\", nonce=\"n\"\r\n\r\n",
         Challenge::NotDigest, "", ""},
        {"a parameter whose name ends in nonce is not the nonce",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", cnonce=\"c\"\r\n\r\n", Challenge::NoNonce,
         "", ""},
        // Control characters in the value separate names; none may stop the
        // parser from moving on.
        {"control characters inside a scheme name",
         std::string("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: D\x1f") + '\0' + "est 0\", stale;\"FALSE\"\r\n\r\n",
         Challenge::NotDigest, "", ""},
        {"a control character between the scheme and its parameters",
         "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest\x01realm=\"r\",\x02nonce=\"n\"\r\n\r\n",
         Challenge::Digest, "r", "n"},
    };
    // ParseChallenge classifies the reply as Digest, NoNonce, NotDigest or NoHeader. Only Digest
    // writes realm and nonce, and then it writes both: the "lends it no realm" row gets an empty
    // realm, not the old one.
    for (const auto& c : cases) {
        // Seeded with known values so the checks can tell whether the parser wrote them.
        std::string realm = "old realm", nonce = "old nonce";
        EXPECT_EQ(ParseChallenge(c.reply, &realm, &nonce), c.expected) << c.name;
        // The long row's table entries are empty. Its cut values, 64 of each letter out of 80 and
        // 70, are checked here instead.
        if (c.expected == Challenge::Digest && std::string(c.name) == "long values are cut at 64") {
            EXPECT_EQ(realm, std::string(64, 'r'));
            EXPECT_EQ(nonce, std::string(64, 'n'));
        } else if (c.expected == Challenge::Digest) {
            EXPECT_EQ(realm, c.realm) << c.name;
            EXPECT_EQ(nonce, c.nonce) << c.name;
        } else {
            // A failed challenge leaves the earlier values alone.
            EXPECT_EQ(realm, "old realm") << c.name;
            EXPECT_EQ(nonce, "old nonce") << c.name;
        }
    }
}

TEST(RtspParsers, SessionIdAndServerPorts)
{
    const struct {
        std::string reply;
        const char* id;
    } ids[] = {
        {"RTSP/1.0 200 OK\r\nSession: 12345678\r\n\r\n", "12345678"},
        {"RTSP/1.0 200 OK\r\nSession: 12345678;timeout=60\r\n\r\n", "12345678"},
        {"RTSP/1.0 200 OK\r\nSession: " + std::string(40, '7') + "\r\n\r\n", "7777777777777777777777777777777"},
        {"RTSP/1.0 200 OK\r\nSession: abc def\r\n\r\n", "abc"},
        {"RTSP/1.0 200 OK\r\n\r\n", ""},
    };
    // The ID ends at a ';' or a blank and is cut to 31 characters: 40 sevens give 31. A reply with
    // no Session header gives an empty ID.
    for (const auto& c : ids)
        EXPECT_EQ(ExtractSessionId(c.reply), c.id) << c.reply;

    uint16_t rtp = 1, rtcp = 1;
    // Both ports come from server_port=a-b; a Transport line without it returns false.
    EXPECT_TRUE(ParseServerPorts("Transport: RTP/AVP/UDP;unicast;client_port=1600-1601;server_port=6970-6971\r\n", &rtp,
                                 &rtcp));
    EXPECT_EQ(rtp, 6970);
    EXPECT_EQ(rtcp, 6971);
    EXPECT_FALSE(ParseServerPorts("Transport: RTP/AVP/UDP;unicast;client_port=1600-1601\r\n", &rtp, &rtcp));
}

TEST(RtspParsers, SdpTable)
{
    // 600 hex digits would make 300 bytes of 0xAA; the parser keeps 256 of them.
    const std::string config256 = std::string("config=") + std::string(600, 'a') + "\r\n";
    const struct {
        const char* name;
        std::string sdp;
        uint16_t payload;
        bool pictureInfo;
        int height, width, frameRate;
        std::vector<uint8_t> config;
        int badDigits;
    } cases[] = {
        {"H.264 with picture information",
         "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=iminfo:1080&1920&25&0\r\n", 96, true, 1080, 1920,
         25, {}, 0},
        {"three numbers change nothing", "v=0\r\na=iminfo:1080&1920&25\r\n", 96, false, 0, 0, 0, {}, 0},
        {"iminfo must start a line", "a=iminfo:720&1280&30&0\r\n", 96, false, 0, 0, 0, {}, 0},
        {"JPEG by rtpmap", "m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n", 26, false, 0, 0, 0, {}, 0},
        {"JPEG by media line only", "v=0\r\nm=video 0 RTP/AVP 26\r\n", 26, false, 0, 0, 0, {}, 0},
        {"MP4V-ES on 96 is MPEG-4", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n", 97, false, 0, 0, 0, {}, 0},
        {"rtpmap 99 is MPEG-4",
         "m=video 0 RTP/AVP 99\r\na=rtpmap:99 MP4V-ES/90000\r\na=fmtp:99 profile-level-id=1;config=000001B0F5\r\n", 97,
         false, 0, 0, 0, {0x00, 0x00, 0x01, 0xB0, 0xF5}, 0},
        {"config digits in either case, ended by a parameter",
         "a=rtpmap:99 MP4V-ES/90000\r\na=fmtp:99 config=0aBc;profile-level-id=1\r\n", 97, false, 0, 0, 0, {0x0A, 0xBC},
         0},
        {"a non-digit adds 0 to its half", "a=rtpmap:99 x\r\na=fmtp:99 config=1G2x\r\n", 97, false, 0, 0, 0,
         {0x10, 0x20}, 2},
        {"a lone last digit is the high half", "a=rtpmap:99 x\r\na=fmtp:99 config=123\r\n", 97, false, 0, 0, 0,
         {0x12, 0x30}, 0},
        {"config is cut at 256 bytes", "a=rtpmap:99 x\r\n" + config256, 97, false, 0, 0, 0,
         std::vector<uint8_t>(256, 0xAA), 0},
        {"MPEG-4 without config", "a=rtpmap:99 MP4V-ES/90000\r\n", 97, false, 0, 0, 0, {}, 0},
        {"config of another payload is not read", "a=rtpmap:96 H264/90000\r\na=fmtp:96 config=0102\r\n", 96, false, 0, 0,
         0, {}, 0},
        {"JPEG wins over MPEG-4", "a=rtpmap:99 x\r\nm=video 0 RTP/AVP 26\r\n", 26, false, 0, 0, 0, {}, 0},
        {"no SDP at all", "", 96, false, 0, 0, 0, {}, 0},
    };
    // The payload type is 96 unless the SDP names JPEG (26), by rtpmap or media line, or MPEG-4
    // (97), by MP4V-ES or rtpmap 99; JPEG wins when both appear. Config digits come only from the
    // MPEG-4 payload's fmtp line. A non-hex digit adds 0 to its half and counts in
    // badConfigDigits, and a lone last digit becomes a high half. Picture information needs four
    // numbers and a line break before the iminfo line.
    for (const auto& c : cases) {
        SdpInfo info = ParseSdp(c.sdp.data(), c.sdp.size());
        EXPECT_EQ(info.payloadType, c.payload) << c.name;
        EXPECT_EQ(info.hasPictureInfo, c.pictureInfo) << c.name;
        if (c.pictureInfo) {
            EXPECT_EQ(info.height, c.height) << c.name;
            EXPECT_EQ(info.width, c.width) << c.name;
            EXPECT_EQ(info.frameRate, c.frameRate) << c.name;
        }
        EXPECT_EQ(std::vector<uint8_t>(info.decoderConfig, info.decoderConfig + info.decoderConfigLength), c.config)
            << c.name;
        EXPECT_EQ(info.badConfigDigits, c.badDigits) << c.name;
    }
}

TEST(RtspParsers, SdpRtpPayloadNumberIsTheVideoLinesFirstFormat)
{
    const struct {
        const char* sdp;
        int number;
    } cases[] = {
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n", 96},
        {"m=video 0 RTP/AVP 99 100\r\n", 99},
        {"m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 26\r\n", 26},
        {"a=rtpmap:96 H264/90000\r\n", -1},
        {"m=video 0 RTP/AVP x\r\n", -1},
        {"m=video 0 RTP/AVP 200\r\n", -1},
        {"m=video 0 RTP/SAVP 96\r\nm=audio 0 RTP/AVP 8\r\n", -1},
    };
    // rtpPayloadNumber is the first format on the first video line using RTP/AVP, so "99 100"
    // gives 99. It is -1 when there is no such line, when the format is not a number, or when it
    // is out of range as 200 is. A video line with RTP/SAVP does not count, and neither does the
    // audio line after it.
    for (const auto& c : cases)
        EXPECT_EQ(ParseSdp(c.sdp, std::strlen(c.sdp)).rtpPayloadNumber, c.number) << c.sdp;
}

// ---- Whole sessions -----------------------------------------------------------------------

TEST(RtspSession, ScenarioTable)
{
    // Each scenario gets its own camera, and SCOPED_TRACE tags every failure with the scenario's
    // name.
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        RtspPeer peer(AnswerInTurn(s.replies, s.piece, s.hangUp));
        RtspTarget target = Target(peer.Port());
        CRtspSession session(target);
        ASSERT_EQ(session.Create(), 0);
        EXPECT_EQ(session.Start(), s.expectedStart);
        if (s.expectedStart == 1) {
            // Values from SetupOk and kSdpBody.
            EXPECT_EQ(session.SessionId(), "12345678");
            EXPECT_EQ(session.Sdp().payloadType, 96);
            EXPECT_TRUE(session.Sdp().hasPictureInfo);
            EXPECT_EQ(session.Sdp().width, 1920);
            EXPECT_EQ(session.Sdp().height, 1080);
        }
        if (s.tearDown) {
            EXPECT_EQ(session.TearDown(), 1);
        }
        // Close comes before Join: the camera waits in WaitClose for the client's close, and the
        // request log is complete only after its script ends.
        session.Close();
        peer.Join();

        // The URL the session builds from the target: loopback address, the peer's port and the
        // path /h264. Every expected request is expanded with it.
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(peer.Port()) + "/h264";
        EXPECT_STREQ(session.Url(), url.c_str());
        std::vector<std::string> requests = peer.Requests();
        // The count is asserted first, so the loop compares only requests that exist.
        ASSERT_EQ(requests.size(), s.expected.requests.size());
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i], Expand(s.expected.requests[i], url, target, s.expected)) << "request " << i;
    }
}

TEST(RtspSession, DigestResponsesDifferPerMethod)
{
    // With a Digest challenge, DESCRIBE, SETUP and PLAY each carry a response, and the responses
    // differ because the method enters HA2.
    RtspPeer peer(AnswerInTurn({OptionsOk(1), DigestChallenge(2), DescribeOk(3), SetupOk(4), PlainOk(5)}));
    CRtspSession session(Target(peer.Port()));
    ASSERT_EQ(session.Create(), 0);
    ASSERT_EQ(session.Start(), 1);
    EXPECT_TRUE(session.Authorising());
    session.Close();
    peer.Join();
    std::vector<std::string> responses;
    for (const std::string& r : peer.Requests()) {
        size_t pos = r.find("response=\"");
        if (pos != std::string::npos)
            responses.push_back(r.substr(pos + 10, 32));
    }
    // Three responses: the retried DESCRIBE, SETUP and PLAY; the first DESCRIBE carried none.
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_NE(responses[0], responses[1]);
    EXPECT_NE(responses[1], responses[2]);
    EXPECT_NE(responses[0], responses[2]);
}

TEST(RtspSession, MediaSentWithThePlayReplyIsKept)
{
    // The camera's first interleaved packets travel in the same segment as
    // the PLAY reply, or even arrive in place of it.
    const std::string packet = std::string("$\x00\x00\x05", 4) + "hello";
    // Either way Start returns 1, and the packet's 5 bytes come back from RecvMediaTCP on channel
    // 0. Even when the packet stands in place of the PLAY reply, it is not lost.
    for (bool withReply : {true, false}) {
        SCOPED_TRACE(withReply ? "after the reply" : "in place of the reply");
        std::string play = withReply ? PlainOk(4) + packet : packet;
        RtspPeer peer(AnswerInTurn({OptionsOk(1), DescribeOk(2), SetupOk(3), play}));
        CRtspSession session(Target(peer.Port()));
        ASSERT_EQ(session.Create(), 0);
        ASSERT_EQ(session.Start(), 1);
        uint8_t buffer[kMaxInterleavedPayload];
        int length = 0;
        // RecvMediaTCP returns the channel, 0 here, and passes the payload length back through
        // length.
        EXPECT_EQ(session.RecvMediaTCP(buffer, &length), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)), "hello");
        session.Close();
    }
}

TEST(RtspSession, InterleavedStreamAfterPlay)
{
    // Items arrive in 5-byte pieces, mixed with an RTSP reply and broken
    // headers; the session hands them back one by one and finds every
    // valid item.
    const std::string big(kMaxInterleavedPayload, 'B');
    const std::string stream = std::string("$\x00\x00\x0A", 4) + "0123456789" +      // RTP
                               "RTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n" +                // stray reply
                               std::string("$\x07", 2) +                             // bad channel
                               std::string("$\x01\x00\x00", 4) +                     // bad length
                               std::string("$\x01\x00\x03", 4) + "rtc";               // RTCP
    // The largest payload the session accepts, with its size in the 2-byte length field, sent in
    // 1000-byte pieces.
    const std::string largest = std::string("$\x00\x20\x00", 4) + big;
    RtspPeer peer([&](PeerConnection& c) {
        for (const std::string& reply : {OptionsOk(1), DescribeOk(2), SetupOk(3), PlainOk(4)}) {
            if (!c.ReadRequest())
                return;
            c.Send(reply);
        }
        c.SendInPieces(stream, 5);
        c.SendInPieces(largest, 1000);
        // Then the camera hangs up.
    });
    CRtspSession session(Target(peer.Port()));
    ASSERT_EQ(session.Create(), 0);
    ASSERT_EQ(session.Start(), 1);
    // A valid item returns its channel: 0 for RTP, 1 for RTCP. A stray reply comes back whole as
    // kMediaText. After a bad header, the error code comes first with no data, and then the bytes
    // after the '$' come back as text: the "\x07" of the bad channel and the three bytes of the
    // bad length.
    const struct {
        int code;
        std::string data;
    } expected[] = {
        {0, "0123456789"},
        {kMediaText, "RTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n"},
        {kMediaBadChannel, ""},
        {kMediaText, "\x07"},
        {kMediaBadLength, ""},
        {kMediaText, std::string("\x01\x00\x00", 3)},
        {1, "rtc"},
        {0, big},
    };
    std::vector<uint8_t> buffer(kMaxInterleavedPayload);
    for (const auto& e : expected) {
        int length = -1;
        EXPECT_EQ(session.RecvMediaTCP(buffer.data(), &length), e.code);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length)), e.data);
    }
    int length = 0;
    // After the camera hangs up, the session returns -1.
    EXPECT_EQ(session.RecvMediaTCP(buffer.data(), &length), -1);
    session.Close();
}

TEST(RtspSession, RecvFullTakesKeptBytesFirst)
{
    // The PLAY reply's segment carries "abc", and 20 ms later "defgh" follows in a separate send.
    RtspPeer peer([](PeerConnection& c) {
        for (const std::string& reply : {OptionsOk(1), DescribeOk(2), SetupOk(3), PlainOk(4) + "abc"}) {
            if (!c.ReadRequest())
                return;
            c.Send(reply);
        }
        kplat::SleepMs(20);
        c.Send("defgh");
        c.WaitClose();
    });
    CRtspSession session(Target(peer.Port()));
    ASSERT_EQ(session.Create(), 0);
    ASSERT_EQ(session.Start(), 1);
    uint8_t buffer[8];
    // RecvFull hands out the 3 kept bytes before reading 5 from the socket, then returns 8.
    EXPECT_EQ(session.RecvFull(buffer, 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "abcdefgh");
    session.Close();
}

TEST(RtspSession, StopReleasesBlockedReceive)
{
    // The stopping thread sends TEARDOWN and aborts; the source thread's
    // receive returns at once, and nothing can be created again until the
    // abort is cleared.
    RtspPeer peer([](PeerConnection& c) {
        for (const std::string& reply : {OptionsOk(1), DescribeOk(2), SetupOk(3), PlainOk(4)}) {
            if (!c.ReadRequest())
                return;
            c.Send(reply);
        }
        c.ReadRequest(); // TEARDOWN
        c.WaitClose();
    });
    CRtspSession session(Target(peer.Port()));
    ASSERT_EQ(session.Create(), 0);
    ASSERT_EQ(session.Start(), 1);
    // A receive blocked on the session's socket, on another thread.
    auto receive = std::async(std::launch::async, [&session] {
        std::vector<uint8_t> buffer(kMaxInterleavedPayload);
        int length = 0;
        return session.RecvMediaTCP(buffer.data(), &length);
    });
    // Gives the receive time to block before the stop.
    kplat::SleepMs(100);
    // The TEARDOWN goes out while the receive is blocked. After Abort, the next TearDownTCP
    // returns 0 and Create returns -1 until ClearAbort.
    EXPECT_EQ(session.TearDownTCP(), 1);
    session.Abort();
    // Well inside the 5-second receive time-out.
    ASSERT_EQ(receive.wait_for(std::chrono::milliseconds(3000)), std::future_status::ready);
    // An aborted receive returns -1.
    EXPECT_EQ(receive.get(), -1);
    EXPECT_EQ(session.TearDownTCP(), 0);
    EXPECT_EQ(session.Create(), -1);
    // Waits up to 5 s for the camera to log the TEARDOWN before the peer is stopped, since Stop
    // aborts the camera's reads.
    for (uint32_t start = kplat::TickCount(); peer.Requests().size() < 5 && kplat::TickCount() - start < 5000;)
        kplat::SleepMs(10);
    session.Close();
    peer.Stop();
    std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 5u);
    // The TEARDOWN has CSeq 5 and no Authorization, as no challenge came.
    EXPECT_EQ(requests[4], "TEARDOWN rtsp://127.0.0.1:" + std::to_string(peer.Port()) +
                               "/h264 RTSP/1.0\r\nCSeq: 5\r\nSession: 12345678\r\n\r\n");
    session.ClearAbort();
    // After ClearAbort the same session can be created again.
    EXPECT_EQ(session.Create(), 0);
}

// The port at the other end of a connected socket (0 when unknown).
uint16_t RemotePort(kplat::SocketHandle handle)
{
    // getpeername on an IPv4 socket; the result is 0 for any other family or on failure.
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET)
        return 0;
    return ntohs(sa.sin_port);
}

TEST(RtspSession, ControlConnectionSendsWithoutWaitingForAcknowledgements)
{
    // The client's control socket as the system sees it, found among the
    // program's socket handles by its two ports: Nagle's algorithm is off,
    // so no request waits for the camera's delayed acknowledgement of the
    // one (or the RTCP answer) before it.
    std::promise<uint16_t> clientPort;
    const PeerScript answer = AnswerInTurn({OptionsOk(1), DescribeOk(2), SetupOk(3), PlainOk(4)});
    RtspPeer peer([&](PeerConnection& c) {
        // Recorded at accept time, before any request is answered.
        clientPort.set_value(RemotePort(c.Socket().Handle()));
        answer(c);
    });
    CRtspSession session(Target(peer.Port()));
    ASSERT_EQ(session.Create(), 0);
    ASSERT_EQ(session.Start(), 1);
    auto port = clientPort.get_future();
    ASSERT_EQ(port.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const uint16_t local = port.get();
    ASSERT_NE(local, 0);
    int found = 0, noDelay = -1;
    // Handles are tried as numbers from 1 to 8191. A handle matches when its local port is the one
    // the camera saw and its remote port is the camera's.
    for (kplat::SocketHandle h = 1; h < 8192; ++h) {
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        if (getsockname(h, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET ||
            ntohs(sa.sin_port) != local || RemotePort(h) != peer.Port())
            continue;
        ++found;
        int value = 0;
        socklen_t size = sizeof value;
        if (getsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&value), &size) == 0)
            noDelay = value != 0 ? 1 : 0;
    }
    // Exactly one handle is the control connection. noDelay stays -1 when none is found or
    // getsockopt fails.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(noDelay, 1);
    session.Close();
}

TEST(RtspSession, CreateFailures)
{
    {
        // A transport value of 2 makes Create fail with -1, and SetTimeouts then returns 0.
        CRtspSession session(Target(554, "admin", "admin", 2));
        EXPECT_EQ(session.Create(), -1);
        EXPECT_EQ(session.SetTimeouts(), 0);
    }
    {
        // Not an address: resolving it fails without a name lookup.
        RtspTarget target = Target(554);
        target.ip = "999.1.1.1";
        CRtspSession session(target);
        EXPECT_EQ(session.Create(), -2);
    }
    {
        // Nobody listens: the start fails.
        kplat::Socket probe;
        // Binding port 0 and then closing gives a port nobody listens on. Create still succeeds
        // there, and Start returns 0 when it cannot connect.
        ASSERT_TRUE(probe.OpenTcp() && probe.Bind("127.0.0.1", 0));
        uint16_t port = probe.LocalPort();
        probe.Close();
        CRtspSession session(Target(port));
        ASSERT_EQ(session.Create(), 0);
        EXPECT_EQ(session.Start(), 0);
    }
}

TEST(RtspSession, UdpTransport)
{
    // The camera's RTP and RTCP ports, on loopback.
    kplat::Socket cameraRtp, cameraRtcp;
    ASSERT_TRUE(cameraRtp.OpenUdp() && cameraRtp.Bind("127.0.0.1", 0));
    ASSERT_TRUE(cameraRtcp.OpenUdp() && cameraRtcp.Bind("127.0.0.1", 0));
    const std::string setupReply = UdpSetupOk(3, cameraRtp.LocalPort(), cameraRtcp.LocalPort());
    RtspPeer peer(AnswerInTurn({OptionsOk(1), DescribeOk(2), setupReply, PlainOk(4)}));
    CRtspSession session(Target(peer.Port(), "admin", "admin", kTransportUdp));
    ASSERT_EQ(session.Create(), 0);
    ASSERT_EQ(session.Start(), 1);
    // The camera ports come from the SETUP reply's server_port.
    EXPECT_EQ(session.ServerRtpPort(), cameraRtp.LocalPort());
    EXPECT_EQ(session.ServerRtcpPort(), cameraRtcp.LocalPort());

    // The client's pair is an even RTP port from 1600 up and an odd RTCP port above it, both sent
    // in SETUP's client_port.
    const uint16_t rtpPort = session.ClientRtpPort();
    const uint16_t rtcpPort = session.ClientRtcpPort();
    EXPECT_GE(rtpPort, 1600);
    EXPECT_EQ(rtpPort % 2, 0);
    EXPECT_EQ(rtcpPort % 2, 1);
    EXPECT_GT(rtcpPort, rtpPort);
    std::vector<std::string> requests = peer.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_NE(requests[2].find("Transport: RTP/AVP/UDP;unicast;client_port=" + std::to_string(rtpPort) + "-" +
                               std::to_string(rtcpPort) + "\r\n"),
              std::string::npos)
        << requests[2];

    // One 16-byte datagram of zeros to each camera port, from the matching client port.
    for (kplat::Socket* s : {&cameraRtp, &cameraRtcp}) {
        // After Start, one datagram must reach each camera port within 5 s.
        ASSERT_EQ(s->WaitReadable(5000), kplat::IoStatus::Ok);
        uint8_t datagram[64];
        int n = 0;
        std::string fromIp;
        uint16_t fromPort = 0;
        ASSERT_EQ(s->RecvFrom(datagram, sizeof datagram, &n, &fromIp, &fromPort), kplat::IoStatus::Ok);
        EXPECT_EQ(n, 16);
        EXPECT_EQ(std::vector<uint8_t>(datagram, datagram + n), std::vector<uint8_t>(16, 0));
        // Each camera port hears from the matching client port, so the client sends from the same
        // sockets it receives on.
        EXPECT_EQ(fromPort, s == &cameraRtp ? rtpPort : rtcpPort);
    }

    // Media arrive on the RTP socket; the sender is kept.
    const char media[] = "\x80\x60\x00\x01rtp";
    // Seven bytes: the string's terminating zero is left out.
    ASSERT_EQ(cameraRtp.SendTo(media, 7, "127.0.0.1", rtpPort), 7);
    uint8_t buffer[4096];
    // RecvVideo returns the datagram's length and records where it came from.
    EXPECT_EQ(session.RecvVideo(buffer), 7);
    EXPECT_EQ(std::memcmp(buffer, media, 7), 0);
    EXPECT_EQ(session.PeerIp(), "127.0.0.1");
    EXPECT_EQ(session.PeerPort(), cameraRtp.LocalPort());
    session.Close();
}

// ---- The video source over RTSP/TCP ---------------------------------------------------------

using Bytes = std::vector<uint8_t>;

std::string InterleavedItem(int channel, const Bytes& payload)
{
    // The item is '$', the channel, and the payload length in two bytes, high byte first: a
    // 10-byte payload on channel 0 becomes 24 00 00 0A.
    std::string s = "$";
    s += static_cast<char>(channel);
    s += static_cast<char>(payload.size() >> 8);
    s += static_cast<char>(payload.size() & 0xFF);
    return s + std::string(payload.begin(), payload.end());
}

std::string RtpItem(const Bytes& nal, uint16_t sequence, uint16_t timestamp = 0)
{
    // A 12-byte RTP header with payload type 96, the sequence number high byte first, the low 16
    // bits of the timestamp in the last two bytes of its field, and a fixed SSRC; sent on channel
    // 0.
    Bytes p = {0x80, 96, static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence), 0, 0,
               static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp), 1, 2, 3, 4};
    p.insert(p.end(), nal.begin(), nal.end());
    return InterleavedItem(0, p);
}

Bytes Unit(uint8_t header, size_t length, uint8_t fill)
{
    // A NAL unit of length bytes: header as its first byte, fill for the rest.
    Bytes n(length, fill);
    n[0] = header;
    return n;
}

Bytes FuAFragment(uint8_t nri, uint8_t type, bool start, bool end, size_t length, uint8_t fill)
{
    // The indicator keeps the top three bits of nri and takes type kNalFuA. The FU header sets
    // 0x80 for the first fragment, 0x40 for the last, and carries the original type. length counts
    // only the fill after these two bytes.
    Bytes p(2 + length, fill);
    p[0] = static_cast<uint8_t>((nri & 0xE0) | kNalFuA);
    p[1] = static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | type);
    return p;
}

Bytes StartCoded(const std::vector<Bytes>& units)
{
    // Each unit is placed behind the 4-byte start code 00 00 00 01, the form that frames take in
    // the conduit.
    Bytes out;
    for (const Bytes& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// Counts decoder and display calls. MaxFrameLength is the largest frame the source may hand on.
// OpenDecoder returns 1 and StartDisplay returns 0 after counting.
class FakeDisplay : public IVideoDisplay {
public:
    explicit FakeDisplay(int maxFrame) : m_maxFrame(maxFrame) {}
    int OpenDecoder() override { return ++opens, 1; }
    int StartDisplay() override { return ++starts, 0; }
    void StopDisplay() override { ++stops; }
    void CloseDecoder() override { ++closes; }
    int MaxFrameLength() const override { return m_maxFrame; }
    std::atomic<int> opens{0}, starts{0}, stops{0}, closes{0};

private:
    int m_maxFrame;
};

// A connection with its stream objects, as the connection object sets them up.
struct VideoPath {
    // Members are built in declaration order. The connection gets its credentials and message
    // callback before the session is made from it with RtspTargetOf. The source is built last, so
    // it is destroyed first, before the objects it uses.
    NET_AVPlayer connection;
    MessageLog messages;
    std::unique_ptr<CRtspSession> session;
    CBufferConduit conduit;
    FakeDisplay display;
    std::unique_ptr<CAVSource_RTSP_TCP> source;

    VideoPath(uint16_t port, int maxFrame = 1 << 20) : connection("127.0.0.1", port), display(maxFrame)
    {
        // Copied into the connection before RtspTargetOf reads them.
        std::strcpy(connection.m_szUser, "admin");
        std::strcpy(connection.m_szPassword, "admin");
        // Connection messages go to MessageLog::OnMessage, with messages as user data, where tests
        // read them back.
        connection.m_pfnMsg = &MessageLog::OnMessage;
        connection.m_pUser = &messages;
        session = std::make_unique<CRtspSession>(RtspTargetOf(connection));
        EXPECT_TRUE(conduit.Init(kConduitCapacity, 0, kConduitLowWater, 1));
        source = std::make_unique<CAVSource_RTSP_TCP>(&connection);
        EXPECT_EQ(source->Init(session.get(), &conduit, &display), 1);
    }

    // The next frame from the conduit, waiting at most timeoutMs.
    Bytes NextFrame(FrameHeader* header, uint32_t timeoutMs = 10000)
    {
        Bytes buffer(1 << 20);
        // Polls every 5 ms until a frame arrives or timeoutMs passes; an empty result means no
        // frame came.
        for (uint32_t start = kplat::TickCount(); kplat::TickCount() - start < timeoutMs; kplat::SleepMs(5)) {
            int left = 0;
            int n = conduit.ReadFrame(buffer.data(), static_cast<int>(buffer.size()), &left, header, 60);
            if (n > 0)
                return Bytes(buffer.begin(), buffer.begin() + n);
        }
        return Bytes();
    }
};

// The camera's answers up to PLAY.
bool PlayUpTo(PeerConnection& c)
{
    for (const std::string& reply : {OptionsOk(1), DescribeOk(2), SetupOk(3), PlainOk(4)}) {
        // Returns false as soon as the client stops sending requests.
        if (!c.ReadRequest())
            return false;
        c.Send(reply);
    }
    return true;
}

TEST(AVSource, FramesRtcpAnswerAndStop)
{
    // The SPS, PPS and IDR form one key frame. The 3 × 1500-byte IDR sent before them exceeds the
    // 4,096-byte frame limit this path is given.
    const Bytes sps = Unit(0x67, 12, 1), pps = Unit(0x68, 5, 2), idr = Unit(0x65, 600, 3);
    const Bytes pHeader = {0x41};
    std::promise<std::string> rtcpAnswer;
    RtspPeer peer([&](PeerConnection& c) {
        if (!PlayUpTo(c))
            return;
        std::string stream;
        // An IDR picture larger than the display takes: dropped, and the
        // P picture after it waits for the next key frame.
        stream += RtpItem(FuAFragment(0x60, kNalIdr, true, false, 1500, 9), 1);
        stream += RtpItem(FuAFragment(0x60, kNalIdr, false, false, 1500, 9), 2);
        stream += RtpItem(FuAFragment(0x60, kNalIdr, false, true, 1500, 9), 3);
        stream += RtpItem(Unit(0x41, 100, 8), 4);
        stream += RtpItem(sps, 5) + RtpItem(pps, 6) + RtpItem(idr, 7);
        stream += RtpItem(FuAFragment(0x40, kNalSlice, true, false, 300, 4), 8);
        stream += RtpItem(FuAFragment(0x40, kNalSlice, false, true, 200, 5), 9);
        // Pieces of 700 bytes split items across receives.
        c.SendInPieces(stream, 700);
        // A sender report: SSRC 0x0A0B0C0D, NTP time 0x11223344 55667788.
        const Bytes sr = {0x80, 200, 0, 6, 0x0A, 0x0B, 0x0C, 0x0D, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                          0x77, 0x88, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2};
        // The sender report on channel 1 prompts the source to send its RTCP answer.
        c.Send(InterleavedItem(1, sr));
        // The answer as an interleaved item: its header, then exactly the
        // length it announces. Any byte beyond it would come before TEARDOWN.
        char head[4];
        std::string answer;
        // The item header comes first; its bytes 2 and 3 give the length that follows.
        if (c.ReadExact(head, sizeof head)) {
            answer.assign(head, sizeof head);
            answer.resize(sizeof head + ((static_cast<uint8_t>(head[2]) << 8) | static_cast<uint8_t>(head[3])));
            if (!c.ReadExact(&answer[4], answer.size() - 4))
                answer.clear();
        }
        rtcpAnswer.set_value(answer);
        c.ReadRequest(); // TEARDOWN
        c.WaitClose();
    });
    VideoPath path(peer.Port(), 4096);
    // Start returns true once the source thread is running.
    ASSERT_TRUE(path.source->Start());

    FrameHeader header{};
    EXPECT_EQ(path.NextFrame(&header), StartCoded({sps, pps, idr}));
    EXPECT_EQ(header.key, 1);
    Bytes p = {0x41};
    p.insert(p.end(), 300, 4);
    p.insert(p.end(), 200, 5);
    // The two fragments' bodies are joined behind the header the test expects, 0x41, which is
    // rebuilt from the fragments' indicator and type.
    EXPECT_EQ(path.NextFrame(&header), StartCoded({p}));
    EXPECT_EQ(header.key, 0);

    auto answer = rtcpAnswer.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::string a = answer.get();
    ASSERT_EQ(a.size(), size_t(kRtcpAnswerLength));
    EXPECT_EQ(a.substr(0, 8), std::string("$\x01\x00\x40\x81\xC9\x00\x07", 8));
    // A strict receiver's reading: the RTCP packets, each as long as its
    // header says, fill the announced payload exactly.
    size_t at = 4;
    std::vector<int> types;
    while (at + 4 <= a.size()) {
        types.push_back(static_cast<uint8_t>(a[at + 1]));
        // Each packet's length field counts the 32-bit words after its first: a field of 6
        // advances 4 × (1 + 6) = 28 bytes.
        at += 4 * (1 + ((static_cast<uint8_t>(a[at + 2]) << 8) | static_cast<uint8_t>(a[at + 3])));
    }
    EXPECT_EQ(at, a.size());
    // Exactly two packets, of types 201 then 202.
    EXPECT_EQ(types, (std::vector<int>{201, 202}));
    EXPECT_EQ(a.substr(12, 4), "\x0A\x0B\x0C\x0D");             // SSRC of the sender
    EXPECT_EQ(a.substr(20, 4), std::string("\x00\x00\x00\x09", 4)); // highest sequence
    EXPECT_EQ(a.substr(28, 4), "\x33\x44\x55\x66");             // middle of the NTP time

    // The connection reports playing and takes the payload type and picture size from the SDP.
    EXPECT_EQ(path.connection.m_nStreamState.load(), kStreamPlaying);
    // The frame buffer is as large as the largest frame the display takes.
    EXPECT_EQ(path.source->FrameBufferBytes(), 4096u);
    EXPECT_EQ(path.connection.m_nPayloadType, 96);
    EXPECT_EQ(path.connection.m_nVideoWidth, 1920);
    EXPECT_EQ(path.connection.m_nVideoHeight, 1080);

    // The source waits for data now; stopping releases it at once.
    auto stopped = std::async(std::launch::async, [&path] { path.source->Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_FALSE(path.source->IsRunning());
    // Only these two messages: dropping the oversize picture and stopping add none.
    EXPECT_EQ(path.messages.Messages(), (std::vector<int>{NET_MSG_CONNECTING, NET_MSG_CONNECTED}));
    EXPECT_EQ(path.display.opens.load(), 1);
    EXPECT_EQ(path.display.starts.load(), 1);
    EXPECT_EQ(path.display.stops.load(), 1);
    EXPECT_EQ(path.display.closes.load(), 1);
    peer.Join();
    std::vector<std::string> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 5u);
    // The stop sent a TEARDOWN as the fifth request.
    EXPECT_EQ(requests[4].compare(0, 9, "TEARDOWN "), 0) << requests[4];
}

TEST(AVSource, LostPacketsCostTheirAccessUnitAndThePicturesUpToTheNextKeyFrame)
{
    // The camera's packets with their sequence numbers; the ones a row skips
    // never reached the connection. After the loss only whole access units
    // arrive, from the next key frame on: no frame without its start code,
    // none marked key that is not one, no P picture without its reference.
    const Bytes sps = Unit(0x67, 8, 1), pps = Unit(0x68, 4, 2), idr = Unit(0x65, 300, 3);
    const Bytes pSlice = Unit(0x41, 120, 4), lastP = Unit(0x41, 90, 0xEE);
    struct Packet {
        Bytes nal;
        uint16_t sequence;
        uint16_t timestamp; // one per access unit
    };
    const struct {
        const char* name;
        std::vector<Packet> packets; // then the next key picture and lastP
        std::vector<Bytes> frames;   // before the next key picture
        std::vector<int> keys;
    } rows[] = {
        {"the IDR slice's start fragment lost",
         {{sps, 1, 10},
          {pps, 2, 10},
          {FuAFragment(0x60, kNalIdr, false, false, 700, 5), 4, 10},
          {FuAFragment(0x60, kNalIdr, false, true, 3, 6), 5, 10},
          {pSlice, 6, 20},
          {pSlice, 7, 30}},
         {},
         {}},
        {"a key picture lost up to its slice's first fragment",
         {{pSlice, 1, 10},
          {FuAFragment(0x60, kNalIdr, false, false, 700, 5), 5, 20},
          {FuAFragment(0x60, kNalIdr, false, true, 3, 6), 6, 20},
          {pSlice, 7, 30}},
         {StartCoded({pSlice})},
         {0}},
        {"a middle fragment of a P slice lost",
         {{sps, 1, 10},
          {pps, 2, 10},
          {idr, 3, 10},
          {FuAFragment(0x40, kNalSlice, true, false, 500, 7), 4, 20},
          {FuAFragment(0x40, kNalSlice, false, true, 200, 9), 6, 20},
          {pSlice, 7, 30}},
         {StartCoded({sps, pps, idr})},
         {1}},
    };
    // In row one, sequence 3 (the start fragment) is lost, so the IDR's access unit and the P
    // pictures at 6 and 7 are dropped. In row two, 2 to 4 are lost: the P picture at 1 goes out as
    // a non-key frame, the IDR without its start is dropped, and P at 7 waits. In row three, 5 is
    // lost: the key frame goes out, while the broken P slice and P at 7 are dropped. Every row
    // ends with the key picture at 8 to 10 and lastP at 11.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Packet> packets = row.packets;
        packets.insert(packets.end(), {{sps, 8, 40}, {pps, 9, 40}, {idr, 10, 40}, {lastP, 11, 50}});
        std::vector<Bytes> expectedFrames = row.frames;
        expectedFrames.insert(expectedFrames.end(), {StartCoded({sps, pps, idr}), StartCoded({lastP})});
        std::vector<int> expectedKeys = row.keys;
        expectedKeys.insert(expectedKeys.end(), {1, 0});
        std::string stream;
        for (const Packet& packet : packets)
            stream += RtpItem(packet.nal, packet.sequence, packet.timestamp);
        RtspPeer peer([&](PeerConnection& c) {
            if (!PlayUpTo(c))
                return;
            c.Send(stream);
            c.ReadRequest(); // TEARDOWN
            c.WaitClose();
        });
        VideoPath path(peer.Port());
        ASSERT_TRUE(path.source->Start());
        std::vector<Bytes> frames;
        std::vector<int> keys;
        // Reads until the expected last frame shows up, a read times out, or twice the expected
        // count is reached, so extra frames are caught instead of waited for.
        while (frames.size() < 2 * expectedFrames.size() && (frames.empty() || frames.back() != expectedFrames.back())) {
            FrameHeader header{};
            Bytes frame = path.NextFrame(&header);
            if (frame.empty())
                break;
            frames.push_back(frame);
            keys.push_back(header.key);
        }
        EXPECT_EQ(frames, expectedFrames);
        EXPECT_EQ(keys, expectedKeys);
        // Stop comes before Join: the camera's script ends after the TEARDOWN and the client's
        // close.
        path.source->Stop();
        peer.Join();
    }
}

TEST(AVSource, MeasuresTheStreamsOwnRates)
{
    // The SDP announces 25 pictures a second; the camera sends 10, each an
    // RTP packet of 1,000 payload bytes: 80 kbit/s.
    std::atomic<bool> done{false};
    RtspPeer peer([&](PeerConnection& c) {
        if (!PlayUpTo(c))
            return;
        const auto start = std::chrono::steady_clock::now();
        // Each packet is due 100 ms after the one before, counted from a fixed start, so late
        // sends do not stretch the schedule. At most 300 packets go out, 30 s worth.
        for (uint16_t n = 0; !done.load() && n < 300; ++n) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * n));
            c.Send(RtpItem(Unit(0x65, 1000, static_cast<uint8_t>(n)), n));
        }
        c.WaitClose();
    });
    VideoPath path(peer.Port());
    ASSERT_TRUE(path.source->Start());
    // The frame rate: over windows of just over 5 s; the bit rate: of 1 s.
    EXPECT_TRUE(testsupport::WaitFor([&] { return path.connection.m_nRealFrameRate.load() != 0; }, 15000));
    // The announced rate stays in m_nFrameRate; the measured rate is kept apart from it.
    EXPECT_EQ(path.connection.m_nFrameRate.load(), 25);
    EXPECT_GE(path.connection.m_nRealFrameRate.load(), 8);
    EXPECT_LE(path.connection.m_nRealFrameRate.load(), 11);
    // Ten packets of 1,000 payload bytes a second is 10 × 1000 × 8 = 80,000 bit/s, 80 in the units
    // tested; the bounds allow 16 either way.
    EXPECT_GE(path.connection.m_nBitRate.load(), 64);
    EXPECT_LE(path.connection.m_nBitRate.load(), 96);
    // Setting done before Stop lets the camera's loop end, so the camera then waits in WaitClose.
    done = true;
    path.source->Stop();
}

TEST(AVSource, PlaysAgainAfterTheStreamIsLost)
{
    const Bytes idr = Unit(0x65, 50, 7);
    // The first connection's script returns after one IDR, so the camera closes it and the stream
    // breaks. On the second connection Finished() is 1, and the camera holds on.
    RtspPeer peer(
        [&](PeerConnection& c) {
            if (!PlayUpTo(c))
                return;
            c.Send(RtpItem(idr, 1));
            if (peer.Finished() == 1)
                c.WaitClose(); // the second stream stays; the first one breaks
        },
        2);
    VideoPath path(peer.Port());
    ASSERT_TRUE(path.source->Start());
    // Two rounds of CONNECTING and CONNECTED, with no other message between them.
    EXPECT_TRUE(path.messages.WaitFor(
        {NET_MSG_CONNECTING, NET_MSG_CONNECTED, NET_MSG_CONNECTING, NET_MSG_CONNECTED}));
    FrameHeader header{};
    EXPECT_EQ(path.NextFrame(&header), StartCoded({idr}));
    path.source->Stop();
    // Each stream started and stopped the display once.
    EXPECT_EQ(path.display.starts.load(), 2);
    EXPECT_EQ(path.display.stops.load(), 2);
    EXPECT_EQ(path.messages.Messages().size(), 4u);
}

TEST(AVSource, RefusedSetUpIsRetriedAndNeverReportedConnected)
{
    // The camera refuses DESCRIBE twice, then plays.
    RtspPeer peer(
        [&](PeerConnection& c) {
            // The first two connections answer OPTIONS, refuse DESCRIBE with 404 and wait for the
            // client to close; the third plays.
            if (peer.Finished() < 2) {
                if (c.ReadRequest())
                    c.Send(OptionsOk(1));
                if (c.ReadRequest())
                    c.Send(Status(2, "404 Not Found"));
                c.WaitClose();
                return;
            }
            if (PlayUpTo(c))
                c.WaitClose();
        },
        3);
    VideoPath path(peer.Port());
    ASSERT_TRUE(path.source->Start());
    // RECONNECTING follows each refused attempt, and CONNECTED comes only once the third attempt
    // plays.
    EXPECT_TRUE(path.messages.WaitFor({NET_MSG_CONNECTING, NET_MSG_RECONNECTING, NET_MSG_CONNECTING,
                                       NET_MSG_RECONNECTING, NET_MSG_CONNECTING, NET_MSG_CONNECTED}));
    path.source->Stop();
}

TEST(AVSource, GivesUpWhenTheCameraNeverAnswers)
{
    kplat::Socket probe;
    ASSERT_TRUE(probe.OpenTcp() && probe.Bind("127.0.0.1", 0));
    const uint16_t port = probe.LocalPort();
    probe.Close(); // nobody listens there
    VideoPath path(port);
    ASSERT_TRUE(path.source->Start());
    // For a limit of 3 attempts, the list would be CONNECTING, RECONNECTING, CONNECTING,
    // RECONNECTING, CONNECTING, STREAM_ENDED.
    std::vector<int> expected = {NET_MSG_CONNECTING};
    for (int i = 1; i < CAVSource_RTSP_TCP::kMaxFirstAttempts; ++i) {
        expected.push_back(NET_MSG_RECONNECTING);
        expected.push_back(NET_MSG_CONNECTING);
    }
    expected.push_back(NET_MSG_STREAM_ENDED);
    EXPECT_TRUE(path.messages.WaitFor(expected, 30000));
    path.source->Stop();
    // After STREAM_ENDED, the stop adds no message.
    EXPECT_EQ(path.messages.Messages(), expected);
    EXPECT_EQ(path.connection.m_nStreamState.load(), kStreamEnded);
    // Without a stream the decoder is never opened.
    EXPECT_EQ(path.display.opens.load(), 0);
}

TEST(AVSource, StopWhileTheCameraIsSilent)
{
    // The camera accepts but never answers: stopping does not wait for the
    // reply time-out, and no end-of-stream message follows.
    RtspPeer peer([](PeerConnection& c) { c.WaitClose(); });
    VideoPath path(peer.Port());
    ASSERT_TRUE(path.source->Start());
    EXPECT_TRUE(path.messages.WaitFor({NET_MSG_CONNECTING}));
    // Gives the source time to send its first request and wait for the reply.
    kplat::SleepMs(100);
    auto stopped = std::async(std::launch::async, [&path] { path.source->Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(path.messages.Messages(), std::vector<int>{NET_MSG_CONNECTING});
}

// A source whose stopping thread, once it has raised the stop flag, lets the
// source thread run on before it goes on itself, as a stopping thread held
// up between the two (a busy machine; under Wine the stop event's round trip
// to the server) does.
template <class Source>
class WithSlowStop : public Source {
public:
    using Source::Source;
    // Runs on the stopping thread between the stop flag and the wake-up.
    std::function<void()> betweenFlagAndWakeUp;

protected:
    // The hook runs before the base's OnStopRequested, so whatever the base does after the flag
    // waits until the hook has returned.
    void OnStopRequested() override
    {
        if (betweenFlagAndWakeUp)
            betweenFlagAndWakeUp();
        Source::OnStopRequested();
    }
};
using SourceWithSlowStop = WithSlowStop<CAVSource_RTSP_TCP>;

TEST(AVSource, EveryStopAfterASetUpTearsItDown)
{
    // The camera answers up to a reply it holds back (none: it plays). With
    // releasedByStop it sends that reply, or a burst of RTP while playing,
    // once the stop flag is up, and the source thread, which sees the flag,
    // has ended before the stopping thread goes on. Whatever the source
    // thread's phase, the camera finds a TEARDOWN once Stop has returned
    // when it had answered a SETUP, and none before.
    enum class Held { SetupReply, PlayReply, Nothing };
    struct Case {
        const char* name;
        Held held;
        bool releasedByStop;
        bool tearDown;
    };
    const Case cases[] = {
        {"SETUP not answered", Held::SetupReply, false, false},
        {"between the SETUP reply and PLAY's", Held::PlayReply, false, true},
        {"PLAY answered after the stop flag: the source thread ends before playing", Held::PlayReply, true, true},
        {"playing, waiting for data", Held::Nothing, false, true},
        {"playing, a burst after the stop flag: the source thread leaves the stream first", Held::Nothing, true,
         true},
    };
    const std::vector<std::string> replies = {OptionsOk(1), DescribeOk(2), SetupOk(3), PlainOk(4)};
    std::string burst;
    for (uint16_t n = 0; n < 64; ++n)
        burst += RtpItem(Unit(0x41, 1000, static_cast<uint8_t>(n)), n);
    for (const Case& k : cases) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(k.name) + ", round " + std::to_string(round));
            // The index of the request left unanswered: 2 holds back the SETUP reply, 3 the PLAY
            // reply, and 4 is past the end, so every reply goes out.
            const size_t answered = k.held == Held::SetupReply ? 2 : k.held == Held::PlayReply ? 3 : 4;
            std::promise<void> reached, stopFlag;
            // Shared, so the camera's thread can wait on it while the stopping thread raises it.
            std::shared_future<void> stopFlagUp = stopFlag.get_future().share();
            RtspPeer peer([&](PeerConnection& c) {
                for (size_t i = 0; i < replies.size(); ++i) {
                    if (!c.ReadRequest())
                        return;
                    // The held request has been read, so it is in the log, but it gets no answer.
                    if (i == answered)
                        break;
                    c.Send(replies[i]);
                }
                reached.set_value();
                // With releasedByStop, once the stop flag is up, the camera sends the held reply,
                // or 64 RTP items of 1,000 bytes each while playing.
                if (k.releasedByStop && stopFlagUp.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
                    c.Send(answered < replies.size() ? replies[answered] : burst);
                // Reads until the client's side ends, so a TEARDOWN sent by Stop lands in the log.
                while (c.ReadRequest()) {
                } // up to the end of the client's side of the connection
            });
            VideoPath path(peer.Port());
            // The path's own source is replaced and destroyed before the new one is initialised.
            auto* source = new SourceWithSlowStop(&path.connection);
            path.source.reset(source);
            ASSERT_EQ(source->Init(path.session.get(), &path.conduit, &path.display), 1);
            // Fulfils the stop-flag promise. With releasedByStop, the stopping thread then waits
            // until the source thread has ended, so any TEARDOWN must come from Stop itself.
            source->betweenFlagAndWakeUp = [&] {
                stopFlag.set_value();
                if (k.releasedByStop) {
                    EXPECT_TRUE(testsupport::WaitFor([&] { return !source->IsRunning(); }));
                }
            };
            ASSERT_TRUE(source->Start());
            ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
            if (k.held == Held::Nothing) {
                // Playing rows wait for CONNECTED, so the stop finds the source in the stream.
                EXPECT_TRUE(path.messages.WaitFor({NET_MSG_CONNECTING, NET_MSG_CONNECTED}));
            }
            source->Stop();
            peer.Join();
            std::vector<std::string> requests = peer.Requests();
            // The requests read before the stop are the answered ones plus the held one. A held
            // PLAY reply gives 3 answered plus PLAY, so 4, and a TEARDOWN makes 5.
            const size_t before = answered + (answered < replies.size() ? 1 : 0);
            EXPECT_EQ(requests.size(), before + (k.tearDown ? 1 : 0));
            if (k.tearDown && requests.size() == before + 1) {
                EXPECT_EQ(requests.back(), "TEARDOWN rtsp://127.0.0.1:" + std::to_string(peer.Port()) +
                                               "/h264 RTSP/1.0\r\nCSeq: 5\r\nSession: 12345678\r\n\r\n");
                requests.pop_back();
            }
            // No TEARDOWN appears before the last request.
            for (size_t i = 0; i < requests.size(); ++i)
                EXPECT_NE(requests[i].compare(0, 9, "TEARDOWN "), 0) << "request " << i;
            // After a failure, the remaining rounds of the case are skipped.
            if (HasFailure())
                break; // the next case
        }
    }
}

// The stream objects of a connection over UDP without video, as the
// connection object sets them up.
struct UdpStreamObjects {
    NET_AVPlayer connection;
    std::unique_ptr<CRtspSession> session;
    CBufferConduit conduit;

    explicit UdpStreamObjects(uint16_t port) : connection("127.0.0.1", port)
    {
        std::strcpy(connection.m_szUser, "admin");
        std::strcpy(connection.m_szPassword, "admin");
        // The transport is set to UDP before RtspTargetOf reads it; this path has no display.
        connection.m_nTransport = kTransportUdp;
        session = std::make_unique<CRtspSession>(RtspTargetOf(connection));
        EXPECT_TRUE(conduit.Init(kConduitCapacity, 0, kConduitLowWater, 1));
    }
};

TEST(AVSource, UdpStopAfterASetUpTearsItDown)
{
    // The source over UDP: the camera holds the PLAY reply back, or sends it
    // once the stop flag is up and the source thread has ended before the
    // stopping thread goes on. The camera finds the TEARDOWN either way.
    kplat::Socket cameraRtp, cameraRtcp;
    ASSERT_TRUE(cameraRtp.OpenUdp() && cameraRtp.Bind("127.0.0.1", 0));
    ASSERT_TRUE(cameraRtcp.OpenUdp() && cameraRtcp.Bind("127.0.0.1", 0));
    const std::vector<std::string> replies = {OptionsOk(1), DescribeOk(2),
                                              UdpSetupOk(3, cameraRtp.LocalPort(), cameraRtcp.LocalPort())};
    for (bool releasedByStop : {false, true}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(releasedByStop ? "PLAY answered after the stop flag" : "PLAY not answered") +
                         ", round " + std::to_string(round));
            std::promise<void> reached, stopFlag;
            std::shared_future<void> stopFlagUp = stopFlag.get_future().share();
            RtspPeer peer([&](PeerConnection& c) {
                for (const std::string& reply : replies) {
                    if (!c.ReadRequest())
                        return;
                    c.Send(reply);
                }
                // PLAY is read and held.
                if (!c.ReadRequest()) // PLAY
                    return;
                reached.set_value();
                if (releasedByStop && stopFlagUp.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
                    c.Send(PlainOk(4));
                while (c.ReadRequest()) {
                }
            });
            UdpStreamObjects objects(peer.Port());
            WithSlowStop<CAVSource_RTSP_UDP> source(&objects.connection);
            // This source gets no display.
            ASSERT_EQ(source.Init(objects.session.get(), &objects.conduit, nullptr), 1);
            source.betweenFlagAndWakeUp = [&] {
                stopFlag.set_value();
                if (releasedByStop) {
                    EXPECT_TRUE(testsupport::WaitFor([&] { return !source.IsRunning(); }));
                }
            };
            ASSERT_TRUE(source.Start());
            ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
            source.Stop();
            peer.Join();
            const std::vector<std::string> requests = peer.Requests();
            // OPTIONS, DESCRIBE, SETUP, PLAY and the TEARDOWN.
            EXPECT_EQ(requests.size(), 5u);
            if (requests.size() == 5u) {
                EXPECT_EQ(requests.back(), "TEARDOWN rtsp://127.0.0.1:" + std::to_string(peer.Port()) +
                                               "/h264 RTSP/1.0\r\nCSeq: 5\r\nSession: 12345678\r\n\r\n");
            }
            if (HasFailure())
                break;
        }
    }
}

TEST(AVSource, UdpRestartWaitingForTheTeardownReplyDoesNotHoldUpStop)
{
    // The camera plays over UDP but sends nothing: after the receive
    // time-out the source tears the session down to start again, and the
    // camera never answers that TEARDOWN. A stop meanwhile is prompt.
    kplat::Socket cameraRtp, cameraRtcp;
    ASSERT_TRUE(cameraRtp.OpenUdp() && cameraRtp.Bind("127.0.0.1", 0));
    ASSERT_TRUE(cameraRtcp.OpenUdp() && cameraRtcp.Bind("127.0.0.1", 0));
    const std::string setupReply = UdpSetupOk(3, cameraRtp.LocalPort(), cameraRtcp.LocalPort());
    std::promise<void> tearDownRead;
    RtspPeer peer([&](PeerConnection& c) {
        for (const std::string& reply : {OptionsOk(1), DescribeOk(2), setupReply, PlainOk(4)}) {
            if (!c.ReadRequest())
                return;
            c.Send(reply);
        }
        std::string request;
        // Signals only when the next request is a TEARDOWN.
        if (c.ReadRequest(&request) && request.compare(0, 9, "TEARDOWN ") == 0)
            tearDownRead.set_value();
        c.WaitClose();
    });

    UdpStreamObjects objects(peer.Port());
    CAVSource_RTSP_UDP source(&objects.connection);
    ASSERT_EQ(source.Init(objects.session.get(), &objects.conduit, nullptr), 1);
    ASSERT_TRUE(source.Start());

    auto tearDown = tearDownRead.get_future();
    // Up to 20 s, since the source's receive time-out has to pass before it tears the session
    // down.
    ASSERT_EQ(tearDown.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto stopped = std::async(std::launch::async, [&source] { source.Stop(); });
    // Stop must be prompt even though the TEARDOWN reply never comes.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(2000)), std::future_status::ready);
    // Waits for Stop to end even if it was late, so the source outlives the call.
    stopped.wait();
    EXPECT_FALSE(source.IsRunning());
    // Aborts the camera's WaitClose.
    peer.Stop();
}

} // namespace
