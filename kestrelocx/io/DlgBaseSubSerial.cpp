/*
 * Edits the settings of the camera's two serial ports and runs a transparent channel on one of
 * them. For the settings, LoadSerialParameter or a port change reads a record into m_read. Refresh
 * copies that record into m_working and into the six combo boxes, and OnSave rebuilds m_working
 * from m_read with only the changed combos laid over it. For the channel, OnOpen asks the camera
 * to open transfer and registers RS485CallBack. On the push thread, the callback appends text
 * under m_rxLock and posts one WM_SERIAL_RECEIVED, which TakeReceived drains on the UI thread.
 * CloseCallback clears m_openPushId and unregisters the callback.
 */
#include "DlgBaseSubSerial.h"

#include <cstring>

#include "SerialPageRules.h"
#include "IoPageLook.h"
#include "res/IoPages.h"
#include "win32ui/Common.h"

CDlgBaseSubSerial::CDlgBaseSubSerial() : CIoRecordPage(IDD_IO_SERIAL, Hook::WhileEditing) {}

CDlgBaseSubSerial::~CDlgBaseSubSerial() { CloseCallback(); }

// Only the send-text edit is treated as a hooked edit.
bool CDlgBaseSubSerial::IsHookedEdit(int id) const { return id == IDC_SER_SEND_TEXT; }

BOOL CDlgBaseSubSerial::OnInitDialog() {
  CIoRecordPage::OnInitDialog();
  // m_target is the window the push thread posts to. It is set once the window exists and cleared
  // in OnDestroy.
  m_target = m_hWnd;
  m_port.SubclassDlgItem(IDC_SER_PORT, m_hWnd);
  m_baud.SubclassDlgItem(IDC_SER_BAUD, m_hWnd);
  m_parity.SubclassDlgItem(IDC_SER_PARITY, m_hWnd);
  m_stop.SubclassDlgItem(IDC_SER_STOP, m_hWnd);
  m_data.SubclassDlgItem(IDC_SER_DATA, m_hWnd);
  m_function.SubclassDlgItem(IDC_SER_FUNCTION, m_hWnd);
  m_channel.SubclassDlgItem(IDC_SER_CHANNEL, m_hWnd);
  m_channel.AddString(L"COM 1");
  m_channel.AddString(L"COM 2");
  // Channel item 1 means port 1 (zero-based) in OnOpen, OnClose and OnSend. Any other selection,
  // including none, means port 0.
  m_channel.SetCurSel(0);
  EnableItem(IDC_SER_OPEN, true);
  // Close starts disabled because no channel is open until OnOpen succeeds.
  EnableItem(IDC_SER_CLOSE, false);
  ColorButtons({IDC_SER_OPEN, IDC_SER_CLOSE, IDC_SER_SAVE, IDC_SER_CLEAR, IDC_SER_SEND});
  m_tipFont.Reset(ui::CreateUiFont(20, FW_NORMAL));
  SetItemsFont(m_hWnd, {IDC_SER_TIPGROUP, IDC_SER_TIP}, m_tipFont);
  SetDlgItemText(IDC_SER_TIP,
                 L"1、串口号默认显示COM1的设置状态，点击串口号下拉按钮即可选中COM2进行参数设置；\r\n"
                 L"2、摄像机默认为软件控制的工作方式，当需要对RS485端口启用数据透传功能时请切换为“摄像机控制”方式。");
  // The page keeps Enter and Esc from the start, not only while editing.
  InstallMessageHook();
  return TRUE;
}

void CDlgBaseSubSerial::OnDestroy() {
  // The callback is unregistered before m_target is cleared. A push that still arrives then finds
  // no window to post to.
  CloseCallback();
  m_target = nullptr;
  CIoRecordPage::OnDestroy();
}

void CDlgBaseSubSerial::CloseCallback() {
  // No push may reach a page that is going away.
  if (m_openPushId.exchange(0) != 0) JxLPRClient_RS485CallBack(Handle(), nullptr, nullptr);
}

void CDlgBaseSubSerial::ResetForNewConnection() {
  CloseCallback();  // on the handle of the connection that is gone
  CIoRecordPage::ResetForNewConnection();
  // Both records and the received text are cleared whether or not the window exists. The controls
  // are touched only when it does.
  m_read = LPR_SERIAL_PARAMETER{};
  m_working = LPR_SERIAL_PARAMETER{};
  {
    // m_rxPending is shared with the push thread, so it is cleared under the lock.
    std::lock_guard<std::mutex> lock(m_rxLock);
    m_rxPending.clear();
  }
  m_received.clear();
  if (!m_hWnd) return;
  // SetCurSel(-1) blanks each combo. They keep their items until Refresh refills them.
  for (ui::ComboBox* combo : {&m_port, &m_baud, &m_parity, &m_stop, &m_data, &m_function}) combo->SetCurSel(-1);
  SetDlgItemText(IDC_SER_RECEIVED, m_received);
  EnableItem(IDC_SER_OPEN, true);
  EnableItem(IDC_SER_CHANNEL, true);
  EnableItem(IDC_SER_CLOSE, false);
}

