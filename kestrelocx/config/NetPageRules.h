// The rules of the network page and the 4G page that need no window: what
// the controls' values become in the camera's records, and which input is
// refused before anything is sent.
#pragma once

#include <string>

#include "JxLPRSDK.h"

// ---------------------------------------------------------------- network page

// The port range the camera accepts; any other value would be cut to 16 bits.
constexpr int kPortMin = 1;
constexpr int kPortMax = 65535;
inline bool IsPortInRange(int port) { return port >= kPortMin && port <= kPortMax; }

// The network page's controls.
struct NetPageInput {
  int dhcp = 0;  // the DHCP list's selection: 0 "禁用", 1 "启用"
  std::wstring ip, mask, gateway, dns;
  int port = 0;
};

// The record a save sends: zeroed, the four address texts (at most 15
// characters each) in their 16-byte fields, the port (checked by the
// caller) as 16 bits. A DHCP selection other than 0 or 1 (none) counts as 0.
LPR_NET_CONFIG BuildNetConfig(const NetPageInput& input);
// The record equals the one last read in every field the page sets: the
// four texts (up to their terminators, at most 16 bytes), the port and the
// DHCP choice.
bool SameNetSettings(const LPR_NET_CONFIG& a, const LPR_NET_CONFIG& b);
// The address to log in to after a successful change: the address field,
// or, with DHCP on (the camera takes whatever address its server gives,
// so the field says nothing about it), `currentAddress`, the address of the
// running connection.
std::wstring ReloginAddress(const NetPageInput& input, const std::wstring& currentAddress);

// ---------------------------------------------------------------- 4G page

struct ModemPageInput {
  bool start = false;          // 227 "启动4G连接"
  bool useDefaultLogin = false;  // 225 "使用默认用户名和密码"
  bool defaultAsyncmap = false;  // 226
  bool autoConnect = false;      // 228
  std::wstring type, user, password;
};

enum class ModemInputError { None, UserTooLong, PasswordTooLong };

// The longest user name and password the 4G page accepts.
constexpr size_t kModemCredentialChars = 15;

// Checks the input and builds the record a save sends (zeroed first; state
// and address stay zero). With the default login the credentials are not
// checked: a text that does not fit leaves its field empty.
ModemInputError BuildModemMsg(const ModemPageInput& input, LPR_4G_MSG& out);
// The state text of the 4G page: "连接成功" for state 1, else "未连接".
const wchar_t* ModemStateText(int connected);
