// The control-shell tests under Wine. Arguments besides gtest's:
//   --simcam-state=<file>     state file of the simcam fixture (control port)
//   --screenshot-dir=<folder> where the pictures of the control go
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "shell_test_support.h"
#include "win32ui/Com.h"

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    const std::wstring state = L"--simcam-state=", shots = L"--screenshot-dir=";
    if (arg.compare(0, state.size(), state) == 0) uitest::g_simcamState = arg.substr(state.size());
    if (arg.compare(0, shots.size(), shots) == 0) uitest::g_screenshotDir = arg.substr(shots.size());
  }
  WSADATA wsa;
  ::WSAStartup(MAKEWORD(2, 2), &wsa);
  ui::OleInit ole;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_INTERNET_CLASSES};
  ::InitCommonControlsEx(&icc);
  int rc = RUN_ALL_TESTS();
  ::WSACleanup();
  return rc;
}
