/*
 * Implements the maintenance page and the scheduled-reboot dialog. The page shows device identity
 * read by RefreshDeviceInfo and runs one-shot camera operations from its buttons: firmware or ISP
 * upgrade, full or partial factory reset, database clearing, reboot, and configuration import and
 * export. Operations after which the camera restarts tell the main window through NotifyRestart.
 * Each change to the firmware path edit recomputes the ANSI path the upgrade sends and the MD5
 * digest shown. CRebootConfig reads the schedule when it opens and sends back that read schedule
 * with only the changed fields replaced.
 */
#include "DlgMaintain.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "Messages.h"
#include "Settings.h"
#include "res/MaintainPages.h"
#include "win32ui/Common.h"
#include "win32ui/ShellDialogs.h"

namespace {

// Status and message-box texts for Report; the two reset outcomes differ only in their texts.
const SaveOutcome kRebootOutcome{L"重启设备成功！", L"重启设备成功！", L"重启设备失败！", L"重启设备失败！", L"警告"};
const SaveOutcome kIspOutcome{L"ISP升级成功!", L"ISP升级成功！", L"ISP升级失败!", L"ISP升级失败！", L"警告"};
const SaveOutcome kFullResetOutcome{L"恢复出厂设置成功!", L"恢复出厂设置成功，设备即将重启！", L"恢复出厂设置失败!",
                                    L"设置完全恢复出厂设置失败，请重试！", L"警告"};
const SaveOutcome kPartialResetOutcome{L"恢复出厂设置成功!", L"恢复出厂设置成功，设备即将重启！！",
                                       L"恢复出厂设置失败!", L"设置部分恢复出厂设置失败，请重试！", L"警告"};

// Written as the last address after a full reset.
constexpr wchar_t kFactoryAddress[] = L"192.168.168.188";

// The size of the file at `path`; false when it cannot be opened for reading.
bool OpenedFileSize(const std::wstring& path, uint64_t& size) {
  // Opened only to learn the size; the handle is closed before returning.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER li{};
  const bool ok = ::GetFileSizeEx(file, &li) != 0;
  ::CloseHandle(file);
  // `li` starts at zero, so a failed size query writes 0; callers go by the return value.
  size = static_cast<uint64_t>(li.QuadPart);
  return ok;
}

}  // namespace

CDlgMaintain::CDlgMaintain() : CConfigPage(IDD_MAINTAIN, Hook::WhileEditing) {}

void CDlgMaintain::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // Device info and MAC are forgotten even before the window exists; the text fields are cleared
  // only once it does.
  m_deviceInfo = LPR_DEVICE_INFO{};
  m_strMac.clear();
  if (!m_hWnd) return;
  for (int id : {IDC_MT_MODEL, IDC_MT_EDITION, IDC_MT_HARDWARE, IDC_MT_SOFTWARE, IDC_MT_ALGORITHM, IDC_MT_SERIAL,
                 IDC_MT_MAC, IDC_MT_NET_ID, IDC_MT_TUOJI_VERSION})
    SetDlgItemText(id, L"");
}

bool CDlgMaintain::Create(HWND parent, const RECT& rc) {
  if (!ui::Page::Create(parent)) return false;
  ShowWindow(SW_HIDE);
  MoveWindow(rc);
  return true;
}

BOOL CDlgMaintain::OnInitDialog() {
  CConfigPage::OnInitDialog();
  ColorButtons({IDC_MT_FIRMWARE_BROWSE, IDC_MT_UPGRADE, IDC_MT_RESET_FULL, IDC_MT_RESET_PARTIAL, IDC_MT_CLEAR_DB,
                IDC_MT_REBOOT_SCHEDULE, IDC_MT_REBOOT, IDC_MT_IMPORT_BROWSE, IDC_MT_IMPORT, IDC_MT_EXPORT_BROWSE,
                IDC_MT_EXPORT});
  PlainGroupBoxes();
  m_progress.SubclassDlgItem(IDC_MT_PROGRESS, m_hWnd);
  // 0 to 100 matches the percent the upgrade callback passes to SetPos.
  m_progress.SetRange(0, 100);
  char sdk[64] = {};
  // One byte less than the buffer is offered, so the zeroed last byte always ends the text.
  JxLPRClient_ReadSDKVersion(sdk, sizeof(sdk) - 1);
  m_strClientVersion = L"V" + std::wstring(L"4.7.1") + L"_SDK-" + FieldToWide(sdk, sizeof(sdk), 63);
  SetDlgItemText(IDC_MT_CLIENT_VERSION, m_strClientVersion);
  return TRUE;
}

