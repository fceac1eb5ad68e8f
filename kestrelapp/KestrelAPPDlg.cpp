#include "KestrelAPPDlg.h"

#include "JxLPRSDK.h"
#include "KestrelOcxApi.h"
#include "LoadDevice.h"
#include "res/resource.h"
#include "win32ui/Common.h"

namespace {

const wchar_t kCaptionMain[] = L"高清车牌识别摄像机";
constexpr UINT_PTR kTimerDrag = 1;
constexpr UINT kDragMs = 10;
// A press in this band of the client area (the control's navigation bar)
// drags the window.
constexpr int kDragBandHeight = 70;
// Time the new instance gets to start before this one ends.
constexpr DWORD kRestartDelayMs = 150;

}  // namespace

// ---------------------------------------------------------------- CQelkestrelctrl1

HRESULT CQelkestrelctrl1::Create(HWND parent, const RECT& rc) {
  // LoadType must be set before the control creates its window: in
  // host-login mode it waits for SetLoadInfo.
  return m_host.Create(parent, rc, CLSID_KestrelOcx, {{L"LoadType", ui::Variant(long{LOADTYPE_HOST_LOGIN})}});
}

HRESULT CQelkestrelctrl1::SetLoadInfo(long handle, const std::wstring& address) {
  return m_host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(handle), ui::Variant(address)});
}

HRESULT CQelkestrelctrl1::MoveWindow(long x, long y) {
  return m_host.CallMethod(DISPID_KESTREL_MOVEWINDOW, {ui::Variant(x), ui::Variant(y)});
}

// ---------------------------------------------------------------- CKestrelAPPDlg

CKestrelAPPDlg::CKestrelAPPDlg()
    : ui::Dialog(IDD_KESTRELAPP_DIALOG), m_brushBk(::CreateSolidBrush(ui::kPageBackground)) {}

CKestrelAPPDlg::~CKestrelAPPDlg() {
  if (m_hIcon) ::DestroyIcon(m_hIcon);
  if (m_hSmallIcon) ::DestroyIcon(m_hSmallIcon);
}

