// State of one simulated camera, shared by its services and its owner.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "camera_log.h"
#include "file_receiver.h"
#include "picture_store.h"
#include "simcam/camera.h"
#include "socket_io.h"
#include "text_device.h"
#include "whitelist.h"

namespace simcam::detail {

struct CameraState {
  explicit CameraState(const SimConfig& config);

  SimConfig config;
  std::map<std::pair<uint32_t, uint32_t>, Bytes> records;  // (command, sub) -> record
  Whitelist whitelist;
  CameraLog log;
  FileReceiver upgrade;
  FileReceiver transfer;
  PictureStore pictures;
  TextDevice text;
  std::map<std::pair<Channel, uint32_t>, Fault> faults;
  int reply_delay_ms = 0;
  Pace command_pace;
  std::vector<Request> requests;
  uint64_t next_seq = 1;
  std::vector<LoginAttempt> logins;
  int login_sessions = 0;
  // What a forced trigger pushes, when `trigger_push` is set.
  bool trigger_push = true;
  PlateResult trigger_result;
  SceneSpec trigger_scene;
};

Bytes DeviceInfoRecord(const DeviceInfo& info);

class CameraCore {
 public:
  explicit CameraCore(SimConfig config) : initial_(std::move(config)), state_(initial_) {}

  const SimConfig& initial() const { return initial_; }
  StopSignal& stop() { return stop_; }

  // Runs `f` on the state under the camera's lock; waiters are woken after.
  template <typename F>
  auto With(F&& f) {
    struct Notify {
      std::condition_variable& cv;
      ~Notify() { cv.notify_all(); }
    } notify{changed_};
    std::lock_guard<std::mutex> lock(mu_);
    return f(state_);
  }
  template <typename F>
  auto With(F&& f) const {
    std::lock_guard<std::mutex> lock(mu_);
    return f(static_cast<const CameraState&>(state_));
  }
  // Waits until `done(state)` holds or the time is up; returns the last result.
  bool WaitUntil(const std::function<bool(const CameraState&)>& done, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done(state_); });
  }

  void Reset() {
    With([this](CameraState& s) {
      int sessions = s.login_sessions;  // connections stay open across a reset
      s = CameraState(initial_);
      s.login_sessions = sessions;
    });
  }

  // The fault for the next request of (channel, command), with the camera's
  // reply delay added; a counted fault is used up by this call.
  Fault TakeFault(Channel channel, uint32_t command);

 private:
  const SimConfig initial_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  CameraState state_;
  StopSignal stop_;
};

}  // namespace simcam::detail
