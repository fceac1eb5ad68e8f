/*
 * Implements the COM side of an ActiveX control in one base class, plus helpers that persist its
 * properties and unpack dispatch arguments. PropertyExchange runs a single routine, ExchangeAll,
 * in one of its modes (reset, stream save or load, bag save or load), so each property is read and
 * written by the same call in the same order, and the first failure sets a sticky flag that stops
 * every later step. InPlaceActivate and InPlaceDeactivate manage the site, frame and child window,
 * and ControlWindowImpl forwards that window's messages to the owner. A single connection point
 * keeps the event sinks that FireEvent calls, and DispArgs presents DISPPARAMS in first-to-last
 * order to InvokeMember.
 */
#include "win32ui/AxControl.h"

#include <algorithm>
#include <cstring>

#include "win32ui/Common.h"

namespace ui {
namespace com {

namespace {

// Version word that opens the persisted stream: 1.0.
constexpr DWORD kStreamVersion = 0x00010000;
// A control's stream is small; anything longer is not ours.
constexpr ULONG kMaxStreamBytes = 64 * 1024;
// Largest extent accepted from persisted data (HIMETRIC, 10 m).
constexpr long kMaxExtent = 1000000;

// One enumerator of a single connection point.
class EnumPoints final : public IEnumConnectionPoints, public RefCount {
 public:
  // Enumerates exactly one connection point; m_pos is 0 before the point has been handed out and 1
  // after, and Clone carries it over.
  explicit EnumPoints(IConnectionPoint* point, ULONG pos = 0) : m_point(point), m_pos(pos) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumConnectionPoints) {
      *out = static_cast<IEnumConnectionPoints*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  // Hands out the point at most once: Next(2, ...) at position 0 fills out[0], sets fetched to 1
  // and returns S_FALSE because fewer came back than were asked for; later calls fetch nothing
  // until Reset.
  STDMETHODIMP Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    if (count > 0 && m_pos == 0) {
      out[0] = m_point.Get();
      out[0]->AddRef();
      m_pos = 1;
      n = 1;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // The position is clamped to 1, the only element; a zero count returns S_FALSE.
    m_pos = std::min<ULONG>(1, m_pos + count);
    return m_pos == 1 && count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_pos = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumConnectionPoints** out) override {
    // The clone starts at the same position, so a partly used enumerator gives a partly used copy.
    if (!out) return E_POINTER;
    *out = new EnumPoints(m_point.Get(), m_pos);
    return S_OK;
  }

 private:
  ComPtr<IConnectionPoint> m_point;
  ULONG m_pos;
};

}  // namespace

// ---------------------------------------------------------------- PropertyExchange

bool PropertyExchange::Read(void* out, size_t n) {
  // Compares the bytes left instead of m_pos + n, so a huge n cannot wrap around; m_pos never
  // passes m_inSize because it only grows after this check. Once a read fails, m_ok stays false
  // and every later Read fails too, so a truncated stream fails the whole exchange.
  if (!m_ok || m_inSize - m_pos < n) {
    m_ok = false;
    return false;
  }
  memcpy(out, m_in + m_pos, n);
  m_pos += n;
  return true;
}

// Appends raw bytes in call order, which is the same order Read consumes them in on load.
void PropertyExchange::Write(const void* in, size_t n) {
  const BYTE* p = static_cast<const BYTE*>(in);
  m_out.insert(m_out.end(), p, p + n);
}

PropertyExchange::BagRead PropertyExchange::ReadBag(const wchar_t* name, VARTYPE vt, VARIANT& v) {
  // Setting vt before the call tells the bag which type is wanted; a bag may still return another
  // type, which is then converted in place. A failed bag Read counts as an absent property, not an
  // error; only a failed conversion fails the exchange.
  v.vt = vt;
  if (FAILED(m_bag->Read(name, &v, nullptr))) return BagRead::Absent;
  if (v.vt != vt && FAILED(::VariantChangeType(&v, &v, 0, vt))) {
    m_ok = false;
    return BagRead::Invalid;
  }
  return BagRead::Value;
}

void PropertyExchange::WriteBag(const wchar_t* name, VARIANT& v) {
  // A failed bag write fails the whole exchange, so Save(IPropertyBag*) returns E_FAIL.
  if (FAILED(m_bag->Write(name, &v))) m_ok = false;
}

void PropertyExchange::Long(const wchar_t* name, long& value, long def) {
  // After the first failure nothing more is read or written, whatever the mode.
  if (!m_ok) return;
  switch (m_mode) {
    case Mode::Reset:
      value = def;
      break;
    case Mode::SaveStream: {
      // The stream form is always a 4-byte int32_t, whatever the size of long.
      int32_t v = static_cast<int32_t>(value);
      Write(&v, sizeof(v));
      break;
    }
    case Mode::LoadStream: {
      int32_t v = 0;
      // On a short read value keeps its previous content and the exchange is marked failed.
      if (Read(&v, sizeof(v))) value = v;
      break;
    }
    case Mode::SaveBag: {
      Variant v(value);
      WriteBag(name, v);
      break;
    }
    case Mode::LoadBag: {
      Variant v;
      // A value that cannot be converted to VT_I4 leaves value unchanged and fails the exchange.
      const BagRead read = ReadBag(name, VT_I4, v);
      if (read == BagRead::Absent)
        value = def;  // an absent property keeps its default
      else if (read == BagRead::Value)
        value = v.lVal;
      break;
    }
  }
}

void PropertyExchange::String(const wchar_t* name, std::wstring& value, const wchar_t* def, size_t maxChars) {
  if (!m_ok) return;
  switch (m_mode) {
    case Mode::Reset:
      value = def ? def : L"";
      break;
    case Mode::SaveStream: {
      // The stream form is a uint32_t character count followed by that many wchar_t, with no
      // terminator; longer strings are cut to maxChars. Example: L"abc" with maxChars 10 writes
      // count 3, then 6 bytes of characters, since wchar_t is 2 bytes on Windows.
      uint32_t n = static_cast<uint32_t>(std::min(value.size(), maxChars));
      Write(&n, sizeof(n));
      Write(value.data(), n * sizeof(wchar_t));
      break;
    }
    case Mode::LoadStream: {
      uint32_t n = 0;
      if (!Read(&n, sizeof(n))) break;
      // A count above maxChars is rejected before allocating, so corrupt data cannot ask for a
      // huge string.
      if (n > maxChars) {
        m_ok = false;
        break;
      }
      std::wstring s(n, L'\0');
      // value changes only if all n characters were present.
      if (Read(&s[0], n * sizeof(wchar_t))) value = s;
      break;
    }
    case Mode::SaveBag: {
      Variant v(value);
      WriteBag(name, v);
      break;
    }
    case Mode::LoadBag: {
      Variant v;
      // A bag string longer than maxChars fails the exchange instead of being cut as on the stream
      // save path.
      const BagRead read = ReadBag(name, VT_BSTR, v);
      if (read == BagRead::Absent)
        value = def ? def : L"";
      else if (read == BagRead::Value && BstrLength(v.bstrVal) > maxChars)
        m_ok = false;
      else if (read == BagRead::Value)
        value = BstrToString(v.bstrVal);
      break;
    }
  }
}

// ---------------------------------------------------------------- DispArgs

HRESULT DispArgs::Expect(UINT n) const {
  // No DISPPARAMS counts as zero arguments. The only named argument allowed is a single
  // DISPID_PROPERTYPUT, as property puts carry; any other gives DISP_E_NONAMEDARGS. The positional
  // count must then equal n exactly.
  if (!m_params) return n == 0 ? S_OK : DISP_E_BADPARAMCOUNT;
  if (m_params->cNamedArgs > 0 &&
      !(m_params->cNamedArgs == 1 && m_params->rgdispidNamedArgs && m_params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
    return DISP_E_NONAMEDARGS;
  return m_params->cArgs == n ? S_OK : DISP_E_BADPARAMCOUNT;
}

const VARIANT* DispArgs::Arg(UINT index) const {
  // DISPPARAMS stores arguments last-first, so index counts from the first argument the caller
  // wrote: with cArgs 3, index 0 is rgvarg[2] and index 2 is rgvarg[0]. Out of range gives null.
  if (!m_params || index >= m_params->cArgs || !m_params->rgvarg) return nullptr;
  return &m_params->rgvarg[m_params->cArgs - 1 - index];
}

HRESULT DispArgs::Convert(UINT index, VARTYPE vt, VARIANT& out) const {
  const VARIANT* a = Arg(index);
  if (!a) return DISP_E_PARAMNOTFOUND;
  // Converts into out and leaves the caller's argument as it is; on failure it reports the
  // reversed rgvarg position through argErr and maps any conversion error to DISP_E_TYPEMISMATCH.
  HRESULT hr = ::VariantChangeType(&out, const_cast<VARIANT*>(a), 0, vt);
  if (FAILED(hr)) {
    if (m_argErr) *m_argErr = m_params->cArgs - 1 - index;
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

HRESULT DispArgs::Long(UINT index, long& out) const {
  Variant v;
  HRESULT hr = Convert(index, VT_I4, v);
  // out is written only when conversion succeeded.
  if (SUCCEEDED(hr)) out = v.lVal;
  return hr;
}

HRESULT DispArgs::String(UINT index, std::wstring& out) const {
  Variant v;
  HRESULT hr = Convert(index, VT_BSTR, v);
  if (SUCCEEDED(hr)) out = BstrToString(v.bstrVal);
  return hr;
}

HRESULT DispArgs::PutLong(long& out) const {
  // Stricter than Expect: a property put must carry exactly one argument named DISPID_PROPERTYPUT,
  // and anything else is reported as a bad count.
  if (!m_params || m_params->cArgs != 1 || m_params->cNamedArgs != 1 || !m_params->rgdispidNamedArgs ||
      m_params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
    return DISP_E_BADPARAMCOUNT;
  return Long(0, out);
}

// ---------------------------------------------------------------- control window

int ActiveXControl::ControlWindowImpl::OnCreate(CREATESTRUCTW* cs) {
  // The owner hears of the window only if base creation succeeded; -1 aborts creation.
  int r = Window::OnCreate(cs);
  if (r != -1) m_owner->OnCreateWindow();
  return r;
}

void ActiveXControl::ControlWindowImpl::OnDestroy() {
  // The owner is told first, while the window still exists, and default processing runs after.
  m_owner->OnDestroyWindow();
  Default();
}

void ActiveXControl::ControlWindowImpl::OnPaint() {
  PAINTSTRUCT ps;
  // Painting goes through the same OnDraw as IViewObject2::Draw, with the client rectangle as
  // bounds.
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  m_owner->OnDraw(dc, GetClientRect());
  ::EndPaint(m_hWnd, &ps);
}

bool ActiveXControl::ControlWindowImpl::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // These three have their own handlers above, so they are kept from the owner's generic handler;
  // returning false lets normal processing reach them.
  if (msg == WM_CREATE || msg == WM_DESTROY || msg == WM_PAINT) return false;
  return m_owner->OnWindowMessage(msg, wp, lp, result);
}

// ---------------------------------------------------------------- ActiveXControl

ActiveXControl::ActiveXControl(const ControlInfo& info) : m_info(info), m_wnd(this), m_point(this) {}

ActiveXControl::~ActiveXControl() {
  // The window is detached from this object before it is destroyed, so its destroy messages are
  // not routed into an object being destructed; DestroyControlWindow keeps the routing so
  // OnDestroyWindow still runs.
  if (m_wnd.m_hWnd) {
    HWND hwnd = m_wnd.UnsubclassWindow();
    ::DestroyWindow(hwnd);
  }
}

void ActiveXControl::DestroyControlWindow() {
  if (m_wnd.m_hWnd) m_wnd.DestroyWindow();
}

STDMETHODIMP ActiveXControl::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown always resolves through IOleObject, so every query for it returns the same pointer as
  // COM identity requires; FireEvent casts the same way. The dispatch IID from ControlInfo is
  // served by the same IDispatch.
  if (iid == IID_IUnknown || iid == IID_IOleObject)
    *out = static_cast<IOleObject*>(this);
  else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
    *out = static_cast<IOleInPlaceObject*>(this);
  else if (iid == IID_IOleInPlaceActiveObject)
    *out = static_cast<IOleInPlaceActiveObject*>(this);
  else if (iid == IID_IOleControl)
    *out = static_cast<IOleControl*>(this);
  else if (iid == IID_IViewObject || iid == IID_IViewObject2)
    *out = static_cast<IViewObject2*>(this);
  else if (iid == IID_IPersist || iid == IID_IPersistStreamInit)
    *out = static_cast<IPersistStreamInit*>(this);
  else if (iid == IID_IPersistPropertyBag)
    *out = static_cast<IPersistPropertyBag*>(this);
  else if (iid == IID_IDispatch || iid == m_info.dispatchIid)
    *out = static_cast<IDispatch*>(this);
  else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
    *out = static_cast<IProvideClassInfo2*>(this);
  else if (iid == IID_IConnectionPointContainer)
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (iid == IID_IObjectSafety)
    *out = static_cast<IObjectSafety*>(this);
  else if (iid == IID_ISpecifyPropertyPages)
    *out = static_cast<ISpecifyPropertyPages*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// IOleObject

STDMETHODIMP ActiveXControl::SetClientSite(IOleClientSite* site) {
  // The site is only stored; passing null clears it, whereas DoVerb never replaces an existing
  // site.
  m_site = site;
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = m_site.Get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

STDMETHODIMP ActiveXControl::Close(DWORD) {
  // Leaving in-place mode destroys the window and notifies the site before advise sinks hear
  // OnClose; the save option is not consulted.
  InPlaceDeactivate();
  if (m_adviseHolder) m_adviseHolder->SendOnClose();
  return S_OK;
}

STDMETHODIMP ActiveXControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) {
  // A site passed to DoVerb is adopted only if none was set, so SetClientSite takes priority.
  if (site && !m_site) m_site = site;
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      return InPlaceActivate(verb);
    case OLEIVERB_HIDE:
      UIDeactivate();
      if (m_wnd.m_hWnd) m_wnd.ShowWindow(SW_HIDE);
      return S_OK;
    default:
      // Unknown positive verbs are reported as invalid without failing; negative verbs not listed
      // here are not implemented.
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

HRESULT ActiveXControl::InPlaceActivate(LONG verb) {
  // Activation needs a client site. The in-place site is looked up once and kept until
  // InPlaceDeactivate, so later verbs skip the CanInPlaceActivate handshake.
  if (!m_site) return E_UNEXPECTED;
  if (!m_inPlaceActive) {
    ComPtr<IOleInPlaceSite> ips;
    if (FAILED(ips.QueryFrom(m_site.Get(), IID_IOleInPlaceSite))) return E_NOINTERFACE;
    if (ips->CanInPlaceActivate() != S_OK) return E_FAIL;
    ips->OnInPlaceActivate();
    m_inPlaceSite = ips;
    m_inPlaceActive = true;
  }
  HWND parent = nullptr;
  if (FAILED(m_inPlaceSite->GetWindow(&parent)) || !parent) return E_FAIL;
  RECT pos{}, clip{};
  OLEINPLACEFRAMEINFO frameInfo{};
  frameInfo.cb = sizeof(frameInfo);
  // Old frame and UI window references are dropped before GetWindowContext refills them. Its
  // result is not checked, so pos and clip stay zeroed if it fails.
  m_frame.Reset();
  m_uiWindow.Reset();
  m_inPlaceSite->GetWindowContext(m_frame.Put(), m_uiWindow.Put(), &pos, &clip, &frameInfo);
  // The first activation creates the child window at the site's position; later ones only move the
  // existing window.
  if (!m_wnd.m_hWnd) {
    const wchar_t* cls = Window::RegisterClass(L"Win32Ui.ActiveXControl", CS_DBLCLKS);
    if (!m_wnd.CreateEx(0, cls, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, pos, parent, 0)) return E_FAIL;
  } else {
    SetObjectRects(&pos, &clip);
  }
  m_wnd.ShowWindow(SW_SHOWNA);
  // Only the UI-activate and primary verbs make the control the active object of the frame and UI
  // window; show and in-place activate leave UI state as it is.
  if ((verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) && !m_uiActive) {
    m_uiActive = true;
    m_inPlaceSite->OnUIActivate();
    if (m_frame) m_frame->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), nullptr);
    if (m_uiWindow) m_uiWindow->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), nullptr);
  }
  return S_OK;
}

STDMETHODIMP ActiveXControl::EnumVerbs(IEnumOLEVERB** out) { return ::OleRegEnumVerbs(m_info.clsid, out); }

STDMETHODIMP ActiveXControl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_info.clsid;
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetUserType(DWORD form, LPOLESTR* type) {
  return ::OleRegGetUserType(m_info.clsid, form, type);
}

STDMETHODIMP ActiveXControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  // Negative sizes are rejected; a zero size is accepted.
  if (size->cx < 0 || size->cy < 0) return E_INVALIDARG;
  // The container sizes the control; that alone does not make it modified.
  m_extent = *size;
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  *size = m_extent;
  return S_OK;
}

STDMETHODIMP ActiveXControl::Advise(IAdviseSink* sink, DWORD* cookie) {
  // The advise holder is made on the first Advise and reused after; before that Unadvise reports
  // no connection and EnumAdvise fails.
  if (!m_adviseHolder && FAILED(::CreateOleAdviseHolder(m_adviseHolder.Put()))) return E_OUTOFMEMORY;
  return m_adviseHolder->Advise(sink, cookie);
}

STDMETHODIMP ActiveXControl::Unadvise(DWORD cookie) {
  return m_adviseHolder ? m_adviseHolder->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP ActiveXControl::EnumAdvise(IEnumSTATDATA** out) {
  return m_adviseHolder ? m_adviseHolder->EnumAdvise(out) : E_FAIL;
}

STDMETHODIMP ActiveXControl::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? m_info.miscStatus : 0;
  return S_OK;
}

// IOleWindow / IOleInPlaceObject / IOleInPlaceActiveObject

STDMETHODIMP ActiveXControl::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = m_wnd.m_hWnd;
  // Fails until in-place activation has created the window.
  return *hwnd ? S_OK : E_FAIL;
}

STDMETHODIMP ActiveXControl::InPlaceDeactivate() {
  // Order matters: UI deactivation runs first while frame and site are still held, then the window
  // goes. The site is moved to a local and the members cleared before OnInPlaceDeactivate, so a
  // site that calls back in already finds this object inactive.
  if (!m_inPlaceActive) return S_OK;
  UIDeactivate();
  DestroyControlWindow();
  m_inPlaceActive = false;
  ComPtr<IOleInPlaceSite> ips = m_inPlaceSite;
  m_inPlaceSite.Reset();
  m_frame.Reset();
  m_uiWindow.Reset();
  if (ips) ips->OnInPlaceDeactivate();
  return S_OK;
}

STDMETHODIMP ActiveXControl::UIDeactivate() {
  if (!m_uiActive) return S_OK;
  m_uiActive = false;
  // Frame and UI window are told no object is active before the site hears of UI deactivation.
  if (m_uiWindow) m_uiWindow->SetActiveObject(nullptr, nullptr);
  if (m_frame) m_frame->SetActiveObject(nullptr, nullptr);
  if (m_inPlaceSite) m_inPlaceSite->OnUIDeactivate(FALSE);
  return S_OK;
}

STDMETHODIMP ActiveXControl::SetObjectRects(LPCRECT pos, LPCRECT) {
  if (!pos) return E_POINTER;
  // Only the position rectangle is used; the clip rectangle is not, and the call succeeds even
  // before the window exists.
  if (m_wnd.m_hWnd) m_wnd.MoveWindow(*pos);
  return S_OK;
}

STDMETHODIMP ActiveXControl::TranslateAccelerator(LPMSG) { return S_FALSE; }

// IOleControl

STDMETHODIMP ActiveXControl::GetControlInfo(CONTROLINFO* info) {
  // Reports no accelerators, so the container has no keys to route here.
  if (!info) return E_POINTER;
  info->cb = sizeof(CONTROLINFO);
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

STDMETHODIMP ActiveXControl::FreezeEvents(BOOL freeze) {
  // Freezes nest as a counter: two freezes need two unfreezes before FireEvent sends again, and an
  // unfreeze at 0 is ignored.
  if (freeze)
    ++m_freeze;
  else if (m_freeze > 0)
    --m_freeze;
  return S_OK;
}

// IViewObject2

STDMETHODIMP ActiveXControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                                  BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!dc) return E_INVALIDARG;
  RECT rc{};
  // Caller bounds win; otherwise the window's client area is used; without either, OnDraw gets an
  // empty rectangle.
  if (bounds)
    rc = RECT{bounds->left, bounds->top, bounds->right, bounds->bottom};
  else if (m_wnd.m_hWnd)
    rc = m_wnd.GetClientRect();
  OnDraw(dc, rc);
  return S_OK;
}

