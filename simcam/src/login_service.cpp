/*
 * Handles the login channel by deciphering the login record, checking it against the accounts and
 * limiting open login sessions, and serves the ID record enciphered with the ID key. Process only
 * decides the status. Answered gets the status actually sent, records the attempt and counts the
 * session. Closed gives the session back.
 */
#include "ports.h"

#include <algorithm>

#include "des_cipher.h"

namespace simcam::detail {

// Empty for another command or size. Only the first 64 bytes are deciphered.
Bytes LoginService::Plain(const Header& header, const Bytes& body) {
  if (header.command != kLoginRecordCommand || body.size() != kLoginRecordSize) return {};
  Bytes plain = body;
  DesEcbDecipher(core_.initial().login_key, plain.data(), 64);  // bytes 64 and 65 travel in clear
  return plain;
}

Reply LoginService::Process(const Header& header, const Bytes& body, Session& session) {
  switch (header.command) {
    case kLoginRecordCommand:
      return CheckCredentials(body, session);
    case kIdRecordCommand:
      return IdRecord();
    default:
      return HeaderOnly(header.command);
  }
}

Reply LoginService::CheckCredentials(const Bytes& body, Session& session) {
  LoginAttempt attempt;
  Bytes plain = Plain(Header{kLoginMagic, kLoginRecordCommand, 0, 0}, body);
  if (!plain.empty()) {
    const uint8_t* p = plain.data();
    // Fields are user 33 bytes at 0, password 16 at 33 and third 17 at 49, each needing a
    // terminator inside it. A record that is not well formed is answered as an unknown user.
    attempt.user = FieldText(p, 33);
    attempt.password = FieldText(p + 33, 16);
    attempt.third = FieldText(p + 49, 17);
    attempt.well_formed = FieldTerminated(p, 33) && FieldTerminated(p + 33, 16) && FieldTerminated(p + 49, 17) &&
                          attempt.third.compare(0, 4, "PWD:") == 0;
  }
  uint32_t status = core_.With([&](CameraState& s) {
    if (!attempt.well_formed) return kLoginNoUser;
    auto account = std::find_if(s.config.accounts.begin(), s.config.accounts.end(),
                                [&](const Account& a) { return a.user == attempt.user; });
    if (account == s.config.accounts.end()) return kLoginNoUser;
    if (account->password != attempt.password) return kLoginBadPassword;
    // An account with a code also needs the third field to be "PWD:" followed by that code.
    if (account->code && attempt.third != "PWD:" + *account->code) return kLoginBadPassword;
    // The limit applies only to a session not yet logged in, and a maximum of 0 means no limit.
    if (!session.logged_in && s.config.max_login_sessions > 0 && s.login_sessions >= s.config.max_login_sessions)
      return kLoginTooMany;
    return kLoginOk;
  });
  // Kept on the session until Answered, so nothing is counted before the reply's status is known.
  session.attempt = attempt;
  return Reply{kLoginMagic, kLoginRecordCommand | kReplyFlag, {}, status, {}};
}

Reply LoginService::IdRecord() {
  Bytes record(kIdRecordSize, 0);
  std::string text = core_.With([](CameraState& s) { return s.config.id_text; });
  // Copies at most size-1 characters, so the record always ends in at least one zero byte.
  std::copy_n(text.begin(), std::min(text.size(), kIdRecordSize - 1), record.begin());
  DesEcbEncipher(core_.initial().id_key, record.data(), record.size());
  return Reply{kLoginMagic, kIdRecordCommand | kReplyFlag, std::move(record), std::nullopt, {}};
}

void LoginService::Answered(const Header& header, std::optional<uint32_t> status_sent, Session& session) {
  if (!session.attempt) return;
  session.attempt->status = status_sent;
  // Only the first accepted login on a session opens it, so repeated logins are not counted twice
  // and Closed decrements once.
  bool opens = status_sent == kLoginOk && !session.logged_in;
  session.logged_in = session.logged_in || opens;
  core_.With([&](CameraState& s) {
    s.logins.push_back(*session.attempt);
    if (opens) ++s.login_sessions;
  });
  session.attempt.reset();
}

void LoginService::Closed(Session& session) {
  if (session.logged_in) core_.With([](CameraState& s) { --s.login_sessions; });
}

}  // namespace simcam::detail
