// What a container needs to use KestrelOcx: the class, interface and library
// ids, the dispatch ids of the automation members and events, and the
// values of LoadType and of the OCXEvent argument (from the type library).
#pragma once

#include <windows.h>
#include <ole2.h>

#include "KestrelOcx_h.h"

// Dispatch ids of _DKestrelOcx.
enum KestrelOcxDispId : DISPID {
  DISPID_KESTREL_ABOUTBOX = -552,
  DISPID_KESTREL_TESTFUNTION = 1,
  DISPID_KESTREL_SETCONNECTIP = 2,
  DISPID_KESTREL_SETLOADINFO = 3,
  DISPID_KESTREL_LOADTYPE = 4,
  DISPID_KESTREL_MOVEWINDOW = 5,
  DISPID_KESTREL_SETOCXSIZE = 6,
  DISPID_KESTREL_CLOSECLIENT = 7,
  DISPID_KESTREL_GETVERSION = 8,
};

// Dispatch ids of _DKestrelOcxEvents.
enum KestrelOcxEventId : DISPID {
  DISPID_KESTREL_EVENT_OCXEVENT = 1,
  DISPID_KESTREL_EVENT_RELOGIN = 2,
  DISPID_KESTREL_EVENT_GOOD = 3,
  DISPID_KESTREL_EVENT_CLOSEWEBNOW = 4,
};

// The property page class of the control.
extern "C" const CLSID CLSID_KestrelOcxPropPage;

// ProgIDs of the control and of its property page.
#define KESTRELOCX_PROGID L"QELKESTREL.KestrelOcxCtrl.1"
#define KESTRELOCX_PPG_PROGID L"QELKESTRE.QELKestrePropPage.1"

// The client version that GetVersion returns.
#define KESTREL_CLIENT_VERSION L"4.7.1"
