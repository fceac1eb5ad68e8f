// An OLE control container for one control: the client site, the in-place
// site and frame, the ambient properties, and an event sink for the
// control's default source interface. The host program and the tests create
// the control by its CLSID with its initial properties, call its automation
// members by dispatch id and receive its events.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win32ui/Com.h"
#include "win32ui/Window.h"

namespace ui {
namespace com {

class AxHost {
 public:
  using EventHandler = std::function<void(DISPID id, DISPPARAMS* params)>;
  using InitialProperty = std::pair<std::wstring, Variant>;

  AxHost();
  ~AxHost();
  AxHost(const AxHost&) = delete;
  AxHost& operator=(const AxHost&) = delete;

  // Creates control `clsid` in `parent` at `rc`: sets the client site (first
  // when the control asks for it), loads `initial` through the control's
  // property bag (a fresh state when empty), connects the event sink and
  // activates the control in place.
  HRESULT Create(HWND parent, const RECT& rc, REFCLSID clsid, const std::vector<InitialProperty>& initial = {});
  // Deactivates, disconnects and releases the control.
  void Destroy();

  IDispatch* Dispatch() const { return m_dispatch.Get(); }
  IUnknown* Object() const { return m_object.Get(); }
  HWND ControlWindow() const;
  // The events sink was connected to the control's default source interface.
  bool EventsConnected() const { return m_adviseCookie != 0; }

  // Automation by dispatch id; `args` in their natural order.
  HRESULT Invoke(DISPID id, WORD flags, std::vector<Variant> args, VARIANT* result = nullptr);
  HRESULT CallMethod(DISPID id, std::vector<Variant> args = {}, VARIANT* result = nullptr) {
    return Invoke(id, DISPATCH_METHOD, std::move(args), result);
  }
  HRESULT GetProperty(DISPID id, VARIANT* result) { return Invoke(id, DISPATCH_PROPERTYGET, {}, result); }
  HRESULT PutProperty(DISPID id, const Variant& value);

  void SetEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }
  // Moves the control (IOleInPlaceObject::SetObjectRects).
  HRESULT Move(const RECT& rc);
  // Gives the active control a look at a keyboard message of the loop.
  bool TranslateAccelerator(MSG* msg);

 private:
  class Site;
  class Sink;
  Site* m_site = nullptr;
  Sink* m_sink = nullptr;
  ComPtr<IUnknown> m_object;
  ComPtr<IOleObject> m_oleObject;
  ComPtr<IDispatch> m_dispatch;
  ComPtr<IConnectionPoint> m_point;
  DWORD m_adviseCookie = 0;
  EventHandler m_onEvent;
  HWND m_parent = nullptr;
  RECT m_rect{};

  friend class Site;
  friend class Sink;
};

}  // namespace com
}  // namespace ui
