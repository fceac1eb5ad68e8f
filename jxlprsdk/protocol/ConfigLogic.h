// The work that a few configuration functions add to their request, kept
// apart from the sockets: the network test of the address settings, the fan
// value, the trigger-loop corners, the user-accounts cipher, the checks of the
// on-screen display, the clock record taken from the PC and the fitting of
// caller texts into fixed request fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "JxLPRSDK.h"

namespace jxlpr::cfg {

// ---- Network settings ------------------------------------------------------

// The address test of the network settings: the address text and the gateway
// text agree over the length of the address up to (not including) its last
// "."; an address without "." is compared over its whole length. The mask and
// the DNS server are not consulted. Both texts are fixed fields of fieldSize
// bytes that need not be terminated.
bool GatewayInAddressNetwork(const char* address, const char* gateway, size_t fieldSize);

// ---- Fan, serial port --------------------------------------------------------

constexpr int32_t kFanOn = 1;
constexpr int32_t kFanOff = 2;
// The fan value sent for the argument of the fan switch: on when the
// argument's low byte is non-zero.
int32_t FanValueFor(int on);

// The header parameter of the serial-settings get: the 1-based port number as
// given by the caller.
uint32_t SerialPortParameter(int port);

// ---- Trigger loop --------------------------------------------------------------

// The four corners of a trigger loop, per mille as the record carries them.
struct LoopCorners {
    int32_t x[4];
    int32_t y[4];
};
LoopCorners LoopCornersOf(const LPR_TRIGGER_LOOP& loop);
// The display's second loop line is shown for passing direction 0 only.
bool SecondLoopLineShown(const LPR_TRIGGER_LOOP& loop);

// ---- User accounts ---------------------------------------------------------------

// The first 224 bytes (28 DES blocks) travel enciphered; the last 7 in clear.
constexpr size_t kUserAccountsCiphered = 224;

// Enciphers or deciphers the ciphered part of a user-accounts record in place
// (DES, ECB, the user-accounts key of the settings). The clear tail is not
// touched.
void EncipherUserAccounts(LPR_USER_LOAD_INFO& accounts);
void DecipherUserAccounts(LPR_USER_LOAD_INFO& accounts);

// ---- On-screen display ------------------------------------------------------------

constexpr uint32_t kOsdMaxPosition = 1000;

// The checks of an on-screen-display set: the six positions at most 1000 as
// unsigned numbers, date format 0..2, time format 0..1. The text needs no
// check: it ends at a zero or at the end of its 60-byte field.
bool OsdParamAcceptable(const LPR_OSD_PARAM& osd);

// ---- Clock -----------------------------------------------------------------------

// The camera clock record of a local time: full year, month 1..12, day, hour,
// minute, second.
LPR_DEV_DATE_TIME DateTimeFromLocal(const std::tm& local);
// The PC's current local time.
std::tm LocalTimeNow();

// ---- Texts in fixed fields --------------------------------------------------------

// Copies a caller's text into a zeroed field of fieldSize bytes, reading at
// most fieldSize bytes of it: a shorter text is zero-padded, a text that
// fills the field is sent whole (without a terminator, as the camera's own
// texts may be), a longer one is cut to the field. False, with the field all
// zero, for a null text.
bool CopyTextToField(char* field, size_t fieldSize, const char* text);

} // namespace jxlpr::cfg
