// Push port of the simulated camera, driven with raw sockets: announcement,
// heartbeats, pushed messages in every delivery, refused and dropped
// connections, and the pictures and plate-result bodies it generates.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "simcam/camera.h"
#include "simcam/control.h"
#include "camera_fixture.h"
#include "wire.h"

namespace {

using simcam_test::Bytes;
using simcam_test::Frame;
using simcam_test::kCommandMagic;
using simcam_test::Le32;
using simcam_test::WireClient;

const char kAddress[] = "127.0.74.2";
constexpr uint16_t kPort = simcam::kPushPort;

// The client-type frame carries the 4-byte body {0,2,0,0}. The heartbeat has an empty body, so its
// frame is only the 16-byte header.
Bytes ClientType() { return Frame(kCommandMagic, simcam::kPushClientType, {0x00, 0x02, 0x00, 0x00}); }
Bytes Heartbeat() { return Frame(kCommandMagic, simcam::kPushHeartbeat, {}); }

class PushPort : public simcam_test::CameraTest {
 protected:
  void SetUp() override { StartCameraAt(kAddress); }

  // A connection that has announced itself.
  void Announce(WireClient& c) {
    ASSERT_TRUE(c.Open(kAddress, kPort, ClientType()));
    ASSERT_TRUE(camera_->WaitForPushSessions(1, simcam_test::kEventDeadlineMs));
  }

};

TEST_F(PushPort, AnnouncementsAndHeartbeatsAreRecordedAndAnswered) {
  WireClient c;
  ASSERT_TRUE(c.Connect(kAddress, kPort));
  // The connection is accepted but not yet announced, so Push reaches no one and returns 0.
  EXPECT_EQ(camera_->Push(simcam::kPushIoState, {1}), 0);  // not announced: nothing is sent to it
  ASSERT_TRUE(c.Send(ClientType()));
  ASSERT_TRUE(camera_->WaitForPushSessions(1, simcam_test::kEventDeadlineMs));
  EXPECT_EQ(camera_->PushAnnouncements(), 1);

  ASSERT_TRUE(c.Send(Heartbeat()));
  // A heartbeat is answered with an empty frame that has the same command.
  EXPECT_EQ(c.Recv(16), Frame(kCommandMagic, simcam::kPushHeartbeat, {}));

  simcam::HeartbeatReply late;
  // kAfterPush sends the configured frame before the heartbeat reply, so the two frames arrive
  // back to back.
  late.mode = simcam::HeartbeatReply::Mode::kAfterPush;
  late.id = simcam::kPushSerial1;
  late.body = {7, 8};
  camera_->SetHeartbeatReply(late);
  ASSERT_TRUE(c.Send(Heartbeat()));
  Bytes expected = Frame(kCommandMagic, simcam::kPushSerial1, {7, 8});
  Bytes reply = Frame(kCommandMagic, simcam::kPushHeartbeat, {});
  expected.insert(expected.end(), reply.begin(), reply.end());
  EXPECT_EQ(c.Recv(expected.size()), expected);

  camera_->SetHeartbeatReply(simcam::HeartbeatReply{simcam::HeartbeatReply::Mode::kIgnore});
  ASSERT_TRUE(c.Send(Heartbeat()));
  // kIgnore leaves the heartbeat unanswered for at least 300 ms.
  EXPECT_TRUE(c.Recv(1, 300).empty());

  camera_->SetHeartbeatReply(simcam::HeartbeatReply{simcam::HeartbeatReply::Mode::kBadMagic});
  ASSERT_TRUE(c.Send(Heartbeat()));
  // kBadMagic keeps the command but replaces the magic with 0x12345678.
  EXPECT_EQ(c.Recv(16), Frame(0x12345678u, simcam::kPushHeartbeat, {}));

  std::vector<simcam::Request> requests = camera_->Requests(simcam::Channel::kPush);
  // One announcement plus four heartbeats. Push traffic is logged only under kPush.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].command, simcam::kPushClientType);
  EXPECT_EQ(requests[0].body, (Bytes{0x00, 0x02, 0x00, 0x00}));
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(requests[i].command, simcam::kPushHeartbeat);
  EXPECT_TRUE(camera_->Requests(simcam::Channel::kCommand).empty());

  c.Close();
  EXPECT_TRUE(camera_->WaitForPushSessions(0, simcam_test::kEventDeadlineMs));
}

TEST_F(PushPort, EveryDeliverySendsWhatItNames) {
  const Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Row {
    simcam::Delivery delivery;
    Bytes expected;
    bool closes;
  };
  // `wrong` has a replaced magic. `declared` has bytes 8..11, the length field, forced to 0xFF.
  // `half` keeps the 16-byte header and the first 5 body bytes.
  Bytes wrong = Frame(0x12345678, simcam::kPushRecognition, body);
  Bytes declared = Frame(kCommandMagic, simcam::kPushRecognition, body);
  declared[8] = 0xFF, declared[9] = 0xFF, declared[10] = 0xFF, declared[11] = 0xFF;
  Bytes half = Frame(kCommandMagic, simcam::kPushRecognition, body);
  half.resize(16 + 5);
  const Row rows[] = {
      {simcam::Delivery::kWhole, Frame(kCommandMagic, simcam::kPushRecognition, body), false},
      {simcam::Delivery::kByteByByte, Frame(kCommandMagic, simcam::kPushRecognition, body), false},
      {simcam::Delivery::kWrongMagic, wrong, false},
      {simcam::Delivery::kDeclaredLength, declared, false},
      {simcam::Delivery::kCloseMidBody, half, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(simcam::DeliveryName(row.delivery));
    WireClient c;
    Announce(c);
    simcam::PushOptions options;
    options.delivery = row.delivery;
    // declared_length is set on every row, but only the kDeclaredLength row expects it in the
    // header.
    options.declared_length = 0xFFFFFFFF;
    EXPECT_EQ(camera_->Push(simcam::kPushRecognition, body, options), 1);
    EXPECT_EQ(c.Recv(row.expected.size()), row.expected);
    // Nothing after it; a closing camera closes (waited for), another one
    // keeps the connection (a short window).
    EXPECT_TRUE(c.Recv(1, row.closes ? simcam_test::kEventDeadlineMs : 200).empty());
    EXPECT_EQ(c.PeerClosed(row.closes ? simcam_test::kEventDeadlineMs : 200), row.closes);
    c.Close();
    // Waiting for zero lets the next row's Announce see only its own connection.
    ASSERT_TRUE(camera_->WaitForPushSessions(0, simcam_test::kEventDeadlineMs));
  }
}

TEST_F(PushPort, RefusedAndDroppedConnections) {
  // kRefuse accepts the TCP connection and then closes it, so Connect succeeds but the peer closes
  // at once.
  camera_->SetPushAccept(simcam::PushAccept::kRefuse);
  WireClient refused;
  ASSERT_TRUE(refused.Connect(kAddress, kPort));
  EXPECT_TRUE(refused.PeerClosed());
  camera_->SetPushAccept(simcam::PushAccept::kAccept);

  WireClient a, b;
  ASSERT_TRUE(a.Open(kAddress, kPort, ClientType()));
  ASSERT_TRUE(b.Open(kAddress, kPort, ClientType()));
  ASSERT_TRUE(camera_->WaitForPushSessions(2, simcam_test::kEventDeadlineMs));
  // Both announced sessions receive the push, so Push reports 2.
  EXPECT_EQ(camera_->Push(simcam::kPushIoState, {3}), 2);
  camera_->DropPushSessions();
  EXPECT_TRUE(a.PeerClosed());
  EXPECT_TRUE(b.PeerClosed());
  EXPECT_TRUE(camera_->WaitForPushSessions(0, simcam_test::kEventDeadlineMs));
  // Only a and b announced. The refused connection never sent a client type.
  EXPECT_EQ(camera_->PushAnnouncements(), 2);
}

TEST_F(PushPort, ForcedTriggerPushesAManualTriggerResult) {
  WireClient c;
  Announce(c);
  // A 0x700A request on the command port makes the camera push a plate result to each announced
  // session.
  simcam_test::Exchange ex =
      simcam_test::Request(kAddress, simcam::kCommandPort, kCommandMagic, 0x700A, {});
  ASSERT_TRUE(ex.answered);
  simcam_test::ReplyHeader header;
  ASSERT_TRUE(c.RecvHeader(&header));
  EXPECT_EQ(header.magic, kCommandMagic);
  EXPECT_EQ(header.command, simcam::kPushPlateResult);
  ASSERT_GT(header.length, 80u);
  Bytes body = c.Recv(header.length);
  ASSERT_EQ(body.size(), header.length);
  EXPECT_EQ(Le32(&body[0]), 7u);  // manual trigger with a plate
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[4]), 8), "\xBE\xA9" "A12345");
  // The head follows the push protocol version of the camera's software
  // text: the default "V1.2.0.123" names 123, so 348 bytes; a short text none.
  ASSERT_EQ(body.size(), 348u + Le32(&body[44]));
  // The picture starts right after the 348-byte head, beginning with the JPEG start marker FF D8.
  EXPECT_EQ(body[348], 0xFF);
  EXPECT_EQ(body[349], 0xD8);
  simcam::DeviceInfo info;
  info.software = "V1.0";
  camera_->SetDeviceInfo(info);
  ASSERT_TRUE(simcam_test::Request(kAddress, simcam::kCommandPort, kCommandMagic, 0x700A, {}).answered);
  ASSERT_TRUE(c.RecvHeader(&header));
  body = c.Recv(header.length);
  ASSERT_EQ(body.size(), header.length);
  // With software "V1.0" the head is the 80-byte base, so the picture starts at offset 80.
  ASSERT_EQ(body.size(), 80u + Le32(&body[44]));
  EXPECT_EQ(body[80], 0xFF);
  EXPECT_GE(Le32(&body[48]), 2024u);  // the camera's local year

  // With trigger pushes off, 0x700A is still answered, but nothing reaches the push connection
  // within 300 ms.
  camera_->SetTriggerPush(false);
  ASSERT_TRUE(simcam_test::Request(kAddress, simcam::kCommandPort, kCommandMagic, 0x700A, {}).answered);
  EXPECT_TRUE(c.Recv(1, 300).empty());
}

