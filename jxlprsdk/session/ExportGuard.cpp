#include "session/ExportGuard.h"

#include <exception>

#include "session/SdkLog.h"

namespace jxlpr {

namespace detail {

std::atomic<ExportEntryHook> g_exportEntryHook{nullptr};

void ExportFailed(const char* name) noexcept
{
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            CSDKLog::GetInstance()->Print("%s: exception \"%s\", the call failed\n", name, e.what());
        } catch (...) {
            CSDKLog::GetInstance()->Print("%s: exception of an unknown kind, the call failed\n", name);
        }
    } catch (...) {
        // The log itself failed: the failure value is all that is left.
    }
}

} // namespace detail

void SetExportEntryHook(ExportEntryHook hook) { detail::g_exportEntryHook.store(hook, std::memory_order_release); }

} // namespace jxlpr
