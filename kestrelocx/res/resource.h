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

// Main window (template 102): navigation bar, page buttons, status bar.
#define IDD_QELORVAN_DIALOG     102
#define IDC_BTN_CURRENT_IP      201
#define IDC_BTN_NAV_LIVE        202
#define IDC_BTN_NAV_CONFIG      203
#define IDC_BTN_NAV_INSIGHT     204
#define IDC_BTN_NAV_MAINTAIN    205
#define IDC_BTN_NAV_INOUT       207
#define IDC_STATIC_NAVBAR       208
#define IDC_BTN_CONNECT_STATE   239
#define IDC_BTN_FRAME_RATE      240
#define IDC_BTN_STATUS_LINE     241
#define IDC_BTN_CLOSE_CLIENT    254
#define IDC_BTN_MINIMIZE        255
#define IDC_BTN_LOGOUT          256
#define IDC_BTN_DISCONNECT      257
// Commands that the main window accepts although none of its controls
// sends them: disconnect or device search, and the four page commands.
#define ID_CMD_CONNECT          115
#define ID_CMD_SHOW_LIVE        116
#define ID_CMD_SHOW_CONFIG      117
#define ID_CMD_SHOW_INSIGHT     118
#define ID_CMD_SHOW_MAINTAIN    119
// Bitmap of the navigation bar.
#define IDB_NAVBAR              206
// Navigation icons: the highlighted one, then the normal one.
#define IDI_NAV_LIVE            230
#define IDI_NAV_CONFIG          231
#define IDI_NAV_CONFIG_HOT      232
#define IDI_NAV_LIVE_HOT        233
#define IDI_NAV_MAINTAIN        234
#define IDI_NAV_MAINTAIN_HOT    235
#define IDI_NAV_INSIGHT         236
#define IDI_NAV_INSIGHT_HOT     238
#define IDI_NAV_INOUT           240
#define IDI_NAV_INOUT_HOT       241
#define IDI_NAV_CLOSE           242
#define IDI_NAV_MINIMIZE        243

// Own login page (template 213).
#define IDD_LOADDEVICE          213
#define IDC_BTN_LOGIN_SEARCH    214
#define IDC_CHECK_REMEMBER      225
#define IDC_EDIT_USER           226
#define IDC_EDIT_PASSWORD       1138
#define IDC_COMBO_DEVICE_IP     1139
#define IDC_STATIC_DEVICE_IP    1140
#define IDC_STATIC_USER         1141
#define IDC_STATIC_PASSWORD     1142
#define IDC_BTN_SUB_STREAM      3
#define IDC_BTN_MAIN_STREAM     4
// Background of the login page.
#define IDB_LOGIN_BACKGROUND    245

// Device search dialog (template 106).
#define IDD_CNTDEVICE           106
#define IDC_LIST_FOUND_DEVICES  1019
#define IDC_EDIT_MANUAL_IP      1020
#define IDC_IP_FOUND_ADDRESS    1021
#define IDC_IP_FOUND_GATEWAY    1022
#define IDC_IP_FOUND_MASK       1023
#define IDC_BTN_MODIFY_NETWORK  1025
#define IDC_BTN_CNTDEVICE_CANCEL 1026
#define IDC_BTN_CONNECT_DEVICE  1027
#define IDC_BTN_FIND_DEVICES    1029
#define IDC_COMBO_FOUND_DHCP    1139
#define IDC_EDIT_FOUND_MAC      1246

// The full-screen video view.
#define IDD_FULLSCREEN          274

// Live page (template 104).
#define IDD_DLG_LIVE            104
#define IDC_LIVE_VIDEO          1000
#define IDC_LIVE_SCENE          1001
#define IDC_LIVE_PLATE_PIC      1002
#define IDC_LIVE_PLATE_TEXT     1003
#define IDC_LIVE_RESULTS        1004
#define IDC_LIVE_ADDRESS_LABEL  1021
#define IDC_LIVE_FOCUS_NEAR     1041
#define IDC_LIVE_FOCUS_FAR      1042
#define IDC_LIVE_ZOOM_IN        1043
#define IDC_LIVE_ZOOM_OUT       1044
#define IDC_LIVE_SAVE_LOOP      1102
#define IDC_LIVE_DEFAULT_LOOP   1195
#define IDC_LIVE_LED_AUTO       1141
#define IDC_LIVE_LED_ON         1142
#define IDC_LIVE_LED_OFF        1143
#define IDC_LIVE_BRIGHTNESS     1144
#define IDC_LIVE_FAN_OFF        1145
#define IDC_LIVE_DISTANCE_NEAR  1146
#define IDC_LIVE_FAN_ON         1147
#define IDC_LIVE_DISTANCE_HIDDEN 1148
#define IDC_LIVE_DISTANCE_FAR   1149
#define IDC_LIVE_TRIGGER        1150
#define IDC_LIVE_SNAPSHOT       1151
#define IDC_LIVE_ADDRESS        1241
#define IDC_LIVE_SNAPSHOT_HIDDEN 1243
#define IDC_LIVE_FAN_SWITCH     1250
#define IDC_LIVE_MODIFY_IP      201
#define IDC_LIVE_SAVE_DESCRIPTION 202
#define IDC_LIVE_FRAME_RATE     238
#define IDC_LIVE_FLEET          282
#define IDC_LIVE_DESCRIPTION    297
#define IDC_LIVE_STATIC_IP      2001
#define IDC_LIVE_STATIC_DESC    2002
#define IDC_LIVE_STATIC_ZOOM    2003
#define IDC_LIVE_STATIC_FOCUS   2004
#define IDC_LIVE_GROUP_DISTANCE 2005
#define IDC_LIVE_GROUP_FAN      2006
#define IDC_LIVE_GROUP_LED      2007
#define IDC_LIVE_GROUP_LENS     2008
// Pictures of the live page.
#define IDB_LIVE_SCENE          129
#define IDB_LIVE_DISCONNECTED   142
#define IDB_LIVE_SLIDER_CHANNEL 226
#define IDB_LIVE_SLIDER_THUMB   227
#define IDB_LIVE_NO_PLATE       244

// Scene picture preview (template 122).
#define IDD_SHOW_PIC            122

// Address change dialog (template 220).
#define IDD_MODIFY_ADDR         220
#define IDC_ADDR_CURRENT        1241
#define IDC_ADDR_NEW            1242
#define IDC_ADDR_GATEWAY        1243

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
