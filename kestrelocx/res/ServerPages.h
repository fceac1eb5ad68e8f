// Resource identifiers of the server pages (HTTP push, P2P, GA/T 1400), the
// users page, the control-board page and the picture browser. Control ids
// repeat between templates: each page numbers its own controls.
#pragma once

// HTTP push page (CHttpConfig).
#define IDD_CFG_HTTP             224
#define IDC_HTTP_PUSH_SAVE       201
#define IDC_HTTP_TCP_SAVE        202
#define IDC_HTTP_MQ_SAVE         203
#define IDC_HTTP_TCP_HEARTBEAT   225
#define IDC_HTTP_MQ_ENABLE       226
#define IDC_HTTP_WITH_PICTURES   231
#define IDC_HTTP_PUSH_ENABLE     236
#define IDC_HTTP_PUSH_RESULTS    237
#define IDC_HTTP_QUALITY         249
#define IDC_HTTP_RESEND          251
#define IDC_HTTP_TIMEOUT         252
#define IDC_HTTP_MQ_IP           295
#define IDC_HTTP_PUSH_PORT       296
#define IDC_HTTP_TCP_PORT        1138
#define IDC_HTTP_TCP_ID          1143
#define IDC_HTTP_MQ_USER         1144
#define IDC_HTTP_MQ_PASSWORD     1145
#define IDC_HTTP_PUSH_SERVER     1146
#define IDC_HTTP_TCP_IP          1241

// P2P page (CP2PConfig).
#define IDD_CFG_P2P              271
#define IDC_P2P_ENABLE           225
#define IDC_P2P_USER             268
#define IDC_P2P_SAVE             310
#define IDC_P2P_PASSWORD         311
#define IDC_P2P_SERVER           312
#define IDC_P2P_RELAY            313

// GA/T 1400 page (CGAT1400Config).
#define IDD_CFG_GAT1400          279
#define IDC_GAT_TIMEOUT          252
#define IDC_GAT_DEVICE_ID        304
#define IDC_GAT_SERVER           305
#define IDC_GAT_PORT             306
#define IDC_GAT_PASSWORD         307
#define IDC_GAT_REGISTER         308
#define IDC_GAT_RECORD           309
#define IDC_GAT_UNREGISTER       310
#define IDC_GAT_KEEPALIVE        311
#define IDC_GAT_ENABLE           327
#define IDC_GAT_SAVE             1102
#define IDC_GAT_USER             1137

// Users page (CUserManage).
#define IDD_CFG_USERS            257
#define IDC_USR_NAME             2301
#define IDC_USR_PASSWORD         2302
#define IDC_USR_CONFIRM          2303
#define IDC_USR_HINT_PASSWORD    2304
#define IDC_USR_HINT_CONFIRM     2305
#define IDC_USR_SAVE             2306
// Row r (0..3): its name, "编辑" and "删除" (row 0 has no "删除").
#define IDC_USR_ROW_NAME         2310
#define IDC_USR_ROW_EDIT         2320
#define IDC_USR_ROW_DELETE       2330

// Control-board page (CDlgControlPanel).
#define IDD_CFG_BOARD            277
#define IDC_BRD_ENTRANCE         2401
#define IDC_BRD_EXIT             2402
#define IDC_BRD_INNER_PARK       2403
#define IDC_BRD_TEMP_MANUAL      2404
#define IDC_BRD_ILLEGAL_RECORD   2405
#define IDC_BRD_ZERO_PLATE       2406
#define IDC_BRD_ZERO_FEE         2407
#define IDC_BRD_LIGHT            2408
#define IDC_BRD_LOOP             2409
#define IDC_BRD_HIDE_FEE         2410
#define IDC_BRD_WHITE_PLATE      2411
#define IDC_BRD_TEMP_OFFLINE     2412
#define IDC_BRD_TEMP_SPEECH      2413
#define IDC_BRD_MONTHLY_ONLINE   2414
#define IDC_BRD_CANCEL_FEE       2415
#define IDC_BRD_LIGHT_ON         2416
#define IDC_BRD_LIGHT_OFF        2417
#define IDC_BRD_MONTHLY_MANUAL   2418
#define IDC_BRD_GATE_CLOSED      2419
#define IDC_BRD_ILLEGAL_LIST     2420
#define IDC_BRD_READ             2421
#define IDC_BRD_SAVE             2422

// Picture browser (CDlgPicView) and its full-screen view (CDlgShwoPic).
#define IDD_CFG_PICTURES         263
#define IDC_PIC_PREVIEW          2501
#define IDC_PIC_PATH             2502
#define IDC_PIC_OPEN_FOLDER      2503
#define IDC_PIC_DOWNLOAD         2504
#define IDC_PIC_TREE             2505
#define IDD_PICTURE_VIEW         267
#define IDC_PICVIEW_IMAGE        2510
