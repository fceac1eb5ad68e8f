// Resource identifiers of the maintenance page and the scheduled-reboot
// dialog.
#pragma once

// Maintenance page (CDlgMaintain).
#define IDD_MAINTAIN               120
#define IDC_MT_CLIENT_VERSION      2101
#define IDC_MT_MODEL_LABEL         2102
#define IDC_MT_MODEL               2103
#define IDC_MT_EDITION             2104
#define IDC_MT_HARDWARE_LABEL      2105
#define IDC_MT_HARDWARE            2106
#define IDC_MT_SOFTWARE_LABEL      2107
#define IDC_MT_SOFTWARE            2108
#define IDC_MT_ALGORITHM_LABEL     2109
#define IDC_MT_ALGORITHM           2110
#define IDC_MT_SERIAL              2111
#define IDC_MT_NET_ID              2112
#define IDC_MT_MAC_LABEL           2113
#define IDC_MT_MAC                 2114
#define IDC_MT_TUOJI_VERSION       2115
#define IDC_MT_FIRMWARE_PATH       2116
#define IDC_MT_FIRMWARE_BROWSE     2117
#define IDC_MT_MD5                 2118
#define IDC_MT_PROGRESS            2119
#define IDC_MT_UPGRADE             2120
#define IDC_MT_RESET_FULL          2121
#define IDC_MT_RESET_PARTIAL       2122
#define IDC_MT_CLEAR_DB            2123
#define IDC_MT_REBOOT_SCHEDULE     2124
#define IDC_MT_REBOOT              2125
#define IDC_MT_IMPORT_PATH         2126
#define IDC_MT_IMPORT_BROWSE       2127
#define IDC_MT_IMPORT              2128
#define IDC_MT_EXPORT_PATH         2129
#define IDC_MT_EXPORT_BROWSE       2130
#define IDC_MT_EXPORT              2131

// Scheduled reboot (CRebootConfig).
#define IDD_REBOOT_CONFIG          272
#define IDC_RB_ENABLE              2151
#define IDC_RB_DAY                 2152
#define IDC_RB_HOUR                2153
#define IDC_RB_MINUTE              2154
#define IDC_RB_OK                  2155
// The sentence's texts have ids of their own: the dialog has no message-box
// text (0xFFFF) among its controls.
#define IDC_RB_TEXT_EVERY          2156
#define IDC_RB_TEXT_HOUR           2157
#define IDC_RB_TEXT_MINUTE         2158
