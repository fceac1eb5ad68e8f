// The base of an ActiveX control in an in-process server: the interfaces a
// control container expects (embedding, in-place activation, view, control,
// persistence in streams and property bags, automation through a
// dispinterface described by the module's type library, class information,
// connection-point events, safety options and property pages).
//
// A derived control supplies its identities (ControlInfo), dispatches its
// members by id (InvokeMember), lists its persisted properties
// (ExchangeProperties) and builds its user interface when its window is
// created (OnCreateWindow).
#pragma once

#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "win32ui/Com.h"
#include "win32ui/ComServer.h"
#include "win32ui/Window.h"

namespace ui {
namespace com {

struct ControlInfo {
  CLSID clsid;
  IID dispatchIid;
  IID eventsIid;
  DWORD miscStatus;
  CLSID propertyPage;  // GUID_NULL for none
};

// Moves the persisted properties between the control and a stream, a
// property bag, or their defaults. Reading checks everything: a stream
// that is short, of another version or with out-of-range values fails.
class PropertyExchange {
 public:
  enum class Mode { Reset, LoadStream, SaveStream, LoadBag, SaveBag };

  Mode mode() const { return m_mode; }
  bool loading() const { return m_mode == Mode::LoadStream || m_mode == Mode::LoadBag || m_mode == Mode::Reset; }
  bool ok() const { return m_ok; }

  void Long(const wchar_t* name, long& value, long def);
  void String(const wchar_t* name, std::wstring& value, const wchar_t* def, size_t maxChars);

 private:
  friend class ActiveXControl;
  explicit PropertyExchange(Mode mode) : m_mode(mode) {}
  bool Read(void* out, size_t n);
  void Write(const void* in, size_t n);
  // What the bag holds for a property read as one type: nothing (the
  // property keeps its default), the value, or one that cannot be
  // converted (ok() is false then).
  enum class BagRead { Absent, Value, Invalid };
  BagRead ReadBag(const wchar_t* name, VARTYPE vt, VARIANT& v);
  void WriteBag(const wchar_t* name, VARIANT& v);

  Mode m_mode;
  bool m_ok = true;
  const BYTE* m_in = nullptr;
  size_t m_inSize = 0;
  size_t m_pos = 0;
  std::vector<BYTE> m_out;
  IPropertyBag* m_bag = nullptr;
};

// The arguments of an automation call in their natural order (the first
// argument is index 0), with type checks.
class DispArgs {
 public:
  DispArgs(DISPPARAMS* params, UINT* argErr) : m_params(params), m_argErr(argErr) {}
  UINT Count() const { return m_params ? m_params->cArgs : 0; }
  // DISP_E_BADPARAMCOUNT unless exactly `n` arguments were passed.
  HRESULT Expect(UINT n) const;
  HRESULT Long(UINT index, long& out) const;
  // A BSTR argument (a null BSTR is the empty text).
  HRESULT String(UINT index, std::wstring& out) const;
  // The value of a property put.
  HRESULT PutLong(long& out) const;

