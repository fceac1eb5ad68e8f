/*
 * Hosts one in-process ActiveX control inside a parent window. Create instantiates the class,
 * gives it a Site that acts as client site, in-place site, frame, control site and
 * ambient-property dispatch, loads initial properties through an in-memory property bag, sets the
 * extent, connects a Sink to the default event interface and activates the control in place. Sink
 * passes each event to m_onEvent, while Invoke and PutProperty pack arguments into DISPPARAMS for
 * the control. Destroy undoes these steps in reverse and detaches Site and Sink, so calls the
 * control makes afterwards no longer reach the host.
 */
#include "win32ui/AxHost.h"

#include <olectl.h>

#include <map>

namespace ui {
namespace com {

namespace {

// Initial properties handed to IPersistPropertyBag::Load.
class PropertyBag final : public IPropertyBag {
 public:
  // Serves a fixed list of name/value pairs read-only; it only refers to the caller's vector,
  // which must outlive it.
  explicit PropertyBag(const std::vector<AxHost::InitialProperty>& props) : m_props(props) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPropertyBag) {
      *out = static_cast<IPropertyBag*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of AxHost::Create; never deleted through Release.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* var, IErrorLog*) override {
    if (!name || !var) return E_POINTER;
    // Names match regardless of case and the first match wins. The wanted type arrives in var->vt,
    // and VT_EMPTY means return the stored type. An unknown name gives E_INVALIDARG, which
    // PropertyExchange::ReadBag treats as absent, so the default is kept.
    for (const auto& p : m_props) {
      if (_wcsicmp(p.first.c_str(), name) != 0) continue;
      VARTYPE want = var->vt;
      ::VariantInit(var);
      if (want == VT_EMPTY) return ::VariantCopy(var, const_cast<Variant*>(&p.second));
      return ::VariantChangeType(var, const_cast<Variant*>(&p.second), 0, want);
    }
    return E_INVALIDARG;
  }
  STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  const std::vector<AxHost::InitialProperty>& m_props;
};

// MulDiv scales with rounding: 96 pixels at 96 dpi give 2540 HIMETRIC, one inch, and 48 pixels
// give 1270.
long PixelsToHimetric(long px, int dpi) { return MulDiv(px, 2540, dpi); }

}  // namespace

// The client site, in-place site and frame of the hosted control.
class AxHost::Site final : public IOleClientSite,
                           public IOleInPlaceSite,
                           public IOleInPlaceFrame,
                           public IOleControlSite,
                           public IDispatch {
 public:
  // Starts with one reference owned by the host, which Destroy releases; after Detach clears
  // m_host, methods fall back to no window, an empty rect or S_FALSE.
  explicit Site(AxHost* host) : m_host(host) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IOleControlSite)
      *out = static_cast<IOleControlSite*>(this);
    else if (iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  STDMETHODIMP GetWindow(HWND* hwnd) override {
    // The parent window serves both as the in-place site window and as the frame window.
    if (!hwnd) return E_POINTER;
    *hwnd = m_host ? m_host->m_parent : nullptr;
    return *hwnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return m_host ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override {
    // Hands this object out again as the frame, with an added reference the control owns; there is
    // no separate document window, and position and clip are both the host rectangle.
    if (!frame || !doc || !pos || !clip) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *doc = nullptr;
    *pos = m_host ? m_host->m_rect : RECT{};
    *clip = *pos;
    if (info) {
      info->cb = sizeof(OLEINPLACEFRAMEINFO);
      info->fMDIApp = FALSE;
      info->hwndFrame = m_host ? m_host->m_parent : nullptr;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT rc) override {
    if (!rc) return E_POINTER;
    // A control asking to move is moved at once through AxHost::Move, which stores the rect and
    // calls SetObjectRects back on the control.
    if (m_host) m_host->Move(*rc);
    return S_OK;
  }

  // IOleInPlaceUIWindow / IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  // No toolbar space is offered.
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* obj, LPCOLESTR) override {
    // The active object is remembered so AxHost::TranslateAccelerator can route keys to it; null
    // clears it.
    m_active = obj;
    return S_OK;
  }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IOleControlSite
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

  // IDispatch: the ambient properties.
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    // Only property gets are answered. User mode is on, so controls run rather than design; grab
    // handles, hatching, default display and the UI-dead flag are all off.
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    ::VariantInit(result);
    switch (id) {
      case DISPID_AMBIENT_USERMODE:
      case DISPID_AMBIENT_MESSAGEREFLECT:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      case DISPID_AMBIENT_SHOWGRABHANDLES:
      case DISPID_AMBIENT_SHOWHATCHING:
      case DISPID_AMBIENT_DISPLAYASDEFAULT:
      case DISPID_AMBIENT_UIDEAD:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;
        return S_OK;
      case DISPID_AMBIENT_LOCALEID:
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(::GetUserDefaultLCID());
        return S_OK;
      // Colors are the system button face and button text values, returned as VT_I4.
      case DISPID_AMBIENT_BACKCOLOR:
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(::GetSysColor(COLOR_BTNFACE));
        return S_OK;
      case DISPID_AMBIENT_FORECOLOR:
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(::GetSysColor(COLOR_BTNTEXT));
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  IOleInPlaceActiveObject* Active() const { return m_active.Get(); }
  // Dropping the back pointer and the active object means a control still holding the site cannot
  // reach a destroyed host.
  void Detach() {
    m_host = nullptr;
    m_active.Reset();
  }

 private:
  ULONG m_refs = 1;
  AxHost* m_host;
  ComPtr<IOleInPlaceActiveObject> m_active;
};

// Receives the control's events and hands them to the host's handler.
class AxHost::Sink final : public IDispatch {
 public:
  Sink(AxHost* host, const IID& iid) : m_host(host), m_iid(iid) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Also answers the events IID, since a connection point may query the sink for that interface
    // before accepting it.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_iid) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // Every DISPID and its raw DISPPARAMS go to the handler; nothing is returned to the control,
    // which always gets S_OK.
    if (m_host && m_host->m_onEvent) m_host->m_onEvent(id, params);
    return S_OK;
  }
  void Detach() { m_host = nullptr; }

 private:
  ULONG m_refs = 1;
  AxHost* m_host;
  IID m_iid;
};

AxHost::AxHost() = default;

AxHost::~AxHost() { Destroy(); }

HRESULT AxHost::Create(HWND parent, const RECT& rc, REFCLSID clsid, const std::vector<InitialProperty>& initial) {
  // A host holds one control, so a second Create without Destroy fails. Each failure after
  // CoCreateInstance runs Destroy, leaving the host empty again.
  if (m_object) return E_UNEXPECTED;
  m_parent = parent;
  m_rect = rc;
  HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, m_object.PutVoid());
  if (FAILED(hr)) return hr;
  hr = m_oleObject.QueryFrom(m_object.Get(), IID_IOleObject);
  if (FAILED(hr)) {
    Destroy();
    return hr;
  }
  m_site = new Site(this);
  DWORD misc = 0;
  m_oleObject->GetMiscStatus(DVASPECT_CONTENT, &misc);
  // Controls flagged OLEMISC_SETCLIENTSITEFIRST get the site before loading, so they can read
  // ambient properties while initializing; the rest get it after.
  const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
  if (siteFirst) m_oleObject->SetClientSite(static_cast<IOleClientSite*>(m_site));

  ComPtr<IPersistPropertyBag> bagPersist;
  ComPtr<IPersistStreamInit> streamPersist;
  // The bag is used only when there are initial properties and the control persists to a bag;
  // otherwise it starts fresh through InitNew. Initial properties the control cannot take fail
  // creation, while a control with neither interface and no initial properties is accepted.
  if (!initial.empty() && SUCCEEDED(bagPersist.QueryFrom(m_object.Get(), IID_IPersistPropertyBag))) {
    PropertyBag bag(initial);
    hr = bagPersist->Load(&bag, nullptr);
  } else if (SUCCEEDED(streamPersist.QueryFrom(m_object.Get(), IID_IPersistStreamInit))) {
    hr = streamPersist->InitNew();
  } else {
    hr = initial.empty() ? S_OK : E_NOINTERFACE;
  }
  if (FAILED(hr)) {
    Destroy();
    return hr;
  }
  if (!siteFirst) m_oleObject->SetClientSite(static_cast<IOleClientSite*>(m_site));

  HDC screen = ::GetDC(nullptr);
  // The extent is the host rectangle in HIMETRIC at screen DPI: 192 pixels wide at 96 dpi gives
  // 5080.
  SIZEL extent{PixelsToHimetric(rc.right - rc.left, ::GetDeviceCaps(screen, LOGPIXELSX)),
               PixelsToHimetric(rc.bottom - rc.top, ::GetDeviceCaps(screen, LOGPIXELSY))};
  ::ReleaseDC(nullptr, screen);
  m_oleObject->SetExtent(DVASPECT_CONTENT, &extent);

  // The dispatch interface is optional; without it Invoke returns E_UNEXPECTED.
  m_dispatch.QueryFrom(m_object.Get(), IID_IDispatch);

  // Events: the default source interface of the class.
  ComPtr<IProvideClassInfo2> classInfo;
  GUID events{};
  // Events are optional: the host connects only if the class names a default source interface and
  // offers a point for it. A failed Advise leaves no point, and the sink is still released in
  // Destroy.
  if (SUCCEEDED(classInfo.QueryFrom(m_object.Get(), IID_IProvideClassInfo2)) &&
      SUCCEEDED(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events))) {
    ComPtr<IConnectionPointContainer> cpc;
    if (SUCCEEDED(cpc.QueryFrom(m_object.Get(), IID_IConnectionPointContainer)) &&
        SUCCEEDED(cpc->FindConnectionPoint(events, m_point.Put()))) {
      m_sink = new Sink(this, events);
      if (FAILED(m_point->Advise(static_cast<IDispatch*>(m_sink), &m_adviseCookie))) {
        m_adviseCookie = 0;
        m_point.Reset();
      }
    }
  }

