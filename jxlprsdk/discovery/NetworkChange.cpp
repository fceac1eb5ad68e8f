/*
 * Sends the network-change and factory-reset requests of the exports below to the discovery group
 * on port 37020. Each export checks its input, fills or copies a LPR_DEVICE_NET_INFO record and
 * hands it with a text builder (ChangeText or ResetText) to SendFromEveryAddress. That function
 * starts one SendOnce thread per local IPv4 address, and each thread builds its own text with a
 * fresh GUID. An export returns 1 when at least one datagram went out and 0 otherwise; a change
 * whose address and gateway cfg::GatewayInAddressNetwork rejects returns
 * LPR_NETCFG_SUBNET_MISMATCH.
 */
#include "discovery/NetworkChange.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/Socket.h"
#include "platform/SysError.h"
#include "protocol/ConfigLogic.h"
#include "protocol/KeySettings.h"
#include "session/ExportGuard.h"
#include "session/SdkLog.h"

namespace jxlpr {
namespace discovery {

namespace {

// Password text used when the ini entry is missing or empty.
constexpr const char* kDefaultPassword = "8";

void LogSendError(int code, const char* thread, const char* operation)
{
    char text[96];
    std::snprintf(text, sizeof text, "ChangDeviceIp.cpp %s %s", thread, operation);
    CErrorLog::GetInstance()->WriteError(code, text);
}

// One sender: true when the request went out.
bool SendOnce(const LPR_DEVICE_NET_INFO& request, int form, RequestBuilder build, const std::string& address,
              const char* threadName)
{
    kplat::Socket socket;
    if (!socket.OpenUdp()) {
        LogSendError(kplat::LastSocketError(), threadName, "socket");
        return false;
    }
    if (!socket.SetBroadcast(true))
        return false;
    // Port 0 lets the system pick the source port, while the address fixes which local address the
    // datagram comes from.
    if (!socket.Bind(address.c_str(), 0)) {
        LogSendError(socket.LastError(), threadName, "bind");
        return false;
    }
    // Group datagrams leave through the interface of this address instead of the default one.
    socket.SetMulticastInterface(address.c_str());
    // Each sender builds its own text, so every datagram carries a different GUID.
    const std::string text = build(request, FormatGuid(NewGuid()), form);
    // A text longer than kMaxRequestLength (1023 characters) or not one well-formed document is
    // not sent and counts as a failure.
    if (text.size() > kMaxRequestLength || !IsWellFormedXml(text)) {
        CSDKLog::GetInstance()->Print("ChangDeviceIp.cpp %s: the request is not well-formed or too long\n", threadName);
        return false;
    }
    const int length = static_cast<int>(text.size());
    // A partial send counts as a failure, like an error.
    if (socket.SendTo(text.data(), length, kGroup, kPort) != length) {
        LogSendError(socket.LastError(), threadName, "sendto");
        return false;
    }
    return true;
}

std::string ChangeText(const LPR_DEVICE_NET_INFO& copy, const std::string& uuid, int form)
{
    // The form travels as an int through SendFromEveryAddress and is cast back here; the password
    // is read only on the first call of ChangeRequestPassword.
    return BuildChangeRequest(copy, static_cast<ChangeForm>(form), uuid, ChangeRequestPassword());
}

std::string ResetText(const LPR_DEVICE_NET_INFO& copy, const std::string& uuid, int)
{
    // Only the MAC goes into the reset text and the form argument is ignored; FieldText stops at
    // the first zero or after size - 1 characters.
    return BuildResetRequest(FieldText(copy.mac, sizeof copy.mac), uuid);
}

int ChangeNetwork(int site, const char* name, const LPR_DEVICE_NET_INFO* device, ChangeForm form)
{
    LogEntry(site, name);
    // A null record sends nothing and returns 0.
    if (!device) {
        LogValue(site, 0);
        return 0;
    }
    // The check runs before any thread starts, so a rejected record sends nothing.
    if (!cfg::GatewayInAddressNetwork(device->ip, device->gateway, sizeof device->ip)) {
        LogValue(site, LPR_NETCFG_SUBNET_MISMATCH);
        return LPR_NETCFG_SUBNET_MISMATCH;
    }
    SendOutcome outcome =
        SendFromEveryAddress(*device, static_cast<int>(form), &ChangeText, kplat::LocalIPv4Addresses(), "ChangDeviceIp");
    // One local address that got its datagram out is enough for success.
    const int result = outcome.sent > 0 ? 1 : 0;
    LogValue(site, result);
    return result;
}

} // namespace

std::string ChangeRequestPasswordFrom(const std::string& iniText)
{
    std::string value;
    // An entry that is present but empty also falls back to the default.
    if (FindIniValue(iniText, "Discovery", "ChangePassword", &value) && !value.empty())
        return value;
    return kDefaultPassword;
}

std::string ChangeRequestPassword()
{
    // The static is initialised once, thread-safely, on the first call, so the settings text is
    // read only then and later changes to it are not seen.
    static const std::string password = ChangeRequestPasswordFrom(LibrarySettingsText());
    return password;
}

SendOutcome SendFromEveryAddress(const LPR_DEVICE_NET_INFO& request, int form, RequestBuilder build,
                                 const std::vector<std::string>& addresses, const char* threadName)
{
    // The senders share one copy of the caller's record, which lives until
    // the last of them has ended.
    auto copy = std::make_shared<const LPR_DEVICE_NET_INFO>(request);
    auto sent = std::make_shared<std::atomic<int>>(0);
    SendOutcome outcome;
    std::vector<std::thread> senders;
    for (const std::string& address : addresses) {
        // The pause comes only between starts, so n addresses add (n - 1) × 10 ms, e.g. 30 ms for
        // four.
        if (!senders.empty())
            kplat::SleepMs(10);
        try {
            // The lambda holds copies of both shared pointers, the builder and the address, so no
            // sender reads the caller's record or vector.
            senders.emplace_back([copy, sent, form, build, address, threadName] {
                if (SendOnce(*copy, form, build, address, threadName))
                    ++*sent;
            });
        } catch (const std::system_error&) {
            // An address whose thread cannot be created is skipped and not counted in
            // outcome.addresses.
            continue;
        }
        ++outcome.addresses;
    }
    // The function returns only after every sender has ended, so sent holds the final count.
    for (std::thread& t : senders)
        t.join();
    outcome.sent = sent->load();
    return outcome;
}

} // namespace discovery
} // namespace jxlpr

