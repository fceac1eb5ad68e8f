// Base64 encoding with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and
// "=" padding, as HTTP Basic authorisation carries credentials.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jxlpr {

// The length of the text for length input bytes, without the terminating NUL.
constexpr size_t Base64Length(size_t length) { return (length + 2) / 3 * 4; }

// Writes the text of length bytes to output, NUL-terminated: output must hold
// Base64Length(length) + 1 characters. Returns the text length.
size_t Base64Encode(const uint8_t* input, size_t length, char* output);

// The same into a string.
std::string Base64Encode(const void* input, size_t length);

} // namespace jxlpr
