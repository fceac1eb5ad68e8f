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
  void NoteLaneShown();
  void OnSaveWhitelist();
  void OnSaveBilling();

  LaneKind m_lane = LaneKind::Unknown;
  // The three values read (each kept with whether its read succeeded): a
  // save sends each as read until the operator picks another choice.
  LPR_WHITELIST_CHECK m_check{};
  int32_t m_billing = 0, m_door = 0;
  bool m_checkRead = false, m_billingRead = false, m_doorRead = false;
};

class CWhiteListMatch : public CIoRecordPage {
 public:
  CWhiteListMatch();
  void LoadWhitelistMatch();
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;

 private:
  MatchButtons ReadButtons() const;
  // Shows the buttons and notes them shown (after a read or a save).
  void ShowButtons(const MatchButtons& b);
  void OnSave();
  LPR_WHITELIST_MATCH m_read{};
};
