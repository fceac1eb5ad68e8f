// The control board's UDP exchanges against a board on loopback
// (board_peer.h): reads and writes round-trip; a padded reply or one
// without its check byte is understood; a silent board, a reply too short
// for its values, a reply from another port or a stranger's datagram make
// an exchange fail or are passed over; a frame for one board never reaches
// another. The boards listen on port 9801 of 127.0.0.61 and 127.0.0.62
// (under Wine, which binds only the interface's own address, on 127.0.0.1
// ports 9801 and 9802).
#include <gtest/gtest.h>

#include <chrono>

#include "BoardUdp.h"
#include "board_peer.h"

namespace {

constexpr uint32_t kShortTimeoutMs = 300;
#ifdef _WIN32
constexpr const char* kBoardIp = "127.0.0.1";
constexpr const char* kOtherIp = "127.0.0.1";
constexpr uint16_t kOtherPort = kBoardPort + 1;
#else
constexpr const char* kBoardIp = "127.0.0.61";
constexpr const char* kOtherIp = "127.0.0.62";
constexpr uint16_t kOtherPort = kBoardPort;
#endif

class BoardLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_board.Start(kBoardIp, kBoardPort));
    ASSERT_TRUE(m_other.Start(kOtherIp, kOtherPort));
    m_link.ip = kBoardIp;
    m_link.timeoutMs = kShortTimeoutMs;
  }
  BoardPeer m_board, m_other;
  BoardLink m_link;
};

TEST_F(BoardLinkTest, ReadsAndWritesRoundTrip) {
  m_board.SetA({0x01, 0x00, 0x00, 0x77});
  std::vector<uint8_t> b(13, 0);
  b[4] = 40;    // light on
  b[5] = 150;   // light off
  b[6] = 0x0E;  // zero fee, brightness, loop
  b[8] = 0x80;
  m_board.SetB(b);
  BoardFrameA frame;
  BoardSettings s;
  ASSERT_TRUE(BoardReadA(m_link, frame, s));
  ASSERT_TRUE(BoardReadB(m_link, s));
  EXPECT_TRUE(s.entrance);
  EXPECT_TRUE(s.innerPark);
  EXPECT_TRUE(s.illegalRecord);
  EXPECT_EQ(s.lightOn, 40);
  EXPECT_EQ(s.lightOff, 150);
  EXPECT_TRUE(s.zeroPlateOpen);
  EXPECT_TRUE(s.zeroFeeOpen && s.lightByBrightness && s.loopDetect);
  EXPECT_FALSE(s.cancelOfflineFee);

  s.entrance = false;
  s.lightOn = 60;
  ASSERT_TRUE(BoardWrite(m_link, s, frame));
  EXPECT_EQ(m_board.A(), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x77}))
      << "bit 0 cleared for the exit; the byte the page does not own (0x77) as read";
  EXPECT_EQ(m_board.B()[4], 60);
  EXPECT_EQ(m_board.B()[5], 150);
  EXPECT_TRUE(m_other.Received().empty()) << "nothing reached the other board";
}

TEST_F(BoardLinkTest, RepliesCountByTheirSenderAndLength) {
  m_board.SetA({0x01, 0x00, 0x10, 0x00});  // the entrance; no illegal-opening record
  std::vector<uint8_t> b(13, 0);
  b[4] = 33;   // light on
  b[5] = 144;  // light off
  m_board.SetB(b);
  using Fault = BoardPeer::Fault;
  struct Case {
    Fault fault;
    bool counts;
  } cases[] = {{Fault::None, true},         {Fault::Padded, true}, {Fault::NoCheckByte, true},
               {Fault::BadCheck, true},     {Fault::BadHeader, true}, {Fault::Short, false},
               {Fault::Silent, false},      {Fault::OtherPort, false}};
  for (const Case& c : cases) {
    m_board.SetFault(c.fault);
    BoardFrameA frame;
    BoardSettings s;
    s.entrance = false;
    s.illegalRecord = true;
    s.lightOn = s.lightOff = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool readA = BoardReadA(m_link, frame, s);
    const bool readB = BoardReadB(m_link, s);
    EXPECT_EQ(readA, c.counts) << static_cast<int>(c.fault);
    EXPECT_EQ(readB, c.counts) << static_cast<int>(c.fault);
    if (c.counts) {
      EXPECT_TRUE(s.entrance && !s.illegalRecord) << static_cast<int>(c.fault);
      EXPECT_EQ(s.lightOn, 33) << static_cast<int>(c.fault);
      EXPECT_EQ(s.lightOff, 144) << static_cast<int>(c.fault);
      EXPECT_TRUE(BoardWrite(m_link, s, frame)) << "any datagram of the board answers a write";
    } else {
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kShortTimeoutMs - 50))
          << "each exchange waits out its time-out";
    }
  }
  // A stranger's datagram first: passed over, the board's own reply counts.
  m_board.SetFault(BoardPeer::Fault::StrangerFirst);
  m_board.SetA({0x01, 0x00, 0x00, 0x00});
  BoardFrameA frame;
  BoardSettings s;
  s.entrance = false;
  ASSERT_TRUE(BoardReadA(m_link, frame, s));
  EXPECT_TRUE(s.entrance);
}

TEST_F(BoardLinkTest, AnUnansweredWriteASendsNoFrameB) {
  m_board.SetFault(BoardPeer::Fault::SilentOnWriteA);
  BoardFrameA frame;
  BoardSettings s;
  EXPECT_FALSE(BoardWrite(m_link, s, frame));
  const auto received = m_board.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].size(), kFrameASize);
}

TEST_F(BoardLinkTest, NoAddressNoExchange) {
  BoardFrameA frame;
  BoardSettings s;
  for (const char* bad : {"", "0.0.0.0", "255.255.255.255", "127.0.0", "board", "127.0.0.1:9801"}) {
    m_link.ip = bad;
    EXPECT_FALSE(BoardReadA(m_link, frame, s)) << bad;
    EXPECT_FALSE(BoardWrite(m_link, s, frame)) << bad;
  }
  EXPECT_TRUE(m_board.Received().empty());
  EXPECT_TRUE(m_other.Received().empty());
}

}  // namespace
