// KestrelOcx.ocx as a container meets it: registered with regsvr32, its
// registry entries read back, unregistered (category marks kept) and
// registered again; then created by its CLSID in the framework's container
// and driven through its automation interface, persistence, class
// information, safety options and property page; and a host-login session
// against the simulated camera that ends with OCXEvent.
#include <winsock2.h>
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "KestrelOcxApi.h"
#include "ShellHelpers.h"
#include "simcam_client.h"
#include "win32ui/AxHost.h"
#include "win32ui/Com.h"

namespace {

// Full path of KestrelOcx.ocx in the folder of the test executable, set in wmain before any test
// runs. RunRegsvr32 passes it to regsvr32, and ExpectRegistered compares the InprocServer32 and
// ToolboxBitmap32 entries with it, ignoring case.
std::wstring g_ocxPath;
// The text after --simcam-state= on the command line, handed to SimcamControl::Open. It stays
// empty when the option is not given.
std::wstring g_simcamState;

// The control's class id, written the way it appears as a registry key name; ExpectRegistered also
// checks that the ProgID key maps back to exactly this string.
const wchar_t kClsid[] = L"{C4A1AF60-47D5-4582-800A-4B6D5F66417B}";
const wchar_t kPageClsid[] = L"{81CAED18-4CB8-4AF4-B974-7805F362CB43}";
const wchar_t kLibid[] = L"{37CFA2F6-32B6-4EB0-B5DF-EB3C7446DD1D}";
const wchar_t kCatScript[] = L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
const wchar_t kCatInit[] = L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}";

