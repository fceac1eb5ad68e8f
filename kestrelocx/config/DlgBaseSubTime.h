// The time page: the camera's clock next to the PC's, twice a second while
// the page is shown; sets the camera's clock to a picked moment or to the
// PC's time, and the camera's NTP client.
#pragma once

#include "ConfigPage.h"
#include "DevicePageRules.h"
#include "JxLPRSDK.h"
#include "win32ui/Controls.h"

class CDlgBaseSubTime : public CConfigPage {
 public:
  CDlgBaseSubTime();

  // The clock timer runs (between TIMECFG_SHOW and TIMECFG_HIDE).
  bool IsClockRunning() const { return m_bClock; }
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  enum { kClockTimer = 1, kClockMs = 500 };
  void LoadNtpParam();
  void StopClock();
  void OnSaveClock();
  void OnSaveNtp();

  ui::ComboBox m_comboHours, m_comboMinutes, m_comboSeconds;
  bool m_bClock = false;
  int m_nNtpEnable = 0;
  std::wstring m_strNtpServer;
  NtpIntervalParts m_interval;
  LPR_DEV_NTP_PARAM m_readNtp{};  // as last read
};