STDMETHODIMP ActiveXControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  // One view sink is kept; a new SetAdvise replaces it and a null sink clears it.
  m_viewAspects = aspects;
  m_viewFlags = flags;
  m_viewSink = sink;
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = m_viewAspects;
  if (flags) *flags = m_viewFlags;
  if (sink) {
    *sink = m_viewSink.Get();
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

// Persistence

STDMETHODIMP ActiveXControl::GetClassID(CLSID* clsid) { return GetUserClassID(clsid); }

// The stream layout is fixed: a version word, then extent cx and cy as 4-byte values, then
// whatever ExchangeProperties writes in its own order. Bags carry no version word. The default
// extent 2540 HIMETRIC is 25.4 mm, one inch.
void ActiveXControl::ExchangeAll(PropertyExchange& px) {
  // The stock part: the version and the extent.
  long cx = m_extent.cx, cy = m_extent.cy;
  if (px.mode() == PropertyExchange::Mode::SaveStream || px.mode() == PropertyExchange::Mode::LoadStream) {
    long version = static_cast<long>(kStreamVersion);
    px.Long(L"_Version", version, static_cast<long>(kStreamVersion));
    // A stream with any other version word fails the load, and every later property is skipped.
    if (px.loading() && px.ok() && static_cast<DWORD>(version) != kStreamVersion) px.m_ok = false;
  }
  px.Long(L"_ExtentX", cx, 2540);
  px.Long(L"_ExtentY", cy, 2540);
  if (px.loading() && px.ok()) {
    // Extents outside 0..kMaxExtent fail the load; m_extent is replaced only after both values
    // pass, and the remaining properties are then not exchanged at all.
    if (cx < 0 || cy < 0 || cx > kMaxExtent || cy > kMaxExtent) {
      px.m_ok = false;
      return;
    }
    m_extent = SIZEL{cx, cy};
  }
  ExchangeProperties(px);
}

void ActiveXControl::ResetProperties() {
  // Reset mode reads and writes nothing; each property takes its default.
  PropertyExchange px(PropertyExchange::Mode::Reset);
  ExchangeAll(px);
}

STDMETHODIMP ActiveXControl::InitNew() {
  ResetProperties();
  // A new control starts unmodified.
  m_dirty = false;
  return S_OK;
}

STDMETHODIMP ActiveXControl::Load(LPSTREAM stream) {
  if (!stream) return E_POINTER;
  std::vector<BYTE> data;
  BYTE chunk[4096];
  // Reads in 4 KiB chunks until a read returns nothing or less than a full chunk; a short read is
  // taken as the end of the control's data.
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(chunk, sizeof(chunk), &got);
    if (FAILED(hr)) return hr;
    if (got == 0) break;
    // More than 64 KiB fails the load with defaults restored rather than growing the buffer
    // further.
    if (data.size() + got > kMaxStreamBytes) {
      ResetProperties();
      return E_FAIL;
    }
    data.insert(data.end(), chunk, chunk + got);
    if (got < sizeof(chunk)) break;
  }
  PropertyExchange px(PropertyExchange::Mode::LoadStream);
  px.m_in = data.data();
  px.m_inSize = data.size();
  ExchangeAll(px);
  // A failed exchange may leave properties half loaded, so all are reset to defaults before E_FAIL
  // is returned.
  if (!px.ok()) {
    ResetProperties();
    return E_FAIL;
  }
  m_dirty = false;
  return S_OK;
}

