#include "KestrelCtrl.h"

#include <commctrl.h>

#include <cstring>

#include "JxLPRSDK.h"
#include "Settings.h"
#include "TextHelpers.h"
#include "../res/resource.h"
#include "win32ui/Dialog.h"

namespace {

// Miscellaneous status: activate when visible, set the client site first,
// inside-out, cannot link inside, recompose on resize.
constexpr DWORD kMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
static_assert(kMiscStatus == 0x20191, "misc status of the control");

ui::com::ControlInfo KestrelInfo() {
  return ui::com::ControlInfo{CLSID_KestrelOcx, DIID__DKestrelOcx, DIID__DKestrelOcxEvents, kMiscStatus,
                              CLSID_KestrelOcxPropPage};
}

VARIANT LongArg(long v) {
  VARIANT a;
  ::VariantInit(&a);
  a.vt = VT_I4;
  a.lVal = v;
  return a;
}

// Timer of the control's window: hands a fresh own-login connection to the
// main window.
constexpr UINT_PTR kTimerHandOver = 100;

}  // namespace

CKestrelCtrl::CKestrelCtrl() : ActiveXControl(KestrelInfo()) {
  m_dlgMain.SetOwner(this);
  m_dlgLoad.SetOwner(this);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_INTERNET_CLASSES};
  ::InitCommonControlsEx(&icc);
  // The library's version text is read once; the control does not show it.
  char version[64] = {};
  JxLPRClient_ReadSDKVersion(version, sizeof(version));
  // Windows Sockets and the library's decoder lock for the whole process.
  JxLPRClient_Setup();
}

CKestrelCtrl::~CKestrelCtrl() { DestroyControlWindow(); }

void CKestrelCtrl::ExchangeProperties(ui::com::PropertyExchange& px) {
  px.Long(L"LoadType", m_nLoadType, LOADTYPE_OWN_LOGIN);
}

void CKestrelCtrl::FireOCXEvent(long type) { FireEvent(DISPID_KESTREL_EVENT_OCXEVENT, {LongArg(type)}); }

void CKestrelCtrl::FireReLogin(const std::wstring& address) {
  ui::Bstr text(address);
  VARIANT a;
  ::VariantInit(&a);
  a.vt = VT_BSTR;
  a.bstrVal = text.Get();
  FireEvent(DISPID_KESTREL_EVENT_RELOGIN, {a});
}

void CKestrelCtrl::FireCloseWebNow() { FireEvent(DISPID_KESTREL_EVENT_CLOSEWEBNOW, {}); }

HRESULT CKestrelCtrl::SetConnectIP(const std::wstring& address) {
  // Whatever came before is dropped: a refused address leaves no earlier
  // one behind for the next login.
  m_strConnectIP.clear();
  memset(m_szConnectIP, 0, sizeof(m_szConnectIP));
  if (address.empty()) return S_OK;
  if (!IsIPv4Text(address)) return E_INVALIDARG;
  m_strConnectIP = address;
  WideToAnsi(m_szConnectIP, sizeof(m_szConnectIP), address);  // at most 15 characters: always fits
  return S_OK;
}

void CKestrelCtrl::OnCreateWindow() {
  if (m_nLoadType == LOADTYPE_HOST_LOGIN || m_bClosed) return;  // the host calls SetLoadInfo
  HWND wnd = ControlWindow();
  if (!m_dlgMain.Create(wnd)) return;
  m_rcMain = m_dlgMain.GetClientRect();
  m_dlgMain.ShowWindow(SW_HIDE);
  if (!m_dlgLoad.Create(wnd)) return;
  m_dlgLoad.ShowWindow(SW_SHOW);
  m_dlgLoad.MoveWindow(m_rcMain);
}

void CKestrelCtrl::OnDestroyWindow() {
  // The pages go with the control's window; so does their connection.
  EndSession();
}

HRESULT CKestrelCtrl::SetLoadInfo(long handle, const std::wstring& address) {
  // One session per control: a second hand-over, or one after CloseClient,
  // would leave the first connection without an owner.
  if (m_bClosed || m_dlgMain.m_hWnd || !ControlWindow()) return E_UNEXPECTED;
  if (!IsIPv4Text(address)) return E_INVALIDARG;
  if (!m_dlgMain.Create(ControlWindow())) return E_FAIL;  // the connection stays the host's
  m_nHandle = static_cast<int>(handle);
  m_strConnectIP = address;
  m_pHostLogin = this;
  // The host's login dialog has just stored the user it logged in with;
  // it is read once, here, and kept for this session.
  std::wstring user;
  ReadProfileText(UserIniPath(), kKeyUser, 49, user);
  m_dlgMain.SetLoginUser(user);
  RECT rc = m_dlgMain.GetClientRect();
  m_dlgMain.ShowWindow(SW_SHOW);
  m_dlgMain.MoveWindow(0, 0, rc.right - rc.left, rc.bottom - rc.top);
  m_dlgMain.SetConnection(m_nHandle, address, m_pHostLogin);
  return S_OK;
}

void CKestrelCtrl::OnLoginOK(int handle) {
  if (handle < 1 || m_nPendingHandle > 0) return;
  m_pHostLogin = nullptr;
  m_nHandle = handle;
  m_nPendingHandle = handle;
  m_dlgLoad.ShowWindow(SW_HIDE);
  m_dlgMain.ShowWindow(SW_SHOW);
  m_dlgMain.MoveWindow(m_rcMain);
  ControlWnd().SetTimer(kTimerHandOver, 100);
}

