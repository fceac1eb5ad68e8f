// The `simcam` program and its control socket, as a test in another process
// uses them.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "wire.h"

// The spawned simcam gets this test's environment through this POSIX global, which is passed to
// posix_spawn in SetUp.
extern char** environ;

namespace {

using simcam_test::Bytes;
using simcam_test::FromHex;
using simcam_test::Le32;
using simcam_test::WireClient;

// Both addresses go to simcam on its command line. Each control line that names a camera starts
// with one of them, and CAMERAS lists them in this order.
const char kCam1[] = "127.0.73.2";
const char kCam2[] = "127.0.73.3";

// admin / 123456 / "" under the login key (see login_test.cpp).
const char kAdminOk[] =
    "ba87c5d7d9340beaf76e88ae32d009b7f76e88ae32d009b7f76e88ae32d009b723ff1c167f5c666cf76e88ae32d009b701c36bf2c802b7e7f76e"
    "88ae32d009b70000";

class ControlClient {
 public:
  // The port is the one simcam printed on its READY line. The same connection carries every Call
  // of a test.
  bool Connect(uint16_t port) { return client_.Connect("127.0.0.1", port); }

  // The first line of the answer, and the lines it announces ("OK <n>").
  std::string Call(const std::string& line, std::vector<std::string>* more = nullptr) {
    // The command is written as its text and then a separate newline. Every answer is read back
    // line by line, ending at '\n'.
    client_.Send(Bytes(line.begin(), line.end()));
    client_.Send({'\n'});
    std::string first = ReadLine();
    if (more) {
      more->clear();
      // Only pass `more` when the answer is "OK <n>". substr(3) skips "OK ", so "OK 3" reads three
      // more lines. std::stoul throws on an "ERR ..." answer, because no digits follow. It skips
      // leading blanks and stops at the first non-digit, so "OK 1 1" gives 1.
      size_t n = std::stoul(first.substr(3));
      for (size_t i = 0; i < n; ++i) more->push_back(ReadLine());
    }
    return first;
  }

 private:
  // Reads one byte at a time so nothing past the newline is taken, and the next answer is left for
  // the next read. An empty Recv returns whatever was gathered so far.
  std::string ReadLine() {
    std::string line;
    for (;;) {
      Bytes b = client_.Recv(1);
      if (b.empty() || b[0] == '\n') return line;
      line += char(b[0]);
    }
  }

  WireClient client_;
};

// SetUp starts simcam as a child with its stdout on a pipe, and connects once the child reports
// its control port. TearDown ends and reaps the child if a test has not already done so.
class SimcamProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes the child's stdout, and the child closes its copy of the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Port 0 is passed, so the real port is read from the READY line below rather than fixed here.
    std::vector<std::string> args = {SIMCAM_EXE, "--control-port", "0", "--exit-with-parent", kCam1, kCam2};
    std::vector<char*> argv;
    // data() gives the non-const char* that posix_spawn wants. The pointers point into `args`,
    // which lives to the end of SetUp.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid_, SIMCAM_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so fgets sees end-of-file if the child exits before printing
    // READY, instead of waiting for ever.
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, stdout_), nullptr);
    unsigned port = 0;
    // The line is streamed into the failure message, so an unexpected first line is shown.
    ASSERT_EQ(std::sscanf(line, "READY %u", &port), 1) << line;
    ASSERT_TRUE(control_.Connect(uint16_t(port)));
  }

  void TearDown() override {
    // pid_ is -1 if the spawn failed, or if a test already reaped the child. This keeps kill and
    // waitpid away from a reaped pid.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_) fclose(stdout_);
  }

  // Opens a login connection to kCam1 and returns the 4-byte status word, or -1 if the connection,
  // header or status fails. The connection stays open in `c`, so an accepted login remains a
  // session until `c` closes.
  static int64_t Login(WireClient& c) {
    if (!c.Open(kCam1, 8060, simcam_test::Frame(simcam_test::kLoginMagic, 0x1000, FromHex(kAdminOk)))) return -1;
    simcam_test::ReplyHeader h;
    if (!c.RecvHeader(&h)) return -1;
    Bytes status = c.Recv(4);
    return status.size() == 4 ? int64_t(Le32(status.data())) : -1;
  }

  pid_t pid_ = -1;
  FILE* stdout_ = nullptr;
  ControlClient control_;
};

