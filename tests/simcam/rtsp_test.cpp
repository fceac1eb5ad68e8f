// RTSP ports of the simulated camera, driven with raw sockets: the digest
// challenge, the SDP, SETUP and PLAY, the interleaved stream and its access
// units, what each hostile item puts on the wire, refused, silent and dropped
// connections; and how the clip is cut into access units.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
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
  bool Next(Item* item, int timeout_ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (Take(item)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      Bytes more = wire_.Recv(64 * 1024, 20);
      pending_.insert(pending_.end(), more.begin(), more.end());
    }
  }
  // The next RTSP text, skipping interleaved items.
  std::string Reply(int timeout_ms = 3000) {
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
  EXPECT_TRUE(camera_->WaitForRtspSessions(1, 3000));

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
  EXPECT_TRUE(camera_->WaitForRtspSessions(0, 3000));
  EXPECT_EQ(camera_->RtcpPacketsReceived(), 1);
  EXPECT_GT(camera_->RtspUnitsSent(), 20u);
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
  EXPECT_TRUE(refused.wire().PeerClosed(2000));

  b.accept = simcam::RtspAccept::kSilent;
  camera_->SetRtspBehaviour(b);
  RtspClient silent;
  ASSERT_TRUE(silent.Connect());
  EXPECT_EQ(silent.Request("OPTIONS " + kUrl + " RTSP/1.0\r\nCSeq: 1\r\n\r\n"), std::string());
  EXPECT_EQ(camera_->Requests(simcam::Channel::kRtsp).size(), 1u);

  NoAuth();
  RtspClient playing;
  Play(playing);
  EXPECT_TRUE(camera_->WaitForRtspSessions(1, 3000));
  camera_->DropRtspSessions();
  EXPECT_TRUE(playing.wire().PeerClosed(3000));
  EXPECT_TRUE(camera_->WaitForRtspSessions(0, 3000));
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
