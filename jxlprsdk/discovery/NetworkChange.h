// Network change and factory reset of a found device by multicast.
#pragma once

#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "discovery/DiscoveryText.h"

namespace jxlpr {
namespace discovery {

// The text of the change request's Password element: the entry
// ChangePassword of section [Discovery] of JxLPRSDK.ini (blanks around it
// dropped), "8" when the entry is missing or empty.
std::string ChangeRequestPassword();
std::string ChangeRequestPasswordFrom(const std::string& iniText);

// How many local addresses sent a request.
struct SendOutcome {
    int addresses = 0;  // senders started
    int sent = 0;       // datagrams that went out
};

// The request (its text built per sender with a new GUID by build) sent once
// to the group from each local IPv4 address, one sender thread per address
// started 10 ms apart; returns when every sender has ended.
using RequestBuilder = std::string (*)(const LPR_DEVICE_NET_INFO& copy, const std::string& uuid, int form);
SendOutcome SendFromEveryAddress(const LPR_DEVICE_NET_INFO& request, int form, RequestBuilder build,
                                 const std::vector<std::string>& addresses, const char* threadName);

} // namespace discovery
} // namespace jxlpr
