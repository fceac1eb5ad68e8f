// Login port of the simulated camera, driven with raw sockets. The
// credential records below were enciphered independently of the camera:
//   openssl enc -des-ecb -nopad -K $(printf 3Rd2Kq0v | xxd -p) -provider legacy -provider default
// over bytes 0..63 of the zeroed 66-byte record (user at 0, password at 33,
// "PWD:" and the third text at 49); bytes 64 and 65 are appended in clear.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "simcam/camera.h"
#include "camera_fixture.h"
#include "wire.h"

namespace {

using simcam_test::Bytes;
using simcam_test::FromHex;
using simcam_test::kLoginMagic;
using simcam_test::Le32;
using simcam_test::WireClient;

const char kAddress[] = "127.0.71.2";

// admin / 123456 / ""
const char kAdminOk[] =
    "ba87c5d7d9340beaf76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b723ff1c167f5c666cf76e88ae32d009b701c36bf2c802b7e7f76e"
    "88ae32d009b70000";
// admin / 12345 / ""
const char kAdminBadPassword[] =
    "ba87c5d7d9340beaf76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7a774666bcb58ae86f76e88ae32d009b701c36bf2c802b7e7f76e"
    "88ae32d009b70000";
// ghost / 123456 / ""
const char kGhost[] =
    "940539e7d3a05eb7f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b723ff1c167f5c666cf76e88ae32d009b701c36bf2c802b7e7f76e"
    "88ae32d009b70000";
// operator / abcdefghijklmno (15 characters) / Z1Y2X3W4V5U6 (12 characters)
const char kOperatorOk[] =
    "c4bdf084906da946f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7d88db6063c8bb4e08f006c5dd52cd94facc375c8e37dddd5150e"
    "6b56903754343600";
// operator / abcdefghijklmno / Z1Y2X3W4V5U7 (the last character differs, in clear)
const char kOperatorBadCode[] =
    "c4bdf084906da946f76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b7d88db6063c8bb4e08f006c5dd52cd94facc375c8e37dddd5150e"
    "6b56903754343700";

// ID record of the text "012345" under the ID key "8tb2nw41": the first block
// carries the digits, the other fifteen are enciphered zero blocks.
std::string IdRecordHex() {
  // One block for the digits plus fifteen zero blocks make 16 blocks of 8 bytes. That is the
  // 128-byte length checked on the ID reply.
  std::string hex = "224c03ab1d6d7a5a";
  for (int i = 0; i < 15; ++i) hex += "7fda348475942a65";
  return hex;
}

simcam::SimConfig Config() {
  simcam::SimConfig c;
  c.address = kAddress;
  // admin has no third text and operator has one. The attempts report the third field as "PWD:"
  // for admin and as "PWD:" followed by the text for operator.
  c.accounts = {{"admin", "123456", std::nullopt}, {"operator", "abcdefghijklmno", std::string("Z1Y2X3W4V5U6")}};
  c.id_text = "012345";
  return c;
}

class LoginPort : public simcam_test::CameraTest {
 protected:
  void SetUp() override { StartCamera(Config()); }

