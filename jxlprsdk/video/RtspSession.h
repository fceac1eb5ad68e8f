// CRtspSession: the RTSP 1.0 client of one camera connection (RFC 2326, the
// OPTIONS, DESCRIBE, SETUP, PLAY and TEARDOWN subset), with digest
// authorisation (RFC 2617 without qop) and RTP either over UDP or interleaved
// on the control connection.
//
// Replies are read until their header and the body that Content-Length
// announces are complete, however the bytes arrive; bytes that follow a
// reply (interleaved media sent right after the PLAY reply) are kept for the
// media receive. The source thread drives the session (Create, Start, the
// receives); another thread may send TEARDOWN and Abort it, which releases a
// receive blocked on its sockets at once. The sockets are opened and closed
// only by the owning thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Socket.h"
#include "platform/Sync.h"
#include "video/Interleaved.h"

namespace jxlpr {

// Transports of the RTP stream.
constexpr uint8_t kTransportUdp = 0;
constexpr uint8_t kTransportTcp = 1;

// Payload types as the session reports them.
constexpr uint16_t kPayloadJpeg = 26;
constexpr uint16_t kPayloadH264 = 96;
constexpr uint16_t kPayloadMpeg4 = 97;

// The longest reply (header and body) that is read.
constexpr int kMaxRtspReply = 8191;
// The receive and send time-out of the control connection.
constexpr uint32_t kRtspTimeoutMs = 5000;

// Where and as whom the session connects: the connection's camera address
// text, RTSP port, user name, password and transport.
struct RtspTarget {
    std::string ip;
    int port = 0;
    std::string user;
    std::string password;
    uint8_t transport = kTransportTcp;
};

// What the SDP of the DESCRIBE reply says.
struct SdpInfo {
    uint16_t payloadType = 96;
    // The payload number the RTP packets carry: the first format of the
    // "m=video" line (MPEG-4 travels on a dynamic number such as 96 or 99,
    // H.264 on any dynamic number); -1 without one.
    int rtpPayloadNumber = -1;
    // "a=iminfo:" with four numbers: height, width, frame rate (the fourth
    // is not used). Without it the connection keeps its values.
    bool hasPictureInfo = false;
    int height = 0;
    int width = 0;
    int frameRate = 0;
    // MPEG-4 (payload 97) only: the "config=" bytes, empty without one.
    uint8_t decoderConfig[256] = {};
    int decoderConfigLength = 0;
    // Characters of the "config=" value that were not hexadecimal digits.
    int badConfigDigits = 0;
};

SdpInfo ParseSdp(const char* text, size_t length);

// The length of the first complete reply in data (header, blank line and
// the body that Content-Length announces): above 0 when complete, 0 when
// more bytes are needed, -1 when the reply would exceed maxLength.
int FindReplyEnd(const char* data, size_t length, size_t maxLength);

enum class Challenge {
    NoHeader,  // no "WWW-Authenticate:"
    NotDigest, // a challenge of another scheme
    NoNonce,   // "Digest" without a nonce
    Digest,    // realm and nonce taken (at most 64 characters each)
};
Challenge ParseChallenge(const std::string& reply, std::string* realm, std::string* nonce);

// The "Session:" value of a SETUP reply: up to a carriage return, a blank
// or ";", at most 31 characters; empty without the header.
std::string ExtractSessionId(const std::string& reply);

// "server_port=<rtp>-<rtcp>" of a SETUP reply; false without it.
bool ParseServerPorts(const std::string& reply, uint16_t* rtpPort, uint16_t* rtcpPort);

// The RFC 2617 response without qop: MD5(MD5(user:realm:password) ":" nonce
// ":" MD5(method:uri)), every digest as 32 lower-case hexadecimal digits.
std::string DigestResponse(const std::string& user, const std::string& password, const std::string& realm,
                           const std::string& nonce, const std::string& method, const std::string& uri);

class CRtspSession {
public:
    explicit CRtspSession(const RtspTarget& target);
    ~CRtspSession();
    CRtspSession(const CRtspSession&) = delete;
    CRtspSession& operator=(const CRtspSession&) = delete;

    // Closes all sockets, resolves the camera address and opens the sockets
    // of the transport. 0; -2 when the address cannot be resolved; -1 when a
    // socket cannot be opened, the transport is unknown or the session was
    // aborted.
    int Create();
    // OPTIONS, DESCRIBE (with digest authorisation when challenged), SDP,
    // the UDP ports, SETUP and PLAY. 1 playing; 0 failure; -1 when the
    // authorised DESCRIBE was not answered "200 OK".
    int Start();
    // Send and receive time-outs of 5,000 ms on the control socket: 1 or 0.
    int SetTimeouts();

