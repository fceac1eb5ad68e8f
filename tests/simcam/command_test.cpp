// Command port of the simulated camera, driven with raw sockets.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "simcam/camera.h"
#include "camera_fixture.h"
#include "wire.h"

namespace {

using simcam_test::Bytes;
using simcam_test::Exchange;
using simcam_test::FromHex;
using simcam_test::kCommandMagic;
using simcam_test::Le32;
using simcam_test::PutLe32;
using simcam_test::WireClient;

const char kAddress[] = "127.0.72.2";

// Byte i is seed + 7·i, cut to 8 bits by the cast, so Pattern(3, 1) is {1, 8, 15}. Different seeds
// give different records, which lets a test tell a stored record from an old or zeroed one.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

// Reads a fixed-width text field and cuts it at the first NUL; when the field has no NUL, find
// gives npos and all `size` bytes are kept. The caller must keep offset + size within b.
std::string Text(const Bytes& b, size_t offset, size_t size) {
  std::string s(reinterpret_cast<const char*>(b.data() + offset), size);
  return s.substr(0, s.find('\0'));
}

// Joins two little-endian words, low word first, into a signed 64-bit value; for example, bytes 00
// 00 00 00 02 00 00 00 give 1 << 33.
int64_t Le64(const uint8_t* p) { return int64_t(uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32); }

// Every test starts with a default camera at kAddress. This StartCamera hides the base one so that
// any configuration a test passes is pinned to that same address.
class CommandPort : public simcam_test::CameraTest {
 protected:
  void SetUp() override { StartCamera(simcam::SimConfig{}); }

  // The configuration is taken by value so its address can be overwritten. The base releases the
  // running camera before starting the new one, which matters because both bind the same address
  // and a second camera on a taken address fails to start.
  void StartCamera(simcam::SimConfig config) {
    config.address = kAddress;
    CameraTest::StartCamera(config);
  }

  // A single request to the command port. `parameter` travels in the request header; the serial
  // test uses it to choose the port.
  static Exchange Send(uint32_t command, const Bytes& body = {}, uint32_t parameter = 0) {
    return simcam_test::Request(kAddress, 8062, kCommandMagic, command, body, parameter);
  }

};

// ---------------------------------------------------------------- records

struct RecordCase {
  // The record's get and set codes and its size in bytes; status_word says whether the set reply
  // carries a 4-byte status (0 when stored) rather than an empty body.
  uint32_t get, set, size;
  bool status_word;
};

const RecordCase kRecordCases[] = {
    {0x3000, 0x3001, 72, false},          {0x0F001400, 0x0F001500, 748, false}, {0x0F001100, 0x0F001101, 24, false},
    {0x5006, 0x5007, 104, false},         {0x720C, 0x720D, 4, false},           {0x7206, 0x7207, 22, false},
    {0x500A, 0x500B, 24, true},           {0x7002, 0x7003, 84, true},           {0x7013, 0x7014, 328, true},
    {0x7017, 0x7018, 644, true},          {0x7019, 0x701A, 4, true},            {0x1005, 0x1006, 81920, true},
};

// All cases share one camera, so each record must read as zeros until its own set. Each reply code
// is the request code with its top four bits set, for example 0x3001 answered as 0xF0003001.
TEST_F(CommandPort, SetThenGetReturnsTheStoredRecord) {
  for (const RecordCase& tc : kRecordCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "get 0x" << tc.get);
    Exchange before = Send(tc.get);
    ASSERT_TRUE(before.answered);
    EXPECT_EQ(before.payload, Bytes(tc.size, 0));

    // The seed is the low byte of the set code, so 0x0F001500 seeds with 0x00 and 0x3001 with
    // 0x01.
    Bytes record = Pattern(tc.size, uint8_t(tc.set));
    Exchange set = Send(tc.set, record);
    ASSERT_TRUE(set.answered);
    EXPECT_EQ(set.header.command, tc.set | 0xF0000000u);
    if (tc.status_word) {
      ASSERT_EQ(set.header.length, 4u);
      EXPECT_EQ(Le32(set.payload.data()), 0u);
    } else {
      EXPECT_EQ(set.header.length, 0u);
    }

    Exchange get = Send(tc.get);
    EXPECT_EQ(get.header.command, tc.get | 0xF0000000u);
    EXPECT_EQ(get.header.length, tc.size);
    EXPECT_EQ(get.payload, record);
    EXPECT_EQ(camera_->GetRecord(tc.get), record);
  }
}

