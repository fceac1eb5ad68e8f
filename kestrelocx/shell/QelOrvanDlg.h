// The control's main window: the navigation bar, one page at a time, the
// status bar, the record of the connected camera, the notification bus
// WM_MAINWND_NOTIFY and the firmware check after each connection.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "DeviceInfo.h"
#include "DlgCntDevice.h"
#include "config/DlgBaseCfg.h"
#include "config/DlgInsight.h"
#include "config/DlgMaintain.h"
#include "io/DlgBaseSubInOutput.h"
#include "live/DlgLive.h"
#include "win32ui/ColorButton.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"

class CKestrelCtrl;

// ---------------------------------------------------------------- rules

// What the firmware check decided for one camera.
struct FirmwareVerdict {
  std::string modelName;  // the model name of CURRENT_DEVICE_INFO
  bool tooOld = false;
  wchar_t letter = L'A';  // the letter the notice shows: 'A', 'B' or 'S'
  int number = 0;         // the version number judged (and shown)
};

// The model name for the camera's model text (at most `size` bytes, not
// necessarily terminated): "R9040" and "KP330" give "R9040", "R9040D" and
// "KP3308" give "R9040D", "R9040A", "R9040MD" and "R9060D" stay, anything
// else is "R9040".
std::string NormalizeModelName(const char* model, size_t size);
// The decimal number that follows the first `marker` (".A", ".S", ".B") of
// a version text, blanks and a sign allowed before it; 0 without digits.
// Without the marker, the number at the start of the text after its first
// character.
int VersionNumberAfter(const std::wstring& version, const wchar_t* marker);
// Judges the camera's model text and software version text (fields of
// LPR_DEVICE_INFO, read up to their size).
FirmwareVerdict CheckFirmware(const char* model, size_t modelSize, const char* version, size_t versionSize);
// The notice for a camera whose firmware is too old.
std::wstring FirmwareNotice(wchar_t letter, int number);
// The status line: "提示：" and the text, padded with blanks to 130
// characters for texts under 16 characters, else to 100.
std::wstring StatusLineText(const std::wstring& text);
// The frame rate the label shows for `model` and the measured rate; the
// R9040A, R9060D and R9040MD show 24 or 25 by the tick counter, which
// advances on each call for them.
int ShownFrameRate(const char* model, int realRate, uint64_t& tick);

// ---------------------------------------------------------------- window

class CQelOrvanDlg : public ui::Dialog {
 public:
  CQelOrvanDlg();
  ~CQelOrvanDlg() override;

  // The control that contains the window: it is told when the connection
  // has been stopped (it forgets its own copy of the handle).
  void SetOwner(CKestrelCtrl* owner) { m_pOwner = owner; }
  // Hands over an open connection. `hostControl` is the control in
  // host-login mode (OCXEvent is fired through it), null in own-login mode.
  void SetConnection(int handle, const std::wstring& address, CKestrelCtrl* hostControl);
  // The control after its own login page succeeded: ReLogin and
  // CloseWebNow are fired through it.
  void SetOwnLoginControl(CKestrelCtrl* control) { m_pOwnLogin = control; }
  // The user name of this session's login; the pages get it with the
  // device record. Kept for the whole session (a change of camera logs in
  // with the same user).
  void SetLoginUser(const std::wstring& user);
  const std::wstring& LoginUser() const { return m_strLoginUser; }

  // Stops the connection once and forgets it everywhere it is kept (this
  // window, the device record, the live page, the control) and stops the
  // timers that use it. True when a connection was stopped. The live page's
  // handle is the one that is stopped: it holds the open connection.
  bool StopConnection();
  // Ends the connection held, then opens a connection with video to the
  // address of a connect request (an LPR_DEVICE_NET_INFO) with the
  // credentials of the last login and takes it over; the search dialog
  // hears of a failure.
  void ConnectTo(const unsigned char* request);

  int Handle() const { return m_nHandle; }
  bool IsConnected() const { return m_nConnected != 0; }
  const CURRENT_DEVICE_INFO& DeviceInfo() const { return m_DeviceInfo; }
  CDlgLive& LivePage() { return m_dlgLive; }
  CDlgBaseCfg& ConfigHost() { return m_dlgBaseCfg; }
  CDlgInsight& InsightPage() { return m_dlgInsight; }
  CDlgMaintain& MaintainPage() { return m_dlgMaintain; }
  CDlgBaseSubInOutput& InOutHost() { return m_dlgInOutput; }
  ui::Window* CurrentPage() const { return m_pCurrentPage; }
  DlgCntDevice& SearchDialog() { return m_dlgCntDevice; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;
  void OnMove(int x, int y) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnClose() override;
  void OnDestroy() override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;

 private:
  // The navigation bar: bitmap 206 stretched over its client area.
  class NavBar : public ui::Window {
   public:
    HBITMAP m_hBitmap = nullptr;  // not owned

   protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  };

  enum class Page { Live, Config, Insight, Maintain, InOut };

  void LayoutControls();
  void OnNotify(WPARAM code, LPARAM lp);
  // Whether a connection report's handle is the connection the window holds.
  bool IsHeldConnection(int handle) const;
  void PostHideCodes();
  void Navigate(Page page);
  void ShowOnly(ui::Window& page);
  // Forgets what the record knows of the camera (handle, model); the connect
  // request stays.
  void ForgetCamera();
  // A new connection: every page forgets the camera it read before.
  void ResetPagesForNewConnection();
  template <class PageT>
  void ShowWithRecord(PageT& page, UINT message, WPARAM showCode, bool redrawFirst);
  void SetNavigationIcons(int pressedId);
  void LayoutPages();
  void PaintTopStrip();
  void CheckFirmware();
  void UpdateFrameRate();
  void SetStateLabel(const wchar_t* text);
  void StyleLabel(ui::ColorButton& label);
  void SetUpPictureRoot();
  void EndSessionForRelogin(const std::wstring& address);
  void EndSessionForRestart();

  CDlgLive m_dlgLive;                  // the live page (template 104)
  CDlgBaseCfg m_dlgBaseCfg;            // the configuration tab host (template 107)
  CDlgInsight m_dlgInsight;            // the recognition page (template 118)
  CDlgMaintain m_dlgMaintain;          // the maintenance page (template 120)
  CDlgBaseSubInOutput m_dlgInOutput;   // the input/output tab host (template 116)
  ui::Window* m_pCurrentPage = nullptr;
  DlgCntDevice m_dlgCntDevice;         // the device search dialog (template 106, modal)

  CURRENT_DEVICE_INFO m_DeviceInfo{};
  int m_nConnected = 0;
  int m_nHandle = 0;
  // A lost connection the live page was told to reopen: its report of the
  // reopen is not the camera's answer.
  int m_nReopenReport = 0;
  CKestrelCtrl* m_pOwner = nullptr;
  CKestrelCtrl* m_pHostLogin = nullptr;
  CKestrelCtrl* m_pOwnLogin = nullptr;
  std::wstring m_strInstallFolder;
  std::wstring m_strLoginUser;
  uint64_t m_nFrameTick = 0;

  ui::Brush m_brushBk;
  ui::Bitmap m_bmpNavBar;
  NavBar m_navBar;
  ui::ColorButton m_btnLive, m_btnConfig, m_btnInsight, m_btnMaintain, m_btnInOut;
  ui::ColorButton m_btnClose, m_btnMinimize, m_btnLogout;
  ui::ColorButton m_lblAddress, m_lblState, m_lblFrameRate, m_lblStatus;
};
