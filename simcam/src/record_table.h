// The fixed records of the command port: which command reads or writes which
// record, its size, and whether a set is answered with a status word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam::detail {

enum class SetAnswer : uint8_t {
  kHeader,  // reply header only
  kStatus,  // reply header announcing 4 bytes, then the status word
};

struct RecordSpec {
  uint32_t get;    // 0 when the record cannot be read
  uint32_t set;    // 0 when the record cannot be written
  uint32_t size;   // record size in bytes (the body of a get reply and of a set)
  SetAnswer answer;

  // The command under which the record is kept.
  uint32_t key() const { return get ? get : set; }
};

// The record served by `command` as a get or a set, or null.
const RecordSpec* FindRecord(uint32_t command);
// The command under which the record of `command` is kept (the command itself
// when it names no known record).
uint32_t RecordKey(uint32_t command);

}  // namespace simcam::detail
