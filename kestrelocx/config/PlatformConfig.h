// The P2P page and the GA/T 1400 page: one record each, one save button.
// Neither has a message hook or the key filter: Enter and Esc go to the
// dialog, which keeps the page open.
#pragma once

#include "ConfigPage.h"
#include "ServerPageRules.h"

// A page without message hook and key filter whose Enter and Esc leave it
// open, with one save button (`saveId`) that calls OnSave.
class CUnhookedConfigPage : public CConfigPage {
 public:
  CUnhookedConfigPage(UINT templateId, int saveId) : CConfigPage(templateId, Hook::None), m_saveId(saveId) {}

 protected:
  bool IsFilteredKey(const MSG*) const override { return false; }
  void OnOK() override {}
  void OnCancel() override {}
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  virtual void OnSave() = 0;

 private:
  const int m_saveId;
};

class CP2PConfig : public CUnhookedConfigPage {
 public:
  CP2PConfig();
  void LoadP2PInfo();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  void OnSave() override;

  int m_nEnable = 0;
  std::wstring m_strUser, m_strPassword, m_strServer, m_strRelay;
  // The latest read: a save sends it with the operator's changes laid over.
  LPR_P2P_INFO m_read{};
};

class CGAT1400Config : public CUnhookedConfigPage {
 public:
  CGAT1400Config();
  void LoadGAT1400Msg();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  void OnSave() override;

  int m_nEnable = 0, m_nTimeout = -1;
  KeptChoice m_timeoutRead;
  std::wstring m_strServer, m_strPort, m_strDeviceId, m_strUser, m_strPassword;
  std::wstring m_strRegister, m_strRecord, m_strUnregister, m_strKeepalive;
  // The latest read: a save sends it with the operator's changes laid over.
  LPR_GAT1400_MSG m_read{};
};