STDMETHODIMP ActiveXControl::Save(LPSTREAM stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  PropertyExchange px(PropertyExchange::Mode::SaveStream);
  ExchangeAll(px);
  ULONG written = 0;
  // The whole image is built in memory and written in one call; a partial write is reported as a
  // full medium, and the dirty flag is cleared only after a complete write.
  HRESULT hr = stream->Write(px.m_out.data(), static_cast<ULONG>(px.m_out.size()), &written);
  if (FAILED(hr)) return hr;
  if (written != px.m_out.size()) return STG_E_MEDIUMFULL;
  if (clearDirty) m_dirty = false;
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // The size is measured by running a full save into memory, so it is exact, not an upper bound.
  PropertyExchange px(PropertyExchange::Mode::SaveStream);
  ExchangeAll(px);
  size->QuadPart = px.m_out.size();
  return S_OK;
}

STDMETHODIMP ActiveXControl::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag) return E_POINTER;
  PropertyExchange px(PropertyExchange::Mode::LoadBag);
  // Properties missing from the bag keep their defaults; a value that fails conversion or
  // validation resets everything.
  px.m_bag = bag;
  ExchangeAll(px);
  if (!px.ok()) {
    ResetProperties();
    return E_FAIL;
  }
  m_dirty = false;
  return S_OK;
}

