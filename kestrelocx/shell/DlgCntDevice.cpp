#include "DlgCntDevice.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "DeviceInfo.h"
#include "FoundDeviceList.h"
#include "Messages.h"
#include "Settings.h"
#include "TextHelpers.h"
#include "../res/resource.h"
#include "win32ui/Common.h"

namespace {

const wchar_t kCaptionPrompt[] = L"提示";
const wchar_t kNoAddress[] = L"0.0.0.0";
constexpr UINT_PTR kTimerSearch = 4;
constexpr UINT kSearchTickMs = 1000;
// Address texts of more characters are shown empty.
constexpr size_t kMaxRowAddressChars = 22;
// Field texts of more characters are not put into a record.
constexpr size_t kMaxFieldChars = 23;

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// `text` as ANSI into a record field of `size` bytes when it has at most
// `maxChars` characters; the field stays empty otherwise.
void PutField(char* field, size_t size, const std::wstring& text, size_t maxChars) {
  memset(field, 0, size);
  if (text.size() <= maxChars) WideToAnsi(field, size, text);
}

// Shows an address text the camera reported, read as it means it (leading
// zeros as decimal); a text that is no address leaves the field blank.
void SetAddressField(const ui::IPAddress& field, const std::string& text) {
  uint8_t b[4];
  if (!ReadCameraAddress(text, b)) {
    field.ClearAddress();
    return;
  }
  field.SetAddress(b[0], b[1], b[2], b[3]);
}

// The dotted text of a field; false when any of its four numbers is blank
// (a field that could not be read, or one the operator emptied).
bool AddressFieldText(const ui::IPAddress& field, std::wstring& text) {
  BYTE a = 0, b = 0, c = 0, d = 0;
  if (field.GetAddress(a, b, c, d) != 4) return false;
  text = ui::Format(L"%u.%u.%u.%u", a, b, c, d);
  return true;
}

}  // namespace

DlgCntDevice::DlgCntDevice() : ui::Dialog(IDD_CNTDEVICE) {}

DlgCntDevice::~DlgCntDevice() {
  // Rows live until the next search or until the dialog object goes.
  if (m_hFind) m_pfnStopFind(m_hFind);
  m_hFind = 0;
}

BOOL DlgCntDevice::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  m_lstDevices.SubclassDlgItem(IDC_LIST_FOUND_DEVICES, m_hWnd);
  m_ipAddress.SubclassDlgItem(IDC_IP_FOUND_ADDRESS, m_hWnd);
  m_ipMask.SubclassDlgItem(IDC_IP_FOUND_MASK, m_hWnd);
  m_ipGateway.SubclassDlgItem(IDC_IP_FOUND_GATEWAY, m_hWnd);
  m_cbDhcp.SubclassDlgItem(IDC_COMBO_FOUND_DHCP, m_hWnd);

  m_cbDhcp.AddString(L"禁用");
  m_cbDhcp.AddString(L"启用");
  m_cbDhcp.SetCurSel(0);
  m_cbDhcp.EnableWindow(FALSE);

  std::wstring lastIP;
  if (!ReadProfileText(UserIniPath(), kKeyLastIP, 23, lastIP)) lastIP = kNoAddress;
  SetDlgItemText(IDC_EDIT_MANUAL_IP, lastIP);

  ResetAddressFields();
  m_ipMask.m_pIPAddress = &m_ipAddress;
  m_nSearching = 0;
  m_lstDevices.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_lstDevices.InsertColumn(0, L"设备IP", LVCFMT_LEFT, 187);
  m_bConnectPending = false;
  m_bOpen = 1;
  return TRUE;
}

void DlgCntDevice::ResetAddressFields() {
  for (ui::IPAddress* f : {&m_ipAddress, static_cast<ui::IPAddress*>(&m_ipMask), &m_ipGateway}) {
    f->SetAddress(0);
    f->EnableWindow(FALSE);
  }
  SetDlgItemText(IDC_EDIT_FOUND_MAC, L"");
  // The fields show no camera: a change needs a row clicked first.
  EnableItem(IDC_BTN_MODIFY_NETWORK, false);
}