void CDlgBaseSubSerial::LoadSerialParameter() {
  LPR_SERIAL_PARAMETER rec;
  std::memset(&rec, 0, sizeof(rec));
  // Port 1 is read here whatever m_port shows. The settings port number is 1-based.
  const bool ok = JxLPRClient_GetSerialParameter(Handle(), 1, &rec) != 0;
  // The outcome is noted before the early return, so a failed read is recorded too.
  NoteRead(ok);
  if (!ok) return;
  m_read = rec;
  Refresh();
}

void CDlgBaseSubSerial::Refresh() {
  m_working = m_read;
  // A combo's item index is its value: Refresh selects item `value` and OnSave stores the selected
  // index back. For example, baudRate 5 selects "9600", so the item order here is the value
  // mapping.
  const struct {
    ui::ComboBox* combo;
    std::initializer_list<const wchar_t*> names;
    int32_t value;
  } combos[] = {
      {&m_port, {L"COM1", L"COM2"}, m_working.port},
      {&m_baud, {L"300", L"600", L"1200", L"2400", L"4800", L"9600"}, m_working.baudRate},
      {&m_parity, {L"无校验", L"奇校验", L"偶校验"}, m_working.parity},
      {&m_stop, {L"1 bit", L"2 bit"}, m_working.stopBits},
      {&m_data, {L"7 bit", L"8 bit"}, m_working.dataBits},
      {&m_function, {L"软件控制", L"摄像机控制"}, m_working.function},
  };
  for (const auto& c : combos) {
    c.combo->ResetContent();
    for (const wchar_t* name : c.names) c.combo->AddString(name);
    c.combo->SetCurSel(c.value);  // a value outside the list selects nothing
  }
  // Recording what the combos now show is what later lets a save tell which lists the operator
  // changed.
  NoteSettingsShown();
}

void CDlgBaseSubSerial::NoteSettingsShown() {
  NoteShown({IDC_SER_PORT, IDC_SER_BAUD, IDC_SER_PARITY, IDC_SER_STOP, IDC_SER_DATA, IDC_SER_FUNCTION});
}

std::wstring CDlgBaseSubSerial::PortName() const { return m_channel.GetCurSel() == 1 ? L"端口2" : L"端口1"; }

bool CDlgBaseSubSerial::OnCommand(UINT id, UINT code, HWND ctl) {
  // Choosing another port in the settings reads that port's record at once, replacing what was
  // shown.
  if (id == IDC_SER_PORT && code == CBN_SELCHANGE) {
    OnPortChange();
    return true;
  }
  // Only button clicks are handled below, apart from the port change above.
  if (code != BN_CLICKED) return CIoRecordPage::OnCommand(id, code, ctl);
  switch (id) {
    case IDC_SER_SAVE:
      OnSave();
      return true;
    case IDC_SER_OPEN:
      OnOpen();
      return true;
    case IDC_SER_CLOSE:
      OnClose();
      return true;
    case IDC_SER_CLEAR:
      m_received.clear();
      SetDlgItemText(IDC_SER_RECEIVED, m_received);
      return true;
    case IDC_SER_HEXSHOW:
      // m_hexShow is atomic because RS485CallBack reads it on the push thread. It affects only
      // bytes received afterwards; text already shown stays as it is.
      m_hexShow = IsDlgButtonChecked(IDC_SER_HEXSHOW) == BST_CHECKED;
      return true;
    case IDC_SER_SEND:
      OnSend();
      return true;
    default:
      return CIoRecordPage::OnCommand(id, code, ctl);
  }
}

void CDlgBaseSubSerial::OnPortChange() {
  LPR_SERIAL_PARAMETER rec;
  std::memset(&rec, 0, sizeof(rec));
  // GetCurSel is zero-based and the port number 1-based, so item 1 ("COM2") asks for port 2. With
  // no selection (-1) the request is for port 0.
  const bool ok = JxLPRClient_GetSerialParameter(Handle(), m_port.GetCurSel() + 1, &rec) != 0;
  NoteRead(ok);
  if (!ok) return;
  m_read = rec;
  Refresh();
}

void CDlgBaseSubSerial::OnSave() {
  if (!SaveAllowed()) return;
  // The record read, with the choices the operator changed.
  m_working = m_read;
  LayOver(IDC_SER_PORT, m_working.port, m_port.GetCurSel());
  LayOver(IDC_SER_BAUD, m_working.baudRate, m_baud.GetCurSel());
  LayOver(IDC_SER_PARITY, m_working.parity, m_parity.GetCurSel());
  LayOver(IDC_SER_DATA, m_working.dataBits, m_data.GetCurSel());
  LayOver(IDC_SER_STOP, m_working.stopBits, m_stop.GetCurSel());
  LayOver(IDC_SER_FUNCTION, m_working.function, m_function.GetCurSel());
  if (JxLPRClient_SetSerialParameter(Handle(), &m_working) != 0) {
    Status(L"串口保存成功！");
    Box(L"串口保存成功！", L"提示", MB_OK);
    // After a successful save the sent record becomes the read one, and the combos count as
    // unchanged again.
    m_read = m_working;
    NoteSettingsShown();
  } else {
    Status(L"串口保存失败！");
    Box(L"串口保存失败！\r\n\r\n设置串口配置失败，请重试！", L"警告", MB_ICONEXCLAMATION);
  }
}