// The frame header of a JPEG: size and each component's sampling factors.
struct JpegFrame {
  int width = 0, height = 0;
  std::vector<int> factors;  // H << 4 | V per component
};

// Walks the marker segments after the 2-byte start marker. Each segment is FF, a marker byte, and
// a big-endian length that counts itself, so the next one starts at i+2+length. For example, FF E0
// with length 16 moves i on by 18. At SOF0 or SOF1 it reads height, width and component count,
// then each component's factor byte at 11+3k, since components are 3 bytes each. A non-FF byte
// ends the walk and leaves zero sizes.
JpegFrame ParseFrame(const Bytes& j) {
  JpegFrame f;
  for (size_t i = 2; i + 4 < j.size();) {
    if (j[i] != 0xFF) break;
    uint8_t marker = j[i + 1];
    size_t length = size_t(j[i + 2]) << 8 | j[i + 3];
    if (marker == 0xC0 || marker == 0xC1) {
      f.height = j[i + 5] << 8 | j[i + 6];
      f.width = j[i + 7] << 8 | j[i + 8];
      for (int k = 0; k < j[i + 9]; ++k) f.factors.push_back(j[i + 11 + 3 * k]);
      return f;
    }
    i += 2 + length;
  }
  return f;
}

TEST(SceneJpeg, SizesSamplingsAndDamage) {
  struct Row {
    int width, height;
    simcam::Sampling sampling;
    std::vector<int> factors;
    size_t min_size, max_size;
  };
  // The size bounds are ranges that the encoder's output must fall in. 641x359 checks sizes that
  // are odd in both directions.
  const Row rows[] = {
      {1920, 1080, simcam::Sampling::k420, {0x22, 0x11, 0x11}, 200000, 450000},  // a camera's picture
      {2560, 1440, simcam::Sampling::k420, {0x22, 0x11, 0x11}, 350000, 800000},
      // FFmpeg states 4:2:2 and 4:4:4 with two rows per MCU: the same ratios.
      {640, 360, simcam::Sampling::k422, {0x22, 0x12, 0x12}, 10000, 100000},
      {640, 360, simcam::Sampling::k444, {0x12, 0x12, 0x12}, 10000, 100000},
      {641, 359, simcam::Sampling::kGray, {0x11}, 500, 20000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " " +
                 simcam::SamplingName(row.sampling));
    simcam::SceneSpec spec;
    spec.width = row.width;
    spec.height = row.height;
    spec.sampling = row.sampling;
    Bytes jpeg = simcam::SceneJpeg(spec);
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    EXPECT_GE(jpeg.size(), row.min_size);
    EXPECT_LE(jpeg.size(), row.max_size);
    JpegFrame frame = ParseFrame(jpeg);
    EXPECT_EQ(frame.width, row.width);
    EXPECT_EQ(frame.height, row.height);
    EXPECT_EQ(frame.factors, row.factors);

    Bytes no_end = simcam::DamageJpeg(jpeg, simcam::JpegDamage::kNoEnd);
    // kNoEnd removes only the final FF D9.
    EXPECT_EQ(no_end, Bytes(jpeg.begin(), jpeg.end() - 2));
    Bytes cut = simcam::DamageJpeg(jpeg, simcam::JpegDamage::kTruncated);
    // kTruncated keeps the first size/2 bytes and appends FF D9, so 300000 bytes become 150002.
    EXPECT_EQ(cut.size(), jpeg.size() / 2 + 2);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end() - 2, jpeg.begin()));
    EXPECT_EQ(cut[cut.size() - 2], 0xFF);
    EXPECT_EQ(cut.back(), 0xD9);
  }
}