STDMETHODIMP ActiveXControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  PropertyExchange px(PropertyExchange::Mode::SaveBag);
  px.m_bag = bag;
  ExchangeAll(px);
  if (!px.ok()) return E_FAIL;
  if (clearDirty) m_dirty = false;
  return S_OK;
}

// IDispatch

HRESULT ActiveXControl::EnsureTypeLib() {
  // The type library and the dispatch type info are each loaded once and cached; GetClassInfo
  // shares the cached library.
  if (m_dispInfo) return S_OK;
  if (!m_typeLib) {
    HRESULT hr = LoadModuleTypeLib(m_typeLib.Put());
    if (FAILED(hr)) return hr;
  }
  return m_typeLib->GetTypeInfoOfGuid(m_info.dispatchIid, m_dispInfo.Put());
}

STDMETHODIMP ActiveXControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  HRESULT hr = EnsureTypeLib();
  if (FAILED(hr)) return hr;
  *info = m_dispInfo.Get();
  (*info)->AddRef();
  return S_OK;
}

STDMETHODIMP ActiveXControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // Only IID_NULL is accepted; names resolve through the dispatch type info.
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids) return E_POINTER;
  HRESULT hr = EnsureTypeLib();
  if (FAILED(hr)) return hr;
  return m_dispInfo->GetIDsOfNames(names, count, ids);
}

