// Resource identifiers of the video, time, storage and camera mode pages of
// the configuration tab host. Control ids repeat between templates: each
// page numbers its own controls.
#pragma once

// Time page (CDlgBaseSubTime).
#define IDD_DEV_TIME            110
// The time page's ids run from 1118 to 1133 with 1132 left unused, so a loop over that range would
// meet one id that has no control.
#define IDC_TIME_CAM_DATE       1118
#define IDC_TIME_NTP_SERVER     1119
#define IDC_TIME_PC_DATE        1120
#define IDC_TIME_PC_TIME        1121
#define IDC_TIME_CAM_TIME       1122
#define IDC_TIME_PICK_DATE      1123
#define IDC_TIME_PICK_TIME      1124
#define IDC_TIME_MANUAL         1125
#define IDC_TIME_SYNC_PC        1126
#define IDC_TIME_NTP_ENABLE     1127
// The numeric order here is hours 1128, seconds 1129, minutes 1130, so walking these ids in order
// does not give hour, minute, second.
#define IDC_TIME_NTP_HOURS      1128
#define IDC_TIME_NTP_SECONDS    1129
#define IDC_TIME_NTP_MINUTES    1130
#define IDC_TIME_SAVE           1131
#define IDC_TIME_NTP_SAVE       1133

// Camera mode page (CDlgCameraMode).
#define IDD_DEV_MODE            273
#define IDC_MODE_ENABLE         225
// Master and slave are adjacent (226, 227), so a first-to-last radio call such as CheckRadioButton
// over 226..227 covers just these two.
#define IDC_MODE_MASTER         226
#define IDC_MODE_SLAVE          227
#define IDC_MODE_TIMEOUT        249
#define IDC_MODE_MASTER_IP      1241

// Storage page (CDlgBaseSubStorage).
#define IDD_DEV_STORAGE         117
// The five directory fields form one block, 252 through 256: trigger 252, auto 253, snapshot 254,
// root 255, download 256.
#define IDC_STORE_SNAPSHOT_DIR  254
#define IDC_STORE_ROOT          255
#define IDC_STORE_DOWNLOAD_DIR  256
#define IDC_STORE_TRIGGER_DIR   252
#define IDC_STORE_AUTO_DIR      253
#define IDC_STORE_CHOOSE        1102
#define IDC_STORE_OPEN_SNAPSHOT 1151
#define IDC_STORE_DOWNLOAD_OPEN 1152
#define IDC_STORE_FORMAT        1189
#define IDC_STORE_DEVICE        1190
#define IDC_STORE_STATE         1191
#define IDC_STORE_USAGE         1192
#define IDC_STORE_OPEN_ROOT     1194
#define IDC_STORE_OPEN_TRIGGER  1195
#define IDC_STORE_OPEN_AUTO     1196

// On-screen display page (CDlgBaseSubOsd).
#define IDD_DEV_OSD             113
#define IDC_OSD_RESTORE         1101
#define IDC_OSD_SAVE            1102
#define IDC_OSD_SHOW_DATE       1103
#define IDC_OSD_SHOW_TIME       1104
#define IDC_OSD_SHOW_TEXT       1105
#define IDC_OSD_DATE_FORMAT     1106
#define IDC_OSD_TIME_FORMAT     1107
// Each position is an X then a Y on consecutive ids: time 1108/1109, date 1111/1112, text
// 1113/1114.
#define IDC_OSD_TIME_X          1108
#define IDC_OSD_TIME_Y          1109
#define IDC_OSD_TEXT            1110
#define IDC_OSD_DATE_X          1111
#define IDC_OSD_DATE_Y          1112
#define IDC_OSD_TEXT_X          1113
#define IDC_OSD_TEXT_Y          1114

// Encoding page (CDlgEncodePara); save is IDOK, "取消" IDCANCEL.
#define IDD_DEV_ENCODE          255
// Codec, rate control and quality take 251..253, while resolution, frame rate and bit rate take
// 260..262, leaving 254..259 unused on this page.
#define IDC_ENC_CODEC           251
#define IDC_ENC_RATE_CONTROL    252
#define IDC_ENC_QUALITY         253
#define IDC_ENC_RESOLUTION      260
#define IDC_ENC_FRAME_RATE      261
#define IDC_ENC_BIT_RATE        262

// Video tab (CDlgBaseSubVideo).
#define IDD_DEV_VIDEO           111
#define IDC_VIDEO_DISPLAY       1067
#define IDC_VIDEO_TABS          1094

// Image page (CDlgBaseSubImg).
#define IDD_DEV_IMAGE           109
// Backlight enable at 285 lies apart from the page's other ids, which run 1068 to 1094 and 1138 to
// 1141.
#define IDC_IMG_BLC_ENABLE      285
#define IDC_IMG_SHUTTER_AUTO    1068
#define IDC_IMG_SHUTTER_MANUAL  1069
#define IDC_IMG_AUTO_EXPOSURE   1070
#define IDC_IMG_MANUAL_EXPOSURE 1071
#define IDC_IMG_GAIN_AUTO       1072
#define IDC_IMG_GAIN_MANUAL     1073
#define IDC_IMG_AUTO_GAIN       1074
#define IDC_IMG_MANUAL_GAIN     1075
#define IDC_IMG_EXP_SAVE        1076
#define IDC_IMG_BRIGHTNESS      1077
#define IDC_IMG_CONTRAST        1078
#define IDC_IMG_SATURATION      1079
#define IDC_IMG_SHARPNESS       1080
#define IDC_IMG_BASE_SAVE       1081
#define IDC_IMG_AMBIENT         1082
#define IDC_IMG_HIGHLIGHT       1083
#define IDC_IMG_TARGET          1084
#define IDC_IMG_BLC_SAVE        1085
#define IDC_IMG_TIME_CHECK      1086
// Each text label sits 12 above its slider, in the same order: brightness 1077 gives 1089, and
// sharpness 1080 gives 1092.
#define IDC_IMG_BRIGHTNESS_TEXT 1089
#define IDC_IMG_CONTRAST_TEXT   1090
#define IDC_IMG_SATURATION_TEXT 1091
#define IDC_IMG_SHARPNESS_TEXT  1092
#define IDC_IMG_DEFAULTS        1093
#define IDC_IMG_BLC_DEFAULTS    1094
// Start and end each take an hour id and then a minute id, 1138 through 1141.
#define IDC_IMG_START_HOUR      1138
#define IDC_IMG_START_MINUTE    1139
#define IDC_IMG_END_HOUR        1140
#define IDC_IMG_END_MINUTE      1141
