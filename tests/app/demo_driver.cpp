// The demo's hands on a display without a person: waits for the login
// dialog of KestrelAPP.exe, takes its picture, logs in, waits for the main
// window and takes its picture once the video shows and a result row came
// (at most --settle-ms for the row).
//
//   app_driver --address A --user U --password P --login-png FILE --main-png FILE
//              [--settle-ms N] [--timeout-ms N]
//
// Prints "login-dialog <ms>", "main-window <ms>" and "first-video <ms>"
// (milliseconds since the driver started) and exits 0, or prints what it missed and exits 1.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host_driver.h"

int wmain(int argc, wchar_t** argv) {
  std::wstring address = L"127.0.230.2", user = L"admin", password = L"admin", loginPng, mainPng;
  DWORD settleMs = 8000, timeoutMs = 120000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring key = argv[i], value = argv[i + 1];
    if (key == L"--address") address = value;
    else if (key == L"--user") user = value;
    else if (key == L"--password") password = value;
    else if (key == L"--login-png") loginPng = value;
    else if (key == L"--main-png") mainPng = value;
    else if (key == L"--settle-ms") settleMs = static_cast<DWORD>(_wtoi(value.c_str()));
    else if (key == L"--timeout-ms") timeoutMs = static_cast<DWORD>(_wtoi(value.c_str()));
  }
  const DWORD start = ::GetTickCount();
  HWND login = hostdrv::WaitTopWindow(0, hostdrv::IsLoginDialog, timeoutMs, ::GetCurrentProcessId());
  if (!login) {
    printf("no login dialog\n");
    return 1;
  }
  printf("login-dialog %lu\n", ::GetTickCount() - start);
  fflush(stdout);
  ::Sleep(500);  // painted
  if (!loginPng.empty() && !hostdrv::SaveWindowPng(login, loginPng)) printf("login picture not written\n");
  DWORD pid = 0;
  ::GetWindowThreadProcessId(login, &pid);
  hostdrv::SubmitLogin(login, address, user, password);
  HWND main = hostdrv::WaitTopWindow(pid, hostdrv::IsMainDialog, timeoutMs);
  if (!main) {
    HWND box = hostdrv::WaitMessageBox(pid, L"提示", 100);
    printf("no main window%s\n", box ? " (the login was refused)" : "");
    return 1;
  }
  printf("main-window %lu\n", ::GetTickCount() - start);
  fflush(stdout);
  // The picture shows the video and a result row (the camera pushes one
  // every few seconds); whatever is missing after the wait is said.
  if (hostdrv::WaitVideo(main, timeoutMs))
    printf("first-video %lu\n", ::GetTickCount() - start);
  else
    printf("no video on the screen\n");
  if (!hostdrv::WaitResultRow(main, settleMs)) printf("no result row\n");
  fflush(stdout);
  ::Sleep(500);  // the row's pictures painted
  if (!mainPng.empty() && !hostdrv::SaveWindowPng(main, mainPng)) printf("main picture not written\n");
  return 0;
}
