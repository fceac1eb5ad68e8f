/*
 * Builds little-endian frames of four 32-bit header words (magic, command, body length, parameter)
 * followed by the body, and drives a blocking TCP socket for the camera tests. Request opens a
 * fresh connection for each call, sends one frame, reads the 16-byte reply header in the same word
 * order Frame writes it, then reads as many payload bytes as the header's length word announces.
 * Recv and PeerClosed share a poll loop bounded by one deadline.
 */
#include "wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace simcam_test {

Bytes FromHex(const std::string& hex) {
  // Each byte takes two digits, so an odd length would leave a dangling nibble.
  if (hex.size() % 2) throw std::invalid_argument("odd hex");
  Bytes out;
  for (size_t i = 0; i < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void PutLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Least significant byte first: bytes 78 56 34 12 give 0x12345678.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Bytes Frame(uint32_t magic, uint32_t command, const Bytes& body, uint32_t parameter) {
  Bytes out;
  PutLe32(out, magic);
  PutLe32(out, command);
  // The length word is the body size, so an empty body gives a 16-byte frame with length 0.
  PutLe32(out, uint32_t(body.size()));
  PutLe32(out, parameter);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

WireClient::~WireClient() { Close(); }

bool WireClient::Connect(const std::string& address, uint16_t port) {
  // Closing first lets a client reconnect without leaking its previous descriptor.
  Close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  return connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool WireClient::Send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE;
    // partial sends are resumed from `done`.
    ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

Bytes WireClient::Recv(size_t n, int timeout_ms) {
  Bytes out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < n) {
    // The remaining time is recomputed every round, so many partial reads together still stay
    // within timeout_ms.
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    uint8_t buf[65536];
    // Asks only for the bytes still missing, so the bytes of a following message stay in the
    // socket.
    ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

bool WireClient::RecvHeader(ReplyHeader* header, int timeout_ms) {
  // A timeout or close yields fewer than 16 bytes; the header is then left untouched.
  Bytes raw = Recv(16, timeout_ms);
  if (raw.size() != 16) return false;
  *header = ReplyHeader{Le32(&raw[0]), Le32(&raw[4]), Le32(&raw[8]), Le32(&raw[12])};
  return true;
}

bool WireClient::PeerClosed(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    uint8_t buf[4096];
    ssize_t got = recv(fd_, buf, sizeof buf, 0);
    // Zero is end of stream and an error also counts as closed; data is dropped and the loop waits
    // again.
    if (got <= 0) return true;
  }
}

void WireClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Exchange Request(const std::string& address, uint16_t port, uint32_t magic, uint32_t command, const Bytes& body,
                 uint32_t parameter) {
  Exchange ex;
  WireClient c;
  if (!c.Open(address, port, Frame(magic, command, body, parameter))) return ex;
  if (!c.RecvHeader(&ex.header)) return ex;
  // Set as soon as the header arrives, so the payload may still hold fewer than `length` bytes.
  ex.answered = true;
  ex.payload = c.Recv(ex.header.length);
  return ex;
}

}  // namespace simcam_test
