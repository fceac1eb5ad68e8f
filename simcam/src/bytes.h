// Little-endian fields and fixed-size text fields of the camera's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "simcam/camera.h"

namespace simcam::detail {

inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }
inline int64_t GetI64(const uint8_t* p) {
  return int64_t(uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutI64(uint8_t* p, int64_t v) {
  PutU32(p, uint32_t(uint64_t(v)));
  PutU32(p + 4, uint32_t(uint64_t(v) >> 32));
}

// Text of a field: up to its first zero byte or the end of the field.
inline std::string FieldText(const uint8_t* p, size_t n) {
  const void* zero = std::memchr(p, 0, n);
  size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), len);
}
inline bool FieldTerminated(const uint8_t* p, size_t n) { return std::memchr(p, 0, n) != nullptr; }

// Writes a text into a zeroed field, cut to leave room for its terminator.
inline void PutText(uint8_t* p, size_t n, std::string_view s) {
  std::memset(p, 0, n);
  std::memcpy(p, s.data(), s.size() < n ? s.size() : n - 1);
}

// 16-byte frame header of both ports.
struct Header {
  uint32_t magic = 0;
  uint32_t command = 0;
  uint32_t length = 0;
  uint32_t parameter = 0;

  static Header Parse(const uint8_t* p) {
    return Header{GetU32(p), GetU32(p + 4), GetU32(p + 8), GetU32(p + 12)};
  }
  void Write(uint8_t* p) const {
    PutU32(p, magic);
    PutU32(p + 4, command);
    PutU32(p + 8, length);
    PutU32(p + 12, parameter);
  }
};

}  // namespace simcam::detail
