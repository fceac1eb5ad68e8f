// The Data Encryption Standard (FIPS 46-3), block by block (ECB).
//
// The login record, the ID record and the user-accounts record are
// enciphered with it. A key is eight bytes used as the 64 key bits (the bits
// of each byte most significant first; every eighth bit is parity and
// ignored). Each 8-byte block is processed on its own and written back in
// place; bytes after the last whole block are left as they are (there is no
// padding).
#pragma once

#include <cstddef>
#include <cstdint>

namespace jxlpr {

class CDes {
public:
    static constexpr size_t kBlockSize = 8;

    explicit CDes(const uint8_t key[kBlockSize]);

    void EncryptBlock(uint8_t block[kBlockSize]) const;
    void DecryptBlock(uint8_t block[kBlockSize]) const;

    // In place over the whole blocks of data; a trailing partial block is untouched.
    void EncryptEcb(uint8_t* data, size_t length) const;
    void DecryptEcb(uint8_t* data, size_t length) const;

private:
    uint64_t Crypt(uint64_t block, bool decrypt) const;

    uint64_t m_subkeys[16]; // 48-bit round keys, in the low bits
};

} // namespace jxlpr
