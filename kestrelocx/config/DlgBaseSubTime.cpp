/*
 * Shows the camera's clock beside the PC's and sets either the camera's clock or its NTP client.
 * TIMECFG_SHOW reads the NTP settings into the controls and starts a 500 ms timer that refreshes
 * both clocks. TIMECFG_HIDE or destruction stops that timer. A clock save takes its moment from
 * the two pickers or from the PC's local time. An NTP save starts from the record last read and
 * lays only the edited controls over it, so unedited values go back to the camera as it gave them.
 */
#include "DlgBaseSubTime.h"

#include <commctrl.h>

#include <cstring>

#include "Messages.h"
#include "res/DevicePages.h"

namespace {

const wchar_t kChooseMode[] = L"手动设置？\r\n与本机时间同步？\r\n\r\n请选择一种设置方式";
const wchar_t kYearTooLate[] = L"摄像机最大可设置到2038年，当前操作无效！";
const wchar_t kServerTooLong[] = L"服务器地址不能超过63个字节！";
const SaveOutcome kSaveClock{L"设备时间设置成功!", L"设备时间设置成功！", L"设备时间设置失败!", L"设备时间设置失败！",
                             L"提示", MB_OK};
const SaveOutcome kSaveNtp{L"启用NTP服务器校准时间成功！", L"启用NTP服务器校准时间成功！",
                           L"启用NTP服务器校准时间失败！", L"启用NTP服务器校准时间失败！", L"提示", MB_OK};

// Copies the six calendar and clock fields only; the day of week and milliseconds are dropped.
LPR_DEV_DATE_TIME FromSystemTime(const SYSTEMTIME& st) {
  return LPR_DEV_DATE_TIME{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

// The picker's value; false when the picker has none.
bool PickerTime(HWND picker, SYSTEMTIME& st) {
  // Only GDT_VALID counts; a picker set to "none" or one that reports an error gives false.
  return ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
}

}  // namespace

CDlgBaseSubTime::CDlgBaseSubTime() : CConfigPage(IDD_DEV_TIME) {}

void CDlgBaseSubTime::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  // Zeroed so nothing of the last camera can return through the LayOver calls in OnSaveNtp.
  m_readNtp = LPR_DEV_NTP_PARAM{};
  // A failed read of the next camera shows these, not the last camera's.
  m_nNtpEnable = BST_UNCHECKED;
  m_strNtpServer.clear();
  m_interval = NtpIntervalParts{};
  EmptyControls({IDC_TIME_NTP_ENABLE, IDC_TIME_NTP_SERVER, IDC_TIME_NTP_HOURS, IDC_TIME_NTP_MINUTES,
                 IDC_TIME_NTP_SECONDS, IDC_TIME_CAM_DATE, IDC_TIME_CAM_TIME});
}

BOOL CDlgBaseSubTime::OnInitDialog() {
  CConfigPage::OnInitDialog();
  CheckDlgButton(IDC_TIME_MANUAL, BST_UNCHECKED);
  CheckDlgButton(IDC_TIME_SYNC_PC, BST_UNCHECKED);
  m_comboHours.SubclassDlgItem(IDC_TIME_NTP_HOURS, m_hWnd);
  m_comboMinutes.SubclassDlgItem(IDC_TIME_NTP_MINUTES, m_hWnd);
  m_comboSeconds.SubclassDlgItem(IDC_TIME_NTP_SECONDS, m_hWnd);
  // The combo index equals the value: hours get 0–23, minutes and seconds 0–59. The CBIndex
  // exchanges and SplitNtpInterval rely on this.
  for (int i = 0; i < 60; ++i) {
    const std::wstring item = std::to_wstring(i);
    if (i < 24) m_comboHours.AddString(item.c_str());
    m_comboMinutes.AddString(item.c_str());
    m_comboSeconds.AddString(item.c_str());
  }
  ColorButtons({IDC_TIME_SAVE, IDC_TIME_NTP_SAVE});
  UpdateData(FALSE);
  return TRUE;
}

void CDlgBaseSubTime::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(IDC_TIME_NTP_ENABLE, m_nNtpEnable);
  dx.Text(IDC_TIME_NTP_SERVER, m_strNtpServer);
  dx.CBIndex(IDC_TIME_NTP_HOURS, m_interval.hours);
  dx.CBIndex(IDC_TIME_NTP_MINUTES, m_interval.minutes);
  dx.CBIndex(IDC_TIME_NTP_SECONDS, m_interval.seconds);
}

bool CDlgBaseSubTime::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_TIMECFG_PAGE) return CConfigPage::OnMessage(msg, wp, lp, result);
  if (wp == TIMECFG_SHOW) {
    // With lp zero, the device record from an earlier message stays in use.
    if (lp) m_DeviceInfo = *reinterpret_cast<const CURRENT_DEVICE_INFO*>(lp);
    LoadNtpParam();
    // m_bClock records whether SetTimer succeeded; IsClockRunning reports it.
    m_bClock = SetTimer(kClockTimer, kClockMs) != 0;
  } else if (wp == TIMECFG_HIDE) {
    StopClock();
  }
  result = 0;
  return true;
}

void CDlgBaseSubTime::StopClock() {
  // Guarded by m_hWnd because it also runs on the destroy path.
  if (m_hWnd) KillTimer(kClockTimer);
  m_bClock = false;
}

void CDlgBaseSubTime::OnDestroy() {
  StopClock();
  CConfigPage::OnDestroy();
}

