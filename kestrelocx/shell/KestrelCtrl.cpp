#include "KestrelCtrl.h"

#include <commctrl.h>

#include <cstring>

#include "JxLPRSDK.h"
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

}  // namespace

CKestrelCtrl::CKestrelCtrl() : ActiveXControl(KestrelInfo()) {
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

void CKestrelCtrl::SetConnectIP(const std::wstring& address) {
  m_strConnectIP = address;
  // The ANSI copy is replaced only by an address that fits its 20 bytes
  // with the terminator; a longer one leaves the previous copy.
  if (address.size() <= 19) {
    char ansi[sizeof(m_szConnectIP)] = {};
    if (WideToAnsi(ansi, sizeof(ansi), address)) memcpy(m_szConnectIP, ansi, sizeof(m_szConnectIP));
  }
}

void CKestrelCtrl::SetLoadInfo(long handle, const std::wstring& address) {
  m_nHandle = static_cast<int>(handle);
  m_strConnectIP = address;
  m_pHostLogin = this;
}

void CKestrelCtrl::CloseClient() { m_nHandle = 0; }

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
      SetConnectIP(address);
      return S_OK;
    }
    case DISPID_KESTREL_SETLOADINFO: {
      if (!method) return DISP_E_MEMBERNOTFOUND;
      long handle = 0;
      std::wstring address;
      if (FAILED(hr = args.Expect(2)) || FAILED(hr = args.Long(0, handle)) || FAILED(hr = args.String(1, address)))
        return hr;
      if (address.size() > kMaxTextArgument) return E_INVALIDARG;
      SetLoadInfo(handle, address);
      return S_OK;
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
      return S_OK;  // the position is not used; only the live page's no-plate picture reacts
    }
    case DISPID_KESTREL_SETOCXSIZE: {
      if (!method) return DISP_E_MEMBERNOTFOUND;
      long cx = 0, cy = 0;
      if (FAILED(hr = args.Expect(2)) || FAILED(hr = args.Long(0, cx)) || FAILED(hr = args.Long(1, cy))) return hr;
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