  // Sends a credential record on `c` and returns the status word (or -1 when
  // the reply was not a login reply with a status word).
  static int64_t Login(WireClient& c, const char* hex) {
    if (!c.Open(kAddress, 8060, simcam_test::Frame(kLoginMagic, 0x1000, FromHex(hex)))) return -1;
    simcam_test::ReplyHeader h;
    // The reply must carry the login magic and command 0xF0001000 for the 0x1000 request. Anything
    // else counts as -1, like a missing reply.
    if (!c.RecvHeader(&h) || h.magic != kLoginMagic || h.command != 0xF0001000) return -1;
    Bytes status = c.Recv(4);
    return status.size() == 4 ? int64_t(Le32(status.data())) : -1;
  }

};

// status is the expected status word, and user, password and third are what the camera should
// decode from the record.
struct CredentialCase {
  const char* name;
  const char* record;
  uint32_t status;
  const char* user;
  const char* password;
  const char* third;
};

// Status 0 is accepted, 1 is an unknown user, and 2 is a wrong password or third text.
// "wrong_third_text" differs from "full_length_fields" only in the byte sent in clear.
const CredentialCase kCredentialCases[] = {
    {"accepted", kAdminOk, 0, "admin", "123456", "PWD:"},
    {"wrong_password", kAdminBadPassword, 2, "admin", "12345", "PWD:"},
    {"unknown_user", kGhost, 1, "ghost", "123456", "PWD:"},
    {"full_length_fields", kOperatorOk, 0, "operator", "abcdefghijklmno", "PWD:Z1Y2X3W4V5U6"},
    {"wrong_third_text", kOperatorBadCode, 2, "operator", "abcdefghijklmno", "PWD:Z1Y2X3W4V5U7"},
};

TEST_F(LoginPort, ChecksEachCredentialRecord) {
  for (const CredentialCase& tc : kCredentialCases) {
    SCOPED_TRACE(tc.name);
    WireClient c;
    EXPECT_EQ(Login(c, tc.record), tc.status);
    // Attempts pile up across the loop, so only the last entry belongs to this case.
    std::vector<simcam::LoginAttempt> attempts = camera_->LoginAttempts();
    ASSERT_FALSE(attempts.empty());
    const simcam::LoginAttempt& a = attempts.back();
    EXPECT_TRUE(a.well_formed);
    EXPECT_EQ(a.user, tc.user);
    EXPECT_EQ(a.password, tc.password);
    EXPECT_EQ(a.third, tc.third);
    EXPECT_EQ(a.status, tc.status);
  }
}

// The same admin record deciphered with another key gives a malformed record, which is refused
// with status 1.
TEST_F(LoginPort, RecordEncipheredWithAnotherKeyIsRefused) {
  simcam::SimConfig config = Config();
  config.address = "127.0.71.3";
  config.login_key = "00000000";
  simcam::Camera other(config);
  ASSERT_TRUE(other.Start());
  WireClient c;
  ASSERT_TRUE(c.Open("127.0.71.3", 8060, simcam_test::Frame(kLoginMagic, 0x1000, FromHex(kAdminOk))));
  simcam_test::ReplyHeader h;
  ASSERT_TRUE(c.RecvHeader(&h));
  EXPECT_EQ(Le32(c.Recv(4).data()), 1u);
  EXPECT_FALSE(other.LoginAttempts().at(0).well_formed);
}

TEST_F(LoginPort, AcceptedSessionStaysOpenUntilClientCloses) {
  WireClient c;
  ASSERT_EQ(Login(c, kAdminOk), 0);
  EXPECT_EQ(camera_->OpenLoginSessions(), 1);
  // PeerClosed waits 200 ms. The connection must still be open then.
  EXPECT_FALSE(c.PeerClosed(200));  // the camera keeps the idle connection
  c.Close();
  // The camera sees the close asynchronously, so the count is waited for, not read at once.
  EXPECT_TRUE(camera_->WaitForLoginSessions(0, simcam_test::kEventDeadlineMs));

  WireClient refused;
  ASSERT_EQ(Login(refused, kGhost), 1);
  // A refused login is not counted as a session.
  EXPECT_EQ(camera_->OpenLoginSessions(), 0);
}

TEST_F(LoginPort, ConcurrentSessionsUpToTheLimit) {
  camera_->SetMaxLoginSessions(4);
  // Each client sits behind a unique_ptr, so the raw pointer given to its async task stays valid
  // while the vector grows.
  std::vector<std::unique_ptr<WireClient>> clients;
  std::vector<std::future<int64_t>> results;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<WireClient>());
    WireClient* c = clients.back().get();
    results.push_back(std::async(std::launch::async, [c] { return Login(*c, kAdminOk); }));
  }
  for (auto& r : results) EXPECT_EQ(r.get(), 0);
  EXPECT_EQ(camera_->OpenLoginSessions(), 4);

  WireClient fifth;
  // With four sessions open, even valid operator credentials get status 3.
  EXPECT_EQ(Login(fifth, kOperatorOk), 3);

  clients[0]->Close();
  // Once one client closes, the count drops to 3 and a new login gets in.
  ASSERT_TRUE(camera_->WaitForLoginSessions(3, simcam_test::kEventDeadlineMs));
  WireClient again;
  EXPECT_EQ(Login(again, kOperatorOk), 0);
}

TEST_F(LoginPort, IdRecordOnSeparateConnection) {
  WireClient session;
  ASSERT_EQ(Login(session, kAdminOk), 0);

  // The ID request goes on its own connection while the session is open, and it does not add a
  // session.
  simcam_test::Exchange ex = simcam_test::Request(kAddress, 8060, kLoginMagic, 0x2000, {});
  ASSERT_TRUE(ex.answered);
  EXPECT_EQ(ex.header.magic, kLoginMagic);
  EXPECT_EQ(ex.header.command, 0xF0002000u);
  EXPECT_EQ(ex.header.length, 128u);
  EXPECT_EQ(ex.payload, FromHex(IdRecordHex()));
  EXPECT_EQ(camera_->OpenLoginSessions(), 1);
}

