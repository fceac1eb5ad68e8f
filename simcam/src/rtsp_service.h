// The camera's RTSP ports: OPTIONS, DESCRIBE (with a digest challenge), SETUP
// of "track1" with RTP interleaved on the connection, PLAY, TEARDOWN, and the
// stream itself: the clip's access units paced at the frame rate, packed as
// single NAL units and FU-A fragments, with sender reports on channel 1.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "rtsp_clip.h"
#include "service.h"

namespace simcam::detail {

class RtspService : public Service {
 public:
  explicit RtspService(CameraCore& core);

  Channel channel() const override { return Channel::kRtsp; }
  void Serve(Connection& connection) override;

  // Back to the behaviour and clip of the configuration.
  void Reset();
  void SetBehaviour(const RtspBehaviour& behaviour);
  RtspBehaviour Behaviour() const;
  bool SetClip(const std::string& path, std::string* error);
  int Sessions() const;
  bool WaitForSessions(int count, int timeout_ms) const;
  uint64_t UnitsSent() const { return units_sent_.load(); }
  int RtcpReceived() const { return rtcp_received_.load(); }
  int Inject(RtspInjection kind);
  void DropAll();

  struct Session;

 private:
  std::shared_ptr<const Clip> CurrentClip(std::string* error) const;
  void SetPlaying(Session& session, bool playing);

  CameraCore& core_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  RtspBehaviour behaviour_;
  std::string clip_path_;
  std::list<std::shared_ptr<Session>> sessions_;
  std::atomic<uint64_t> units_sent_{0};
  std::atomic<int> rtcp_received_{0};
  // Sessions begun so far: with the camera's address, the seed of each
  // session's numbers (nonce, session id, SSRC, first sequence number and
  // time stamp), the same in every run.
  std::atomic<uint32_t> sessions_begun_{0};
};

}  // namespace simcam::detail
