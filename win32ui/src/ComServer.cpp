/*
 * Writes and removes the registry entries of in-process COM classes, registers component
 * categories and type libraries, counts module locks, and implements IPropertyPage around a dialog
 * page. RegisterClassEntries builds keys under HKEY_CLASSES_ROOT\CLSID\{clsid} from a
 * ClassRegistration, adding ProgID, control, toolbox and type-library entries only for fields that
 * are set; UnregisterClassEntries removes the same subkeys. The category and type-library calls
 * each start COM for their own duration through ComScope. PropertyPage creates its dialog on
 * Activate and destroys it on Deactivate or in its destructor; Show and Move fail while it does
 * not exist.
 */
#include "win32ui/ComServer.h"

#include <comcat.h>

#include <string>

#include "win32ui/Common.h"

namespace ui {
namespace com {

namespace {
// Lock count read by ModuleInUse; atomic so increments and decrements from different threads are
// not lost.
std::atomic<long> g_moduleRefs{0};

LONG SetStringValue(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  LONG rc = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                              nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The byte count includes the terminating null, as REG_SZ data should: L"abc" stores 8 bytes.
  rc = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  return rc;
}

LONG DeleteTree(HKEY root, const std::wstring& path) {
  LONG rc = ::RegDeleteTreeW(root, path.c_str());
  if (rc == ERROR_SUCCESS) rc = ::RegDeleteKeyW(root, path.c_str());
  // A key that is already gone counts as removed, so unregistering twice still succeeds.
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// COM for the length of a registration call (regsvr32 may not have started it).
class ComScope {
 public:
  // S_FALSE, when COM was already started on this thread, still counts as success and is balanced
  // by CoUninitialize; a failure, such as a thread in another apartment model, leaves nothing to
  // undo.
  ComScope() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(m_hr)) ::CoUninitialize();
  }

 private:
  HRESULT m_hr;
};
}  // namespace

void LockModule() { ++g_moduleRefs; }
void UnlockModule() { --g_moduleRefs; }
bool ModuleInUse() { return g_moduleRefs.load() != 0; }

// Each value is written only while every earlier one succeeded; the first failure stops the rest
// and its code is returned as an HRESULT, with keys written before it left in place. Example:
// CLSID\{clsid} gets typeName as its default value and CLSID\{clsid}\InprocServer32 gets the
// module path.
HRESULT RegisterClassEntries(const ClassRegistration& reg, const std::wstring& path) {
  const std::wstring clsid = GuidToString(reg.clsid);
  const std::wstring base = L"CLSID\\" + clsid;
  LONG rc = SetStringValue(HKEY_CLASSES_ROOT, base, nullptr, reg.typeName);
  if (rc == ERROR_SUCCESS) rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\InprocServer32", nullptr, path);
  if (rc == ERROR_SUCCESS && reg.threading)
    rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\InprocServer32", L"ThreadingModel", reg.threading);
  if (rc == ERROR_SUCCESS && reg.progId) {
    rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\ProgID", nullptr, reg.progId);
    if (rc == ERROR_SUCCESS) rc = SetStringValue(HKEY_CLASSES_ROOT, reg.progId, nullptr, reg.typeName);
    // The ProgID key points back at the class through its CLSID subkey.
    if (rc == ERROR_SUCCESS) rc = SetStringValue(HKEY_CLASSES_ROOT, std::wstring(reg.progId) + L"\\CLSID", nullptr, clsid);
  }
  if (rc == ERROR_SUCCESS && reg.control) {
    rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\Control", nullptr, L"");
    if (rc == ERROR_SUCCESS) rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\MiscStatus", nullptr, L"0");
    if (rc == ERROR_SUCCESS)
      rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\MiscStatus\\1", nullptr, std::to_wstring(reg.miscStatus));
  }
  if (rc == ERROR_SUCCESS && reg.toolboxBitmap)
    rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\ToolboxBitmap32", nullptr,
                        path + L", " + std::to_wstring(reg.toolboxBitmap));
  if (rc == ERROR_SUCCESS && reg.typeLib)
    rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\TypeLib", nullptr, GuidToString(*reg.typeLib));
  if (rc == ERROR_SUCCESS && reg.version) rc = SetStringValue(HKEY_CLASSES_ROOT, base + L"\\Version", nullptr, reg.version);
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// Unlike registration it keeps going after a failure; the code returned is that of the last
// failing delete.
HRESULT UnregisterClassEntries(const ClassRegistration& reg) {
  LONG rc = ERROR_SUCCESS;
  // Component-category marks live under Implemented Categories and stay:
  // only the class's own entries are removed.
  const std::wstring base = L"CLSID\\" + GuidToString(reg.clsid);
  static const wchar_t* const kSubkeys[] = {L"InprocServer32", L"ProgID",  L"Control", L"MiscStatus",
                                            L"ToolboxBitmap32", L"TypeLib", L"Version"};
  for (const wchar_t* sub : kSubkeys) {
    LONG r = DeleteTree(HKEY_CLASSES_ROOT, base + L"\\" + sub);
    if (r != ERROR_SUCCESS) rc = r;
  }
  // The class key itself goes when nothing but the category marks is left.
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, base.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    DWORD subkeys = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    // While subkeys remain, only the default value, the type name, is cleared and the key itself
    // stays.
    if (subkeys == 0) {
      ::RegCloseKey(key);
      // Closed before the delete and nulled so the close below is skipped.
      key = nullptr;
      ::RegDeleteKeyW(HKEY_CLASSES_ROOT, base.c_str());
    } else {
      ::RegDeleteValueW(key, nullptr);
    }
    if (key) ::RegCloseKey(key);
  }
  if (reg.progId) {
    LONG r = DeleteTree(HKEY_CLASSES_ROOT, reg.progId);
    if (r != ERROR_SUCCESS) rc = r;
  }
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT RegisterCategory(REFCLSID clsid, REFGUID catid, const wchar_t* description) {
  ComScope scope;
  ComPtr<ICatRegister> cat;
  HRESULT hr = ::CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                  cat.PutVoid());
  if (FAILED(hr)) return hr;
  CATEGORYINFO info{};
  info.catid = catid;
  info.lcid = 1033;
  lstrcpynW(info.szDescription, description, 128);  // at most 127 characters and the terminator
  // The category is registered first so the class can then be marked as implementing it.
  hr = cat->RegisterCategories(1, &info);
  if (FAILED(hr)) return hr;
  CATID ids[1] = {catid};
  return cat->RegisterClassImplCategories(clsid, 1, ids);
}

