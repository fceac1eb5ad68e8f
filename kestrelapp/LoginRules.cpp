/*
 * Implements the login dialog's rules that need no window: cutting the address from the address
 * box text, refusing a bad address, choosing the stream port, turning a refused login into its
 * message, checking credential lengths and collecting search entries. FoundDeviceEntries is
 * written by the search callback and read by the dialog, so each of its methods holds the same
 * mutex, and its set keeps the entries unique and sorted.
 */
#include "LoginRules.h"

#include <cstring>

#include "TextHelpers.h"

const wchar_t kSearchEntrySeparator[] = L"---";

std::wstring LoginAddressPart(const std::wstring& boxText) {
  const size_t at = boxText.find(kSearchEntrySeparator, 1);
  return at == std::wstring::npos ? boxText : boxText.substr(0, at);
}

const wchar_t* LoginAddressRefusal(const std::wstring& address) {
  // The length check runs first, so an empty or short box gets the empty-address message rather
  // than the format one.
  if (address.size() <= 4) return L"设备IP不能为空！";
  // The control takes a dotted address only (it also names the camera's
  // picture folder): a host name, or any other form the resolver would
  // read, is refused here rather than after a login the control refuses.
  if (!IsIPv4Text(address)) return L"设备IP格式不正确！";
  return nullptr;
}

int LoginStreamPort(bool ratioStored, const std::wstring& ratio) {
  // For example, "1080P", or no stored ratio at all, gives the main port.
  return ratioStored && ratio == L"D1" ? LPR_RTSP_PORT_SUB : LPR_RTSP_PORT_MAIN;
}

const wchar_t* LoginFailureText(int result) {
  switch (result) {
    // Result 0 has its own message; any other result not listed here gives null.
    case 0:
      return L"网络连接失败！";
    case LPR_LOGIN_NO_USER:
      return L"用户不存在,请检查输入用户名！";
    case LPR_LOGIN_BAD_PASSWORD:
      return L"用户和密码不匹配,请检查输入密码！";
    case LPR_LOGIN_TOO_MANY:
      return L"登陆者过多,超过3个！";
    default:
      return nullptr;
  }
}

bool CredentialsFit(const std::wstring& user, const std::wstring& password) {
  for (const std::wstring* text : {&user, &password}) {
    // A negative count means the text could not be converted. A text of 30 bytes passes and one of
    // 31 bytes fails.
    const long bytes = AnsiByteLength(*text);
    if (bytes < 0 || bytes > kMaxCredentialBytes) return false;
  }
  return true;
}

namespace {

// strnlen stops at the field's size, so a field with no terminating zero is still read within its
// bounds.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

std::string SearchEntryText(const LPR_DEVICE_NET_INFO& device) {
  return FieldText(device.ip, sizeof(device.ip)) + "---" + FieldText(device.deviceType, sizeof(device.deviceType));
}

void FoundDeviceEntries::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_entries.clear();
}

void FoundDeviceEntries::Add(const LPR_DEVICE_NET_INFO& device) {
  // The text is built before the lock is taken, so the lock covers only the insert; the set drops
  // a duplicate.
  std::string entry = SearchEntryText(device);
  std::lock_guard<std::mutex> lock(m_lock);
  m_entries.insert(std::move(entry));
}

std::vector<std::string> FoundDeviceEntries::Sorted() const {
  std::lock_guard<std::mutex> lock(m_lock);
  // The entries are copied under the lock, so the caller gets a snapshot even while search threads
  // are still adding.
  return std::vector<std::string>(m_entries.begin(), m_entries.end());
}
