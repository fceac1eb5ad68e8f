// The camera mode page: the master/slave mode of two cameras at one lane
// (on or off, master or slave, plate-match time-out, the master's address).
// No key filter: Enter presses the default button "确定", the save.
#pragma once

#include "ConfigPage.h"
#include "DevicePageRules.h"
#include "JxLPRSDK.h"
#include "win32ui/Controls.h"

class CDlgCameraMode : public CConfigPage {
 public:
  CDlgCameraMode();

  void LoadMasterSlavePara();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;
  // Enter (the default button) saves; Esc would end (hide) the page and
  // does nothing.
  void OnOK() override { OnSave(); }
  void OnCancel() override {}

 private:
  void OnSave();
  // 225: the choices follow the mode switch; the address is editable only
  // for a slave.
  void ApplyModeSwitch();

  ui::ComboBox m_comboTimeout;
  KeptChoice m_timeoutRead;
  ui::IPAddress m_ipMaster;
  // The latest read: a save sends it with the operator's changes laid over.
  LPR_MASTER_SLAVE_PARA m_read{};
};
