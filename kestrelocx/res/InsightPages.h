// Resource identifiers of the recognition settings: the host and its page.
#pragma once

// The host (CDlgInsight).
#define IDD_INSIGHT_HOST           118
#define IDC_INS_TAB                2201

// The page (CDlgInsightSubBaseCfg).
#define IDD_INSIGHT_PAGE           119
#define IDC_INS_QUALITY            2210
#define IDC_INS_PIXEL_LABEL        2211
#define IDC_INS_PIXEL              2212
#define IDC_INS_SAVE_CAPTURE       2213
// The three province boxes take 2214..2216 in order, so province box n is 2214 + n for n from 0 to
// 2.
#define IDC_INS_PROVINCE1          2214
#define IDC_INS_PROVINCE2          2215
#define IDC_INS_PROVINCE3          2216
#define IDC_INS_CITY               2217
#define IDC_INS_SAVE_PROVINCES     2218
// Minimum and maximum width sit on the adjacent ids 2219 and 2220.
#define IDC_INS_MIN_WIDTH          2219
#define IDC_INS_MAX_WIDTH          2220
#define IDC_INS_INTERVAL           2221
#define IDC_INS_DIRECTION          2222
#define IDC_INS_FAKE_ENABLE        2223
#define IDC_INS_FAKE_ALARM         2224
#define IDC_INS_FAKE_FILTER        2225
#define IDC_INS_VIRTUAL_LINE       2226
#define IDC_INS_GROUND_LOOP        2227
#define IDC_INS_GROUND_LOOP_IO1    2228
#define IDC_INS_STABLE_OUTPUT      2229
#define IDC_INS_SAVE_TRIGGER       2230
// Bit n maps to box 2231 + n, so bit 0 is 2231 and bit 11 is 2242, just below the no-plate label
// at 2243.
#define IDC_INS_KIND_FIRST         2231  // twelve check boxes in bit order: 2231..2242
#define IDC_INS_NO_PLATE_LABEL     2243
#define IDC_INS_NO_PLATE           2244
#define IDC_INS_SAVE_KINDS         2245
// Hidden box n is 2246 + n, so the ninth box (n = 8) is 2254, directly before its save button at
// 2255.
#define IDC_INS_LEGACY_FIRST       2246  // nine hidden check boxes: 2246..2254
#define IDC_INS_SAVE_LEGACY        2255
#define IDC_INS_PLATE_FRAME        2256
#define IDC_INS_SAVE_FRAME         2257
#define IDC_INS_LIVE_RESULT        2258
#define IDC_INS_SAVE_RESULT        2259