// An 80-byte set of the 84-byte record answers status 1 and leaves the record as it was. A record
// without a status word answers an empty body either way, so only the read back shows the 73-byte
// set was refused.
TEST_F(CommandPort, SetOfTheWrongSizeIsNotStored) {
  Bytes original = Pattern(84, 1);
  camera_->SetRecord(0x7002, original);
  Exchange status = Send(0x7003, Pattern(80, 9));
  ASSERT_EQ(status.header.length, 4u);
  EXPECT_EQ(Le32(status.payload.data()), 1u);
  EXPECT_EQ(Send(0x7002).payload, original);

  camera_->SetRecord(0x3001, Pattern(72, 2));  // the set code addresses the same record
  Exchange plain = Send(0x3001, Pattern(73, 3));
  EXPECT_EQ(plain.header.length, 0u);
  EXPECT_EQ(Send(0x3000).payload, Pattern(72, 2));
}

// Six little-endian words make the 24-byte record. The parameter picks the port: port 2 reads back
// what was set while port 1 stays zero, and GetRecord with the port as second argument reads port
// 2's copy.
TEST_F(CommandPort, SerialParametersArePerPort) {
  Bytes com2;
  for (uint32_t v : {1, 5, 0, 1, 0, 1}) PutLe32(com2, v);
  ASSERT_TRUE(Send(0x6101, com2).answered);
  EXPECT_EQ(Send(0x6100, {}, 2).payload, com2);
  EXPECT_EQ(Send(0x6100, {}, 1).payload, Bytes(24, 0));
  EXPECT_EQ(camera_->GetRecord(0x6100, 2), com2);
}

