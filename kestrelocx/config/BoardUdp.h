// The control board's UDP exchanges: one socket per exchange (CUdp), one
// request, one reply of at most 1,500 ms. A reply counts only when it comes
// from the board's address and port and is long enough for what the request
// reads (IsBoardAnswer); anything else is dropped and the wait goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "BoardProtocol.h"
#include "platform/Socket.h"

class CUdp {
 public:
  CUdp() = default;
  CUdp(const CUdp&) = delete;
  CUdp& operator=(const CUdp&) = delete;
  ~CUdp();

  // Creates the socket, bound to any local address and a port the system
  // chooses, for the board at `boardIp` (a dotted IPv4 text); false when
  // the address is not one or the socket cannot be made.
  bool InitSocket(const std::string& boardIp, uint16_t boardPort = kBoardPort, uint32_t timeoutMs = kBoardTimeoutMs);
  // One datagram to the board.
  bool SendDate(const uint8_t* data, size_t size);
  // The first datagram that `accept` takes (given its length and sender),
  // within the time-out; its length in `got`.
  bool ReceiveData(uint8_t* buffer, size_t size, size_t& got,
                   const std::function<bool(size_t, const std::string&, uint16_t)>& accept);
  // The board's address (as a dotted text) and port.
  const std::string& BoardIp() const { return m_ip; }
  uint16_t BoardPort() const { return m_port; }

 private:
  kplat::Socket m_socket;
  std::string m_ip;
  uint16_t m_port = 0;
  uint32_t m_timeoutMs = 0;
  bool m_started = false;  // Winsock started for this socket
};

// The four exchanges; `port` and `timeoutMs` only for tests.
struct BoardLink {
  std::string ip;
  uint16_t port = kBoardPort;
  uint32_t timeoutMs = kBoardTimeoutMs;
};
// Read A: frame A's bytes 5..8 and the settings they hold.
bool BoardReadA(const BoardLink& link, BoardFrameA& frame, BoardSettings& s);
// Read B: frame B's bytes 5..17 and the settings they hold.
bool BoardReadB(const BoardLink& link, BoardFrameB& frame, BoardSettings& s);
bool BoardReadB(const BoardLink& link, BoardSettings& s);
// Write A (frame A as last read with the page's bits), then, only when the
// board answered, write B (frame B as last read with the page's values;
// without it, over zero bytes).
bool BoardWrite(const BoardLink& link, const BoardSettings& s, BoardFrameA& frame, const BoardFrameB& frameB);
bool BoardWrite(const BoardLink& link, const BoardSettings& s, BoardFrameA& frame);
