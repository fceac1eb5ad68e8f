// The configuration tab host: twelve tabs of device settings, shown by the
// main window. It keeps its own copy of the device record and hands it to a
// page right before the page loads.
#pragma once

#include "4GConfig.h"
#include "ConfigPage.h"
#include "DlgBaseSubNet.h"
#include "DlgBaseSubStorage.h"
#include "DlgBaseSubTime.h"
#include "DlgBaseSubVideo.h"
#include "DlgCameraMode.h"
#include "DlgControlPanel.h"
#include "DlgPicView.h"
#include "HttpConfig.h"
#include "PlatformConfig.h"
#include "UserManage.h"
#include "win32ui/Controls.h"
#include "win32ui/TabHost.h"

class CDlgBaseCfg : public CConfigPage {
 public:
  enum Tab {
    kTabVideo, kTabTime, kTabNet, kTab4G, kTabHttp, kTabP2P, kTabStorage,
    kTabPicture, kTabCameraMode, kTabUsers, kTabControlBoard, kTabGat1400, kTabCount
  };
  static const wchar_t* const kTabLabels[kTabCount];

  CDlgBaseCfg();

  // A hidden child of `parent` at `rc`.
  bool Create(HWND parent, const RECT& rc);
  // Resets the host and every page of its tabs.
  void ResetForNewConnection() override;

  const ui::TabHost& Tabs() const { return m_tabs; }
  CDlgBaseSubNet& NetPage() { return m_dlgNet; }
  C4GConfig& ModemPage() { return m_dlg4G; }
  CDlgBaseSubVideo& VideoPage() { return m_dlgVideo; }
  CDlgBaseSubTime& TimePage() { return m_dlgTime; }
  CDlgBaseSubStorage& StoragePage() { return m_dlgStorage; }
  CDlgCameraMode& CameraModePage() { return m_dlgCameraMode; }
  CHttpConfig& HttpPage() { return m_dlgHttp; }
  CP2PConfig& P2PPage() { return m_dlgP2P; }
  CGAT1400Config& Gat1400Page() { return m_dlgGat1400; }
  CUserManage& UsersPage() { return m_dlgUsers; }
  CDlgControlPanel& BoardPage() { return m_dlgBoard; }
  CDlgPicView& PicturePage() { return m_dlgPicView; }

 protected:
  BOOL OnInitDialog() override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void OnShowHost(const CURRENT_DEVICE_INFO* info);
  void OnSelectTab(int index);
  // Hands the host's record to a page that is about to load.
  void CopyRecordTo(CConfigPage& page) const { page.SetDeviceInfo(m_DeviceInfo); }
  // Tells the time page to stop (or start) its clock.
  void PostTimePage(WPARAM what);
  // Draws the connection's video in the video tab's display window and
  // tells the video tab to show its first sub-page.
  void AttachVideo();

  ui::TabCtrl m_tab;
  ui::TabHost m_tabs;
  CDlgBaseSubNet m_dlgNet;
  C4GConfig m_dlg4G;
  CDlgBaseSubVideo m_dlgVideo;
  CDlgBaseSubTime m_dlgTime;
  CDlgBaseSubStorage m_dlgStorage;
  CDlgCameraMode m_dlgCameraMode;
  CHttpConfig m_dlgHttp;
  CP2PConfig m_dlgP2P;
  CGAT1400Config m_dlgGat1400;
  CUserManage m_dlgUsers;
  CDlgControlPanel m_dlgBoard;
  CDlgPicView m_dlgPicView;
};