 private:
  const VARIANT* Arg(UINT index) const;
  HRESULT Convert(UINT index, VARTYPE vt, VARIANT& out) const;
  DISPPARAMS* m_params;
  UINT* m_argErr;
};

class ActiveXControl : public IOleObject,
                       public IOleInPlaceObject,
                       public IOleInPlaceActiveObject,
                       public IOleControl,
                       public IViewObject2,
                       public IPersistStreamInit,
                       public IPersistPropertyBag,
                       public IDispatch,
                       public IProvideClassInfo2,
                       public IConnectionPointContainer,
                       public IObjectSafety,
                       public ISpecifyPropertyPages,
                       public RefCount {
 public:
  explicit ActiveXControl(const ControlInfo& info);
  ~ActiveXControl() override;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP Close(DWORD saveOption) override;
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT rc) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** out) override;
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** out) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleWindow
  STDMETHODIMP GetWindow(HWND* hwnd) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceObject
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
  // IOleInPlaceActiveObject
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
  STDMETHODIMP OnMnemonic(MSG*) override { return S_OK; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
  STDMETHODIMP FreezeEvents(BOOL freeze) override;

  // IViewObject2
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDev, HDC dc,
                    LPCRECTL bounds, LPCRECTL wbounds, BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR),
                    ULONG_PTR contArg) override;
  STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
  STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) override;

  // IPersist, IPersistStreamInit, IPersistPropertyBag
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
  STDMETHODIMP Load(LPSTREAM stream) override;
  STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

  // IObjectSafety
  STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

 protected:
  // An automation member: `flags` is DISPATCH_METHOD, DISPATCH_PROPERTYGET
  // or DISPATCH_PROPERTYPUT. DISP_E_MEMBERNOTFOUND for an unknown id.
  virtual HRESULT InvokeMember(DISPID id, WORD flags, const DispArgs& args, VARIANT* result) = 0;
  // The persisted properties after the stock ones, in stream order.
  virtual void ExchangeProperties(PropertyExchange& px) {}
  // The control's window was created (WM_CREATE) / is being destroyed.
  virtual void OnCreateWindow() {}
  virtual void OnDestroyWindow() {}
  // A message of the control's window; true when handled.
  virtual bool OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) { return false; }
  virtual void OnDraw(HDC dc, const RECT& bounds) {}

  HWND ControlWindow() const { return m_wnd.m_hWnd; }
  Window& ControlWnd() { return m_wnd; }
  void SetModifiedFlag(bool modified = true) { m_dirty = modified; }
  // Calls `id` on every connected event sink, synchronously; the arguments
  // are in their natural order. Nothing is fired while events are frozen.
  HRESULT FireEvent(DISPID id, std::initializer_list<VARIANT> args);
  bool GetAmbientProperty(DISPID id, VARIANT* value);
  // Destroys the control's window; a derived destructor calls it first.
  void DestroyControlWindow();
  const ControlInfo& Info() const { return m_info; }
  size_t ConnectionCount() const { return m_sinks.size(); }

 private:
  class ControlWindowImpl : public Window {
   public:
    explicit ControlWindowImpl(ActiveXControl* owner) : m_owner(owner) {}

   protected:
    bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
    int OnCreate(CREATESTRUCTW* cs) override;
    void OnDestroy() override;
    void OnPaint() override;

   private:
    ActiveXControl* m_owner;
  };

  class ConnectionPoint : public IConnectionPoint {
   public:
    explicit ConnectionPoint(ActiveXControl* owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** out) override { return E_NOTIMPL; }

   private:
    ActiveXControl* m_owner;
  };

  HRESULT InPlaceActivate(LONG verb);
  HRESULT EnsureTypeLib();
  void ResetProperties();
  void ExchangeAll(PropertyExchange& px);

  ControlInfo m_info;
  ControlWindowImpl m_wnd;
  ConnectionPoint m_point;
  ComPtr<IOleClientSite> m_site;
  ComPtr<IOleInPlaceSite> m_inPlaceSite;
  ComPtr<IOleInPlaceFrame> m_frame;
  ComPtr<IOleInPlaceUIWindow> m_uiWindow;
  ComPtr<IOleAdviseHolder> m_adviseHolder;
  ComPtr<IAdviseSink> m_viewSink;
  DWORD m_viewAspects = 0;
  DWORD m_viewFlags = 0;
  ComPtr<ITypeLib> m_typeLib;
  ComPtr<ITypeInfo> m_dispInfo;
  struct Sink {
    DWORD cookie;
    ComPtr<IDispatch> disp;
  };
  std::vector<Sink> m_sinks;
  DWORD m_nextCookie = 1;
  int m_freeze = 0;
  bool m_inPlaceActive = false;
  bool m_uiActive = false;
  bool m_dirty = false;
  SIZEL m_extent{2540, 2540};
  DWORD m_safetyCaller = 0;
  DWORD m_safetyData = 0;
};

}  // namespace com
}  // namespace ui
