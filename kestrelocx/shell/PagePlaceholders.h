// Stand-ins for the pages of the main window that other parts of the
// control provide: the live page, the configuration tab host, the
// recognition page, the maintenance page and the input/output tab host.
// Until a page exists, the main window creates one of these empty windows
// in its place; each page replaces its stand-in when it is built.
#pragma once

#include <windows.h>

#include <string>

#include "DeviceInfo.h"
#include "MainWindowPage.h"
#include "win32ui/Gdi.h"
#include "win32ui/Window.h"

// An empty page: the page background, the main window it reports to and
// the device record the main window copies into it. The page messages the
// main window posts (show and hide codes) reach it and are ignored.
class CPagePlaceholder : public ui::Window, public CMainWindowPage {
 public:
  CPagePlaceholder();
  // A hidden child of `parent` at `rc`.
  bool Create(HWND parent, const RECT& rc);

 protected:
  BOOL OnEraseBkgnd(HDC dc) override;

 private:
  ui::Brush m_brushBk;
};

// The live page's part in a session, without video: it holds the
// connection handle and the address the main window gives it, reports the
// connection to the main window when its video would be opened, and closes
// the connection on LIVE_CLOSE.
class CLivePagePlaceholder : public CPagePlaceholder {
 public:
  // The no-plate picture was shown (set by the live page; while it is set,
  // moving the control repaints it through timer 10).
  bool m_bNoPlateShown = false;

  void SetConnection(int handle, const std::wstring& address);
  int Handle() const { return m_nHandle; }
  const std::wstring& Address() const { return m_strAddress; }
  // Forgets the handle (its connection was stopped elsewhere) and stops the
  // page's timers.
  void ForgetHandle();

  // Posts MAINWND_CONNECTED with the handle to the main window, or
  // MAINWND_CONNECT_FAILED without a positive handle.
  void OpenVideo();
  // The firmware version number and model name of a passed firmware check.
  void UpdateModelControls(int version, const char* modelName);
  int FirmwareVersion() const { return m_nFirmwareVersion; }
  const std::string& ModelName() const { return m_strModelName; }

  // Timer 10 with 100 ms: repaints the no-plate picture.
  void StartNoPlateTimer();

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;

 private:
  void CloseConnection();

  int m_nHandle = 0;
  std::wstring m_strAddress;
  int m_nFirmwareVersion = 0;
  std::string m_strModelName;
};