  // In-place activation creates and shows the control window inside the parent at rc.
  hr = m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_site), 0, parent, &rc);
  if (FAILED(hr)) {
    Destroy();
    return hr;
  }
  return S_OK;
}

void AxHost::Destroy() {
  // Events are disconnected first so none reach the host during teardown; the control is then
  // deactivated, closed without saving and cut from its site before its interface pointers are
  // released.
  if (m_point && m_adviseCookie) m_point->Unadvise(m_adviseCookie);
  m_adviseCookie = 0;
  m_point.Reset();
  if (m_oleObject) {
    ComPtr<IOleInPlaceObject> ipo;
    if (SUCCEEDED(ipo.QueryFrom(m_oleObject.Get(), IID_IOleInPlaceObject))) ipo->InPlaceDeactivate();
    m_oleObject->Close(OLECLOSE_NOSAVE);
    m_oleObject->SetClientSite(nullptr);
  }
  m_dispatch.Reset();
  m_oleObject.Reset();
  m_object.Reset();
  if (m_sink) {
    // Detach comes before Release because the control may keep its own references to sink and
    // site, and those must not call into this host afterwards.
    m_sink->Detach();
    m_sink->Release();
    m_sink = nullptr;
  }
  if (m_site) {
    m_site->Detach();
    m_site->Release();
    m_site = nullptr;
  }
}

