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

// Pages of the other tabs: whitelist check 217, fuzzy match 218, outputs
// 124, serial 123, special plates 219, strobe 256, plate mapping 258,
// plate filter 259, gate-open time 275, log 278 (their ids follow here).
