// The whitelist-use page (when the camera uses its whitelist, entrance or
// exit lane, offline billing) and the whitelist-matching page (how strictly
// a plate must match an entry). Both read the camera when their tab is
// selected and save on their buttons.
#pragma once

#include "IoPageRules.h"
#include "IoRecordPage.h"
#include "config/ConfigPage.h"

class CWhiteListCheck : public CIoRecordPage {
 public:
  CWhiteListCheck();
  void LoadWhitelistCheck();
  // No mode, billing choice or lane kind is known any more.
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  void ShowLane();
  void OnSaveWhitelist();
  void OnSaveBilling();

  LaneKind m_lane = LaneKind::Unknown;
};

class CWhiteListMatch : public CIoRecordPage {
 public:
  CWhiteListMatch();
  void LoadWhitelistMatch();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  MatchButtons ReadButtons() const;
  void ShowButtons(const MatchButtons& b) const;
  void OnSave();
};
