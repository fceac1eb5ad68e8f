#include "DlgControlPanel.h"

#include <cstring>

#include "res/ServerPages.h"

namespace {

// The check boxes in the order of m_checks, with the setting each shows.
struct CheckBinding {
  int id;
  bool BoardSettings::*field;
};
const CheckBinding kChecks[] = {
    {IDC_BRD_INNER_PARK, &BoardSettings::innerPark},
    {IDC_BRD_TEMP_MANUAL, &BoardSettings::tempOfflineManual},
    {IDC_BRD_ILLEGAL_RECORD, &BoardSettings::illegalRecord},
    {IDC_BRD_ZERO_PLATE, &BoardSettings::zeroPlateOpen},
    {IDC_BRD_ZERO_FEE, &BoardSettings::zeroFeeOpen},
    {IDC_BRD_LIGHT, &BoardSettings::lightByBrightness},
    {IDC_BRD_LOOP, &BoardSettings::loopDetect},
    {IDC_BRD_HIDE_FEE, &BoardSettings::hideOfflineFee},
    {IDC_BRD_WHITE_PLATE, &BoardSettings::whitePlateOpen},
    {IDC_BRD_TEMP_OFFLINE, &BoardSettings::tempOffline},
    {IDC_BRD_TEMP_SPEECH, &BoardSettings::tempSpeech},
    {IDC_BRD_MONTHLY_ONLINE, &BoardSettings::monthlyOnlineOpen},
    {IDC_BRD_CANCEL_FEE, &BoardSettings::cancelOfflineFee},
};
static_assert(sizeof(kChecks) / sizeof(kChecks[0]) <= 14, "one page value per check box");

}  // namespace

CDlgControlPanel::CDlgControlPanel() : CConfigPage(IDD_CFG_BOARD, Hook::None) {}

void CDlgControlPanel::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_link.ip.clear();
  m_NetConfig = LPR_NET_CONFIG{};
  m_frameA = BoardFrameA{};
  m_frameB = BoardFrameB{};
  m_frameAFrom.clear();
  m_settings = BoardSettings{};
  // Nothing of the last board shows, nor comes back with a later exchange.
  m_nExit = -1;
  for (int& check : m_checks) check = BST_UNCHECKED;
  m_strLightOn.clear();
  m_strLightOff.clear();
  if (!m_hWnd) return;
  EnableItem(IDC_BRD_SAVE, false);
  UpdateData(FALSE);
  ForgetShown();
}

BOOL CDlgControlPanel::OnInitDialog() {
  CConfigPage::OnInitDialog();
  ColorButtons({IDC_BRD_READ, IDC_BRD_SAVE});
  EnableItem(IDC_BRD_SAVE, false);
  UpdateData(FALSE);
  return TRUE;
}

void CDlgControlPanel::DoDataExchange(ui::DataExchange& dx) {
  dx.Radio(IDC_BRD_ENTRANCE, m_nExit);
  for (size_t i = 0; i < sizeof(kChecks) / sizeof(kChecks[0]); ++i) dx.Check(kChecks[i].id, m_checks[i]);
  dx.Text(IDC_BRD_LIGHT_ON, m_strLightOn);
  dx.Text(IDC_BRD_LIGHT_OFF, m_strLightOff);
}

void CDlgControlPanel::LoadBoardAddress(const CURRENT_DEVICE_INFO& info) {
  m_DeviceInfo = info;
  // The fill light by brightness: off for the models without it, on again
  // for a later camera that has it.
  for (int id : {IDC_BRD_LIGHT, IDC_BRD_LIGHT_ON, IDC_BRD_LIGHT_OFF}) EnableItem(id, !IsR9040());
  // An address that could not be read is none: the frames of the last
  // camera's board must not go to it.
  std::memset(&m_NetConfig, 0, sizeof(m_NetConfig));
  m_link.ip.clear();
  if (JxLPRClient_GetNetConfig(Handle(), &m_NetConfig) == 1)
    m_link.ip.assign(m_NetConfig.ip, strnlen(m_NetConfig.ip, sizeof(m_NetConfig.ip)));
  // Frame A holds another board's bits: no save before the next read.
  if (m_link.ip != m_frameAFrom) {
    m_frameAFrom.clear();
    EnableItem(IDC_BRD_SAVE, false);
  }
}