void CDlgMaintain::DoDataExchange(ui::DataExchange& dx) {
  dx.Text(IDC_MT_FIRMWARE_PATH, m_strFirmwarePath);
  dx.Text(IDC_MT_MD5, m_strMd5);
  dx.Text(IDC_MT_IMPORT_PATH, m_strImportPath);
  dx.Text(IDC_MT_EXPORT_PATH, m_strExportPath);
}

bool CDlgMaintain::IsHookedEdit(int id) const { return id == IDC_MT_EXPORT_PATH || id == IDC_MT_NET_ID; }

void CDlgMaintain::RefreshDeviceInfo() {
  LPR_DEVICE_INFO info;
  std::memset(&info, 0, sizeof(info));
  // Each of the three reads fills only its own fields; a failed read leaves them showing whatever
  // they held before.
  if (JxLPRClient_GetDeviceInfo(Handle(), &info) == 1) {
    m_deviceInfo = info;
    SetDlgItemText(IDC_MT_MODEL, ShownModel(FieldToWide(info.model, 31)));
    // Edition 0 shows one text; any other value shows the other.
    SetDlgItemText(IDC_MT_EDITION, info.edition == 0 ? L"专用版" : L"通用版");
    SetDlgItemText(IDC_MT_HARDWARE, FieldToWide(info.hardwareVersion, 31));
    SetDlgItemText(IDC_MT_SOFTWARE, FieldToWide(info.softwareVersion, 31));
    SetDlgItemText(IDC_MT_ALGORITHM, FieldToWide(info.algorithmVersion, 31));
    std::wstring serial = FieldToWide(info.serialNumber, 31);
    // The serial number is shown upper-cased.
    for (wchar_t& c : serial) c = static_cast<wchar_t>(::towupper(c));
    SetDlgItemText(IDC_MT_SERIAL, serial);
    // The full MAC is kept so OnMacLabel can later show it either in full or masked.
    m_strMac = FieldToWide(info.mac, 19);
    SetDlgItemText(IDC_MT_MAC, m_strMac);
  }
  char id[16];
  std::memset(id, 0, sizeof(id));
  if (JxLPRClient_GetNetUniqueID(Handle(), id) == 1) SetDlgItemText(IDC_MT_NET_ID, FieldToWide(id, 16));
  LPR_TUOJI_VERSION tuoji;
  std::memset(&tuoji, 0, sizeof(tuoji));
  // Any positive return counts as success here, unlike the reads above that need exactly 1.
  if (JxLPRClient_GetTuojiVersion(Handle(), &tuoji) > 0) {
    wchar_t text[80];
    // Five numbers joined by dots, then at most 8 characters of the suffix: version 1,2,3,4,5 with
    // suffix "abc" shows 1.2.3.4.5.abc.
    swprintf(text, 80, L"%d.%d.%d.%d.%d.%ls", tuoji.version[0], tuoji.version[1], tuoji.version[2], tuoji.version[3],
             tuoji.version[4], FieldToWide(tuoji.suffix, sizeof(tuoji.suffix)).substr(0, 8).c_str());
    SetDlgItemText(IDC_MT_TUOJI_VERSION, text);
  }
  // Each refresh empties the export path, so a path from an earlier refresh is not exported to.
  m_strExportPath.clear();
  SetDlgItemText(IDC_MT_EXPORT_PATH, m_strExportPath);
}

