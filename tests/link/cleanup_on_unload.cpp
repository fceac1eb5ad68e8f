// A DLL of a program's own that wraps the library and cleans it up when it is
// unloaded: built once calling JxLPRClient_Cleanup from its DllMain, once from
// the destructor of a global object (which the runtime calls from DllMain as
// well). Either way the call runs while the system's loader lock is held, so
// it must not wait for a thread to start or to end.
#include <windows.h>

#include "JxLPRSDK.h"

#ifdef CLEANUP_IN_DESTRUCTOR
namespace {

struct CleansUpAtUnload {
    ~CleansUpAtUnload() { JxLPRClient_Cleanup(); }
};
CleansUpAtUnload g_cleansUp;

} // namespace
#else
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // Unloaded by FreeLibrary (not at the end of the process).
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        JxLPRClient_Cleanup();
    return TRUE;
}
#endif