HWND AxHost::ControlWindow() const {
  ComPtr<IOleWindow> w;
  HWND hwnd = nullptr;
  // Null when there is no control or it has no window yet.
  if (m_object && SUCCEEDED(w.QueryFrom(m_object.Get(), IID_IOleWindow))) w->GetWindow(&hwnd);
  return hwnd;
}

HRESULT AxHost::Invoke(DISPID id, WORD flags, std::vector<Variant> args, VARIANT* result) {
  if (!m_dispatch) return E_UNEXPECTED;
  std::vector<VARIANT> reversed;
  reversed.reserve(args.size());
  // Arguments are reversed into DISPPARAMS order, last first; args is taken by value and lives
  // until the call returns.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
  DISPPARAMS dp{};
  dp.cArgs = static_cast<UINT>(reversed.size());
  dp.rgvarg = reversed.empty() ? nullptr : reversed.data();
  DISPID put = DISPID_PROPERTYPUT;
  // Property puts carry the single named argument DISPID_PROPERTYPUT, which DispArgs::PutLong on
  // the control side requires.
  if (flags & DISPATCH_PROPERTYPUT) {
    dp.cNamedArgs = 1;
    dp.rgdispidNamedArgs = &put;
  }
  // A missing result and the argument error index go to locals, so the control can always write
  // both.
  Variant local;
  UINT argErr = 0;
  return m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result ? result : &local, nullptr,
                            &argErr);
}

HRESULT AxHost::PutProperty(DISPID id, const Variant& value) {
  return Invoke(id, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

HRESULT AxHost::Move(const RECT& rc) {
  // The rect is stored first, so a later GetWindowContext reports it even when there is no control
  // to move.
  m_rect = rc;
  ComPtr<IOleInPlaceObject> ipo;
  if (!m_object || FAILED(ipo.QueryFrom(m_object.Get(), IID_IOleInPlaceObject))) return E_UNEXPECTED;
  return ipo->SetObjectRects(&rc, &rc);
}

bool AxHost::TranslateAccelerator(MSG* msg) {
  // Keys go only to the object that made itself active through the frame; true means it handled
  // the message.
  if (!m_site || !m_site->Active()) return false;
  return m_site->Active()->TranslateAccelerator(msg) == S_OK;
}

}  // namespace com
}  // namespace ui
