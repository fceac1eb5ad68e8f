/*
 * Hosts the image, OSD and encoding sub-pages on its own tab control. OnInitDialog creates all
 * three hidden, as children of that tab. Each WM_VIDEOCFG_PAGE takes the device record, rebuilds
 * the tabs for the camera model, then either shows and loads the first sub-page or hides them all.
 * A tab change shows the chosen sub-page and re-reads its settings from the camera.
 */
#include "DlgBaseSubVideo.h"

#include "Messages.h"
#include "res/DevicePages.h"

// Keeps the resource IDs equal to the header's own IDC_DISPLAY (1067) and IDC_SUBTABS (1094).
static_assert(IDC_VIDEO_DISPLAY == 1067 && IDC_VIDEO_TABS == 1094, "the video tab's controls");

// The tab hosts have the pages' key filter but no hook.
CDlgBaseSubVideo::CDlgBaseSubVideo() : CConfigPage(IDD_DEV_VIDEO, Hook::None) {}

void CDlgBaseSubVideo::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_dlgImage.ResetForNewConnection();
  m_dlgOsd.ResetForNewConnection();
  m_dlgEncode.ResetForNewConnection();
}

BOOL CDlgBaseSubVideo::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_tab.SubclassDlgItem(IDC_VIDEO_TABS, m_hWnd);
  m_tabs.Attach(m_tab);
  m_tabs.SetTabFont(20, 14);
  // All three pages are created whatever the model; BuildSubTabs decides which ones get a tab.
  for (CConfigPage* page : {static_cast<CConfigPage*>(&m_dlgImage), static_cast<CConfigPage*>(&m_dlgOsd),
                            static_cast<CConfigPage*>(&m_dlgEncode)}) {
    page->Create(m_tab.m_hWnd);
    page->ShowWindow(SW_HIDE);
  }
  return TRUE;
}

void CDlgBaseSubVideo::OnSize(UINT type, int cx, int cy) {
  // The dialog is sized first, then the sub-pages are fitted to the tab.
  Default();
  m_tabs.FitPages();
}

void CDlgBaseSubVideo::OnShowWindow(BOOL show, UINT status) {
  CConfigPage::OnShowWindow(show, status);
  if (!show) m_tabs.HideAll();
}

bool CDlgBaseSubVideo::BuildSubTabs() {
  m_tabs.Clear();
  m_pages.clear();
  // These four models get all three tabs, R9040D gets OSD and encoding only, and any other model
  // gets none.
  if (ModelIs("R9040") || ModelIs("R9040A") || ModelIs("R9060D") || ModelIs("R9040MD")) {
    m_tabs.Add(L"图像配置", &m_dlgImage);
    m_tabs.Add(L"OSD", &m_dlgOsd);
    m_tabs.Add(L"编码参数", &m_dlgEncode);
    m_pages = {&m_dlgImage, &m_dlgOsd, &m_dlgEncode};
  } else if (ModelIs("R9040D")) {
    m_tabs.Add(L"OSD", &m_dlgOsd);
    m_tabs.Add(L"编码参数", &m_dlgEncode);
    m_pages = {&m_dlgOsd, &m_dlgEncode};
  }
  // The pages of other models stay hidden.
  m_dlgImage.ShowWindow(SW_HIDE);
  m_dlgOsd.ShowWindow(SW_HIDE);
  m_dlgEncode.ShowWindow(SW_HIDE);
  if (m_pages.empty()) return false;
  m_tabs.FitPages();
  m_tabs.Select(0);
  return true;
}

void CDlgBaseSubVideo::ShowSubPage(int index) {
  // An out-of-range index or a failed Select leaves the current page as it is.
  if (index < 0 || index >= static_cast<int>(m_pages.size()) || !m_tabs.Select(index)) return;
  CConfigPage* page = m_pages[index];
  page->SetDeviceInfo(m_DeviceInfo);
  // Only the shown page is loaded, so each switch re-reads that page from the camera.
  if (page == &m_dlgImage) m_dlgImage.LoadImageSettings();
  if (page == &m_dlgOsd) m_dlgOsd.LoadOsdParam();
  if (page == &m_dlgEncode) m_dlgEncode.LoadEncodeParameter();
  page->Invalidate();
}

bool CDlgBaseSubVideo::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_VIDEOCFG_PAGE) return CConfigPage::OnMessage(msg, wp, lp, result);
  result = 0;
  if (lp) m_DeviceInfo = *reinterpret_cast<const CURRENT_DEVICE_INFO*>(lp);
  const bool any = BuildSubTabs();
  // Without sub-pages, show and hide need nothing further.
  if (!any) return true;
  if (wp == VIDEOCFG_SHOW) ShowSubPage(0);
  if (wp == VIDEOCFG_HIDE) m_tabs.HideAll();
  return true;
}

bool CDlgBaseSubVideo::OnNotify(NMHDR* nm, LRESULT& result) {
  if (nm->idFrom != IDC_VIDEO_TABS || nm->code != TCN_SELCHANGE) return CConfigPage::OnNotify(nm, result);
  // GetCurSel returns -1 when nothing is selected, and ShowSubPage rejects that.
  ShowSubPage(m_tab.GetCurSel());
  result = 0;
  return true;
}
