// DES against the standard's vectors and against vectors made with
// `openssl enc -des-ecb -K <key> -nopad` for the library's three keys.
#include <gtest/gtest.h>

#include <string>

#include "ScriptedPeer.h"
#include "protocol/Des.h"
#include "protocol/KeySettings.h"

using jxlpr::CDes;
using peer::Bytes;
using peer::FromHex;
using peer::ToHex;

namespace {

// Copies the characters byte for byte with no terminating zero, so an eight-character string
// becomes exactly an eight-byte DES key or a plaintext of the same length.
Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One known-answer case. Key and plaintext are raw bytes, while the expected ciphertext is
// lowercase hex so it can be compared directly with the ToHex output; name labels a failing case.
struct Vector {
    const char* name;
    Bytes key;
    Bytes plain;
    const char* cipher; // hex
};

TEST(Des, EnciphersAndDeciphersKnownVectors)
{
    // Every plaintext here is a whole number of 8-byte blocks. The id key case enciphers two equal
    // zero blocks, and its two equal ciphertext halves show that ECB handles each block on its
    // own.
    const Vector vectors[] = {
        // FIPS 46 worked example and the FIPS 81 "Now is t" block.
        {"worked example", FromHex("133457799bbcdff1"), FromHex("0123456789abcdef"), "85e813540f0ab405"},
        {"fips81", FromHex("0123456789abcdef"), FromHex("4e6f772069732074"), "3fa40e8a984d4815"},
        // Parity bits do not count: the same key with every low bit cleared.
        {"parity ignored", FromHex("0022446688aaccee"), FromHex("4e6f772069732074"), "3fa40e8a984d4815"},
        // Variable-plaintext and all-zero/all-one vectors.
        {"variable plaintext", FromHex("0101010101010101"), FromHex("8000000000000000"), "95f8a5e5dd31d900"},
        {"zeros", FromHex("0000000000000000"), FromHex("0000000000000000"), "8ca64de9c1b123a7"},
        {"ones", FromHex("ffffffffffffffff"), FromHex("ffffffffffffffff"), "7359b2163e4edc58"},
        // openssl, two blocks each, with the login, ID and accounts keys.
        {"login key", Ascii("3Rd2Kq0v"), Ascii("licence plate ca"), "858a642507032d6c8d9d1b3ea68b4821"},
        {"id key", Ascii("8tb2nw41"), Bytes(16, 0), "7fda348475942a657fda348475942a65"},
        {"accounts key", Ascii("m572PxrT"), Ascii("0123456789abcdef"), "5b5cf287ee9aad6d46824e349828cc35"},
    };
    for (const Vector& v : vectors) {
        // A fresh CDes for each vector. The same object then deciphers, so the round trip also
        // checks decryption after an encryption with that key object.
        CDes des(v.key.data());
        Bytes data = v.plain;
        // Enciphers in place over the whole buffer.
        des.EncryptEcb(data.data(), data.size());
        EXPECT_EQ(ToHex(data), v.cipher) << v.name;
        // Deciphers the ciphertext in place, which must give back the original plaintext bytes.
        des.DecryptEcb(data.data(), data.size());
        EXPECT_EQ(data, v.plain) << v.name;
    }
}

TEST(Des, LeavesBytesAfterTheLastWholeBlockAsTheyAre)
{
    CDes des(Ascii("3Rd2Kq0v").data());
    // The first 16 bytes are the "licence plate ca" plaintext of the login key vector, so they
    // must encipher to that vector's ciphertext.
    Bytes data = Ascii("licence plate camera"); // 20 bytes: two blocks and 4 more
    des.EncryptEcb(data.data(), data.size());
    EXPECT_EQ(ToHex(Bytes(data.begin(), data.begin() + 16)), "858a642507032d6c8d9d1b3ea68b4821");
    // The 4 bytes after the second block do not make a whole block and must come back unchanged.
    EXPECT_EQ(std::string(data.begin() + 16, data.end()), "mera");
    // Seven bytes are less than one block, so the call must leave every byte as it was.
    Bytes shortData = Ascii("seven!!");
    des.EncryptEcb(shortData.data(), shortData.size());
    EXPECT_EQ(std::string(shortData.begin(), shortData.end()), "seven!!");
}

TEST(KeySettings, BuiltInKeysAndTheirReplacementFromTheSettingsFile)
{
    using jxlpr::KeySettings;
    // Copies the key bytes into a string so each key can be compared with readable expected text.
    auto text = [](const jxlpr::DesKey& k) { return std::string(k.begin(), k.end()); };
    // Each case gives INI text and the three keys expected after reading it. A value of any length
    // other than 8 keeps the key already held.
    struct Case {
        const char* name;
        const char* ini;
        const char* login;
        const char* id;
        const char* account;
    } cases[] = {
        {"empty file", "", "3Rd2Kq0v", "8tb2nw41", "m572PxrT"},
        {"all three", "[Keys]\nLoginKey=AAAAAAAA\nIdKey=BBBBBBBB\nAccountKey=CCCCCCCC\n", "AAAAAAAA", "BBBBBBBB",
         "CCCCCCCC"},
        {"names without case, blanks and CRLF", "[keys]\r\n  loginkey = a1b2c3d4 \r\n", "a1b2c3d4", "8tb2nw41",
         "m572PxrT"},
        {"wrong lengths keep the built-in keys", "[Keys]\nLoginKey=short\nIdKey=ninechars\nAccountKey=\n", "3Rd2Kq0v",
         "8tb2nw41", "m572PxrT"},
        {"a later entry of the wrong length keeps the earlier key", "[Keys]\nLoginKey=AAAAAAAA\nLoginKey=bad\n",
         "AAAAAAAA", "8tb2nw41", "m572PxrT"},
        {"other sections and comments", "[Other]\nLoginKey=XXXXXXXX\n[Keys]\n;LoginKey=YYYYYYYY\n#IdKey=ZZZZZZZZ\n",
         "3Rd2Kq0v", "8tb2nw41", "m572PxrT"},
    };
    for (const Case& c : cases) {
        // FromIniText parses the text directly, with no file involved.
        KeySettings keys = KeySettings::FromIniText(c.ini);
        EXPECT_EQ(text(keys.loginKey), c.login) << c.name;
        EXPECT_EQ(text(keys.idKey), c.id) << c.name;
        EXPECT_EQ(text(keys.accountKey), c.account) << c.name;
    }
    // An unreadable path still yields the built-in keys.
    KeySettings missing = KeySettings::FromFile("no such folder/JxLPRSDK.ini");
    EXPECT_EQ(text(missing.loginKey), "3Rd2Kq0v");
    // Only checks that some folder name is returned.
    EXPECT_FALSE(jxlpr::LibraryModuleFolder().empty());
}

} // namespace