// The 184-byte reply holds fixed fields: model at 0 (32 bytes), MAC at 32 (20), edition word at
// 52, then serial, hardware, software and algorithm in 32-byte fields at 56, 88, 120 and 152, and
// 152 + 32 = 184.
TEST_F(CommandPort, DeviceInformationCarriesTheConfiguredTexts) {
  simcam::DeviceInfo info;
  info.model = "KP330";
  info.mac = "AA:BB:CC:DD:EE:FF";
  info.edition = 7;
  info.serial = "SN-42";
  info.hardware = "HW2";
  info.software = "V2.0.1.105";
  info.algorithm = "ALG9";
  camera_->SetDeviceInfo(info);
  Exchange ex = Send(0x1000);
  ASSERT_EQ(ex.payload.size(), 184u);
  EXPECT_EQ(Text(ex.payload, 0, 32), "KP330");
  EXPECT_EQ(Text(ex.payload, 32, 20), "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(Le32(&ex.payload[52]), 7u);
  EXPECT_EQ(Text(ex.payload, 56, 32), "SN-42");
  EXPECT_EQ(Text(ex.payload, 88, 32), "HW2");
  EXPECT_EQ(Text(ex.payload, 120, 32), "V2.0.1.105");
  EXPECT_EQ(Text(ex.payload, 152, 32), "ALG9");
}

// User accounts: admin "admin123", user 1 guest/guest1, user 3 password of 30
// characters (the last four travel in clear). Enciphered with
//   openssl enc -des-ecb -nopad -K $(printf m572PxrT | xxd -p) -provider legacy -provider default
// over the first 224 bytes.
const char kAccountsWire[] =
    "04f4e12f8fccd59616593c8f6d42716116593c8f6d42716116593c8f6d4271611bd537229a16a4d716593c8f6d42716116593c8f6d42716116"
    "593c8f6d427161e9b1cc3cadb7880f16593c8f6d42716116593c8f6d42716116593c8f6d42716116593c8f6d42716116593c8f6d4271611659"
    "3c8f6d42716116593c8f6d42716116593c8f6d42716116593c8f6d42716116593c8f6d42716116593c8f6d42716116593c8f6d42716116593c"
    "8f6d42716116593c8f6d42716116593c8f6d4271613dc2e377f376153cc0d23e822996d52779eb0078aad6fa01f39579a74a995dbc30313233"
    "000000";

// The texts sit at offsets 0, 33, 66 and 198, which are steps of 33. The 30-character text at 198
// ends at 228, four bytes past the 224-byte enciphered span, which is why four of its characters
// travel in clear.
Bytes AccountsPlain() {
  Bytes b(231, 0);
  auto put = [&](size_t off, const char* s) { std::memcpy(&b[off], s, std::strlen(s)); };
  put(0, "admin123");
  put(33, "guest");
  put(66, "guest1");
  put(198, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  return b;
}

// The test covers both directions. A get enciphers the stored plain record. A set deciphers the
// wire form before storing it, and the request log keeps the deciphered body in `plain`.
TEST_F(CommandPort, UserAccountsTravelEnciphered) {
  camera_->SetRecord(0x1800, AccountsPlain());
  Exchange get = Send(0x1800);
  EXPECT_EQ(get.header.length, 231u);
  EXPECT_EQ(get.payload, FromHex(kAccountsWire));

  camera_->SetRecord(0x1800, Bytes(231, 0));
  Exchange set = Send(0x1801, FromHex(kAccountsWire));
  ASSERT_EQ(set.header.length, 4u);
  EXPECT_EQ(Le32(set.payload.data()), 0u);
  EXPECT_EQ(camera_->GetRecord(0x1800), AccountsPlain());
  EXPECT_EQ(camera_->Requests().back().plain, AccountsPlain());
}

// -------------------------------------------------------------- whitelist

Bytes Entry(const std::string& plate, int64_t index = 0, uint8_t mark = 0) {
  // Entry layout: 64-bit little-endian index in bytes 0..7, plate text from byte 8, byte 36 set to
  // 1, and the mark at byte 140. The plate must be at most 28 bytes so that it ends before byte
  // 36.
  Bytes e(176, 0);
  for (int i = 0; i < 8; ++i) e[size_t(i)] = uint8_t(uint64_t(index) >> (8 * i));
  std::memcpy(&e[8], plate.data(), plate.size());
  e[36] = 1;
  e[140] = mark;
  return e;
}

// 20-byte page query: the page number word, then a 16-byte filter text at offset 4, zero-padded.
// An empty filter matches every entry, and the filter must fit in 16 bytes.
Bytes PageQuery(int32_t page, const std::string& filter) {
  Bytes q;
  PutLe32(q, uint32_t(page));
  q.resize(20, 0);
  std::memcpy(&q[4], filter.data(), filter.size());
  return q;
}

// Page reply: the word at offset 8 counts the entries on this page, and 176-byte entries follow
// from offset 16, each with its plate at offset 8. A full page is 16 + 20·176 = 3536 bytes.
std::vector<std::string> PagePlates(const Bytes& page) {
  std::vector<std::string> plates;
  for (uint32_t i = 0; i < Le32(&page[8]); ++i) plates.push_back(Text(page, 16 + i * 176 + 8, 16));
  return plates;
}

TEST_F(CommandPort, WhitelistIndexesAndQueries) {
  simcam::SimConfig config;
  // A first index above 32 bits checks that the camera keeps the high word; each later add takes
  // the next index.
  config.first_whitelist_index = int64_t(1) << 33;
  StartCamera(config);

  Exchange one = Send(0x7100, Entry("A12345"));
  ASSERT_EQ(one.header.length, 176u);
  EXPECT_EQ(Le64(one.payload.data()), int64_t(1) << 33);
  EXPECT_EQ(Text(one.payload, 8, 16), "A12345");
  EXPECT_EQ(Le64(Send(0x7100, Entry("B22222")).payload.data()), (int64_t(1) << 33) + 1);

  // 23 more in two batches; one batch with a bad count is refused whole.
  for (int start : {0, 20}) {
    // Batch layout: a count word, a zero word, then always 20 slots of 176 bytes, with slots past
    // the count left zero, which makes 3528 bytes in all. Here 20 entries and then 3 are added.
    Bytes batch;
    int count = start == 0 ? 20 : 3;
    PutLe32(batch, uint32_t(count));
    PutLe32(batch, 0);
    for (int i = 0; i < 20; ++i) {
      Bytes e = i < count ? Entry("C" + std::to_string(100 + start + i)) : Bytes(176, 0);
      batch.insert(batch.end(), e.begin(), e.end());
    }
    Exchange ex = Send(0x7101, batch);
    ASSERT_EQ(ex.header.length, 4u);
    EXPECT_EQ(Le32(ex.payload.data()), 0u);
  }
  // A count of 21 is more than the 20 slots, so the batch answers status 1 and adds nothing. The
  // total stays 2 + 20 + 3 = 25.
  Bytes bad(3528, 0);
  bad[0] = 21;
  EXPECT_EQ(Le32(Send(0x7101, bad).payload.data()), 1u);
  EXPECT_EQ(camera_->WhitelistEntries().size(), 25u);

  // Entries page in the order they were added: A12345, B22222, C100..C119, C120..C122. Page 1
  // holds the first 20 and the total of 25 sits at offset 0, so page 2 holds entries 21..25, which
  // are C118 to C122.
  Exchange page1 = Send(0x7106, PageQuery(1, ""));
  ASSERT_EQ(page1.payload.size(), 3536u);
  EXPECT_EQ(Le32(&page1.payload[0]), 25u);
  EXPECT_EQ(PagePlates(page1.payload).size(), 20u);
  EXPECT_EQ(PagePlates(Send(0x7106, PageQuery(2, "")).payload),
            (std::vector<std::string>{"C118", "C119", "C120", "C121", "C122"}));
  // "C10" matches C100 to C109, so the total is 10. Page 3 of the unfiltered list starts past
  // entry 40 and so is empty.
  Exchange filtered = Send(0x7106, PageQuery(1, "C10"));
  EXPECT_EQ(Le32(&filtered.payload[0]), 10u);
  EXPECT_EQ(PagePlates(Send(0x7106, PageQuery(3, "")).payload).size(), 0u);

  Bytes plate(16, 0);
  std::memcpy(plate.data(), "B22222", 6);
  Exchange found = Send(0x7105, plate);
  ASSERT_EQ(found.payload.size(), 176u);
  int64_t b_index = Le64(found.payload.data());
  EXPECT_EQ(b_index, (int64_t(1) << 33) + 1);

  // 0x7104 rewrites the entry at the given index: the plate becomes B33333 and the mark 0x5A,
  // while the index stays the same.
  ASSERT_TRUE(Send(0x7104, Entry("B33333", b_index, 0x5A)).answered);
  std::memcpy(plate.data(), "B33333", 6);
  found = Send(0x7105, plate);
  EXPECT_EQ(Le64(found.payload.data()), b_index);
  EXPECT_EQ(found.payload[140], 0x5A);

  // Deleting by index takes the 64-bit index as two words, low first. After that the plate lookup
  // answers 176 zero bytes instead of an entry.
  Bytes index;
  PutLe32(index, uint32_t(uint64_t(b_index)));
  PutLe32(index, uint32_t(uint64_t(b_index) >> 32));
  ASSERT_TRUE(Send(0x7102, index).answered);
  EXPECT_EQ(Send(0x7105, plate).payload, Bytes(176, 0));
  EXPECT_EQ(camera_->WhitelistEntries().size(), 24u);

  // 0x7103 with no body empties the whole list, so the total on page 1 becomes 0.
  ASSERT_TRUE(Send(0x7103).answered);
  EXPECT_EQ(Le32(Send(0x7106, PageQuery(1, "")).payload.data()), 0u);
}

// ------------------------------------------------------------- camera log

Bytes LogQuery(int32_t page, int32_t type, const std::string& from, const std::string& to) {
  // 56-byte log query: page, type (0 for all types), then 24-byte time texts at offsets 8 and 32.
  // Empty texts leave that end of the window open.
  Bytes q;
  PutLe32(q, uint32_t(page));
  PutLe32(q, uint32_t(type));
  q.resize(56, 0);
  std::memcpy(&q[8], from.data(), from.size());
  std::memcpy(&q[32], to.data(), to.size());
  return q;
}

// Log records are 292 bytes each (a 36-byte head plus 256 bytes of text), after a 12-byte reply
// head that holds the total at offset 4 and the on-page count at offset 8. Page 2 of 25 records
// holds 5, and 12 + 20·292 = 5852. The word at offset 8 of the first record is 20, and type 2
// matches seconds 0, 5, 10, 15 and 20.
TEST_F(CommandPort, CameraLogPagesByTypeAndTime) {
  for (int i = 0; i < 25; ++i) {
    // seconds 0..24 of one minute; type 2 for every fifth record
    camera_->AddLogRecord({i % 5 == 0 ? 2 : 1, i, "2024-05-01 10:00:" + std::to_string(i), "entry " + std::to_string(i)});
  }
  Exchange all = Send(0x7400, LogQuery(2, 0, "", ""));
  ASSERT_EQ(all.payload.size(), 5852u);
  EXPECT_EQ(Le32(&all.payload[4]), 25u);
  ASSERT_EQ(Le32(&all.payload[8]), 5u);
  const uint8_t* first = &all.payload[12];
  EXPECT_EQ(Le32(first + 8), 20u);
  EXPECT_EQ(Text(all.payload, 12 + 36, 256), "entry 20");

  EXPECT_EQ(Le32(&Send(0x7400, LogQuery(1, 2, "", "")).payload[4]), 5u);

  // Seconds are not zero-padded in the query texts: 5..12 must be compared as
  // numbers ("10" sorts before "5" as text).
  Exchange window = Send(0x7400, LogQuery(1, 0, "2024-05-01 10:00:5", "2024-05-01 10:00:12"));
  // Seconds 5 through 12 inclusive are 8 records, and the first of them is entry 5.
  EXPECT_EQ(Le32(&window.payload[4]), 8u);
  EXPECT_EQ(Text(window.payload, 12 + 36, 256), "entry 5");
}

// ------------------------------------------------------------------ faults

struct FaultCase {
  const char* name;
  simcam::FaultKind kind;
  std::optional<uint32_t> value;
  uint32_t command;                 // request command
  bool answered;                    // a reply header arrived
  uint32_t reply_command;
  uint32_t reply_length;
  size_t bytes_after_header;        // before the camera closed
};

constexpr uint32_t kGet = 0x3000;    // 72-byte record
constexpr uint32_t kStatus = 0x7003;  // status-word set

// Every case closes after replying, and bytes_after_header counts what arrives before the close.
// For example, truncated_body announces 72 bytes but sends 10, short_body announces and sends 10,
// missing_status announces 4 and sends none, and a chosen value replaces the reply code.
const FaultCase kFaultCases[] = {
    {"none", simcam::FaultKind::kNone, std::nullopt, kGet, true, 0xF0003000, 72, 72},
    {"wrong_command", simcam::FaultKind::kWrongCommand, std::nullopt, kGet, true, 0x3000, 72, 72},
    {"chosen_command", simcam::FaultKind::kWrongCommand, 0xF0003001, kGet, true, 0xF0003001, 72, 72},
    {"zero_length", simcam::FaultKind::kZeroLength, std::nullopt, kGet, true, 0xF0003000, 0, 0},
    {"short_body", simcam::FaultKind::kShortBody, 10, kGet, true, 0xF0003000, 10, 10},
    {"truncated_body", simcam::FaultKind::kTruncatedBody, 10, kGet, true, 0xF0003000, 72, 10},
    {"missing_status", simcam::FaultKind::kMissingStatus, std::nullopt, kStatus, true, 0xF0007003, 4, 0},
    {"status_value", simcam::FaultKind::kStatus, 5, kStatus, true, 0xF0007003, 4, 4},
    {"close_at_once", simcam::FaultKind::kCloseAtOnce, std::nullopt, kGet, false, 0, 0, 0},
};

// The fault is cleared at the end of each pass so it does not affect the next case. The status
// case sends a valid 84-byte body, so only the fault shapes its reply.
TEST_F(CommandPort, FaultModesShapeTheReply) {
  camera_->SetRecord(kGet, Pattern(72, 3));
  for (const FaultCase& tc : kFaultCases) {
    SCOPED_TRACE(tc.name);
    simcam::Fault fault = simcam::MakeFault(tc.kind, tc.value);
    fault.close_after = true;
    camera_->SetFault(simcam::Channel::kCommand, tc.command, fault);

    WireClient c;
    ASSERT_TRUE(c.Open(kAddress, 8062, simcam_test::Frame(kCommandMagic, tc.command, tc.command == kStatus ? Pattern(84, 1) : Bytes{})));
    simcam_test::ReplyHeader h;
    ASSERT_EQ(c.RecvHeader(&h), tc.answered);
    if (tc.answered) {
      EXPECT_EQ(h.command, tc.reply_command);
      EXPECT_EQ(h.length, tc.reply_length);
      Bytes rest = c.Recv(1000);
      EXPECT_EQ(rest.size(), tc.bytes_after_header);
      if (tc.kind == simcam::FaultKind::kStatus) {
        EXPECT_EQ(Le32(rest.data()), 5u);
      }
      // The body bytes that did arrive must be the start of the stored record.
      if (tc.command == kGet) {
        Bytes record = Pattern(72, 3);
        EXPECT_EQ(rest, Bytes(record.begin(), record.begin() + long(rest.size())));
      }
    }
    EXPECT_TRUE(c.PeerClosed());
    camera_->ClearFault(simcam::Channel::kCommand, tc.command);
  }
}

// Without close_after, the truncated reply sends 8 of the 72 bytes it announces, and the
// connection stays open.
TEST_F(CommandPort, WithoutCloseTheConnectionStaysOpenAfterAFaultyReply) {
  camera_->SetFault(simcam::Channel::kCommand, kGet, simcam::MakeFault(simcam::FaultKind::kTruncatedBody, 8));
  WireClient c;
  ASSERT_TRUE(c.Open(kAddress, 8062, simcam_test::Frame(kCommandMagic, kGet, {})));
  simcam_test::ReplyHeader h;
  ASSERT_TRUE(c.RecvHeader(&h));
  EXPECT_EQ(c.Recv(72, 300).size(), 8u);  // a client waiting for 72 bytes would time out
  EXPECT_FALSE(c.PeerClosed(100));
}

// A silent camera sends nothing and keeps the connection open. The set is not stored, but the
// request is still logged.
TEST_F(CommandPort, SilentCameraNeitherAnswersNorStores) {
  camera_->SetFault(simcam::Channel::kCommand, 0x3001, simcam::MakeFault(simcam::FaultKind::kNoAnswer));
  WireClient c;
  ASSERT_TRUE(c.Open(kAddress, 8062, simcam_test::Frame(kCommandMagic, 0x3001, Pattern(72, 4))));
  EXPECT_TRUE(c.Recv(1, 300).empty());
  EXPECT_FALSE(c.PeerClosed(100));
  EXPECT_EQ(camera_->GetRecord(0x3000), Bytes(72, 0));
  EXPECT_EQ(camera_->Requests().size(), 1u);
}

// With count 2, two replies are faulty and the third is normal. With after 1 and count 1, the
// first reply is normal, the second faulty and the third normal again.
TEST_F(CommandPort, CountedFaultAndDelay) {
  simcam::Fault fault = simcam::MakeFault(simcam::FaultKind::kZeroLength);
  fault.count = 2;
  camera_->SetFault(simcam::Channel::kCommand, kGet, fault);
  EXPECT_EQ(Send(kGet).header.length, 0u);
  EXPECT_EQ(Send(kGet).header.length, 0u);
  EXPECT_EQ(Send(kGet).header.length, 72u);

  // A fault that begins after a request answered normally, once.
  fault.count = 1;
  fault.after = 1;
  camera_->SetFault(simcam::Channel::kCommand, kGet, fault);
  EXPECT_EQ(Send(kGet).header.length, 72u);
  EXPECT_EQ(Send(kGet).header.length, 0u);
  EXPECT_EQ(Send(kGet).header.length, 72u);

  // A Fault with only delay_ms set: nothing arrives within 200 ms, and then the normal 72-byte
  // reply comes.
  simcam::Fault slow;
  slow.delay_ms = 1500;
  camera_->SetFault(simcam::Channel::kCommand, kGet, slow);
  WireClient c;
  ASSERT_TRUE(c.Open(kAddress, 8062, simcam_test::Frame(kCommandMagic, kGet, {})));
  EXPECT_TRUE(c.Recv(1, 200).empty());
  simcam_test::ReplyHeader h;
  ASSERT_TRUE(c.RecvHeader(&h));
  EXPECT_EQ(h.length, 72u);
}

TEST_F(CommandPort, TrickleSendsTheNormalAnswerAByteAtATime) {
  camera_->SetRecord(kGet, Pattern(72, 6));
  camera_->SetFault(simcam::Channel::kCommand, kGet, simcam::MakeFault(simcam::FaultKind::kTrickle, 40));
  WireClient c;
  ASSERT_TRUE(c.Open(kAddress, 8062, simcam_test::Frame(kCommandMagic, kGet, {})));
  // 88 bytes 40 ms apart take about 3.5 s: the first comes at once, and
  // little more within half a second after it (a busy machine only slows
  // the camera down).
  Bytes early = c.Recv(1);
  ASSERT_EQ(early.size(), 1u);
  // At 40 ms per byte, about 12 bytes fit into 500 ms; the bound of 30 leaves room for a slow
  // machine.
  Bytes next = c.Recv(87, 500);
  EXPECT_LT(next.size(), 30u);
  early.insert(early.end(), next.begin(), next.end());
  // The reply is 88 bytes, a 16-byte header and the 72-byte record, with the reply code at offset
  // 4.
  Bytes rest = c.Recv(88 - early.size());
  early.insert(early.end(), rest.begin(), rest.end());
  ASSERT_EQ(early.size(), 88u);
  EXPECT_EQ(Le32(&early[4]), 0xF0003000u);
  EXPECT_EQ(Bytes(early.begin() + 16, early.end()), Pattern(72, 6));
}

// ---------------------------------------------------------- miscellaneous

TEST_F(CommandPort, RequestRecordKeepsHeaderAndBodyOfBothPorts) {
  // Requests to both ports go into one log in arrival order, with seq increasing across channels.
  // Requests(channel) keeps only that channel's requests, and ClearRequests empties the log.
  ASSERT_TRUE(Send(0x6100, {}, 2).answered);
  ASSERT_TRUE(Send(0x720D, {0x64, 0, 0, 0}).answered);
  ASSERT_TRUE(simcam_test::Request(kAddress, 8060, simcam_test::kLoginMagic, 0x2000, {}).answered);
  std::vector<simcam::Request> r = camera_->Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].channel, simcam::Channel::kCommand);
  EXPECT_EQ(r[0].command, 0x6100u);
  EXPECT_EQ(r[0].parameter, 2u);
  EXPECT_EQ(r[1].command, 0x720Du);
  EXPECT_EQ(r[1].body, (Bytes{0x64, 0, 0, 0}));
  EXPECT_EQ(r[2].channel, simcam::Channel::kLogin);
  EXPECT_EQ(r[2].command, 0x2000u);
  EXPECT_LT(r[1].seq, r[2].seq);
  EXPECT_EQ(camera_->Requests(simcam::Channel::kLogin).size(), 1u);
  camera_->ClearRequests();
  EXPECT_TRUE(camera_->Requests().empty());
}

