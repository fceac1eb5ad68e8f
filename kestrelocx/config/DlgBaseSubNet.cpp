#include "DlgBaseSubNet.h"

#include <cstring>

#include "Messages.h"
#include "Settings.h"
#include "ShellHelpers.h"
#include "res/ConfigPages.h"

namespace {

const wchar_t kUnchanged[] = L"内容未修改！";
const wchar_t kConfirmChange[] = L"修改IP后,可能造成设备无法连接，请确定是否修改IP？";
const wchar_t kSubnetMismatch[] = L"设备IP跟网关不在同一网段，请重新输入!";
const wchar_t kSaveFailed[] = L"设置失败！\r\n\r\n请检查输入的网络参数是否正确！";
const wchar_t kPortRange[] = L"请输入一个从1到65535的正整数!";

// An address text of the record as the address controls show it.
std::wstring AddressField(const char (&field)[16]) { return FieldToWide(field, 23); }

}  // namespace

CDlgBaseSubNet::CDlgBaseSubNet() : CConfigPage(IDD_CFG_NET) {}

void CDlgBaseSubNet::ResetForNewConnection() {
  CConfigPage::ResetForNewConnection();
  m_NetConfig = LPR_NET_CONFIG{};
  // A failed read of the next camera shows nothing of the camera before.
  EmptyControls({IDC_NET_DHCP, IDC_NET_IP, IDC_NET_MASK, IDC_NET_GATEWAY, IDC_NET_DNS, IDC_NET_PORT});
}

BOOL CDlgBaseSubNet::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_comboDhcp.SubclassDlgItem(IDC_NET_DHCP, m_hWnd);
  m_ipAddress.SubclassDlgItem(IDC_NET_IP, m_hWnd);
  m_ipMask.SubclassDlgItem(IDC_NET_MASK, m_hWnd);
  m_ipGateway.SubclassDlgItem(IDC_NET_GATEWAY, m_hWnd);
  m_ipDns.SubclassDlgItem(IDC_NET_DNS, m_hWnd);
  // The mask proposes the classful mask of the address when it gets the focus.
  m_ipMask.m_pIPAddress = &m_ipAddress;
  ColorButtons({IDC_NET_SAVE});
  return TRUE;
}

void CDlgBaseSubNet::DoDataExchange(ui::DataExchange& dx) {
  dx.CBIndex(IDC_NET_DHCP, m_input.dhcp);
  dx.AddressText(IDC_NET_IP, m_input.ip);
  dx.AddressText(IDC_NET_MASK, m_input.mask);
  dx.AddressText(IDC_NET_GATEWAY, m_input.gateway);
  dx.AddressText(IDC_NET_DNS, m_input.dns);
  dx.Text(IDC_NET_PORT, m_input.port);
  dx.MinMaxInt(IDC_NET_PORT, m_input.port, kPortMin, kPortMax, kPortRange);
}

void CDlgBaseSubNet::LoadNetConfig(HWND mainWnd) {
  m_hMainWnd = mainWnd;
  LPR_NET_CONFIG rec;
  std::memset(&rec, 0, sizeof(rec));
  const bool ok = JxLPRClient_GetNetConfig(Handle(), &rec) == 1;
  MarkRead(ok);
  if (!ok) return;
  m_NetConfig = rec;
  m_comboDhcp.ResetContent();
  m_comboDhcp.AddString(L"禁用");
  m_comboDhcp.AddString(L"启用");
  // A choice the list does not have shows no item.
  m_input.dhcp = rec.dhcp;
  m_input.ip = AddressField(rec.ip);
  m_input.mask = AddressField(rec.mask);
  m_input.gateway = AddressField(rec.gateway);
  m_input.dns = AddressField(rec.dns);
  m_input.port = rec.port;
  UpdateData(FALSE);
  NoteShown({IDC_NET_IP, IDC_NET_MASK, IDC_NET_GATEWAY, IDC_NET_DNS, IDC_NET_PORT});
}

bool CDlgBaseSubNet::OnCommand(UINT id, UINT code, HWND ctl) {
  if (id == IDC_NET_SAVE && code == BN_CLICKED) {
    OnSave();
    return true;
  }
  return CConfigPage::OnCommand(id, code, ctl);
}

void CDlgBaseSubNet::OnSave() {
  // A record that was never read would be written over the camera's
  // settings with whatever the controls hold.
  if (!CheckReadBeforeSave()) return;
  const NetPageInput before = m_input;
  if (!UpdateData(TRUE)) {
    // The port keeps its previous value, also when its range was refused.
    m_input.port = before.port;
    return;
  }
  // What the operator did not change goes back as read: a DHCP choice the
  // list does not have, the address texts as the camera wrote them, the
  // bytes after the port.
  const LPR_NET_CONFIG shown = BuildNetConfig(m_input);
  LPR_NET_CONFIG rec = m_NetConfig;
  LayOver(*this, {IDC_NET_DHCP}, rec.dhcp, shown.dhcp);
  LayOver(*this, {IDC_NET_IP}, rec.ip, shown.ip);
  LayOver(*this, {IDC_NET_MASK}, rec.mask, shown.mask);
  LayOver(*this, {IDC_NET_GATEWAY}, rec.gateway, shown.gateway);
  LayOver(*this, {IDC_NET_DNS}, rec.dns, shown.dns);
  LayOver(*this, {IDC_NET_PORT}, rec.port, shown.port);
  if (SameNetSettings(rec, m_NetConfig)) {
    Box(kUnchanged, L"提示", MB_OK);
    return;
  }
  if (Box(kConfirmChange, L"警告", MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) return;
  const int result = JxLPRClient_SetNetConfig(Handle(), &rec);
  if (result == 1) {
    // g_strDeviceIP: the address of the running connection.
    const std::wstring address = ReloginAddress(m_input, g_strDeviceIP);
    WriteProfileText(UserIniPath(), kKeyLastIP, address.substr(0, 23));
    if (m_hMainWnd) ::PostMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, MAINWND_RELOGIN, 0);
  } else if (result == LPR_NETCFG_SUBNET_MISMATCH) {
    Box(kSubnetMismatch, L"提示", MB_ICONINFORMATION);
  } else {
    Box(kSaveFailed, L"提示", MB_ICONEXCLAMATION);
  }
}