TEST(PlateResultBody, FieldsAtTheirOffsets) {
  simcam::PlateResult r;
  r.type = 3;
  // The plate field is 16 bytes at 4..19, so 19 letters keep their first 15 and a terminator.
  r.plate = "ABCDEFGHIJKLMNOPQRS";  // cut to 15 bytes and the terminator
  r.color = 2;
  r.box[0] = -5, r.box[1] = 20, r.box[2] = 300, r.box[3] = 260;
  r.picture = {0xFF, 0xD8, 1, 2, 0xFF, 0xD9};
  Bytes base = simcam::EncodePlateResult(r);
  ASSERT_EQ(base.size(), simcam::kPlateHeadSize + 6);
  EXPECT_EQ(Le32(&base[0]), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&base[4])), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(Le32(&base[20]), 2u);
  // The four box values are 32-bit signed at 28, 32, 36 and 40, so -5 comes back through the cast.
  EXPECT_EQ(int32_t(Le32(&base[28])), -5);
  EXPECT_EQ(Le32(&base[40]), 260u);
  // The picture length at offset 44 is 6, and the picture follows the 80-byte head at offset 80.
  EXPECT_EQ(Le32(&base[44]), 6u);
  EXPECT_EQ(Le32(&base[48]), 2024u);
  EXPECT_EQ(Le32(&base[76]), 1u);
  EXPECT_EQ(Bytes(base.begin() + 80, base.end()), r.picture);

  // extended grows the head, with fake at byte 89. picture_length overrides the stated length: 99
  // instead of the real 6. cut_to truncates the whole body to 200 bytes.
  r.extended = true;
  r.fake = 1;
  r.picture_length = 99;
  r.cut_to = 200;
  Bytes extended = simcam::EncodePlateResult(r);
  ASSERT_EQ(extended.size(), 200u);
  EXPECT_EQ(extended[89], 1);
  EXPECT_EQ(Le32(&extended[44]), 99u);
}

