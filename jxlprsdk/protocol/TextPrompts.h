// The JSON prompts of the parking display terminals.
//
// Caller texts arrive in the ANSI code page (GBK on the systems the library
// serves). Every text is converted to UTF-8 first and then escaped for a JSON
// string, so that a GBK trail byte equal to '\' or '"' can never end a string
// early, and a quote, backslash or control character in a text arrives as the
// same character. A prompt whose text exceeds the request's size is refused
// whole rather than cut in the middle of a string.
#pragma once

#include <cstddef>
#include <string>

#include "JxLPRSDK.h"

namespace jxlpr::text {

// Size of the request that carries each prompt (the text, not terminated).
constexpr size_t kCarInPromptSize = 1024;
constexpr size_t kPaymentPromptSize = 4096;

// ANSI (GBK) bytes to UTF-8. A byte sequence that is not valid GBK becomes
// U+FFFD, so the result is always valid UTF-8.
std::string AnsiToUtf8(const char* text, size_t length);
// The text of a fixed field: up to its first zero, at most `size` bytes.
std::string FieldText(const char* field, size_t size);
// The UTF-8 text as the inside of a JSON string.
std::string JsonEscape(const std::string& utf8);
// Both steps, for a zero-terminated caller text (null counts as empty).
std::string JsonText(const char* ansi);

// The prompt texts; false (out untouched) when the text would exceed the
// request's size.
bool BuildCarInPrompt(const char* msg, const char* carType, const char* plate, const char* reminderDay,
                      float reminderMoney, int resultCode, int voiceType, std::string* out);
bool BuildPaymentPrompt(const char* msg, const LPR_PAYMENT_INFO& info, int resultCode, int voiceType,
                        std::string* out);

} // namespace jxlpr::text