bool DlgCntDevice::OnCommand(UINT id, UINT code, HWND ctl) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_BTN_FIND_DEVICES:
      OnSearchButton();
      return true;
    case IDC_BTN_CONNECT_DEVICE:
      OnConnect();
      return true;
    case IDC_BTN_MODIFY_NETWORK:
      OnModifyNetwork();
      return true;
    case IDC_BTN_CNTDEVICE_CANCEL:
      PostMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CLOSE, 0);
      return true;
    default:
      return false;
  }
}

void DlgCntDevice::OnCancel() {
  // Esc and the close box go the way of "取消".
  PostMessage(WM_CNTDEVICE_NOTIFY, CNTDEVICE_CLOSE, 0);
}

bool DlgCntDevice::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_CNTDEVICE_NOTIFY) return false;
  switch (wp) {
    case CNTDEVICE_DEVICE_FOUND:
      OnDeviceFoundItem(reinterpret_cast<FOUND_DEVICE_ITEM*>(lp));
      break;
    case CNTDEVICE_CLOSE:
      OnClose();
      break;
    case CNTDEVICE_CONNECT_FAILED:
      OnConnectFailed();
      break;
    case CNTDEVICE_CONNECTED:
      OnConnected();
      break;
    default:
      break;
  }
  result = 0;
  return true;
}

// ---------------------------------------------------------------- search

void DlgCntDevice::OnSearchButton() {
  if (m_nSearching) {
    KillTimer(kTimerSearch);
    SetDlgItemText(IDC_BTN_FIND_DEVICES, L"开始搜索");
    StopSearch();
    return;
  }
  SetDlgItemText(IDC_BTN_FIND_DEVICES, ui::Format(L"停止搜索(%d)", 1));
  ClearRows();
  m_hFind = m_pfnStartFind(&DlgCntDevice::OnDeviceFound, this);
  m_nSearching = 1;
  m_nCountdown = 1;
  SetTimer(kTimerSearch, kSearchTickMs);
}

void DlgCntDevice::StopSearch() {
  // When the stop returns, no search thread posts any more.
  if (m_hFind) m_pfnStopFind(m_hFind);
  m_hFind = 0;
  m_nSearching = 0;
}

void DlgCntDevice::OnTimer(UINT_PTR id) {
  if (id != kTimerSearch) {
    ui::Dialog::OnTimer(id);
    return;
  }
  if (m_nCountdown != 0) {
    --m_nCountdown;
    SetDlgItemText(IDC_BTN_FIND_DEVICES, ui::Format(L"停止搜索(%d)", m_nCountdown));
    return;
  }
  KillTimer(kTimerSearch);
  SetDlgItemText(IDC_BTN_FIND_DEVICES, L"开始搜索");
  StopSearch();
}

void JXLPR_CALL DlgCntDevice::OnDeviceFound(const LPR_DEVICE_NET_INFO* device, void* user) {
  // A search thread: only the window handle is read; the list is changed on
  // the user-interface thread with a private copy of the record.
  if (!device || !user) return;
  HWND hwnd = static_cast<DlgCntDevice*>(user)->m_hWnd;
  auto* item = static_cast<FOUND_DEVICE_ITEM*>(std::calloc(1, sizeof(FOUND_DEVICE_ITEM)));
  if (!item) return;
  memcpy(&item->info, device, sizeof(item->info));
  if (!hwnd || !::PostMessageW(hwnd, WM_CNTDEVICE_NOTIFY, CNTDEVICE_DEVICE_FOUND, reinterpret_cast<LPARAM>(item)))
    std::free(item);
}

