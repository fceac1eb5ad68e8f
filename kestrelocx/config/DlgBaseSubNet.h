// The network page: the camera's own address, mask, gateway, DNS server,
// port and DHCP choice. After a successful change the new address becomes
// the last address of the user settings and the main window logs in again.
#pragma once

#include "ConfigPage.h"
#include "JxLPRSDK.h"
#include "NetPageRules.h"
#include "Widgets.h"
#include "win32ui/Controls.h"

class CDlgBaseSubNet : public CConfigPage {
 public:
  CDlgBaseSubNet();

  // Reads the camera's settings into the controls; `mainWnd` is the window
  // that gets the re-login request after a change.
  void LoadNetConfig(HWND mainWnd);
  const LPR_NET_CONFIG& LastRead() const { return m_NetConfig; }
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnSave();

  LPR_NET_CONFIG m_NetConfig{};  // as last read
  NetPageInput m_input;
  ui::ComboBox m_comboDhcp;
  ui::IPAddress m_ipAddress, m_ipGateway, m_ipDns;
  CSubNetMask m_ipMask;
};
