// The camera's own log, read a page of 20 records at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "simcam/camera.h"

namespace simcam::detail {

class CameraLog {
 public:
  void Add(LogRecord record) { records_.push_back(std::move(record)); }
  void Clear() { records_.clear(); }
  // Reply to a 56-byte query: page from 1, type (0 all), start and end time
  // texts (inclusive; an empty or unreadable bound does not limit).
  Bytes Page(const uint8_t* query) const;

 private:
  std::vector<LogRecord> records_;
};

}  // namespace simcam::detail