void DlgCntDevice::OnDeviceFoundItem(FOUND_DEVICE_ITEM* item) {
  if (!item) return;
  // A block that arrives after the window went is still ours to free.
  if (!m_lstDevices.m_hWnd) {
    std::free(item);
    return;
  }
  std::vector<FoundDeviceKey> rows;
  const int count = m_lstDevices.GetItemCount();
  for (int i = 0; i < count; ++i) {
    const FOUND_DEVICE_ITEM* row = RowItem(i);
    rows.push_back(row ? FoundDeviceKey{FieldText(row->info.ip, sizeof(row->info.ip)),
                                        FieldText(row->info.mac, sizeof(row->info.mac))}
                       : FoundDeviceKey{});
  }
  const FoundDeviceKey key{FieldText(item->info.ip, sizeof(item->info.ip)),
                           FieldText(item->info.mac, sizeof(item->info.mac))};
  const int at = FoundDeviceInsertPosition(rows, key);
  if (at < 0) {  // listed already
    std::free(item);
    return;
  }
  std::wstring text = AnsiToWideString(key.address.c_str());
  if (text.size() > kMaxRowAddressChars) text.clear();
  const int row = m_lstDevices.InsertItem(at, text.c_str());
  if (row < 0) {
    std::free(item);
    return;
  }
  m_lstDevices.SetItemData(row, reinterpret_cast<LPARAM>(item));
  m_lstDevices.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void DlgCntDevice::ClearRows() {
  if (!m_lstDevices.m_hWnd) return;
  const int count = m_lstDevices.GetItemCount();
  for (int i = 0; i < count; ++i) std::free(reinterpret_cast<FOUND_DEVICE_ITEM*>(m_lstDevices.GetItemData(i)));
  m_lstDevices.DeleteAllItems();
}

int DlgCntDevice::RowCount() const { return m_lstDevices.m_hWnd ? m_lstDevices.GetItemCount() : 0; }

std::wstring DlgCntDevice::RowAddress(int row) const { return m_lstDevices.GetItemText(row, 0); }

const FOUND_DEVICE_ITEM* DlgCntDevice::RowItem(int row) const {
  return reinterpret_cast<const FOUND_DEVICE_ITEM*>(m_lstDevices.GetItemData(row));
}

// ---------------------------------------------------------------- a row

bool DlgCntDevice::OnNotify(NMHDR* nm, LRESULT& result) {
  if (nm->idFrom != IDC_LIST_FOUND_DEVICES || nm->code != NM_CLICK) return false;
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(nm);
  LVHITTESTINFO hit{};
  hit.pt = click->ptAction;
  const int row = m_lstDevices.SubItemHitTest(&hit);
  if (row >= 0) OnRowClicked(row);
  result = 0;
  return true;
}

void DlgCntDevice::OnRowClicked(int row) {
  const FOUND_DEVICE_ITEM* item = RowItem(row);
  if (!item) return;
  const LPR_DEVICE_NET_INFO& info = item->info;
  m_cbDhcp.SetCurSel(info.dhcp != 0 ? 1 : 0);
  const std::string address = FieldText(info.ip, sizeof(info.ip));
  SetAddressField(m_ipAddress, address);
  m_ipAddress.EnableWindow(TRUE);
  // The manual address is what "连接" hands to the resolver: the address as
  // the field shows it ("192.168.001.020" would be read as octal there).
  std::wstring manual;
  if (!AddressFieldText(m_ipAddress, manual)) manual = AnsiToWideString(address.c_str());
  SetDlgItemText(IDC_EDIT_MANUAL_IP, manual);
  memcpy(&m_nSelectedTail, reinterpret_cast<const unsigned char*>(&info) + 300, sizeof(m_nSelectedTail));
  // The mask can be typed like the other two: one the camera reported in a
  // form that cannot be read shows blank and would otherwise stop every change.
  SetAddressField(m_ipMask, FieldText(info.mask, sizeof(info.mask)));
  m_ipMask.EnableWindow(TRUE);
  SetAddressField(m_ipGateway, FieldText(info.gateway, sizeof(info.gateway)));
  m_ipGateway.EnableWindow(TRUE);
  SetDlgItemText(IDC_EDIT_FOUND_MAC, AnsiToWideString(FieldText(info.mac, sizeof(info.mac)).c_str()));
  EnableItem(IDC_BTN_MODIFY_NETWORK, true);
}

// ---------------------------------------------------------------- connect

void DlgCntDevice::OnConnect() {
  const std::wstring manual = GetDlgItemText(IDC_EDIT_MANUAL_IP).substr(0, 23);
  // The library resolves the text with the system's resolver, which reads
  // other forms (a leading zero as octal) as another address than the one
  // shown here and kept as LastIP: only a dotted address is asked for.
  if (!IsIPv4Text(manual)) {
    MessageBox(L"设备IP格式不正确！", kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  LPR_DEVICE_NET_INFO* request = NewConnectRequest();
  if (!request) return;
  PutField(request->ip, sizeof(request->ip), manual, kMaxRowAddressChars);
  SetDlgItemText(IDC_BTN_CONNECT_DEVICE, L"连接中...");
  m_bConnectPending = true;
  if (!m_hMainWnd ||
      !::PostMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, MAINWND_CONNECT_DEVICE, reinterpret_cast<LPARAM>(request))) {
    FreeConnectRequest(request);
    OnConnectFailed();
  }
}

void DlgCntDevice::OnConnected() {
  // The connect has its answer: a later end of that connection is not a
  // failure of this connect.
  if (!m_bConnectPending) return;
  m_bConnectPending = false;
  SetDlgItemText(IDC_BTN_CONNECT_DEVICE, L"连接");
}

void DlgCntDevice::OnConnectFailed() {
  // The main window forwards every failure it hears of; one that ends a
  // connection while no connect of the dialog's own waits (the operator only
  // searches) is not the dialog's to tell.
  if (!m_bConnectPending) return;
  m_bConnectPending = false;
  MessageBox(L"连接失败！\r\n\r\n请重新操作.", kCaptionPrompt, MB_OK | MB_ICONINFORMATION);
  SetDlgItemText(IDC_BTN_CONNECT_DEVICE, L"连接");
}

// ---------------------------------------------------------------- network change

void DlgCntDevice::OnModifyNetwork() {
  // Each field goes out as it shows; one that shows no whole address (the
  // camera's text could not be read) stops the change: 0.0.0.0 is never sent
  // in its place.
  struct AddressField {
    const ui::IPAddress& field;
    const wchar_t* name;
    std::wstring text;
  } fields[] = {{m_ipAddress, L"IP地址", {}}, {m_ipMask, L"子网掩码", {}}, {m_ipGateway, L"默认网关", {}}};
  for (AddressField& f : fields) {
    if (!AddressFieldText(f.field, f.text)) {
      MessageBox(std::wstring(f.name) + L"无效，未修改网络参数!", kCaptionPrompt, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
  }
  LPR_DEVICE_NET_INFO info;
  memset(&info, 0, sizeof(info));
  info.dhcp = 0;
  const std::wstring& gateway = fields[2].text;
  PutField(info.ip, sizeof(info.ip), fields[0].text, kMaxFieldChars);
  PutField(info.mask, sizeof(info.mask), fields[1].text, kMaxFieldChars);
  PutField(info.gateway, sizeof(info.gateway), gateway, kMaxFieldChars);
  PutField(info.dns, sizeof(info.dns), gateway, kMaxFieldChars);
  PutField(info.mac, sizeof(info.mac), GetDlgItemText(IDC_EDIT_FOUND_MAC), kMaxFieldChars);
  memcpy(reinterpret_cast<unsigned char*>(&info) + 300, &m_nSelectedTail, sizeof(m_nSelectedTail));

  const int result = m_pfnUpdateNetwork(&info);
  if (result == LPR_NETCFG_SUBNET_MISMATCH) {
    MessageBox(L"设备IP跟网关不在同一网段，请重新输入!", kCaptionPrompt, MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (result <= 0) {  // nothing could be sent
    MessageBox(L"修改网络参数失败，请重新输入!", kCaptionPrompt, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The request went out; the camera does not answer it. Whether it took
  // the new settings shows in the next search.
  MessageBox(L"修改网络参数请求已发送!", kCaptionPrompt, MB_OK);
  ResetAddressFields();
  SetDlgItemText(IDC_EDIT_MANUAL_IP, kNoAddress);
  if (!m_nSearching) OnSearchButton();
}

// ---------------------------------------------------------------- close

void DlgCntDevice::OnClose() {
  WriteProfileText(UserIniPath(), kKeyLastIP, GetDlgItemText(IDC_EDIT_MANUAL_IP));
  if (m_nSearching) {
    KillTimer(kTimerSearch);
    StopSearch();
    ClearRows();
  }
  m_bOpen = 0;
  m_bConnectPending = false;
  EndDialog(IDCANCEL);
}

void DlgCntDevice::OnDestroy() {
  KillTimer(kTimerSearch);
  StopSearch();
  // Blocks posted before the search stopped and not yet taken would go
  // with the window's queue.
  MSG msg;
  while (::PeekMessageW(&msg, m_hWnd, WM_CNTDEVICE_NOTIFY, WM_CNTDEVICE_NOTIFY, PM_REMOVE))
    if (msg.wParam == CNTDEVICE_DEVICE_FOUND) std::free(reinterpret_cast<FOUND_DEVICE_ITEM*>(msg.lParam));
  ClearRows();
  m_bOpen = 0;
  ui::Dialog::OnDestroy();
}