bool CDlgMaintain::OnCommand(UINT id, UINT code, HWND ctl) {
  // EN_CHANGE arrives for typed text and for the path OnBrowseFirmware writes, so both routes
  // update the stored paths and digest.
  if (id == IDC_MT_FIRMWARE_PATH && code == EN_CHANGE) {
    OnFirmwarePathChanged();
    return true;
  }
  // Label clicks are sorted out before the button switch and feed the MAC reveal sequence.
  if (code == STN_CLICKED || code == BN_CLICKED) {
    switch (id) {
      case IDC_MT_MODEL_LABEL: OnMacLabel(MacRevealSequence::Model); return true;
      case IDC_MT_HARDWARE_LABEL: OnMacLabel(MacRevealSequence::Hardware); return true;
      case IDC_MT_SOFTWARE_LABEL: OnMacLabel(MacRevealSequence::Software); return true;
      case IDC_MT_ALGORITHM_LABEL: OnMacLabel(MacRevealSequence::Algorithm); return true;
      case IDC_MT_MAC_LABEL: OnMacLabel(MacRevealSequence::Mac); return true;
      default: break;
    }
  }
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_MT_FIRMWARE_BROWSE: OnBrowseFirmware(); return true;
    case IDC_MT_UPGRADE: OnUpgrade(); return true;
    case IDC_MT_RESET_FULL: OnReset(true); return true;
    case IDC_MT_RESET_PARTIAL: OnReset(false); return true;
    case IDC_MT_CLEAR_DB: OnClearDatabase(); return true;
    case IDC_MT_REBOOT_SCHEDULE: OnRebootSchedule(); return true;
    case IDC_MT_REBOOT: OnReboot(); return true;
    case IDC_MT_IMPORT_BROWSE: OnChooseImportFile(); return true;
    case IDC_MT_IMPORT: OnImport(); return true;
    case IDC_MT_EXPORT_BROWSE: OnChooseExportFolder(); return true;
    case IDC_MT_EXPORT: OnExport(); return true;
    default: return CConfigPage::OnCommand(id, code, ctl);
  }
}

void CDlgMaintain::OnFirmwarePathChanged() {
  m_strFirmwarePath = GetDlgItemText(IDC_MT_FIRMWARE_PATH);
  // A path that does not fit the library's field is not kept: the upgrade
  // then asks for a proper file.
  if (!FirmwareFilePath(m_strFirmwarePath, m_strFirmwareAnsi)) m_strFirmwareAnsi.clear();
  CFileMd5 md5;
  unsigned char digest[16];
  // The digest is shown only when a non-empty path hashes; otherwise the MD5 field keeps its
  // earlier text.
  if (!m_strFirmwarePath.empty() && md5.GetFileDigest(m_strFirmwarePath, digest)) {
    wchar_t hex[33];
    // Each byte becomes two uppercase hex digits, filling 32 characters plus the terminator of
    // `hex`.
    for (int i = 0; i < 16; ++i) swprintf(hex + i * 2, 3, L"%02X", digest[i]);
    m_strMd5 = hex;
    SetDlgItemText(IDC_MT_MD5, m_strMd5);
  }
  // Freed on every path, including when no digest was taken.
  md5.FreeCryptLibrary();
}

void CDlgMaintain::OnBrowseFirmware() {
  std::wstring path = m_strFirmwarePath;
  // Opens at the current path; a cancel changes nothing.
  if (!ui::ChooseFile(m_hWnd, false, L"All Files (*.*)|*.*||", nullptr, path)) return;
  SetDlgItemText(IDC_MT_FIRMWARE_PATH, path);  // the change notice takes it over
}

void JXLPR_CALL CDlgMaintain::UpgradeStatusCallBack(LPR_HANDLE, int percent, void* user) {
  // `user` is the page passed at registration in OnUpgrade; each percent is recorded in
  // m_progressSeen and shown on the bar.
  auto* page = static_cast<CDlgMaintain*>(user);
  if (!page) return;
  page->m_progressSeen.push_back(percent);
  page->m_progress.SetPos(percent);
}