STDMETHODIMP ActiveXControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                    EXCEPINFO*, UINT* argErr) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // A null DISPPARAMS becomes an empty one so DispArgs never sees null, and when the caller passes
  // no result a local VARIANT receives it, so InvokeMember can always write one.
  DISPPARAMS empty{};
  DispArgs args(params ? params : &empty, argErr);
  // A method called as a property get (VBScript does that) is still the method.
  Variant local;
  return InvokeMember(id, flags, args, result ? result : &local);
}

// IProvideClassInfo2

STDMETHODIMP ActiveXControl::GetClassInfo(ITypeInfo** info) {
  // Returns the coclass type info, found by CLSID in the same module type library.
  if (!info) return E_POINTER;
  *info = nullptr;
  if (!m_typeLib) {
    HRESULT hr = LoadModuleTypeLib(m_typeLib.Put());
    if (FAILED(hr)) return hr;
  }
  return m_typeLib->GetTypeInfoOfGuid(m_info.clsid, info);
}

STDMETHODIMP ActiveXControl::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  // Only the default source IID is answered; any other kind gets GUID_NULL and E_INVALIDARG.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = m_info.eventsIid;
  return S_OK;
}

// Connection points

STDMETHODIMP ActiveXControl::EnumConnectionPoints(IEnumConnectionPoints** out) {
  // The control has one connection point, so the enumerator holds just m_point.
  if (!out) return E_POINTER;
  *out = new EnumPoints(&m_point);
  return S_OK;
}

