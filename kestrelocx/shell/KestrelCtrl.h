// The ActiveX control KestrelOcx: its automation interface, its events, the
// persisted LoadType and the two start modes.
#pragma once

#include <windows.h>

#include <string>

#include "KestrelOcxApi.h"
#include "LoadDevice.h"
#include "QelOrvanDlg.h"
#include "win32ui/AxControl.h"

class CKestrelCtrl : public ui::com::ActiveXControl {
 public:
  CKestrelCtrl();
  ~CKestrelCtrl() override;

  // Events, fired synchronously on the container's thread.
  void FireOCXEvent(long type);
  void FireReLogin(const std::wstring& address);
  void FireCloseWebNow();

  long LoadType() const { return m_nLoadType; }
  int Handle() const { return m_nHandle; }
  // The camera address of SetConnectIP as ANSI text (empty, or an IPv4
  // address of at most 15 characters).
  const char* ConnectAddressAnsi() const { return m_szConnectIP; }
  const std::wstring& ConnectAddress() const { return m_strConnectIP; }
  // The control itself after SetLoadInfo (host-login mode), else null.
  CKestrelCtrl* HostLoginControl() const { return m_pHostLogin; }
  CQelOrvanDlg& MainWindow() { return m_dlgMain; }
  CLoadDevice& LoginPage() { return m_dlgLoad; }

  // The own login page logged in: the page gives way to the main window,
  // which gets the connection 100 ms later. A handle below 1 is ignored.
  void OnLoginOK(int handle);
  // The main window stopped the connection; the control forgets its copy.
  void OnConnectionStopped() { m_nHandle = 0; }

  // Longest text a caller may pass to a method.
  static constexpr size_t kMaxTextArgument = 1024;

 protected:
  HRESULT InvokeMember(DISPID id, WORD flags, const ui::com::DispArgs& args, VARIANT* result) override;
  void ExchangeProperties(ui::com::PropertyExchange& px) override;
  void OnCreateWindow() override;
  void OnDestroyWindow() override;
  bool OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  HRESULT SetConnectIP(const std::wstring& address);
  HRESULT SetLoadInfo(long handle, const std::wstring& address);
  void MoveWindow();
  void SetOcxSize();
  void CloseClient();
  void AboutBox();
  // Stops the session's connection once, wherever it is held, and stops
  // the pending hand-over.
  void EndSession();

  CQelOrvanDlg m_dlgMain;
  CLoadDevice m_dlgLoad;
  RECT m_rcMain{};
  // CloseClient ran: the control's windows stay closed.
  bool m_bClosed = false;
  // The own login's connection until the main window takes it over.
  int m_nPendingHandle = 0;

  char m_szConnectIP[20] = {};
  std::wstring m_strConnectIP;
  int m_nHandle = -1;
  CKestrelCtrl* m_pHostLogin = nullptr;
  long m_nLoadType = LOADTYPE_OWN_LOGIN;
};
