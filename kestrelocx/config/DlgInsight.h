// The recognition settings: the page CDlgInsightSubBaseCfg (picture quality,
// preset provinces, trigger rules, plate kinds, overlays; one save per
// group) inside its small host CDlgInsight, which the main window shows with
// INSIGHT_SHOW.
#pragma once

#include <string>

#include "ConfigPage.h"
#include "InsightRules.h"
#include "JxLPRSDK.h"
#include "KeptChoice.h"
#include "win32ui/Controls.h"
#include "win32ui/TabHost.h"

class CDlgInsightSubBaseCfg : public CConfigPage {
 public:
  CDlgInsightSubBaseCfg();

  // Reads every setting from the camera and shows it.
  void LoadInsightSettings();
  // Forgets every group's read.
  void ResetForNewConnection() override;

  // The groups the page reads and writes back; a group is saved only while
  // its latest read succeeded.
  enum Group { kQuality, kProvinces, kTrigger, kKinds, kLegacyKinds, kFrame, kResult, kGroupCount };
  bool GroupRead(Group g) const { return m_read[g]; }
  const LPR_TRIGGER_LOOP& WorkingLoop() const { return m_loop; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void FillList(int id, const wchar_t* const* texts, int count, int select) const;
  int Selection(int id) const;
  void Select(int id, int index) const;
  bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
  void Check(int id, bool on) const { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
  void ShowFakePlateChoice(const FakePlateChoice& choice) const;

  void LoadProvinces();
  void OnProvinceChanged(int list);
  void OnSaveCapture();
  void OnSaveProvinces();
  void OnSaveTrigger();
  void OnFakeEnable();
  void OnSaveKinds();
  void OnSaveLegacyKinds();
  void OnSaveOverlay(bool frame);

  bool m_read[kGroupCount] = {};
  // The trigger mode and the fake-plate mode read, kept when no choice fits.
  KeptChoice m_triggerMode, m_fakeMode;
  int32_t m_nQuality = 0, m_nQualityRead = 0;
  LPR_TRIGGER_LOOP m_loop{};
  LPR_MAX_PLATE_SIZE m_plateSize{};
  LPR_SUPPORTED_PROVINCES m_provinces{};
  LPR_SUPPORTED_PROVINCES_EX m_presets{};
  std::wstring m_strMinWidth, m_strMaxWidth, m_strInterval;
};

class CDlgInsight : public CConfigPage {
 public:
  CDlgInsight();

  // A hidden child of `parent` at `rc`.
  bool Create(HWND parent, const RECT& rc);
  CDlgInsightSubBaseCfg& SettingsPage() { return m_page; }
  // Resets the host and its settings page.
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void FitPage();
  void ShowPage();

  ui::TabCtrl m_tab;
  ui::TabHost m_tabFont;  // holds the tab control's font; the host has no tab items
  CDlgInsightSubBaseCfg m_page;
};