BOOL CKestrelAPPDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();

  // The control is part of the dialog: it exists before the login runs.
  const RECT client = GetClientRect();
  HRESULT hr = m_ctrl.Create(m_hWnd, client);
  if (FAILED(hr)) {
    MessageBox(ui::Format(L"无法创建控件 KestrelOcx (0x%08lX)", static_cast<unsigned long>(hr)), kCaptionMain,
               MB_OK | MB_ICONERROR);
    EndDialog(kEndClosed);
    return TRUE;
  }
  if (HWND ctl = m_ctrl.ControlWindow()) ::SetWindowLongPtrW(ctl, GWLP_ID, IDC_KESTRELCTRL);
  m_ctrl.SetEventHandler([this](DISPID id, DISPPARAMS* params) {
    if (id != DISPID_KESTREL_EVENT_OCXEVENT || !params || params->cArgs < 1) return;
    ui::Variant type;
    if (SUCCEEDED(::VariantChangeType(&type, &params->rgvarg[params->cArgs - 1], 0, VT_I4))) OnOCXEvent(type.lVal);
  });

  if (HMENU sysMenu = ::GetSystemMenu(m_hWnd, FALSE)) {
    const std::wstring about = ui::LoadStringResource(IDS_ABOUTBOX);
    if (!about.empty()) {
      ::AppendMenuW(sysMenu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(sysMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }
  m_hIcon = static_cast<HICON>(::LoadImageW(ui::ModuleInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                            ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
  m_hSmallIcon = static_cast<HICON>(::LoadImageW(ui::ModuleInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

  m_mouseHook.InstallMouseWatcher([this](UINT msg, const MOUSEHOOKSTRUCT* info) { WatchMouse(msg, info); });
  SetTimer(kTimerDrag, kDragMs);

  ModifyStyle(0, WS_MINIMIZEBOX);
  SetWindowText(kCaptionMain);

  CLoadDevice login;
  if (login.DoModal(m_hWnd) != IDOK) {
    EndDialog(kEndClosed);
    return TRUE;
  }
  hr = m_ctrl.SetLoadInfo(login.Handle(), login.Address());
  if (FAILED(hr)) {
    // The control did not take the connection: it is still ours to stop,
    // and the user learns why the program ends.
    JxLPRClient_Stop(login.Handle());
    MessageBox(ui::Format(L"控件未能接管设备连接 (0x%08lX)", static_cast<unsigned long>(hr)), kCaptionMain,
               MB_OK | MB_ICONERROR);
    EndDialog(kEndClosed);
    return TRUE;
  }
  FitToControl();
  ::SetForegroundWindow(m_hWnd);
  return TRUE;
}

void CKestrelAPPDlg::FitToControl() {
  HWND ctl = m_ctrl.ControlWindow();
  if (!ctl) return;
  // The control shows its main window at the window's own size.
  RECT need{0, 0, 0, 0};
  for (HWND child = ::GetWindow(ctl, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The dialog itself is not shown yet: the child's own style counts.
    if (!(::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT rc{};
    ::GetWindowRect(child, &rc);
    ::MapWindowPoints(nullptr, ctl, reinterpret_cast<POINT*>(&rc), 2);
    need.right = (std::max)(need.right, rc.right);
    need.bottom = (std::max)(need.bottom, rc.bottom);
  }
  // The dialog takes the size of the control's window: nothing of it is
  // cut off, and no unpainted band is left beside it.
  RECT client = GetClientRect();
  const int cx = need.right > 0 ? need.right : client.right, cy = need.bottom > 0 ? need.bottom : client.bottom;
  if (cx != client.right || cy != client.bottom) {
    RECT frame{0, 0, cx, cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(GetStyle()), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Keep the whole window on the work area.
    RECT work{}, wnd = GetWindowRect();
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = (std::max)(work.left, (std::min)(wnd.left, work.right - (wnd.right - wnd.left)));
    const int y = (std::max)(work.top, (std::min)(wnd.top, work.bottom - (wnd.bottom - wnd.top)));
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_ctrl.Move(RECT{0, 0, cx, cy});
}

void CKestrelAPPDlg::OnOCXEvent(long type) {
  ShowWindow(SW_MINIMIZE);
  if (type == OCXEVENT_LOGOUT) {
    // The control stopped the connection before it fired the event.
    StartNewInstance();
    ::Sleep(kRestartDelayMs);
    EndDialog(kEndRestart);
  } else if (type == OCXEVENT_CLOSE_CLIENT) {
    EndDialog(kEndClosed);
  }
}

void CKestrelAPPDlg::StartNewInstance() {
  // This program's own file, never a name looked up on the search path.
  const std::wstring path = ui::ModulePath();
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
}

void CKestrelAPPDlg::OnClose() { EndDialog(kEndClosed); }

void CKestrelAPPDlg::OnDestroy() {
  KillTimer(kTimerDrag);
  m_mouseHook.Remove();
  // The control ends its session with its window.
  m_ctrl.Destroy();
  ui::Dialog::OnDestroy();
}

BOOL CKestrelAPPDlg::PreTranslateMessage(MSG* msg) {
  if (m_ctrl.Exists() && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_ctrl.TranslateAccelerator(msg))
    return TRUE;
  return ui::Dialog::PreTranslateMessage(msg);
}

void CKestrelAPPDlg::OnMove(int x, int y) {
  Default();
  if (m_ctrl.Exists()) m_ctrl.MoveWindow(x, y);
}

// ---------------------------------------------------------------- dragging

void CKestrelAPPDlg::WatchMouse(UINT msg, const MOUSEHOOKSTRUCT* info) {
  if (!m_hWnd || !info) return;
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
      POINT pt = info->pt;
      ::ScreenToClient(m_hWnd, &pt);
      m_ptLast = pt;
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: {
      // The window under the press must be this dialog or one of its own.
      if (info->hwnd != m_hWnd && !::IsChild(m_hWnd, info->hwnd)) break;
      POINT pt = info->pt;
      ::ScreenToClient(m_hWnd, &pt);
      const RECT client = GetClientRect();
      if (pt.x > 0 && pt.x < client.right && pt.y > 0 && pt.y < kDragBandHeight) {
        m_ptDragStart = info->pt;
        m_rcDragStart = GetWindowRect();
        m_bDragging = true;
      }
      break;
    }
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      m_bDragging = false;
      break;
    default:
      break;
  }
}

void CKestrelAPPDlg::OnTimer(UINT_PTR id) {
  if (id != kTimerDrag) {
    ui::Dialog::OnTimer(id);
    return;
  }
  if (!m_bDragging) return;
  if (!(::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {  // released outside the thread's windows
    m_bDragging = false;
    return;
  }
  POINT pt{};
  ::GetCursorPos(&pt);
  ::SetWindowPos(m_hWnd, nullptr, m_rcDragStart.left + pt.x - m_ptDragStart.x,
                 m_rcDragStart.top + pt.y - m_ptDragStart.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- other handlers

HBRUSH CKestrelAPPDlg::OnCtlColor(HDC dc, HWND ctl, UINT type) {
  if (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC) {
    ::SetBkMode(dc, TRANSPARENT);
    return m_brushBk;
  }
  return ui::Dialog::OnCtlColor(dc, ctl, type);
}

bool CKestrelAPPDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == IDM_ABOUTBOX) {
        ui::Dialog about(IDD_ABOUTBOX);
        about.DoModal(m_hWnd);
        result = 0;
        return true;
      }
      return false;
    case WM_ACTIVATEAPP:
      // Back from another program while minimised: show the window again.
      if (wp && ::IsIconic(m_hWnd)) ShowWindow(SW_RESTORE);
      return false;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(m_hIcon);
      return true;
    default:
      return false;
  }
}
