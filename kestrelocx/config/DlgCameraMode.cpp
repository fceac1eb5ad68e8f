#include "DlgCameraMode.h"

#include <cstring>

#include "res/DevicePages.h"
#include "win32ui/Common.h"

namespace {

const SaveOutcome kSaveMode{L"模式设置成功!", L"模式设置成功!", L"模式设置失败!", L"模式设置失败!"};

}  // namespace

CDlgCameraMode::CDlgCameraMode() : CConfigPage(IDD_DEV_MODE, Hook::None) {}

void CDlgCameraMode::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_read = LPR_MASTER_SLAVE_PARA{};
  // A failed read of the next camera shows nothing of the camera before.
  EmptyControls({IDC_MODE_ENABLE, IDC_MODE_MASTER, IDC_MODE_SLAVE, IDC_MODE_TIMEOUT, IDC_MODE_MASTER_IP});
}

BOOL CDlgCameraMode::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_comboTimeout.SubclassDlgItem(IDC_MODE_TIMEOUT, m_hWnd);
  m_ipMaster.SubclassDlgItem(IDC_MODE_MASTER_IP, m_hWnd);
  for (int i = 0; i <= kMatchTimeoutMax - kMatchTimeoutMin; ++i) m_comboTimeout.AddString(MatchTimeoutItem(i).c_str());
  m_comboTimeout.SetCurSel(kMatchTimeoutDefaultIndex);
  ColorButtons({IDOK});
  return TRUE;
}

HBRUSH CDlgCameraMode::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  if (type != CTLCOLOR_EDIT) return CConfigPage::OnCtlColor(dc, ctl, type);
  Default();
  ::SetBkMode(dc, TRANSPARENT);
  ::SetBkColor(dc, ui::kPageBackground);
  return m_brushBk;
}

void CDlgCameraMode::LoadMasterSlavePara() {
  LPR_MASTER_SLAVE_PARA rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetMasterSlavePara(Handle(), &rec) == 1;
  MarkRead(ok);
  if (!ok) return;
  m_read = rec;
  const bool on = rec.enable != 0;
  CheckDlgButton(IDC_MODE_ENABLE, on ? BST_CHECKED : BST_UNCHECKED);
  // The role read shows also while the mode is off (greyed out): switching
  // the mode on keeps the camera's role unless the operator picks another.
  CheckDlgButton(IDC_MODE_MASTER, rec.isMaster ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_MODE_SLAVE, rec.isMaster ? BST_UNCHECKED : BST_CHECKED);
  // A time-out no item fits shows no item and goes back as read.
  m_comboTimeout.SetCurSel(m_timeoutRead.Read(rec.matchTimeout, MatchTimeoutIndex(rec.matchTimeout)));
  const MasterAddress address = ParseMasterAddress(rec.masterIp);
  if (address.blank)
    m_ipMaster.ClearAddress();
  else
    m_ipMaster.SetAddress(address.hostOrder);
  NoteShown({IDC_MODE_ENABLE, IDC_MODE_MASTER, IDC_MODE_SLAVE, IDC_MODE_TIMEOUT, IDC_MODE_MASTER_IP});
  ApplyModeSwitch();
}

void CDlgCameraMode::ApplyModeSwitch() {
  const bool on = IsDlgButtonChecked(IDC_MODE_ENABLE) == BST_CHECKED;
  EnableItem(IDC_MODE_MASTER, on);
  EnableItem(IDC_MODE_SLAVE, on);
  EnableItem(IDC_MODE_TIMEOUT, on);
  EnableItem(IDC_MODE_MASTER_IP, on && IsDlgButtonChecked(IDC_MODE_SLAVE) == BST_CHECKED);
}

bool CDlgCameraMode::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_MODE_ENABLE:
      ApplyModeSwitch();
      return true;
    case IDC_MODE_MASTER:
    case IDC_MODE_SLAVE: {
      // The two choices exclude each other.
      const bool master = IsDlgButtonChecked(id) == BST_CHECKED ? id == IDC_MODE_MASTER : id != IDC_MODE_MASTER;
      CheckDlgButton(IDC_MODE_MASTER, master ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(IDC_MODE_SLAVE, master ? BST_UNCHECKED : BST_CHECKED);
      ApplyModeSwitch();
      return true;
    }
    default:
      return CConfigPage::OnCommand(id, code, ctl);
  }
}

void CDlgCameraMode::OnSave() {
  // Unread, the controls show their start values, not the camera's mode.
  if (!CheckReadBeforeSave()) return;
  CameraModeInput input;
  input.enable = IsDlgButtonChecked(IDC_MODE_ENABLE) == BST_CHECKED;
  input.master = IsDlgButtonChecked(IDC_MODE_MASTER) == BST_CHECKED;
  input.timeoutIndex = m_comboTimeout.GetCurSel();
  input.timeoutRead = m_timeoutRead;
  m_ipMaster.GetAddress(input.address[0], input.address[1], input.address[2], input.address[3]);
  LPR_MASTER_SLAVE_PARA shown;
  if (!BuildMasterSlave(input, shown)) {
    Report(false, kSaveMode);
    return;
  }
  // The mode switched on or off by the operator sends what the page shows
  // (off: everything zero but the address "0.0.0.0"); otherwise the record
  // read with the controls the operator changed laid over it.
  const LPR_MASTER_SLAVE_PARA rec =
      Unchanged(IDC_MODE_ENABLE)
          ? LayOverRead(m_read, shown,
                        {KEPT_FIELD(IDC_MODE_MASTER, LPR_MASTER_SLAVE_PARA, isMaster),
                         KEPT_FIELD(IDC_MODE_SLAVE, LPR_MASTER_SLAVE_PARA, isMaster),
                         KEPT_FIELD(IDC_MODE_TIMEOUT, LPR_MASTER_SLAVE_PARA, matchTimeout),
                         KEPT_FIELD(IDC_MODE_MASTER_IP, LPR_MASTER_SLAVE_PARA, masterIp)})
          : shown;
  Report(JxLPRClient_SetMasterSlavePara(Handle(), &rec) == 1, kSaveMode);
}
