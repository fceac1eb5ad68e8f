#include "platform/WindowWalk.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kplat {

WindowSearch FindCallersWindow(const WindowListSteps& steps, int walks)
{
    for (int walk = 0; walk < walks; ++walk) {
        void* last = nullptr;
        for (void* window = steps.next(nullptr); window; window = steps.next(window)) {
            if (steps.ownedByCaller(window))
                return WindowSearch::kFound;
            last = window;
        }
        // The end of the list, or a step from a window destroyed meanwhile:
        // only the window it stood on tells them apart.
        if (!last || steps.exists(last))
            return WindowSearch::kNotFound;
    }
    return WindowSearch::kIncomplete;
}

#ifdef _WIN32
namespace {

BOOL CALLBACK NoteWindow(HWND, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

} // namespace

WindowListSteps MessageOnlyWindows()
{
    WindowListSteps steps;
    steps.next = [](void* after) -> void* {
        return FindWindowExW(HWND_MESSAGE, static_cast<HWND>(after), nullptr, nullptr);
    };
    steps.exists = [](void* window) { return IsWindow(static_cast<HWND>(window)) != FALSE; };
    steps.ownedByCaller = [](void* window) {
        return GetWindowThreadProcessId(static_cast<HWND>(window), nullptr) == GetCurrentThreadId();
    };
    return steps;
}

bool CallingThreadOwnsAWindow(const WindowListSteps& messageOnly)
{
    if (!IsGUIThread(FALSE))
        return false;
    // The thread's top-level windows are listed at once, whatever other
    // threads do meanwhile.
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), &NoteWindow, reinterpret_cast<LPARAM>(&found));
    return found || FindCallersWindow(messageOnly, kWindowWalks) != WindowSearch::kNotFound;
}
#else
WindowListSteps MessageOnlyWindows()
{
    WindowListSteps steps;
    steps.next = [](void*) -> void* { return nullptr; };
    steps.exists = [](void*) { return false; };
    steps.ownedByCaller = [](void*) { return false; };
    return steps;
}

bool CallingThreadOwnsAWindow(const WindowListSteps&) { return false; }
#endif

} // namespace kplat