void CDlgBaseSubTime::LoadNtpParam() {
  LPR_DEV_NTP_PARAM rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetDevNtpParam(Handle(), &rec) == 1;
  MarkRead(ok);
  // Only a successful read replaces the members; after a failure they keep what the reset or the
  // previous read left.
  if (ok) {
    m_readNtp = rec;
    m_nNtpEnable = rec.enable ? BST_CHECKED : BST_UNCHECKED;
    m_strNtpServer = FieldToWide(rec.server, 63);
    // An interval the lists cannot show leaves them unselected.
    SplitNtpInterval(rec.interval, m_interval);
  }
  UpdateData(FALSE);
  // Records the server text as shown, so a later save can tell it apart from an operator's edit.
  NoteShown(IDC_TIME_NTP_SERVER);
}

void CDlgBaseSubTime::OnTimer(UINT_PTR id) {
  if (id != kClockTimer) return CConfigPage::OnTimer(id);
  LPR_DEV_DATE_TIME cam;
  std::memset(&cam, 0, sizeof(cam));
  // Only the four clock texts change: the user's input stays as typed.
  if (JxLPRClient_GetDevDateTime(Handle(), &cam) == 1) {
    // When the camera read fails, the camera texts keep their last values while the PC texts still
    // refresh below.
    const ClockTexts t = FormatClock(cam);
    SetDlgItemText(IDC_TIME_CAM_DATE, t.date);
    SetDlgItemText(IDC_TIME_CAM_TIME, t.time);
  }
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  const ClockTexts pc = FormatClock(FromSystemTime(now));
  SetDlgItemText(IDC_TIME_PC_DATE, pc.date);
  SetDlgItemText(IDC_TIME_PC_TIME, pc.time);
}

bool CDlgBaseSubTime::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return CConfigPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_TIME_MANUAL:
    case IDC_TIME_SYNC_PC:
      // The two buttons act as one exclusive choice. Both start unchecked, so OnSaveClock can ask
      // which mode is meant.
      CheckDlgButton(IDC_TIME_MANUAL, id == IDC_TIME_MANUAL ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(IDC_TIME_SYNC_PC, id == IDC_TIME_SYNC_PC ? BST_CHECKED : BST_UNCHECKED);
      return true;
    case IDC_TIME_SAVE:
      OnSaveClock();
      return true;
    case IDC_TIME_NTP_SAVE:
      OnSaveNtp();
      return true;
    default:
      return CConfigPage::OnCommand(id, code, ctl);
  }
}

void CDlgBaseSubTime::OnSaveClock() {
  const bool manual = IsDlgButtonChecked(IDC_TIME_MANUAL) == BST_CHECKED;
  const bool syncPc = IsDlgButtonChecked(IDC_TIME_SYNC_PC) == BST_CHECKED;
  if (!manual && !syncPc) {
    Box(kChooseMode, L"提示", MB_ICONINFORMATION);
    return;
  }
  LPR_DEV_DATE_TIME rec;
  std::memset(&rec, 0, sizeof(rec));
  if (manual) {
    SYSTEMTIME date{}, time{};
    // A picker without a valid value is reported as a failed save, and the camera is never called.
    if (!PickerTime(GetDlgItem(IDC_TIME_PICK_DATE), date) || !PickerTime(GetDlgItem(IDC_TIME_PICK_TIME), time)) {
      Report(false, kSaveClock);
      return;
    }
    // The date comes from the date picker and the time of day from the time picker.
    rec = LPR_DEV_DATE_TIME{date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute, time.wSecond};
  } else {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    rec = FromSystemTime(now);
  }
  // Checked in both modes, so a PC clock beyond the settable range is refused too.
  if (!IsSettableYear(rec.year)) {
    Box(kYearTooLate, L"警告", MB_ICONEXCLAMATION);
    return;
  }
  Report(JxLPRClient_SetDevDateTime(Handle(), &rec) == 1, kSaveClock);
}

void CDlgBaseSubTime::OnSaveNtp() {
  // Unread, the server field and the interval lists are empty: saving them
  // would clear the camera's settings.
  if (!CheckReadBeforeSave()) return;
  // Pulls the controls into the members before they are validated.
  UpdateData(TRUE);
  LPR_DEV_NTP_PARAM shown;
  // Every error from BuildNtpParam is shown with the server-length message.
  if (BuildNtpParam(m_nNtpEnable == BST_CHECKED, m_strNtpServer, m_interval, shown) != NtpInputError::None) {
    Box(kServerTooLong, L"警告", MB_ICONEXCLAMATION);
    return;
  }
  // An interval the lists cannot show (a day or more) goes back as read
  // until the operator picks one of its parts; so does a switch other than
  // 0/1 and a server address the field cannot show.
  LPR_DEV_NTP_PARAM rec = m_readNtp;
  LayOver(*this, {IDC_TIME_NTP_ENABLE}, rec.enable, shown.enable);
  LayOver(*this, {IDC_TIME_NTP_SERVER}, rec.server, shown.server);
  LayOver(*this, {IDC_TIME_NTP_HOURS, IDC_TIME_NTP_MINUTES, IDC_TIME_NTP_SECONDS}, rec.interval, shown.interval);
  // The SDK's 1 means success; Report shows the matching outcome text.
  Report(JxLPRClient_SetDevNtpParam(Handle(), &rec) == 1, kSaveNtp);
}
