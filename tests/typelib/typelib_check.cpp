// Loads the type library compiled by widl through the system's OLE Automation
// (as a container does) and checks what a container reads from it: the
// library, the control coclass, its default and event interfaces and the
// dispatch ids.
//
// Usage: typelib_check <file.tlb>

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>
#include <initguid.h>

#include "SmokeControl.h"

#include <cstdio>
#include <string>

namespace {

// Every failed check adds one; wmain exits with 1 when this is nonzero.
int g_failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++g_failures;
}

// Gives an empty string when the lookup fails; SysFreeString accepts null, so the name is freed
// unconditionally.
std::wstring nameOf(ITypeInfo* info) {
  BSTR name = nullptr;
  std::wstring out;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) && name) {
    out = name;
  }
  SysFreeString(name);
  return out;
}

// Releases the attributes only if GetTypeAttr filled them; callers must test attr before reading
// it.
struct TypeAttr {
  ITypeInfo* info;
  TYPEATTR* attr = nullptr;
  explicit TypeAttr(ITypeInfo* i) : info(i) { info->GetTypeAttr(&attr); }
  ~TypeAttr() { if (attr) info->ReleaseTypeAttr(attr); }
};

// Failure maps to DISPID_UNKNOWN so checks compare directly; the NoSuchMember check relies on
// this.
DISPID dispidOf(ITypeInfo* info, const wchar_t* member) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(member)};
  MEMBERID id = DISPID_UNKNOWN;
  if (FAILED(info->GetIDsOfNames(names, 1, &id))) return DISPID_UNKNOWN;
  return id;
}

void checkControl(ITypeLib* lib) {
  ITypeInfo* coclass = nullptr;
  check(SUCCEEDED(lib->GetTypeInfoOfGuid(CLSID_KestrelSmoke, &coclass)), "coclass found by its CLSID");
  // Nothing else can be checked without the coclass; the miss is already counted.
  if (!coclass) return;
  check(nameOf(coclass) == L"KestrelSmoke", "coclass name is KestrelSmoke");
  TypeAttr ca(coclass);
  check(ca.attr && ca.attr->typekind == TKIND_COCLASS, "coclass kind");
  check(ca.attr && (ca.attr->wTypeFlags & TYPEFLAG_FCONTROL), "coclass is marked as a control");
  check(ca.attr && (ca.attr->wTypeFlags & TYPEFLAG_FCANCREATE), "coclass is creatable");
  check(ca.attr && ca.attr->cImplTypes == 2, "coclass has two interfaces");

  bool sawDefault = false, sawEvents = false;
  // Each implemented interface is resolved through its HREFTYPE to a type info; one that does not
  // resolve counts as a failure and is skipped.
  for (UINT i = 0; ca.attr && i < ca.attr->cImplTypes; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ITypeInfo* itf = nullptr;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || FAILED(coclass->GetRefTypeOfImplType(i, &ref)) ||
        FAILED(coclass->GetRefTypeInfo(ref, &itf))) {
      check(false, "interface of the coclass resolves");
      continue;
    }
    TypeAttr ia(itf);
    const bool dispatch = ia.attr && ia.attr->typekind == TKIND_DISPATCH;
    const std::wstring name = nameOf(itf);
    // Flags are compared exactly, not masked, so an interface with any further flag matches
    // neither branch and only the final checks notice it.
    if (flags == IMPLTYPEFLAG_FDEFAULT) {
      sawDefault = true;
      // ia.attr is read only after `dispatch` is true, which requires it to be non-null.
      check(name == L"_DKestrelSmoke" && dispatch && IsEqualGUID(ia.attr->guid, DIID__DKestrelSmoke),
            "default interface is the dispinterface _DKestrelSmoke");
      check(dispidOf(itf, L"Address") == 1, "property Address has dispid 1");
      check(dispidOf(itf, L"LoadType") == 2, "property LoadType has dispid 2");
      check(dispidOf(itf, L"Login") == 3, "method Login has dispid 3");
      check(dispidOf(itf, L"AboutBox") == DISPID_ABOUTBOX, "AboutBox has the standard dispid");
      check(dispidOf(itf, L"NoSuchMember") == DISPID_UNKNOWN, "unknown member is not found");
    } else if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
      sawEvents = true;
      check(name == L"_DKestrelSmokeEvents" && dispatch && IsEqualGUID(ia.attr->guid, DIID__DKestrelSmokeEvents),
            "default source is the dispinterface _DKestrelSmokeEvents");
      check(dispidOf(itf, L"PlateResult") == 1, "event PlateResult has dispid 1");
    }
    itf->Release();
  }
  check(sawDefault, "coclass has a default interface");
  check(sawEvents, "coclass has a default event interface");
  coclass->Release();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: typelib_check <file.tlb>\n");
    return 2;
  }
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads the file without registering it.
  HRESULT hr = LoadTypeLibEx(argv[1], REGKIND_NONE, &lib);
  if (FAILED(hr)) {
    std::printf("FAIL: LoadTypeLibEx(%ls) = 0x%08lx\n", argv[1], static_cast<unsigned long>(hr));
    return 1;
  }

  BSTR libName = nullptr;
  lib->GetDocumentation(MEMBERID_NIL, &libName, nullptr, nullptr, nullptr);
  check(libName && std::wstring(libName) == L"KestrelSmokeLib", "library name is KestrelSmokeLib");
  SysFreeString(libName);

  TLIBATTR* la = nullptr;
  if (SUCCEEDED(lib->GetLibAttr(&la))) {
    check(IsEqualGUID(la->guid, LIBID_KestrelSmokeLib), "library GUID");
    check(la->wMajorVerNum == 1 && la->wMinorVerNum == 0, "library version 1.0");
    // The expected kind follows this build's pointer size, so a 32-bit build expects SYS_WIN32.
    check(la->syskind == (sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32), "library built for this architecture");
    check(la->wLibFlags & LIBFLAG_FCONTROL, "library is marked as describing controls");
    lib->ReleaseTLibAttr(la);
  } else {
    check(false, "library attributes");
  }

  checkControl(lib);
  lib->Release();
  // Exit codes: 0 when all checks passed, 1 on any failure or a failed load, 2 for bad usage.
  return g_failures == 0 ? 0 : 1;
}
