// The input/output tab host: eleven tabs of input/output and list pages,
// shown by the main window. It keeps its own copy of the device record and
// hands it to a page right before the page loads.
#pragma once

#include "DlgBaseSubSerial.h"
#include "DlgLog.h"
#include "OutputPages.h"
#include "PlateListPages.h"
#include "WhiteListRulePages.h"
#include "DlgBaseSubWhiteList.h"
#include "config/ConfigPage.h"
#include "win32ui/Controls.h"
#include "win32ui/TabHost.h"

class CDlgBaseSubInOutput : public CConfigPage {
 public:
  enum Tab {
    kTabWhiteList, kTabWhiteListCheck, kTabWhiteListMatch, kTabOutput, kTabSerial, kTabSpecialPlate,
    kTabStrobe, kTabPlateMap, kTabPlateFilter, kTabDoorDelay, kTabLog, kTabCount
  };
  static const wchar_t* const kTabLabels[kTabCount];

  CDlgBaseSubInOutput();

  // A hidden child of `parent` at `rc`.
  bool Create(HWND parent, const RECT& rc);

  // The main window's navigation button: takes the record, selects the
  // whitelist tab and loads its first list once.
  void ShowWhiteListPage(const CURRENT_DEVICE_INFO* info);
  // Resets the host and every page of its tabs: the whitelist is read
  // again at the next show.
  void ResetForNewConnection() override;

  const ui::TabHost& Tabs() const { return m_tabs; }
  CDlgBaseSubWhiteList& WhiteListPage() { return m_whiteList; }

 protected:
  BOOL OnInitDialog() override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void OnSelchangeTab(int index);
  // Hands the host's record to a page that is about to load.
  void CopyRecordTo(CConfigPage& page) const { page.SetDeviceInfo(m_DeviceInfo); }

  ui::TabCtrl m_tab;
  ui::TabHost m_tabs;
  CDlgBaseSubWhiteList m_whiteList;
  CWhiteListCheck m_whiteListCheck;
  CWhiteListMatch m_whiteListMatch;
  CDlgBaseSubOutPut m_output;
  CDlgBaseSubSerial m_serial;
  CSetSpecialPlate m_specialPlate;
  CledCtl m_strobe;
  CDlgPlatereMap m_plateMap;
  CDlgPlateFilter m_plateFilter;
  COpenDoorDelay m_doorDelay;
  CDlgLog m_log;
};
