// CTcpSocket: the blocking TCP connection of command requests and login.
//
// Every request creates one on its stack, connects (3,000 ms at most), sends
// its frames with one send each and receives with a bound. How the bound is
// counted depends on the request:
// - a small record exchange (Bound::Request) waits at most the receive
//   time-out for each arrival (0 = no time-out) and, when the socket has both
//   a send and a receive time-out, all of it within an overall deadline: the
//   connect, send and receive time-outs added up, counted from the socket's
//   creation. A camera that trickles a byte every few seconds cannot hold
//   such a request longer than that sum.
// - a bulk exchange (Bound::EachStep: upgrade, file transfer, configuration
//   import and export, picture and folder downloads) has no overall
//   deadline: each send and each receive (one step; bulk data goes in pieces
//   of kPieceSize bytes, one step each) must complete within its own
//   time-out, so a transfer that keeps moving finishes however long it
//   takes. A peer that reads a trickle keeps a send step going as long as
//   the link moves within each time-out, however slowly, and is cut once it
//   has not for a whole time-out (where the system cannot tell what is
//   queued: once a piece cannot go within the time-out); an answer that
//   trickles in is cut when it is not whole within the receive time-out.
//   A send's time counts from the last moment the link moved: the system took
//   bytes of it, or its send buffer went down as the peer acknowledged what
//   it read (a blocked send would only wake once a good part of the buffer is
//   free, which on a slow link behind a buffer of megabytes takes far longer
//   than a piece). A receive's time counts from the last moment a piece of
//   what was sent before left the system's send buffer: the peer cannot
//   answer before it has read them, and on a slow link that buffer holds many
//   seconds of data. Where the system cannot tell what is still queued, the
//   send buffer of a bulk exchange is kept to kBulkSendBufferBytes instead,
//   so a blocked send wakes for a few pieces and the wait for the reply
//   starts close enough to that moment.
// Failures are written to the library log with the system's error text; a
// receive time-out also writes the line ("Socket.cpp", 336, "recv time-out"). The destructor closes
// the socket.
#pragma once

#include <cstdint>

#include "platform/Socket.h"

namespace jxlpr {

// The 16-byte frame header of the command and login ports: four
// little-endian words.
struct FrameHeader16 {
    uint32_t magic;
    uint32_t command;
    uint32_t length;
    uint32_t parameter;
};
static_assert(sizeof(FrameHeader16) == 16, "frame header is 16 bytes");

// First word of every command-port frame.
constexpr uint32_t CFG_HEAD_FLAG = 0x51589158u;
// The command port of the camera.
constexpr uint16_t kCommandPort = 8062;
// Reply commands carry the request's command with these bits set.
constexpr uint32_t kReplyFlag = 0xF0000000u;

class CTcpSocket {
public:
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kRequestTimeoutMs = 5000;  // send and receive of ordinary requests and login
    static constexpr int kLongRecvTimeoutMs = 80000; // receive of long text requests
    static constexpr int kPieceSize = 8192;          // one step of bulk data
    // The send buffer of a bulk exchange where the system does not report
    // what is still queued (see Create).
    static constexpr int kBulkSendBufferBytes = 8 * kPieceSize;

    // How the waits of the socket are bounded (see above).
    enum class Bound { Request, EachStep };

    CTcpSocket() = default;
    ~CTcpSocket() { Close(); }
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    // Creates the IPv4 stream socket with the two time-outs (0 = none) and,
    // for a request bound with both set, starts its overall deadline.
    bool Create(int sendTimeoutMs, int recvTimeoutMs, Bound bound = Bound::Request);
    // Connects the created socket within the connect time-out.
    bool Connect(const char* ipv4, uint16_t port);
    // Resolves host, creates the socket and connects to host:port.
    bool ConnectTo(const char* host, int port, int sendTimeoutMs = kRequestTimeoutMs,
                   int recvTimeoutMs = kRequestTimeoutMs);
    // ConnectTo for the command port; its failures are logged with their own
    // line number.
    bool ConnectCommandPort(const char* host, int sendTimeoutMs, int recvTimeoutMs, Bound bound = Bound::Request);
    // Sets the receive time-out (80,000 ms unless told otherwise); a longer
    // time-out moves the overall deadline on by the difference.
    bool SetRecvTimeOut(int ms = kLongRecvTimeoutMs);
    // Milliseconds left before the overall deadline (kplat::kInfinite
    // without one).
    uint32_t RemainingMs() const;

    // Receives exactly n bytes: n, 0 when the receive time-out expired, -1
    // for an error or a closed connection.
    int RecvFull(void* buffer, int n);
    // One send of the whole buffer; false (after the log line) when it did
    // not take every byte.
    bool Send(const void* data, int length);
    // Bulk data: one Send / RecvFull per piece of kPieceSize bytes, so that
    // each piece is a step of its own. RecvPieces returns like RecvFull.
    bool SendPieces(const void* data, int length);
    int RecvPieces(void* buffer, int n);

    // Frames: a header in one send, and the receive of a whole header.
    bool SendHeader(uint32_t magic, uint32_t command, uint32_t length, uint32_t parameter);
    bool RecvHeader(FrameHeader16* header);
    // A little-endian status word after a reply header.
    bool RecvStatus(uint32_t* status);

    // Releases a thread blocked on this socket; callable from another thread.
    void Abort() { m_socket.Abort(); }
    void Close();
    bool IsConnected() const { return m_connected; }

private:
    bool Resolve(const char* host, int port, int logNumber, uint32_t* address);
    // The wait of one step: the step's time-out, cut to the overall deadline.
    uint32_t StepWaitMs(int stepTimeoutMs) const;
    // True when the send buffer drained by a piece (or emptied) since
    // *mark was taken; *mark then moves on to what is left.
    bool SendBufferDrained(uint32_t* mark) const;
    // The send of a bulk step where the system reports its send queue: short
    // waits, each step's time-out counted from the last time the link moved.
    // False with the error's code in *code.
    bool SendWhileTheLinkMoves(const char* data, int length, int* code);

    kplat::Socket m_socket;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    int m_sendTimeoutMs = 0;
    int m_recvTimeoutMs = 0;
    bool m_connected = false;
    Bound m_bound = Bound::Request;
    bool m_sendsFollowQueue = false; // a bulk exchange whose send queue the system reports
    bool m_hasDeadline = false;
    uint32_t m_deadline = 0; // kplat::TickCount() value
};

// Little-endian words in byte buffers.
void PutU32LE(uint8_t* p, uint32_t v);
uint32_t GetU32LE(const uint8_t* p);

} // namespace jxlpr
