// Simulated licence-plate camera.
//
// A Camera plays one camera on its own loopback address: the login port
// (credential record, ID record) and the command port (16-byte header, fixed
// records, status words, whitelist, camera log). Tests drive it in-process
// through this interface; the `simcam` program exposes the same operations on
// a line-based control socket (see README.md).
//
// Every method is thread-safe and may be called while clients are connected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simcam {

using Bytes = std::vector<uint8_t>;

// The camera's TCP services. New services (push channel, RTSP, ...) get a
// value here and a port in SimConfig.
enum class Channel : uint8_t { kLogin, kCommand };

const char* ChannelName(Channel channel);                  // "login", "command"
std::optional<Channel> ParseChannel(const std::string& name);

constexpr uint16_t kLoginPort = 8060;
constexpr uint16_t kCommandPort = 8062;
constexpr uint32_t kLoginMagic = 0x5158915A;
constexpr uint32_t kCommandMagic = 0x51589158;
constexpr uint32_t kReplyFlag = 0xF0000000;
constexpr uint32_t kLoginRecordCommand = 0x1000;  // on the login port
constexpr uint32_t kIdRecordCommand = 0x2000;     // on the login port
constexpr size_t kHeaderSize = 16;
constexpr size_t kLoginRecordSize = 66;
constexpr size_t kIdRecordSize = 128;

// Login status words.
constexpr uint32_t kLoginOk = 0;
constexpr uint32_t kLoginNoUser = 1;
constexpr uint32_t kLoginBadPassword = 2;
constexpr uint32_t kLoginTooMany = 3;

// Record sizes of the list commands.
constexpr size_t kWhitelistEntrySize = 176;
constexpr size_t kWhitelistBatchSize = 3528;
constexpr size_t kWhitelistQuerySize = 20;
constexpr size_t kWhitelistPageSize = 3536;
constexpr size_t kWhitelistPerPage = 20;
constexpr size_t kLogQuerySize = 56;
constexpr size_t kLogRecordSize = 292;
constexpr size_t kLogPageSize = 5852;
constexpr size_t kLogPerPage = 20;
constexpr size_t kDeviceInfoSize = 184;
constexpr size_t kUserAccountsSize = 231;

// One login account. When `code` is set, the third field of the credential
// record must read "PWD:" followed by exactly that text.
struct Account {
  std::string user;
  std::string password;
  std::optional<std::string> code;
};

// Texts of the device-information record (command 0x1000 on the command port).
struct DeviceInfo {
  std::string model = "R9040";
  std::string mac = "00:1A:2B:3C:4D:5E";
  int32_t edition = 0;
  std::string serial = "SIM00000001";
  std::string hardware = "HW1.0";
  std::string software = "V1.2.0.123";
  std::string algorithm = "ALG3.1";
};

struct SimConfig {
  std::string address = "127.0.0.2";
  uint16_t login_port = kLoginPort;
  uint16_t command_port = kCommandPort;
  // DES keys: eight characters, used as the 64 key bits.
  std::string login_key = "3Rd2Kq0v";
  std::string id_key = "8tb2nw41";
  std::string user_key = "m572PxrT";
  std::vector<Account> accounts = {{"admin", "admin", std::nullopt}};
  // Plain text of the ID record: two three-digit numbers, e.g. "012345".
  std::string id_text = "001002";
  // Concurrent logged-in sessions before status 3; 0 = no limit.
  int max_login_sessions = 0;
  DeviceInfo device;
  // Index the camera gives to the first whitelist entry it stores.
  int64_t first_whitelist_index = 1;
};

// How the camera mis-answers a request. The request is still recorded; it is
// processed (stored, whitelisted, ...) unless the fault is kNoAnswer or
// kCloseAtOnce.
enum class FaultKind : uint8_t {
  kNone,           // answer normally (only delay_ms applies)
  kWrongCommand,   // reply header command = value, or the request command without the reply bits
  kZeroLength,     // reply header with length 0 and nothing after it
  kShortBody,      // body cut to `value` bytes (default half); the header gives the cut length
  kTruncatedBody,  // header gives the full length, only `value` bytes (default half) follow
  kMissingStatus,  // header announces the status word, which is not sent
  kStatus,         // status word = value (default 1); added to replies without one
  kNoAnswer,       // read the request, never answer; hold the connection until the peer closes
  kCloseAtOnce,    // close the connection as soon as the request arrived
};

