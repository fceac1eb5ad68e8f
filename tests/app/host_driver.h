// Drives a running KestrelAPP.exe from another process of the same Wine
// session: finds its windows, fills and submits its login dialog, presses
// the control's buttons and takes pictures of its windows. Used by the host
// test and by the demo.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace hostdrv {

// A started KestrelAPP.exe (or one found running).
struct HostProcess {
  HANDLE process = nullptr;
  DWORD pid = 0;
  ~HostProcess() { Close(); }
  void Close() {
    if (process) ::CloseHandle(process);
    process = nullptr;
    pid = 0;
  }
  // Exit code once it ended within `ms`; STILL_ACTIVE when it did not.
  DWORD WaitExit(DWORD ms) const;
};

// Starts `exe` with no arguments.
bool Start(const std::wstring& exe, HostProcess& out);

// The first visible top-level window that `accept` takes, of process `pid`
// (any process but `notPid` when `pid` is 0), within `ms`.
HWND WaitTopWindow(DWORD pid, const std::function<bool(HWND)>& accept, DWORD ms, DWORD notPid = 0);
// The host's login dialog: it holds the address box and OK.
bool IsLoginDialog(HWND hwnd);
// The host's main dialog after the login: the control's log-out button in it is visible.
bool IsMainDialog(HWND hwnd);
// A visible descendant of `root` with control id `id`.
HWND FindDescendant(HWND root, int id);

// Fills the login dialog and presses OK.
void SubmitLogin(HWND login, const std::wstring& address, const std::wstring& user, const std::wstring& password,
                 bool remember = false);
// Presses a button by id: the command its parent gets.
void PressButton(HWND button);

// A message box (dialog class, caption `caption`) of process `pid`, within `ms`.
HWND WaitMessageBox(DWORD pid, const std::wstring& caption, DWORD ms);
// The message text of a message box.
std::wstring MessageBoxText(HWND box);

// Writes the client area of `hwnd`, as the screen shows it, as a PNG file.
bool SaveWindowPng(HWND hwnd, const std::wstring& path);

// Distinct colours (up to 64) in the client area of `hwnd` as the screen
// shows it: a flat or text-only window has a few, a video frame many.
int ScreenColours(HWND hwnd);
// The colour on the screen at (x, y) of the window's client area; CLR_INVALID
// when it cannot be read.
COLORREF ScreenPixel(HWND hwnd, int x, int y);
// Waits until the live page's video window inside `main` shows a picture on
// the screen (not its own painting): true within `ms`.
bool WaitVideo(HWND main, DWORD ms);
// Waits until the live page's result list inside `main` has a row: true within `ms`.
bool WaitResultRow(HWND main, DWORD ms);

}  // namespace hostdrv
