// Resource identifiers of KestrelAPP.exe.
#pragma once

// Program icon.
#define IDR_MAINFRAME           128

// About box and its system-menu entry.
#define IDD_ABOUTBOX            100
#define IDS_ABOUTBOX            101
#define IDM_ABOUTBOX            0x0010

// Main dialog: the control covers it.
#define IDD_KESTRELAPP_DIALOG   102
#define IDC_KESTRELCTRL         1000

// Login dialog (template 213) and its background.
#define IDD_LOADDEVICE          213
#define IDB_LOGIN_BACKGROUND    132
#define IDC_BTN_SEARCH          214
#define IDI_SEARCH              214
#define IDC_BTN_MAIN_STREAM     215
#define IDC_BTN_SUB_STREAM      216
#define IDC_COMBO_DEVICE_IP     224
#define IDC_CHECK_REMEMBER      225
#define IDC_EDIT_USER           226
#define IDC_EDIT_PASSWORD       1138
#define IDC_STATIC_DEVICE_IP    1140
#define IDC_STATIC_USER         1141
#define IDC_STATIC_PASSWORD     1142

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