STDMETHODIMP ActiveXControl::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only the control's events IID has a connection point.
  if (iid != m_info.eventsIid) return CONNECT_E_NOCONNECTION;
  *out = &m_point;
  m_point.AddRef();
  return S_OK;
}

STDMETHODIMP ActiveXControl::ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // The point is a member of the control and answers only for IUnknown and IConnectionPoint of
  // itself.
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP ActiveXControl::ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = m_owner->m_info.eventsIid;
  return S_OK;
}

STDMETHODIMP ActiveXControl::ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = static_cast<IConnectionPointContainer*>(m_owner);
  (*out)->AddRef();
  return S_OK;
}

STDMETHODIMP ActiveXControl::ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IDispatch> disp;
  // The sink is asked first for the events IID, then for plain IDispatch; either way events arrive
  // through IDispatch::Invoke. Cookies come from a counter that only grows, so each Advise gets a
  // new one.
  if (FAILED(disp.QueryFrom(sink, m_owner->m_info.eventsIid)) && FAILED(disp.QueryFrom(sink, IID_IDispatch)))
    return CONNECT_E_CANNOTCONNECT;
  *cookie = m_owner->m_nextCookie++;
  m_owner->m_sinks.push_back(Sink{*cookie, disp});
  return S_OK;
}

STDMETHODIMP ActiveXControl::ConnectionPoint::Unadvise(DWORD cookie) {
  auto& sinks = m_owner->m_sinks;
  // Removes only the sink with that cookie; an unknown or already removed cookie gives
  // CONNECT_E_NOCONNECTION.
  auto it = std::find_if(sinks.begin(), sinks.end(), [&](const Sink& s) { return s.cookie == cookie; });
  if (it == sinks.end()) return CONNECT_E_NOCONNECTION;
  sinks.erase(it);
  return S_OK;
}

