/*
 * Gives an RTSP session its two UDP sockets for RTP and RTCP, bound on the camera's local address,
 * and sends datagrams to the ports the client named in its transport header. Open must succeed
 * before either send is used.
 */
#include "rtp_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace simcam::detail {
namespace {

// Port 0 lets the system pick a free port; getsockname reads back the port actually bound into
// `bound`.
int BoundSocket(const std::string& address, uint16_t port, uint16_t* bound) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *bound = ntohs(sa.sin_port);
  return fd;
}

}  // namespace

// Closes whichever of the two sockets was opened, so a half-failed Open leaks nothing.
UdpMedia::~UdpMedia() {
  if (rtp_fd_ >= 0) close(rtp_fd_);
  if (rtcp_fd_ >= 0) close(rtcp_fd_);
}

bool UdpMedia::Open(const std::string& local_address, const std::string& client_address, uint16_t client_rtp,
                    uint16_t client_rtcp, std::string* error) {
  rtp_fd_ = BoundSocket(local_address, 0, &rtp_port_);
  // The RTCP socket is tried on the port after RTP's, as RTP convention pairs them; at 65535 the
  // next port would wrap to 0, so that attempt is skipped.
  if (rtp_fd_ >= 0 && rtp_port_ < 65535) rtcp_fd_ = BoundSocket(local_address, uint16_t(rtp_port_ + 1), &rtcp_port_);
  // Falls back to any free port when the adjacent one is taken.
  if (rtcp_fd_ < 0) rtcp_fd_ = BoundSocket(local_address, 0, &rtcp_port_);
  if (rtp_fd_ < 0 || rtcp_fd_ < 0) {
    if (error) *error = std::string("udp bind: ") + std::strerror(errno);
    return false;
  }
  client_ = client_address;
  client_rtp_ = client_rtp;
  client_rtcp_ = client_rtcp;
  return true;
}

bool UdpMedia::Send(int fd, const std::string& address, uint16_t port, const void* data, size_t length) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return false;
  // Succeeds only when the whole datagram was accepted; the client address is parsed again on
  // every send.
  return sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == ssize_t(length);
}

bool UdpMedia::SendRtp(const void* data, size_t length) { return Send(rtp_fd_, client_, client_rtp_, data, length); }

bool UdpMedia::SendRtcp(const void* data, size_t length) {
  return Send(rtcp_fd_, client_, client_rtcp_, data, length);
}

// For "RTP/AVP;unicast;client_port=5000-5001" this gives rtp 5000 and rtcp 5001; both numbers must
// lie in 1 to 65535 and be joined by a dash, and anything after the second number is ignored.
bool ParseClientPorts(const std::string& transport, uint16_t* rtp, uint16_t* rtcp) {
  size_t pos = transport.find("client_port=");
  if (pos == std::string::npos) return false;
  const char* p = transport.c_str() + pos + std::strlen("client_port=");
  char* end = nullptr;
  long a = std::strtol(p, &end, 10);
  if (end == p || *end != '-') return false;
  const char* q = end + 1;
  long b = std::strtol(q, &end, 10);
  if (end == q || a <= 0 || a > 65535 || b <= 0 || b > 65535) return false;
  *rtp = uint16_t(a);
  *rtcp = uint16_t(b);
  return true;
}

}  // namespace simcam::detail
