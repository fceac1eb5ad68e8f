/*
 * Builds the camera's network and 4G records from the page's values, and compares a built network
 * record with the one last read. A save can then tell whether anything changed and which address
 * to log in to afterwards. Records are zeroed before they are filled, and the comparison reads
 * each text only up to its terminator.
 */
#include "NetPageRules.h"

#include <cstring>

#include "TextHelpers.h"

LPR_NET_CONFIG BuildNetConfig(const NetPageInput& input) {
  LPR_NET_CONFIG rec;
  // The zero fill makes every byte left unwritten after each text zero.
  std::memset(&rec, 0, sizeof(rec));
  rec.dhcp = input.dhcp == 1 ? 1 : 0;
  WideToField(rec.ip, input.ip, 15);
  WideToField(rec.mask, input.mask, 15);
  WideToField(rec.gateway, input.gateway, 15);
  WideToField(rec.dns, input.dns, 15);
  // The cast keeps the low 16 bits, so 70000 would become 4464; this is why the caller checks the
  // range first.
  rec.port = static_cast<uint16_t>(input.port);
  return rec;
}

namespace {

// The texts of two 16-byte fields are equal: what follows a terminator is
// no part of the text (a camera may leave anything there).
bool SameText(const char (&a)[16], const char (&b)[16]) { return std::strncmp(a, b, sizeof(a)) == 0; }

}  // namespace

bool SameNetSettings(const LPR_NET_CONFIG& a, const LPR_NET_CONFIG& b) {
  return a.dhcp == b.dhcp && a.port == b.port && SameText(a.ip, b.ip) && SameText(a.mask, b.mask) &&
         SameText(a.gateway, b.gateway) && SameText(a.dns, b.dns);
}

std::wstring ReloginAddress(const NetPageInput& input, const std::wstring& currentAddress) {
  return input.dhcp == 1 ? currentAddress : input.ip;
}

ModemInputError BuildModemMsg(const ModemPageInput& input, LPR_4G_MSG& out) {
  std::memset(&out, 0, sizeof(out));
  if (!input.useDefaultLogin) {
    // Sizes count wide characters, not ANSI bytes; on a refusal, out stays all zero from the
    // memset.
    if (input.user.size() > kModemCredentialChars) return ModemInputError::UserTooLong;
    if (input.password.size() > kModemCredentialChars) return ModemInputError::PasswordTooLong;
  }
  out.start = input.start ? 1 : 0;
  out.useDefaultLogin = input.useDefaultLogin ? 1 : 0;
  WideToField(out.user, input.user, kModemCredentialChars);
  WideToField(out.password, input.password, kModemCredentialChars);
  out.autoConnect = input.autoConnect ? 1 : 0;
  out.defaultAsyncmap = input.defaultAsyncmap ? 1 : 0;
  WideToField(out.type, input.type, 30);
  return ModemInputError::None;
}

// Any state other than 1, such as 0 or 2, shows as not connected.
const wchar_t* ModemStateText(int connected) { return connected == 1 ? L"连接成功" : L"未连接"; }
