/*
 * Hosts the twelve configuration pages in one tab control and passes the main window's show and
 * hide messages and the tab changes on to them. On show it copies the device record, selects the
 * video tab and points the connection's video at it. On each tab change it copies its record into
 * the selected page and has that page load, so a page reads with the current connection's handle.
 * The time page is driven by posted messages, which run its clock only while its tab is selected.
 */
#include "DlgBaseCfg.h"

#include <cstring>

#include "JxLPRSDK.h"
#include "Messages.h"
#include "res/ConfigPages.h"

// The labels follow the Tab enum, so kTabLabels[kTabHttp] is the HTTP label; OnInitDialog pairs
// each label with the page at the same index.
const wchar_t* const CDlgBaseCfg::kTabLabels[kTabCount] = {
    L"  视频设置  ", L"  时间设置  ", L"  网络设置  ", L"  4G设置    ", L"  HTTP推送  ", L"  P2P配置  ",
    L"  存储管理  ", L"  图片预览  ", L" 摄像机模式 ", L"  用户管理  ", L" 控制板设置 ", L" GAT1400设置 ",
};

// The tab host has the pages' key filter but no hook of its own.
CDlgBaseCfg::CDlgBaseCfg() : CConfigPage(IDD_CFG_HOST, Hook::None) {}

void CDlgBaseCfg::ResetForNewConnection() {
  // The host resets first, then each page, so no page keeps a record, list or selection from the
  // camera before.
  CConfigPage::ResetForNewConnection();
  for (CConfigPage* page : std::initializer_list<CConfigPage*>{
           &m_dlgVideo, &m_dlgTime, &m_dlgNet, &m_dlg4G, &m_dlgHttp, &m_dlgP2P, &m_dlgStorage, &m_dlgPicView,
           &m_dlgCameraMode, &m_dlgUsers, &m_dlgBoard, &m_dlgGat1400})
    page->ResetForNewConnection();
}

bool CDlgBaseCfg::Create(HWND parent, const RECT& rc) {
  if (!ui::Page::Create(parent)) return false;
  // Created hidden and only then placed at rc.
  ShowWindow(SW_HIDE);
  MoveWindow(rc);
  return true;
}

BOOL CDlgBaseCfg::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_tab.SubclassDlgItem(IDC_CFG_TAB, m_hWnd);
  m_tabs.Attach(m_tab);
  // The pages of the tabs, in tab order. A tab whose page is not built yet
  // has none and shows the bare tab control.
  ui::Window* pages[kTabCount] = {};
  pages[kTabVideo] = &m_dlgVideo;
  pages[kTabTime] = &m_dlgTime;
  pages[kTabNet] = &m_dlgNet;
  pages[kTab4G] = &m_dlg4G;
  pages[kTabStorage] = &m_dlgStorage;
  pages[kTabCameraMode] = &m_dlgCameraMode;
  pages[kTabHttp] = &m_dlgHttp;
  pages[kTabP2P] = &m_dlgP2P;
  pages[kTabPicture] = &m_dlgPicView;
  pages[kTabUsers] = &m_dlgUsers;
  pages[kTabControlBoard] = &m_dlgBoard;
  pages[kTabGat1400] = &m_dlgGat1400;
  // The array is indexed by Tab, so the tabs are added in enum order whatever order the pages were
  // assigned in; an empty slot adds a tab without a page.
  for (int i = 0; i < kTabCount; ++i) m_tabs.Add(kTabLabels[i], pages[i]);
  m_tabs.SetTabFont(20, 16);
  // Each page is a child of the tab control, not of the host, and stays hidden until its tab is
  // selected.
  m_dlgVideo.Create(m_tab.m_hWnd);
  m_dlgTime.Create(m_tab.m_hWnd);
  m_dlgNet.Create(m_tab.m_hWnd);
  m_dlg4G.Create(m_tab.m_hWnd);
  m_dlgStorage.Create(m_tab.m_hWnd);
  m_dlgCameraMode.Create(m_tab.m_hWnd);
  for (ui::Window* page : {static_cast<ui::Window*>(&m_dlgVideo), static_cast<ui::Window*>(&m_dlgTime),
                           static_cast<ui::Window*>(&m_dlgNet),
                           static_cast<ui::Window*>(&m_dlg4G), static_cast<ui::Window*>(&m_dlgStorage),
                           static_cast<ui::Window*>(&m_dlgCameraMode)})
    page->ShowWindow(SW_HIDE);
  for (CConfigPage* page : {static_cast<CConfigPage*>(&m_dlgHttp), static_cast<CConfigPage*>(&m_dlgP2P),
                            static_cast<CConfigPage*>(&m_dlgPicView), static_cast<CConfigPage*>(&m_dlgUsers),
                            static_cast<CConfigPage*>(&m_dlgBoard), static_cast<CConfigPage*>(&m_dlgGat1400)}) {
    page->Create(m_tab.m_hWnd);
    page->ShowWindow(SW_HIDE);
  }
  // Pages are laid out only after all of them exist, so each gets the tab control's page area.
  m_tabs.FitPages();
  return TRUE;
}

