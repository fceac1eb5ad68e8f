// Resource identifiers of the configuration tab host and its pages.
// Control ids repeat between templates: each page numbers its own controls.
#pragma once

// The tab host (CDlgBaseCfg).
#define IDD_CFG_HOST            107
#define IDC_CFG_TAB             1065

// Network page (CDlgBaseSubNet).
#define IDD_CFG_NET             114
#define IDC_NET_SAVE            1132
#define IDC_NET_IP              1133
#define IDC_NET_MASK            1134
#define IDC_NET_GATEWAY         1135
#define IDC_NET_DNS             1136
#define IDC_NET_PORT            1137
#define IDC_NET_DHCP            1194

// 4G page (C4GConfig).
#define IDD_CFG_4G              223
#define IDC_4G_DEFAULT_LOGIN    225
#define IDC_4G_ASYNCMAP         226
#define IDC_4G_START            227
#define IDC_4G_AUTOCONNECT      228
#define IDC_4G_STATE            247
#define IDC_4G_ADDRESS          248
#define IDC_4G_HINT_CONFIRM     274
#define IDC_4G_HINT_PASSWORD    275
#define IDC_4G_TYPE             304
#define IDC_4G_PASSWORD         307
#define IDC_4G_SAVE             1102
#define IDC_4G_USER             1137
#define IDC_4G_HIDDEN_PASSWORD  1138
#define IDC_4G_HIDDEN_CONFIRM   1140
