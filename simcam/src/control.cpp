/*
 * Runs a line-based text control protocol over TCP for managing simulated cameras. Every line from
 * a connection goes through Execute. Server-wide verbs are handled there; otherwise the first word
 * names a camera and ExecuteOnCamera dispatches on the second word. The argument helpers parse
 * numbers, hex, texts and fault or push options, and throw ControlError, which Execute turns into
 * an "ERR" line; successes answer with "OK" lines. Cameras sit in a map keyed by address and
 * guarded by mu_. They are held by shared pointer, so a removed camera can be stopped after the
 * lock is released.
 */
#include "simcam/control.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "socket_io.h"

namespace simcam {
namespace {

// This is 16 MiB. A connection whose unfinished line grows beyond it is closed.
constexpr size_t kMaxLine = 16u << 20;

// Every argument helper throws this type, and it is the only type Execute turns into an ERR reply.
struct ControlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Words of a command line with where each starts, so that a command can
// take "the rest of the line" as one text.
struct Words {
  std::vector<std::string> words;
  std::vector<size_t> starts;
  std::string line;

  // Splits on the space character only. Runs of spaces are skipped, so "a  b" gives two words;
  // tabs stay inside words.
  explicit Words(std::string text) : line(std::move(text)) {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      if (i == line.size()) break;
      size_t end = line.find(' ', i);
      if (end == std::string::npos) end = line.size();
      starts.push_back(i);
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  size_t size() const { return words.size(); }
  // Reading past the last word throws "missing argument", so verbs can index their arguments
  // without checking the count first.
  const std::string& at(size_t i) const {
    if (i >= words.size()) throw ControlError("missing argument");
    return words[i];
  }
  // Returns an upper-cased copy, so verbs match in any case. Arguments read through at() keep
  // their case.
  std::string Verb(size_t i) const {
    std::string v = at(i);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return v;
  }
  // Returns the text from the i-th word to the end of the line, keeping its inner spacing. It is
  // empty when there is no such word.
  std::string Rest(size_t i) const { return i < starts.size() ? line.substr(starts[i]) : std::string(); }
};

uint64_t Number(const std::string& text) {
  size_t used = 0;
  uint64_t v = 0;
  try {
    // A "0x" prefix needs at least one digit after it. "0x" alone is parsed as decimal, stops
    // after the "0", and is rejected.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    v = std::stoull(hex ? text.substr(2) : text, &used, hex ? 16 : 10);
    // The skipped prefix is counted so the full-length check below compares against the whole
    // text.
    if (hex) used += 2;
  } catch (const std::exception&) {
    // Out-of-range or digitless text ends up with a used count of zero, which becomes a bad-number
    // error.
    used = 0;
  }
  // Trailing characters, as in "12ab", leave `used` short of the text length, so the text is
  // rejected.
  if (used == 0 || used != text.size()) throw ControlError("bad number " + text);
  return v;
}

// A reported total: a number, or "-" for the true one.
std::optional<uint32_t> ReportedTotal(const std::string& word) {
  if (word == "-") return std::nullopt;
  const uint64_t n = Number(word);
  // Totals above 32 bits are refused rather than cut down.
  if (n > UINT32_MAX) throw ControlError("bad total " + word);
  return uint32_t(n);
}

// A text argument: as written, or "x:" followed by its bytes in hex.
std::string Text(const std::string& word) {
  // Only a lower-case "x:" prefix selects hex, so "x:4142" gives the two bytes 0x41 0x42.
  if (word.compare(0, 2, "x:") != 0) return word;
  Bytes bytes;
  if (!FromHex(word.substr(2), &bytes)) throw ControlError("bad hex text");
  return std::string(bytes.begin(), bytes.end());
}

Bytes Hex(const std::string& word) {
  Bytes bytes;
  // "-" stands for an empty byte string, matching what HexOrDash prints for one.
  if (word != "-" && !FromHex(word, &bytes)) throw ControlError("bad hex");
  return bytes;
}

std::string HexOrDash(const Bytes& bytes) { return bytes.empty() ? "-" : ToHex(bytes); }
std::string HexText(const std::string& text) { return HexOrDash(Bytes(text.begin(), text.end())); }

// "<command>[/<sub>]"
std::pair<uint32_t, uint32_t> CommandAndSub(const std::string& word) {
  // "0x1000" gives (0x1000, 0), and "0x6100/2" gives (0x6100, 2).
  size_t slash = word.find('/');
  if (slash == std::string::npos) return {uint32_t(Number(word)), 0};
  return {uint32_t(Number(word.substr(0, slash))), uint32_t(Number(word.substr(slash + 1)))};
}

Channel ChannelArg(const std::string& word) {
  std::optional<Channel> channel = ParseChannel(word);
  if (!channel) throw ControlError("unknown channel " + word);
  return *channel;
}

std::string Lines(const std::vector<std::string>& lines) {
  // The header "OK <n>" comes before the n lines, so a client knows how many lines follow.
  std::string out = "OK " + std::to_string(lines.size()) + "\n";
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

void SetDeviceField(DeviceInfo& info, const std::string& field, const std::string& value) {
  // An unknown field name throws before anything is changed.
  if (field == "model") info.model = value;
  else if (field == "mac") info.mac = value;
  else if (field == "edition") info.edition = int32_t(Number(value));
  else if (field == "serial") info.serial = value;
  else if (field == "hardware") info.hardware = value;
  else if (field == "software") info.software = value;
  else if (field == "algorithm") info.algorithm = value;
  else throw ControlError("unknown field " + field);
}

// Reads the device-information texts back out of the camera's record.
DeviceInfo CurrentDeviceInfo(const Camera& camera) {
  // The record is read back and padded, so when DEVINFO rewrites the whole record the fields it
  // does not name keep their current values.
  Bytes r = camera.GetRecord(0x1000);
  r.resize(kDeviceInfoSize, 0);
  auto text = [&](size_t off, size_t n) {
    std::string s(reinterpret_cast<const char*>(r.data() + off), n);
    // Each field runs up to its first NUL, or the full width if it has none.
    return s.substr(0, s.find('\0'));
  };
  DeviceInfo info;
  info.model = text(0, 32);
  info.mac = text(32, 20);
  // The edition is read as a little-endian 32-bit word at offset 52, the slot DeviceInfoRecord
  // fills with PutU32.
  info.edition = int32_t(uint32_t(r[52]) | uint32_t(r[53]) << 8 | uint32_t(r[54]) << 16 | uint32_t(r[55]) << 24);
  info.serial = text(56, 32);
  info.hardware = text(88, 32);
  info.software = text(120, 32);
  info.algorithm = text(152, 32);
  return info;
}

// Word `first` names the kind, and each later word is an option. Any word that is not delay=,
// count=, after= or close is taken as the fault's value, so a stray non-number throws.
Fault FaultArgs(const Words& w, size_t first) {
  Fault fault;
  std::optional<FaultKind> kind = ParseFaultKind(w.at(first));
  if (!kind) throw ControlError("unknown fault " + w.at(first));
  fault.kind = *kind;
  for (size_t i = first + 1; i < w.size(); ++i) {
    const std::string& a = w.words[i];
    if (a.compare(0, 6, "delay=") == 0) fault.delay_ms = int(Number(a.substr(6)));
    else if (a.compare(0, 6, "count=") == 0) fault.count = int(Number(a.substr(6)));
    else if (a.compare(0, 6, "after=") == 0) fault.after = int(Number(a.substr(6)));
    else if (a == "close") fault.close_after = true;
    else fault.value = uint32_t(Number(a));
  }
  return fault;
}

// A signed number: an optional '-' before a number as above.
int64_t SignedNumber(const std::string& text) {
  // "-5" gives -5, and "-0x10" gives -16.
  if (!text.empty() && text[0] == '-') return -int64_t(Number(text.substr(1)));
  return int64_t(Number(text));
}

// "a,b,c" with exactly `count` signed numbers.
std::vector<int64_t> NumberList(const std::string& text, size_t count) {
  std::vector<int64_t> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // Without a comma, find returns npos and the last piece runs to the end of the text. An empty
    // piece, as in "1,,2", fails as a bad number.
    out.push_back(SignedNumber(text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (out.size() != count) throw ControlError("expected " + std::to_string(count) + " numbers in " + text);
  return out;
}

// A delivery word of PUSH and PUSHPLATE; false when the word is none.
bool DeliveryArg(const std::string& word, PushOptions* options) {
  // length= also switches the delivery to kDeclaredLength. value= sets only the value and leaves
  // the delivery as it was.
  if (word.compare(0, 7, "length=") == 0) {
    options->delivery = Delivery::kDeclaredLength;
    options->declared_length = uint32_t(Number(word.substr(7)));
    return true;
  }
  if (word.compare(0, 6, "value=") == 0) {
    options->value = uint32_t(Number(word.substr(6)));
    return true;
  }
  std::optional<Delivery> delivery = ParseDelivery(word);
  // Returning false lets each caller decide whether an unknown word is an error.
  if (!delivery) return false;
  options->delivery = *delivery;
  return true;
}

// PUSHPLATE arguments: the plate result, its generated picture and how it travels.
std::string PushPlate(Camera& camera, const Words& w) {
  PlateResult result;
  SceneSpec scene;
  PushOptions options;
  JpegDamage damage = JpegDamage::kNone;
  bool picture = true;
  bool box_given = false;
  // Arguments start after the camera address and the verb. They may come in any order, and a
  // repeated key overrides the earlier one.
  for (size_t i = 2; i < w.size(); ++i) {
    const std::string& a = w.words[i];
    if (DeliveryArg(a, &options)) continue;
    if (a == "nopicture") {
      picture = false;
      continue;
    }
    size_t eq = a.find('=');
    if (eq == std::string::npos) throw ControlError("bad argument " + a);
    std::string key = a.substr(0, eq), value = a.substr(eq + 1);
    if (key == "type") result.type = int32_t(SignedNumber(value));
    else if (key == "plate") result.plate = Text(value);
    else if (key == "color") result.color = int32_t(SignedNumber(value));
    else if (key == "box") {
      std::vector<int64_t> v = NumberList(value, 4);
      for (int k = 0; k < 4; ++k) result.box[k] = int32_t(v[size_t(k)]);
      box_given = true;
    } else if (key == "time") {
      std::vector<int64_t> v = NumberList(value, 6);
      for (int k = 0; k < 6; ++k) result.time[k] = int32_t(v[size_t(k)]);
    } else if (key == "valid") result.valid = int32_t(SignedNumber(value));
    else if (key == "ext") result.extended = Number(value) != 0;
    else if (key == "fake") result.fake = uint8_t(Number(value));
    else if (key == "size") {
      // "size=640x360" gives width 640 and height 360. Without an 'x' it is an error.
      size_t x = value.find('x');
      if (x == std::string::npos) throw ControlError("bad size " + value);
      scene.width = int(Number(value.substr(0, x)));
      scene.height = int(Number(value.substr(x + 1)));
    } else if (key == "sampling") {
      std::optional<Sampling> sampling = ParseSampling(value);
      if (!sampling) throw ControlError("unknown sampling " + value);
      scene.sampling = *sampling;
    } else if (key == "quality") scene.quality = int(Number(value));
    else if (key == "seed") scene.seed = uint32_t(Number(value));
    else if (key == "marker") {
      std::vector<int64_t> v = NumberList(value, 3);
      for (int k = 0; k < 3; ++k) scene.marker[k] = uint8_t(v[size_t(k)]);
    } else if (key == "damage") {
      // "none" keeps kNone; any other word is refused.
      if (value == "truncated") damage = JpegDamage::kTruncated;
      else if (value == "no-end") damage = JpegDamage::kNoEnd;
      else if (value != "none") throw ControlError("unknown damage " + value);
    } else if (key == "piclen") result.picture_length = int32_t(SignedNumber(value));
    else if (key == "cut") result.cut_to = size_t(Number(value));
    else throw ControlError("unknown key " + key);
  }
  if (picture) {
    // The plate box is copied into the scene only when box= was given. Otherwise the scene's
    // plate_box stays as constructed.
    if (box_given) {
      for (int k = 0; k < 4; ++k) scene.plate_box[k] = result.box[k];
    }
    // Errors from building or damaging the picture become ControlError, so Execute reports them as
    // an ERR line.
    try {
      result.picture = DamageJpeg(SceneJpeg(scene), damage);
    } catch (const std::exception& e) {
      throw ControlError(e.what());
    }
  }
  Bytes body = EncodePlateResult(result);
  // Answers "OK", the value Push returns, and the encoded body length.
  int sessions = camera.Push(kPushPlateResult, body, options);
  return "OK " + std::to_string(sessions) + " " + std::to_string(body.size()) + "\n";
}

// Declared here because Execute, outside this anonymous namespace, calls it before its definition
// below.
std::string ExecuteOnCamera(Camera& camera, const Words& w);

// RTSP <setting> ...: the behaviour of the RTSP ports; each setting changes
// only itself.
std::string RtspCommand(Camera& camera, const Words& w) {
  // INJECT, DROP and CLIP act at once. Every other setting reads the current behaviour, changes
  // one field and writes the whole behaviour back.
  std::string what = w.Verb(2);
  if (what == "INJECT") {
    std::optional<RtspInjection> kind = ParseRtspInjection(w.at(3));
    if (!kind) throw ControlError("unknown injection " + w.at(3));
    return "OK " + std::to_string(camera.InjectRtsp(*kind)) + "\n";
  }
  if (what == "DROP") {
    camera.DropRtspSessions();
    return "OK\n";
  }
  if (what == "CLIP") {
    std::string error;
    if (!camera.SetRtspClip(Text(w.at(3)), &error)) throw ControlError(error);
    return "OK\n";
  }
  const std::string& value = w.at(3);
  // Starting from the current behaviour means a setting leaves all the others as they were.
  RtspBehaviour current = camera.GetRtspBehaviour();
  RtspBehaviour* behaviour = &current;
  if (what == "AUTH") {
    if (value == "digest") behaviour->auth = RtspAuth::kDigest;
    else if (value == "none") behaviour->auth = RtspAuth::kNone;
    else if (value == "basic") behaviour->auth = RtspAuth::kBasic;
    else throw ControlError("unknown auth " + value);
  } else if (what == "ACCEPT") {
    if (value == "accept") behaviour->accept = RtspAccept::kAccept;
    else if (value == "refuse") behaviour->accept = RtspAccept::kRefuse;
    else if (value == "silent") behaviour->accept = RtspAccept::kSilent;
    else throw ControlError("unknown accept mode " + value);
  } else if (what == "SPLIT") {
    // Any nonzero number turns the flag on.
    behaviour->split_replies = Number(value) != 0;
  } else if (what == "PLAYDATA") {
    behaviour->media_with_play = Number(value) != 0;
  } else if (what == "ANNOUNCEFPS") {
    behaviour->announced_frame_rate = int(Number(value));
  } else if (what == "HOLDAFTER") {
    behaviour->hold_after_units = int(Number(value));
  } else if (what == "LASTPACKET") {
    behaviour->last_packet_bytes = int(Number(value));
  } else if (what == "MARKERPACKET") {
    std::optional<RtspMarkerPacket> kind = ParseRtspMarkerPacket(value);
    if (!kind) throw ControlError("unknown marker packet " + value);
    behaviour->marker_packet = *kind;
  } else {
    throw ControlError("unknown RTSP setting " + w.at(2));
  }
  camera.SetRtspBehaviour(*behaviour);
  return "OK\n";
}

}  // namespace

ControlServer::ControlServer(std::string address, uint16_t port, SimConfig defaults)
    : address_(std::move(address)), port_(port), defaults_(std::move(defaults)) {}

// The listener is stopped before the camera map is cleared, and the map is cleared under mu_.
ControlServer::~ControlServer() {
  Stop();
  std::lock_guard<std::mutex> lock(mu_);
  cameras_.clear();
}

bool ControlServer::Start(std::string* error) {
  // Each connection keeps its own buffer of pending bytes, and its lines are answered one at a
  // time in arrival order.
  listener_ = std::make_unique<detail::TcpListener>(address_, port_, [this](detail::Connection& c) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      size_t eol;
      while ((eol = pending.find('\n')) == std::string::npos) {
        // The size check runs before each read. A line that exceeds kMaxLine without a newline
        // ends the connection.
        if (pending.size() > kMaxLine) return;
        long got = c.RecvSome(buffer, sizeof buffer);
        // A result of zero or below ends the handler, whether the peer closed or the read failed.
        if (got <= 0) return;
        pending.append(buffer, size_t(got));
      }
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      // Accepts CRLF line ends as well as LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string answer = Execute(line);
      // A failed send ends the connection.
      if (!c.SendAll(answer.data(), answer.size())) return;
    }
  });
  // On failure the listener is dropped, so Stop and a later Start begin with no listener.
  if (!listener_->Start(error)) {
    listener_.reset();
    return false;
  }
  // The port the listener reports replaces the one requested, and port() returns it.
  port_ = listener_->port();
  return true;
}

void ControlServer::Stop() {
  if (listener_) listener_->Stop();
  listener_.reset();
}

uint16_t ControlServer::port() const { return port_; }

bool ControlServer::AddCamera(const std::string& address, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  // A duplicate address is refused, and the existing camera is left untouched.
  if (cameras_.count(address)) {
    if (error) *error = "camera " + address + " exists";
    return false;
  }
  // Each camera starts from the server's defaults, with only its address replaced.
  SimConfig config = defaults_;
  config.address = address;
  auto camera = std::make_shared<Camera>(config);
  // Start runs while mu_ is held, so other control lines wait for it. A camera that fails to start
  // is not kept.
  if (!camera->Start(error)) return false;
  cameras_[address] = std::move(camera);
  return true;
}

bool ControlServer::RemoveCamera(const std::string& address) {
  std::shared_ptr<Camera> camera;
  {
    // The camera is removed from the map under the lock but stopped after the lock is released.
    // The shared pointer keeps it alive in the meantime.
    std::lock_guard<std::mutex> lock(mu_);
    auto it = cameras_.find(address);
    if (it == cameras_.end()) return false;
    camera = std::move(it->second);
    cameras_.erase(it);
  }
  camera->Stop();
  return true;
}

std::vector<std::string> ControlServer::CameraAddresses() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  for (const auto& [address, camera] : cameras_) out.push_back(address);
  return out;
}

std::shared_ptr<Camera> ControlServer::Find(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = cameras_.find(address);
  return it == cameras_.end() ? nullptr : it->second;
}

void ControlServer::WaitForShutdown() {
  std::unique_lock<std::mutex> lock(mu_);
  // Blocks until RequestShutdown sets the flag. The predicate also covers a request made before
  // the wait began.
  shutdown_cv_.wait(lock, [this] { return shutdown_; });
}

void ControlServer::RequestShutdown() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    shutdown_ = true;
  }
  shutdown_cv_.notify_all();
}

