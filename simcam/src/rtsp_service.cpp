/*
 * Answers RTSP on one connection per Serve call and streams the current clip as RTP, either
 * interleaved on that connection or over UDP. Serve reads items through Reader, logs each request
 * in the camera state, applies the behaviour (refusal, silence, Basic or Digest challenge, split
 * replies) and answers the methods. PLAY starts the Session's streamer thread, which sends one
 * access unit, VOP or JPEG picture per frame period. Injections and behaviour changes reach that
 * thread through the Session's mu and cv, and write_mu keeps both threads' writes apart. The
 * service's mu_ guards the behaviour, clip path, session list and playing flags.
 */
#include "rtsp_service.h"

#include "rtp_udp.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <utility>

namespace simcam::detail {
namespace {

using Clock = std::chrono::steady_clock;

// If this many bytes are pending without a blank line ending a request, Reader gives up and the
// connection ends.
constexpr size_t kMaxRequest = 64 * 1024;
// Payload room per RTP packet. FU-A bytes and the JPEG headers come out of this room, not on top
// of it.
constexpr size_t kMaxRtpPayload = 1400;
constexpr uint8_t kPayloadType = 96;  // H.264 and MPEG-4
constexpr uint8_t kPayloadJpeg = 26;
constexpr uint32_t kClockRate = 90000;
// With split_replies, a reply goes out five bytes at a time with a 1 ms pause after each piece.
constexpr size_t kSplitPiece = 5;
constexpr auto kSplitPause = std::chrono::milliseconds(1);
constexpr auto kReportInterval = std::chrono::seconds(1);
// 2 MiB plus 256 KiB, which is 2,359,296 bytes of filler NAL unit.
constexpr size_t kHugeFiller = (2u << 20) + (256u << 10);  // makes a key unit exceed 2 MiB
constexpr const char* kRealm = "simcam";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Gives lower-case hex, the same case as the client response after Digest lowers it for
// comparison.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 15];
  }
  return out;
}

// The size of the next packet's piece of a picture with `left` bytes to go
// and `room` in the packet: as much as fits, except that a last piece of
// `tail` bytes (0: any) is kept for a packet of its own.
size_t NextPiece(size_t left, size_t room, size_t tail) {
  // For example, with left 1450, room 1400 and tail 100 the piece is 1350, leaving 100 for the
  // next packet. With left 80 and tail 100, the whole 80 goes at once.
  if (tail > 0 && left > tail) return std::min(room, left - tail);
  return std::min(room, left);
}

// The seed of a session's numbers: the camera's address and the session's
// place among the camera's sessions (FNV-1a), so that a test sees the same
// numbers in every run and on every machine.
uint32_t SessionSeed(const std::string& address, uint32_t session) {
  // FNV-1a offset basis and prime. The address bytes are mixed in first, then the session index
  // with its low byte first.
  uint32_t hash = 2166136261u;
  auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
  for (char c : address) mix(uint8_t(c));
  for (int shift = 0; shift < 32; shift += 8) mix(uint8_t(session >> shift));
  return hash;
}

std::string RandomHex(std::mt19937& random, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Each digit uses the low four bits of one generator output, so `digits` draws advance the
  // generator that many steps.
  for (int i = 0; i < digits; ++i) out += kDigits[random() & 15];
  return out;
}

struct RtspRequest {
  std::string text;  // request line and headers
  std::string method;
  std::string url;
  std::map<std::string, std::string> headers;  // names in lower case
  int cseq = -1;

  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

RtspRequest ParseRequest(const std::string& text) {
  RtspRequest r;
  r.text = text;
  // The request line is METHOD URL VERSION. The URL is the text between the first two spaces, or
  // the rest of the line when there is no second space.
  size_t eol = text.find("\r\n");
  std::string line = text.substr(0, eol);
  size_t a = line.find(' ');
  size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  r.method = line.substr(0, a);
  if (a != std::string::npos) r.url = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  size_t pos = eol == std::string::npos ? text.size() : eol + 2;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string h = text.substr(pos, end - pos);
    size_t colon = h.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < h.size() && h[v] == ' ') ++v;
      // Names are stored lower-case and values keep their case after leading spaces are stripped.
      // A repeated header keeps its last value, and lines without a colon are ignored.
      r.headers[Lower(h.substr(0, colon))] = h.substr(v);
    }
    pos = end + 2;
  }
  std::string cseq = r.Header("cseq");
  // atoi reads a non-numeric CSeq as 0. A missing CSeq stays -1, and replies echo that value.
  if (!cseq.empty()) r.cseq = std::atoi(cseq.c_str());
  return r;
}

// The value of `name="value"` (or name=value) in a header's parameter list.
std::string Param(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while ((pos = header.find(name + "=", pos)) != std::string::npos) {
    // A match counts only at the start or after a space or comma, so "nonce=" inside "cnonce=" is
    // passed over. For example, cnonce="a", nonce="b" gives b for nonce.
    bool boundary = pos == 0 || header[pos - 1] == ' ' || header[pos - 1] == ',';
    pos += name.size() + 1;
    if (!boundary) continue;
    // A quoted value runs to the closing quote, or to the end of the header if the quote is never
    // closed.
    if (pos < header.size() && header[pos] == '"') {
      size_t end = header.find('"', pos + 1);
      return header.substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
    }
    // An unquoted value ends at the next comma or space.
    size_t end = header.find_first_of(", ", pos);
    return header.substr(pos, end == std::string::npos ? end : end - pos);
  }
  return std::string();
}