// Runs regsvr32 with `options` on g_ocxPath and returns its exit code; callers treat 0 as success.
// 0xFFFF means the process could not be started.
DWORD RunRegsvr32(const std::wstring& options) {
  std::wstring cmd = L"regsvr32.exe " + options + L" \"" + g_ocxPath + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // The command line goes in as a writable buffer (&cmd[0]) because CreateProcessW may write into
  // its lpCommandLine argument.
  if (!::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFF;
  ::WaitForSingleObject(pi.hProcess, 60000);
  // 0xFFFE stays only if GetExitCodeProcess fails. If the 60 s wait times out, the code read is
  // STILL_ACTIVE, which also fails the callers' comparison with 0.
  DWORD code = 0xFFFE;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  return code;
}

// True only when the key under HKEY_CLASSES_ROOT opens for reading. The handle is closed at once,
// since only the key's existence is asked.
bool KeyExists(const std::wstring& path) {
  HKEY key;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// Reads a REG_SZ value under HKEY_CLASSES_ROOT; a null `name` reads the key's default value. A
// missing key or value, another type, or text too long for the 1024-character buffer all yield
// "<missing>", which the failing EXPECT then prints.
std::wstring Value(const std::wstring& path, const wchar_t* name = nullptr) {
  wchar_t buf[1024] = {};
  DWORD bytes = sizeof(buf);
  if (::RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
    return L"<missing>";
  return buf;
}

// Keeps the path up to and including its last backslash, e.g. "C:\t\KestrelOcx.ocx" gives "C:\t\".
// With no backslash, npos + 1 wraps to 0 and the result is empty.
std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

// Checks the registry entries that registration writes: the control class with its ProgID in both
// directions, the property page class and ProgID, the type library and its flags, both category
// marks with their descriptions, and the install folder that GetInstallFolder derives.
void ExpectRegistered() {
  const std::wstring cls = std::wstring(L"CLSID\\") + kClsid;
  EXPECT_EQ(Value(cls), L"KestrelOcx Control");
  EXPECT_EQ(_wcsicmp(Value(cls + L"\\InprocServer32").c_str(), g_ocxPath.c_str()), 0)
      << Value(cls + L"\\InprocServer32");
  EXPECT_EQ(Value(cls + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(Value(cls + L"\\ProgID"), L"QELKESTREL.KestrelOcxCtrl.1");
  EXPECT_TRUE(KeyExists(cls + L"\\Control"));
  EXPECT_EQ(Value(cls + L"\\MiscStatus\\1"), L"131473");  // 0x20191
  EXPECT_EQ(Value(cls + L"\\TypeLib"), kLibid);
  EXPECT_EQ(Value(cls + L"\\Version"), L"1.0");
  // The toolbox bitmap entry is the module path followed by ", 1", compared without regard to
  // case, as InprocServer32 is.
  EXPECT_EQ(_wcsicmp(Value(cls + L"\\ToolboxBitmap32").c_str(), (g_ocxPath + L", 1").c_str()), 0);
  EXPECT_EQ(Value(L"QELKESTREL.KestrelOcxCtrl.1\\CLSID"), kClsid);
  const std::wstring page = std::wstring(L"CLSID\\") + kPageClsid;
  EXPECT_EQ(Value(page), L"KestrelOcx Property Page");
  EXPECT_EQ(Value(page + L"\\ProgID"), L"QELKESTRE.QELKestrePropPage.1");
  EXPECT_EQ(Value(L"QELKESTRE.QELKestrePropPage.1\\CLSID"), kPageClsid);
  EXPECT_TRUE(KeyExists(std::wstring(L"TypeLib\\") + kLibid + L"\\1.0"));
  // LIBFLAG_FCONTROL: a control library.
  EXPECT_TRUE(wcstoul(Value(std::wstring(L"TypeLib\\") + kLibid + L"\\1.0\\FLAGS").c_str(), nullptr, 10) & LIBFLAG_FCONTROL);
  // Both category ids must be listed under the class's Implemented Categories; their descriptions
  // are read from the shared Component Categories keys.
  EXPECT_TRUE(KeyExists(cls + L"\\Implemented Categories\\" + kCatScript));
  EXPECT_TRUE(KeyExists(cls + L"\\Implemented Categories\\" + kCatInit));
  EXPECT_EQ(Value(std::wstring(L"Component Categories\\") + kCatScript, L"409"), L"Controls that are safely scriptable");
  EXPECT_EQ(Value(std::wstring(L"Component Categories\\") + kCatInit, L"409"),
            L"Controls safely initializable from persistent data");
  // The install folder follows registration: here it is the .ocx's folder, and the round-trip test
  // expects an empty string whenever the module is unregistered.
  EXPECT_EQ(GetInstallFolder(), Folder(g_ocxPath));
}

// Unregisters, registers, unregisters and registers again, checking the registry after each step,
// so the control ends up registered.
TEST(Registration, RoundTripWithRegsvr32) {
  // The exit code is ignored because the module may not be registered at this point; only the
  // state afterwards matters.
  RunRegsvr32(L"/u /s");  // whatever an earlier run left
  EXPECT_EQ(GetInstallFolder(), L"") << "no registration, no install folder";

  ASSERT_EQ(RunRegsvr32(L"/s"), 0u);
  ExpectRegistered();

  // Unregistering removes the server, ProgID and type library keys but keeps the Implemented
  // Categories marks, as the stream message on the category check states.
  ASSERT_EQ(RunRegsvr32(L"/u /s"), 0u);
  const std::wstring cls = std::wstring(L"CLSID\\") + kClsid;
  EXPECT_FALSE(KeyExists(cls + L"\\InprocServer32"));
  EXPECT_FALSE(KeyExists(L"QELKESTREL.KestrelOcxCtrl.1"));
  EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + kPageClsid + L"\\InprocServer32"));
  EXPECT_FALSE(KeyExists(std::wstring(L"TypeLib\\") + kLibid + L"\\1.0"));
  EXPECT_TRUE(KeyExists(cls + L"\\Implemented Categories\\" + kCatScript)) << "category marks stay";
  EXPECT_EQ(GetInstallFolder(), L"");
  // With InprocServer32 gone, COM cannot find the class, so creating it must fail with
  // REGDB_E_CLASSNOTREG.
  ui::ComPtr<IUnknown> none;
  EXPECT_EQ(::CoCreateInstance(CLSID_KestrelOcx, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.PutVoid()),
            REGDB_E_CLASSNOTREG);

  // Registering after an unregister restores the full set of entries, so the leftover category
  // marks do not get in the way.
  ASSERT_EQ(RunRegsvr32(L"/s"), 0u);
  ExpectRegistered();
}

// Each test registers the control and creates a visible 800x600 top-level window to host it in;
// TearDown destroys that window.
class RegisteredControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunRegsvr32(L"/s"), 0u);
    const wchar_t* cls = ui::Window::RegisterClass(L"RegTestHost", 0, (HBRUSH)(COLOR_WINDOW + 1));
    m_parent = ::CreateWindowExW(0, cls, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
  }
  void TearDown() override { ::DestroyWindow(m_parent); }
  // Reads LoadType through the dispatch interface. -12345 stands for a result that is not VT_I4,
  // so a wrong type fails the caller's comparison instead of reading an unrelated member of the
  // union.
  long LoadType(ui::com::AxHost& host) {
    ui::Variant v;
    EXPECT_EQ(host.GetProperty(DISPID_KESTREL_LOADTYPE, &v), S_OK);
    return v.vt == VT_I4 ? v.lVal : -12345;
  }
  HWND m_parent = nullptr;
};

TEST_F(RegisteredControl, AutomationByDispatchId) {
  ui::com::AxHost host;
  ASSERT_EQ(host.Create(m_parent, RECT{0, 0, 640, 480}, CLSID_KestrelOcx), S_OK);
  ASSERT_NE(host.ControlWindow(), nullptr);
  EXPECT_TRUE(host.EventsConnected()) << "the sink is on _DKestrelOcxEvents";

  ui::Variant version;
  ASSERT_EQ(host.CallMethod(DISPID_KESTREL_GETVERSION, {}, &version), S_OK);
  ASSERT_EQ(version.vt, VT_BSTR);
  EXPECT_EQ(ui::BstrToString(version.bstrVal), L"4.7.1");

  // A new control starts at LoadType 0. The later put of the text "55" is coerced to the long 55.
  EXPECT_EQ(LoadType(host), 0);
  ASSERT_EQ(host.PutProperty(DISPID_KESTREL_LOADTYPE, ui::Variant(100L)), S_OK);
  EXPECT_EQ(LoadType(host), 100);
  ASSERT_EQ(host.PutProperty(DISPID_KESTREL_LOADTYPE, ui::Variant(L"55")), S_OK) << "coerced from text";
  EXPECT_EQ(LoadType(host), 55);

  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {ui::Variant(L"192.168.1.20")}), S_OK);
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_MOVEWINDOW, {ui::Variant(10L), ui::Variant(20L)}), S_OK);
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_SETOCXSIZE, {ui::Variant(10L), ui::Variant(20L)}), S_OK);
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_TESTFUNTION), S_OK);

  // What a script may pass is checked.
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_MOVEWINDOW, {ui::Variant(10L)}), DISP_E_BADPARAMCOUNT);
  // "x" cannot be coerced to the long handle SetLoadInfo takes, giving DISP_E_TYPEMISMATCH. The
  // 5000-character address is refused with E_INVALIDARG.
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(L"x"), ui::Variant(L"1.2.3.4")}),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {ui::Variant(std::wstring(5000, L'1'))}), E_INVALIDARG);
  ui::Variant nullText;
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  // A VT_BSTR holding a null pointer counts as an empty string in COM, and the call accepts it.
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {nullText}), S_OK);
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_SETLOADINFO, {ui::Variant(12345L), ui::Variant(L"1.2.3.4")}),
            E_UNEXPECTED)
      << "created in own-login mode: its login page owns the session";
  // An address with five parts is refused just as the over-long one is.
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_SETCONNECTIP, {ui::Variant(L"1.2.3.4.5")}), E_INVALIDARG);
  // Dispid 99 names no member, and GetVersion is a method, so putting it as a property also
  // returns DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(host.CallMethod(99), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(host.PutProperty(DISPID_KESTREL_GETVERSION, ui::Variant(1L)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
  // A second CloseClient still returns S_OK, so closing an already closed client is accepted.
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);

  // Names resolve through the type library.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetVersion"), const_cast<LPOLESTR>(L"SetLoadInfo")};
  DISPID ids[2] = {};
  // One name is resolved per call, and ids[0] is reused for the second lookup.
  ASSERT_EQ(host.Dispatch()->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, ids), S_OK);
  EXPECT_EQ(ids[0], DISPID_KESTREL_GETVERSION);
  ASSERT_EQ(host.Dispatch()->GetIDsOfNames(IID_NULL, names + 1, 1, LOCALE_USER_DEFAULT, ids), S_OK);
  EXPECT_EQ(ids[0], DISPID_KESTREL_SETLOADINFO);

  // The event interface: OCXEvent is dispid 1 with one long.
  ui::ComPtr<IProvideClassInfo2> ci;
  ASSERT_EQ(ci.QueryFrom(host.Object(), IID_IProvideClassInfo2), S_OK);
  GUID source{};
  ASSERT_EQ(ci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_TRUE(IsEqualGUID(source, DIID__DKestrelOcxEvents));
  ui::ComPtr<ITypeInfo> classInfo, eventsInfo;
  ASSERT_EQ(ci->GetClassInfo(classInfo.Put()), S_OK);
  ui::ComPtr<ITypeLib> lib;
  UINT index = 0;
  // The events interface is not on the dispatch interface. Its type info comes from the library
  // that holds the coclass, and then OCXEvent is resolved in it.
  ASSERT_EQ(classInfo->GetContainingTypeLib(lib.Put(), &index), S_OK);
  ASSERT_EQ(lib->GetTypeInfoOfGuid(DIID__DKestrelOcxEvents, eventsInfo.Put()), S_OK);
  LPOLESTR eventName[] = {const_cast<LPOLESTR>(L"OCXEvent")};
  DISPID eventId = 0;
  ASSERT_EQ(eventsInfo->GetIDsOfNames(eventName, 1, &eventId), S_OK);
  EXPECT_EQ(eventId, DISPID_KESTREL_EVENT_OCXEVENT);
  ui::ComPtr<ITypeInfo> dispInfo;
  ASSERT_EQ(host.Dispatch()->GetTypeInfo(0, 0, dispInfo.Put()), S_OK);
  ui::Bstr name;
  // MEMBERID_NIL asks for the documentation of the type itself, here the dispatch interface's
  // name.
  ASSERT_EQ(dispInfo->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str(), L"_DKestrelOcx");

  // Embedding facts a container reads.
  ui::ComPtr<IOleObject> ole;
  ASSERT_EQ(ole.QueryFrom(host.Object(), IID_IOleObject), S_OK);
  DWORD misc = 0;
  // The return value is not checked. `misc` starts at 0, so a failing call shows up as a mismatch
  // with 0x20191.
  ole->GetMiscStatus(DVASPECT_CONTENT, &misc);
  EXPECT_EQ(misc, 0x20191u);
  ui::ComPtr<IObjectSafety> safety;
  ASSERT_EQ(safety.QueryFrom(host.Object(), IID_IObjectSafety), S_OK);
  DWORD supported = 0, enabled = 0;
  // `supported` must be exactly the caller flag for IDispatch and exactly the data flag for
  // IPersistPropertyBag. Enabling the caller flag on IDispatch is then accepted.
  ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER));
  ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IPersistPropertyBag, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_DATA));
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                              INTERFACESAFE_FOR_UNTRUSTED_CALLER),
            S_OK);

  // The property page: registered, created by its CLSID, captioned "常规".
  ui::ComPtr<ISpecifyPropertyPages> spp;
  ASSERT_EQ(spp.QueryFrom(host.Object(), IID_ISpecifyPropertyPages), S_OK);
  CAUUID pages{};
  // GetPages allocates pElems with the COM task allocator, so it is freed with CoTaskMemFree once
  // the page is created; pszTitle is freed the same way.
  ASSERT_EQ(spp->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_TRUE(IsEqualGUID(pages.pElems[0], CLSID_KestrelOcxPropPage));
  ui::ComPtr<IPropertyPage> page;
  ASSERT_EQ(::CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()),
            S_OK);
  ::CoTaskMemFree(pages.pElems);
  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"常规");
  EXPECT_GT(info.size.cx, 0);
  ::CoTaskMemFree(info.pszTitle);
  host.Destroy();
}

