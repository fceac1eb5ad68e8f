// The on-screen-display page of the video tab: what the camera writes into
// its pictures and video (date, time, a free text, each with a position).
#pragma once

#include "ConfigPage.h"
#include "JxLPRSDK.h"
#include "VideoPageRules.h"
#include "win32ui/Controls.h"

class CDlgBaseSubOsd : public CConfigPage {
 public:
  CDlgBaseSubOsd();

  void LoadOsdParam();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void OnRestore();
  void OnSave();

  LPR_OSD_PARAM m_OsdParam{};  // as last read
  OsdPageInput m_input;
  ui::ComboBox m_comboDate, m_comboTime;
};
