/*
 * Builds the JSON prompts of the parking display terminals. Each caller text, either a
 * zero-terminated string or a fixed-size struct field read up to its first zero, is converted into
 * UTF-8, then JSON-escaped and spliced between quotes into a fixed template. The source encoding
 * is the local ANSI code page on Windows and GBK elsewhere. Amounts are written with six decimals
 * and a '.', and must be finite. A prompt longer than its size limit is refused and leaves *out
 * unchanged.
 */
#include "protocol/TextPrompts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace jxlpr::text {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// A number as "%f" writes it, with a '.' whatever the process's locale.
std::string Fixed(float value)
{
    char buffer[64];
    // %f writes six decimals: 12.5 gives 12.500000, or 12,500000 under a locale with a decimal
    // comma, which the loop turns back into '.'. A finite float has at most 39 integer digits,
    // well within 64 bytes.
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    for (char* p = buffer; *p; ++p) {
        if (*p == ',')
            *p = '.';
    }
    return buffer;
}

// Whether the text fits a request of limit bytes.
bool Fits(const std::string& text, size_t limit) { return text.size() <= limit; }

} // namespace

#ifdef _WIN32

std::string AnsiToUtf8(const char* text, size_t length)
{
    if (!text || length == 0)
        return {};
    const int n = static_cast<int>(length);
    // The first call only counts the wide characters. Because the explicit length is passed, no
    // terminating zero is converted, so the result holds none either. A failed count on either
    // pass gives an empty string.
    int wide = MultiByteToWideChar(CP_ACP, 0, text, n, nullptr, 0);
    if (wide <= 0)
        return {};
    std::vector<wchar_t> w(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_ACP, 0, text, n, w.data(), wide);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
    return out;
}

#else

std::string AnsiToUtf8(const char* text, size_t length)
{
    std::string out;
    if (!text || length == 0)
        return out;
    // Converts from GBK whatever the process's locale.
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: ASCII passes, every other byte is replaced.
        for (size_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(text[i]) < 0x80)
                out += text[i];
            else
                out += kReplacement;
        }
        return out;
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char chunk[256];
    while (inLeft > 0) {
        char* o = chunk;
        size_t oLeft = sizeof chunk;
        // Each call fills at most the 256-byte chunk and advances in and inLeft. What it wrote is
        // appended before the error is looked at, and E2BIG only means the chunk was full, so the
        // loop goes on.
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(chunk, static_cast<size_t>(o - chunk));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: one replacement for its first byte.
            out += kReplacement;
            ++in;
            --inLeft;
            // Resets the converter's state before the next byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

#endif

std::string FieldText(const char* field, size_t size)
{
    if (!field)
        return {};
    // Example: an 8-byte field holding "ABC" followed by zeros gives "ABC"; eight non-zero bytes
    // give all eight, so a field without a terminator is still read within its size.
    const void* zero = std::memchr(field, 0, size);
    return std::string(field, zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size);
}

std::string JsonEscape(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", c);
                out += u;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string JsonText(const char* ansi)
{
    // A null text becomes an empty string, so its field in the prompt is "".
    if (!ansi)
        return {};
    return JsonEscape(AnsiToUtf8(ansi, std::strlen(ansi)));
}

namespace {

std::string FieldJson(const char* field, size_t size)
{
    std::string raw = FieldText(field, size);
    return JsonEscape(AnsiToUtf8(raw.data(), raw.size()));
}

} // namespace

// The sizeof of the member array keeps FieldText within that field.
#define FIELD_JSON(info, name) FieldJson((info).name, sizeof((info).name))

bool BuildCarInPrompt(const char* msg, const char* carType, const char* plate, const char* reminderDay,
                      float reminderMoney, int resultCode, int voiceType, std::string* out)
{
    // Fixed would write inf or nan, which is no JSON number, so such an amount refuses the prompt.
    if (!std::isfinite(reminderMoney))
        return false;
    std::string t;
    t += "{\"type\": \"licensedCarIn\",\"msg\" : \"" + JsonText(msg) + "\",\"resultCode\":" +
         std::to_string(resultCode) + ",\"data\":{\"carType\":\"" + JsonText(carType) + "\",\"cph\":\"" +
         JsonText(plate) + "\",\"reminderMoney\":" + Fixed(reminderMoney) + ",\"reminderDay\":\"" +
         JsonText(reminderDay) + "\"},\"voiceType\" : " + std::to_string(voiceType) + " }";
    // The limit applies to the final UTF-8 text after escaping, which can be longer than the
    // caller's input.
    if (!Fits(t, kCarInPromptSize))
        return false;
    *out = std::move(t);
    return true;
}

bool BuildPaymentPrompt(const char* msg, const LPR_PAYMENT_INFO& info, int resultCode, int voiceType,
                        std::string* out)
{
    if (!std::isfinite(info.money))
        return false;
    std::string t;
    t += "{\"type\": \"licensedPayment\",\"msg\" : \"" + JsonText(msg) + "\",\"resultCode\":" +
         std::to_string(resultCode) + ",\"data\":{\"carType\":\"" + FIELD_JSON(info, carType) + "\",\"cph\":\"" +
         FIELD_JSON(info, cph) + "\",\"money\":" + Fixed(info.money) + ",\"isCharge\":\"" +
         FIELD_JSON(info, isCharge) + "\",\"isEnableCashChange\":\"" + FIELD_JSON(info, isEnableCashChange) +
         "\",\"apliayPayQrcode\":\"" + FIELD_JSON(info, apliayPayQrcode) + "\",\"wechatPayQrcode\":\"" +
         FIELD_JSON(info, wechatPayQrcode) + "\",\"ccbQrcode\":\"" + FIELD_JSON(info, ccbQrcode) +
         "\",\"cmbQrcode\":\"" + FIELD_JSON(info, cmbQrcode) + "\",\"inTime\":\"" + FIELD_JSON(info, inTime) +
         "\",\"outTime\":\"" + FIELD_JSON(info, outTime) + "\",\"parkDuration\":\"" +
         FIELD_JSON(info, parkDuration) + "\"},\"voiceType\" : " + std::to_string(voiceType) + " }";
    if (!Fits(t, kPaymentPromptSize))
        return false;
    *out = std::move(t);
    return true;
}

#undef FIELD_JSON

} // namespace jxlpr::text