void CDlgBaseSubSerial::OnOpen() {
  // Open and the channel choice are disabled while the request runs. Both come back only on
  // failure.
  EnableItem(IDC_SER_OPEN, false);
  EnableItem(IDC_SER_CHANNEL, false);
  // This channel port is 0 or 1, unlike the 1-based settings port.
  const int port = m_channel.GetCurSel() == 1 ? 1 : 0;
  LPR_SERIAL_CHANNEL request{port, 1};
  int32_t reply = 0;
  // Only a return of exactly 1 counts as success; reply is not examined.
  if (JxLPRClient_SerialTransferIn(Handle(), &request, &reply) == 1) {
    // The id is stored before the callback is registered, so the first push already matches it.
    m_openPushId = SerialPushId(port);
    JxLPRClient_RS485CallBack(Handle(), &CDlgBaseSubSerial::RS485CallBack, this);
    EnableItem(IDC_SER_CLOSE, true);
    Status(PortName() + L", 打开成功！");
  } else {
    Status(PortName() + L", 打开失败！");
    EnableItem(IDC_SER_OPEN, true);
    EnableItem(IDC_SER_CHANNEL, true);
  }
}

void CDlgBaseSubSerial::OnClose() {
  // On failure Close is enabled again, and the channel stays open with its callback registered.
  EnableItem(IDC_SER_CLOSE, false);
  const int port = m_channel.GetCurSel() == 1 ? 1 : 0;
  LPR_SERIAL_CHANNEL request{port, 0};
  int32_t reply = 0;
  if (JxLPRClient_SerialTransferIn(Handle(), &request, &reply) == 1) {
    // The callback is unregistered only after the camera confirmed the close.
    CloseCallback();
    Status(PortName() + L",关闭成功！");
    EnableItem(IDC_SER_OPEN, true);
    EnableItem(IDC_SER_CHANNEL, true);
  } else {
    Status(PortName() + L",关闭失败！");
    EnableItem(IDC_SER_CLOSE, true);
  }
}

void CDlgBaseSubSerial::OnSend() {
  LPR_SERIAL_TRANSFER rec;
  const bool hex = IsDlgButtonChecked(IDC_SER_HEXSEND) == BST_CHECKED;
  const int port = m_channel.GetCurSel() == 1 ? 1 : 0;
  // BuildSerialSend returns null when it filled rec. Otherwise it returns the message to show, and
  // nothing is sent.
  if (const wchar_t* refusal = BuildSerialSend(GetDlgItemText(IDC_SER_SEND_TEXT), hex, port, rec)) {
    Box(refusal, L"提示", MB_ICONEXCLAMATION);
    return;
  }
  if (JxLPRClient_SerialTransferOut(Handle(), &rec) != 0) {
    Status(L"数据发送成功！");
  } else {
    Status(L"数据发送失败！");
    Box(L"数据发送失败！", L"提示", MB_OK);
  }
}

void JXLPR_CALL CDlgBaseSubSerial::RS485CallBack(LPR_HANDLE, int messageId, int length, const unsigned char* data,
                                                 void* user) {
  // user is the page pointer registered in OnOpen.
  auto* page = static_cast<CDlgBaseSubSerial*>(user);
  // Only the bytes of the page's own port are shown.
  if (!page || messageId != page->m_openPushId.load()) return;
  // The bytes are converted outside the lock; only the append is guarded.
  const std::wstring text = SerialReceivedText(data, length, page->m_hexShow.load());
  if (text.empty()) return;
  std::lock_guard<std::mutex> lock(page->m_rxLock);
  page->m_rxPending += text;
  // While a post is outstanding, further text only accumulates. The UI thread takes all of it on
  // one message, so there is one message per drain rather than per push.
  if (page->m_rxPosted) return;
  // The text is shown by the user-interface thread, which owns the page.
  HWND target = page->m_target.load();
  // If posting fails, m_rxPosted stays false and the next push tries again. The text stays
  // pending.
  if (target && ::PostMessageW(target, WM_SERIAL_RECEIVED, 0, 0)) page->m_rxPosted = true;
}

void CDlgBaseSubSerial::TakeReceived() {
  std::wstring pending;
  {
    std::lock_guard<std::mutex> lock(m_rxLock);
    // Swapping empties m_rxPending, and clearing m_rxPosted under the same lock lets the next push
    // post again. Text arriving after this is shown by that next message.
    pending.swap(m_rxPending);
    m_rxPosted = false;
  }
  if (pending.empty()) return;
  // m_received holds everything since the last Clear or reset, and the whole of it is set into the
  // edit each time.
  m_received += pending;
  SetDlgItemText(IDC_SER_RECEIVED, m_received);
}

bool CDlgBaseSubSerial::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SERIAL_RECEIVED) {
    TakeReceived();
    result = 0;
    return true;
  }
  return CIoRecordPage::OnMessage(msg, wp, lp, result);
}
