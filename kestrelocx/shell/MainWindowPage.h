// What the main window hands every page it shows: itself (for the pages
// that notify it) and a copy of the device record, written right before the
// page is shown.
#pragma once

#include <windows.h>

#include "DeviceInfo.h"

class CMainWindowPage {
 public:
  virtual ~CMainWindowPage() = default;
  void SetMainWindow(HWND mainWnd) { m_hMainWnd = mainWnd; }
  HWND MainWindow() const { return m_hMainWnd; }
  void SetDeviceInfo(const CURRENT_DEVICE_INFO& info) { m_DeviceInfo = info; }
  const CURRENT_DEVICE_INFO& DeviceInfo() const { return m_DeviceInfo; }

 protected:
  HWND m_hMainWnd = nullptr;
  CURRENT_DEVICE_INFO m_DeviceInfo{};
};
