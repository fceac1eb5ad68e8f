// The in-process server KestrelOcx.ocx: class objects, registration and
// unloading.
#include <windows.h>
#include <olectl.h>

#include "KestrelCtrl.h"
#include "KestrelOcxApi.h"
#include "../res/resource.h"
#include "win32ui/Common.h"
#include "win32ui/ComServer.h"

namespace {

// Category ids of "Controls that are safely scriptable" and "Controls safely
// initializable from persistent data".
const GUID kCatidSafeForScripting = {0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
const GUID kCatidSafeForInitializing = {0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};

// The empty property page of the control (dialog 200, caption string 200).
class CKestrelOcxPropPage : public ui::com::PropertyPage {
 public:
  CKestrelOcxPropPage() : PropertyPage(IDD_PROPPAGE_KESTRELOCX, IDS_KESTRELOCX_PPG_CAPTION) {}
};

// These live at namespace scope because each registration record keeps only a pointer to its type
// name. The strings must outlive ControlRegistration and PageRegistration. Each call reloads the
// string resource.
std::wstring g_controlTypeName;
std::wstring g_pageTypeName;

ui::com::ClassRegistration ControlRegistration() {
  g_controlTypeName = ui::LoadStringResource(IDS_KESTRELOCX);
  ui::com::ClassRegistration r{};
  r.clsid = CLSID_KestrelOcx;
  r.typeName = g_controlTypeName.c_str();
  r.progId = KESTRELOCX_PROGID;
  r.threading = L"Apartment";
  r.control = true;
  r.miscStatus = 0x20191;
  r.toolboxBitmap = IDB_KESTRELOCX;
  r.typeLib = &LIBID_KestrelOcxLib;
  r.version = L"1.0";
  return r;
}

// The page gets no control flag, misc status, toolbox bitmap or type library, so only its plain
// class entries are written.
ui::com::ClassRegistration PageRegistration() {
  g_pageTypeName = ui::LoadStringResource(IDS_KESTRELOCX_PPG);
  ui::com::ClassRegistration r{};
  r.clsid = CLSID_KestrelOcxPropPage;
  r.typeName = g_pageTypeName.c_str();
  r.progId = KESTRELOCX_PPG_PROGID;
  r.threading = L"Apartment";
  return r;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // After this, the DLL gets no thread attach or detach notifications.
  if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(instance);
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  // *out is cleared before any lookup, so every failing return leaves the caller a null pointer.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_KestrelOcx) return ui::com::GetFactory<CKestrelCtrl>(iid, out);
  if (clsid == CLSID_KestrelOcxPropPage) return ui::com::GetFactory<CKestrelOcxPropPage>(iid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE keeps the DLL loaded while ModuleInUse reports objects or locks still alive.
STDAPI DllCanUnloadNow() { return ui::com::ModuleInUse() ? S_FALSE : S_OK; }

// The type library is registered first, then both classes, then the two categories for the
// control. The first failure returns its SELFREG code, and the steps before it stay registered.
STDAPI DllRegisterServer() {
  const std::wstring path = ui::ModulePath();
  if (FAILED(ui::com::RegisterTypeLibrary(path))) return SELFREG_E_TYPELIB;
  if (FAILED(ui::com::RegisterClassEntries(ControlRegistration(), path)) ||
      FAILED(ui::com::RegisterClassEntries(PageRegistration(), path)))
    return SELFREG_E_CLASS;
  if (FAILED(ui::com::RegisterCategory(CLSID_KestrelOcx, kCatidSafeForScripting,
                                       L"Controls that are safely scriptable")) ||
      FAILED(ui::com::RegisterCategory(CLSID_KestrelOcx, kCatidSafeForInitializing,
                                       L"Controls safely initializable from persistent data")))
    return SELFREG_E_CLASS;
  return S_OK;
}

STDAPI DllUnregisterServer() {
  // The library is removed by its id and version 1.0, the version the control registration
  // carries. The classes are then removed with freshly built records.
  if (FAILED(ui::com::UnregisterTypeLibrary(LIBID_KestrelOcxLib, 1, 0))) return SELFREG_E_TYPELIB;
  if (FAILED(ui::com::UnregisterClassEntries(ControlRegistration())) ||
      FAILED(ui::com::UnregisterClassEntries(PageRegistration())))
    return SELFREG_E_CLASS;
  return S_OK;
}

}  // extern "C"
