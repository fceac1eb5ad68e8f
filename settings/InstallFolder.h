// The install folder of the product: the folder of the registered control
// KestrelOcx.ocx. The settings files of the control and of the host program
// live below it.
#pragma once

#include <string>

// Text form of CLSID_KestrelOcx with its braces.
extern const wchar_t kKestrelOcxClsidText[];

// The folder of the registered control, ending with a backslash; empty when
// the control is not registered (or its path does not fit 256 bytes).
std::wstring GetInstallFolder();
