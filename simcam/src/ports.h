// The camera's ports: login (credential and ID records), command (fixed
// records, status-word sets, user accounts, whitelist, camera log) and push
// (client announcement, heartbeats, pushed messages).
#pragma once

#include <functional>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include "service.h"

namespace simcam::detail {

class LoginService : public RequestService {
 public:
  explicit LoginService(CameraCore& core) : RequestService(core, Channel::kLogin, kLoginMagic) {}

 protected:
  Bytes Plain(const Header& header, const Bytes& body) override;
  Reply Process(const Header& header, const Bytes& body, Session& session) override;
  void Answered(const Header& header, std::optional<uint32_t> status_sent, Session& session) override;
  void Closed(Session& session) override;

 private:
  Reply CheckCredentials(const Bytes& body, Session& session);
  Reply IdRecord();
};

class CommandService : public RequestService {
 public:
  explicit CommandService(CameraCore& core) : RequestService(core, Channel::kCommand, kCommandMagic) {}
  // Runs after a forced trigger (0x700A) was processed, outside the state
  // lock: the camera pushes the result of the trigger.
  void SetForcedTriggerAction(std::function<void()> action) { forced_trigger_ = std::move(action); }

 protected:
  Bytes Plain(const Header& header, const Bytes& body) override;
  Reply Process(const Header& header, const Bytes& body, Session& session) override;

 private:
  Reply Body(uint32_t command, Bytes body) const;
  Reply Status(uint32_t command, uint32_t status) const;
  Reply UserAccounts(const Header& header, const Bytes& body, CameraState& s);
  Reply SerialParameter(const Header& header, const Bytes& body, CameraState& s);
  Reply WhitelistRequest(const Header& header, const Bytes& body, CameraState& s);
  Reply Record(const Header& header, const Bytes& body, CameraState& s);

  std::function<void()> forced_trigger_;
};

// The push port: reads what the client sends (its announcement and its
// heartbeats, recorded as requests of Channel::kPush), answers heartbeats, and
// sends the messages the owner pushes to every announced connection.
class PushService : public Service {
 public:
  explicit PushService(CameraCore& core) : core_(core) {}

  Channel channel() const override { return Channel::kPush; }
  void Serve(Connection& connection) override;

  int Sessions() const;
  bool WaitForSessions(int count, int timeout_ms) const;
  int Announcements() const;
  int Push(uint32_t id, const Bytes& body, const PushOptions& options);
  void SetHeartbeatReply(HeartbeatReply reply);
  void SetAccept(PushAccept accept);
  void DropAll();

 private:
  struct Session {
    Connection* connection = nullptr;
    std::mutex write_mu;   // one writer at a time: pushes and heartbeat replies
    bool alive = true;     // under write_mu; false once Serve is leaving
    bool announced = false;  // under the service's mu_
  };

  bool Deliver(Session& session, uint32_t id, const Bytes& body, const PushOptions& options);

  CameraCore& core_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::list<std::shared_ptr<Session>> sessions_;
  HeartbeatReply heartbeat_;
  PushAccept accept_ = PushAccept::kAccept;
  int announcements_ = 0;
};

}  // namespace simcam::detail
