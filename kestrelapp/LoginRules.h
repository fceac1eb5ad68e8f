// The host login dialog's rules, without a window: the address part of the
// address box, the stream port, the texts of a refused login, the entries
// of a device search and the length rule of user name and password.
// Portable.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "JxLPRSDK.h"

// Between a found device's address and its type in a search entry.
extern const wchar_t kSearchEntrySeparator[];

// The address of an address box text: the part before the first "---"
// found after the first character, else the whole text.
std::wstring LoginAddressPart(const std::wstring& boxText);

// The message refusing the address part of the address box before any
// login, or null when it may be logged into: "设备IP不能为空！" for 4
// characters or fewer, "设备IP格式不正确！" for anything but a dotted
// address (IsIPv4Text).
const wchar_t* LoginAddressRefusal(const std::wstring& address);

// The stream port of the open call: LPR_RTSP_PORT_SUB when the stored
// ResolutionRatio is "D1", else LPR_RTSP_PORT_MAIN (also when none is stored).
int LoginStreamPort(bool ratioStored, const std::wstring& ratio);

// The message of an open result below 1, or null when it has none.
const wchar_t* LoginFailureText(int result);

// A user name or password of more than this many ANSI bytes is refused.
constexpr long kMaxCredentialBytes = 30;
// True when both texts fit kMaxCredentialBytes in the ANSI code page (a text
// that cannot be converted does not fit).
bool CredentialsFit(const std::wstring& user, const std::wstring& password);

// The search entry of a found device: its address, "---" and its device
// type, each taken up to its field's end.
std::string SearchEntryText(const LPR_DEVICE_NET_INFO& device);

// The entries of one device search, filled by the library's search threads
// and read by the dialog: unique texts in ascending byte order.
class FoundDeviceEntries {
 public:
  void Clear();
  void Add(const LPR_DEVICE_NET_INFO& device);
  std::vector<std::string> Sorted() const;

 private:
  mutable std::mutex m_lock;
  std::set<std::string> m_entries;
};
