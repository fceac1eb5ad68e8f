// Simulated licence-plate camera.
//
// A Camera plays one camera on its own loopback address: the login port
// (credential record, ID record), the command port (16-byte header, fixed
// records, status words, whitelist, camera log) and the push port (client
// announcement, heartbeats, messages pushed on request, with hostile ways of
// delivering them). Tests drive it in-process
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

// The camera's TCP services. New services (RTSP, ...) get a value here and a
// port in SimConfig.
enum class Channel : uint8_t { kLogin, kCommand, kPush, kRtsp };

const char* ChannelName(Channel channel);                  // "login", "command", "push", "rtsp"
std::optional<Channel> ParseChannel(const std::string& name);

constexpr uint16_t kLoginPort = 8060;
constexpr uint16_t kCommandPort = 8062;
constexpr uint16_t kPushPort = 8065;
constexpr uint16_t kRtspMainPort = 8557;
constexpr uint16_t kRtspSubPort = 8556;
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
  std::string software = "V2.1.S130";  // passes the control's firmware check
  std::string algorithm = "ALG3.1";
};

// The clip the build generated for the RTSP ports (640 x 360, 25 pictures
// per second, H.264); empty where the build made none.
std::string DefaultRtspClip();
// The same picture (2 s) as an MPEG-4 part 2 elementary stream (key picture
// every 12) and as baseline 4:2:0 JPEG pictures one after the other. A clip
// is told by its first bytes: 00 00 01 B0 MPEG-4, FF D8 JPEG, else H.264.
// MPEG-4 streams as "MP4V-ES" on payload 96 (one VOP per frame, the headers
// before the first VOP as the SDP's "config="), JPEG as RTP/JPEG on payload
// 26 (type 1, or 65 with restart markers; Q 255 with the tables in the
// first packet of each picture; the scan without its EOI).
std::string Mpeg4RtspClip();
std::string MjpegRtspClip();

struct SimConfig {
  std::string address = "127.0.0.2";
  uint16_t login_port = kLoginPort;
  uint16_t command_port = kCommandPort;
  uint16_t push_port = kPushPort;
  uint16_t rtsp_main_port = kRtspMainPort;
  uint16_t rtsp_sub_port = kRtspSubPort;
  // The web server's port (the cameras use 80); 0 = no web server.
  uint16_t http_port = 0;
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
  // The H.264 clip (Annex B) that both RTSP ports stream, looped, at
  // rtsp_frame_rate pictures per second. The default is the clip the build
  // generates; an empty path or a clip that cannot be read makes DESCRIBE
  // answer "404 Not Found".
  std::string rtsp_clip = DefaultRtspClip();
  int rtsp_frame_rate = 25;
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
  kTrickle,        // the normal answer, one byte at a time, `value` ms apart (default 1000)
};

const char* FaultKindName(FaultKind kind);
std::optional<FaultKind> ParseFaultKind(const std::string& name);

struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::optional<uint32_t> value;
  int delay_ms = 0;        // wait this long before answering
  int count = 0;           // applies to the next `count` requests; 0 = until cleared
  int after = 0;           // the first `after` requests are answered normally
  bool close_after = false;  // close the connection after the (faulty) answer
};

// The pace of a slow link on the command port: request bodies are read and
// answers sent `bytes` at a time, `interval_ms` apart (bytes 0: at once).
// One byte every few seconds makes a camera that trickles both ways. With
// `for_bytes` set, only that many bytes of each body and answer go at the
// pace and the rest at once: a link that is slow for a while, then fast.
// With `answers` false only request bodies go at the pace and answers at
// once: a camera that is slow to take what it is sent.
struct Pace {
  size_t bytes = 0;
  int interval_ms = 0;
  size_t for_bytes = 0;  // 0: the whole body
  bool answers = true;
};

inline Fault MakeFault(FaultKind kind, std::optional<uint32_t> value = std::nullopt) {
  Fault fault;
  fault.kind = kind;
  fault.value = value;
  return fault;
}

// ---- Push port --------------------------------------------------------------

