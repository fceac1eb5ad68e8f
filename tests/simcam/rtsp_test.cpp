// RTSP ports of the simulated camera, driven with raw sockets: the digest
// challenge, the SDP, SETUP and PLAY, the interleaved stream and its access
// units, what each hostile item puts on the wire, refused, silent and dropped
// connections; and how the clip is cut into access units.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "rtsp_clip.h"
#include "simcam/camera.h"
#include "camera_fixture.h"
#include "wire.h"

namespace {

using simcam_test::Bytes;
using simcam_test::WireClient;

const char kAddress[] = "127.0.75.2";
constexpr uint16_t kPort = simcam::kRtspMainPort;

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

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  size_t a = text.find(before);
  if (a == std::string::npos) return std::string();
  a += before.size();
  return text.substr(a, text.find(after, a) - a);
}

// One thing read from the connection: RTSP text or an interleaved item.
struct Item {
  bool text = false;
  std::string reply;  // text
  int channel = -1;
  Bytes payload;
};

// An RTSP client over WireClient that keeps what it received beyond an item.
class RtspClient {
 public:
  bool Connect() { return wire_.Connect(kAddress, kPort); }
  WireClient& wire() { return wire_; }

  bool Send(const std::string& text) { return wire_.Send(Bytes(text.begin(), text.end())); }

  // The next item, or false when nothing complete came within timeout_ms.
  bool Next(Item* item, int timeout_ms = simcam_test::kEventDeadlineMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (Take(item)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      Bytes more = wire_.Recv(64 * 1024, 20);
      pending_.insert(pending_.end(), more.begin(), more.end());
    }
  }
  // The next RTSP text, skipping interleaved items.
  std::string Reply(int timeout_ms = simcam_test::kEventDeadlineMs) {
    Item item;
    while (Next(&item, timeout_ms)) {
      if (item.text) return item.reply;
    }
    return std::string();
  }
  std::string Request(const std::string& text) { return Send(text) ? Reply() : std::string(); }

 private:
  bool Take(Item* item) {
    if (pending_.empty()) return false;
    if (pending_[0] == '$') {
      if (pending_.size() < 4) return false;
      size_t length = size_t(pending_[2]) << 8 | pending_[3];
      if (pending_.size() < 4 + length) return false;
      *item = Item();
      item->channel = pending_[1];
      item->payload.assign(pending_.begin() + 4, pending_.begin() + 4 + long(length));
      pending_.erase(pending_.begin(), pending_.begin() + 4 + long(length));
      return true;
    }
    std::string text(pending_.begin(), pending_.end());
    size_t head = text.find("\r\n\r\n");
    if (head == std::string::npos) return false;
    size_t body = size_t(std::atoi(Between(text, "Content-Length: ", "\r\n").c_str()));
    if (text.find("Content-Length: ") > head) body = 0;
    if (text.size() < head + 4 + body) return false;
    *item = Item();
    item->text = true;
    item->reply = text.substr(0, head + 4 + body);
    pending_.erase(pending_.begin(), pending_.begin() + long(head + 4 + body));
    return true;
  }

  WireClient wire_;
  Bytes pending_;
};

const std::string kUrl = std::string("rtsp://") + kAddress + ":" + std::to_string(kPort) + "/h264";

std::string Describe(int cseq, const std::string& authorization = std::string()) {
  return "DESCRIBE " + kUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\nAccept: application/sdp\r\n" +
         authorization + "\r\n";
}

std::string Authorization(const std::string& challenge, const std::string& password, const std::string& method) {
  const std::string realm = Between(challenge, "realm=\"", "\""), nonce = Between(challenge, "nonce=\"", "\"");
  const std::string response = Md5Hex(Md5Hex("admin:" + realm + ":" + password) + ":" + nonce + ":" +
                                      Md5Hex(method + ":" + kUrl));
  return "Authorization: Digest username=\"admin\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" + kUrl +
         "\", response=\"" + response + "\"\r\n";
}

