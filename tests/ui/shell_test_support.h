// Helpers of the control-shell tests (ui_shell): the simulated camera, the
// control hosted in-process, an install folder of the test's own, and
// pictures of windows.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "KestrelCtrl.h"
#include "control_factory.h"
#include "simcam_client.h"
#include "ui_test_support.h"
#include "win32ui/AxHost.h"

namespace uitest {

// Set by the test program's main from its arguments.
extern std::wstring g_simcamState;   // --simcam-state=<file>
extern std::wstring g_screenshotDir; // --screenshot-dir=<folder>

// Dispatches messages until `done` holds or `ms` milliseconds passed.
bool PumpUntil(const std::function<bool()>& done, int ms = kEventDeadlineMs);

// Clicks button `id` of dialog `dlg` (the command its parent gets).
void Click(HWND dlg, int id);
// Selects tab `index` of the tab control `tabId` of dialog `host` as a
// click does (the host gets TCN_SELCHANGE).
void SelectHostTab(HWND host, int tabId, int index);

// An install folder of the test's own: a fresh folder with "data" in the
// temporary folder, registered as the folder of the control (the
// InprocServer32 path of CLSID_KestrelOcx), so that GetInstallFolder and
// the settings point into it. The registration is removed again.
class ScopedInstallFolder {
 public:
  ScopedInstallFolder();
  ~ScopedInstallFolder();
  ScopedInstallFolder(const ScopedInstallFolder&) = delete;
  ScopedInstallFolder& operator=(const ScopedInstallFolder&) = delete;
  const std::wstring& path() const { return m_path; }  // ends with a backslash
  std::wstring UserIni() const { return m_path + L"data\\user.ini"; }
  std::wstring ConfigIni() const { return m_path + L"data\\Config.ini"; }
  // A key of the Orvan section of an INI file ("<absent>" when missing).
  static std::wstring Ini(const std::wstring& file, const wchar_t* key);

 private:
  std::wstring m_path;
};

// The control created by CLSID in the framework's container inside a host
// window, with its events recorded.
class HostedControl {
 public:
  HostedControl() = default;
  ~HostedControl() { Destroy(); }
  HostedControl(const HostedControl&) = delete;
  HostedControl& operator=(const HostedControl&) = delete;

  // Creates the host window and the control with `loadType`; the control
  // object is `registration`'s last one.
  HRESULT Create(ControlClassRegistration& registration, long loadType, int cx = 1120, int cy = 720);
  void Destroy();

  CKestrelCtrl* ctrl = nullptr;
  ui::com::AxHost host;
  std::vector<Event> events;
  HWND parent = nullptr;
};

// The camera of a test: its control connection and its address.
struct TestCamera {
  SimcamControl control;
  std::string address;
  // Connects to the simulated camera; false with `error`.
  bool Open(const std::string& cameraAddress, std::string& error);
  // Back to a known state: no faults, one account admin/`password`, the
  // given model and software version texts.
  bool Reset(const std::wstring& password = L"123456", const std::string& model = "R9040A",
             const std::string& software = "V2.S120");
  std::string Cmd(const std::string& command) { return control.Send(address + " " + command); }
  // Open login sessions as the camera sees them.
  int Sessions() { return control.Number(address + " SESSIONS"); }
  // Waits until the camera counts exactly `n` of `what` (SESSIONS,
  // PUSHSESSIONS, RTSPSESSIONS).
  bool WaitCount(const std::string& what, int n, int ms = kEventDeadlineMs) {
    return Cmd("WAIT " + what + " " + std::to_string(n) + " " + std::to_string(ms)) == "OK";
  }
  // Waits until exactly `n` login sessions are open.
  bool WaitSessions(int n) { return WaitCount("SESSIONS", n); }
  // Number of requests the camera received on its login port.
  int LoginRequests() { return static_cast<int>(control.SendList(address + " REQUESTS login").size()) - 1; }
  // A connection without video, as the host program opens it.
  int OpenConnection(const char* user = "admin", const char* password = "123456");
};

// The pixels of a window's client area, copied from the screen.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;  // 0x00RRGGBB, top row first
  COLORREF At(int x, int y) const;
};
Capture CaptureWindow(HWND hwnd);
// The window's client area as the screen shows it, without a repaint: what
// DirectDraw put there (video goes to the screen, not into the window's own
// surface).
Capture CaptureScreenOf(HWND hwnd);
// Writes a capture as a PNG file; false when it cannot.
bool SavePng(const Capture& capture, const std::wstring& path);
// True when the colours are within `tolerance` on every channel.
bool NearColor(COLORREF a, COLORREF b, int tolerance = 24);

}  // namespace uitest