// One thing the client sent: a request, or an interleaved packet.
struct Incoming {
  bool interleaved = false;
  int channel = 0;
  RtspRequest request;
};

class Reader {
 public:
  explicit Reader(Connection& c) : c_(c) {}

  bool Next(Incoming* in) {
    for (;;) {
      // An interleaved frame is '$', a channel byte and a big-endian length, then the payload. It
      // is consumed whole and only its channel is kept.
      if (!pending_.empty() && pending_[0] == '$') {
        if (pending_.size() >= 4) {
          size_t length = size_t(uint8_t(pending_[2])) << 8 | uint8_t(pending_[3]);
          if (pending_.size() >= 4 + length) {
            in->interleaved = true;
            in->channel = uint8_t(pending_[1]);
            pending_.erase(0, 4 + length);
            return true;
          }
        }
      } else {
        size_t end = pending_.find("\r\n\r\n");
        if (end != std::string::npos) {
          RtspRequest r = ParseRequest(pending_.substr(0, end));
          // A request's body is read and discarded. A negative or non-numeric Content-Length
          // counts as 0.
          size_t body = size_t(std::max(0, std::atoi(r.Header("content-length").c_str())));
          if (pending_.size() >= end + 4 + body) {
            pending_.erase(0, end + 4 + body);
            in->interleaved = false;
            in->request = std::move(r);
            return true;
          }
        }
        // Only text waiting for its blank line is capped. An interleaved frame waits for its full
        // length, at most 4 + 65,535 bytes.
        if (pending_.size() > kMaxRequest) return false;
      }
      char buffer[4096];
      long got = c_.RecvSome(buffer, sizeof buffer);
      // A result of 0 or less ends reading, which makes Serve tear the session down.
      if (got <= 0) return false;
      pending_.append(buffer, size_t(got));
    }
  }

 private:
  Connection& c_;
  std::string pending_;
};

void PutU16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void PutU32Be(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Channel 0 carries RTP and channel 1 carries RTCP, matching the interleaved=0-1 given in SETUP.
void Item(Bytes& out, uint8_t channel, const Bytes& payload) {
  out.push_back('$');
  out.push_back(channel);
  PutU16(out, uint32_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

std::string RtspReply(int cseq, const std::string& status, const std::string& headers = std::string(),
                  const std::string& body = std::string()) {
  // Each header passed in must already end with CRLF. Content-Length is added only for a non-empty
  // body.
  std::string out = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\nServer: simcam\r\n" + headers;
  if (!body.empty()) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

}  // namespace

// One RTSP connection: its requests on the serving thread, the stream on a
// thread of its own once PLAY was answered.
struct RtspService::Session {
  Session(RtspService& service, Connection& connection)
      : service(service),
        connection(connection),
        random(SessionSeed(service.core_.initial().address, service.sessions_begun_.fetch_add(1))) {
    // The order of these draws decides which number each field gets; reordering these lines
    // changes every session's values.
    nonce = Lower(RandomHex(random, 32));
    id = RandomHex(random, 16);
    ssrc = uint32_t(random());
    sequence = uint16_t(random());
    timestamp = uint32_t(random());
  }

  bool Send(const void* data, size_t n, bool split) {
    // The streamer and Serve both write to the connection, so the lock stops a reply landing
    // inside a media write. A split write keeps the lock through all its pauses.
    std::lock_guard<std::mutex> lock(write_mu);
    if (!split) return connection.SendAll(data, n);
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t at = 0; at < n; at += kSplitPiece) {
      if (!connection.SendAll(p + at, std::min(kSplitPiece, n - at))) return false;
      std::this_thread::sleep_for(kSplitPause);
    }
    return true;
  }

  void StartStream(std::shared_ptr<const Clip> stream_clip, int fps, Bytes first_write) {
    // Joining any earlier streamer first keeps at most one stream per session. Because clip and
    // frame_rate are set before the thread starts, the new thread sees them.
    StopStream();
    clip = std::move(stream_clip);
    // Kept at 1 or more because Stream divides by the rate.
    frame_rate = std::max(1, fps);
    {
      std::lock_guard<std::mutex> lock(mu);
      // Clearing stop under mu before the thread starts means a stop left over from StopStream
      // cannot end the new stream.
      stop = false;
    }
    streamer = std::thread([this, first = std::move(first_write)]() mutable { Stream(std::move(first)); });
  }

  void StopStream() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
    }
    cv.notify_all();
    // After this returns, stop stays true until the next StartStream clears it.
    if (streamer.joinable()) streamer.join();
  }

  void Inject(RtspInjection kind) {
    std::lock_guard<std::mutex> lock(mu);
    injections.push_back(kind);
  }

  // The service's behaviour changed: a held stream looks again.
  void BehaviourChanged() {
    {
      std::lock_guard<std::mutex> lock(mu);
      ++behaviour_changes;
    }
    cv.notify_all();
  }

  // Waits while the behaviour holds a stream that has sent `sent` access
  // units. False when the stream is to stop; *held tells whether it waited.
  bool WaitWhileHeld(uint64_t sent, bool* held) {
    *held = false;
    for (;;) {
      uint64_t seen;
      {
        std::lock_guard<std::mutex> lock(mu);
        // The change count is read before Behaviour(), so a change made between the two reads
        // still differs from `seen` and ends the wait instead of being missed.
        seen = behaviour_changes;
      }
      const int hold = service.Behaviour().hold_after_units;
      // For example, with hold_after_units 3 the stream sends units 0, 1 and 2 and then waits once
      // `sent` reaches 3. A value of 0 or less never holds.
      if (hold <= 0 || sent < uint64_t(hold)) return true;
      *held = true;
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return stop || behaviour_changes != seen; });
      if (stop) return false;
    }
  }

  void Stream(Bytes first_write);
  // Negative values from the behaviour count as 0, which means no separate tail packet.
  size_t LastPacketBytes() const { return size_t(std::max(0, service.Behaviour().last_packet_bytes)); }
  void AppendPacket(Bytes& out, const uint8_t* payload, size_t length, bool marker);
  Bytes RtpHeader(uint8_t first, bool marker);
  Bytes MarkerPacket(RtspMarkerPacket kind);
  void QueuePacket(Bytes& out, Bytes packet, bool last);
  void SendPacket(Bytes& out, const Bytes& packet);
  bool Fragmented(size_t length, bool last) const;
  void AppendUnit(Bytes& out, const uint8_t* unit, size_t length, bool last);
  void AppendAccessUnit(Bytes& out, size_t index, bool* grow_next_key, Bytes& filler);
  void AppendVop(Bytes& out, const Picture& picture);
  void AppendJpeg(Bytes& out, const Picture& picture);
  void AppendInjection(Bytes& out, RtspInjection kind, bool* grow_next_key);
  void AppendSenderReport(Bytes& out);

  RtspService& service;
  Connection& connection;
  std::mt19937 random;
  std::string nonce;
  std::string id;
  uint32_t ssrc;
  uint16_t sequence;
  uint32_t timestamp;
  // Sender report counters. octets counts the bytes after the 12-byte fixed header of every packet
  // sent.
  uint32_t packets = 0;
  uint32_t octets = 0;
  bool playing = false;  // under the service's mu_

  std::mutex write_mu;
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  uint64_t behaviour_changes = 0;
  // Filled by Inject on the service's thread; the streamer takes the whole list before each
  // picture.
  std::vector<RtspInjection> injections;
  std::shared_ptr<const Clip> clip;
  int frame_rate = 25;
  // A lost or swapped packet waiting for a picture of three or more packets
  // (stream thread only): the packets of the current picture so far, and the
  // packet held back to go after the next one.
  enum class PacketFault { kNone, kLose, kSwap, kLoseKeyStart } packet_fault = PacketFault::kNone;
  bool fault_applied = false;
  // The packets of a key picture are being lost up to its slice's start
  // fragment (stream thread only).
  bool losing_key_start = false;
  // Index of the next packet within the current picture, reset by Stream before each picture.
  int picture_packets = 0;
  Bytes held;
  std::thread streamer;
  // RTP over UDP when SETUP asked for it; interleaved otherwise.
  std::unique_ptr<UdpMedia> udp;
};

