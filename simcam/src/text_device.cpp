/*
 * Answers text commands with fixed strings or with a few values kept between calls. A time and a
 * parameter string can be set by one command and read back by another. A whitelist string can be
 * replaced, appended to, searched and read. A log is appended to through Note by some commands and
 * read or cleared by others.
 */
#include "text_device.h"

namespace simcam::detail {
namespace {

constexpr uint32_t kFamily = 0x0F110000;
constexpr uint32_t kTransferDescriptor = 0x0F110013;
constexpr uint32_t kTransferFile = 0x0F110014;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
const Bytes kOk = Text("{\"result\":\"0\"}");

}  // namespace

const char TextDevice::kDefaultParameters[] = "{\"volume\":\"5\",\"screen\":\"on\"}";

// The top 16 bits must equal kFamily and the low 16 bits must lie in 0x01..0x1D. For example,
// 0x0F110009 passes, while 0x0F11001E and the two transfer codes do not.
bool TextDevice::Handles(uint32_t command) {
  return (command & 0xFFFF0000u) == kFamily && (command & 0xFFFFu) >= 0x01 && (command & 0xFFFFu) <= 0x1D &&
         command != kTransferDescriptor && command != kTransferFile;
}

Bytes TextDevice::Answer(uint32_t command, const Bytes& body) {
  // Only the low 16 bits select the answer; codes in range without a case here, 0x18 to 0x1A, get
  // the empty default.
  switch (command & 0xFFFFu) {
    case 0x01:
      return Text("{\"cpu\":\"simcam\",\"usage\":\"12\"}");
    case 0x02:
      return Text("{\"time\":\"" + time_ + "\"}");
    case 0x03:
      time_ = Str(body);
      return kOk;
    case 0x04:
      whitelist_.clear();
      return kOk;
    case 0x05:
      whitelist_ = Str(body);
      // Reports the body's length, which is now the whitelist's length too.
      return Text("{\"result\":\"0\",\"length\":" + std::to_string(body.size()) + "}");
    case 0x06:
      advert_bytes_ = 0;
      return kOk;
    case 0x07:
      advert_bytes_ = body.size();
      return Text("{\"result\":\"0\",\"length\":" + std::to_string(body.size()) + "}");
    case 0x08:
      return Text(log_);
    case 0x09:
      ++door_opens_;
      Note("door opened");
      return Text("{\"result\":\"0\",\"opens\":" + std::to_string(door_opens_) + "}");
    case 0x0A:
      return Text(parameters_);
    case 0x0B:
      parameters_ = Str(body);
      return kOk;
    case 0x0C:
      // The reset only adds a log line; no state is put back.
      Note("reset " + Str(body));
      return kOk;
    case 0x0D:
      log_.clear();
      return kOk;
    case 0x0E:
      return Text("{\"version\":\"simcam text 1.0\"}");
    case 0x0F:
      // Restores the parameters to the same string they start with.
      parameters_ = kDefaultParameters;
      return kOk;
    case 0x10:
      Note("command " + std::to_string(body.size()) + " bytes");
      return Text("{\"result\":\"0\",\"length\":" + std::to_string(body.size()) + "}");
    case 0x11:
      return Text(whitelist_);
    case 0x12:
      return Text("{\"result\":\"0\",\"snapshot\":\"" + std::to_string(body.size()) + "\"}");
    case 0x15:
      return Text("file one");
    case 0x16:
      return Text("file two");
    case 0x17:
      return kOk;
    case 0x1B:
      return Text("{\"faceId\":\"1\"}");
    case 0x1C:
      // An empty body answers 0, because an empty string would be found in any whitelist.
      return Text(!body.empty() && whitelist_.find(Str(body)) != std::string::npos ? "{\"result\":\"1\"}"
                                                                                   : "{\"result\":\"0\"}");
    case 0x1D:
      whitelist_ += Str(body);
      // The length reported is the whitelist's new total, not the body's.
      return Text("{\"result\":\"0\",\"length\":" + std::to_string(whitelist_.size()) + "}");
    default:
      return {};  // not a text command of this device: an empty reply
  }
}

}  // namespace simcam::detail
