// The recognition settings: the page CDlgInsightSubBaseCfg (picture quality,
// preset provinces, trigger rules, plate kinds, overlays; one save per
// group) inside its small host CDlgInsight, which the main window shows with
// INSIGHT_SHOW.
#pragma once

#include <initializer_list>
#include <string>

#include "ConfigPage.h"
#include "InsightRules.h"
#include "JxLPRSDK.h"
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
  const LPR_TRIGGER_LOOP& WorkingLoop() const { return m_readRecord.loop; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  // Fills drop list `id` with `texts` and selects item `select` (none when
  // the list has no such item).
  void FillList(int id, const wchar_t* const* texts, int count, int select) const;
  int Selection(int id) const;
  void Select(int id, int index) const;
  bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
  void Check(int id, bool on) const { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
  void ShowFakePlateChoice(const FakePlateChoice& choice) const;
  // Every control of `ids` still shows what it showed when its group was
  // last read or saved.
  bool AllUnchanged(std::initializer_list<int> ids) const;
  // A drop list's value to send: as read while the list shows what it
  // showed then, else the item selected.
  int32_t ListToSend(int id, int32_t read) const;
  // Notes what the controls of `ids` show as their group's camera values.
  void NoteAllShown(std::initializer_list<int> ids);
  // A check box's value to send: as read while the box shows what it
  // showed then, else 1 or 0 as it shows.
  int32_t CheckToSend(int id, int32_t read) const { return Unchanged(id) ? read : (Checked(id) ? 1 : 0); }
  // The "检测无车牌" box is shown (the model has the no-plate detection).
  bool NoPlateShown() const;

  void LoadProvinces();
  // Notes the items the three province lists show: what a refused choice
  // of one of them goes back to.
  void NoteProvincesShown();
  void OnProvinceChanged(int list);
  void OnSaveCapture();
  void OnSaveProvinces();
  void OnSaveTrigger();
  void OnFakeEnable();
  void OnSaveKinds();
  void OnSaveLegacyKinds();
  void OnSaveOverlay(bool frame);

  // What the latest read of each group brought, or its latest successful
  // save sent. A save starts from it and lays over only the controls the
  // operator changed since (Unchanged false): a value no choice fits, one
  // of several values a choice stands for and the bits no box shows go back
  // as read.
  struct Record {
    int32_t quality = 0;
    LPR_SUPPORTED_PROVINCES_EX presets{};
    LPR_MAX_PLATE_SIZE plateSize{};
    int32_t fakeMode = 0;
    LPR_TRIGGER_LOOP loop{};
    int32_t stableOutput = 0;
    int32_t kinds = 0, noPlate = 0, legacyKinds = 0;
    int32_t plateFrame = 0, liveResult = 0;
  };
  bool m_read[kGroupCount] = {};
  Record m_readRecord;
  LPR_SUPPORTED_PROVINCES m_provinces{};
  int m_provinceShown[3] = {-1, -1, -1};  // the item each province list showed last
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