void RtspService::Session::SendPacket(Bytes& out, const Bytes& packet) {
  // UDP packets go straight out. Interleaved packets are framed on channel 0 into `out`, which
  // Stream writes with one Send per picture.
  if (udp)
    udp->SendRtp(packet.data(), packet.size());
  else
    Item(out, 0, packet);
  ++packets;
  octets += uint32_t(packet.size() - 12);
}

Bytes RtspService::Session::RtpHeader(uint8_t first, bool marker) {
  Bytes packet;
  packet.reserve(12 + kMaxRtpPayload);
  // The first byte carries version, padding, extension and CSRC count; 0x80 is version 2 with none
  // of the extras.
  packet.push_back(first);
  // The top bit of the second byte is the marker. The payload type is 26 for JPEG and 96
  // otherwise.
  packet.push_back(uint8_t((marker ? 0x80 : 0) | (clip->format == ClipFormat::kJpeg ? kPayloadJpeg : kPayloadType)));
  // The sequence number increases once per packet and wraps at 65,536.
  PutU16(packet, sequence++);
  // All packets of one picture share this timestamp; Stream advances it after each picture.
  PutU32Be(packet, timestamp);
  PutU32Be(packet, ssrc);
  return packet;
}

Bytes RtspService::Session::MarkerPacket(RtspMarkerPacket kind) {
  // Longer than the fixed header but without payload, except the bare one.
  switch (kind) {
    case RtspMarkerPacket::kCsrc: {
      // 0x81 announces one CSRC. Its value is the SSRC with bits flipped, so the two differ.
      Bytes packet = RtpHeader(0x81, true);
      PutU32Be(packet, ssrc ^ 0x5A5A5A5Au);
      return packet;
    }
    case RtspMarkerPacket::kExtension: {
      Bytes packet = RtpHeader(0x90, true);
      packet.insert(packet.end(), {0xBE, 0xDE, 0, 1, 0x10, 0xAA, 0, 0});  // one-byte elements: ID 1, one byte
      return packet;
    }
    case RtspMarkerPacket::kPadding: {
      // 0xA0 sets the padding bit. A last byte of 4 marks all four appended bytes as padding,
      // which leaves the payload empty.
      Bytes packet = RtpHeader(0xA0, true);
      packet.insert(packet.end(), {0, 0, 0, 4});
      return packet;
    }
    case RtspMarkerPacket::kBare:
    case RtspMarkerPacket::kNone:
      break;
  }
  return RtpHeader(0x80, true);
}

void RtspService::Session::AppendPacket(Bytes& out, const uint8_t* payload, size_t length, bool marker) {
  // The picture's marker goes on its last packet, or on a marker packet of
  // its own after it.
  const RtspMarkerPacket marker_packet = marker ? service.Behaviour().marker_packet : RtspMarkerPacket::kNone;
  // When the marker goes in a packet of its own, the payload packet is sent without the marker
  // bit.
  Bytes packet = RtpHeader(0x80, marker && marker_packet == RtspMarkerPacket::kNone);
  packet.insert(packet.end(), payload, payload + length);
  QueuePacket(out, std::move(packet), marker);
  if (marker_packet != RtspMarkerPacket::kNone) QueuePacket(out, MarkerPacket(marker_packet), true);
}

