#include "SerialPageRules.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "TextHelpers.h"

const wchar_t kSerialTooLong[] = L"输入最多不要超过255个字节！";
const wchar_t kSerialHexFormat[] = L"输入有误，请检查输入格式！";
const wchar_t kSerialHexContent[] = L"输入有误，请检查输入内容！";
const wchar_t kSerialNothingToSend[] = L"发送内容不能为空！";

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The longest prefix of `bytes` (at most `n`) that ends on a whole GBK
// character: a lead byte (0x81..0xFE) takes the byte after it.
size_t WholeGbkPrefix(const uint8_t* bytes, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (bytes[i] >= 0x81 && bytes[i] <= 0xFE) {
      if (i + 1 >= n) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

const wchar_t* BuildHex(const std::wstring& text, LPR_SERIAL_TRANSFER& rec) {
  if (text.size() >= 766) return kSerialTooLong;
  for (size_t p = 2; p < text.size(); p += 3)
    if (text[p] != L' ') return kSerialHexFormat;
  for (wchar_t c : text)
    if (c != L' ' && HexValue(c) < 0) return kSerialHexContent;
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == L' ') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] != L' ') ++j;
    if (count >= static_cast<int>(kMaxSerialSendBytes)) return kSerialTooLong;
    // A token is one or two digits (the blanks every third character see to it).
    int value = HexValue(text[i]);
    if (j - i >= 2) value = value * 16 + HexValue(text[i + 1]);
    rec.data[count++] = static_cast<uint8_t>(value);
    i = j;
  }
  if (count == 0) return kSerialNothingToSend;
  rec.length = count;
  return nullptr;
}

const wchar_t* BuildText(const std::wstring& text, LPR_SERIAL_TRANSFER& rec) {
  if (text.size() > kMaxSerialSendBytes) return kSerialTooLong;
  if (text.empty()) return kSerialNothingToSend;
  // A character without an ANSI form would go out as another one, or cut
  // the text before it.
  if (!HasAnsiForm(text)) return kTextWithoutAnsiForm;
  // The ANSI form cut at a whole character to 255 bytes.
  char buffer[kMaxSerialSendBytes + 1];
  WideToField(buffer, sizeof(buffer), text, kMaxSerialSendBytes);
  const size_t n = strnlen(buffer, sizeof(buffer));
  if (n == 0) return kSerialNothingToSend;
  std::memcpy(rec.data, buffer, n);
  rec.length = static_cast<int32_t>(n);
  return nullptr;
}

}  // namespace

const wchar_t* BuildSerialSend(const std::wstring& text, bool hex, int port, LPR_SERIAL_TRANSFER& rec) {
  std::memset(&rec, 0, sizeof(rec));
  rec.port = port;
  const wchar_t* refusal = hex ? BuildHex(text, rec) : BuildText(text, rec);
  if (refusal) {
    std::memset(&rec, 0, sizeof(rec));
    rec.port = port;
  }
  return refusal;
}

std::wstring SerialReceivedText(const uint8_t* data, int length, bool hex) {
  if (!data || length < 1) return std::wstring();
  const size_t n = static_cast<size_t>(length) > kMaxSerialShownBytes ? kMaxSerialShownBytes : static_cast<size_t>(length);
  if (hex) {
    std::wstring out;
    out.reserve(n * 3);
    wchar_t piece[4];
    for (size_t i = 0; i < n; ++i) {
      std::swprintf(piece, 4, L"%02X ", data[i]);
      out += piece;
    }
    return out;
  }
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, n));
  const size_t textBytes = end ? static_cast<size_t>(end - data) : n;
  const std::string ansi(reinterpret_cast<const char*>(data), WholeGbkPrefix(data, textBytes));
  return AnsiToWideString(ansi.c_str());
}

int SerialPushId(int port) { return port == 1 ? NET_PUSHMSGID_RS485_DATA_2 : NET_PUSHMSGID_RS485_DATA_1; }
