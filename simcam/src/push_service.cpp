/*
 * Serves the camera's push port: each connection gets a Session in the shared list, its own thread
 * reads client frames, and owner calls such as Push and DropAll act on the announced sessions from
 * other threads. Two locks cooperate: mu_ guards the session list, the heartbeat setting, the
 * accept mode and the counters, while each session's write_mu keeps a pushed message and a
 * heartbeat reply from interleaving on the socket. Push copies its targets under mu_ and then
 * writes with only write_mu held, so a slow delivery never blocks other sessions from joining or
 * leaving.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "ports.h"

namespace simcam::detail {
namespace {

// Client messages above this size are not read; the connection is dropped.
constexpr uint32_t kMaxClientBody = 1u << 20;
// Sent instead of kCommandMagic by Delivery::kWrongMagic, so the client sees a header it must
// reject.
constexpr uint32_t kWrongMagic = 0x12345678;
// Gap between single bytes in Delivery::kByteByByte, forcing the client to reassemble a frame from
// many small reads.
constexpr auto kBytePause = std::chrono::microseconds(50);

// Builds one frame: the four header words, then the body; `length` is written as given, so it can
// differ from body.size() (as kDeclaredLength needs).
Bytes Message(uint32_t magic, uint32_t id, uint32_t length, uint32_t value, const Bytes& body) {
  Bytes wire(kHeaderSize + body.size());
  Header{magic, id, length, value}.Write(wire.data());
  std::copy(body.begin(), body.end(), wire.begin() + kHeaderSize);
  return wire;
}

}  // namespace

void PushService::Serve(Connection& connection) {
  auto session = std::make_shared<Session>();
  session->connection = &connection;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A refused connection returns before it is listed, so Push, Sessions and DropAll never see
    // it.
    if (accept_ == PushAccept::kRefuse) return;  // the listener closes the connection
    sessions_.push_back(session);
  }
  for (;;) {
    Header header;
    Bytes body;
    bool whole = false;
    // Each frame is recorded before it is checked, so a truncated or wrong-magic frame still
    // appears among the requests that ended the session.
    if (!ReadFrame(connection, kMaxClientBody, &header, &body, &whole)) break;
    RecordRequest(core_, Channel::kPush, header, body, {});
    if (!whole || header.magic != kCommandMagic) break;
    if (header.command == kPushClientType) {
      std::lock_guard<std::mutex> lock(mu_);
      session->announced = true;
      ++announcements_;
      changed_.notify_all();
    } else if (header.command == kPushHeartbeat) {
      HeartbeatReply reply;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Copied under mu_ and used outside it, so SetHeartbeatReply may change the setting while
        // this reply is being sent.
        reply = heartbeat_;
      }
      if (reply.mode == HeartbeatReply::Mode::kIgnore) continue;
      // Held across both writes, so a push from another thread cannot fall between the pushed
      // message of kAfterPush and the heartbeat answer.
      std::lock_guard<std::mutex> write(session->write_mu);
      if (reply.mode == HeartbeatReply::Mode::kAfterPush) {
        Bytes first = Message(kCommandMagic, reply.id, uint32_t(reply.body.size()), 0, reply.body);
        if (!connection.SendAll(first.data(), first.size())) break;
      }
      const uint32_t magic = reply.mode == HeartbeatReply::Mode::kBadMagic ? 0x12345678u : kCommandMagic;
      Bytes answer = Message(magic, kPushHeartbeat, 0, 0, {});
      if (!connection.SendAll(answer.data(), answer.size())) break;
    }
  }
  {
    // Once alive is false, a Push that picked this session before it was unlisted skips it instead
    // of writing to a connection whose Serve has returned.
    std::lock_guard<std::mutex> write(session->write_mu);  // waits for a push in progress
    session->alive = false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  sessions_.remove(session);
  changed_.notify_all();
}

int PushService::Sessions() const {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  for (const auto& s : sessions_) n += s->announced ? 1 : 0;
  return n;
}

bool PushService::WaitForSessions(int count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  // True only when the announced count equals `count` exactly before the timeout; the predicate is
  // checked again on every notify from Serve.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    int n = 0;
    for (const auto& s : sessions_) n += s->announced ? 1 : 0;
    return n == count;
  });
}

int PushService::Announcements() const {
  std::lock_guard<std::mutex> lock(mu_);
  return announcements_;
}

int PushService::Push(uint32_t id, const Bytes& body, const PushOptions& options) {
  std::list<std::shared_ptr<Session>> targets;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& s : sessions_) {
      if (s->announced) targets.push_back(s);
    }
  }
  int sent = 0;
  for (const auto& session : targets) {
    std::lock_guard<std::mutex> write(session->write_mu);
    // Sessions that announced themselves but have since ended are skipped and not counted in the
    // returned total.
    if (session->alive && Deliver(*session, id, body, options)) ++sent;
  }
  return sent;
}

bool PushService::Deliver(Session& session, uint32_t id, const Bytes& body, const PushOptions& options) {
  Connection& c = *session.connection;
  const uint32_t length = uint32_t(body.size());
  switch (options.delivery) {
    case Delivery::kWhole: {
      Bytes wire = Message(kCommandMagic, id, length, options.value, body);
      return c.SendAll(wire.data(), wire.size());
    }
    case Delivery::kByteByByte: {
      Bytes wire = Message(kCommandMagic, id, length, options.value, body);
      for (uint8_t byte : wire) {
        if (!c.SendAll(&byte, 1)) return false;
        std::this_thread::sleep_for(kBytePause);
      }
      return true;
    }
    case Delivery::kCloseMidBody: {
      Bytes wire = Message(kCommandMagic, id, length, options.value, body);
      // Keeps the header and the first half of the body, e.g. 5 of 10 body bytes, then shuts the
      // connection so the rest never comes.
      wire.resize(kHeaderSize + body.size() / 2);
      bool sent = c.SendAll(wire.data(), wire.size());
      c.Shutdown();
      return sent;
    }
    case Delivery::kWrongMagic: {
      Bytes wire = Message(kWrongMagic, id, length, options.value, body);
      return c.SendAll(wire.data(), wire.size());
    }
    case Delivery::kDeclaredLength: {
      Bytes wire = Message(kCommandMagic, id, options.declared_length, options.value, body);
      return c.SendAll(wire.data(), wire.size());
    }
  }
  return false;
}

void PushService::SetHeartbeatReply(HeartbeatReply reply) {
  std::lock_guard<std::mutex> lock(mu_);
  heartbeat_ = std::move(reply);
}

void PushService::SetAccept(PushAccept accept) {
  std::lock_guard<std::mutex> lock(mu_);
  accept_ = accept;
}

void PushService::DropAll() {
  std::lock_guard<std::mutex> lock(mu_);
  // Only shuts the sockets down; each Serve then fails its read, marks its session dead and
  // removes it itself.
  for (const auto& s : sessions_) s->connection->Shutdown();
}

}  // namespace simcam::detail