class RtspPort : public simcam_test::CameraTest {
 protected:
  void SetUp() override { StartCameraAt(kAddress); }
  void NoAuth() {
    simcam::RtspBehaviour b;
    b.auth = simcam::RtspAuth::kNone;
    camera_->SetRtspBehaviour(b);
  }
  // OPTIONS, DESCRIBE, SETUP and PLAY without authorisation; the session id.
  std::string Play(RtspClient& c) {
    EXPECT_TRUE(c.Connect());
    EXPECT_NE(c.Request(Describe(1)).find("200 OK"), std::string::npos);
    std::string setup = c.Request("SETUP " + kUrl + "/track1 RTSP/1.0\r\nCSeq: 2\r\n"
                                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
    std::string session = Between(setup, "Session: ", ";");
    EXPECT_NE(c.Request("PLAY " + kUrl + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\n\r\n").find("200 OK"),
              std::string::npos);
    return session;
  }

};

TEST_F(RtspPort, DigestChallengeAndDescription) {
  RtspClient c;
  ASSERT_TRUE(c.Connect());
  EXPECT_EQ(c.Request("OPTIONS " + kUrl + " RTSP/1.0\r\nCSeq: 1\r\n\r\n").rfind("RTSP/1.0 200 OK\r\nCSeq: 1\r\n", 0), 0u);
  const std::string challenge = c.Request(Describe(2));
  EXPECT_EQ(challenge.rfind("RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n", 0), 0u) << challenge;
  EXPECT_NE(challenge.find("WWW-Authenticate: Digest realm=\"simcam\", nonce=\""), std::string::npos) << challenge;
  EXPECT_NE(c.Request(Describe(3, Authorization(challenge, "wrong", "DESCRIBE"))).find("401 Unauthorized"),
            std::string::npos);
  const std::string sdp = c.Request(Describe(4, Authorization(challenge, "admin", "DESCRIBE")));
  EXPECT_NE(sdp.find("RTSP/1.0 200 OK"), std::string::npos) << sdp;
  EXPECT_NE(sdp.find("Content-Type: application/sdp"), std::string::npos);
  EXPECT_NE(sdp.find("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"), std::string::npos) << sdp;
  EXPECT_NE(sdp.find("sprop-parameter-sets="), std::string::npos);
  EXPECT_NE(sdp.find("\r\na=control:track1\r\n"), std::string::npos);
  EXPECT_NE(sdp.find("\r\na=iminfo:360&640&25&0\r\n"), std::string::npos);
  // SETUP needs the authorisation too.
  EXPECT_NE(c.Request("SETUP " + kUrl + "/track1 RTSP/1.0\r\nCSeq: 5\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n")
                .find("401 Unauthorized"),
            std::string::npos);

  // Every request is recorded with its CSeq.
  std::vector<simcam::Request> requests = camera_->Requests(simcam::Channel::kRtsp);
  ASSERT_EQ(requests.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(requests[i].parameter, i + 1);
  EXPECT_EQ(std::string(requests[1].body.begin(), requests[1].body.end()).rfind("DESCRIBE " + kUrl, 0), 0u);

  // A challenge of another scheme, whatever the request carries.
  simcam::RtspBehaviour basic;
  basic.auth = simcam::RtspAuth::kBasic;
  camera_->SetRtspBehaviour(basic);
  const std::string refused = c.Request(Describe(6, Authorization(challenge, "admin", "DESCRIBE")));
  EXPECT_NE(refused.find("401 Unauthorized"), std::string::npos);
  EXPECT_NE(refused.find("WWW-Authenticate: Basic realm="), std::string::npos) << refused;
}

TEST_F(RtspPort, SetupPlayAndTheStream) {
  NoAuth();
  RtspClient c;
  ASSERT_TRUE(c.Connect());
  EXPECT_NE(c.Request(Describe(1)).find("200 OK"), std::string::npos);
  // RTP over UDP: the camera's ports in the answer (a later interleaved SETUP
  // replaces it); a transport without client ports is refused.
  const std::string udp = c.Request("SETUP " + kUrl + "/track1 RTSP/1.0\r\nCSeq: 2\r\n"
                                    "Transport: RTP/AVP;unicast;client_port=1600-1601\r\n\r\n");
  EXPECT_NE(udp.find("200 OK"), std::string::npos) << udp;
  EXPECT_NE(udp.find("Transport: RTP/AVP;unicast;client_port=1600-1601;server_port="), std::string::npos) << udp;
  EXPECT_NE(c.Request("SETUP " + kUrl + "/track1 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP;multicast\r\n\r\n")
                .find("461 Unsupported Transport"),
            std::string::npos);
  EXPECT_NE(c.Request("SETUP " + kUrl + "/track2 RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n")
                .find("404 Not Found"),
            std::string::npos);
  std::string setup = c.Request("SETUP " + kUrl + "/track1 RTSP/1.0\r\nCSeq: 4\r\n"
                                "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
  EXPECT_NE(setup.find("Transport: RTP/AVP/TCP;unicast;interleaved=0-1"), std::string::npos) << setup;
  const std::string session = Between(setup, "Session: ", ";");
  ASSERT_EQ(session.size(), 16u) << setup;
  EXPECT_NE(c.Request("PLAY " + kUrl + " RTSP/1.0\r\nCSeq: 5\r\nSession: wrong\r\n\r\n").find("454"),
            std::string::npos);
  EXPECT_NE(c.Request("PLAY " + kUrl + " RTSP/1.0\r\nCSeq: 6\r\nSession: " + session + "\r\n\r\n").find("200 OK"),
            std::string::npos);
  EXPECT_TRUE(camera_->WaitForRtspSessions(1, simcam_test::kEventDeadlineMs));

  // One second of the stream: RTP of payload 96 on channel 0, cut into
  // access units by the marker bit, the first one a key picture with its
  // parameter sets; a sender report on channel 1.
  std::vector<std::vector<int>> units(1);  // NAL types per access unit
  bool report = false;
  uint16_t last_sequence = 0;
  bool first = true;
  Item item;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1); std::chrono::steady_clock::now() < end;) {
    ASSERT_TRUE(c.Next(&item));
    ASSERT_FALSE(item.text);
    if (item.channel == 1) {
      report = report || (item.payload.size() >= 28 && item.payload[1] == 200);
      continue;
    }
    ASSERT_EQ(item.channel, 0);
    ASSERT_GE(item.payload.size(), 13u);
    EXPECT_EQ(item.payload[0], 0x80);
    EXPECT_EQ(item.payload[1] & 0x7F, 96);
    uint16_t sequence = uint16_t(item.payload[2] << 8 | item.payload[3]);
    if (!first) {
      EXPECT_EQ(sequence, uint16_t(last_sequence + 1));
    }
    first = false;
    last_sequence = sequence;
    int type = item.payload[12] & 0x1F;
    if (type == 28) {
      if (item.payload[13] & 0x80) units.back().push_back(item.payload[13] & 0x1F);
    } else {
      units.back().push_back(type);
    }
    if (item.payload[1] & 0x80) units.emplace_back();
  }
  EXPECT_TRUE(report);
  ASSERT_GE(units.size(), 20u);  // about 25 pictures a second
  EXPECT_EQ(units[0].front(), 7);
  EXPECT_EQ(units[0][1], 8);
  EXPECT_EQ(units[0].back(), 5);
  EXPECT_EQ(units[1], std::vector<int>{1});

  // A receiver report on channel 1 is counted; TEARDOWN ends the stream.
  ASSERT_TRUE(c.wire().Send({'$', 1, 0, 8, 0x81, 201, 0, 1, 1, 2, 3, 4}));
  EXPECT_NE(c.Request("TEARDOWN " + kUrl + " RTSP/1.0\r\nCSeq: 7\r\nSession: " + session + "\r\n\r\n").find("200 OK"),
            std::string::npos);
  EXPECT_TRUE(camera_->WaitForRtspSessions(0, simcam_test::kEventDeadlineMs));
  EXPECT_EQ(camera_->RtcpPacketsReceived(), 1);
  EXPECT_GT(camera_->RtspUnitsSent(), 20u);
}

TEST_F(RtspPort, AHeldStreamSendsItsFirstUnitsThenNothingUntilReleased) {
  simcam::RtspBehaviour b;
  b.auth = simcam::RtspAuth::kNone;
  b.hold_after_units = 3;
  camera_->SetRtspBehaviour(b);
  RtspClient c;
  Play(c);
  // Access units end with a marker packet on channel 0.
  auto units_within = [&c](int wanted, int timeout_ms) {
    int units = 0;
    Item item;
    while (units < wanted && c.Next(&item, timeout_ms)) {
      if (!item.text && item.channel == 0 && item.payload.size() > 1 && (item.payload[1] & 0x80)) ++units;
    }
    return units;
  };
  EXPECT_EQ(units_within(3, 3000), 3);
  Item item;
  EXPECT_FALSE(c.Next(&item, 500)) << "held: neither units nor reports";
  EXPECT_EQ(camera_->RtspUnitsSent(), 3u);
  EXPECT_EQ(camera_->RtspSessions(), 1) << "the held session stays open";

  b.hold_after_units = 0;
  camera_->SetRtspBehaviour(b);
  EXPECT_EQ(units_within(10, 3000), 10);
}

TEST_F(RtspPort, EachInjectionIsOnTheWire) {
  NoAuth();
  RtspClient c;
  Play(c);
  struct Case {
    simcam::RtspInjection kind;
    std::function<bool(const Item&)> seen;
  };
  size_t unit_bytes = 0;
  const Case cases[] = {
      {simcam::RtspInjection::kZeroLength, [](const Item& i) { return !i.text && i.payload.empty(); }},
      {simcam::RtspInjection::kOversize, [](const Item& i) { return !i.text && i.payload.size() == 9000; }},
      {simcam::RtspInjection::kBadChannel, [](const Item& i) { return !i.text && i.channel == 7; }},
      {simcam::RtspInjection::kText,
       [](const Item& i) { return i.text && i.reply.rfind("RTSP/1.0 200 OK\r\nCSeq: 99\r\n", 0) == 0; }},
      {simcam::RtspInjection::kStapA,
       [](const Item& i) { return !i.text && i.channel == 0 && (i.payload[12] & 0x1F) == 24; }},
      // An access unit above 2 MiB: counted from packet to marker.
      {simcam::RtspInjection::kHugeUnit,
       [&unit_bytes](const Item& i) {
         if (i.text || i.channel != 0) return false;
         unit_bytes += i.payload.size() - 12;
         bool marker = i.payload[1] & 0x80;
         bool huge = marker && unit_bytes > (2u << 20);
         if (marker) unit_bytes = 0;
         return huge;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(simcam::RtspInjectionName(k.kind));
    EXPECT_EQ(camera_->InjectRtsp(k.kind), 1);
    bool seen = false;
    Item item;
    for (int n = 0; n < 5000 && !seen && c.Next(&item); ++n) seen = k.seen(item);
    EXPECT_TRUE(seen);
  }
}

TEST_F(RtspPort, RefusedSilentAndDroppedConnections) {
  simcam::RtspBehaviour b;
  b.accept = simcam::RtspAccept::kRefuse;
  camera_->SetRtspBehaviour(b);
  RtspClient refused;
  ASSERT_TRUE(refused.Connect());
  EXPECT_TRUE(refused.wire().PeerClosed());

  b.accept = simcam::RtspAccept::kSilent;
  camera_->SetRtspBehaviour(b);
  RtspClient silent;
  ASSERT_TRUE(silent.Connect());
  ASSERT_TRUE(silent.Send("OPTIONS " + kUrl + " RTSP/1.0\r\nCSeq: 1\r\n\r\n"));
  // The request is taken and never answered.
  EXPECT_TRUE(camera_->WaitForRequests(1, simcam_test::kEventDeadlineMs));
  EXPECT_EQ(silent.Reply(300), std::string());
  EXPECT_EQ(camera_->Requests(simcam::Channel::kRtsp).size(), 1u);

  NoAuth();
  RtspClient playing;
  Play(playing);
  EXPECT_TRUE(camera_->WaitForRtspSessions(1, simcam_test::kEventDeadlineMs));
  camera_->DropRtspSessions();
  EXPECT_TRUE(playing.wire().PeerClosed());
  EXPECT_TRUE(camera_->WaitForRtspSessions(0, simcam_test::kEventDeadlineMs));
}

// One picture of the stream as RTP packets on channel 0 (from the first
// packet after a marker to the next marker).
struct RtpPicture {
  std::vector<Bytes> packets;
  std::vector<uint16_t> sequences;
};

bool NextPicture(RtspClient& c, RtpPicture* picture) {
  *picture = RtpPicture();
  Item item;
  while (c.Next(&item)) {
    if (item.text || item.channel != 0 || item.payload.size() < 12) continue;
    picture->sequences.push_back(uint16_t(item.payload[2] << 8 | item.payload[3]));
    picture->packets.push_back(item.payload);
    if (item.payload[1] & 0x80) return true;
  }
  return false;
}

Bytes ReadClip(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Bytes out;
  if (!f) return out;
  for (int ch; (ch = std::fgetc(f)) != EOF;) out.push_back(uint8_t(ch));
  std::fclose(f);
  return out;
}

size_t Find(const Bytes& d, const Bytes& what, size_t from = 0) {
  auto it = std::search(d.begin() + long(from), d.end(), what.begin(), what.end());
  return it == d.end() ? std::string::npos : size_t(it - d.begin());
}

// The steps between the sequence numbers of a picture's packets.
std::vector<int> SequenceSteps(const RtpPicture& p) {
  std::vector<int> steps;
  for (size_t i = 1; i < p.sequences.size(); ++i) steps.push_back(int16_t(p.sequences[i] - p.sequences[i - 1]));
  return steps;
}

// After a fault was injected: the first picture whose packets do not follow
// one another, within pictures pictures.
std::vector<int> FaultySteps(RtspClient& c, int pictures) {
  RtpPicture p;
  for (int i = 0; i < pictures && NextPicture(c, &p); ++i) {
    std::vector<int> steps = SequenceSteps(p);
    if (std::count(steps.begin(), steps.end(), 1) != long(steps.size())) return steps;
  }
  return {};
}

TEST_F(RtspPort, MarkerPacketsAndALostKeyStartAreOnTheWire) {
  NoAuth();
  RtspClient c;
  Play(c);
  // Each kind of marker packet: the picture's last packet carries the
  // marker, nothing of the picture, and follows the one before.
  const struct {
    simcam::RtspMarkerPacket kind;
    size_t length;
    uint8_t first;
  } kinds[] = {
      {simcam::RtspMarkerPacket::kBare, 12, 0x80},
      {simcam::RtspMarkerPacket::kCsrc, 16, 0x81},
      {simcam::RtspMarkerPacket::kExtension, 20, 0x90},
      {simcam::RtspMarkerPacket::kPadding, 16, 0xA0},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(simcam::RtspMarkerPacketName(k.kind));
    simcam::RtspBehaviour b = camera_->GetRtspBehaviour();
    b.marker_packet = k.kind;
    camera_->SetRtspBehaviour(b);
    RtpPicture p;
    ASSERT_TRUE(NextPicture(c, &p));  // may have begun before the change
    ASSERT_TRUE(NextPicture(c, &p));
    ASSERT_GE(p.packets.size(), 2u);
    const Bytes& marker = p.packets.back();
    EXPECT_EQ(marker.size(), k.length);
    EXPECT_EQ(marker[0], k.first);
    if (k.kind == simcam::RtspMarkerPacket::kPadding) {
      EXPECT_EQ(marker.back(), 4);
    }
    if (k.kind == simcam::RtspMarkerPacket::kExtension) {
      EXPECT_EQ(Bytes(marker.begin() + 12, marker.begin() + 16), (Bytes{0xBE, 0xDE, 0, 1}));
    }
    EXPECT_EQ(p.packets[p.packets.size() - 2][1] & 0x80, 0);
    const std::vector<int> steps = SequenceSteps(p);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1), long(steps.size()));
  }
  simcam::RtspBehaviour b = camera_->GetRtspBehaviour();
  b.marker_packet = simcam::RtspMarkerPacket::kNone;
  camera_->SetRtspBehaviour(b);

  // The next key picture begins with the second fragment of its IDR slice:
  // its parameter sets and the start fragment were skipped.
  RtpPicture p;
  ASSERT_TRUE(NextPicture(c, &p));
  EXPECT_EQ(camera_->InjectRtsp(simcam::RtspInjection::kLoseKeyStart), 1);
  uint16_t last = p.sequences.back();
  bool seen = false;
  for (int i = 0; i < 30 && !seen && NextPicture(c, &p); ++i) {
    const uint16_t step = uint16_t(p.sequences.front() - last);
    last = p.sequences.back();
    if (step == 1) {
      // Every picture that arrives whole: none is a key picture with a lost beginning.
      EXPECT_EQ(SequenceSteps(p), std::vector<int>(p.sequences.size() - 1, 1));
      continue;
    }
    seen = true;
    EXPECT_EQ(step, 4);  // SPS, PPS and the start fragment
    const Bytes& first = p.packets.front();
    ASSERT_GE(first.size(), 14u);
    EXPECT_EQ(first[12] & 0x1F, 28);
    EXPECT_EQ(first[13] & 0xDF, 5) << "an IDR fragment, neither start nor end";
  }
  EXPECT_TRUE(seen);
  // The pictures after it, the next key picture among them, arrive whole.
  bool key = false;
  for (int i = 0; i < 30 && !key && NextPicture(c, &p); ++i) {
    key = (p.packets.front()[12] & 0x1F) == 7;
    EXPECT_EQ(SequenceSteps(p), std::vector<int>(p.sequences.size() - 1, 1));
    EXPECT_EQ(uint16_t(p.sequences.front() - last), 1);
    last = p.sequences.back();
  }
  EXPECT_TRUE(key);
}

TEST_F(RtspPort, JpegClipAsRtpJpeg) {
  NoAuth();
  ASSERT_TRUE(camera_->SetRtspClip(simcam::MjpegRtspClip()));
  RtspClient describe;
  ASSERT_TRUE(describe.Connect());
  const std::string sdp = describe.Request(Describe(1));
  EXPECT_NE(sdp.find("m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n"), std::string::npos) << sdp;
  EXPECT_NE(sdp.find("\r\na=iminfo:360&640&25&0\r\n"), std::string::npos) << sdp;

  // The clip's first picture: its one quantisation table (luminance and
  // chrominance both use it) and its scan up to EOI.
  const Bytes clip = ReadClip(simcam::MjpegRtspClip());
  const size_t dqt = Find(clip, {0xFF, 0xDB, 0x00, 0x43, 0x00});
  const size_t sos = Find(clip, {0xFF, 0xDA});
  const size_t eoi = Find(clip, {0xFF, 0xD9});
  ASSERT_LT(dqt, sos);
  ASSERT_LT(sos, eoi);
  const Bytes table(clip.begin() + long(dqt + 5), clip.begin() + long(dqt + 69));
  const size_t scanStart = sos + 2 + size_t(clip[sos + 2] << 8 | clip[sos + 3]);
  const Bytes scan(clip.begin() + long(scanStart), clip.begin() + long(eoi));

  RtspClient c;
  Play(c);
  RtpPicture p;
  ASSERT_TRUE(NextPicture(c, &p));
  ASSERT_GE(p.packets.size(), 3u);
  Bytes joined;
  for (size_t i = 0; i < p.packets.size(); ++i) {
    const Bytes& packet = p.packets[i];
    ASSERT_GE(packet.size(), 21u);
    EXPECT_EQ(packet[1] & 0x7F, 26);
    EXPECT_EQ(bool(packet[1] & 0x80), i + 1 == p.packets.size());
    EXPECT_LE(packet.size() - 12, 1400u);
    // Main header: fragment offset, type 1 (4:2:0), Q 255, 640 / 8, 360 / 8.
    const size_t offset = size_t(packet[13]) << 16 | size_t(packet[14]) << 8 | packet[15];
    EXPECT_EQ(offset, joined.size()) << i;
    EXPECT_EQ(Bytes(packet.begin() + 16, packet.begin() + 20), (Bytes{1, 255, 80, 45})) << i;
    size_t data = 20;
    if (i == 0) {
      // The quantisation table header and both tables, in the first packet only.
      EXPECT_EQ(Bytes(packet.begin() + 20, packet.begin() + 24), (Bytes{0, 0, 0, 128}));
      EXPECT_EQ(Bytes(packet.begin() + 24, packet.begin() + 88), table);
      EXPECT_EQ(Bytes(packet.begin() + 88, packet.begin() + 152), table);
      data = 152;
    }
    joined.insert(joined.end(), packet.begin() + long(data), packet.end());
  }
  EXPECT_EQ(joined, scan);  // without EOI

  EXPECT_EQ(camera_->InjectRtsp(simcam::RtspInjection::kLosePacket), 1);
  EXPECT_EQ(FaultySteps(c, 10).at(0), 2);
  EXPECT_EQ(camera_->InjectRtsp(simcam::RtspInjection::kSwapPackets), 1);
  const std::vector<int> swapped = FaultySteps(c, 10);
  ASSERT_GE(swapped.size(), 3u);
  EXPECT_EQ(std::vector<int>(swapped.begin(), swapped.begin() + 3), (std::vector<int>{2, -1, 2}));
}

TEST_F(RtspPort, Mpeg4ClipAsMp4vEs) {
  NoAuth();
  ASSERT_TRUE(camera_->SetRtspClip(simcam::Mpeg4RtspClip()));
  const Bytes clip = ReadClip(simcam::Mpeg4RtspClip());
  const size_t vop = Find(clip, {0, 0, 1, 0xB6});
  const size_t next = Find(clip, {0, 0, 1}, vop + 3);
  ASSERT_NE(next, std::string::npos);
  // The headers up to the user data or the first group of VOPs or VOP.
  size_t configEnd = vop;
  for (uint8_t code : {0xB2, 0xB3}) configEnd = std::min(configEnd, Find(clip, {0, 0, 1, code}));
  std::string config;
  for (size_t i = 0; i < configEnd; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", clip[i]);
    config += hex;
  }

  RtspClient describe;
  ASSERT_TRUE(describe.Connect());
  const std::string sdp = describe.Request(Describe(1));
  EXPECT_NE(sdp.find("m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n"
                     "a=fmtp:96 profile-level-id=1;config=" + config + "\r\n"),
            std::string::npos)
      << sdp;
  EXPECT_EQ(config.rfind("000001B0", 0), 0u);

  RtspClient c;
  Play(c);
  RtpPicture p;
  ASSERT_TRUE(NextPicture(c, &p));
  Bytes joined;
  for (const Bytes& packet : p.packets) {
    EXPECT_EQ(packet[1] & 0x7F, 96);
    EXPECT_LE(packet.size() - 12, 1400u);
    joined.insert(joined.end(), packet.begin() + 12, packet.end());
  }
  // The first VOP alone, from its start code: an I-VOP.
  EXPECT_EQ(joined, Bytes(clip.begin() + long(vop), clip.begin() + long(next)));
  EXPECT_EQ(clip[vop + 4] & 0xC0, 0);

  EXPECT_EQ(camera_->InjectRtsp(simcam::RtspInjection::kLosePacket), 1);
  EXPECT_EQ(FaultySteps(c, 20).at(0), 2);
}

TEST(RtspClip, AccessUnitsFollowTheFirstSliceOfEachPicture) {
  // SPS, PPS, an IDR picture of two slices, SEI, a P picture of two slices,
  // a P picture of one. first_mb_in_slice is 0 exactly when the bit after
  // the NAL header is 1.
  const Bytes stream = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88, 0x01,
                        0, 0, 1,    0x65, 0x20, 0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x41, 0x9A, 0x02,
                        0, 0, 1,    0x41, 0x30, 0, 0, 1, 0x41, 0x9A, 0x03};
  std::vector<simcam::detail::NalUnit> nals = simcam::detail::SplitAnnexB(stream);
  ASSERT_EQ(nals.size(), 8u);
  EXPECT_EQ(nals[0].length, 2u);
  std::vector<simcam::detail::AccessUnit> units = simcam::detail::GroupAccessUnits(stream, nals);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].units.size(), 4u);
  EXPECT_TRUE(units[0].key);
  EXPECT_EQ(units[1].units.size(), 3u);
  EXPECT_FALSE(units[1].key);
  EXPECT_EQ(units[2].units.size(), 1u);
}

}  // namespace
