// The search dialog's list rules: where a found device goes, and that a
// device is listed once per MAC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FoundDeviceList.h"

namespace {

// Feeds the devices in order through the insertion rule, as the dialog
// does, and returns the addresses of the resulting rows.
std::vector<std::string> ListAfter(const std::vector<FoundDeviceKey>& arrivals) {
  std::vector<FoundDeviceKey> rows;
  for (const FoundDeviceKey& d : arrivals) {
    const int at = FoundDeviceInsertPosition(rows, d);
    if (at < 0) continue;
    EXPECT_LE(static_cast<size_t>(at), rows.size());
    rows.insert(rows.begin() + at, d);
  }
  std::vector<std::string> out;
  for (const FoundDeviceKey& r : rows) out.push_back(r.address);
  return out;
}

struct ListCase {
  const char* what;
  std::vector<FoundDeviceKey> arrivals;
  std::vector<std::string> rows;
};

TEST(FoundDeviceList, RowsAreInNumericAddressOrderOncePerMac) {
  const ListCase cases[] = {
      {"numeric, not text order",
       {{"192.168.1.20", "A"}, {"192.168.1.3", "B"}, {"10.0.0.5", "C"}},
       {"10.0.0.5", "192.168.1.3", "192.168.1.20"}},
      {"a second reply of the same MAC is dropped",
       {{"192.168.1.3", "A"}, {"192.168.1.3", "A"}, {"192.168.1.2", "B"}},
       {"192.168.1.2", "192.168.1.3"}},
      {"same MAC at a smaller address (readdressed) stays listed once",
       {{"192.168.1.9", "A"}, {"192.168.1.4", "A"}},
       {"192.168.1.9"}},
      {"fewer than four parts go to the end",
       {{"192.168.1.3", "A"}, {"10.0.5", "B"}, {"10.0.0.1", "C"}},
       {"10.0.0.1", "192.168.1.3", "10.0.5"}},
      {"equal addresses with different MACs keep their arrival order",
       {{"10.0.0.1", "A"}, {"10.0.0.1", "B"}},
       {"10.0.0.1", "10.0.0.1"}},
      {"only the first 24 bytes of the MAC count",
       {{"10.0.0.1", std::string(24, 'M') + "x"}, {"10.0.0.2", std::string(24, 'M') + "y"}},
       {"10.0.0.1"}},
  };
  for (const ListCase& c : cases) EXPECT_EQ(ListAfter(c.arrivals), c.rows) << c.what;
}

TEST(FoundDeviceList, AddressOrderComparesPartsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool before;
  } cases[] = {
      {"10.0.0.5", "192.168.1.3", true},  {"192.168.1.3", "10.0.0.5", false},
      {"1.2.3.4", "1.2.3.10", true},      {"1.2.3.10", "1.2.3.4", false},
      {"1.2.3.4", "1.2.3.4", false},      {"1.2.3", "1.2.3.4", false},
      {"1.2.3.4", "1.2.3", false},        {"1.2.3.4.5", "9.9.9.9", false},
      {"", "1.2.3.4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FoundAddressBefore(c.a, c.b), c.before) << c.a << " vs " << c.b;
}

// The address, mask and gateway fields show what the camera reported: its
// texts read as decimal numbers, leading zeros included; a text that is no
// address is refused, never taken as 0.0.0.0.
TEST(FoundDeviceList, CameraAddressTextsAreReadAsDecimal) {
  struct Case {
    const char* text;
    bool read;
    uint8_t bytes[4];
  } cases[] = {
      {"192.168.1.20", true, {192, 168, 1, 20}},
      {"255.255.255.000", true, {255, 255, 255, 0}},
      {"192.168.001.020", true, {192, 168, 1, 20}},
      {"010.000.000.001", true, {10, 0, 0, 1}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.0255", true, {255, 255, 255, 255}},
      {"255.255.255.256", false, {}},
      {"255.255.255.1000", false, {}},
      {"255.255.255", false, {}},
      {"255.255.255.0.0", false, {}},
      {"255.255..0", false, {}},
      {"255.255.255.", false, {}},
      {".255.255.255", false, {}},
      {"255.255.255.0 ", false, {}},
      {" 255.255.255.0", false, {}},
      {"255.255.255.-0", false, {}},
      {"255.255.255.0x0", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {9, 9, 9, 9};
    ASSERT_EQ(ReadCameraAddress(c.text, out), c.read) << '"' << c.text << '"';
    if (c.read) {
      EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(c.bytes, c.bytes + 4)) << c.text;
    }
  }
}

}  // namespace
