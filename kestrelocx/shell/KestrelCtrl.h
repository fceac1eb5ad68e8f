// The ActiveX control KestrelOcx: its automation interface, its events, the
// persisted LoadType and the two start modes.
#pragma once

#include <windows.h>

#include <string>

#include "KestrelOcxApi.h"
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
  // The camera address of SetConnectIP as ANSI text (at most 19 bytes).
  const char* ConnectAddressAnsi() const { return m_szConnectIP; }
  const std::wstring& ConnectAddress() const { return m_strConnectIP; }
  // The control itself after SetLoadInfo (host-login mode), else null.
  CKestrelCtrl* HostLoginControl() const { return m_pHostLogin; }

  // Longest text a caller may pass to a method.
  static constexpr size_t kMaxTextArgument = 1024;

 protected:
  HRESULT InvokeMember(DISPID id, WORD flags, const ui::com::DispArgs& args, VARIANT* result) override;
  void ExchangeProperties(ui::com::PropertyExchange& px) override;

 private:
  void SetConnectIP(const std::wstring& address);
  void SetLoadInfo(long handle, const std::wstring& address);
  void CloseClient();
  void AboutBox();

  char m_szConnectIP[20] = {};
  std::wstring m_strConnectIP;
  int m_nHandle = -1;
  CKestrelCtrl* m_pHostLogin = nullptr;
  long m_nLoadType = LOADTYPE_OWN_LOGIN;
};