TEST_F(SimcamProgram, ServesCamerasConfiguredThroughTheControlSocket) {
  EXPECT_EQ(control_.Call("CAMERAS"), std::string("OK ") + kCam1 + " " + kCam2);

  // Accounts and login status.
  EXPECT_EQ(control_.Call(std::string(kCam1) + " USERS CLEAR"), "OK");
  // After USERS CLEAR no account exists, so even admin is refused with status 1.
  WireClient nobody;
  EXPECT_EQ(Login(nobody), 1);
  EXPECT_EQ(control_.Call(std::string(kCam1) + " USER admin 123456"), "OK");
  // LOGINSTATUS 3 forces status 3 on valid credentials. "normal" brings back the real check.
  EXPECT_EQ(control_.Call(std::string(kCam1) + " LOGINSTATUS 3"), "OK");
  WireClient busy;
  EXPECT_EQ(Login(busy), 3);
  EXPECT_EQ(control_.Call(std::string(kCam1) + " LOGINSTATUS normal"), "OK");
  WireClient session;
  EXPECT_EQ(Login(session), 0);
  // Only `session` was accepted, so one session is counted although three connections are open.
  EXPECT_EQ(control_.Call(std::string(kCam1) + " SESSIONS"), "OK 1");
  std::vector<std::string> logins;
  // All three attempts are listed. Index 2 is the accepted one, with its texts in hex.
  EXPECT_EQ(control_.Call(std::string(kCam1) + " LOGINS", &logins), "OK 3");
  EXPECT_EQ(logins.at(2), "0 1 61646d696e 313233343536 5057443a");  // admin, 123456, "PWD:"
  session.Close();
  // Closing happens on the client side. WAIT lets the server report once its count reaches 0 or
  // the deadline passes.
  EXPECT_EQ(control_.Call(std::string(kCam1) + " WAIT SESSIONS 0 " + std::to_string(simcam_test::kEventDeadlineMs)), "OK");

  // Preloaded record, a set read back, and the request record.
  std::string record(144, 'a');
  // 144 hex digits 'a' preload 72 bytes of 0xaa, and the 0x3000 request returns exactly those
  // bytes.
  EXPECT_EQ(control_.Call(std::string(kCam2) + " RECORD 0x3000 " + record), "OK");
  simcam_test::Exchange get = simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x3000, {});
  EXPECT_EQ(get.payload, Bytes(72, 0xaa));
  simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x720D, {0xd0, 0x07, 0, 0});
  // The set was sent to 0x720D but is read back under 0x720C, as the bytes that were sent, in hex.
  EXPECT_EQ(control_.Call(std::string(kCam2) + " READ 0x720C"), "OK d0070000");
  std::vector<std::string> requests;
  // The two entries are the 0x3000 get and the 0x720D set. The set is the second entry, with
  // magic, command, length and body in hex.
  EXPECT_EQ(control_.Call(std::string(kCam2) + " REQUESTS command", &requests), "OK 2");
  EXPECT_EQ(requests.at(1), "2 command 0x51589158 0x0000720d 4 0 d0070000 -");

  // A counted fault.
  EXPECT_EQ(control_.Call(std::string(kCam2) + " FAULT command 0x3000 zero-length count=1 close"), "OK");
  // count=1 makes only the next 0x3000 request get an empty answer. The one after it has the
  // preloaded 72 bytes again.
  EXPECT_EQ(simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x3000, {}).header.length, 0u);
  EXPECT_EQ(simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x3000, {}).header.length, 72u);

  // Whitelist, camera log, device information.
  std::string entry = "0000000000000000" + std::string("41383838") + std::string(2 * 176 - 24, '0');
  EXPECT_EQ(control_.Call(std::string(kCam2) + " WHITELIST ADD " + entry), "OK 1");
  std::vector<std::string> entries;
  EXPECT_EQ(control_.Call(std::string(kCam2) + " WHITELIST", &entries), "OK 1");
  // The first byte reads back as 01, although the entry was added with 00.
  EXPECT_EQ(entries.at(0).substr(0, 24), "010000000000000041383838");
  EXPECT_EQ(control_.Call(std::string(kCam2) + " CAMLOG ADD 3 1 2024-05-01 08:00:07 gate opened by hand"), "OK");
  Bytes query(56, 0);
  query[0] = 1;
  simcam_test::Exchange log = simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x7400, query);
  // The two texts are read as NUL-terminated strings at offsets 48 and 24 of the 5852-byte answer.
  ASSERT_EQ(log.payload.size(), 5852u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&log.payload[12 + 36])), "gate opened by hand");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&log.payload[12 + 12])), "2024-05-01 08:00:07");
  // Totals stated in place of the true ones, and back.
  auto u32 = [](const Bytes& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
  EXPECT_EQ(control_.Call(std::string(kCam2) + " CAMLOG TOTAL 100001"), "OK");
  log = simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x7400, query);
  // The stated total at offset 4 changes, while the record count at offset 8 stays at the one real
  // record.
  EXPECT_EQ(u32(log.payload, 4), 100001u);
  EXPECT_EQ(u32(log.payload, 8), 1u) << "the records stay as they are";
  EXPECT_EQ(control_.Call(std::string(kCam2) + " CAMLOG TOTAL -"), "OK");
  EXPECT_EQ(u32(simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x7400, query).payload, 4), 1u);
  Bytes pageQuery(20, 0);
  pageQuery[0] = 1;
  EXPECT_EQ(control_.Call(std::string(kCam2) + " WHITELIST TOTAL 0xFFFFFFFF"), "OK");
  simcam_test::Exchange page = simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x7106, pageQuery);
  EXPECT_EQ(u32(page.payload, 0), 0xFFFFFFFFu);
  EXPECT_EQ(u32(page.payload, 8), 1u);
  // 0x100000000 needs 33 bits, so it is refused, while 0xFFFFFFFF above was taken.
  EXPECT_EQ(control_.Call(std::string(kCam2) + " WHITELIST TOTAL 0x100000000").substr(0, 4), "ERR ");
  EXPECT_EQ(control_.Call(std::string(kCam2) + " WHITELIST TOTAL -"), "OK");
  EXPECT_EQ(u32(simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x7106, pageQuery).payload, 0), 1u);
  // The "x:" prefix gives the value in hex. The 0x1000 answer then starts with the model as
  // NUL-terminated text.
  EXPECT_EQ(control_.Call(std::string(kCam2) + " DEVINFO model x:4b5033333038"), "OK");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(
                simcam_test::Request(kCam2, 8062, simcam_test::kCommandMagic, 0x1000, {}).payload.data())),
            "KP3308");
}