bool CDlgControlPanel::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code == BN_CLICKED && id == IDC_BRD_READ) {
    OnRead();
    return true;
  }
  if (code == BN_CLICKED && id == IDC_BRD_SAVE) {
    OnSave();
    return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

void CDlgControlPanel::OnRead() {
  UpdateData(TRUE);
  BoardSettings s = m_settings;
  BoardFrameA frame;
  BoardFrameB frameB;
  bool ok = BoardReadA(m_link, frame, s);
  if (ok) {
    m_frameA = frame;
    m_frameAFrom = m_link.ip;
    ok = BoardReadB(m_link, frameB, s);
  }
  if (!ok) {
    // The controls no longer hold what the board has: no save before the
    // next read succeeds.
    m_frameAFrom.clear();
    EnableItem(IDC_BRD_SAVE, false);
    Status(L"参数读取失败！");
    Box(L"参数读取失败！", L"提示", MB_ICONEXCLAMATION);
    return;
  }
  m_settings = s;
  m_frameB = frameB;
  EnableItem(IDC_BRD_SAVE, true);
  m_nExit = s.entrance ? 0 : 1;
  for (size_t i = 0; i < sizeof(kChecks) / sizeof(kChecks[0]); ++i)
    m_checks[i] = s.*kChecks[i].field ? BST_CHECKED : BST_UNCHECKED;
  m_strLightOn = std::to_wstring(s.lightOn);
  m_strLightOff = std::to_wstring(s.lightOff);
  Status(L"参数读取成功！");
  UpdateData(FALSE);
}

void CDlgControlPanel::OnSave() {
  if (m_frameAFrom.empty() || m_frameAFrom != m_link.ip) return;  // the button is off until a read
  UpdateData(TRUE);
  int on = 0, off = 0;
  // A refusal leaves both fields as the operator typed them, for him to
  // mend: a value put in their place would go to the board with the next
  // save, though nobody chose it.
  const wchar_t* text = nullptr;
  // The order of the two values is checked only when the operator typed one
  // of them: values the board gave go back as it gave them.
  const bool typed = m_strLightOn != std::to_wstring(m_settings.lightOn) ||
                     m_strLightOff != std::to_wstring(m_settings.lightOff);
  switch (CheckBrightness(m_strLightOn, m_strLightOff, !IsR9040() && typed, on, off)) {
    case BrightnessError::None:
      break;
    case BrightnessError::LightOnText:
      text = L"低于亮度设置只能是0--255之间的整数！";
      break;
    case BrightnessError::LightOffText:
      text = L"高于亮度设置只能是0--255之间的整数！";
      break;
    case BrightnessError::LightOnRange:
      text = L"开启值只能是0--255之间的整数！";
      break;
    case BrightnessError::LightOffRange:
      text = L"关闭值只能是0--255之间的整数！";
      break;
    case BrightnessError::Order:
      text = L"亮度关闭值不能等于或小于开启值！";
      break;
  }
  if (text) {
    Box(text, L"提示", MB_ICONEXCLAMATION);
    return;
  }
  BoardSettings s = m_settings;
  s.entrance = m_nExit != 1;
  for (size_t i = 0; i < sizeof(kChecks) / sizeof(kChecks[0]); ++i) s.*kChecks[i].field = m_checks[i] == BST_CHECKED;
  s.lightOn = on;
  s.lightOff = off;
  const bool ok = BoardWrite(m_link, s, m_frameA, m_frameB);
  if (ok) m_settings = s;
  Status(ok ? L"参数保存成功！" : L"参数保存失败！");
  Box(ok ? L"参数保存成功！" : L"参数保存失败！", L"提示", ok ? MB_OK : MB_ICONEXCLAMATION);
}