// Message ids of the push port.
constexpr uint32_t kPushClientType = 0x2000;   // client -> camera, body: u32 client type
constexpr uint32_t kPushHeartbeat = 0x10000;   // both ways, no body
constexpr uint32_t kPushPlateResult = 0;
constexpr uint32_t kPushIoState = 2;
constexpr uint32_t kPushTriggerLoopChanged = 0x1001;
constexpr uint32_t kPushSerial1 = 0x1002;
constexpr uint32_t kPushSerial2 = 0x1003;
constexpr uint32_t kPushDeviceMessage = 0x0F110018;
constexpr uint32_t kPushOtherMessage = 0x0F110019;
constexpr uint32_t kPushUnrecognisedPicture = 0x0F11001A;
constexpr uint32_t kPushRecognition = 0x0F120001;
constexpr uint32_t kPushDeviceMessage2 = 0x0F120002;
constexpr size_t kPlateHeadSize = 80;          // plate-result head before protocol version 108
constexpr size_t kPlateHeadSizeExtended = 348; // from version 108 on

// How a pushed message travels.
enum class Delivery : uint8_t {
  kWhole,          // header and body in one send
  kByteByByte,     // every byte in a send of its own, with a short pause after each
  kCloseMidBody,   // header and half the body, then the connection is closed
  kWrongMagic,     // the header's first word is 0x12345678
  kDeclaredLength, // the header announces PushOptions::declared_length bytes; the body follows as it is
};
const char* DeliveryName(Delivery delivery);
std::optional<Delivery> ParseDelivery(const std::string& name);

struct PushOptions {
  Delivery delivery = Delivery::kWhole;
  uint32_t declared_length = 0;  // for kDeclaredLength
  uint32_t value = 0;            // the header's fourth word
};

// The camera's answer to a heartbeat.
struct HeartbeatReply {
  enum class Mode : uint8_t {
    kAnswer,     // the 16-byte reply at once
    kIgnore,     // no reply
    kAfterPush,  // first the message below, then the reply
    kBadMagic,   // the 16-byte reply with the magic 0x12345678
  } mode = Mode::kAnswer;
  uint32_t id = kPushIoState;
  Bytes body = {1};
};

// What the push port does with a new connection.
enum class PushAccept : uint8_t {
  kAccept,
  kRefuse,  // close it at once
};

// Picture sampling of a generated scene JPEG.
enum class Sampling : uint8_t { k420, k422, k444, kGray };
const char* SamplingName(Sampling sampling);
std::optional<Sampling> ParseSampling(const std::string& name);

// A generated scene picture: sky, road, a car carrying a plate, fine texture
// all over (so it codes to the size of a camera's picture), and a flat marker
// square of the given colour at (16, 16)-(80, 80) by which a test can tell
// pictures apart after decoding.
struct SceneSpec {
  int width = 1920;
  int height = 1080;
  Sampling sampling = Sampling::k420;
  int quality = 4;   // FFmpeg's quantiser scale (2 best .. 31); not used for greyscale
  uint32_t seed = 1; // texture
  uint8_t marker[3] = {255, 0, 0};  // red, green, blue
  int plate_box[4] = {0, 0, 0, 0};  // where the plate is drawn (left, top, right, bottom); none when all 0
};
// Colour scenes are coded by FFmpeg's MJPEG encoder; greyscale scenes by the
// camera's own baseline coder (flat 8 x 8 blocks).
Bytes SceneJpeg(const SceneSpec& spec);

// Broken pictures for hostile tests.
enum class JpegDamage : uint8_t {
  kNone,
  kTruncated,  // cut in the middle of the coded data; FF D9 put back at the end
  kNoEnd,      // the final FF D9 removed
};
Bytes DamageJpeg(const Bytes& jpeg, JpegDamage damage);

// The body of a plate-result message.
struct PlateResult {
  int32_t type = 1;
  std::string plate = "A12345";  // GBK bytes; cut to 15
  int32_t color = 1;
  int32_t reserved24 = 0;
  int32_t box[4] = {100, 200, 300, 260};
  int32_t time[6] = {2024, 5, 6, 7, 8, 9};
  int32_t valid = 1;
  bool extended = false;  // the 348-byte head of protocol version 108
  uint8_t fake = 0;       // fake-plate flag (extended head only)
  Bytes picture;
  std::optional<int32_t> picture_length;  // the head's picture length; default: picture.size()
  std::optional<size_t> cut_to;           // the body cut to this many bytes
};
Bytes EncodePlateResult(const PlateResult& result);

