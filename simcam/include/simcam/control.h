// Control interface of the `simcam` program: a line protocol on a loopback
// TCP socket through which a test in another process (also a Windows test
// under Wine) sets up and inspects the cameras. README.md lists the commands.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simcam/camera.h"

namespace simcam {

namespace detail {
class TcpListener;
}

class ControlServer {
 public:
  // `defaults` gives the ports, keys and accounts of every camera added
  // later; only the address differs between them.
  ControlServer(std::string address, uint16_t port, SimConfig defaults = {});
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  bool Start(std::string* error);
  void Stop();
  uint16_t port() const;

  // Starts a camera on `address`; false with a reason when it cannot bind.
  bool AddCamera(const std::string& address, std::string* error);
  bool RemoveCamera(const std::string& address);
  std::vector<std::string> CameraAddresses() const;

  // Runs one command line and returns the full answer (one or more lines,
  // each ending in "\n").
  std::string Execute(const std::string& line);

  // Blocks until a SHUTDOWN command or RequestShutdown().
  void WaitForShutdown();
  void RequestShutdown();

 private:
  std::shared_ptr<Camera> Find(const std::string& address) const;

  std::string address_;
  uint16_t port_;
  SimConfig defaults_;
  std::unique_ptr<detail::TcpListener> listener_;
  mutable std::mutex mu_;
  std::condition_variable shutdown_cv_;
  bool shutdown_ = false;
  std::map<std::string, std::shared_ptr<Camera>> cameras_;
};

}  // namespace simcam
