// The host program KestrelAPP: logs into one camera and shows the control
// KestrelOcx with that connection.
#pragma once

#include <windows.h>

class CKestrelAPPApp {
 public:
  // Runs the program; the result is its exit code: 0 when the login was
  // cancelled or the control closed the client, 1 after a log-out (a new
  // instance was started).
  int InitInstance();
};

extern CKestrelAPPApp theApp;
