// Plumbing of an in-process COM server: the module's lock count, a class
// factory, registry writing for classes, ProgIDs, type libraries and
// component categories, and an empty property page object.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <new>
#include <string>

#include "win32ui/Com.h"
#include "win32ui/Dialog.h"

namespace ui {
namespace com {

// Live objects and server locks of the module (DllCanUnloadNow).
void LockModule();
void UnlockModule();
bool ModuleInUse();

// Reference counting shared by the objects of the server. The derived class
// implements QueryInterface with `QueryTable`.
class RefCount {
 public:
  RefCount() { LockModule(); }
  virtual ~RefCount() { UnlockModule(); }
  ULONG AddRefImpl() { return ++m_refs; }
  ULONG ReleaseImpl() {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> m_refs{1};
};

// A class factory for `T` (which has a default constructor and starts with
// one reference).
template <typename T>
class ClassFactory final : public IClassFactory, public RefCount {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* obj = new (std::nothrow) T();
    if (!obj) return E_OUTOFMEMORY;
    HRESULT hr = obj->QueryInterface(iid, out);
    obj->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      LockModule();
    else
      UnlockModule();
    return S_OK;
  }
};

template <typename T>
HRESULT GetFactory(REFIID iid, void** out) {
  auto* f = new (std::nothrow) ClassFactory<T>();
  if (!f) return E_OUTOFMEMORY;
  HRESULT hr = f->QueryInterface(iid, out);
  f->Release();
  return hr;
}

// Registry entries of one creatable class.
struct ClassRegistration {
  CLSID clsid;
  const wchar_t* typeName;      // default value of the CLSID key
  const wchar_t* progId;        // may be null
  const wchar_t* threading;     // "Apartment"
  bool control = false;         // writes the Control key
  DWORD miscStatus = 0;         // MiscStatus\1 when control
  int toolboxBitmap = 0;        // ToolboxBitmap32 "path, n" when non-zero
  const GUID* typeLib = nullptr;  // TypeLib key
  const wchar_t* version = nullptr;  // Version key
};

// Writes the class keys under HKEY_CLASSES_ROOT for the module at `path`.
HRESULT RegisterClassEntries(const ClassRegistration& reg, const std::wstring& path);
// Removes the CLSID key and the ProgID key.
HRESULT UnregisterClassEntries(const ClassRegistration& reg);
// Creates the component category (locale 1033, description cut to 127
// characters) and marks `clsid` as implementing it.
HRESULT RegisterCategory(REFCLSID clsid, REFGUID catid, const wchar_t* description);

// Registers the type library held as resource TYPELIB 1 of `path`.
HRESULT RegisterTypeLibrary(const std::wstring& path);
HRESULT UnregisterTypeLibrary(REFGUID libid, WORD major, WORD minor);
// Loads the type library of the calling module (cached per call site by the caller).
HRESULT LoadModuleTypeLib(ITypeLib** out);

// An empty property page showing dialog `templateId` with the caption of
// string `captionId`.
class PropertyPage : public IPropertyPage, public RefCount {
 public:
  PropertyPage(UINT templateId, UINT captionId);
  ~PropertyPage() override;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  STDMETHODIMP Activate(HWND parent, LPCRECT rc, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT cmd) override;
  STDMETHODIMP Move(LPCRECT rc) override;
  STDMETHODIMP IsPageDirty() override { return S_FALSE; }
  STDMETHODIMP Apply() override { return S_OK; }
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

 private:
  class PageWindow : public Page {
   public:
    explicit PageWindow(UINT id) : Page(id, Hook::None) {}
  };
  PageWindow m_page;
  UINT m_captionId;
  ComPtr<IPropertyPageSite> m_site;
};

}  // namespace com
}  // namespace ui