HRESULT ActiveXControl::FireEvent(DISPID id, std::initializer_list<VARIANT> args) {
  // While frozen, events are dropped, not queued.
  if (m_freeze > 0) return S_FALSE;
  // DISPPARAMS lists arguments last-first, so FireEvent(id, {a, b}) sends rgvarg {b, a}. The
  // VARIANT structs are copied as they are and never cleared here, so the caller keeps ownership
  // of their contents.
  std::vector<VARIANT> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  DISPPARAMS dp{};
  dp.cArgs = static_cast<UINT>(reversed.size());
  dp.rgvarg = reversed.empty() ? nullptr : reversed.data();
  // The list may change while a sink runs.
  std::vector<Sink> sinks = m_sinks;
  ComPtr<IUnknown> self(static_cast<IOleObject*>(this));
  for (const Sink& s : sinks) {
    Variant result;
    // Sink results and failures are ignored; once not frozen, firing returns S_OK.
    s.disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
  }
  return S_OK;
}

bool ActiveXControl::GetAmbientProperty(DISPID id, VARIANT* value) {
  ComPtr<IDispatch> ambient;
  // Ambient properties are property gets on the site's IDispatch; false means no site, no
  // IDispatch, or a failed call.
  if (!m_site || FAILED(ambient.QueryFrom(m_site.Get(), IID_IDispatch))) return false;
  DISPPARAMS none{};
  return SUCCEEDED(ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr,
                                   nullptr));
}

