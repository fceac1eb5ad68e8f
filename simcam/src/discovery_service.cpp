/*
 * Simulates devices that answer multicast discovery probes over UDP. Start binds a socket, joins
 * the group on the given interface and starts a worker thread. The thread polls in 50 ms steps,
 * parses each datagram as XML and answers an "inquiry" Probe by multicasting one ProbeMatch per
 * device. Any other Probe is recorded as a DiscoveryRequest and may rewrite or restore a device
 * with the same MAC. The caller's threads and the worker share State under its mutex, and the
 * condition variable wakes WaitForRequests.
 */
#include "simcam/discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>

#include <tinyxml2.h>

namespace simcam {

namespace {

constexpr uint16_t kDiscoveryPort = 37020;
constexpr const char* kDiscoveryGroup = "239.255.255.250";

// Gives "" both when the child is missing and when it has no text, so a missing Password matches
// only an empty change password.
std::string ChildText(const tinyxml2::XMLElement* parent, const char* name) {
  const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
  const char* text = e ? e->GetText() : nullptr;
  return text ? text : "";
}

// Only &, < and > are replaced, because every value goes into element content and never into an
// attribute.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Answer(const DiscoveryDevice& d) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProbeMatch>";
  xml += "<Uuid>sim-" + Escaped(d.mac) + "</Uuid><Types>inquiry</Types>";
  xml += "<DeviceType>" + Escaped(d.device_type) + "</DeviceType>";
  xml += "<DeviceDescription>" + Escaped(d.description) + "</DeviceDescription>";
  xml += "<CommandPort>8062</CommandPort><HttpPort>80</HttpPort>";
  xml += "<MAC>" + Escaped(d.mac) + "</MAC>";
  xml += "<IPv4Address>" + Escaped(d.ip) + "</IPv4Address>";
  xml += "<IPv4SubnetMask>" + Escaped(d.mask) + "</IPv4SubnetMask>";
  xml += "<IPv4Gateway>" + Escaped(d.gateway) + "</IPv4Gateway>";
  xml += std::string("<DHCP>") + (d.dhcp ? "true" : "false") + "</DHCP>";
  xml += "<SoftwareVersion>" + Escaped(d.software) + "</SoftwareVersion>";
  const std::string tail = "</ProbeMatch>";
  const std::string pad_open = "<Padding>", pad_close = "</Padding>";
  // Counts the full reply as if it had an empty Padding element. The x's then fill it out to
  // exactly reply_size: with 400 bytes so far, used is 400+13+9+10=432, and a reply_size of 500
  // adds 68 x's. When reply_size is at most used, no Padding element is added.
  size_t used = xml.size() + tail.size() + pad_open.size() + pad_close.size();
  if (d.reply_size > used) xml += pad_open + std::string(d.reply_size - used, 'x') + pad_close;
  return xml + tail;
}

}  // namespace

// Lives behind a pointer so the worker's reference stays put. devices and factory grow together in
// AddDevice, and factory[i] keeps device i as it was added, for "restore". mutex guards devices,
// factory, requests, password and probes. fd and thread are touched only by Start, Stop and the
// worker.
struct DiscoveryResponder::State {
  std::string interface_ip;
  int fd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  std::vector<DiscoveryDevice> devices;
  std::vector<DiscoveryDevice> factory;
  std::vector<DiscoveryRequest> requests;
  // Default value that the Password of an update or setdevice probe must equal exactly.
  std::string password = "8";
  size_t probes = 0;

  void Run();
  void Handle(const char* data, size_t length);
  void Send(const std::string& text);
};

DiscoveryResponder::DiscoveryResponder(std::string interface_ip) : state_(new State) {
  state_->interface_ip = std::move(interface_ip);
}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

