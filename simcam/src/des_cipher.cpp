// The single-DES primitives are deprecated in OpenSSL 3 but remain in
// libcrypto without the legacy provider; ask for the 1.1 interface level.
#define OPENSSL_API_COMPAT 0x10100000L

#include "des_cipher.h"

#include <openssl/des.h>

#include <cstring>

namespace simcam::detail {
namespace {

void Run(std::string_view key, uint8_t* data, size_t length, int direction) {
  DES_cblock key_block = {};
  std::memcpy(key_block, key.data(), key.size() < 8 ? key.size() : 8);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key_block, &schedule);  // parity bits are ignored
  for (size_t off = 0; off + 8 <= length; off += 8) {
    DES_cblock in;
    DES_cblock out;
    std::memcpy(in, data + off, 8);
    DES_ecb_encrypt(&in, &out, &schedule, direction);
    std::memcpy(data + off, out, 8);
  }
}

}  // namespace

void DesEcbEncipher(std::string_view key, uint8_t* data, size_t length) {
  Run(key, data, length, DES_ENCRYPT);
}

void DesEcbDecipher(std::string_view key, uint8_t* data, size_t length) {
  Run(key, data, length, DES_DECRYPT);
}

}  // namespace simcam::detail
