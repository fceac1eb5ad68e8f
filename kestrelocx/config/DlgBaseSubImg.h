// The image page of the video tab: exposure and gain, the picture basics
// (brightness, contrast, saturation, sharpness), the strong-light
// suppression switch, its values and its daily window. What can be changed
// depends on the camera model.
#pragma once

#include "ConfigPage.h"
#include "JxLPRSDK.h"
#include "VideoPageRules.h"
#include "win32ui/Controls.h"

class CDlgBaseSubImg : public CConfigPage {
 public:
  CDlgBaseSubImg();

  void LoadImageSettings();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  ImageModel Model() const { return ImageModelOf(m_DeviceInfo.modelName, sizeof(m_DeviceInfo.modelName)); }
  // R9040A and R9040MD have the strong-light values.
  bool HasBlcValues() const { return Model() == ImageModel::R9040A || Model() == ImageModel::R9040MD; }
  void EnableItems(std::initializer_list<int> ids, bool enable) const;
  void ShowTrackValue(int trackId, int value) const;
  void LoadBlcValues();
  void OnGainMode(bool manual);
  void OnShutterMode(bool manual);
  void OnSaveExpGain();
  void OnSaveBase();
  void OnDefaults();
  void OnBlcSwitch();
  void OnSaveBlc();
  void OnBlcDefaults();
  void OnCheckTime();

  ui::TrackBar m_track[4];
  // The latest read of each group succeeded; a group saves only then.
  bool m_bExpRead = false, m_bBaseRead = false, m_bWindowRead = false, m_bBlcValuesRead = false;
  // Each group as last read: a save lays over it what the operator changed.
  LPR_EXP_GAIN m_readExp{};
  LPR_IMG_BASE m_readBase{};
  LPR_BLC_PARA m_readBlc{};
  LPR_BLC_TIME_PARA m_readWindow{};
};
