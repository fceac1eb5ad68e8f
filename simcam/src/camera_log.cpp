/*
 * Answers a camera-log page query. It filters the stored records by type and by an inclusive time
 * range, then copies up to one page of the matches into a fixed-size reply. TimeKey turns times
 * into integer keys, so the bounds compare as numbers.
 */
#include "camera_log.h"

#include <cstdio>
#include <optional>
#include <string>

#include "bytes.h"

namespace simcam::detail {
namespace {

// Time texts come as "%04d-%02d-%02d %02d:%02d:%d": the seconds are not
// zero-padded, so they are compared as numbers, never as texts.
std::optional<int64_t> TimeKey(const std::string& text) {
  int y, mo, d, h, mi, s;
  char tail;
  // Exactly six conversions are required. Any character after the seconds fills `tail` and makes
  // the count seven, so such text is rejected.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return std::nullopt;
  // This mixed-radix key keeps chronological order. The radixes 13 and 32 leave room for month 12
  // and day 31.
  return ((((int64_t(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
}

}  // namespace

Bytes CameraLog::Page(const uint8_t* query) const {
  int32_t page = GetI32(query);
  int32_t type = GetI32(query + 4);
  std::optional<int64_t> from = TimeKey(FieldText(query + 8, 24));
  std::optional<int64_t> to = TimeKey(FieldText(query + 32, 24));

  std::vector<size_t> matching;
  for (size_t i = 0; i < records_.size(); ++i) {
    const LogRecord& r = records_[i];
    if (type != 0 && r.type != type) continue;
    if (from || to) {
      std::optional<int64_t> at = TimeKey(r.time);
      // When a bound is set, a record whose own time cannot be read is left out.
      if (!at || (from && *at < *from) || (to && *at > *to)) continue;
    }
    matching.push_back(i);
  }

  Bytes reply(kLogPageSize, 0);
  PutU32(reply.data() + 4, reported_total_.value_or(uint32_t(matching.size())));
  uint32_t count = 0;
  if (page >= 1) {
    // Page n starts at match (n-1)*kLogPerPage. A page at or below 0, or past the last match,
    // leaves count at 0.
    for (size_t m = size_t(page - 1) * kLogPerPage; m < matching.size() && count < kLogPerPage; ++m, ++count) {
      const LogRecord& r = records_[matching[m]];
      uint8_t* out = reply.data() + 12 + count * kLogRecordSize;
      // The number sent is the record's 1-based position among all records, not among the matches.
      PutU32(out, uint32_t(matching[m] + 1));
      PutU32(out + 4, uint32_t(r.type));
      PutU32(out + 8, uint32_t(r.port));
      PutText(out + 12, 24, r.time);
      PutText(out + 36, 256, r.text);
    }
  }
  PutU32(reply.data() + 8, count);
  return reply;
}

}  // namespace simcam::detail
