// Stand-ins for the pages of the main window that other parts of the
// control provide: the configuration tab host, the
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
