// The rules of the serial port page that need no window: the bytes of a
// send in text and in hexadecimal form, the text shown for received bytes,
// and which pushed messages belong to the page's port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "JxLPRSDK.h"

constexpr size_t kMaxSerialSendBytes = 255;
// The most bytes of one push the page shows.
constexpr size_t kMaxSerialShownBytes = 1023;

extern const wchar_t kSerialTooLong[];       // "输入最多不要超过255个字节！"
extern const wchar_t kSerialHexFormat[];     // "输入有误，请检查输入格式！"
extern const wchar_t kSerialHexContent[];    // "输入有误，请检查输入内容！"
extern const wchar_t kSerialNothingToSend[];

// Fills `rec` for port index `port` (0 or 1) from the send text, typed as
// text (its ANSI form, cut at a whole character to 255 bytes) or as
// hexadecimal bytes "01 FE 0A" (capital digits, one blank after every two
// characters; a one-character token is the value of its digit). Returns the
// refusal text, or nullptr when `rec` is ready. An empty send is refused.
const wchar_t* BuildSerialSend(const std::wstring& text, bool hex, int port, LPR_SERIAL_TRANSFER& rec);

// The text appended for one push of `length` bytes: at most the first 1,023
// bytes, as "%02X " per byte, or as ANSI text up to the first zero byte (a
// character cut by the 1,023-byte limit is left out).
std::wstring SerialReceivedText(const uint8_t* data, int length, bool hex);

// The push message id of port index `port` (0x1002 port 1, 0x1003 port 2).
int SerialPushId(int port);