using namespace jxlpr;
using namespace jxlpr::discovery;

JXLPR_EXPORT(int) JxLPRClient_UpdateNetworkParam(const LPR_DEVICE_NET_INFO* device) JXLPR_TRY
{
    // UpdateNetworkParam, ChangeNetworkParam and ChangeRobotNetworkParam send the same update
    // form; only the logged site and name differ.
    return ChangeNetwork(__LINE__, __func__, device, ChangeForm::kUpdate);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ChangeNetworkParam(const LPR_DEVICE_NET_INFO* device) JXLPR_TRY
{
    return ChangeNetwork(__LINE__, __func__, device, ChangeForm::kUpdate);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ChangeRobotNetworkParam(const LPR_DEVICE_NET_INFO* device) JXLPR_TRY
{
    return ChangeNetwork(__LINE__, __func__, device, ChangeForm::kUpdate);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ChangeNetworkParam1(const LPR_DEVICE_NET_INFO* device) JXLPR_TRY
{
    // The only export of the setdevice form, whose request has no DNS server.
    return ChangeNetwork(__LINE__, __func__, device, ChangeForm::kSetDevice);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) RestoreFactorySettings(const char* ip, const char* mac) JXLPR_TRY
{
    LogEntry(__LINE__, __func__);
    if (!ip || !mac) {
        LogValue(__LINE__, 0);
        return 0;
    }
    LPR_DEVICE_NET_INFO request;
    // Zeroing first and copying at most size - 1 bytes keeps each field zero-terminated; longer
    // input is cut.
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ip, ip, sizeof request.ip - 1);
    std::strncpy(request.mac, mac, sizeof request.mac - 1);
    // The reset skips the gateway check, and ResetText ignores the form 0.
    SendOutcome outcome = SendFromEveryAddress(request, 0, &ResetText, kplat::LocalIPv4Addresses(), "RestoreDevice");
    const int result = outcome.sent > 0 ? 1 : 0;
    LogValue(__LINE__, result);
    return result;
} JXLPR_CATCH(0)