void CDlgBaseCfg::OnSize(UINT type, int cx, int cy) {
  // Default processing runs first; a WM_SIZE can come before OnInitDialog has bound the tab
  // control, while its m_hWnd is still null.
  Default();
  if (!m_tab.m_hWnd) return;
  m_tab.MoveWindow(0, 0, cx, cy);
  m_tabs.FitPages();
}

bool CDlgBaseCfg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Any wParam other than show or hide is taken and ignored, with result 0.
  if (msg != WM_BASECFG_PAGE) return CConfigPage::OnMessage(msg, wp, lp, result);
  // lParam carries the main window's record; a null one keeps the record the host already has.
  if (wp == BASECFG_SHOW) OnShowHost(reinterpret_cast<const CURRENT_DEVICE_INFO*>(lp));
  // Hidden with the host, a page would keep its keyboard hook: the pages
  // are hidden too (the next show selects the video tab anyway), and the
  // time tab's clock stops.
  if (wp == BASECFG_HIDE) {
    m_tabs.HideAll();
    PostTimePage(TIMECFG_HIDE);
  }
  result = 0;
  return true;
}

void CDlgBaseCfg::OnShowHost(const CURRENT_DEVICE_INFO* info) {
  if (info) m_DeviceInfo = *info;
  m_tabs.Select(kTabVideo);
  // The video tab draws the connection's video in its display window,
  // without the trigger loops and the per-frame overlay.
  AttachVideo();
  // A null callback for this handle removes the per-frame draw function.
  JxLPRClient_SetSDKDrawFunCallBack_NEW(Handle(), nullptr, nullptr);
  PostTimePage(TIMECFG_HIDE);
}

void CDlgBaseCfg::AttachVideo() {
  JxLPRClient_SetDisPlayWnd(Handle(), m_dlgVideo.DisplayWindow());
  JxLPRClient_ShowStaticVLoops(Handle(), 0);
  // The video page gets the address of the host's record, not a copy, so it reads the record as it
  // stands when it handles the message; nothing is posted before that page exists.
  if (m_dlgVideo.m_hWnd) m_dlgVideo.PostMessage(WM_VIDEOCFG_PAGE, VIDEOCFG_SHOW, reinterpret_cast<LPARAM>(&m_DeviceInfo));
}

void CDlgBaseCfg::PostTimePage(WPARAM what) {
  // The same address of the host's record; no message is posted while the time page has no window.
  if (m_dlgTime.m_hWnd) m_dlgTime.PostMessage(WM_TIMECFG_PAGE, what, reinterpret_cast<LPARAM>(&m_DeviceInfo));
}

bool CDlgBaseCfg::OnNotify(NMHDR* nm, LRESULT& result) {
  // Only a selection change of the tab control is handled here.
  if (nm->idFrom != IDC_CFG_TAB || nm->code != TCN_SELCHANGE) return CConfigPage::OnNotify(nm, result);
  OnSelectTab(m_tab.GetCurSel());
  result = 0;
  return true;
}

void CDlgBaseCfg::OnSelectTab(int index) {
  // When TabHost refuses the selection, nothing loads and the time page is left as it was.
  if (!m_tabs.Select(index)) return;
  switch (index) {
    case kTabVideo:
      AttachVideo();
      break;
    case kTabNet:
      // Each page gets the record right before its load, so its Handle is the current
      // connection's.
      CopyRecordTo(m_dlgNet);
      m_dlgNet.LoadNetConfig(m_hMainWnd);
      break;
    case kTabTime:
      PostTimePage(TIMECFG_SHOW);
      break;
    case kTab4G:
      CopyRecordTo(m_dlg4G);
      m_dlg4G.Load4GMsg();
      break;
    case kTabStorage:
      CopyRecordTo(m_dlgStorage);
      m_dlgStorage.LoadTFCardInfo();
      break;
    case kTabCameraMode:
      CopyRecordTo(m_dlgCameraMode);
      m_dlgCameraMode.LoadMasterSlavePara();
      break;
    case kTabHttp:
      CopyRecordTo(m_dlgHttp);
      m_dlgHttp.LoadRabbitmq();
      m_dlgHttp.LoadPlatformTcp();
      m_dlgHttp.LoadHttpPost();
      break;
    case kTabP2P:
      CopyRecordTo(m_dlgP2P);
      m_dlgP2P.LoadP2PInfo();
      break;
    case kTabPicture:
      CopyRecordTo(m_dlgPicView);
      m_dlgPicView.LoadPictureDir();
      break;
    case kTabUsers:
      CopyRecordTo(m_dlgUsers);
      m_dlgUsers.LoadUserLoadInfo();
      break;
    case kTabControlBoard:
      // The board page takes the record as an argument instead of a copy into the page.
      m_dlgBoard.LoadBoardAddress(m_DeviceInfo);
      break;
    case kTabGat1400:
      CopyRecordTo(m_dlgGat1400);
      m_dlgGat1400.LoadGAT1400Msg();
      break;
    default:
      break;
  }
  // Any tab other than the time tab stops the clock, so the clock runs only while the time tab is
  // shown.
  if (index != kTabTime) PostTimePage(TIMECFG_HIDE);
}
