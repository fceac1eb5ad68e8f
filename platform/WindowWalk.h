// Whether the calling thread owns a window that another thread could send a
// message to, read from lists of windows that other threads and programs
// change while they are read.
//
// Windows offers no call that lists a thread's message-only windows: they
// are found by walking all message-only windows of the desktop one step at a
// time, each step asking for the window after the last one seen. When that
// window is destroyed meanwhile, the step finds nothing, exactly as at the
// end of the list, and the windows after it (the caller's among them) go
// unseen. A walk that ends on a window no longer there is therefore started
// again; when no walk reaches the end, the caller is taken to own a window:
// mistaking a thread with a window for one without lets a stop dead-lock,
// the reverse only costs a thread.
#pragma once

#include <functional>

namespace kplat {

// The steps of one walk over a list of windows (a window is an opaque
// non-null pointer, an HWND on Windows).
struct WindowListSteps {
    // The window after `after` (the first one for null); null at the end of
    // the list and also when `after` is no longer a window.
    std::function<void*(void* after)> next;
    // Whether `window` is still a window.
    std::function<bool(void* window)> exists;
    // Whether the calling thread owns `window`.
    std::function<bool(void* window)> ownedByCaller;
};

enum class WindowSearch {
    kFound,      // a window of the calling thread is in the list
    kNotFound,   // a walk reached the end without one
    kIncomplete, // every walk lost its place: it cannot be told
};

// Walks the list for a window of the calling thread, at most `walks` times:
// a walk that ends on a window that is no longer there starts again from the
// first window.
WindowSearch FindCallersWindow(const WindowListSteps& steps, int walks);

// How many walks the judgement below makes at most before it takes the
// caller to own a window.
constexpr int kWindowWalks = 16;

// The steps over the desktop's message-only windows (FindWindowExW under
// HWND_MESSAGE); steps that find nothing elsewhere.
WindowListSteps MessageOnlyWindows();

// Whether the calling thread owns a window another thread could send a
// message to: one of its top-level windows (hidden ones too) or one of the
// message-only windows that `messageOnly` walks (a child it made in another
// thread's window is not looked for). Also true when the walk could not be
// completed. A thread that has never used the window functions has no
// message queue and owns nothing, which is told without making one; false
// on systems without windows.
bool CallingThreadOwnsAWindow(const WindowListSteps& messageOnly = MessageOnlyWindows());

} // namespace kplat
