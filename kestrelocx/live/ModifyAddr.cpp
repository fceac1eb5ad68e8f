#include "live/ModifyAddr.h"

#include <cstring>

#include "Settings.h"
#include "ShellHelpers.h"
#include "TextHelpers.h"
#include "live/LiveRules.h"
#include "../res/resource.h"
#include "win32ui/Common.h"

namespace {

DWORD ParseHostOrder(const std::wstring& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (swscanf(text.c_str(), L"%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
  return MAKEIPADDRESS(a, b, c, d);
}

// Writes `text` into a 16-byte field of the record; a text of more than 15
// characters leaves the field as it is.
void SetField(char (&field)[16], const std::wstring& text) {
  if (text.size() > 15) return;
  char buf[16] = {};
  if (WideToAnsi(buf, sizeof(buf), text)) memcpy(field, buf, sizeof(field));
}

}  // namespace

CModifyAddr::CModifyAddr() : ui::Dialog(IDD_MODIFY_ADDR), m_brush(::CreateSolidBrush(ui::kPageBackground)) {}

BOOL CModifyAddr::OnInitDialog() {
  memset(&m_config, 0, sizeof(m_config));
  m_bConfigRead = m_nHandle > 0 && JxLPRClient_GetNetConfig(m_nHandle, &m_config) != 0;
  m_current.SubclassDlgItem(IDC_ADDR_CURRENT, m_hWnd);
  m_new.SubclassDlgItem(IDC_ADDR_NEW, m_hWnd);
  m_gateway.SubclassDlgItem(IDC_ADDR_GATEWAY, m_hWnd);
  const DWORD address = ParseHostOrder(m_strAddress);
  for (ui::IPAddress* field : {&m_current, &m_new, &m_gateway}) field->SetAddress(address);
  m_current.EnableWindow(FALSE);
  m_strProposedGateway = ProposedGateway(m_strAddress);
  m_gateway.SetAddress(ParseHostOrder(m_strProposedGateway));
  m_ok.SubclassDlgItem(IDOK, m_hWnd);
  m_cancel.SubclassDlgItem(IDCANCEL, m_hWnd);
  SetButtonColors(m_ok);
  SetButtonColors(m_cancel);
  return ui::Dialog::OnInitDialog();
}

std::wstring CModifyAddr::FieldText(ui::IPAddress& field) const {
  BYTE a = 0, b = 0, c = 0, d = 0;
  field.GetAddress(a, b, c, d);
  return ui::Format(L"%u.%u.%u.%u", a, b, c, d);
}

void CModifyAddr::OnOK() {
  const std::wstring newAddress = FieldText(m_new);
  const std::wstring gateway = FieldText(m_gateway);
  if (AddressUnchanged(m_strAddress, newAddress, gateway)) {
    MessageBox(L"IP未发生改变!", L"提示", MB_OK);
    return;
  }
  if (MessageBox(L"修改IP后,可能造成设备无法连接，请确定是否修改IP？", L"警告", MB_OKCANCEL | MB_ICONEXCLAMATION) !=
      IDOK)
    return;
  // The camera's other network settings go back as they were read; without
  // them nothing is sent.
  if (!m_bConfigRead) {
    MessageBox(L"读取相机网络参数失败，未修改IP！", L"提示", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  LPR_NET_CONFIG config = m_config;
  SetField(config.ip, newAddress);
  SetField(config.gateway, gateway);
  const int result = JxLPRClient_SetNetConfig(m_nHandle, &config);
  if (result == 2) {
    MessageBox(L"设备IP跟网关不在同一网段，请重新输入!", L"提示", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (result == 1) {
    WriteProfileText(UserIniPath(), kKeyLastIP, newAddress.substr(0, 23));
    EndDialog(IDOK);
    return;
  }
  // Nothing was changed: the dialog stays open with the failure.
  MessageBox(L"设置失败！\r\n\r\n请检查输入的网络参数是否正确！", L"提示", MB_OK | MB_ICONEXCLAMATION);
}

HBRUSH CModifyAddr::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  if (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    return m_brush;
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}