// Saves a control with LoadType 100 to a memory stream and copies out its bytes. Those bytes, then
// corrupted copies of them, are loaded into fresh controls.
TEST_F(RegisteredControl, LoadTypePersistsAndBadDataIsRefused) {
  ui::ComPtr<IStream> stream;
  ASSERT_EQ(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  {
    ui::com::AxHost host;
    ASSERT_EQ(host.Create(m_parent, RECT{0, 0, 100, 100}, CLSID_KestrelOcx), S_OK);
    ui::ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(persist.QueryFrom(host.Object(), IID_IPersistStreamInit), S_OK);
    // A new control is clean; the put marks it dirty, and Save with fClearDirty TRUE clears the
    // mark again.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(host.PutProperty(DISPID_KESTREL_LOADTYPE, ui::Variant(100L)), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK) << "a change marks the control modified";
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    host.Destroy();
  }
  STATSTG st{};
  stream->Stat(&st, STATFLAG_NONAME);
  const ULONG size = static_cast<ULONG>(st.cbSize.QuadPart);
  // The saved data must be at least 16 bytes, so that the offsets 2 and 7 patched below lie inside
  // it.
  ASSERT_GE(size, 16u);
  std::string bytes(size, '\0');
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  stream->Read(&bytes[0], size, &got);

  // Creates a fresh control and sets LoadType to 7 before loading, so a load that resets to the
  // default shows 0 rather than 7. It writes `data` into a new stream, loads it, reports the
  // HRESULT through `hr` and returns the resulting LoadType.
  auto loadFrom = [&](const std::string& data, HRESULT& hr) {
    ui::com::AxHost host;
    EXPECT_EQ(host.Create(m_parent, RECT{0, 0, 100, 100}, CLSID_KestrelOcx), S_OK);
    host.PutProperty(DISPID_KESTREL_LOADTYPE, ui::Variant(7L));
    ui::ComPtr<IPersistStreamInit> persist;
    EXPECT_EQ(persist.QueryFrom(host.Object(), IID_IPersistStreamInit), S_OK);
    ui::ComPtr<IStream> s;
    ::CreateStreamOnHGlobal(nullptr, TRUE, s.Put());
    s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
    // Write leaves the position at the end of the data, so the stream is rewound before Load reads
    // it.
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    hr = persist->Load(s.Get());
    long value = LoadType(host);
    host.Destroy();
    return value;
  };
  HRESULT hr = E_FAIL;
  // The unchanged bytes restore the saved 100 with S_OK.
  EXPECT_EQ(loadFrom(bytes, hr), 100);
  EXPECT_EQ(hr, S_OK);
  // Truncated, another version, an absurd extent: refused, defaults restored.
  std::string truncated = bytes.substr(0, bytes.size() - 2);
  std::string otherVersion = bytes;
  otherVersion[2] = 9;
  std::string hugeExtent = bytes;
  hugeExtent[7] = 0x7F;
  for (const std::string& bad : {truncated, otherVersion, hugeExtent, std::string()}) {
    // Each bad input, including the empty stream, gives E_FAIL and LoadType 0 rather than the 7
    // set before, so a refused load also resets the control.
    EXPECT_EQ(loadFrom(bad, hr), 0);
    EXPECT_EQ(hr, E_FAIL);
  }
}

// The registered module in host-login mode, as the host program uses it: a
// connection opened outside the control is handed over with SetLoadInfo;
// the main window's log-out button stops it and fires OCXEvent through the
// container's event sink.
TEST_F(RegisteredControl, HostLoginSessionEndsWithOCXEvent) {
  uitest::SimcamControl camera;
  std::string error;
  ASSERT_TRUE(camera.Open(g_simcamState, error)) << error;
  // Every simulator command carries this address prefix; the trailing space separates the address
  // from the command.
  const std::string cam = "127.0.90.4 ";
  ASSERT_TRUE(camera.Ok(cam + "RESET"));
  ASSERT_TRUE(camera.Ok(cam + "USERS CLEAR"));
  ASSERT_TRUE(camera.Ok(cam + "USER admin 123456"));
  ASSERT_TRUE(camera.Ok(cam + "DEVINFO model R9040D"));
  ASSERT_TRUE(camera.Ok(cam + "DEVINFO software V1.B120"));
  // The test opens the connection itself, without video, as the host program would, and then hands
  // the handle to the control.
  const int handle = JxLPRClient_OpenEx_Type("127.0.90.4", LPR_RTSP_PORT_MAIN, "admin", "123456", LPR_OPEN_NO_VIDEO);
  ASSERT_GT(handle, 0);

  ui::com::AxHost host;
  std::vector<long> events;
  // Records only OCXEvent calls that carry exactly one VT_I4 argument; other events are ignored.
  host.SetEventHandler([&events](DISPID id, DISPPARAMS* dp) {
    if (id == DISPID_KESTREL_EVENT_OCXEVENT && dp && dp->cArgs == 1 && dp->rgvarg[0].vt == VT_I4)
      events.push_back(dp->rgvarg[0].lVal);
  });
  // LoadType is given as an initial property at creation, so the control is already in host-login
  // mode when SetLoadInfo arrives. In own-login mode, the automation test gets E_UNEXPECTED for
  // the same call.
  ASSERT_EQ(host.Create(m_parent, RECT{0, 0, 1100, 700}, CLSID_KestrelOcx,
                        {{L"LoadType", ui::Variant(static_cast<long>(LOADTYPE_HOST_LOGIN))}}),
            S_OK);
  ASSERT_EQ(host.CallMethod(DISPID_KESTREL_SETLOADINFO,
                            {ui::Variant(static_cast<long>(handle)), ui::Variant(L"127.0.90.4")}),
            S_OK);
  // The main window is the control window's child; it reads the device
  // information after the hand-over.
  HWND mainWnd = ::GetWindow(host.ControlWindow(), GW_CHILD);
  ASSERT_NE(mainWnd, nullptr);
  ASSERT_TRUE(::IsWindowVisible(mainWnd));
  // Pumps messages for up to 3 s while the camera's first reply line is still "OK 0", i.e. no
  // command request has arrived yet. The signed difference stays correct across a GetTickCount
  // wrap.
  DWORD end = ::GetTickCount() + 3000;
  while (camera.SendList(cam + "REQUESTS command")[0] == "OK 0" && static_cast<LONG>(end - ::GetTickCount()) > 0) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::Sleep(20);
  }
  // Exactly one session, the handle the test opened, so the hand-over opened no second connection.
  EXPECT_EQ(camera.Send(cam + "SESSIONS"), "OK 1");
  HWND logout = ::GetDlgItem(mainWnd, 256);
  ASSERT_NE(logout, nullptr);
  EXPECT_TRUE(::IsWindowVisible(logout)) << "host-login mode shows its buttons";
  ::SendMessageW(mainWnd, WM_COMMAND, MAKEWPARAM(256, BN_CLICKED), reinterpret_cast<LPARAM>(logout));
  EXPECT_EQ(events, std::vector<long>{2}) << "OCXEvent(OCXEVENT_LOGOUT)";
  // Waits on the camera side, up to uitest::kEventDeadlineMs, until no session remains.
  EXPECT_EQ(camera.Send(cam + "WAIT SESSIONS 0 " + std::to_string(uitest::kEventDeadlineMs)), "OK");
  EXPECT_EQ(JxLPRClient_Stop(handle), 0) << "the control stopped the handle";
  EXPECT_EQ(host.CallMethod(DISPID_KESTREL_CLOSECLIENT), S_OK);
  // CloseClient after the log-out fires no further event.
  EXPECT_EQ(events.size(), 1u);
  host.Destroy();
}

}  // namespace

// InitGoogleTest removes its own flags from argv first, so the loop sees only the remaining
// options. Winsock and OLE are started once, before any test runs, and OLE stays initialized while
// RUN_ALL_TESTS runs.
int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  g_ocxPath = Folder(self) + L"KestrelOcx.ocx";
  const std::wstring stateArg = L"--simcam-state=";
  for (int i = 1; i < argc; ++i)
    if (std::wstring(argv[i]).compare(0, stateArg.size(), stateArg) == 0) g_simcamState = argv[i] + stateArg.size();
  WSADATA wsa;
  ::WSAStartup(MAKEWORD(2, 2), &wsa);
  ui::OleInit ole;
  return RUN_ALL_TESTS();
}
