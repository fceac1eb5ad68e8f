// The control class hosted in-process by the framework's container: the
// class is registered with COM for this process only, so the container
// creates it by CLSID_KestrelOcx without the registry, and the test reaches
// the object it created. The events the container receives are recorded.
#pragma once

#include <windows.h>

#include <vector>

#include "KestrelCtrl.h"
#include "win32ui/AxHost.h"
#include "win32ui/Com.h"

namespace uitest {

// Creates CKestrelCtrl objects and remembers the last one.
class RecordingFactory : public IClassFactory {
 public:
  CKestrelCtrl* last = nullptr;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    last = new CKestrelCtrl();
    HRESULT hr = last->QueryInterface(iid, out);
    last->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// One event as the container received it.
struct Event {
  DISPID id;
  std::vector<ui::Variant> args;  // natural order
};

// Records every event of `host` into `events`.
inline void RecordEvents(ui::com::AxHost& host, std::vector<Event>& events) {
  host.SetEventHandler([&events](DISPID id, DISPPARAMS* dp) {
    Event e{id, {}};
    for (UINT i = dp ? dp->cArgs : 0; i-- > 0;) {
      ui::Variant v;
      ::VariantCopy(&v, &dp->rgvarg[i]);
      e.args.push_back(v);
    }
    events.push_back(e);
  });
}

// Registers a RecordingFactory for CLSID_KestrelOcx while alive.
class ControlClassRegistration {
 public:
  ControlClassRegistration() {
    m_hr = ::CoRegisterClassObject(CLSID_KestrelOcx, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
  }
  ~ControlClassRegistration() {
    if (SUCCEEDED(m_hr)) ::CoRevokeClassObject(m_cookie);
  }
  ControlClassRegistration(const ControlClassRegistration&) = delete;
  ControlClassRegistration& operator=(const ControlClassRegistration&) = delete;
  HRESULT result() const { return m_hr; }
  RecordingFactory factory;

 private:
  DWORD m_cookie = 0;
  HRESULT m_hr = E_FAIL;
};

}  // namespace uitest
