// The camera's ports: login (credential and ID records) and command (fixed
// records, status-word sets, user accounts, whitelist, camera log).
#pragma once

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
};

}  // namespace simcam::detail
