// MD5 message digest (RFC 1321), used by the RTSP digest authorisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jxlpr {

class Md5 {
public:
    Md5() { Reset(); }
    void Reset();
    void Update(const void* data, size_t length);
    // Writes the 16-byte digest; the object must be Reset before reuse.
    void Final(uint8_t digest[16]);

private:
    void Transform(const uint8_t block[64]);

    uint32_t m_state[4];
    uint64_t m_bitCount;
    uint8_t m_buffer[64];
};

// The digest of a byte string as 32 lower-case hexadecimal digits.
std::string Md5Hex(const void* data, size_t length);
inline std::string Md5Hex(const std::string& text) { return Md5Hex(text.data(), text.size()); }

} // namespace jxlpr
