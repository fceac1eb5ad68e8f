#include "KestrelAPP.h"

#include <commctrl.h>
#include <ole2.h>

#include "KestrelAPPDlg.h"

CKestrelAPPApp theApp;

int CKestrelAPPApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), 0xFF};
  ::InitCommonControlsEx(&icc);
  // The control container needs OLE on this (the user-interface) thread.
  if (FAILED(::OleInitialize(nullptr))) return 0;
  // After an abnormal end the system may start the program again.
  ::RegisterApplicationRestart(nullptr, 0);
  INT_PTR result;
  {
    CKestrelAPPDlg dlg;
    result = dlg.DoModal();
  }
  ::OleUninitialize();
  return result == CKestrelAPPDlg::kEndRestart ? 1 : 0;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return theApp.InitInstance(); }