bool DiscoveryResponder::Start(std::string* error) {
  State& s = *state_;
  in_addr iface{};
  if (inet_pton(AF_INET, s.interface_ip.c_str(), &iface) != 1) {
    *error = "bad interface address " + s.interface_ip;
    return false;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1, zero = 0;
  // With loop off, replies this socket multicasts are not delivered back to local sockets.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kDiscoveryPort);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  ip_mreq join{};
  inet_pton(AF_INET, kDiscoveryGroup, &join.imr_multiaddr);
  join.imr_interface = iface;
  // Binds to every address, but the group is joined and replies are sent only on the chosen
  // interface. On any failure the socket is closed and no thread starts.
  if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0) {
    *error = std::string("discovery socket: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  s.fd = fd;
  s.stop = false;
  // The lambda holds a reference to State. The destructor calls Stop, which joins the thread
  // before State can go away.
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

// Can be called twice or before Start. Once the thread is joined or was never started, only a
// valid fd gets closed, so the worker never polls a closed descriptor.
void DiscoveryResponder::Stop() {
  State& s = *state_;
  s.stop = true;
  if (s.thread.joinable()) s.thread.join();
  if (s.fd >= 0) close(s.fd);
  s.fd = -1;
}

void DiscoveryResponder::AddDevice(const DiscoveryDevice& device) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->devices.push_back(device);
  state_->factory.push_back(device);
}

std::vector<DiscoveryDevice> DiscoveryResponder::Devices() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->devices;
}

void DiscoveryResponder::SetChangePassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->password = password;
}

size_t DiscoveryResponder::ProbesReceived() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->probes;
}

std::vector<DiscoveryRequest> DiscoveryResponder::Requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

// True once at least count requests are recorded, false on timeout. Handle notifies after each
// recorded request.
bool DiscoveryResponder::WaitForRequests(size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return state_->requests.size() >= count; });
}

void DiscoveryResponder::State::Run() {
  // Room for the largest UDP datagram. The 50 ms poll limits how long Stop waits for the join.
  std::vector<char> buffer(65536);
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n > 0) Handle(buffer.data(), static_cast<size_t>(n));
  }
}

// Replies go to the group and port, not back to the sender, because recv keeps no source address.
// A failed send is ignored.
void DiscoveryResponder::State::Send(const std::string& text) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kDiscoveryPort);
  inet_pton(AF_INET, kDiscoveryGroup, &to.sin_addr);
  sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Datagrams that are not XML or not a Probe are dropped without counting. Inquiry answers are
// built under the lock but sent after it is released.
void DiscoveryResponder::State::Handle(const char* data, size_t length) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(data, length) != tinyxml2::XML_SUCCESS) return;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || std::strcmp(root->Name(), "Probe") != 0) return;
  const std::string types = ChildText(root, "Types");
  if (types == "inquiry") {
    std::vector<std::string> answers;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++probes;
      for (const DiscoveryDevice& d : devices) answers.push_back(Answer(d));
    }
    for (const std::string& a : answers) Send(a);
    return;
  }
  // Every non-inquiry Probe is recorded, with applied left false unless some device with that MAC
  // (compared case-insensitively) was changed. Each device with that MAC is changed.
  DiscoveryRequest request;
  request.types = types;
  request.mac = ChildText(root, "MAC");
  request.text.assign(data, length);
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t i = 0; i < devices.size(); ++i) {
    DiscoveryDevice& d = devices[i];
    if (strcasecmp(d.mac.c_str(), request.mac.c_str()) != 0) continue;
    if (types == "restore") {
      d = factory[i];
      request.applied = true;
    } else if ((types == "update" || types == "setdevice") && ChildText(root, "Password") == password) {
      d.ip = ChildText(root, "IPv4Address");
      d.mask = ChildText(root, "IPv4SubnetMask");
      d.gateway = ChildText(root, "IPv4Gateway");
      if (types == "update") d.dns = ChildText(root, "DNS");
      d.dhcp = ChildText(root, "DHCP") != "false";
      request.applied = true;
    }
  }
  requests.push_back(std::move(request));
  cv.notify_all();
}

}  // namespace simcam
