// Private window messages between the control's pages and its main window,
// with their codes (the first parameter).
#pragma once

#include <windows.h>

// Pages -> main window. lParam per code.
#define WM_MAINWND_NOTIFY (WM_USER + 110)
enum MainWndNotify {
  MAINWND_CONNECT_DEVICE = 2,     // heap LPR_DEVICE_NET_INFO
  MAINWND_CONNECTED = 3,          // the connection handle
  MAINWND_CONNECT_FAILED = 4,
  MAINWND_CONNECTION_LOST = 5,
  MAINWND_DISCONNECT_OK = 6,
  MAINWND_DISCONNECT_FAILED = 7,
  MAINWND_SHOW_LIVE = 8,
  MAINWND_STATUS_TEXT = 24,       // wide text, sent (valid during the call)
  MAINWND_RELOGIN = 26,
  MAINWND_DEVICE_RESTART = 27,
};

// Main window -> device search dialog.
#define WM_CNTDEVICE_NOTIFY (WM_USER + 111)
enum CntDeviceNotify {
  CNTDEVICE_DEVICE_FOUND = 1,     // FOUND_DEVICE_ITEM
  CNTDEVICE_CLOSE = 3,
  CNTDEVICE_CONNECT_FAILED = 4,
  CNTDEVICE_CONNECTED = 5,        // the camera of the dialog's connect answered
};

// Main window -> live page.
#define WM_LIVE_COMMAND (WM_USER + 112)
enum LiveCommand {
  LIVE_OPEN = 2,   // the connect request
  LIVE_CLOSE = 5,
  LIVE_SHOW = 8,   // CURRENT_DEVICE_INFO*
};

// Main window -> configuration tab host.
#define WM_BASECFG_PAGE (WM_USER + 114)
enum BaseCfgPage { BASECFG_SHOW = 11, BASECFG_HIDE = 12 };

// Configuration tab host -> video and time tabs.
#define WM_VIDEOCFG_PAGE (WM_USER + 115)
enum VideoCfgPage { VIDEOCFG_SHOW = 13, VIDEOCFG_HIDE = 14 };
#define WM_TIMECFG_PAGE (WM_USER + 116)
enum TimeCfgPage { TIMECFG_SHOW = 15, TIMECFG_HIDE = 16 };

// Main window -> recognition page and maintenance page.
#define WM_INSIGHT_PAGE (WM_USER + 117)
enum InsightPage { INSIGHT_SHOW = 19, INSIGHT_HIDE = 20 };
#define WM_MAINTAIN_PAGE (WM_USER + 118)
enum MaintainPage { MAINTAIN_SHOW = 21, MAINTAIN_HIDE = 20 };

// CReportCtrl -> its parent.
#define WM_REPORTCTRL_CLICKED (WM_APP + 10000)  // wParam row, lParam mouse message
#define WM_REPORTCTRL_SORTED (WM_APP + 10001)   // wParam column, lParam 1 ascending / 0 descending
#define WM_REPORTCTRL_EDITED (WM_APP + 10002)   // wParam row, lParam column

static_assert(WM_MAINWND_NOTIFY == 0x46E, "WM_MAINWND_NOTIFY");
static_assert(WM_BASECFG_PAGE == 0x472 && WM_VIDEOCFG_PAGE == 0x473 && WM_TIMECFG_PAGE == 0x474, "page messages");
static_assert(WM_REPORTCTRL_CLICKED == 0xA710, "WM_REPORTCTRL_CLICKED");