void CDlgMaintain::OnUpgrade() {
  uint64_t size = 0;
  // An empty path or a file that cannot be opened ends the upgrade without any message.
  if (m_strFirmwarePath.empty() || !OpenedFileSize(m_strFirmwarePath, size)) return;
  m_progressSeen.clear();
  // The model name is bounded by its field size, so a name filling the whole field is still read
  // safely.
  const std::string model(m_DeviceInfo.modelName, strnlen(m_DeviceInfo.modelName, sizeof(m_DeviceInfo.modelName)));
  // RouteUpgrade decides from model, path and file size among the ISP upgrade, a refusal that
  // empties the path fields, or the ordinary upgrade below.
  switch (RouteUpgrade(model, m_strFirmwarePath, size)) {
    case UpgradeRoute::Isp: {
      // The ISP upgrade needs the ANSI path and counts any positive return as success.
      const bool ok = !m_strFirmwareAnsi.empty() && JxLPRClient_UpGradeISP(Handle(), m_strFirmwareAnsi.c_str()) > 0;
      if (ok) m_progress.SetPos(100);
      Report(ok, kIspOutcome);
      return;
    }
    case UpgradeRoute::WrongFile:
      m_strFirmwarePath.clear();
      m_strFirmwareAnsi.clear();
      m_strMd5.clear();
      SetDlgItemText(IDC_MT_FIRMWARE_PATH, m_strFirmwarePath);
      SetDlgItemText(IDC_MT_MD5, m_strMd5);
      Box(L"文件选择错误！", L"警告", MB_ICONEXCLAMATION);
      return;
    case UpgradeRoute::Ordinary:
      break;
  }
  if (m_strFirmwareAnsi.empty()) {
    Box(L"请选择正确的升级文件！", L"警告", MB_ICONEXCLAMATION);
    return;
  }
  // The callback is registered only for this request and removed afterwards, so later progress
  // notices do not reach the page.
  JxLPRClient_UpgradeStatusCallBack(Handle(), &CDlgMaintain::UpgradeStatusCallBack, this);
  const int result = JxLPRClient_UpgradeRequest(Handle(), m_strFirmwareAnsi.c_str());
  // An empty message shows no box.
  const std::wstring message = UpgradeResultMessage(result);
  if (!message.empty()) Box(message, L"提示", MB_ICONINFORMATION);
  JxLPRClient_UpgradeStatusCallBack(Handle(), nullptr, nullptr);
  m_progress.SetPos(0);
  // Only a result of 0 counts as a successful download.
  if (result != 0) {
    Status(L"升级失败!");
    return;
  }
  Status(L"下载成功，正在升级!");
  CDlgPrompt prompt;
  prompt.m_strText = L"下载成功！\r\n\r\n固件下载成功，升级需要等待2分钟，严禁切断电源，请耐心等待...\r\n\r\n";
  prompt.DoModal(m_hWnd);
  // Posted, so the main window handles the restart after this handler returns.
  NotifyRestart(false);
}

void CDlgMaintain::NotifyRestart(bool send) const {
  // `send` true waits for the main window to handle the notice, false posts it and returns at
  // once; without a main window nothing is sent.
  if (!m_hMainWnd) return;
  if (send)
    ::SendMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, MAINWND_DEVICE_RESTART, 0);
  else
    ::PostMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, MAINWND_DEVICE_RESTART, 0);
}

