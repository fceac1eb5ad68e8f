// The video tab: the connection's live video in a display window of its
// own and, beside it, the video sub-pages (image, OSD, encoding) on a tab
// control of their own. Which sub-pages exist depends on the camera model.
#pragma once

#include <vector>

#include "ConfigPage.h"
#include "DlgBaseSubImg.h"
#include "DlgBaseSubOsd.h"
#include "DlgEncodePara.h"
#include "win32ui/Controls.h"
#include "win32ui/TabHost.h"

class CDlgBaseSubVideo : public CConfigPage {
 public:
  CDlgBaseSubVideo();

  // The window the tab host draws the video into.
  HWND DisplayWindow() const { return GetDlgItem(IDC_DISPLAY); }
  const ui::TabHost& SubTabs() const { return m_tabs; }
  CDlgBaseSubImg& ImagePage() { return m_dlgImage; }
  CDlgBaseSubOsd& OsdPage() { return m_dlgOsd; }
  CDlgEncodePara& EncodePage() { return m_dlgEncode; }
  // Resets the tab and its three sub-pages.
  void ResetForNewConnection() override;

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  void OnSize(UINT type, int cx, int cy) override;
  // Hidden, the video tab hides its sub-pages too: a sub-page keeps its
  // keyboard hook for as long as it is shown itself.
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  enum { IDC_DISPLAY = 1067, IDC_SUBTABS = 1094 };
  // Rebuilds the sub-tabs for the record's model; false when it has none.
  bool BuildSubTabs();
  // Shows sub-tab `index`, hands its page the record and loads it.
  void ShowSubPage(int index);

  ui::TabCtrl m_tab;
  ui::TabHost m_tabs;
  CDlgBaseSubImg m_dlgImage;
  CDlgBaseSubOsd m_dlgOsd;
  CDlgEncodePara m_dlgEncode;
  std::vector<CConfigPage*> m_pages;  // the sub-pages on the tabs, in tab order
};
