// The text commands (0x0F11xxxx) of face terminals, robots and display
// terminals: JSON or plain text requests answered with text. The camera keeps
// a little state so that a set can be read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bytes.h"

namespace simcam::detail {

class TextDevice {
 public:
  // Whether the command belongs to the text family (the file transfer's two
  // codes do not).
  static bool Handles(uint32_t command);
  // The reply body of a request.
  Bytes Answer(uint32_t command, const Bytes& body);

  static const char kDefaultParameters[];

 private:
  void Note(const std::string& line) { log_ += line + "\n"; }

  std::string time_ = "2026-01-01 00:00:00";
  std::string parameters_ = kDefaultParameters;
  std::string whitelist_;
  size_t advert_bytes_ = 0;
  std::string log_;
  int door_opens_ = 0;
};

}  // namespace simcam::detail