void RtspService::Session::QueuePacket(Bytes& out, Bytes packet, bool last) {
  // While a key picture's start is being lost, every packet is dropped without counting, up to the
  // slice's start fragment.
  if (losing_key_start) return;
  const int n = picture_packets++;
  // The second packet of a picture is lost, or held back until the third
  // has gone; a picture of two packets sends the held one at its end.
  if (packet_fault == PacketFault::kLose && n == 1 && !last) {
    // fault_applied tells Stream to clear packet_fault. A picture with fewer than three packets
    // never gets here, so the fault waits for a later picture.
    fault_applied = true;
    return;
  }
  if (packet_fault == PacketFault::kSwap && n == 1 && !last) {
    held = std::move(packet);
    return;
  }
  SendPacket(out, packet);
  // For example, with packets 0, 1 and 2, packet 0 is sent, 1 is held, then 2 and 1 go out, giving
  // the order 0, 2, 1.
  if (!held.empty()) {
    SendPacket(out, held);
    held.clear();
    fault_applied = true;
  }
}

void RtspService::Session::AppendVop(Bytes& out, const Picture& picture) {
  // RFC 3016: a VOP in as many packets as it needs, the marker on its last.
  const uint8_t* vop = clip->data.data() + picture.offset;
  const size_t tail = LastPacketBytes();
  // For example, a 3000-byte VOP with no tail goes out as 1400, 1400 and 200 bytes, with the
  // marker on the last.
  for (size_t at = 0; at < picture.length;) {
    size_t piece = NextPiece(picture.length - at, kMaxRtpPayload, tail);
    AppendPacket(out, vop + at, piece, at + piece == picture.length);
    at += piece;
  }
}

void RtspService::Session::AppendJpeg(Bytes& out, const Picture& picture) {
  // RFC 2435: the main header in every packet (fragment offset counted in
  // scan bytes), the restart marker header for types 64 and above, and the
  // quantisation table header with both tables in the first packet (Q 255).
  const uint8_t* scan = clip->data.data() + picture.offset;
  const size_t tail = LastPacketBytes();
  Bytes payload;
  // The `at == 0` test lets an empty scan still send one packet carrying its headers.
  for (size_t at = 0; at < picture.length || at == 0;) {
    payload.clear();
    // The type-specific byte is 0, followed by the 24-bit fragment offset into the scan.
    payload.push_back(0);
    payload.push_back(uint8_t(at >> 16));
    payload.push_back(uint8_t(at >> 8));
    payload.push_back(uint8_t(at));
    payload.push_back(picture.type);
    payload.push_back(255);
    // Width and height are given in units of 8 pixels; for example, 640×480 gives 80 and 60.
    payload.push_back(uint8_t(clip->width / 8));
    payload.push_back(uint8_t(clip->height / 8));
    if (picture.type >= 64) {
      PutU16(payload, picture.restart_interval);
      // Restart marker header: the interval, then F and L set and a restart count of 0x3FFF.
      payload.insert(payload.end(), {0xFF, 0xFF});  // first and last bits set, restart count 0x3FFF
    }
    if (at == 0) {
      // Quantisation table header: MBZ, precision 0 and a length of 128, followed by both tables.
      payload.insert(payload.end(), {0, 0, 0, 128});
      payload.insert(payload.end(), picture.tables, picture.tables + 128);
    }
    // Room is what the headers leave of 1400, and never less than 1. For example, a first packet
    // with restart markers has 8 + 4 + 4 + 128 = 144 header bytes, leaving 1256.
    size_t room = kMaxRtpPayload - std::min(kMaxRtpPayload - 1, payload.size());
    size_t piece = NextPiece(picture.length - at, room, tail);
    payload.insert(payload.end(), scan + at, scan + at + piece);
    at += piece;
    AppendPacket(out, payload.data(), payload.size(), at == picture.length);
    // A piece of 0 only happens for an empty scan, which has then sent its one packet.
    if (piece == 0) break;
  }
}

void RtspService::Session::AppendAccessUnit(Bytes& out, size_t index, bool* grow_next_key, Bytes& filler) {
  const AccessUnit& unit = clip->units[index];
  // The filler goes only into a key unit, and only once per kHugeUnit injection.
  bool grow = *grow_next_key && unit.key;
  if (packet_fault == PacketFault::kLoseKeyStart && unit.key) {
    // Only a picture whose slice travels in fragments loses its beginning.
    for (size_t i = 0; i < unit.units.size() && !losing_key_start; ++i) {
      const uint8_t type = clip->Unit(unit.units[i])[0] & 0x1F;
      if (type == kNalSlice || type == kNalIdr) {
        if (!Fragmented(unit.units[i].length, i + 1 == unit.units.size())) break;
        losing_key_start = true;
      }
    }
  }
  for (size_t i = 0; i < unit.units.size(); ++i) {
    const NalUnit& nal = unit.units[i];
    const uint8_t* p = clip->Unit(nal);
    uint8_t type = p[0] & 0x1F;
    if (grow && (type == kNalSlice || type == kNalIdr)) {
      // The filler is built once per stream and reused. It is a filler NAL of 0xFF bytes ending in
      // the 0x80 stop bit.
      if (filler.empty()) {
        filler.assign(kHugeFiller, 0xFF);
        filler[0] = kNalFiller;
        filler.back() = 0x80;
      }
      // The filler goes before the first slice, with the same timestamp and never with the marker.
      AppendUnit(out, filler.data(), filler.size(), false);
      grow = false;
      *grow_next_key = false;
    }
    AppendUnit(out, p, nal.length, i + 1 == unit.units.size());
  }
}