TEST_F(SimcamProgram, ReportsErrorsAndShutsDownOnCommand) {
  // Every error is a single "ERR ..." line, so Call still reads exactly one line.
  EXPECT_EQ(control_.Call("NONSENSE"), "ERR unknown command or camera NONSENSE");
  // "abc" has three hex digits, which cannot form whole bytes.
  EXPECT_EQ(control_.Call(std::string(kCam1) + " RECORD 0x3000 abc"), "ERR bad hex");
  EXPECT_EQ(control_.Call(std::string(kCam1) + " FAULT video 0x1 none"), "ERR unknown channel video");
  EXPECT_EQ(control_.Call(std::string(kCam1) + " FAULT command 0x3000 sometimes"), "ERR unknown fault sometimes");
  // Adding an address that is already served is refused.
  EXPECT_EQ(control_.Call(std::string("ADD ") + kCam1).substr(0, 4), "ERR ");

  EXPECT_EQ(control_.Call("ADD 127.0.73.4"), "OK");
  // The added camera answers at once. Its 0x1000 reply carries a 184-byte body.
  EXPECT_EQ(simcam_test::Request("127.0.73.4", 8062, simcam_test::kCommandMagic, 0x1000, {}).header.length, 184u);
  EXPECT_EQ(control_.Call(std::string(kCam1) + " STOP"), "OK");
  WireClient refused;
  // After STOP the camera's command port no longer accepts connections.
  EXPECT_FALSE(refused.Connect(kCam1, 8062));

  EXPECT_EQ(control_.Call("SHUTDOWN"), "OK");
  int status = -1;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  // The child is reaped here, so pid_ is cleared to keep TearDown from signalling or waiting on it
  // again.
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