// IObjectSafety

STDMETHODIMP ActiveXControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  // Untrusted-caller safety is offered for the dispatch interfaces and untrusted-data safety for
  // the persistence interfaces; any other IID reports nothing supported.
  if (iid == IID_IDispatch || iid == m_info.dispatchIid) {
    *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
    *enabled = m_safetyCaller;
    return S_OK;
  }
  if (iid == IID_IPersistStreamInit || iid == IID_IPersistPropertyBag || iid == IID_IPersist) {
    *supported = INTERFACESAFE_FOR_UNTRUSTED_DATA;
    *enabled = m_safetyData;
    return S_OK;
  }
  *supported = *enabled = 0;
  return E_NOINTERFACE;
}

STDMETHODIMP ActiveXControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  if (iid == IID_IDispatch || iid == m_info.dispatchIid) {
    // A mask with any bit outside the supported one fails. Masked bits take their value from
    // enabled and the rest are kept: mask and enabled both INTERFACESAFE_FOR_UNTRUSTED_CALLER sets
    // the bit, and the same mask with enabled 0 clears it.
    if (mask & ~static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER)) return E_FAIL;
    m_safetyCaller = (m_safetyCaller & ~mask) | (enabled & mask);
    return S_OK;
  }
  if (iid == IID_IPersistStreamInit || iid == IID_IPersistPropertyBag || iid == IID_IPersist) {
    if (mask & ~static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_DATA)) return E_FAIL;
    m_safetyData = (m_safetyData & ~mask) | (enabled & mask);
    return S_OK;
  }
  return E_NOINTERFACE;
}

// ISpecifyPropertyPages

STDMETHODIMP ActiveXControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  // A null page GUID means no pages: S_OK with an empty list. Otherwise one GUID is returned in
  // CoTaskMemAlloc memory, which the caller frees with CoTaskMemFree.
  if (m_info.propertyPage == GUID_NULL) return S_OK;
  pages->pElems = static_cast<GUID*>(::CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->pElems[0] = m_info.propertyPage;
  pages->cElems = 1;
  return S_OK;
}

}  // namespace com
}  // namespace ui