bool RtspService::Session::Fragmented(size_t length, bool last) const {
  // A picture's last unit ends in a short fragment when the behaviour asks.
  const size_t tail = last ? LastPacketBytes() : 0;
  // length − 1 because FU-A drops the header byte. With tail 100, a 101-byte last unit goes in one
  // packet, while a 150-byte one becomes fragments of 49 and 100.
  return length > kMaxRtpPayload || (tail > 0 && length - 1 > tail);
}

void RtspService::Session::AppendUnit(Bytes& out, const uint8_t* unit, size_t length, bool last) {
  const size_t tail = last ? LastPacketBytes() : 0;
  if (!Fragmented(length, last)) {
    AppendPacket(out, unit, length, last);
    return;
  }
  // Each fragment carries the unit's header split in two, so the header byte itself is not sent as
  // payload.
  const uint8_t header = unit[0];
  const bool slice = (header & 0x1F) == kNalSlice || (header & 0x1F) == kNalIdr;
  Bytes fragment;
  for (size_t at = 1; at < length;) {
    size_t piece = NextPiece(length - at, kMaxRtpPayload - 2, tail);
    bool start = at == 1, end = at + piece == length;
    // The FU indicator keeps the F and NRI bits with type 28. The FU header carries start and end
    // bits and the original type.
    fragment.assign({uint8_t((header & 0xE0) | kNalFuA),
                     uint8_t((start ? 0x80 : 0) | (end ? 0x40 : 0) | (header & 0x1F))});
    fragment.insert(fragment.end(), unit + at, unit + at + piece);
    // Only the end fragment of the picture's last unit carries the marker.
    AppendPacket(out, fragment.data(), fragment.size(), last && end);
    if (start && slice && losing_key_start) {
      // The slice's start fragment was the last packet lost.
      losing_key_start = false;
      fault_applied = true;
    }
    at += piece;
  }
}

void RtspService::Session::AppendInjection(Bytes& out, RtspInjection kind, bool* grow_next_key) {
  if (kind == RtspInjection::kLosePacket || kind == RtspInjection::kSwapPackets) {
    // These only arm packet_fault; QueuePacket applies it to the next picture with three or more
    // packets.
    packet_fault = kind == RtspInjection::kLosePacket ? PacketFault::kLose : PacketFault::kSwap;
    return;
  }
  // A STAP-A, a grown access unit and a key picture's lost start are H.264 only.
  if ((kind == RtspInjection::kStapA || kind == RtspInjection::kHugeUnit || kind == RtspInjection::kLoseKeyStart) &&
      clip->format != ClipFormat::kH264)
    return;
  if (kind == RtspInjection::kLoseKeyStart) {
    packet_fault = PacketFault::kLoseKeyStart;
    return;
  }
  if (udp && kind != RtspInjection::kStapA && kind != RtspInjection::kHugeUnit) {
    // The same items as datagrams from the RTP port: empty, 9,000 bytes, a
    // 100-byte datagram of zeros, an RTSP reply.
    Bytes datagram;
    if (kind == RtspInjection::kOversize) datagram.assign(9000, 0);
    if (kind == RtspInjection::kBadChannel) datagram.assign(100, 0);
    if (kind == RtspInjection::kText) {
      std::string text = RtspReply(99, "200 OK", "Session: " + id + "\r\n");
      datagram.assign(text.begin(), text.end());
    }
    udp->SendRtp(datagram.data(), datagram.size());
    return;
  }
  switch (kind) {
    case RtspInjection::kZeroLength:
      // A '$' frame on channel 0 with a length of 0 and no payload.
      out.insert(out.end(), {'$', 0, 0, 0});
      break;
    case RtspInjection::kOversize:
      Item(out, 0, Bytes(9000, 0));
      break;
    case RtspInjection::kBadChannel:
      // Channel 7 lies outside the interleaved=0-1 given in SETUP.
      Item(out, 7, Bytes(100, 0));
      break;
    case RtspInjection::kText: {
      std::string text = RtspReply(99, "200 OK", "Session: " + id + "\r\n");
      out.insert(out.end(), text.begin(), text.end());
      break;
    }
    case RtspInjection::kStapA: {
      // The STAP-A header takes the F and NRI bits from the SPS header byte. Each parameter set
      // follows with a 16-bit size in front.
      Bytes stap = {uint8_t((clip->sps[0] & 0xE0) | kNalStapA)};
      for (const Bytes* set : {&clip->sps, &clip->pps}) {
        PutU16(stap, uint32_t(set->size()));
        stap.insert(stap.end(), set->begin(), set->end());
      }
      // Sent without the marker and with the timestamp of the picture that follows it.
      AppendPacket(out, stap.data(), stap.size(), false);
      break;
    }
    case RtspInjection::kHugeUnit:
      *grow_next_key = true;
      break;
    case RtspInjection::kLosePacket:
    case RtspInjection::kSwapPackets:
    case RtspInjection::kLoseKeyStart:
      break;
  }
}

