/*
 * Orders the device search results and reads camera address texts. A new device's row position
 * comes from comparing dotted addresses as four decimal numbers, and it is refused outright when
 * its MAC text matches any listed row's. ReadCameraAddress is a stricter parser, separate from the
 * ordering.
 */
#include "FoundDeviceList.h"

#include <cstdlib>
#include <cstring>

#include "TextHelpers.h"

namespace {

// Only the first 24 bytes of each MAC text take part in the match; a shorter text is compared
// whole, since substr stops at its end.
constexpr size_t kMacCompareBytes = 24;

long PartValue(const std::string& part) { return std::strtol(part.c_str(), nullptr, 10); }

}  // namespace

bool FoundAddressBefore(const std::string& a, const std::string& b) {
  std::vector<std::string> pa, pb;
  SplitString(".", a, pa);
  SplitString(".", b, pb);
  if (pa.size() != 4 || pb.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    const long va = PartValue(pa[i]), vb = PartValue(pb[i]);
    if (va != vb) return va < vb;
  }
  return false;
}

int FoundDeviceInsertPosition(const std::vector<FoundDeviceKey>& rows, const FoundDeviceKey& device) {
  const std::string mac = device.mac.substr(0, kMacCompareBytes);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].mac.substr(0, kMacCompareBytes) == mac) return -1;
    if (FoundAddressBefore(device.address, rows[i].address)) {
      // A later row may still carry the same MAC: the device is listed once.
      for (size_t j = i + 1; j < rows.size(); ++j)
        if (rows[j].mac.substr(0, kMacCompareBytes) == mac) return -1;
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(rows.size());
}

bool ReadCameraAddress(const std::string& text, uint8_t out[4]) {
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    const size_t first = i;
    unsigned value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Checked on each digit, so a long run of digits fails before the value can overflow.
      if (value > 255) return false;
    }
    if (i == first) return false;
    out[part] = static_cast<uint8_t>(value);
  }
  return i == text.size();
}
