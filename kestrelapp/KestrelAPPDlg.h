// The host program's main dialog: shows the control KestrelOcx over its
// whole client area, hands it the connection of the login dialog, forwards
// its own moves, and ends or restarts the program on the control's events.
#pragma once

#include <windows.h>

#include <string>

#include "win32ui/AxHost.h"
#include "win32ui/Dialog.h"
#include "win32ui/Gdi.h"
#include "win32ui/Hooks.h"

// The hosted control, called through its dispatch interface.
class CQelkestrelctrl1 {
 public:
  // Creates the control in `parent` at `rc` in host-login mode.
  HRESULT Create(HWND parent, const RECT& rc);
  void Destroy() { m_host.Destroy(); }
  bool Exists() const { return m_host.Dispatch() != nullptr; }
  HWND ControlWindow() const { return m_host.ControlWindow(); }
  HRESULT SetLoadInfo(long handle, const std::wstring& address);
  HRESULT MoveWindow(long x, long y);
  HRESULT Move(const RECT& rc) { return m_host.Move(rc); }
  bool TranslateAccelerator(MSG* msg) { return m_host.TranslateAccelerator(msg); }
  void SetEventHandler(ui::com::AxHost::EventHandler handler) { m_host.SetEventHandler(std::move(handler)); }

 private:
  ui::com::AxHost m_host;
};

class CKestrelAPPDlg : public ui::Dialog {
 public:
  // Results of DoModal, which are the program's exit codes.
  enum : INT_PTR { kEndClosed = 0, kEndRestart = 1 };

  CKestrelAPPDlg();
  ~CKestrelAPPDlg() override;

  BOOL PreTranslateMessage(MSG* msg) override;

  // The control's event OCXEvent.
  void OnOCXEvent(long type);

 protected:
  BOOL OnInitDialog() override;
  // Enter and Esc from the control's pages reach the dialog manager of this
  // dialog: neither may end the program.
  void OnOK() override {}
  void OnCancel() override {}
  void OnClose() override;
  void OnDestroy() override;
  void OnMove(int x, int y) override;
  void OnTimer(UINT_PTR id) override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  // Sizes the dialog to the control's window, so that it fits whole.
  void FitToControl();
  void WatchMouse(UINT msg, const MOUSEHOOKSTRUCT* info);
  // Starts this program's own file again.
  static void StartNewInstance();

  CQelkestrelctrl1 m_ctrl;
  HICON m_hIcon = nullptr;
  HICON m_hSmallIcon = nullptr;
  ui::Brush m_brushBk;
  ui::ThreadHook m_mouseHook;
  POINT m_ptLast{};
  POINT m_ptDragStart{};
  RECT m_rcDragStart{};
  bool m_bDragging = false;
};
