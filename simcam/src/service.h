// Services of a camera: one per TCP port. A request service reads framed
// requests (16-byte header and body), records them, applies the fault set
// for the command and answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

// One answer before any fault is applied. The body is `body` followed by
// the `stored` blocks: files of the camera's store (a folder download) that
// go out as they are, without a copy, so that a large answer starts to leave
// at once, as a camera's does, rather than after the whole of it was copied.
struct Reply {
  uint32_t magic = 0;
  uint32_t command = 0;
  Bytes body;
  std::optional<uint32_t> status;  // status word after the body
  std::vector<std::shared_ptr<const Bytes>> stored;
};

// The bytes of an answer: pieces sent one after the other.
class Wire {
 public:
  void Append(std::shared_ptr<const Bytes> bytes);
  size_t size() const { return size_; }
  // Keeps the first `n` bytes.
  void Truncate(size_t n);
  // Sends the bytes [from, from + n).
  bool Send(Connection& connection, size_t from, size_t n) const;

 private:
  struct Piece {
    std::shared_ptr<const Bytes> bytes;
    size_t size;  // of bytes, the first `size` are sent
  };
  std::vector<Piece> pieces_;
  size_t size_ = 0;
};

// The bytes sent for `reply` under `fault`; `status_sent` tells which status
// word actually went out.
Wire EncodeReply(Reply reply, const Fault& fault, std::optional<uint32_t>* status_sent);

// Reads one framed message: false when no whole header arrived. A body above
// `max_body` bytes is not read; `whole` tells whether the body arrived (it is
// empty when not).
bool ReadFrame(Connection& connection, uint32_t max_body, Header* header, Bytes* body, bool* whole);
// ReadFrame whose body is read at the pace of a slow link; false also when
// the camera stops meanwhile.
bool ReadFramePaced(Connection& connection, uint32_t max_body, const Pace& pace, StopSignal& stop, Header* header,
                    Bytes* body, bool* whole);
// Sends the wire at the pace of a slow link.
bool SendPaced(Connection& connection, const Wire& wire, const Pace& pace, StopSignal& stop);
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

  Reply HeaderOnly(uint32_t command) const { return Reply{magic_, command | kReplyFlag, {}, std::nullopt, {}}; }

  CameraCore& core_;

 private:
  bool ServeOne(Connection& connection, Session& session);

  Channel channel_;
  uint32_t magic_;
};

}  // namespace simcam::detail
