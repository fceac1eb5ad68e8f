// The 4G page: the camera's 4G modem (start, credentials, asyncmap,
// automatic connection) with its connection state and address. No key
// filter: Enter and Esc go to the dialog.
#pragma once

#include "ConfigPage.h"
#include "JxLPRSDK.h"
#include "NetPageRules.h"

class C4GConfig : public CConfigPage {
 public:
  C4GConfig();

  void Load4GMsg();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  // Without the key filter the dialog's own Enter and Esc handling would
  // end (hide) the page: both do nothing.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void OnSave();
  // 227: every control but the save button follows the start switch; the
  // credentials also need 225 clear.
  void ApplyStartSwitch();
  void ApplyDefaultLogin();

  int m_nStart = 0, m_nDefaultLogin = 0, m_nAsyncmap = 0, m_nAutoConnect = 0;
  std::wstring m_strType, m_strUser, m_strPassword, m_strState = L"未连接", m_strAddress;
  // The latest read: a save sends it with the operator's changes laid over.
  LPR_4G_MSG m_read{};
};