// ---- RTSP ports ---------------------------------------------------------------
//
// Both RTSP ports (main and sub-stream) serve "rtsp://<address>:<port>/h264"
// with one video track, control "track1", RTP interleaved on the TCP
// connection (channels 0 and 1), digest authorisation with the login accounts,
// the "a=iminfo:<height>&<width>&<frame rate>&0" SDP line, a sender report
// about every second, and the clip of SimConfig::rtsp_clip looped at its frame
// rate. Every request is recorded as a Request of Channel::kRtsp: body = the
// request text, parameter = its CSeq, length = the text's length.

// How DESCRIBE is challenged.
enum class RtspAuth : uint8_t {
  kDigest,  // 401 with a Digest challenge until a valid Authorization comes
  kNone,    // no authorisation
  kBasic,   // 401 with a challenge that is not Digest, whatever the request carries
};

// How a picture's marker bit travels: on its last RTP packet, or on a packet
// of its own without payload that follows it (the marker packet: a bare
// 12-byte header, or one with a CSRC, a header extension or padding).
enum class RtspMarkerPacket : uint8_t {
  kNone,
  kBare,
  kCsrc,
  kExtension,
  kPadding,
};
const char* RtspMarkerPacketName(RtspMarkerPacket kind);  // "none", "bare", ...
std::optional<RtspMarkerPacket> ParseRtspMarkerPacket(const std::string& name);

// What the RTSP ports do with a new connection.
enum class RtspAccept : uint8_t {
  kAccept,
  kRefuse,  // close it at once
  kSilent,  // read the requests, never answer
};

struct RtspBehaviour {
  RtspAuth auth = RtspAuth::kDigest;
  RtspAccept accept = RtspAccept::kAccept;
  bool split_replies = false;    // every reply goes out in pieces of a few bytes, each its own write
  bool media_with_play = false;  // the first access unit goes out in the same write as the PLAY reply
  int announced_frame_rate = 0;  // > 0: the SDP's "a=iminfo:" states this rate; the stream keeps its own
  // > 0: a stream sends this many access units after PLAY, then holds (sends
  // nothing, its connection open) until the behaviour is set with 0 again.
  int hold_after_units = 0;
  // > 0: each picture's last RTP packet carries only this many bytes of it
  // (MPEG-4: of the VOP; JPEG: of the scan; H.264: of its last unit, as an
  // FU-A end fragment), the packets before it as full as before.
  int last_packet_bytes = 0;
  // Not kNone: each picture ends with a marker packet without payload after
  // its last packet, which then goes without the marker.
  RtspMarkerPacket marker_packet = RtspMarkerPacket::kNone;
};

// Items put into a playing stream once, before its next access unit.
enum class RtspInjection : uint8_t {
  kZeroLength,  // an interleaved item of length 0
  kOversize,    // an item announcing 9,000 bytes (above 8,192), with its payload
  kBadChannel,  // an item on channel 7
  kText,        // an RTSP reply in the middle of the stream
  kStapA,       // a STAP-A packet carrying SPS and PPS
  kHugeUnit,    // the next key access unit grown above 2 MiB by a filler unit
  // Over UDP or interleaved, any clip: the next picture that travels in three
  // or more RTP packets loses its second packet (its sequence number is
  // skipped), or has its second and third packets sent the other way round.
  kLosePacket,
  kSwapPackets,
  // H.264 only: the next key picture whose slice travels in FU-A fragments
  // loses its packets up to and including the slice's start fragment (its
  // parameter sets go with them); the sequence numbers are skipped.
  kLoseKeyStart,
};
const char* RtspInjectionName(RtspInjection kind);  // "zero-length", "oversize", ...
std::optional<RtspInjection> ParseRtspInjection(const std::string& name);

// ---- Web server ---------------------------------------------------------------
//
// On SimConfig::http_port (none by default) the camera answers
// "GET /vb.htm?getalarmstatus" with "200 OK" and the body
// "getalarmstatus= <alarm_status>\r\n", when the request carries Basic
// authorisation of a login account; "401 Unauthorized" without it, "404 Not
// Found" for another path. The connection stays open for further requests.
struct HttpBehaviour {
  int alarm_status = 0;
  std::string answer;        // a body of its own in place of the status text
  size_t body_piece = 0;     // > 0: the body goes out in pieces of this size...
  int piece_pause_ms = 20;   // ...this far apart
  bool silent = false;       // read the request, never answer
};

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