const char* FaultKindName(FaultKind kind);
std::optional<FaultKind> ParseFaultKind(const std::string& name);

struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::optional<uint32_t> value;
  int delay_ms = 0;        // wait this long before answering
  int count = 0;           // applies to the next `count` requests; 0 = until cleared
  bool close_after = false;  // close the connection after the (faulty) answer
};

inline Fault MakeFault(FaultKind kind, std::optional<uint32_t> value = std::nullopt) {
  Fault fault;
  fault.kind = kind;
  fault.value = value;
  return fault;
}

// One request as the camera received it.
struct Request {
  uint64_t seq = 0;  // 1, 2, ... over all channels of the camera
  Channel channel = Channel::kCommand;
  uint32_t magic = 0;
  uint32_t command = 0;
  uint32_t length = 0;
  uint32_t parameter = 0;
  Bytes body;   // as it arrived (enciphered where the protocol enciphers)
  Bytes plain;  // deciphered body of the login record and the user-accounts set; empty otherwise
};

// One credential record as the camera understood it.
struct LoginAttempt {
  std::string user;
  std::string password;
  std::string third;  // the whole third field, e.g. "PWD:abc"
  bool well_formed = false;
  std::optional<uint32_t> status;  // the status word of the answer; none when it carried none
};

// One record of the camera log.
struct LogRecord {
  int32_t type = 1;
  int32_t port = 0;
  std::string time;  // "YYYY-MM-DD hh:mm:ss"
  std::string text;
};

class Camera {
 public:
  explicit Camera(SimConfig config);
  ~Camera();  // stops
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Binds and listens on every port of the camera; false (with a reason) when
  // a port cannot be bound. Start after Stop serves the kept state again.
  bool Start(std::string* error = nullptr);
  // Closes the listeners and every open connection and joins all threads.
  void Stop();
  bool running() const;
  const std::string& address() const;

  // Back to the configuration given at construction: records, lists, faults,
  // accounts, delays and the request record. Open connections stay open.
  void Reset();

  // Records of the command port, keyed by command (get or set code of a
  // pair; both address the same record). `sub` selects the serial port of
  // commands 0x6100/0x6101 (1 or 2), 0 otherwise. Any command may be
  // preloaded: an unknown command then answers with these bytes.
  void SetRecord(uint32_t command, Bytes bytes, uint32_t sub = 0);
  Bytes GetRecord(uint32_t command, uint32_t sub = 0) const;
  void SetDeviceInfo(const DeviceInfo& info);

  // Login port.
  void SetAccounts(std::vector<Account> accounts);
  void AddAccount(Account account);
  void SetMaxLoginSessions(int max);
  void SetIdText(std::string text);
  int OpenLoginSessions() const;
  bool WaitForLoginSessions(int count, int timeout_ms) const;
  std::vector<LoginAttempt> LoginAttempts() const;

  // Faults, per channel and command.
  void SetFault(Channel channel, uint32_t command, Fault fault);
  void ClearFault(Channel channel, uint32_t command);
  void ClearFaults();
  // Delay before every answer of every channel (added to a fault's delay).
  void SetReplyDelay(int ms);

  // Whitelist (176-byte entries). Add returns the index given by the camera.
  int64_t AddWhitelistEntry(const Bytes& entry);
  std::vector<Bytes> WhitelistEntries() const;
  void ClearWhitelist();

  // Camera log.
  void AddLogRecord(LogRecord record);
  void ClearLog();

  // Request record.
  std::vector<Request> Requests() const;
  std::vector<Request> Requests(Channel channel) const;
  void ClearRequests();
  bool WaitForRequests(size_t count, int timeout_ms) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Hex helpers shared by the control interface and its clients.
std::string ToHex(const Bytes& bytes);
bool FromHex(const std::string& text, Bytes* out);

}  // namespace simcam
