// The control-board page: the settings of the gate control board beside
// the camera, read and written over the board's own UDP protocol (port 9801
// of the camera's address, BoardUdp.h), not the camera's command protocol.
#pragma once

#include "BoardUdp.h"
#include "ConfigPage.h"
#include "JxLPRSDK.h"

class CDlgControlPanel : public CConfigPage {
 public:
  CDlgControlPanel();

  // Takes the device record and the board's address (the camera's own address).
  void LoadBoardAddress(const CURRENT_DEVICE_INFO& info);
  // Forgets the board's address and what was read from it: no save
  // before the next read, whatever address the next camera gives.
  void ResetForNewConnection() override;
  const std::string& BoardAddress() const { return m_link.ip; }
  // Only for tests: the board's port and the wait for its replies.
  void SetBoardPortForTest(uint16_t port, uint32_t timeoutMs) {
    m_link.port = port;
    m_link.timeoutMs = timeoutMs;
  }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnRead();
  void OnSave();
  // The R9040 models have no fill light by brightness.
  bool IsR9040() const { return ModelIs("R9040") || ModelIs("R9040D"); }

  BoardLink m_link;
  LPR_NET_CONFIG m_NetConfig{};
  BoardFrameA m_frameA;
  BoardFrameB m_frameB;  // as last read: what the page does not show goes back so
  std::string m_frameAFrom;  // the board frame A was read from
  BoardSettings m_settings;
  int m_nExit = 0;
  int m_checks[14] = {};
  std::wstring m_strLightOn = L"0", m_strLightOff = L"100";
};
