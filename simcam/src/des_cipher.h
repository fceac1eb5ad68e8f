// DES in ECB mode over whole 8-byte blocks, as the camera enciphers its
// login, ID and user-accounts records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace simcam::detail {

// Enciphers or deciphers the first `length` bytes of `data` in place, block
// by block; a remainder shorter than a block is left as it is. The key text
// gives the 64 key bits (cut or zero-padded to eight characters).
void DesEcbEncipher(std::string_view key, uint8_t* data, size_t length);
void DesEcbDecipher(std::string_view key, uint8_t* data, size_t length);

}  // namespace simcam::detail
