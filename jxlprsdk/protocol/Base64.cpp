/*
 * Encodes bytes as Base64: each full 3-byte group becomes four characters, and one or two trailing
 * bytes become two or three characters padded with "=" to four.
 */
#include "protocol/Base64.h"

namespace jxlpr {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

size_t Base64Encode(const uint8_t* input, size_t length, char* output)
{
    char* out = output;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (uint32_t(input[i]) << 16) | (uint32_t(input[i + 1]) << 8) | input[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    size_t rest = length - i;
    if (rest > 0) {
        // A single trailing byte 0x4D gives v = 0x4D0000, indices 19 and 16, so the output is
        // "TQ==".
        uint32_t v = uint32_t(input[i]) << 16;
        if (rest == 2)
            v |= uint32_t(input[i + 1]) << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return static_cast<size_t>(out - output);
}

std::string Base64Encode(const void* input, size_t length)
{
    // The extra character holds the NUL the raw encoder writes; resize then drops it.
    std::string text(Base64Length(length) + 1, '\0');
    text.resize(Base64Encode(static_cast<const uint8_t*>(input), length, &text[0]));
    return text;
}

} // namespace jxlpr
