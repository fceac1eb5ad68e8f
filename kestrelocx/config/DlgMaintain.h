// The maintenance page: what the connected camera is and what client runs,
// and the camera's heavier operations: firmware upgrade with its progress,
// factory reset, reboot, the offline database, the configuration exported
// to or imported from a file, and the scheduled reboot (CRebootConfig).
// The main window refreshes the page directly before showing it.
#pragma once

#include <string>

#include "ConfigPage.h"
#include "JxLPRSDK.h"
#include "MaintainRules.h"
#include "ShellHelpers.h"
#include "Widgets.h"

class CDlgMaintain : public CConfigPage {
 public:
  CDlgMaintain();

  // A hidden child of `parent` at `rc`.
  bool Create(HWND parent, const RECT& rc);
  // Reads and shows the device information (the main window copied the
  // device record into the page first).
  void RefreshDeviceInfo();
  // Empties the device information shown: a refresh that fails later
  // shows nothing of the camera connected before.
  void ResetForNewConnection() override;

  // The page's progress callback of the firmware upgrade.
  static void JXLPR_CALL UpgradeStatusCallBack(LPR_HANDLE handle, int percent, void* user);

  const std::wstring& ClientVersion() const { return m_strClientVersion; }
  int ProgressPos() const { return m_progress.m_nPos; }
  // Every position the progress bar was given since the last upgrade began.
  const std::vector<int>& ProgressSeen() const { return m_progressSeen; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  // Only Enter is kept from the page's windows; Esc goes on to the dialog.
  bool IsFilteredKey(const MSG* msg) const override { return ui::IsKeyDown(msg, VK_RETURN); }
  bool IsHookedEdit(int id) const override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void OnFirmwarePathChanged();
  void OnBrowseFirmware();
  void OnUpgrade();
  void OnReboot();
  void OnReset(bool full);
  void OnClearDatabase();
  void OnRebootSchedule();
  void OnChooseImportFile();
  void OnImport();
  void OnChooseExportFolder();
  void OnExport();
  void OnMacLabel(MacRevealSequence::Label label);
  void NotifyRestart(bool send) const;

  LPR_DEVICE_INFO m_deviceInfo{};
  std::wstring m_strMac;
  MacRevealSequence m_macSequence;
  int32_t m_nRebootMode = 3;
  std::wstring m_strFirmwarePath;
  std::string m_strFirmwareAnsi;
  std::wstring m_strMd5;
  std::wstring m_strImportPath, m_strExportPath;
  std::wstring m_strClientVersion;
  CMyProgress m_progress;
  std::vector<int> m_progressSeen;
};

// The scheduled reboot: "每" [day] [hour] "点" [minute] "分，系统自动重启设备."
// with its enable switch; "确定" writes it, the caption's close button ends
// the dialog.
class CRebootConfig : public ui::Dialog {
 public:
  explicit CRebootConfig(int handle);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(UINT id, UINT code, HWND ctl) override;
  HBRUSH OnCtlColor(HDC dc, HWND ctl, UINT type) override;
  // Enter does not end the dialog; only the caption's close button does.
  void OnOK() override {}

 private:
  void OnSet();

  int m_nHandle;
  int m_nEnable = 0;
  int m_nDay = 0, m_nHour = 0, m_nMinute = 0;
  LPR_REBOOT_TIME m_read{};  // as read: its fifth word goes back unchanged
  bool m_bRead = false;
  ui::Brush m_brush;
  ui::ColorButton m_btnOk;
};