void RtspService::Session::AppendSenderReport(Bytes& out) {
  // NTP time: seconds since 1900 and the fraction.
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  uint64_t micros = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
  // 2208988800 is the number of seconds from 1900 to 1970; the sum is kept to 32 bits.
  uint32_t seconds = uint32_t(micros / 1000000 + 2208988800ull);
  // The fraction is in units of 2^-32 s; for example, 500,000 µs gives 2^31.
  uint32_t fraction = uint32_t(((micros % 1000000) << 32) / 1000000);
  // Version 2, packet type 200 (sender report), and a length of 6, that is 28 bytes ÷ 4 − 1.
  Bytes report = {0x80, 200, 0, 6};
  PutU32Be(report, ssrc);
  PutU32Be(report, seconds);
  PutU32Be(report, fraction);
  // The RTP timestamp reported is the one the next picture will carry.
  PutU32Be(report, timestamp);
  PutU32Be(report, packets);
  PutU32Be(report, octets);
  if (udp)
    udp->SendRtcp(report.data(), report.size());
  else
    Item(out, 1, report);
}

void RtspService::Session::Stream(Bytes first_write) {
  // For example, 25 fps gives a period of 40,000 µs and 3600 ticks, and 30 fps gives 33,333 µs and
  // 3000 ticks.
  const auto period = std::chrono::microseconds(1000000 / frame_rate);
  const uint32_t ticks = kClockRate / uint32_t(frame_rate);
  Clock::time_point due = Clock::now();
  // Starting one interval in the past makes the first picture carry a sender report.
  Clock::time_point last_report = due - kReportInterval;
  bool grow_next_key = false;
  size_t index = 0;
  uint64_t units = 0;
  Bytes filler;
  for (;;) {
    bool held = false;
    // A stream held by the behaviour stops sending here, but still ends promptly when stopped.
    if (!WaitWhileHeld(units, &held)) return;
    if (held) due = Clock::now();  // no burst of the units held back
    std::vector<RtspInjection> now_injected;
    {
      std::unique_lock<std::mutex> lock(mu);
      // wait_until with a predicate returns true only when stop was set. Otherwise it returns at
      // `due`.
      if (cv.wait_until(lock, due, [this] { return stop; })) return;
      now_injected.swap(injections);
    }
    if (service.core_.stop().raised()) return;
    // The PLAY reply, when media_with_play is set, goes ahead of any media in the same write.
    Bytes out = std::move(first_write);
    first_write.clear();
    // Injections go ahead of the report and the picture, so a STAP-A or broken frame comes before
    // the picture it precedes.
    for (RtspInjection kind : now_injected) AppendInjection(out, kind, &grow_next_key);
    if (Clock::now() - last_report >= kReportInterval) {
      AppendSenderReport(out);
      last_report = Clock::now();
    }
    picture_packets = 0;
    fault_applied = false;
    if (clip->format == ClipFormat::kH264)
      AppendAccessUnit(out, index, &grow_next_key, filler);
    else if (clip->format == ClipFormat::kMpeg4)
      AppendVop(out, clip->pictures[index]);
    else
      AppendJpeg(out, clip->pictures[index]);
    // A fault that found no suitable picture stays armed for the next one.
    if (fault_applied) packet_fault = PacketFault::kNone;
    // Over UDP, `out` holds only interleaved-side leftovers such as the PLAY reply. A failed write
    // ends the thread.
    if (!out.empty() && !Send(out.data(), out.size(), false)) return;
    service.units_sent_.fetch_add(1);
    ++units;
    // The clip loops, and the RTP timestamp keeps rising across the wrap.
    index = (index + 1) % clip->Count();
    timestamp += ticks;
    due += period;
    // A client that fell far behind is not sent a burst to catch up.
    if (Clock::now() - due > std::chrono::seconds(1)) due = Clock::now();
  }
}

RtspService::RtspService(CameraCore& core) : core_(core), clip_path_(core.initial().rtsp_clip) {}

void RtspService::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  behaviour_ = RtspBehaviour();
  clip_path_ = core_.initial().rtsp_clip;
  // Wakes held streams so they read the restored behaviour.
  for (const auto& s : sessions_) s->BehaviourChanged();
}

void RtspService::SetBehaviour(const RtspBehaviour& behaviour) {
  std::lock_guard<std::mutex> lock(mu_);
  behaviour_ = behaviour;
  for (const auto& s : sessions_) s->BehaviourChanged();
}

RtspBehaviour RtspService::Behaviour() const {
  std::lock_guard<std::mutex> lock(mu_);
  return behaviour_;
}

bool RtspService::SetClip(const std::string& path, std::string* error) {
  // The loaded clip is dropped here, so the next CurrentClip reads it again unless a stream still
  // holds it.
  if (!LoadClip(path, error)) return false;
  std::lock_guard<std::mutex> lock(mu_);
  clip_path_ = path;
  return true;
}

std::shared_ptr<const Clip> RtspService::CurrentClip(std::string* error) const {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Only the path is copied under mu_. LoadClip runs outside it with its own lock.
    path = clip_path_;
  }
  if (path.empty()) {
    if (error) *error = "no clip";
    return nullptr;
  }
  return LoadClip(path, error);
}

int RtspService::Sessions() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Counts only sessions that are playing, not every open connection.
  return int(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) { return s->playing; }));
}

bool RtspService::WaitForSessions(int count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  // Returns false if the timeout passes before the playing count equals `count`.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return int(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) { return s->playing; })) == count;
  });
}

void RtspService::SetPlaying(Session& session, bool playing) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    session.playing = playing;
  }
  // Notified after unlocking; waiters recount under mu_.
  changed_.notify_all();
}

int RtspService::Inject(RtspInjection kind) {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  // Returns how many playing sessions queued the injection. Sessions that are not playing get
  // nothing.
  for (const auto& s : sessions_) {
    if (!s->playing) continue;
    s->Inject(kind);
    ++n;
  }
  return n;
}

