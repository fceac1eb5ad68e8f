// RTP and RTCP over UDP for a client that asked for "RTP/AVP" with its
// client ports: two datagram sockets on the camera's address, sending to the
// client's address that the RTSP connection came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace simcam::detail {

class UdpMedia {
 public:
  UdpMedia() = default;
  ~UdpMedia();
  UdpMedia(const UdpMedia&) = delete;
  UdpMedia& operator=(const UdpMedia&) = delete;

  // Binds both sockets on local_address (free ports, the RTCP port above the
  // RTP port when free) and aims them at the client's ports.
  bool Open(const std::string& local_address, const std::string& client_address, uint16_t client_rtp,
            uint16_t client_rtcp, std::string* error);
  uint16_t rtp_port() const { return rtp_port_; }
  uint16_t rtcp_port() const { return rtcp_port_; }
  bool SendRtp(const void* data, size_t length);
  bool SendRtcp(const void* data, size_t length);

 private:
  static bool Send(int fd, const std::string& address, uint16_t port, const void* data, size_t length);

  int rtp_fd_ = -1;
  int rtcp_fd_ = -1;
  uint16_t rtp_port_ = 0;
  uint16_t rtcp_port_ = 0;
  std::string client_;
  uint16_t client_rtp_ = 0;
  uint16_t client_rtcp_ = 0;
};

// "client_port=<rtp>-<rtcp>" of a Transport header.
bool ParseClientPorts(const std::string& transport, uint16_t* rtp, uint16_t* rtcp);

}  // namespace simcam::detail