bool CKestrelCtrl::OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_TIMER || wp != kTimerHandOver) return false;
  ControlWnd().KillTimer(kTimerHandOver);
  const int handle = m_nPendingHandle;
  if (handle > 0 && m_dlgMain.m_hWnd) {
    m_nPendingHandle = 0;
    m_dlgMain.SetLoginUser(m_dlgLoad.LoginUser());
    m_dlgMain.SetConnection(handle, AnsiToWideString(m_dlgLoad.Address()), nullptr);
    m_dlgMain.SetOwnLoginControl(this);
  }
  result = 0;
  return true;
}

void CKestrelCtrl::MoveWindow() {
  if (m_dlgMain.m_hWnd && m_dlgMain.LivePage().m_bNoPlateShown) m_dlgMain.LivePage().StartNoPlateTimer();
}

void CKestrelCtrl::SetOcxSize() {
  if (m_dlgLoad.m_hWnd) m_dlgLoad.ShowWindow(SW_HIDE);
  if (m_dlgMain.m_hWnd) m_dlgMain.ShowWindow(SW_HIDE);
}

void CKestrelCtrl::EndSession() {
  if (ControlWindow()) ControlWnd().KillTimer(kTimerHandOver);
  // The main window stops what it holds; a connection not yet handed over
  // is still only ours.
  m_dlgMain.StopConnection();
  if (m_nPendingHandle > 0) JxLPRClient_Stop(m_nPendingHandle);
  m_nPendingHandle = 0;
  m_nHandle = 0;
}

void CKestrelCtrl::CloseClient() {
  EndSession();
  if (m_dlgMain.m_hWnd) m_dlgMain.DestroyWindow();
  if (m_dlgLoad.m_hWnd) m_dlgLoad.DestroyWindow();
  m_bClosed = true;
}

void CKestrelCtrl::AboutBox() {
  ui::Dialog about(IDD_ABOUTBOX_KESTRELOCX);
  about.DoModal(ControlWindow());
}

HRESULT CKestrelCtrl::InvokeMember(DISPID id, WORD flags, const ui::com::DispArgs& args, VARIANT* result) {
  const bool method = (flags & DISPATCH_METHOD) != 0;
  HRESULT hr;
  switch (id) {
    case DISPID_KESTREL_ABOUTBOX:
      if (!method) return DISP_E_MEMBERNOTFOUND;
      if (FAILED(hr = args.Expect(0))) return hr;
      AboutBox();
      return S_OK;
    case DISPID_KESTREL_TESTFUNTION:
      if (!method) return DISP_E_MEMBERNOTFOUND;
      return args.Expect(0);
    case DISPID_KESTREL_SETCONNECTIP: {
      if (!method) return DISP_E_MEMBERNOTFOUND;
      std::wstring address;
      if (FAILED(hr = args.Expect(1)) || FAILED(hr = args.String(0, address))) return hr;
      if (address.size() > kMaxTextArgument) return E_INVALIDARG;
      return SetConnectIP(address);
    }
    case DISPID_KESTREL_SETLOADINFO: {
      if (!method) return DISP_E_MEMBERNOTFOUND;
      long handle = 0;
      std::wstring address;
      if (FAILED(hr = args.Expect(2)) || FAILED(hr = args.Long(0, handle)) || FAILED(hr = args.String(1, address)))
        return hr;
      if (address.size() > kMaxTextArgument) return E_INVALIDARG;
      return SetLoadInfo(handle, address);
    }
    case DISPID_KESTREL_LOADTYPE:
      if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        long value = 0;
        if (FAILED(hr = args.PutLong(value))) return hr;
        if (value != m_nLoadType) {
          m_nLoadType = value;
          SetModifiedFlag();
        }
        return S_OK;
      }
      if (flags & DISPATCH_PROPERTYGET) {
        if (FAILED(hr = args.Expect(0))) return hr;
        ::VariantClear(result);
        result->vt = VT_I4;
        result->lVal = m_nLoadType;
        return S_OK;
      }
      return DISP_E_MEMBERNOTFOUND;
    case DISPID_KESTREL_MOVEWINDOW: {
      if (!method) return DISP_E_MEMBERNOTFOUND;
      long x = 0, y = 0;
      if (FAILED(hr = args.Expect(2)) || FAILED(hr = args.Long(0, x)) || FAILED(hr = args.Long(1, y))) return hr;
      MoveWindow();  // the position is not used; only the live page's no-plate picture reacts
      return S_OK;
    }
    case DISPID_KESTREL_SETOCXSIZE: {
      if (!method) return DISP_E_MEMBERNOTFOUND;
      long cx = 0, cy = 0;
      if (FAILED(hr = args.Expect(2)) || FAILED(hr = args.Long(0, cx)) || FAILED(hr = args.Long(1, cy))) return hr;
      SetOcxSize();  // the size is not used
      return S_OK;
    }
    case DISPID_KESTREL_CLOSECLIENT:
      if (!method) return DISP_E_MEMBERNOTFOUND;
      if (FAILED(hr = args.Expect(0))) return hr;
      CloseClient();
      return S_OK;
    case DISPID_KESTREL_GETVERSION:
      if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
      if (FAILED(hr = args.Expect(0))) return hr;
      ::VariantClear(result);
      result->vt = VT_BSTR;
      result->bstrVal = ::SysAllocString(KESTREL_CLIENT_VERSION);
      return result->bstrVal ? S_OK : E_OUTOFMEMORY;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
