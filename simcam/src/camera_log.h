// The camera's own log, read a page of 20 records at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simcam/camera.h"

namespace simcam::detail {

class CameraLog {
 public:
  void Add(LogRecord record) { records_.push_back(std::move(record)); }
  void Clear() { records_.clear(); }
  // The total a page reply states in place of the number of matching
  // records (a camera whose count is off); nullopt: the true number.
  void SetReportedTotal(std::optional<uint32_t> total) { reported_total_ = total; }
  // Reply to a 56-byte query: page from 1, type (0 all), start and end time
  // texts (inclusive; an empty or unreadable bound does not limit).
  Bytes Page(const uint8_t* query) const;

 private:
  std::vector<LogRecord> records_;
  std::optional<uint32_t> reported_total_;
};

}  // namespace simcam::detail