    // One interleaved item into buffer (at least kMaxInterleavedPayload
    // bytes): the channel 0..3, kMediaText, kMediaBadLength,
    // kMediaBadChannel, or -1 for a receive error, a closed connection, a
    // time-out or an abort. *length: payload or text bytes.
    int RecvMediaTCP(uint8_t* buffer, int* length);
    // Exactly count bytes from the control connection: count, or -1.
    int RecvFull(uint8_t* buffer, int count);
    // One datagram (at most 4,096 bytes) from the RTP socket; keeps the
    // sender. The byte count, or 0 or less on error. With timedOut, a
    // time-out returns 0 with *timedOut set, and an empty datagram 0 with
    // it clear.
    int RecvVideo(uint8_t* buffer, bool* timedOut = nullptr);
    // OPTIONS with the session id; the reply is read and discarded. Skipped
    // while another thread starts, tears down or closes the session. 0.
    int KeepAlive();
    // TEARDOWN without waiting for the reply: 1 when sent. Only while the
    // camera holds a session of this connection (a SETUP was answered and
    // no TEARDOWN has gone since); 0 otherwise, so it never goes twice.
    int TearDownTCP();
    // TEARDOWN and its reply: 1 when it says "200 OK".
    int TearDown();
    // The end of the session for a stop, from any thread and whatever the
    // source thread is doing: TearDownTCP, then Abort, in one step under the
    // lock. A SETUP reply taken meanwhile either is torn down here or finds
    // the session aborted. 1 when a TEARDOWN was sent.
    int TearDownAndAbort();
    // Failure report of a send done by a caller: logs and returns result.
    int SendData(int result);
    // Sends on the control connection, in one piece with respect to the
    // session's own requests (the source's RTCP answers): the byte count or -1.
    int SendControl(const void* data, int length);

    void Close();
    void CloseMedia();
    void CloseControl();

    // Releases every receive blocked on the session's sockets and makes
    // Create and Start fail until ClearAbort. Callable from any thread.
    void Abort();
    void ClearAbort();
    bool IsAborted() const { return m_aborted.load(); }

    // The response for method and uri with this session's credentials and
    // the last challenge's realm and nonce.
    std::string ComputeDigestResponse(const char* method, const char* uri) const;

    // What Start learnt.
    const SdpInfo& Sdp() const { return m_sdp; }
    std::string SessionId();
    const char* Url() const { return m_url; }
    bool Authorising() const { return m_authorise.load(); }
    uint16_t ServerRtpPort() const { return m_serverRtpPort; }
    uint16_t ServerRtcpPort() const { return m_serverRtcpPort; }
    uint16_t ClientRtpPort() const { return m_clientRtpPort; }
    uint16_t ClientRtcpPort() const { return m_clientRtcpPort; }
    // The sender of the last datagram that RecvVideo received.
    const std::string& PeerIp() const { return m_peerIp; }
    // The camera's address as Create resolved it.
    const std::string& CameraAddress() const { return m_address; }
    uint16_t PeerPort() const { return m_peerPort; }

private:
    enum class Reply { Text, Interleaved, Failed };

    int StartSteps();
    bool Resolve(std::string* address);
    bool Connect(const std::string& address);
    bool BindMediaPorts();
    void SendHolePunch(const std::string& reply);
    // Builds a request (method line, CSeq and headers up to the credentials)
    // under the lock, sends it and advances CSeq.
    bool SendRequest(const std::string& text);
    std::string AuthorizationLine(const char* method) const;
    // Reads one reply into *text. With allowInterleaved, interleaved data in
    // place of the reply counts as Interleaved and stays unread.
    Reply ReadReply(std::string* text, bool allowInterleaved = false);
    // Receives more bytes into the pending buffer; false on error or time-out.
    bool ReceiveMore(const char* operation, int line);
    void LogSocketError(int code, const char* format, const char* operation, int line);

    RtspTarget m_target;
    char m_sessionId[32] = {};
    kplat::Socket m_control;
    kplat::Socket m_rtp;
    uint16_t m_clientRtpPort = 0;
    kplat::Socket m_rtcp;
    uint16_t m_clientRtcpPort = 0;
    std::string m_peerIp;
    uint16_t m_peerPort = 0;
    std::atomic<uint16_t> m_cseq{1};
    char m_url[256] = {};
    std::string m_realm;
    std::string m_nonce;
    std::atomic<bool> m_authorise{false};
    // One request and its reply on the control connection at a time: the
    // exchanges of Start, TEARDOWN and the keep-alive of another thread, and
    // closing the connection. Taken before m_lock.
    std::mutex m_exchange;
    // Guards opening, closing and aborting the sockets, the time-outs and
    // TEARDOWN; sends take m_sendLock inside it.
    kplat::CriticalSection m_lock{4000};
    kplat::CriticalSection m_sendLock{4000};
    uint16_t m_serverRtpPort = 0;
    uint16_t m_serverRtcpPort = 0;
    // Under m_lock: a SETUP on the open control connection was answered and
    // no TEARDOWN has been sent since.
    bool m_setUp = false;
    std::atomic<bool> m_aborted{false};
    std::string m_address; // the resolved camera address
    SdpInfo m_sdp;
    // Received bytes not yet consumed: [m_pendingBegin, m_pendingEnd).
    std::vector<uint8_t> m_pending;
    size_t m_pendingBegin = 0;
    size_t m_pendingEnd = 0;
    InterleavedParser m_parser;
};

} // namespace jxlpr
