/*
 * Helpers for the configuration exports that test, convert or fill records without any socket
 * work. BoundedLength underlies the text handling: both the gateway test and CopyTextToField use
 * it, so an unterminated fixed field is never read beyond its size. Both cipher helpers take the
 * same key from LibraryKeys and process only the first kUserAccountsCiphered bytes of the record.
 * The clock helpers read the PC's local time and shift the std::tm fields into the camera's
 * record.
 */
#include "protocol/ConfigLogic.h"

#include <cstring>

#include "protocol/Des.h"
#include "protocol/KeySettings.h"

namespace jxlpr::cfg {
namespace {

// memchr looks for the first zero within limit bytes. The length is its offset, or limit when the
// field has none. For example, "ab\0" with limit 8 gives 2, and eight non-zero bytes give 8.
size_t BoundedLength(const char* text, size_t limit)
{
    const void* end = std::memchr(text, 0, limit);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

} // namespace

bool GatewayInAddressNetwork(const char* address, const char* gateway, size_t fieldSize)
{
    const size_t length = BoundedLength(address, fieldSize);
    // prefix starts at the whole length, so an address without a '.' is compared over all of it.
    size_t prefix = length;
    for (size_t i = length; i > 0; --i) {
        if (address[i - 1] == '.') {
            prefix = i - 1;
            break;
        }
    }
    // Both fields are fieldSize bytes long and prefix never exceeds that.
    return std::memcmp(address, gateway, prefix) == 0;
}

// The value is cast to unsigned before masking, so the low byte of a negative int is taken as
// well.
int32_t FanValueFor(int on) { return (static_cast<unsigned>(on) & 0xFFu) ? kFanOn : kFanOff; }

uint32_t SerialPortParameter(int port) { return static_cast<uint32_t>(port); }

LoopCorners LoopCornersOf(const LPR_TRIGGER_LOOP& loop)
{
    LoopCorners corners{};
    for (size_t i = 0; i < 4; ++i) {
        corners.x[i] = loop.corner[i].x;
        corners.y[i] = loop.corner[i].y;
    }
    return corners;
}

bool SecondLoopLineShown(const LPR_TRIGGER_LOOP& loop) { return loop.direction == 0; }

bool OsdParamAcceptable(const LPR_OSD_PARAM& osd)
{
    const int32_t positions[] = {osd.dateX, osd.dateY, osd.timeX, osd.timeY, osd.textX, osd.textY};
    for (int32_t position : positions) {
        // The unsigned cast folds both bounds into one comparison: any negative position becomes a
        // value above kOsdMaxPosition.
        if (static_cast<uint32_t>(position) > kOsdMaxPosition)
            return false;
    }
    // The text ends at its zero or at the end of its field: any content of
    // the field is a text of at most 60 characters.
    return static_cast<uint32_t>(osd.dateFormat) <= 2 && static_cast<uint32_t>(osd.timeFormat) <= 1;
}

void EncipherUserAccounts(LPR_USER_LOAD_INFO& accounts)
{
    // The struct is treated as raw bytes, and 224 bytes are 28 whole DES blocks, so the trailing
    // bytes of the record keep their clear values.
    CDes(LibraryKeys().accountKey.data()).EncryptEcb(reinterpret_cast<uint8_t*>(&accounts), kUserAccountsCiphered);
}

void DecipherUserAccounts(LPR_USER_LOAD_INFO& accounts)
{
    // Deciphering uses the same key and the same 224-byte span, so it reverses
    // EncipherUserAccounts exactly.
    CDes(LibraryKeys().accountKey.data()).DecryptEcb(reinterpret_cast<uint8_t*>(&accounts), kUserAccountsCiphered);
}

LPR_DEV_DATE_TIME DateTimeFromLocal(const std::tm& local)
{
    // std::tm counts years from 1900 and months from 0, hence the +1900 and +1. For example,
    // tm_mon 0 becomes month 1. The day and time fields pass through unchanged.
    return LPR_DEV_DATE_TIME{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // localtime_s on Windows takes the result first and the time second, the reverse of POSIX
    // localtime_r. Both fill the local struct instead of a shared static one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

bool CopyTextToField(char* field, size_t fieldSize, const char* text)
{
    // Zeroing first gives the zero padding after a short text and leaves the field all zero for a
    // null text.
    std::memset(field, 0, fieldSize);
    if (!text)
        return false;
    // At most fieldSize bytes are copied. A shorter text gets its terminator from the zeroed
    // field, and a text that fills the field is sent without one.
    std::memcpy(field, text, BoundedLength(text, fieldSize));
    return true;
}

} // namespace jxlpr::cfg