TEST_F(CommandPort, UnknownCommandAnswersWithPreloadedReply) {
  // A code the camera has no handler for is answered with its top four bits set (0x0F... becomes
  // 0xFF...) and an empty body. Once a record is stored under the request code, that record
  // becomes the reply whatever the body.
  Exchange bare = Send(0x0F120010, {'{', '}'});
  EXPECT_EQ(bare.header.command, 0xFF120010u);
  EXPECT_EQ(bare.header.length, 0u);
  Bytes json = {'{', '"', 'o', 'k', '"', ':', '1', '}'};
  camera_->SetRecord(0x0F120010, json);
  EXPECT_EQ(Send(0x0F120010, {'{', '}'}).payload, json);
}

TEST_F(CommandPort, TextCommandsReadBackWhatWasSetUnlessAReplyIsPreloaded) {
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const Bytes para = text("{\"volume\":\"1\"}");
  // The set stores the text and answers a result of 0, and 0x0F11000A reads back what was stored.
  // After 0x0F11000F the read gives something else. 0x0F110010 reports the length of its body, 2
  // for "{}". A stored record under the read code overrides the read back.
  Exchange set = Send(0x0F11000B, para);
  EXPECT_EQ(set.header.command, 0xFF11000Bu);
  EXPECT_EQ(set.payload, text("{\"result\":\"0\"}"));
  EXPECT_EQ(Send(0x0F11000A, {}).payload, para);
  Send(0x0F11000F, {});  // factory settings
  EXPECT_NE(Send(0x0F11000A, {}).payload, para);
  EXPECT_EQ(Send(0x0F110010, text("{}")).payload, text("{\"result\":\"0\",\"length\":2}"));
  const Bytes canned = text("canned");
  camera_->SetRecord(0x0F11000A, canned);
  EXPECT_EQ(Send(0x0F11000A, {}).payload, canned);
}

