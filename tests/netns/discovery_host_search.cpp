// The search button of KestrelAPP.exe's login dialog under Wine, in the PC
// namespace that discovery_netns.sh creates, against the simulated cameras
// that the native discovery_main plays in the camera namespace: the address
// box lists every camera once, as "address---type", in order.
//   discovery_host_search.exe CAMERAS   (KestrelAPP.exe next to this program)
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_driver.h"

namespace {

int g_cameras = 0;
std::wstring g_binFolder;  // ends with a backslash
constexpr int kSearchButton = 214;
constexpr int kAddressBox = 224;

std::vector<std::wstring> Entries(HWND box) {
  std::vector<std::wstring> out;
  const LRESULT n = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t text[128] = {};
    if (::SendMessageW(box, CB_GETLBTEXTLEN, i, 0) < 128) ::SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

TEST(HostSearch, TheSearchButtonListsEveryCameraOnceInOrder) {
  hostdrv::HostProcess host;
  ASSERT_TRUE(hostdrv::Start(g_binFolder + L"KestrelAPP.exe", host));
  HWND login = hostdrv::WaitTopWindow(host.pid, hostdrv::IsLoginDialog, 30000);
  ASSERT_NE(login, nullptr);
  HWND box = ::GetDlgItem(login, kAddressBox);
  // A search lasts a second; a camera whose answer came late is there after
  // the next press, as for a user.
  std::vector<std::wstring> entries;
  for (int press = 0; press < 3 && static_cast<int>(entries.size()) < g_cameras; ++press) {
    hostdrv::PressButton(::GetDlgItem(login, kSearchButton));
    ::Sleep(1800);
    entries = Entries(box);
  }
  ASSERT_EQ(static_cast<int>(entries.size()), g_cameras);
  for (int i = 0; i < g_cameras; ++i) {
    SCOPED_TRACE(i);
    const std::wstring address = L"10.78.1." + std::to_wstring(i + 1);
    EXPECT_EQ(entries[i].compare(0, address.size() + 3, address + L"---"), 0) << "entry " << entries[i].c_str();
  }
  EXPECT_EQ(::SendMessageW(box, CB_GETCURSEL, 0, 0), 0) << "the first entry is chosen";
  ::PostMessageW(login, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(host.WaitExit(15000), 0u);
  if (host.WaitExit(0) == STILL_ACTIVE) ::TerminateProcess(host.process, 99);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: discovery_host_search CAMERAS\n");
    return 2;
  }
  g_cameras = _wtoi(argv[1]);
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  g_binFolder = self;
  g_binFolder.erase(g_binFolder.find_last_of(L'\\') + 1);
  // The host creates the control by its registration: the built KestrelOcx.ocx.
  HMODULE ocx = ::LoadLibraryW((g_binFolder + L"KestrelOcx.ocx").c_str());
  auto reg = ocx ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                       reinterpret_cast<void*>(::GetProcAddress(ocx, "DllRegisterServer")))
                 : nullptr;
  if (!reg || FAILED(reg())) {
    std::fprintf(stderr, "KestrelOcx.ocx could not be registered\n");
    return 1;
  }
  ::FreeLibrary(ocx);
  return RUN_ALL_TESTS();
}