// The firmware upgrade and the file transfer as the camera saw them.
struct FileTransferState {
  int announcements = 0;           // announcements received
  uint32_t announced_length = 0;   // the last announcement's file length
  std::string descriptor;          // the last transfer descriptor text
  int files = 0;                   // file steps received
  Bytes received;                  // the last file accepted
};
// The status words the camera answers; 0 = accepted.
struct FileAnswers {
  uint32_t announce = 0;
  uint32_t file = 0;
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
  // The pace of the command port from its next request on (in-process only).
  void SetCommandPace(Pace pace);

  // Whitelist (176-byte entries). Add returns the index given by the camera.
  int64_t AddWhitelistEntry(const Bytes& entry);
  std::vector<Bytes> WhitelistEntries() const;
  void ClearWhitelist();
  // The index the next new whitelist entry gets.
  void SetNextWhitelistIndex(int64_t index);
  // The total that whitelist pages state, whatever the list holds (nullopt:
  // the true number).
  void SetReportedWhitelistTotal(std::optional<uint32_t> total);

  // Camera log.
  void AddLogRecord(LogRecord record);
  void ClearLog();
  // The total that log pages state, whatever the log holds (nullopt: the
  // true number).
  void SetReportedLogTotal(std::optional<uint32_t> total);

  // Firmware upgrade (0x1003 / 0x1004) and file transfer (0x0F110013 /
  // 0x0F110014): the answers to give and what arrived.
  void SetUpgradeAnswers(FileAnswers answers);
  FileTransferState Upgrade() const;
  void SetTransferAnswers(FileAnswers answers);
  FileTransferState Transfer() const;

  // Pictures on the memory card (0x7300..0x7303): files by full path
  // ("/mnt/sd/20261212/a.jpg"), and one recycled by the card (asked for
  // again, it is answered with status 1 and no picture); the photo a pickup
  // request returns (none: status 1 and no photo).
  void AddCardFile(const std::string& path, Bytes bytes);
  void RemoveCardFile(const std::string& path);
  void SetPickupPhoto(Bytes photo);

  // Push port. A push session is an open push connection whose client has
  // announced itself (client-type message); messages the client sends are
  // recorded as requests of Channel::kPush.
  int PushSessions() const;
  bool WaitForPushSessions(int count, int timeout_ms) const;
  // Client-type announcements received so far (over all connections).
  int PushAnnouncements() const;
  // Sends one message (16-byte header and body) to every push session;
  // returns the number of sessions it went to.
  int Push(uint32_t id, const Bytes& body, const PushOptions& options = {});
  void SetHeartbeatReply(HeartbeatReply reply);
  void SetPushAccept(PushAccept accept);
  // A forced trigger (0x700A) pushes a plate result of type 7 with a
  // 640 x 360 scene, stamped with the local time (default); off: nothing.
  void SetTriggerPush(bool on);
  // Closes every open push connection now.
  void DropPushSessions();

  // RTSP ports. A session plays once PLAY was answered, until its connection
  // closes or TEARDOWN arrives.
  void SetRtspBehaviour(const RtspBehaviour& behaviour);
  RtspBehaviour GetRtspBehaviour() const;
  // Another clip for the streams that start from now on; false with a reason
  // when it cannot be read.
  bool SetRtspClip(const std::string& path, std::string* error = nullptr);
  int RtspSessions() const;
  bool WaitForRtspSessions(int count, int timeout_ms) const;
  // Access units sent and RTCP packets received over all sessions so far.
  uint64_t RtspUnitsSent() const;
  int RtcpPacketsReceived() const;
  // Puts the item into every playing stream; returns the number of streams.
  int InjectRtsp(RtspInjection kind);
  // Closes every open RTSP connection now.
  void DropRtspSessions();

  // Web server (SimConfig::http_port).
  void SetHttpBehaviour(const HttpBehaviour& behaviour);
  HttpBehaviour GetHttpBehaviour() const;
  std::vector<std::string> HttpRequests() const;  // the request texts, header only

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
