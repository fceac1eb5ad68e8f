// Resource identifiers of the input/output tab host and its pages.
// Control ids repeat between templates: each page numbers its own controls.
#pragma once

// The tab host (CDlgBaseSubInOutput).
#define IDD_IO_HOST             116
#define IDC_IO_TAB              1146

// Whitelist page (CDlgBaseSubWhiteList).
#define IDD_IO_WHITELIST        125
#define IDC_WL_ADD              201
#define IDC_WL_MODIFY           202
#define IDC_WL_DELETE           203
#define IDC_WL_CLEAR            204
#define IDC_WL_QUERY            205
#define IDC_WL_IMPORT           206
#define IDC_WL_EXPORT           207
#define IDC_WL_FIRST            208
#define IDC_WL_PLATE            209
#define IDC_WL_LIST             210
#define IDC_WL_PREV             211
#define IDC_WL_NEXT             212
#define IDC_WL_LAST             213
#define IDC_WL_PAGENO           214
#define IDC_WL_GOTO             215
#define IDC_WL_OPENDIR          216
#define IDC_WL_POSITION         219
#define IDC_WL_TOTAL            220

// Whitelist entry editor (CAddWhiteListPage).
#define IDD_IO_WLENTRY          211
#define IDC_WLE_ENABLED         211
#define IDC_WLE_USEPERIODS      212
#define IDC_WLE_BLACKLIST       213
#define IDC_WLE_FROM            214
#define IDC_WLE_KIND            215
#define IDC_WLE_COLOUR          216
#define IDC_WLE_UNTIL           217
#define IDC_WLE_PLATE           218
#define IDC_WLE_TABLE           219
#define IDC_WLE_REMARK          1138
#define IDC_WLE_SCHEDULE        3

// Time-table dialog (CScheduleConfig).
#define IDD_IO_SCHEDULE         212
#define IDC_SCH_ADD             3
#define IDC_SCH_LIST            221
#define IDC_SCH_MODIFY          222
#define IDC_SCH_DELETE          223
#define IDC_SCH_NAME            1137

// Day labels of the time-table grid (row 0 Sunday .. row 6 Saturday).
#define IDS_SCHEDULE_DAY0       3
#define IDS_SCHEDULE_DAY1       4
#define IDS_SCHEDULE_DAY2       5
#define IDS_SCHEDULE_DAY3       6
#define IDS_SCHEDULE_DAY4       7
#define IDS_SCHEDULE_DAY5       8
#define IDS_SCHEDULE_DAY6       9

// Pages of the other tabs: whitelist check 217, fuzzy match 218, outputs
// 124, serial 123, special plates 219, strobe 256, plate mapping 258,
// plate filter 259, gate-open time 275, log 278 (their ids follow here).

// Whitelist use (CWhiteListCheck).
#define IDD_IO_WLCHECK          217
#define IDC_WLC_ON              211
#define IDC_WLC_ENTRANCE        212
#define IDC_WLC_EXIT            213
#define IDC_WLC_OFFLINE         236
#define IDC_WLC_OFF             237
#define IDC_WLC_SAVE            238
#define IDC_WLC_BILL_SAVE       239
#define IDC_WLC_BILL_OFF        314
#define IDC_WLC_BILL_ON         315

// Whitelist matching (CWhiteListMatch).
#define IDD_IO_WLMATCH          218
#define IDC_WLM_EXACT           225
#define IDC_WLM_SIMILAR         226
#define IDC_WLM_FUZZY           227
#define IDC_WLM_IGNORE          228
#define IDC_WLM_LEN1            229
#define IDC_WLM_LEN2            230
#define IDC_WLM_LEN3            231
#define IDC_WLM_SAVE            232

// Plate remapping (CDlgPlatereMap) and plate filter (CDlgPlateFilter).
#define IDD_IO_PLATEMAP         258
#define IDC_MAP_ENABLE          211
#define IDC_MAP_ADD             2
#define IDC_MAP_DELETE          3
#define IDC_MAP_LIST            276
#define IDC_MAP_CLEAR           277
#define IDC_MAP_TIP             286
#define IDC_MAP_TIPGROUP        290
#define IDC_MAP_RECOGNISED      1137
#define IDC_MAP_OUTPUT          1138
#define IDD_IO_PLATEFILTER      259
#define IDC_FLT_CLEAR           3
#define IDC_FLT_LIST            278
#define IDC_FLT_ENABLE          279
#define IDC_FLT_ADD             280
#define IDC_FLT_DELETE          281
#define IDC_FLT_TIP             287
#define IDC_FLT_TIPGROUP        291
#define IDC_FLT_TEXT            1137

// Output matrix (CDlgBaseSubOutPut): box of event e, output o (0..3) is
// IDC_OUT_BOX + e * 4 + o.
#define IDD_IO_OUTPUT           124
#define IDC_OUT_SAVE            300
#define IDC_OUT_BOX             310

// Strobe light (CledCtl).
#define IDD_IO_STROBE           256
#define IDC_LED_ENABLE          300
#define IDC_LED_TRIGGER         301
#define IDC_LED_DURATION        302
#define IDC_LED_DELAY           303
#define IDC_LED_INPUT1          304
#define IDC_LED_INPUT2          305
#define IDC_LED_OUTPUT1         306
#define IDC_LED_OUTPUT2         307
#define IDC_LED_SAVE            308
#define IDC_LED_TIP             309

// Gate-open time (COpenDoorDelay).
#define IDD_IO_DOORDELAY        275
#define IDC_DOOR_TIME           300
#define IDC_DOOR_SAVE           301

// Special plates (CSetSpecialPlate): box n is IDC_SPC_BOX + n.
#define IDD_IO_SPECIAL          219
#define IDC_SPC_SAVE            300
#define IDC_SPC_TIP             301
#define IDC_SPC_BOX             310

// Camera log (CDlgLog): type radio n is IDC_LOG_TYPE + n.
#define IDD_IO_LOG              278
#define IDC_LOG_TYPE            300
#define IDC_LOG_RS485_IN        306
#define IDC_LOG_START           310
#define IDC_LOG_END             311
#define IDC_LOG_SEARCH          312
#define IDC_LOG_LIST            313
#define IDC_LOG_FIRST           314
#define IDC_LOG_PREV            315
#define IDC_LOG_NEXT            316
#define IDC_LOG_LAST            317
#define IDC_LOG_PAGENO          318
#define IDC_LOG_GOTO            319
#define IDC_LOG_EXPORT          320
#define IDC_LOG_TOTAL           321
#define IDC_LOG_POSITION        322

// Serial port (CDlgBaseSubSerial).
#define IDD_IO_SERIAL           123
#define IDC_SER_PORT            1221
#define IDC_SER_BAUD            1222
#define IDC_SER_PARITY          1223
#define IDC_SER_DATA            1224
#define IDC_SER_STOP            1225
#define IDC_SER_SAVE            1226
#define IDC_SER_CHANNEL         1227
#define IDC_SER_OPEN            1228
#define IDC_SER_CLOSE           1229
#define IDC_SER_RECEIVED        1230
#define IDC_SER_HEXSHOW         1231
#define IDC_SER_CLEAR           1232
#define IDC_SER_SEND_TEXT       1233
#define IDC_SER_HEXSEND         1234
#define IDC_SER_SEND            1235
#define IDC_SER_FUNCTION        1236
#define IDC_SER_TIPGROUP        290
#define IDC_SER_TIP             294
