// The frame around the body of every exported function: no C++ exception
// leaves the library's C interface. The callers are C and stdcall programs
// that cannot catch one; an exception passing through them would end the
// process. Each export's body is a function-try-block:
//
//   JXLPR_EXPORT(int) JxLPRClient_Something(LPR_HANDLE handle) JXLPR_TRY
//   {
//       ...
//   } JXLPR_CATCH(0)
//
// An exception of any kind thrown by the body (an allocation that failed, a
// length the container cannot hold, a thread that could not start) is
// written to the library log with the export's name and the exception's
// text, and the export returns the failure value given to JXLPR_CATCH (the
// value it returns when its work fails; nothing for an export without a
// result: JXLPR_CATCH()).
#pragma once

#include <atomic>

namespace jxlpr {

// For tests: a function called with the export's name on entry to every
// export, inside the frame, before the export's own work. Throwing from it
// behaves as an exception thrown by the export's body. Null (the default)
// calls nothing.
using ExportEntryHook = void (*)(const char* exportName);
void SetExportEntryHook(ExportEntryHook hook);

namespace detail {

extern std::atomic<ExportEntryHook> g_exportEntryHook;

inline void ExportEntered(const char* name)
{
    if (ExportEntryHook hook = g_exportEntryHook.load(std::memory_order_acquire))
        hook(name);
}

// Writes the exception being handled to the log; only to be called in a
// handler. Never throws.
void ExportFailed(const char* name) noexcept;

} // namespace detail
} // namespace jxlpr

#define JXLPR_TRY \
    try {         \
        ::jxlpr::detail::ExportEntered(__func__);

#define JXLPR_CATCH(...)                        \
    }                                           \
    catch (...)                                 \
    {                                           \
        ::jxlpr::detail::ExportFailed(__func__); \
        return __VA_ARGS__;                     \
    }
