// Discovery side of simulated cameras: answers the PC's probes on UDP port
// 37020 and applies network-change and factory-reset requests addressed to a
// camera's MAC.
//
// One DiscoveryResponder plays any number of cameras behind one socket bound
// to port 37020 (SO_REUSEADDR, so several responders, in one process or in
// several, can share the port) and joined to 239.255.255.250 on the interface
// of `interface_ip`. Its socket is opened in Start(), in the network
// namespace of the calling thread: tests run it in a namespace of their own.
//
// Every probe (a "Probe" document with Types "inquiry") is answered by every
// camera with a ProbeMatch sent to 239.255.255.250:37020. Each answer is
// padded with an ignored element to `reply_size` bytes (default 700: inside
// the window that both receive paths of the PC accept, 501..1023 bytes).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace simcam {

struct DiscoveryDevice {
  std::string description = "R9040";  // DeviceDescription
  std::string device_type = "R9040";  // DeviceType
  std::string mac = "00:1A:2B:3C:4D:5E";
  std::string ip = "192.168.1.100";
  std::string mask = "255.255.255.0";
  std::string gateway = "192.168.1.1";
  std::string dns;  // set by a change of the update form
  bool dhcp = false;
  std::string software = "V1.2.0.123";
  size_t reply_size = 700;
};

// A change or reset request as the cameras received it.
struct DiscoveryRequest {
  std::string types;  // "update", "setdevice", "restore", ...
  std::string mac;
  std::string text;   // the datagram
  bool applied = false;  // a camera with that MAC acted on it
};

class DiscoveryResponder {
 public:
  // interface_ip: an address of the interface on which the group is joined
  // and from which answers leave.
  explicit DiscoveryResponder(std::string interface_ip);
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  bool Start(std::string* error);
  void Stop();

  // Adds a camera; its settings at this moment are its factory settings.
  void AddDevice(const DiscoveryDevice& device);
  std::vector<DiscoveryDevice> Devices() const;
  // The Password text a change request must carry ("8" by default).
  void SetChangePassword(const std::string& password);

  size_t ProbesReceived() const;
  std::vector<DiscoveryRequest> Requests() const;
  // Waits until `count` change or reset requests have arrived.
  bool WaitForRequests(size_t count, int timeout_ms) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace simcam
