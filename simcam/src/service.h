// Services of a camera: one per TCP port. A request service reads framed
// requests (16-byte header and body), records them, applies the fault set
// for the command and answers.
#pragma once

#include <cstdint>
#include <optional>

#include "bytes.h"
#include "camera_core.h"
#include "socket_io.h"

namespace simcam::detail {

class Service {
 public:
  virtual ~Service() = default;
  virtual Channel channel() const = 0;
  // Serves one accepted connection until it closes or the camera stops.
  virtual void Serve(Connection& connection) = 0;
};

// One answer before any fault is applied.
struct Reply {
  uint32_t magic = 0;
  uint32_t command = 0;
  Bytes body;
  std::optional<uint32_t> status;  // status word after the body
};

// The bytes sent for `reply` under `fault`; `status_sent` tells which status
// word actually went out.
Bytes EncodeReply(Reply reply, const Fault& fault, std::optional<uint32_t>* status_sent);

// Reads one framed message: false when no whole header arrived. A body above
// `max_body` bytes is not read; `whole` tells whether the body arrived (it is
// empty when not).
bool ReadFrame(Connection& connection, uint32_t max_body, Header* header, Bytes* body, bool* whole);
// ReadFrame whose body is read at the pace of a slow link; false also when
// the camera stops meanwhile.
bool ReadFramePaced(Connection& connection, uint32_t max_body, const Pace& pace, StopSignal& stop, Header* header,
                    Bytes* body, bool* whole);
// Sends `n` bytes at the pace of a slow link.
bool SendPaced(Connection& connection, const uint8_t* data, size_t n, const Pace& pace, StopSignal& stop);
// Adds a received message to the camera's request record.
void RecordRequest(CameraCore& core, Channel channel, const Header& header, Bytes body, Bytes plain);

class RequestService : public Service {
 public:
  RequestService(CameraCore& core, Channel channel, uint32_t magic) : core_(core), channel_(channel), magic_(magic) {}

  Channel channel() const override { return channel_; }
  void Serve(Connection& connection) override;

 protected:
  // Per-connection state a service may keep.
  struct Session {
    bool logged_in = false;
    std::optional<LoginAttempt> attempt;
  };

  // Plain view of an enciphered body for the request record; empty if none.
  virtual Bytes Plain(const Header& header, const Bytes& body) { return {}; }
  // Handles the request (changes the camera's state) and builds the answer.
  virtual Reply Process(const Header& header, const Bytes& body, Session& session) = 0;
  virtual void Answered(const Header& header, std::optional<uint32_t> status_sent, Session& session) {}
  virtual void Closed(Session& session) {}

  Reply HeaderOnly(uint32_t command) const { return Reply{magic_, command | kReplyFlag, {}, std::nullopt}; }

  CameraCore& core_;

 private:
  bool ServeOne(Connection& connection, Session& session);

  Channel channel_;
  uint32_t magic_;
};

}  // namespace simcam::detail