// Sets and gets alternate on one connection, and each get returns the value just set (100, then
// 2000). This shows that both the connection and the stored record carry over from one request to
// the next.
TEST_F(CommandPort, SeveralRequestsOnOneConnection) {
  WireClient c;
  ASSERT_TRUE(c.Connect(kAddress, 8062));
  for (uint32_t v : {100u, 2000u}) {
    Bytes body;
    PutLe32(body, v);
    ASSERT_TRUE(c.Send(simcam_test::Frame(kCommandMagic, 0x720D, body)));
    simcam_test::ReplyHeader h;
    ASSERT_TRUE(c.RecvHeader(&h));
    ASSERT_TRUE(c.Send(simcam_test::Frame(kCommandMagic, 0x720C, {})));
    ASSERT_TRUE(c.RecvHeader(&h));
    EXPECT_EQ(c.Recv(4), body);
  }
}

// The second camera keeps its own records. While it runs, a third camera on the same address fails
// to start, and its error names the address.
TEST_F(CommandPort, CamerasOnTwoAddressesKeepTheirOwnRecords) {
  simcam::SimConfig config;
  config.address = "127.0.72.3";
  simcam::Camera second(config);
  ASSERT_TRUE(second.Start());
  ASSERT_TRUE(Send(0x3001, Pattern(72, 8)).answered);
  Exchange other = simcam_test::Request("127.0.72.3", 8062, kCommandMagic, 0x3000, {});
  EXPECT_EQ(other.payload, Bytes(72, 0));
  EXPECT_EQ(Send(0x3000).payload, Pattern(72, 8));

  simcam::Camera clash(config);
  std::string error;
  EXPECT_FALSE(clash.Start(&error));
  EXPECT_NE(error.find("127.0.72.3"), std::string::npos);
}

// Reset clears the stored records, the whitelist and the faults; 0x1000 answers the full 184 bytes
// again, and the model returns to DeviceInfo's default.
TEST_F(CommandPort, ResetRestoresTheInitialState) {
  ASSERT_TRUE(Send(0x3001, Pattern(72, 8)).answered);
  camera_->AddWhitelistEntry(Entry("Z9"));
  camera_->SetFault(simcam::Channel::kCommand, 0x1000, simcam::MakeFault(simcam::FaultKind::kZeroLength));
  camera_->Reset();
  EXPECT_EQ(Send(0x3000).payload, Bytes(72, 0));
  EXPECT_TRUE(camera_->WhitelistEntries().empty());
  Exchange info = Send(0x1000);
  EXPECT_EQ(info.header.length, 184u);
  EXPECT_EQ(Text(info.payload, 0, 32), simcam::DeviceInfo{}.model);
}

}  // namespace