HRESULT RegisterTypeLibrary(const std::wstring& path) {
  ComScope scope;
  ComPtr<ITypeLib> tl;
  // REGKIND_REGISTER both loads the library from path and writes its registry entries; tl only
  // receives the loaded library.
  return ::LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, tl.Put());
}

HRESULT UnregisterTypeLibrary(REFGUID libid, WORD major, WORD minor) {
  ComScope scope;
#ifdef _WIN64
  // Matches the removal to the bitness of this build.
  const SYSKIND kind = SYS_WIN64;
#else
  const SYSKIND kind = SYS_WIN32;
#endif
  return ::UnRegisterTypeLib(libid, major, minor, LOCALE_NEUTRAL, kind);
}

HRESULT LoadModuleTypeLib(ITypeLib** out) {
  // REGKIND_NONE loads the type library from this module's own file without touching the registry.
  return ::LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, out);
}

// ---------------------------------------------------------------- PropertyPage

PropertyPage::PropertyPage(UINT templateId, UINT captionId) : m_page(templateId), m_captionId(captionId) {}

PropertyPage::~PropertyPage() {
  if (m_page.m_hWnd) m_page.DestroyWindow();
}

STDMETHODIMP PropertyPage::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
    *out = static_cast<IPropertyPage*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP PropertyPage::SetPageSite(IPropertyPageSite* site) {
  m_site = site;
  return S_OK;
}

STDMETHODIMP PropertyPage::Activate(HWND parent, LPCRECT rc, BOOL) {
  // A page already active is refused rather than created twice.
  if (m_page.m_hWnd) return E_UNEXPECTED;
  if (!m_page.Create(parent)) return E_FAIL;
  if (rc) m_page.MoveWindow(*rc);
  return S_OK;
}

STDMETHODIMP PropertyPage::Deactivate() {
  if (m_page.m_hWnd) m_page.DestroyWindow();
  return S_OK;
}

STDMETHODIMP PropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  std::wstring title = LoadStringResource(m_captionId);
  info->cb = sizeof(PROPPAGEINFO);
  // Allocated with CoTaskMemAlloc because the caller of GetPageInfo frees the title; if allocation
  // fails pszTitle stays null.
  info->pszTitle = static_cast<LPOLESTR>(::CoTaskMemAlloc((title.size() + 1) * sizeof(wchar_t)));
  if (info->pszTitle) memcpy(info->pszTitle, title.c_str(), (title.size() + 1) * sizeof(wchar_t));
  // Fallback size in pixels, kept when the page's template resource cannot be found or loaded.
  info->size = SIZE{250, 62};
  if (HRSRC res = ::FindResourceW(ModuleInstance(), MAKEINTRESOURCEW(m_page.TemplateId()), MAKEINTRESOURCEW(5))) {
    if (auto* tmpl = static_cast<const WORD*>(::LockResource(::LoadResource(ModuleInstance(), res)))) {
      LONG units = ::GetDialogBaseUnits();
      short cx, cy;
      // A template starting with version 1 and 0xFFFF is the extended form, where cx and cy sit at
      // word offsets 11 and 12, after the help id, both styles, the item count, x and y.
      if (tmpl[0] == 1 && tmpl[1] == 0xFFFF) {  // DLGTEMPLATEEX
        cx = static_cast<short>(tmpl[11]);
        cy = static_cast<short>(tmpl[12]);
      } else {
        auto* dt = reinterpret_cast<const DLGTEMPLATE*>(tmpl);
        cx = dt->cx;
        cy = dt->cy;
      }
      // Dialog units to pixels: horizontal units are quarters and vertical units eighths of the
      // base units. Example: a 200x100 template with base units 8 by 16 becomes 400x200.
      info->size.cx = MulDiv(cx, LOWORD(units), 4);
      info->size.cy = MulDiv(cy, HIWORD(units), 8);
    }
  }
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP PropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  // Only checks that a nonzero count comes with an array; the objects are not kept.
  return count && !objects ? E_POINTER : S_OK;
}

STDMETHODIMP PropertyPage::Show(UINT cmd) {
  if (!m_page.m_hWnd) return E_UNEXPECTED;
  m_page.ShowWindow(static_cast<int>(cmd));
  return S_OK;
}

STDMETHODIMP PropertyPage::Move(LPCRECT rc) {
  if (!m_page.m_hWnd) return E_UNEXPECTED;
  if (!rc) return E_POINTER;
  m_page.MoveWindow(*rc);
  return S_OK;
}

}  // namespace com
}  // namespace ui
