/*
 * Encodes and decodes the gate board's datagrams: request headers, the XOR check byte, deciding
 * which datagram is an answer, decoding the two read replies into BoardSettings and frames, and
 * building the two write frames. Many switches are stored inverted, with a clear bit meaning the
 * option is on, so decoding and encoding apply the same negation to the same bits. In a frame the
 * values start at byte 5, while in a reply they start at byte 3.
 */
#include "BoardProtocol.h"

#include <cstring>

namespace {

constexpr uint8_t kHead[3] = {0xA5, 0x01, 0x01};

// For example, Bit(true, 6) is 0x40 and Bit(false, 6) is 0.
uint8_t Bit(bool on, int bit) { return on ? static_cast<uint8_t>(1u << bit) : 0; }
bool IsSet(uint8_t value, int bit) { return (value >> bit) & 1; }

// A brightness text: non-empty, digits only; its value, or 256 for any
// value above 255 (however many digits).
bool BrightnessText(const std::wstring& text, int& value) {
  if (text.empty()) return false;
  value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    // Adding stops once the value passes 255, so a long run of digits cannot overflow. For
    // example, "99999" gives 9, then 99, then 999, and stops; 999 then becomes 256.
    if (value <= 255) value = value * 10 + (c - L'0');
  }
  if (value > 255) value = 256;
  return true;
}

}  // namespace

void BoardHeader(BoardRequest request, uint8_t out[5]) {
  std::memcpy(out, kHead, 3);
  // The request code fills both byte 3 and byte 4.
  out[3] = out[4] = static_cast<uint8_t>(request);
}

uint8_t BoardCheckByte(const uint8_t* data, size_t size) {
  uint8_t x = 0;
  // For example, the check byte of the bytes 0x01 and 0x03 is 0x02.
  for (size_t i = 0; i < size; ++i) x ^= data[i];
  return x;
}

bool IsBoardAnswer(BoardRequest request, size_t size, const std::string& fromIp, uint16_t fromPort,
                   const std::string& boardIp, uint16_t boardPort) {
  // An empty board address matches no sender.
  if (boardIp.empty() || fromIp != boardIp || fromPort != boardPort) return false;  // somebody else's datagram
  switch (request) {
    case BoardRequest::ReadA:
      return size >= kReadAReplyValues;
    case BoardRequest::ReadB:
      return size >= kReadBReplyValues;
    case BoardRequest::WriteA:
    case BoardRequest::WriteB:
      return true;
  }
  // Reached only for a value outside the enum.
  return false;
}

void DecodeReadA(const uint8_t* reply, BoardFrameA& frame, BoardSettings& s) {
  std::memset(frame.bytes, 0, sizeof(frame.bytes));
  // Reply bytes 3..6 become frame bytes 5..8. The header and check byte stay zero until
  // EncodeFrameA sets them.
  std::memcpy(frame.bytes + 5, reply + 3, 4);
  s.entrance = IsSet(frame.bytes[5], 0);
  // innerPark is true when bit 6 is clear.
  s.innerPark = !IsSet(frame.bytes[5], 6);
  s.tempOfflineManual = !IsSet(frame.bytes[6], 0);
  s.illegalRecord = !IsSet(frame.bytes[7], 4);
}

void DecodeReadB(const uint8_t* reply, BoardFrameB& frame, BoardSettings& s) {
  std::memset(frame.bytes, 0, sizeof(frame.bytes));
  std::memcpy(frame.bytes + 5, reply + 3, 13);
  // The settings are decoded from the reply itself, where reply byte 7 is frame byte 9.
  DecodeReadB(reply, s);
}

void DecodeReadB(const uint8_t* reply, BoardSettings& s) {
  // Reply bytes 9 and 11 are frame bytes 11 and 13, which are the bytes EncodeFrameB writes back.
  s.lightOn = reply[7];
  s.lightOff = reply[8];
  const uint8_t a = reply[9], b = reply[11];
  s.zeroPlateOpen = !IsSet(a, 0);
  s.zeroFeeOpen = IsSet(a, 1);
  s.lightByBrightness = IsSet(a, 2);
  s.loopDetect = IsSet(a, 3);
  s.hideOfflineFee = IsSet(a, 4);
  s.whitePlateOpen = !IsSet(b, 0);
  s.tempOffline = !IsSet(b, 1);
  s.tempSpeech = !IsSet(b, 2);
  s.monthlyOnlineOpen = !IsSet(b, 3);
  s.cancelOfflineFee = !IsSet(b, 7);
}

void EncodeFrameA(const BoardSettings& s, BoardFrameA& frame) {
  uint8_t* f = frame.bytes;
  BoardHeader(BoardRequest::WriteA, f);
  // Bits 0 and 6 are cleared first and then set from the page, and the other bits stay as read.
  // For example, a read byte of 0x80 with entrance on and innerPark on becomes 0x81.
  f[5] = static_cast<uint8_t>((f[5] & ~0x41) | Bit(s.entrance, 0) | Bit(!s.innerPark, 6));
  f[6] = static_cast<uint8_t>((f[6] & ~0x01) | Bit(!s.tempOfflineManual, 0));
  f[7] = static_cast<uint8_t>((f[7] & ~0x10) | Bit(!s.illegalRecord, 4));
  // The check byte covers the four value bytes 5..8.
  f[9] = BoardCheckByte(f + 5, 4);
}

void EncodeFrameB(const BoardSettings& s, const BoardFrameB& read, uint8_t out[kFrameBSize]) {
  // Copying the read frame first sends back unchanged the bits the page does not show; the header
  // then overwrites bytes 0..4.
  std::memcpy(out, read.bytes, kFrameBSize);
  BoardHeader(BoardRequest::WriteB, out);
  out[9] = static_cast<uint8_t>(s.lightOn);
  out[10] = static_cast<uint8_t>(s.lightOff);
  out[11] = static_cast<uint8_t>((out[11] & ~0x1F) | Bit(!s.zeroPlateOpen, 0) | Bit(s.zeroFeeOpen, 1) |
                                 Bit(s.lightByBrightness, 2) | Bit(s.loopDetect, 3) | Bit(s.hideOfflineFee, 4));
  out[13] = static_cast<uint8_t>((out[13] & ~0x8F) | Bit(!s.whitePlateOpen, 0) | Bit(!s.tempOffline, 1) |
                                 Bit(!s.tempSpeech, 2) | Bit(!s.monthlyOnlineOpen, 3) | Bit(!s.cancelOfflineFee, 7));
  // The check byte covers the value bytes 5..17.
  out[18] = BoardCheckByte(out + 5, 13);
}

void EncodeFrameB(const BoardSettings& s, uint8_t out[kFrameBSize]) { EncodeFrameB(s, BoardFrameB{}, out); }

BrightnessError CheckBrightness(const std::wstring& lightOn, const std::wstring& lightOff, bool orderChecked,
                                int& on, int& off) {
  int a = 0, b = 0;
  if (!BrightnessText(lightOn, a)) return BrightnessError::LightOnText;
  if (!BrightnessText(lightOff, b)) return BrightnessError::LightOffText;
  // BrightnessText turns any value above 255 into 256, which is caught here. So "300" is a range
  // error, not a text error.
  if (a > 255) return BrightnessError::LightOnRange;
  if (b > 255) return BrightnessError::LightOffRange;
  // For example, on 50 and off 50 with orderChecked gives Order; without orderChecked the pair is
  // accepted.
  if (orderChecked && b <= a) return BrightnessError::Order;
  // On any error both outputs are left as they were.
  on = a;
  off = b;
  return BrightnessError::None;
}
