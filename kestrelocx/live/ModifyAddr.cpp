#include "live/ModifyAddr.h"

#include <cstring>

#include "FoundDeviceList.h"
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
  // The gateway shows the camera's own; one it gave in a form that is no
  // address shows blank for the operator to type. Without a read nothing
  // can be sent: the proposal of the address's network fills the field.
  if (m_bConfigRead) {
    uint8_t g[4];
    if (ReadCameraAddress(std::string(m_config.gateway, strnlen(m_config.gateway, sizeof(m_config.gateway))), g))
      m_gateway.SetAddress(g[0], g[1], g[2], g[3]);
    else
      m_gateway.ClearAddress();
  } else {
    m_gateway.SetAddress(ParseHostOrder(ProposedGateway(m_strAddress)));
  }
  m_strOpenedGateway = FieldText(m_gateway);
  NoteShown(IDC_ADDR_NEW);
  NoteShown(IDC_ADDR_GATEWAY);
  m_ok.SubclassDlgItem(IDOK, m_hWnd);
  m_cancel.SubclassDlgItem(IDCANCEL, m_hWnd);
  SetButtonColors(m_ok);
  SetButtonColors(m_cancel);
  return ui::Dialog::OnInitDialog();
}

std::wstring CModifyAddr::FieldText(ui::IPAddress& field) const {
  BYTE a = 0, b = 0, c = 0, d = 0;
  // A field with a blank number holds no address: never 0 in its place.
  if (field.GetAddress(a, b, c, d) != 4) return std::wstring();
  return ui::Format(L"%u.%u.%u.%u", a, b, c, d);
}

void CModifyAddr::OnOK() {
  const std::wstring newAddress = FieldText(m_new);
  const std::wstring gateway = FieldText(m_gateway);
  // A field that holds no whole address stops the change, as in the search
  // dialog: a cleared part would go out as 0 and leave the camera unreachable.
  if (newAddress.empty() || gateway.empty()) {
    MessageBox(newAddress.empty() ? L"相机新IP无效，未修改IP!" : L"网关无效，未修改IP!", L"提示",
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (AddressUnchanged(m_strAddress, newAddress, m_strOpenedGateway, gateway)) {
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
  // A field the operator left as it opened goes back as the camera wrote it.
  LPR_NET_CONFIG config = m_config;
  if (!Unchanged(IDC_ADDR_NEW)) SetField(config.ip, newAddress);
  if (!Unchanged(IDC_ADDR_GATEWAY)) SetField(config.gateway, gateway);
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
