/*
 * Runs one request-and-reply exchange with the board over UDP, each on its own CUdp. InitSocket
 * checks the address, starts the socket layer once per object and binds a local port chosen by the
 * system. SendDate sends the request, and ReceiveData waits until one deadline for a datagram that
 * the accept callback takes. The read and write functions build their requests with the protocol
 * helpers and decode the replies. A write sends frame A and then frame B, and stops if frame A
 * gets no answer.
 */
#include "BoardUdp.h"

#include <chrono>

CUdp::~CUdp() {
  m_socket.Close();
  // Cleanup runs only when this object's startup succeeded, to balance it.
  if (m_started) kplat::SocketsCleanup();
}

bool CUdp::InitSocket(const std::string& boardIp, uint16_t boardPort, uint32_t timeoutMs) {
  uint32_t address = 0;
  // An unparsable address, the all-zero or all-ones address, or port 0 is refused before any
  // socket work.
  if (!kplat::ParseIPv4(boardIp.c_str(), &address) || address == 0 || address == 0xFFFFFFFFu || boardPort == 0)
    return false;
  if (!m_started) m_started = kplat::SocketsStartup();
  // On failure the socket is closed, but m_started stays set so the destructor still cleans up.
  if (!m_started || !m_socket.OpenUdp() || !m_socket.Bind("0.0.0.0", 0)) {
    m_socket.Close();
    return false;
  }
  // The address is stored as text printed from the parsed value; the accept callback compares the
  // sender's address with this text.
  m_ip = kplat::IPv4ToText(address);
  m_port = boardPort;
  m_timeoutMs = timeoutMs;
  return true;
}

bool CUdp::SendDate(const uint8_t* data, size_t size) {
  if (!m_socket.IsOpen()) return false;
  // Succeeds only when the whole datagram was sent.
  return m_socket.SendTo(data, static_cast<int>(size), m_ip.c_str(), m_port) == static_cast<int>(size);
}

bool CUdp::ReceiveData(uint8_t* buffer, size_t size, size_t& got,
                       const std::function<bool(size_t, const std::string&, uint16_t)>& accept) {
  got = 0;
  if (!m_socket.IsOpen()) return false;
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole receive, and an ignored datagram does not extend it. For
  // example, with 1500 ms, a stray datagram at 400 ms leaves 1100 ms to wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (m_socket.WaitReadable(static_cast<uint32_t>(left)) != kplat::IoStatus::Ok) return false;
    int received = 0;
    std::string fromIp;
    uint16_t fromPort = 0;
    const kplat::IoStatus status =
        m_socket.RecvFrom(buffer, static_cast<int>(size), &received, &fromIp, &fromPort);
    // An ICMP "port unreachable" from an earlier send ends a receive with an
    // error on some systems; it is not the board's answer either.
    if (status == kplat::IoStatus::Timeout) return false;
    // Any other receive error is skipped, and the wait goes on until the deadline.
    if (status != kplat::IoStatus::Ok) continue;
    // A datagram the callback refuses is dropped, and `got` stays 0.
    if (received < 0 || !accept(static_cast<size_t>(received), fromIp, fromPort)) continue;
    got = static_cast<size_t>(received);
    return true;
  }
}

namespace {

// One exchange on a socket of its own.
bool Exchange(const BoardLink& link, BoardRequest kind, const uint8_t* request, size_t size, uint8_t* reply,
              size_t replySize) {
  CUdp udp;
  size_t got = 0;
  // The && chain sends nothing unless the socket opened, and waits only after a full send.
  return udp.InitSocket(link.ip, link.port, link.timeoutMs) && udp.SendDate(request, size) &&
         udp.ReceiveData(reply, replySize, got, [&](size_t n, const std::string& fromIp, uint16_t fromPort) {
           return IsBoardAnswer(kind, n, fromIp, fromPort, udp.BoardIp(), udp.BoardPort());
         });
}

}  // namespace

bool BoardReadA(const BoardLink& link, BoardFrameA& frame, BoardSettings& s) {
  uint8_t request[5];
  BoardHeader(BoardRequest::ReadA, request);
  // The buffer is zeroed and larger than any reply the decoder reads.
  uint8_t reply[100] = {};
  if (!Exchange(link, BoardRequest::ReadA, request, sizeof request, reply, sizeof reply)) return false;
  DecodeReadA(reply, frame, s);
  return true;
}

bool BoardReadB(const BoardLink& link, BoardFrameB& frame, BoardSettings& s) {
  uint8_t request[5];
  BoardHeader(BoardRequest::ReadB, request);
  uint8_t reply[100] = {};
  if (!Exchange(link, BoardRequest::ReadB, request, sizeof request, reply, sizeof reply)) return false;
  DecodeReadB(reply, frame, s);
  return true;
}

bool BoardReadB(const BoardLink& link, BoardSettings& s) {
  BoardFrameB frame;
  return BoardReadB(link, frame, s);
}

bool BoardWrite(const BoardLink& link, const BoardSettings& s, BoardFrameA& frame, const BoardFrameB& frameB) {
  EncodeFrameA(s, frame);
  uint8_t reply[100] = {};
  // Frame A is updated in place with its header and check byte; if it gets no answer, frame B is
  // not sent.
  if (!Exchange(link, BoardRequest::WriteA, frame.bytes, kFrameASize, reply, sizeof reply)) return false;
  uint8_t b[kFrameBSize];
  EncodeFrameB(s, frameB, b);
  return Exchange(link, BoardRequest::WriteB, b, sizeof b, reply, sizeof reply);
}

bool BoardWrite(const BoardLink& link, const BoardSettings& s, BoardFrameA& frame) {
  // Without a read frame B, the write lays the page's values over zero bytes.
  return BoardWrite(link, s, frame, BoardFrameB{});
}
