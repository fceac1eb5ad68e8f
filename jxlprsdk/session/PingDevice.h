// CPingDevice: the liveness check of one connection.
//
// A worker thread sends an ICMP echo request with the IP record-route option
// to the camera about every 3 s and turns each answer's round-trip time into
// a signal level from 1 (fast) to 5 (slow); 6 means that the request could
// not be sent or that no answer came in time. Each level goes to the
// connection's LPR_NetSigCallBack with the connection's m_pUser, on the
// worker thread.
//
// Each check has an echo identifier of its own (distinct among the checks of
// the process), and only the echo reply from the camera's address with the
// request's identifier and sequence number answers a request: two connections
// to one camera never take each other's replies.
//
// Raw ICMP sockets need administrator (root) rights. Without them, or when
// the camera's address cannot be resolved, the thread ends at once without
// reporting anything (Result() -1).
//
// Stop() returns promptly from any state: it sets the stop flag, wakes the
// thread from its receive and its pause (the socket is aborted) and waits for
// it to end, so the owner may be freed as soon as it returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/Socket.h"
#include "platform/WorkerThread.h"

namespace jxlpr {

class NET_AVPlayer;

// ---- The wire format, as pure functions --------------------------------------

constexpr int kEchoRequestSize = 44;      // ICMP header, send time, 32 bytes of 'E'
constexpr int kRecordRouteOptionSize = 40; // the IP option set on the socket
constexpr int kMaxAnswerSize = 1024;      // one received datagram, IP header included
constexpr int kSignalNoAnswer = 6;        // level when the send failed or nothing came

// RFC 1071 Internet checksum of length bytes (16-bit words in network byte
// order, an odd last byte padded with zero). The result is in host order; it
// goes onto the wire most significant byte first.
uint16_t InternetChecksum(const uint8_t* data, size_t length);

// Fills the 44-byte echo request: type 8, code 0, checksum, identifier,
// sequence number and send time (each multi-byte field in network byte
// order), then 32 bytes 0x45.
void BuildEchoRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t sendTime);

// The 40-byte IP option: record route (7), length 39, pointer 4, the rest 0.
void BuildRecordRouteOption(uint8_t* out);

// Signal level of a round-trip time: 1 below 20 ms, 2 below 100 ms, 3 below
// 500 ms, 4 below 1,000 ms, 5 from 1,000 ms on.
int SignalLevel(uint32_t roundTripMs);

// What one received datagram (IPv4 header, then ICMP) carries.
struct IcmpDatagram {
    int ipHeaderLength = 0; // from the first byte's low 4 bits x 4
    uint32_t source = 0;    // sender's address, network byte order
    uint8_t type = 0;       // ICMP type
    bool hasEchoFields = false; // identifier and sequence were present
    uint16_t identifier = 0;
    uint16_t sequence = 0;
};

// Reads the IPv4 header length, the source address and the ICMP type (and,
// when present, the echo identifier and sequence number). false for a
// datagram too short for its header, an IP header length below 20 bytes or
// no ICMP type byte behind the header.
bool ParseIcmpDatagram(const uint8_t* data, int length, IcmpDatagram* out);

// What the check makes of a received datagram while it waits for the answer
// to its request.
enum class AnswerKind {
    Answer,     // the echo reply to this request: report its level
    NotOurs,    // echo traffic of someone else (another request, a reply to
                // another program or connection, this request itself on a
                // loopback path): keep waiting
    OtherIcmp,  // any other ICMP message (unreachable, time exceeded, ...):
                // the request ends without a level
    Malformed,  // not a readable ICMP datagram: keep waiting
};

// Classifies a datagram against the request sent to camera (network byte
// order) with identifier and sequence.
AnswerKind ClassifyAnswer(const uint8_t* data, int length, uint32_t camera, uint16_t identifier, uint16_t sequence,
                          IcmpDatagram* parsed = nullptr);

// ---- The check ---------------------------------------------------------------

// Time-outs and the pause between requests, in milliseconds. The defaults are
// the check's own; tests shorten them.
struct PingTiming {
    uint32_t recvTimeoutMs = 3000; // wait for the answer
    uint32_t sendTimeoutMs = 2000;
    uint32_t pauseMs = 2900;       // after each request (29 x 100 ms)
    // The clock of the round trip and of the wait for the answer, in
    // milliseconds; kplat::TickCount when empty.
    std::function<uint32_t()> clock;
};

class CPingDevice : public kplat::WorkerThread {
public:
    explicit CPingDevice(NET_AVPlayer* owner, PingTiming timing = PingTiming());
    ~CPingDevice() override;
    CPingDevice(const CPingDevice&) = delete;
    CPingDevice& operator=(const CPingDevice&) = delete;

    // Starts the thread; false when it runs already or the check was
    // stopped (a stopped check never starts again).
    bool Start();
    // Sets the stop flag, wakes the thread and waits for it to end. Harmless
    // to call again.
    void Stop();

    // 1 when the thread's loop ended normally, -1 when its set-up failed,
    // 0 before either.
    int Result() const { return m_result.load(); }
    // Requests sent so far.
    uint32_t RequestsSent() const { return m_sent.load(); }
    // The IP header length of the last echo reply that gave a level (0 before
    // the first); 60 when the camera echoed the record-route option.
    int LastReplyHeaderLength() const { return m_lastReplyHeaderLength.load(); }

protected:
    void Thread() override;
    void OnStopRequested() override;

private:
    bool SetUp(uint32_t* camera);
    void CloseSocket();
    // One request: send, wait for its answer, report. false once stopped.
    bool PingOnce(uint32_t camera, const char* cameraText);
    uint32_t Now() const;
    void Report(int level);

    NET_AVPlayer* m_owner;
    PingTiming m_timing;
    uint32_t m_sendTime = 0;
    uint16_t m_identifier = 0;
    uint16_t m_sequence = 0;
    uint8_t m_request[kEchoRequestSize] = {};
    uint8_t m_answer[kMaxAnswerSize] = {};

    kplat::Socket m_socket;
    std::mutex m_socketLock; // socket creation against the stopping thread
    std::mutex m_startLock;
    bool m_closed = false;
    std::atomic<int> m_result{0};
    std::atomic<uint32_t> m_sent{0};
    std::atomic<int> m_lastReplyHeaderLength{0};
};

} // namespace jxlpr