TEST(PushControl, PushPlateAndTheOtherCommands) {
  // The control server runs in this process. Execute returns the same newline-ended answer that
  // the socket would send.
  simcam::ControlServer control("127.0.0.1", 0);
  std::string error;
  ASSERT_TRUE(control.AddCamera("127.0.74.3", &error)) << error;
  WireClient c;
  ASSERT_TRUE(c.Open("127.0.74.3", kPort, ClientType()));
  // WAIT needs a camera address first; without one the first word is taken as a camera name.
  ASSERT_EQ(control.Execute("WAIT PUSHSESSIONS 1 " + std::to_string(simcam_test::kEventDeadlineMs)), "ERR unknown command or camera WAIT\n");
  ASSERT_EQ(control.Execute("127.0.74.3 WAIT PUSHSESSIONS 1 " + std::to_string(simcam_test::kEventDeadlineMs)), "OK\n");
  EXPECT_EQ(control.Execute("127.0.74.3 PUSHSESSIONS"), "OK 1 1\n");

  std::string answer = control.Execute(
      "127.0.74.3 PUSHPLATE type=5 plate=x:d4c1 box=10,20,-30,40 size=320x240 sampling=444 ext=1 fake=1");
  // "OK 1 <n>": one session was reached, and n is the body length, which the header's length field
  // at offset 8 repeats.
  ASSERT_EQ(answer.substr(0, 5), "OK 1 ");
  const size_t length = std::stoul(answer.substr(5));
  Bytes message = c.Recv(16 + length);
  ASSERT_EQ(message.size(), 16 + length);
  EXPECT_EQ(Le32(&message[4]), simcam::kPushPlateResult);
  EXPECT_EQ(Le32(&message[8]), length);
  const uint8_t* body = &message[16];
  EXPECT_EQ(Le32(body), 5u);
  // The two bytes given after "x:" in hex land at offsets 4 and 5, the start of the plate field.
  EXPECT_EQ(body[4], 0xD4);
  EXPECT_EQ(body[5], 0xC1);
  EXPECT_EQ(int32_t(Le32(body + 36)), -30);
  EXPECT_EQ(body[89], 1);
  // ext=1 puts the picture after the 348-byte head, and sampling=444 gives the 0x12 factors on all
  // three components.
  Bytes picture(body + 348, body + length);
  EXPECT_EQ(Le32(body + 44), picture.size());
  JpegFrame frame = ParseFrame(picture);
  EXPECT_EQ(frame.width, 320);
  EXPECT_EQ(frame.height, 240);
  EXPECT_EQ(frame.factors, (std::vector<int>{0x12, 0x12, 0x12}));

  // cut=40 makes a 40-byte body, and bad-magic replaces the magic with 0x12345678.
  EXPECT_EQ(control.Execute("127.0.74.3 PUSHPLATE nopicture cut=40 bad-magic"), "OK 1 40\n");
  Bytes bad = c.Recv(16 + 40);
  ASSERT_EQ(bad.size(), 56u);
  EXPECT_EQ(Le32(&bad[0]), 0x12345678u);

  EXPECT_EQ(control.Execute("127.0.74.3 PUSH 0x0F120001 6869 length=0x80000000"), "OK 1\n");
  // The header states 0x80000000 as the length, but only the two body bytes follow, so 16+2 bytes
  // are read.
  Bytes announced = c.Recv(18);
  ASSERT_EQ(announced.size(), 18u);
  EXPECT_EQ(Le32(&announced[8]), 0x80000000u);
  EXPECT_EQ(Le32(&announced[4]), simcam::kPushRecognition);

  // after-push with 0x1002 and two body bytes sends an 18-byte frame ahead of the heartbeat reply,
  // so the reply header starts at offset 18.
  EXPECT_EQ(control.Execute("127.0.74.3 HEARTBEAT after-push 0x1002 0a0b"), "OK\n");
  ASSERT_TRUE(c.Send(Heartbeat()));
  Bytes both = c.Recv(16 + 2 + 16);
  ASSERT_EQ(both.size(), 34u);
  EXPECT_EQ(Le32(&both[4]), simcam::kPushSerial1);
  EXPECT_EQ(Le32(&both[18 + 4]), simcam::kPushHeartbeat);
  EXPECT_EQ(control.Execute("127.0.74.3 HEARTBEAT sometimes"), "ERR unknown heartbeat mode sometimes\n");
  EXPECT_EQ(control.Execute("127.0.74.3 PUSHPLATE sampling=411"), "ERR unknown sampling 411\n");

  // PUSHPORT drop closes every push session, like DropPushSessions.
  EXPECT_EQ(control.Execute("127.0.74.3 PUSHPORT drop"), "OK\n");
  EXPECT_TRUE(c.PeerClosed());
  EXPECT_EQ(control.Execute("127.0.74.3 WAIT PUSHSESSIONS 0 " + std::to_string(simcam_test::kEventDeadlineMs)), "OK\n");
  // The two push requests are the announcement and the heartbeat.
  EXPECT_EQ(control.Execute("127.0.74.3 REQUESTS push").substr(0, 5), "OK 2\n");
}

}  // namespace