void CDlgMaintain::OnReboot() {
  // Anything but OK cancels the reboot.
  if (Box(L"确定重启设备？", L"提示", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  const bool ok = JxLPRClient_RebootDevice(Handle(), &m_nRebootMode) == 1;
  Report(ok, kRebootOutcome);
  if (ok) NotifyRestart(false);
}

void CDlgMaintain::OnReset(bool full) {
  const wchar_t* question = full ? L"确定完全恢复出厂设置？" : L"确定恢复出厂设置？";
  if (Box(question, L"提示", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  // Mode 1 asks for the full reset, 0 for the partial one.
  const int32_t mode = full ? 1 : 0;
  const bool ok = JxLPRClient_ResetSettingDev(Handle(), &mode) == 1;
  const SaveOutcome& texts = full ? kFullResetOutcome : kPartialResetOutcome;
  if (!ok) {
    Report(false, texts);
    return;
  }
  Status(texts.okStatus);
  // After a full reset the camera answers on its factory address.
  if (full) WriteProfileText(UserIniPath(), kKeyLastIP, kFactoryAddress);
  Box(texts.okBox, L"提示", MB_OK);
  NotifyRestart(false);
}

void CDlgMaintain::OnClearDatabase() {
  if (Box(L"确定清空数据库？", L"提示", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  // Reported on the status line only, with no message box either way.
  Status(JxLPRClient_ClearDB(Handle()) == 1 ? L"清空脱机程序的数据库信息,成功!" : L"清空脱机程序的数据库信息,失败!");
}

void CDlgMaintain::OnRebootSchedule() {
  // The dialog gets the connection handle and does its own read and save.
  CRebootConfig dlg(Handle());
  dlg.DoModal(m_hWnd);
}

void CDlgMaintain::OnChooseImportFile() {
  std::wstring path;
  if (!ui::ChooseFile(m_hWnd, false, L"Describe Files (*.xml)|*.xml|All Files (*.*)|*.*||", nullptr, path)) return;
  m_strImportPath = path;
  SetDlgItemText(IDC_MT_IMPORT_PATH, m_strImportPath);
}

void CDlgMaintain::OnImport() {
  UpdateData(TRUE);
  std::string ansi;
  // A path that does not fit the library's field is refused like an empty one.
  if (!ConfigFilePath(m_strImportPath, ansi)) {
    Box(L"请选择文件！", L"提示", MB_ICONEXCLAMATION);
    Status(L"文件导入失败!");
    return;
  }
  // Success and the two named failures get their own texts; any other result shows the general
  // failure text.
  const int result = JxLPRClient_Import_Config(Handle(), ansi.c_str());
  if (result == LPR_IMPORT_OK) {
    Status(L"文件导入成功!");
    Box(L"文件导入成功,设备即将重启！", L"提示", MB_OK);
    // Sent rather than posted, so the main window handles the restart before this returns.
    NotifyRestart(true);
    return;
  }
  const wchar_t* text = result == LPR_IMPORT_FILE_ERROR  ? L"文件打开失败！"
                        : result == LPR_IMPORT_NOT_SENT ? L"文件发送失败！"
                                                        : L"文件导入失败！";
  Box(text, L"提示", MB_ICONEXCLAMATION);
  Status(L"文件导入失败!");
}

void CDlgMaintain::OnChooseExportFolder() {
  std::wstring folder;
  // Only a return of 1 takes the chosen folder.
  if (ui::BrowseForFolder(m_hWnd, L"请选择需要打包的目录：", folder) != 1) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  // The file name comes from the chosen folder and the local time, through ExportFilePath.
  m_strExportPath = ExportFilePath(folder, local);
  SetDlgItemText(IDC_MT_EXPORT_PATH, m_strExportPath);
}

void CDlgMaintain::OnExport() {
  UpdateData(TRUE);
  std::string ansi;
  if (!ConfigFilePath(m_strExportPath, ansi)) {
    Box(L"请输入保存的文件名！", L"提示", MB_ICONEXCLAMATION);
    Status(L"文件导出失败!");
    return;
  }
  const int result = JxLPRClient_Export_Config(Handle(), ansi.c_str());
  // Only 1 is success; -1 is reported as the file failing to open, and any other result as a
  // general failure.
  if (result == 1) {
    Status(L"文件导出成功!");
    Box(L"导出成功！", L"提示", MB_OK);
    return;
  }
  Box(result == -1 ? L"文件打开失败！" : L"文件导出失败！", L"提示", MB_ICONEXCLAMATION);
  Status(L"文件导出失败!");
}

void CDlgMaintain::OnMacLabel(MacRevealSequence::Label label) {
  // Every label click advances the sequence; only a click on the MAC label redraws the MAC field,
  // in full when Click returned true and masked otherwise.
  const bool reveal = m_macSequence.Click(label);
  if (label != MacRevealSequence::Mac) return;
  SetDlgItemText(IDC_MT_MAC, reveal ? m_strMac : MaskedMac(m_strMac));
}

// ---------------------------------------------------------------- scheduled reboot

CRebootConfig::CRebootConfig(int handle)
    : ui::Dialog(IDD_REBOOT_CONFIG), m_nHandle(handle), m_brush(::CreateSolidBrush(ui::kPageBackground)) {}

BOOL CRebootConfig::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  m_btnOk.SubclassDlgItem(IDC_RB_OK, m_hWnd);
  SetButtonColors(m_btnOk);
  HWND day = GetDlgItem(IDC_RB_DAY), hour = GetDlgItem(IDC_RB_HOUR), minute = GetDlgItem(IDC_RB_MINUTE);
  // Day item 0 is the first text, then Monday to Sunday as items 1 to 7; the selected index is the
  // day sent.
  for (const wchar_t* d : {L"天", L"星期一", L"星期二", L"星期三", L"星期四", L"星期五", L"星期六", L"星期日"})
    ::SendMessageW(day, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d));
  wchar_t text[8];
  // Hours get items 0 to 23 and minutes 0 to 59, so an item's index equals its number.
  for (int i = 0; i < 60; ++i) {
    swprintf(text, 8, L"%d ", i);
    if (i < 24) ::SendMessageW(hour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    ::SendMessageW(minute, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // The lists show an item only when the camera's schedule was read.
  LPR_REBOOT_TIME schedule;
  std::memset(&schedule, 0, sizeof(schedule));
  // Any positive return counts as read; without a read the lists keep no selection and OnSet
  // refuses.
  if (JxLPRClient_GetRebootTime(m_nHandle, &schedule) > 0) {
    m_bRead = true;
    m_read = schedule;
    m_nEnable = schedule.enable != 0 ? BST_CHECKED : BST_UNCHECKED;
    m_nDay = schedule.day;
    m_nHour = schedule.hour;
    m_nMinute = schedule.minute;
    UpdateData(FALSE);
  }
  return TRUE;
}

void CRebootConfig::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(IDC_RB_ENABLE, m_nEnable);
  dx.CBIndex(IDC_RB_DAY, m_nDay);
  dx.CBIndex(IDC_RB_HOUR, m_nHour);
  dx.CBIndex(IDC_RB_MINUTE, m_nMinute);
}

bool CRebootConfig::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_RB_OK && code == BN_CLICKED) {
    OnSet();
    return true;
  }
  return ui::Dialog::OnCommand(id, code, ctl);
}

HBRUSH CRebootConfig::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  // Static, dialog and button backgrounds use the page brush and draw text with a transparent
  // background.
  if (type == CTLCOLOR_STATIC || type == CTLCOLOR_DLG || type == CTLCOLOR_BTN) {
    ::SetBkMode(dc, TRANSPARENT);
    return m_brush;
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}

void CRebootConfig::OnSet() {
  // The fifth word goes back as read: without a read there is nothing to send.
  if (!m_bRead) {
    CStatusSender::GetInstance().SendStatusText(kUnreadSaveRefused);
    MessageBox(kUnreadSaveRefused, L"提示", MB_ICONEXCLAMATION);
    return;
  }
  UpdateData(TRUE);
  // A switch other than 0/1 and a day, hour or minute no item fits go back
  // as read until the operator changes them.
  LPR_REBOOT_TIME schedule = m_read;
  LayOver(*this, {IDC_RB_ENABLE}, schedule.enable, m_nEnable == BST_CHECKED ? 1 : 0);
  LayOver(*this, {IDC_RB_DAY}, schedule.day, m_nDay);
  LayOver(*this, {IDC_RB_HOUR}, schedule.hour, m_nHour);
  LayOver(*this, {IDC_RB_MINUTE}, schedule.minute, m_nMinute);
  // Any return of 1 or more counts as success; the dialog stays open either way, and m_read keeps
  // the schedule as first read.
  const bool ok = JxLPRClient_SetRebootTime(m_nHandle, &schedule) >= 1;
  const wchar_t* text = ok ? L"重启时间设置成功!" : L"重启时间设置失败!";
  CStatusSender::GetInstance().SendStatusText(text);
  MessageBox(text, L"提示", ok ? MB_OK : MB_ICONEXCLAMATION);
}
