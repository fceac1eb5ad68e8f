// The connected device as every page of the control sees it. The main
// window owns the live copy and copies it, whole, into the page hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "JxLPRSDK.h"

// Size of LPR_DEVICE_NET_INFO, the found-device record of the discovery
// exports.
constexpr size_t kDeviceNetInfoSize = 304;
// The longest login user name a session keeps (the login dialogs read at
// most 49 characters of the stored name).
constexpr size_t kLoginUserChars = 50;

struct CURRENT_DEVICE_INFO {
  int32_t handle;     // the connection handle; 0 while no camera is connected
  int32_t reserved;   // never written
  // The connect request of MAINWND_CONNECT_DEVICE (an LPR_DEVICE_NET_INFO);
  // only its address text is meaningful.
  unsigned char request[kDeviceNetInfoSize];
  int32_t modelNumber;  // 9040 once the firmware check ran
  char modelName[64];   // "R9040", "R9040D", "R9040A", "R9040MD" or "R9060D"
  // The user name this session logged in with (its own login, kept in
  // memory): what the pages' rights follow. Another program's login, which
  // rewrites the shared settings, does not change it.
  wchar_t loginUser[kLoginUserChars + 1];
};

// A connect request that travels to the main window with
// MAINWND_CONNECT_DEVICE: the sender allocates it with this function and
// fills it, the main window releases it.
inline LPR_DEVICE_NET_INFO* NewConnectRequest() {
  return static_cast<LPR_DEVICE_NET_INFO*>(std::calloc(1, kDeviceNetInfoSize));
}
inline void FreeConnectRequest(LPR_DEVICE_NET_INFO* request) { std::free(request); }