std::string ControlServer::Execute(const std::string& line) {
  Words w(line);
  try {
    if (w.size() == 0) throw ControlError("empty command");
    // Server verbs are checked first, so a camera whose address reads like one of them, in any
    // case, cannot be reached.
    std::string verb = w.Verb(0);
    if (verb == "PING") return "OK\n";
    if (verb == "CAMERAS") {
      std::string out = "OK";
      for (const std::string& a : CameraAddresses()) out += " " + a;
      return out + "\n";
    }
    if (verb == "ADD") {
      std::string error;
      if (!AddCamera(w.at(1), &error)) throw ControlError(error);
      return "OK\n";
    }
    if (verb == "REMOVE") {
      if (!RemoveCamera(w.at(1))) throw ControlError("no camera " + w.at(1));
      return "OK\n";
    }
    if (verb == "SHUTDOWN") {
      RequestShutdown();
      return "OK\n";
    }
    // Any other first word is taken as a camera address and must match exactly as written.
    std::shared_ptr<Camera> camera = Find(w.at(0));
    if (!camera) throw ControlError("unknown command or camera " + w.at(0));
    return ExecuteOnCamera(*camera, w);
  } catch (const ControlError& e) {
    return std::string("ERR ") + e.what() + "\n";
  }
}

namespace {

std::string ExecuteOnCamera(Camera& camera, const Words& w) {
  std::string verb = w.Verb(1);
  // A CLEAR third word selects the clearing form of several verbs, and each of those verbs checks
  // it before its other forms.
  bool clear = w.size() > 2 && w.Verb(2) == "CLEAR";

  if (verb == "START") {
    std::string error;
    if (!camera.Start(&error)) throw ControlError(error);
    return "OK\n";
  }
  if (verb == "STOP") {
    camera.Stop();
    return "OK\n";
  }
  if (verb == "RESET") {
    camera.Reset();
    return "OK\n";
  }
  if (verb == "RECORD") {
    auto [command, sub] = CommandAndSub(w.at(2));
    // RECORD <command>[/<sub>] <hex>, where "-" stores an empty record.
    camera.SetRecord(command, Hex(w.at(3)), sub);
    return "OK\n";
  }
  if (verb == "READ") {
    auto [command, sub] = CommandAndSub(w.at(2));
    // An empty record prints as "-".
    return "OK " + HexOrDash(camera.GetRecord(command, sub)) + "\n";
  }
  if (verb == "CARDFILE") {
    camera.AddCardFile(Text(w.at(2)), Hex(w.at(3)));
    return "OK\n";
  }
  if (verb == "CARDGONE") {
    camera.RemoveCardFile(Text(w.at(2)));
    return "OK\n";
  }
  if (verb == "PICKUP") {
    camera.SetPickupPhoto(Hex(w.at(2)));
    return "OK\n";
  }
  if (verb == "DEVINFO") {
    DeviceInfo info = CurrentDeviceInfo(camera);
    // DEVINFO <field> <value> changes one field and writes the whole device-information record
    // back.
    SetDeviceField(info, w.at(2), Text(w.at(3)));
    camera.SetDeviceInfo(info);
    return "OK\n";
  }
  // USERS without CLEAR falls through to "unknown command".
  if (verb == "USERS" && clear) {
    camera.SetAccounts({});
    return "OK\n";
  }
  if (verb == "USER") {
    // USER takes two texts and an optional third, which is stored as the code; without it the code
    // stays nullopt.
    Account account{Text(w.at(2)), Text(w.at(3)), std::nullopt};
    if (w.size() > 4) account.code = Text(w.at(4));
    camera.AddAccount(std::move(account));
    return "OK\n";
  }
  if (verb == "MAXSESSIONS") {
    camera.SetMaxLoginSessions(int(Number(w.at(2))));
    return "OK\n";
  }
  if (verb == "IDTEXT") {
    camera.SetIdText(Text(w.at(2)));
    return "OK\n";
  }
  if (verb == "SESSIONS") return "OK " + std::to_string(camera.OpenLoginSessions()) + "\n";
  if (verb == "LOGINS") {
    std::vector<std::string> lines;
    for (const LoginAttempt& a : camera.LoginAttempts()) {
      // Each line holds the status or "-", 1 or 0 for well-formed, then the three texts in hex,
      // each "-" when empty.
      lines.push_back((a.status ? std::to_string(*a.status) : std::string("-")) + " " + (a.well_formed ? "1 " : "0 ") +
                      HexText(a.user) + " " + HexText(a.password) + " " + HexText(a.third));
    }
    return Lines(lines);
  }
  if (verb == "FAULT" && clear) {
    if (w.size() > 3) {
      // "FAULT CLEAR <channel> <command>" clears one fault, and a bare "FAULT CLEAR" clears them
      // all. A channel given without a command throws "missing argument".
      camera.ClearFault(ChannelArg(w.at(3)), uint32_t(Number(w.at(4))));
    } else {
      camera.ClearFaults();
    }
    return "OK\n";
  }
  if (verb == "FAULT") {
    // FAULT <channel> <command> <kind> [options]; the options start at word 4.
    camera.SetFault(ChannelArg(w.at(2)), uint32_t(Number(w.at(3))), FaultArgs(w, 4));
    return "OK\n";
  }
  if (verb == "LOGINSTATUS") {
    // NORMAL removes the login fault. Any other word must be a number, which becomes the value of
    // a kStatus fault.
    if (w.Verb(2) == "NORMAL") {
      camera.ClearFault(Channel::kLogin, kLoginRecordCommand);
    } else {
      camera.SetFault(Channel::kLogin, kLoginRecordCommand, MakeFault(FaultKind::kStatus, uint32_t(Number(w.at(2)))));
    }
    return "OK\n";
  }
  if (verb == "DELAY") {
    camera.SetReplyDelay(int(Number(w.at(2))));
    return "OK\n";
  }
  if (verb == "WHITELIST") {
    // WHITELIST alone lists the entries as hex. A sub-verb not matched below falls out of this
    // block and ends in "unknown command".
    if (w.size() == 2) {
      std::vector<std::string> lines;
      for (const Bytes& e : camera.WhitelistEntries()) lines.push_back(ToHex(e));
      return Lines(lines);
    }
    if (clear) {
      camera.ClearWhitelist();
      return "OK\n";
    }
    if (w.Verb(2) == "ADD") return "OK " + std::to_string(camera.AddWhitelistEntry(Hex(w.at(3)))) + "\n";
    if (w.Verb(2) == "NEXT") {
      camera.SetNextWhitelistIndex(int64_t(Number(w.at(3))));
      return "OK\n";
    }
    if (w.Verb(2) == "TOTAL") {
      camera.SetReportedWhitelistTotal(ReportedTotal(w.at(3)));
      return "OK\n";
    }
  }
  if (verb == "CAMLOG") {
    if (clear) {
      camera.ClearLog();
      return "OK\n";
    }
    if (w.Verb(2) == "ADD") {
      LogRecord record;
      record.type = int32_t(Number(w.at(3)));
      record.port = int32_t(Number(w.at(4)));
      // The time arrives as two words, which are joined again with one space. The log text takes
      // the rest of the line with its spacing kept.
      record.time = w.at(5) + " " + w.at(6);
      record.text = w.Rest(7);
      camera.AddLogRecord(std::move(record));
      return "OK\n";
    }
    if (w.Verb(2) == "TOTAL") {
      camera.SetReportedLogTotal(ReportedTotal(w.at(3)));
      return "OK\n";
    }
  }
  if (verb == "UPGRADE") {
    if (w.size() > 2 && w.Verb(2) == "ANSWERS") {
      // UPGRADE ANSWERS takes the two FileAnswers values in the order given.
      camera.SetUpgradeAnswers(FileAnswers{uint32_t(Number(w.at(3))), uint32_t(Number(w.at(4)))});
      return "OK\n";
    }
    // What arrived, with a digest of the last accepted file in place of its bytes.
    const FileTransferState st = camera.Upgrade();
    // Uses the 64-bit FNV-1a offset basis and prime over the received bytes. An empty file prints
    // the basis itself.
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (uint8_t b : st.received) digest = (digest ^ b) * 1099511628211ull;
    char line[160];
    // The fields are announcements, announced length, files, received byte count, and the digest
    // as 16 hex digits.
    std::snprintf(line, sizeof line, "OK %d %u %d %zu %016llx\n", st.announcements, st.announced_length, st.files,
                  st.received.size(), static_cast<unsigned long long>(digest));
    return line;
  }
  if (verb == "REQUESTS") {
    if (clear) {
      camera.ClearRequests();
      return "OK\n";
    }
    // With a channel word, only that channel's requests are listed; otherwise all of them are.
    std::vector<Request> requests = w.size() > 2 ? camera.Requests(ChannelArg(w.at(2))) : camera.Requests();
    std::vector<std::string> lines;
    char head[96];
    for (const Request& r : requests) {
      // Each line holds the sequence, channel name, magic, command, length and parameter, then the
      // body and the plain text in hex or "-".
      std::snprintf(head, sizeof head, "%llu %s 0x%08x 0x%08x %u %u ", static_cast<unsigned long long>(r.seq),
                    ChannelName(r.channel), r.magic, r.command, r.length, r.parameter);
      lines.push_back(head + HexOrDash(r.body) + " " + HexOrDash(r.plain));
    }
    return Lines(lines);
  }
  if (verb == "PUSH") {
    PushOptions options;
    // Every word after the command and the hex body must be a delivery word.
    for (size_t i = 4; i < w.size(); ++i) {
      if (!DeliveryArg(w.words[i], &options)) throw ControlError("bad argument " + w.words[i]);
    }
    return "OK " + std::to_string(camera.Push(uint32_t(Number(w.at(2))), Hex(w.at(3)), options)) + "\n";
  }
  if (verb == "PUSHPLATE") return PushPlate(camera, w);
  if (verb == "PUSHSESSIONS") {
    return "OK " + std::to_string(camera.PushSessions()) + " " + std::to_string(camera.PushAnnouncements()) + "\n";
  }
  if (verb == "HEARTBEAT") {
    HeartbeatReply reply;
    // "answer" keeps the default HeartbeatReply. "after-push" optionally takes an id and then a
    // hex body.
    std::string mode = w.at(2);
    if (mode == "ignore") {
      reply.mode = HeartbeatReply::Mode::kIgnore;
    } else if (mode == "after-push") {
      reply.mode = HeartbeatReply::Mode::kAfterPush;
      if (w.size() > 3) reply.id = uint32_t(Number(w.at(3)));
      if (w.size() > 4) reply.body = Hex(w.at(4));
    } else if (mode == "bad-magic") {
      reply.mode = HeartbeatReply::Mode::kBadMagic;
    } else if (mode != "answer") {
      throw ControlError("unknown heartbeat mode " + mode);
    }
    camera.SetHeartbeatReply(std::move(reply));
    return "OK\n";
  }
  if (verb == "TRIGGERPUSH") {
    std::string mode = w.at(2);
    if (mode != "on" && mode != "off") throw ControlError("unknown trigger push mode " + mode);
    camera.SetTriggerPush(mode == "on");
    return "OK\n";
  }
  if (verb == "PUSHPORT") {
    std::string mode = w.at(2);
    // "drop" calls DropPushSessions and leaves the accept mode as it was.
    if (mode == "accept") camera.SetPushAccept(PushAccept::kAccept);
    else if (mode == "refuse") camera.SetPushAccept(PushAccept::kRefuse);
    else if (mode == "drop") camera.DropPushSessions();
    else throw ControlError("unknown push port mode " + mode);
    return "OK\n";
  }
  if (verb == "RTSP") {
    return RtspCommand(camera, w);
  }
  if (verb == "RTSPSESSIONS") {
    // Reports the sessions, the units sent and the RTCP packets received, in that order.
    return "OK " + std::to_string(camera.RtspSessions()) + " " + std::to_string(camera.RtspUnitsSent()) + " " +
           std::to_string(camera.RtcpPacketsReceived()) + "\n";
  }
  if (verb == "WAIT") {
    std::string what = w.Verb(2);
    int count = int(Number(w.at(3)));
    int timeout_ms = int(Number(w.at(4)));
    bool reached;
    // The connection blocks here until the camera's wait returns. A false result becomes "ERR
    // timeout".
    if (what == "REQUESTS") reached = camera.WaitForRequests(size_t(count), timeout_ms);
    else if (what == "SESSIONS") reached = camera.WaitForLoginSessions(count, timeout_ms);
    else if (what == "PUSHSESSIONS") reached = camera.WaitForPushSessions(count, timeout_ms);
    else if (what == "RTSPSESSIONS") reached = camera.WaitForRtspSessions(count, timeout_ms);
    else throw ControlError("cannot wait for " + w.at(2));
    if (!reached) throw ControlError("timeout");
    return "OK\n";
  }
  // WHITELIST and CAMLOG forms that matched no sub-verb also end here.
  throw ControlError("unknown command " + w.at(1));
}

}  // namespace
}  // namespace simcam
