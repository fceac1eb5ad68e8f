// Resource identifiers of KestrelOcx.ocx.
#pragma once

// Strings of the module.
#define IDS_KESTRELOCX          1    // type name of the control
#define IDS_KESTRELOCX_PPG      2    // name of the property page
#define IDS_KESTRELOCX_PPG_CAPTION 200

// Toolbox bitmap of the control.
#define IDB_KESTRELOCX          1

// About box.
#define IDD_ABOUTBOX_KESTRELOCX 1
#define IDI_ABOUTDLL            3
#define IDC_ABOUT_TEXT          1001

// Property page (empty).
#define IDD_PROPPAGE_KESTRELOCX 200

// Long notice (CDlgPrompt).
#define IDD_DLG_PROMPT          260
#define IDI_PROMPT              262
#define IDC_STATIC_PROMPT       283

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
