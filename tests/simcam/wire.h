// Raw TCP client for the camera tests: frames written and read byte by byte,
// without any code of the camera or of the client library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../lib/EventDeadline.h"

namespace simcam_test {

using Bytes = std::vector<uint8_t>;

using testsupport::kEventDeadlineMs;

constexpr uint32_t kLoginMagic = 0x5158915A;
constexpr uint32_t kCommandMagic = 0x51589158;

Bytes FromHex(const std::string& hex);
void PutLe32(Bytes& out, uint32_t v);
uint32_t Le32(const uint8_t* p);
Bytes Frame(uint32_t magic, uint32_t command, const Bytes& body, uint32_t parameter = 0);

struct ReplyHeader {
  uint32_t magic = 0, command = 0, length = 0, parameter = 0;
};

class WireClient {
 public:
  WireClient() = default;
  ~WireClient();
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  bool Connect(const std::string& address, uint16_t port);
  bool Send(const Bytes& bytes);
  // Connects and sends one request frame.
  bool Open(const std::string& address, uint16_t port, const Bytes& frame) { return Connect(address, port) && Send(frame); }
  // Up to `n` bytes, as many as arrive before the peer closes or the time is up.
  Bytes Recv(size_t n, int timeout_ms = kEventDeadlineMs);
  bool RecvHeader(ReplyHeader* header, int timeout_ms = kEventDeadlineMs);
  // True when the peer closes (end of stream) within the time; data on the
  // way is read and dropped.
  bool PeerClosed(int timeout_ms = kEventDeadlineMs);
  void Close();

 private:
  int fd_ = -1;
};

// One request on its own connection: header and body out, the reply header
// and the `length` bytes it announces back.
struct Exchange {
  ReplyHeader header;
  Bytes payload;
  bool answered = false;
};
Exchange Request(const std::string& address, uint16_t port, uint32_t magic, uint32_t command, const Bytes& body,
                 uint32_t parameter = 0);

}  // namespace simcam_test
