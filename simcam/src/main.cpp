// simcam: plays one or more simulated cameras, each on its own loopback
// address, and serves the control interface (see README.md).
//
//   simcam [--control-address A] [--control-port N] [--login-port N]
//          [--command-port N] [--push-port N] [--rtsp-port N] [--rtsp-sub-port N]
//          [--rtsp-clip FILE] [--exit-with-parent] [--discovery INTERFACE_IP]
//          [--no-cameras | ADDRESS ...]
// --discovery also answers device-search probes for the cameras given by
// ADDRESS on UDP port 37020 (multicast: only in a network namespace of your
// own, see include/simcam/discovery.h).
//
// Prints "READY <control port>" on stdout once every camera listens.

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "simcam/control.h"
#include "simcam/discovery.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: simcam [--control-address A] [--control-port N] [--login-port N]\n"
               "              [--command-port N] [--push-port N] [--rtsp-port N] [--rtsp-sub-port N]\n"
               "              [--rtsp-clip FILE] [--exit-with-parent] [--discovery INTERFACE_IP]\n"
               "              [--no-cameras | ADDRESS ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string control_address = "127.0.0.1";
  long control_port = 0;
  simcam::SimConfig defaults;
  std::vector<std::string> addresses;
  bool no_cameras = false;  // all cameras come later, by ADD
  std::string discovery_interface;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto port = [&](long* out) {
      const char* v = value();
      if (!v) return false;
      char* end = nullptr;
      *out = std::strtol(v, &end, 10);
      return *end == '\0' && *out >= 0 && *out <= 65535;
    };
    long n = 0;
    if (a == "--control-address") {
      const char* v = value();
      if (!v) return Usage();
      control_address = v;
    } else if (a == "--control-port") {
      if (!port(&control_port)) return Usage();
    } else if (a == "--login-port") {
      if (!port(&n)) return Usage();
      defaults.login_port = uint16_t(n);
    } else if (a == "--command-port") {
      if (!port(&n)) return Usage();
      defaults.command_port = uint16_t(n);
    } else if (a == "--push-port") {
      if (!port(&n)) return Usage();
      defaults.push_port = uint16_t(n);
    } else if (a == "--rtsp-port") {
      if (!port(&n)) return Usage();
      defaults.rtsp_main_port = uint16_t(n);
    } else if (a == "--rtsp-sub-port") {
      if (!port(&n)) return Usage();
      defaults.rtsp_sub_port = uint16_t(n);
    } else if (a == "--rtsp-clip") {
      const char* v = value();
      if (!v) return Usage();
      defaults.rtsp_clip = v;
    } else if (a == "--discovery") {
      const char* v = value();
      if (!v) return Usage();
      discovery_interface = v;
    } else if (a == "--no-cameras") {
      no_cameras = true;
    } else if (a == "--exit-with-parent") {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      addresses.push_back(a);
    }
  }
  if (no_cameras && !addresses.empty()) return Usage();
  if (addresses.empty() && !no_cameras) addresses.push_back(defaults.address);

  // Termination signals are taken by one thread, before any other starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  simcam::ControlServer control(control_address, uint16_t(control_port), defaults);
  std::string error;
  for (const std::string& address : addresses) {
    if (!control.AddCamera(address, &error)) {
      std::fprintf(stderr, "simcam: %s\n", error.c_str());
      return 1;
    }
  }
  if (!control.Start(&error)) {
    std::fprintf(stderr, "simcam: control: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<simcam::DiscoveryResponder> discovery;
  if (!discovery_interface.empty()) {
    discovery = std::make_unique<simcam::DiscoveryResponder>(discovery_interface);
    for (size_t k = 0; k < addresses.size(); ++k) {
      simcam::DiscoveryDevice device;
      device.description = device.device_type = defaults.device.model;
      device.software = defaults.device.software;
      device.ip = addresses[k];
      char mac[24];
      std::snprintf(mac, sizeof mac, "02:53:49:4D:%02X:%02X", unsigned(k >> 8) & 0xFF, unsigned(k) & 0xFF);
      device.mac = k == 0 ? defaults.device.mac : mac;
      discovery->AddDevice(device);
    }
    if (!discovery->Start(&error)) {
      std::fprintf(stderr, "simcam: discovery: %s\n", error.c_str());
      return 1;
    }
  }

  std::atomic<bool> signalled{false};
  std::thread signal_thread([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    signalled = true;
    control.RequestShutdown();
  });

  std::printf("READY %u\n", unsigned(control.port()));
  std::fflush(stdout);

  control.WaitForShutdown();
  if (!signalled) pthread_kill(signal_thread.native_handle(), SIGTERM);  // shutdown came by command: end its wait
  signal_thread.join();
  if (discovery) discovery->Stop();
  control.Stop();
  return 0;
}