void RtspService::DropAll() {
  std::lock_guard<std::mutex> lock(mu_);
  // Sessions stay listed until their own Serve call returns.
  for (const auto& s : sessions_) s->connection.Shutdown();
}

void RtspService::Serve(Connection& connection) {
  if (Behaviour().accept == RtspAccept::kRefuse) return;  // the listener closes the connection
  // The session list holds shared ownership, so Inject and DropAll can reach the session while
  // Serve runs.
  auto session = std::make_shared<Session>(*this, connection);
  {
    std::lock_guard<std::mutex> lock(mu_);
    sessions_.push_back(session);
  }
  Reader reader(connection);
  Incoming in;
  while (reader.Next(&in)) {
    if (in.interleaved) {
      // RTCP from the client is counted. Every other interleaved frame is ignored.
      if (in.channel == 1) rtcp_received_.fetch_add(1);
      continue;
    }
    const RtspRequest& r = in.request;
    // Every request is logged, including ones the silent behaviour leaves unanswered.
    core_.With([&](CameraState& s) {
      s.requests.push_back(Request{s.next_seq++, Channel::kRtsp, 0, 0, uint32_t(r.text.size()), uint32_t(r.cseq),
                                   Bytes(r.text.begin(), r.text.end()), {}});
    });
    // One snapshot per request, so a behaviour change mid-request cannot mix two settings.
    const RtspBehaviour behaviour = Behaviour();
    if (behaviour.accept == RtspAccept::kSilent) continue;

    auto send = [&](const std::string& text, Bytes media = Bytes()) {
      Bytes wire(text.begin(), text.end());
      wire.insert(wire.end(), media.begin(), media.end());
      return session->Send(wire.data(), wire.size(), behaviour.split_replies);
    };

    // The authorisation of DESCRIBE, SETUP, PLAY and TEARDOWN.
    bool needs_auth = r.method == "DESCRIBE" || r.method == "SETUP" || r.method == "PLAY" || r.method == "TEARDOWN";
    // Basic authentication never succeeds; every protected request gets a challenge.
    if (needs_auth && behaviour.auth == RtspAuth::kBasic) {
      if (!send(RtspReply(r.cseq, "401 Unauthorized", std::string("WWW-Authenticate: Basic realm=\"") + kRealm + "\"\r\n")))
        break;
      continue;
    }
    if (needs_auth && behaviour.auth == RtspAuth::kDigest) {
      std::string auth = r.Header("authorization");
      bool valid = false;
      // Only this session's nonce and the fixed realm are accepted. HA1 =
      // MD5(user:realm:password), HA2 = MD5(method:uri), and the response is MD5(HA1:nonce:HA2),
      // with no qop.
      if (auth.compare(0, 7, "Digest ") == 0 && Param(auth, "nonce") == session->nonce &&
          Param(auth, "realm") == kRealm) {
        const std::string user = Param(auth, "username");
        const std::string ha2 = Md5Hex(r.method + ":" + Param(auth, "uri"));
        const std::string response = Lower(Param(auth, "response"));
        // The accounts are copied under the state lock so the hashing runs outside it.
        std::vector<Account> accounts = core_.With([](const CameraState& s) { return s.config.accounts; });
        for (const Account& a : accounts) {
          if (a.user != user) continue;
          std::string ha1 = Md5Hex(a.user + ":" + kRealm + ":" + a.password);
          // Any account with this user name whose password yields the response makes the request
          // valid.
          valid = valid || Md5Hex(ha1 + ":" + session->nonce + ":" + ha2) == response;
        }
      }
      if (!valid) {
        if (!send(RtspReply(r.cseq, "401 Unauthorized",
                        std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", nonce=\"" + session->nonce +
                            "\"\r\n")))
          break;
        continue;
      }
    }

    bool sent = true;
    if (r.method == "OPTIONS") {
      sent = send(RtspReply(r.cseq, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n"));
    } else if (r.method == "DESCRIBE") {
      std::string why;
      std::shared_ptr<const Clip> clip = CurrentClip(&why);
      if (!clip) {
        sent = send(RtspReply(r.cseq, "404 Not Found"));
      } else {
        // The SDP may announce a rate that differs from the one the stream actually uses, the
        // initial rtsp_frame_rate.
        const int fps = behaviour.announced_frame_rate > 0 ? behaviour.announced_frame_rate
                                                           : std::max(1, core_.initial().rtsp_frame_rate);
        std::string media;
        if (clip->format == ClipFormat::kJpeg) {
          media = "m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n";
        } else if (clip->format == ClipFormat::kMpeg4) {
          std::string config;
          static const char kHex[] = "0123456789ABCDEF";
          for (uint8_t b : clip->config) {
            config += kHex[b >> 4];
            config += kHex[b & 15];
          }
          media = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 profile-level-id=1;config=" +
                  config + "\r\n";
        }
        char profile[8];
        // profile-level-id is bytes 1..3 of the SPS in hex, or zeros when the SPS is shorter. For
        // example, 67 42 C0 1E gives 42C01E.
        std::snprintf(profile, sizeof profile, "%02X%02X%02X", clip->sps.size() > 3 ? clip->sps[1] : 0,
                      clip->sps.size() > 3 ? clip->sps[2] : 0, clip->sps.size() > 3 ? clip->sps[3] : 0);
        std::string address = core_.initial().address;
        std::string sdp = "v=0\r\no=- 1 1 IN IP4 " + address + "\r\ns=simcam\r\nc=IN IP4 " + address +
                          "\r\nt=0 0\r\na=control:*\r\na=range:npt=0-\r\n";
        // An empty media section means the clip is H.264.
        if (media.empty())
          sdp += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;profile-level-id=" +
                 std::string(profile) + ";sprop-parameter-sets=" + Base64(clip->sps) + "," + Base64(clip->pps) + "\r\n";
        else
          sdp += media;
        // iminfo lists height, width and announced rate, then 0.
        sdp += "a=control:track1\r\na=iminfo:" + std::to_string(clip->height) + "&" +
                          std::to_string(clip->width) + "&" + std::to_string(fps) + "&0\r\n";
        std::string base = r.url;
        // Content-Base ends with a slash so that clients resolve track1 under the request URL.
        if (base.empty() || base.back() != '/') base += '/';
        sent = send(RtspReply(r.cseq, "200 OK", "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n", sdp));
      }
    } else if (r.method == "SETUP") {
      std::string transport = r.Header("transport");
      // The SETUP URL must end in track1, the only control named in the SDP.
      bool track = r.url.size() >= 6 && r.url.compare(r.url.size() - 6, 6, "track1") == 0;
      if (!track) {
        sent = send(RtspReply(r.cseq, "404 Not Found"));
      } else if (transport.find("RTP/AVP/TCP") == std::string::npos) {
        uint16_t client_rtp = 0, client_rtcp = 0;
        auto media = std::make_unique<UdpMedia>();
        std::string why;
        if (transport.find("RTP/AVP") == std::string::npos || !ParseClientPorts(transport, &client_rtp, &client_rtcp) ||
            !media->Open(core_.initial().address, connection.PeerAddress(), client_rtp, client_rtcp, &why)) {
          sent = send(RtspReply(r.cseq, "461 Unsupported Transport"));
        } else {
          char ssrc[16];
          std::snprintf(ssrc, sizeof ssrc, "%08X", session->ssrc);
          std::string reply = RtspReply(
              r.cseq, "200 OK",
              "Session: " + session->id + ";timeout=60\r\nTransport: RTP/AVP;unicast;client_port=" +
                  std::to_string(client_rtp) + "-" + std::to_string(client_rtcp) + ";server_port=" +
                  std::to_string(media->rtp_port()) + "-" + std::to_string(media->rtcp_port()) + ";ssrc=" + ssrc +
                  "\r\n");
          // The old stream stops before udp changes, because the streamer reads udp on every
          // packet.
          session->StopStream();
          session->udp = std::move(media);
          sent = send(reply);
        }
      } else {
        // Switching to TCP after UDP stops the stream and closes the sockets.
        if (session->udp) {
          session->StopStream();
          session->udp.reset();
        }
        char ssrc[16];
        std::snprintf(ssrc, sizeof ssrc, "%08X", session->ssrc);
        sent = send(RtspReply(r.cseq, "200 OK",
                          "Session: " + session->id + ";timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=" +
                              ssrc + "\r\n"));
      }
    } else if (r.method == "PLAY") {
      std::string why;
      std::shared_ptr<const Clip> clip = CurrentClip(&why);
      std::string id = r.Header("session");
      // Only the id before any ';' parameters is compared.
      id = id.substr(0, id.find(';'));
      if (id != session->id) {
        sent = send(RtspReply(r.cseq, "454 Session Not Found"));
      } else if (!clip) {
        sent = send(RtspReply(r.cseq, "404 Not Found"));
      } else {
        // Stopping first means sequence and timestamp are not changing while they are read, so
        // RTP-Info gives the values the new stream starts from.
        session->StopStream();
        std::string reply = RtspReply(r.cseq, "200 OK",
                                  "Session: " + session->id + "\r\nRange: npt=0.000-\r\nRTP-Info: url=" + r.url +
                                      "/track1;seq=" + std::to_string(session->sequence) +
                                      ";rtptime=" + std::to_string(session->timestamp) + "\r\n");
        // Playing before the reply leaves: a client that has read the reply
        // finds the session playing (injections, session counts).
        SetPlaying(*session, true);
        // With media_with_play, `sent` stays true, since the reply's delivery is up to the
        // streamer.
        if (behaviour.media_with_play) {
          // The stream's first write carries the reply.
          session->StartStream(clip, core_.initial().rtsp_frame_rate, Bytes(reply.begin(), reply.end()));
        } else {
          sent = send(reply);
          if (sent) session->StartStream(clip, core_.initial().rtsp_frame_rate, Bytes());
        }
        // If the reply failed, the session is marked not playing again before the connection ends.
        if (!sent) SetPlaying(*session, false);
      }
    } else if (r.method == "TEARDOWN") {
      // TEARDOWN stops the stream but keeps any UDP sockets and the session id.
      session->StopStream();
      SetPlaying(*session, false);
      sent = send(RtspReply(r.cseq, "200 OK"));
    } else if (r.method == "GET_PARAMETER" || r.method == "SET_PARAMETER") {
      sent = send(RtspReply(r.cseq, "200 OK", "Session: " + session->id + "\r\n"));
    } else {
      sent = send(RtspReply(r.cseq, "501 Not Implemented"));
    }
    if (!sent) break;
  }
  connection.Shutdown();  // a stream blocked in a send returns now
  // Stopped after the shutdown, so the join does not wait on a blocked send.
  session->StopStream();
  std::lock_guard<std::mutex> lock(mu_);
  // Removing the session can change the playing count, so WaitForSessions is woken.
  sessions_.remove(session);
  changed_.notify_all();
}

}  // namespace simcam::detail
