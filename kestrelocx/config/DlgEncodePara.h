// The encoding page of the video tab: resolution, frame rate, codec, rate
// control, bit rate and picture quality of the camera's video. The frame
// rate and the codec are shown, not changed: the page always sends H264.
#pragma once

#include "ConfigPage.h"
#include "JxLPRSDK.h"
#include "VideoPageRules.h"
#include "win32ui/Controls.h"

class CDlgEncodePara : public CConfigPage {
 public:
  CDlgEncodePara();

  void LoadEncodeParameter();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  // The page's buttons are IDOK and IDCANCEL: Enter and Esc are filtered,
  // the buttons' clicks arrive here.
  void OnOK() override { OnSave(); }
  // "取消": the edits are dropped and the camera's values read again.
  void OnCancel() override { LoadEncodeParameter(); }

 private:
  void OnSave();
  // The bit rate is edited for a variable rate, the quality for a constant one.
  void ApplyRateControl();

  EncodePageInput m_input;
  LPR_ENCODE_PARAMETER m_read{};  // as last read
};
