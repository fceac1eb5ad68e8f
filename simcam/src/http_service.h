// The camera's small web server: GET "/vb.htm?getalarmstatus" with Basic
// authorisation against the login accounts, answered with the alarm state.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "service.h"

namespace simcam::detail {

class HttpService : public Service {
 public:
  explicit HttpService(CameraCore& core) : core_(core) {}

  Channel channel() const override { return Channel::kCommand; }
  void Serve(Connection& connection) override;

  void Reset();
  void SetBehaviour(const HttpBehaviour& behaviour);
  HttpBehaviour Behaviour() const;
  std::vector<std::string> Requests() const;

 private:
  CameraCore& core_;
  mutable std::mutex mu_;
  HttpBehaviour behaviour_;
  std::vector<std::string> requests_;
};

}  // namespace simcam::detail