TEST_F(LoginPort, ForcedStatusAppliesToCountedAttempts) {
  simcam::Fault fault = simcam::MakeFault(simcam::FaultKind::kStatus, 3);
  // count=1 forces status 3 on the next attempt only. The second attempt is checked normally.
  fault.count = 1;
  camera_->SetFault(simcam::Channel::kLogin, 0x1000, fault);
  WireClient first, second;
  EXPECT_EQ(Login(first, kAdminOk), 3);
  EXPECT_EQ(Login(second, kAdminOk), 0);
  EXPECT_EQ(camera_->OpenLoginSessions(), 1);  // only the accepted one is a session
}

TEST_F(LoginPort, WrongReplyCommandAndSilentCamera) {
  const Bytes login = simcam_test::Frame(kLoginMagic, 0x1000, FromHex(kAdminOk));
  camera_->SetFault(simcam::Channel::kLogin, 0x1000, simcam::MakeFault(simcam::FaultKind::kWrongCommand));
  WireClient c;
  ASSERT_TRUE(c.Open(kAddress, 8060, login));
  simcam_test::ReplyHeader h;
  ASSERT_TRUE(c.RecvHeader(&h));
  // kWrongCommand answers with the request's 0x1000 instead of 0xF0001000.
  EXPECT_EQ(h.command, 0x1000u);
  c.Close();
  ASSERT_TRUE(camera_->WaitForLoginSessions(0, simcam_test::kEventDeadlineMs));

  camera_->SetFault(simcam::Channel::kLogin, 0x1000, simcam::MakeFault(simcam::FaultKind::kNoAnswer));
  WireClient s;
  ASSERT_TRUE(s.Open(kAddress, 8060, login));
  // kNoAnswer sends nothing within 300 ms but keeps the connection open. The attempt is not
  // counted as a session.
  EXPECT_TRUE(s.Recv(1, 300).empty());
  EXPECT_FALSE(s.PeerClosed(100));
  EXPECT_EQ(camera_->OpenLoginSessions(), 0);
}

TEST_F(LoginPort, RecordsRequestsAsReceived) {
  WireClient c;
  ASSERT_EQ(Login(c, kOperatorOk), 0);
  std::vector<simcam::Request> requests = camera_->Requests(simcam::Channel::kLogin);
  ASSERT_EQ(requests.size(), 1u);
  const simcam::Request& r = requests[0];
  EXPECT_EQ(r.magic, kLoginMagic);
  EXPECT_EQ(r.command, 0x1000u);
  EXPECT_EQ(r.length, 66u);
  EXPECT_EQ(r.parameter, 0u);
  // body is kept as received, still enciphered. plain is the deciphered 66-byte record.
  EXPECT_EQ(r.body, FromHex(kOperatorOk));
  ASSERT_EQ(r.plain.size(), 66u);
  // The password starts at 33, so 15 characters fill 33..47 and the terminator sits at 48. "PWD:"
  // fills 49..52 and the 12-character text fills 53..64, so its last character '6' is at 64 and
  // the terminator at 65.
  EXPECT_EQ(r.plain[48], 0);    // terminator of the 15-character password
  EXPECT_EQ(r.plain[64], '6');  // travels in clear
  EXPECT_EQ(r.plain[65], 0);
}

TEST_F(LoginPort, OtherMagicEndsTheConnectionUnanswered) {
  WireClient c;
  ASSERT_TRUE(c.Open(kAddress, 8060, simcam_test::Frame(simcam_test::kCommandMagic, 0x1000, FromHex(kAdminOk))));
  // A command-magic frame on the login port is closed without a reply and never reaches the
  // attempt log.
  EXPECT_TRUE(c.PeerClosed());
  EXPECT_TRUE(camera_->LoginAttempts().empty());
}

TEST_F(LoginPort, StopClosesOpenSessionsAndStartServesAgain) {
  WireClient c;
  ASSERT_EQ(Login(c, kAdminOk), 0);
  // Stop closes the open session and the listener. Start then serves logins on the same camera
  // again.
  camera_->Stop();
  EXPECT_TRUE(c.PeerClosed());
  EXPECT_EQ(camera_->OpenLoginSessions(), 0);
  WireClient refused;
  EXPECT_FALSE(refused.Connect(kAddress, 8060));

  ASSERT_TRUE(camera_->Start());
  WireClient again;
  EXPECT_EQ(Login(again, kAdminOk), 0);
}

}  // namespace
