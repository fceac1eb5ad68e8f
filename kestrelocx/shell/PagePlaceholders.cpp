#include "PagePlaceholders.h"

#include "Messages.h"
#include "win32ui/Common.h"

namespace {

constexpr UINT_PTR kTimerNoPlate = 10;

}  // namespace

CPagePlaceholder::CPagePlaceholder() : m_brushBk(::CreateSolidBrush(ui::kPageBackground)) {}

bool CPagePlaceholder::Create(HWND parent, const RECT& rc) {
  const wchar_t* cls = ui::Window::RegisterClass(L"KestrelOcx.PagePlaceholder", CS_DBLCLKS);
  return CreateEx(WS_EX_CONTROLPARENT, cls, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rc, parent, 0);
}

BOOL CPagePlaceholder::OnEraseBkgnd(HDC dc) {
  RECT rc = GetClientRect();
  ::FillRect(dc, &rc, m_brushBk);
  return TRUE;
}

void CLivePagePlaceholder::SetConnection(int handle, const std::wstring& address) {
  m_nHandle = handle;
  m_strAddress = address;
}

void CLivePagePlaceholder::ForgetHandle() {
  m_nHandle = 0;
  if (m_hWnd) KillTimer(kTimerNoPlate);
}

void CLivePagePlaceholder::OpenVideo() {
  if (!m_hMainWnd) return;
  if (m_nHandle <= 0) {
    ::PostMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, MAINWND_CONNECT_FAILED, 0);
    return;
  }
  ::PostMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, MAINWND_CONNECTED, m_nHandle);
}

void CLivePagePlaceholder::UpdateModelControls(int version, const char* modelName) {
  m_nFirmwareVersion = version;
  m_strModelName = modelName ? modelName : "";
}

void CLivePagePlaceholder::StartNoPlateTimer() {
  if (m_hWnd) SetTimer(kTimerNoPlate, 100);
}

void CLivePagePlaceholder::CloseConnection() {
  if (m_nHandle > 0) JxLPRClient_Stop(m_nHandle);
  m_nHandle = 0;
  KillTimer(kTimerNoPlate);
  if (m_hMainWnd) ::PostMessageW(m_hMainWnd, WM_MAINWND_NOTIFY, MAINWND_DISCONNECT_OK, 0);
}

bool CLivePagePlaceholder::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_LIVE_COMMAND) return false;
  switch (wp) {
    case LIVE_OPEN:
      if (lp) OpenVideo();
      break;
    case LIVE_CLOSE:
      CloseConnection();
      break;
    default:
      break;
  }
  result = 0;
  return true;
}

void CLivePagePlaceholder::OnTimer(UINT_PTR id) {
  if (id != kTimerNoPlate) {
    Default();
    return;
  }
  // The no-plate picture itself comes with the live page.
  KillTimer(kTimerNoPlate);
  Invalidate();
}
