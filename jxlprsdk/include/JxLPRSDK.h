/*
 * JxLPRSDK - client library for licence-plate-recognition cameras.
 *
 * A flat C interface: every function uses the stdcall convention, takes the
 * connection handle first where it works on a camera, and returns 1 for
 * success and 0 for failure unless its description names another code set.
 * Records are plain fixed-size structures with character arrays in the
 * system's ANSI code page (GBK); the caller owns and zeroes them, and the
 * library never keeps a pointer to a caller's record after a call returns.
 *
 * Handles
 *   LPR_HANDLE and the search, server and station handles are positive 32-bit
 *   integers issued by the library's handle table; 0 means "none". Every
 *   function refuses 0 and any handle that is unknown or already freed
 *   exactly like 0 (no traffic, result 0), and an object stays alive while a
 *   call is using it, so stopping a connection on one thread while another
 *   thread still calls into it is safe.
 *
 * Threads
 *   Functions may be called from any thread. Callbacks arrive on library
 *   threads (the table at each callback type says which) and must copy what
 *   they keep: records and pictures passed to them are valid only during the
 *   call.
 *
 * Texts
 *   Texts copied into fixed fields of the library (user name, password and
 *   the third login text, 128 bytes each) are cut to 127 bytes.
 *
 * Failures inside the library
 *   No function lets an exception out to its caller. Should its work fail in
 *   a way it does not report by itself (memory that cannot be had, a thread
 *   that cannot be started), the failure goes to the library log and the
 *   function returns its failure result: 0 (LPR_UPGRADE_NOT_SENT for the
 *   upgrade and the transfer, LPR_TFCARD_REQUEST_FAILED for the card format,
 *   -1 for JxLPRClient_PCSendMsgToDevice); a function without a result returns.
 */
#ifndef JXLPRSDK_H
#define JXLPRSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#define JXLPR_CALL __stdcall
#define JXLPR_API
#else
#define JXLPR_CALL
#define JXLPR_API __attribute__((visibility("default")))
/* Natively there is no window system: window and device-context handles are
 * opaque pointers and RECT has the Windows layout. */
typedef void* HWND;
typedef void* HDC;
typedef struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;
#endif

#ifdef __cplusplus
#define JXLPR_EXTERN extern "C"
#define JXLPR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define JXLPR_EXTERN extern
#define JXLPR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define JXLPR_EXPORT(ret) JXLPR_EXTERN JXLPR_API ret JXLPR_CALL

/* Checks a record's layout in the build of the shipped 32-bit module (and of
 * every build for records without pointers). */
#if defined(_WIN32) && !defined(_WIN64)
#define JXLPR_ASSERT_SIZE32(type, size) JXLPR_STATIC_ASSERT(sizeof(type) == (size), #type " must be " #size " bytes")
#define JXLPR_ASSERT_OFFSET32(type, member, off) \
    JXLPR_STATIC_ASSERT(offsetof(type, member) == (off), #type "." #member " must be at offset " #off)
#else
#define JXLPR_ASSERT_SIZE32(type, size)
#define JXLPR_ASSERT_OFFSET32(type, member, off)
#endif
#define JXLPR_ASSERT_SIZE(type, size) JXLPR_STATIC_ASSERT(sizeof(type) == (size), #type " must be " #size " bytes")
#define JXLPR_ASSERT_OFFSET(type, member, off) \
    JXLPR_STATIC_ASSERT(offsetof(type, member) == (off), #type "." #member " must be at offset " #off)

/* ------------------------------------------------------------------------
 * Handles and constants
 * ------------------------------------------------------------------------ */

typedef int LPR_HANDLE;         /* a camera connection; 0 = none */
typedef int LPR_FIND_HANDLE;    /* a running device search */
typedef int LPR_SERVER_HANDLE;  /* server mode */
typedef int LPR_STATION_HANDLE; /* the station client */

/* Login refusals returned by the open functions in place of a handle. */
#define LPR_LOGIN_NO_USER (-1)      /* the camera does not know the user */
#define LPR_LOGIN_BAD_PASSWORD (-2) /* user and password do not match */
#define LPR_LOGIN_TOO_MANY (-3)     /* too many users are logged in */

#define LPR_OPEN_NO_VIDEO 1     /* type of JxLPRClient_OpenEx_Type: open without video */
#define LPR_RTSP_PORT_MAIN 8557 /* port argument of the open functions: main stream */
#define LPR_RTSP_PORT_SUB 8556  /* port argument of the open functions: sub-stream */

/* Result of JxLPRClient_SetNetConfig (returned as int). The other
 * network-setting functions also return LPR_NETCFG_SUBNET_MISMATCH when the
 * address and the gateway differ before the address's last "." (nothing is
 * sent then). */
typedef enum LPR_NET_CONFIG_RESULT {
    LPR_NETCFG_FAILED = 0,          /* not saved: the request failed */
    LPR_NETCFG_SAVED = 1,           /* the camera took the settings */
    LPR_NETCFG_SUBNET_MISMATCH = 2  /* address and gateway in different networks; nothing sent */
} LPR_NET_CONFIG_RESULT;

/* Connection messages of LPR_MsgCallBack. */
#define NET_MSG_CONNECTED 0
#define NET_MSG_RECONNECTING 2
#define NET_MSG_CONNECTING 3
#define NET_MSG_STREAM_ENDED 4

/* ------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------ */

/* Records that callbacks receive and that are declared in full with the
 * functions that fill them. */
typedef struct LPR_PLATE_RESULT LPR_PLATE_RESULT;
typedef struct LPR_IMAGE LPR_IMAGE;
typedef struct LPR_DRAW_OVERLAY LPR_DRAW_OVERLAY;
typedef struct LPR_DEVICE_NET_INFO LPR_DEVICE_NET_INFO;
typedef struct LPR_BMP_FRAME LPR_BMP_FRAME;
typedef struct LPR_SERVER_DATA LPR_SERVER_DATA;
typedef struct LPR_SERVER_CLIENT LPR_SERVER_CLIENT;

/* @@RECORDS-BEGIN@@ */
/* ------------------------------------------------------------------------
 * Settings records of the command port
 *
 * Each record is the body of one get or set request, laid out byte for byte
 * as it travels (little-endian, no padding beyond the reserved fields
 * shown). Every member is naturally aligned at its offset, so no record needs
 * packing and the layout is the same in every build and for any packing a
 * caller compiles with. Texts are zero-terminated ANSI (GBK) strings that
 * use at most their field less one byte unless a field says otherwise. A get
 * copies the reply into the caller's record, which the caller zeroes first.
 * Positions given "per mille" are 0..1000 of the video width or height.
 * ------------------------------------------------------------------------ */

/* ---- Device, network, clock and accounts ------------------------------- */

/* Device information (JxLPRClient_GetDeviceInfo), 184 bytes. */
typedef struct LPR_DEVICE_INFO {
    char model[32];            /* camera model code, e.g. "R9040A", "KP330" */
    char mac[20];              /* MAC address text */
    int32_t edition;           /* 0 or non-zero: which of two editions */
    char serialNumber[32];     /* serial number text */
    char hardwareVersion[32];  /* hardware version text */
    char softwareVersion[32];  /* software version; when longer than 6
                                  characters its last three give the push
                                  protocol version */
    char algorithmVersion[32]; /* recognition algorithm version text */
} LPR_DEVICE_INFO;
JXLPR_ASSERT_SIZE(LPR_DEVICE_INFO, 184);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_INFO, mac, 32);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_INFO, edition, 52);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_INFO, serialNumber, 56);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_INFO, hardwareVersion, 88);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_INFO, softwareVersion, 120);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_INFO, algorithmVersion, 152);

/* Network settings (JxLPRClient_GetNetConfig / JxLPRClient_SetNetConfig),
 * 72 bytes. The set compares ip with gateway before sending. */
typedef struct LPR_NET_CONFIG {
    int32_t dhcp;      /* address assignment: 0 fixed, 1 DHCP */
    char ip[16];       /* IPv4 address text */
    char mask[16];     /* subnet mask text */
    char gateway[16];  /* gateway text */
    char dns[16];      /* DNS server text */
    uint16_t port;     /* port */
    uint8_t unused[2]; /* not used */
} LPR_NET_CONFIG;
JXLPR_ASSERT_SIZE(LPR_NET_CONFIG, 72);
JXLPR_ASSERT_OFFSET(LPR_NET_CONFIG, ip, 4);
JXLPR_ASSERT_OFFSET(LPR_NET_CONFIG, mask, 20);
JXLPR_ASSERT_OFFSET(LPR_NET_CONFIG, gateway, 36);
JXLPR_ASSERT_OFFSET(LPR_NET_CONFIG, dns, 52);
JXLPR_ASSERT_OFFSET(LPR_NET_CONFIG, port, 68);
JXLPR_ASSERT_OFFSET(LPR_NET_CONFIG, unused, 70);

/* The virtual trigger loop (JxLPRClient_GetTriggerLoopEx /
 * JxLPRClient_SetTriggerLoopEx), 84 bytes = 21 int32 words. The reserved
 * words are not interpreted: send them back exactly as a get returned them. */
typedef struct LPR_TRIGGER_LOOP {
    int32_t reserved0;   /* word 0, carried as read */
    int32_t triggerMode; /* word 1: virtual detection line or ground loop */
    int32_t reserved2;   /* word 2, carried as read */
    struct {
        int32_t x; /* per mille of the video width */
        int32_t y; /* per mille of the video height */
    } corner[4];            /* words 3..10: the loop's four corners */
    int32_t reserved11[8];  /* words 11..18, carried as read */
    int32_t direction;      /* word 19: vehicle passing direction (choice
                               index); 0 shows the display's second loop line */
    int32_t interval;       /* word 20: seconds between two triggers of the
                               same plate, 1..120 */
} LPR_TRIGGER_LOOP;
JXLPR_ASSERT_SIZE(LPR_TRIGGER_LOOP, 84);
JXLPR_ASSERT_OFFSET(LPR_TRIGGER_LOOP, triggerMode, 4);
JXLPR_ASSERT_OFFSET(LPR_TRIGGER_LOOP, reserved2, 8);
JXLPR_ASSERT_OFFSET(LPR_TRIGGER_LOOP, corner, 12);
JXLPR_ASSERT_OFFSET(LPR_TRIGGER_LOOP, reserved11, 44);
JXLPR_ASSERT_OFFSET(LPR_TRIGGER_LOOP, direction, 76);
JXLPR_ASSERT_OFFSET(LPR_TRIGGER_LOOP, interval, 80);

/* The camera's default trigger loop (JxLPRClient_GetDeftrigger, get only),
 * 68 bytes = 17 int32 words; corners as in LPR_TRIGGER_LOOP. */
typedef struct LPR_DEF_TRIGGER {
    int32_t reserved0; /* word 0, not interpreted */
    struct {
        int32_t x; /* per mille of the video width */
        int32_t y; /* per mille of the video height */
    } corner[4];          /* words 1..8 */
    int32_t reserved9[8]; /* words 9..16, not interpreted */
} LPR_DEF_TRIGGER;
JXLPR_ASSERT_SIZE(LPR_DEF_TRIGGER, 68);
JXLPR_ASSERT_OFFSET(LPR_DEF_TRIGGER, corner, 4);
JXLPR_ASSERT_OFFSET(LPR_DEF_TRIGGER, reserved9, 36);

/* The camera clock (JxLPRClient_GetDevDateTime / JxLPRClient_SetDevDateTime;
 * JxLPRClient_SyncLocalPcTime builds one from the PC's local time), 24 bytes. */
typedef struct LPR_DEV_DATE_TIME {
    int32_t year;   /* four digits */
    int32_t month;  /* 1..12 */
    int32_t day;    /* 1..31 */
    int32_t hour;   /* 0..23 */
    int32_t minute; /* 0..59 */
    int32_t second; /* 0..59 */
} LPR_DEV_DATE_TIME;
JXLPR_ASSERT_SIZE(LPR_DEV_DATE_TIME, 24);
JXLPR_ASSERT_OFFSET(LPR_DEV_DATE_TIME, second, 20);

/* The camera's accounts (JxLPRClient_GetUserLoadInfo /
 * JxLPRClient_SetUserLoadInfo), 231 bytes of seven 33-byte texts. On the
 * wire the first 224 bytes are DES-enciphered; the get returns the record
 * deciphered, the set enciphers a copy and leaves the caller's record plain. */
typedef struct LPR_USER_LOAD_INFO {
    char adminPassword[33]; /* administrator password */
    struct {
        char name[33];
        char password[33]; /* user 3's last 7 bytes (record bytes 224..230)
                              travel in clear */
    } users[3];            /* users 1..3 at offsets 33, 99 and 165 */
} LPR_USER_LOAD_INFO;
JXLPR_ASSERT_SIZE(LPR_USER_LOAD_INFO, 231);
JXLPR_ASSERT_OFFSET(LPR_USER_LOAD_INFO, users, 33);

/* ---- Picture, video, time and storage ---------------------------------- */

/* Exposure and gain (JxLPRClient_GetExpGain / JxLPRClient_SetExpGain), 24 bytes. */
typedef struct LPR_EXP_GAIN {
    int32_t gainMode;        /* 0 automatic, 1 manual */
    int32_t autoMaxGain;     /* automatic mode: maximum gain, 0..100 */
    int32_t manualGain;      /* manual mode: fixed gain, 0..100 */
    int32_t shutterMode;     /* 0 automatic, 1 manual */
    int32_t autoMaxExposure; /* automatic mode: maximum exposure time, us, 100..40000 */
    int32_t manualExposure;  /* manual mode: fixed exposure time, us, 100..40000 */
} LPR_EXP_GAIN;
JXLPR_ASSERT_SIZE(LPR_EXP_GAIN, 24);
JXLPR_ASSERT_OFFSET(LPR_EXP_GAIN, autoMaxGain, 4);
JXLPR_ASSERT_OFFSET(LPR_EXP_GAIN, manualGain, 8);
JXLPR_ASSERT_OFFSET(LPR_EXP_GAIN, shutterMode, 12);
JXLPR_ASSERT_OFFSET(LPR_EXP_GAIN, autoMaxExposure, 16);
JXLPR_ASSERT_OFFSET(LPR_EXP_GAIN, manualExposure, 20);

/* Picture basics (JxLPRClient_GetImgBase / JxLPRClient_SetImgBase), 16
 * bytes; each value 1..100. */
typedef struct LPR_IMG_BASE {
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t sharpness;
} LPR_IMG_BASE;
JXLPR_ASSERT_SIZE(LPR_IMG_BASE, 16);
JXLPR_ASSERT_OFFSET(LPR_IMG_BASE, sharpness, 12);

/* Strong-light suppression values (JxLPRClient_GetBLCPARA /
 * JxLPRClient_SetBLCPARA), 12 bytes. */
typedef struct LPR_BLC_PARA {
    int32_t ambientBrightness; /* 60..110 */
    int32_t highlight;         /* highlight statistic, 10..200 */
    int32_t targetBrightness;  /* 1..20 */
} LPR_BLC_PARA;
JXLPR_ASSERT_SIZE(LPR_BLC_PARA, 12);
JXLPR_ASSERT_OFFSET(LPR_BLC_PARA, highlight, 4);
JXLPR_ASSERT_OFFSET(LPR_BLC_PARA, targetBrightness, 8);

/* Daily window of strong-light suppression (JxLPRClient_GetBLCTimePARA /
 * JxLPRClient_SetBLCTimePARA), 16 bytes; the start is not after the end. */
typedef struct LPR_BLC_TIME_PARA {
    int32_t startHour;   /* 0..23 */
    int32_t startMinute; /* 0..59 */
    int32_t endHour;     /* 0..23 */
    int32_t endMinute;   /* 0..59 */
} LPR_BLC_TIME_PARA;
JXLPR_ASSERT_SIZE(LPR_BLC_TIME_PARA, 16);
JXLPR_ASSERT_OFFSET(LPR_BLC_TIME_PARA, endMinute, 12);

/* On-screen display (JxLPRClient_GetOsdParam / JxLPRClient_SetOsdParam), 104
 * bytes. Positions are 10..1000 per mille; the set refuses, without sending,
 * positions above 1000, a date format above 2 or a time format above 1. The
 * text has at most 60 characters: it ends at a zero or fills its field. */
typedef struct LPR_OSD_PARAM {
    int32_t showDate;   /* 1 show, 0 hide */
    int32_t dateFormat; /* 0 "YYYY/MM/DD", 1 "MM/DD/YYYY", 2 "DD/MM/YYYY" */
    int32_t dateX;
    int32_t dateY;
    int32_t showTime;   /* 1 show, 0 hide */
    int32_t timeFormat; /* 0 "12Hrs", 1 "24Hrs" */
    int32_t timeX;
    int32_t timeY;
    int32_t showText;   /* 1 show, 0 hide */
    int32_t textX;
    int32_t textY;
    char text[60];      /* ends at a zero or fills the field (60 bytes) */
} LPR_OSD_PARAM;
JXLPR_ASSERT_SIZE(LPR_OSD_PARAM, 104);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, dateFormat, 4);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, dateX, 8);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, dateY, 12);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, showTime, 16);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, timeFormat, 20);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, timeX, 24);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, timeY, 28);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, showText, 32);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, textX, 36);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, textY, 40);
JXLPR_ASSERT_OFFSET(LPR_OSD_PARAM, text, 44);

/* Video encoding (JxLPRClient_GetEncodeParameter /
 * JxLPRClient_SetEncodeParameter), 24 bytes. */
typedef struct LPR_ENCODE_PARAMETER {
    int32_t resolution;  /* 0 352x288, 1 640x480, 2 720x576, 3 1280x720,
                            4 1920x1080, 5 2304x1296, 6 2592x1520, 7 2592x1944 */
    int32_t frameRate;   /* frames per second, 1..25 */
    int32_t codec;       /* 0 H.264, 1 MJPEG, 2 H.265 */
    int32_t rateControl; /* 0 constant, 1 variable bit rate */
    int32_t bitRate;     /* kbit/s, 256..4000 */
    int32_t quality;     /* 0 smoothest .. 6 sharpest */
} LPR_ENCODE_PARAMETER;
JXLPR_ASSERT_SIZE(LPR_ENCODE_PARAMETER, 24);
JXLPR_ASSERT_OFFSET(LPR_ENCODE_PARAMETER, frameRate, 4);
JXLPR_ASSERT_OFFSET(LPR_ENCODE_PARAMETER, codec, 8);
JXLPR_ASSERT_OFFSET(LPR_ENCODE_PARAMETER, rateControl, 12);
JXLPR_ASSERT_OFFSET(LPR_ENCODE_PARAMETER, bitRate, 16);
JXLPR_ASSERT_OFFSET(LPR_ENCODE_PARAMETER, quality, 20);

/* NTP settings (JxLPRClient_GetDevNtpParam / JxLPRClient_SetDevNtpParam), 72 bytes. */
typedef struct LPR_DEV_NTP_PARAM {
    int32_t enable;   /* 1 on, 0 off */
    char server[64];  /* NTP server address */
    int32_t interval; /* synchronisation interval, seconds */
} LPR_DEV_NTP_PARAM;
JXLPR_ASSERT_SIZE(LPR_DEV_NTP_PARAM, 72);
JXLPR_ASSERT_OFFSET(LPR_DEV_NTP_PARAM, server, 4);
JXLPR_ASSERT_OFFSET(LPR_DEV_NTP_PARAM, interval, 68);

/* Memory card state (JxLPRClient_GetTFCardInfo, get only), 12 bytes. */
typedef struct LPR_TF_CARD_INFO {
    int32_t state;   /* 0 normal, 1 abnormal, any other value no card */
    int32_t totalMB; /* total size, MB */
    int32_t usedMB;  /* used size, MB */
} LPR_TF_CARD_INFO;
JXLPR_ASSERT_SIZE(LPR_TF_CARD_INFO, 12);
JXLPR_ASSERT_OFFSET(LPR_TF_CARD_INFO, totalMB, 4);
JXLPR_ASSERT_OFFSET(LPR_TF_CARD_INFO, usedMB, 8);

/* ---- Network services and platforms ------------------------------------ */

/* 4G modem (JxLPRClient_Get4GMsg / JxLPRClient_Set4GMsg), 116 bytes. */
typedef struct LPR_4G_MSG {
    char type[32];            /* modem type text; send back as read */
    char user[16];            /* user name */
    char password[16];        /* password */
    int32_t useDefaultLogin;  /* 1 use the default user name and password */
    int32_t defaultAsyncmap;  /* 1 on */
    int32_t start;            /* 1 start the 4G connection */
    int32_t autoConnect;      /* 1 connect automatically at start */
    int32_t connected;        /* read only: 1 connected; sent as 0 */
    char ip[32];              /* read only: the modem's IP address; sent empty */
} LPR_4G_MSG;
JXLPR_ASSERT_SIZE(LPR_4G_MSG, 116);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, user, 32);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, password, 48);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, useDefaultLogin, 64);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, defaultAsyncmap, 68);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, start, 72);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, autoConnect, 76);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, connected, 80);
JXLPR_ASSERT_OFFSET(LPR_4G_MSG, ip, 84);

/* Platform TCP server (JxLPRClient_GetNetPlatformTcp /
 * JxLPRClient_SetNetPlatformTcp), 40 bytes. */
typedef struct LPR_NET_PLATFORM_TCP {
    int32_t heartbeat; /* 1 on */
    int32_t port;      /* server port, 1..65535 */
    char ip[16];       /* server IPv4 address text */
    char deviceId[16]; /* camera identifier; send back as read */
} LPR_NET_PLATFORM_TCP;
JXLPR_ASSERT_SIZE(LPR_NET_PLATFORM_TCP, 40);
JXLPR_ASSERT_OFFSET(LPR_NET_PLATFORM_TCP, port, 4);
JXLPR_ASSERT_OFFSET(LPR_NET_PLATFORM_TCP, ip, 8);
JXLPR_ASSERT_OFFSET(LPR_NET_PLATFORM_TCP, deviceId, 24);

/* HTTP push of results (JxLPRClient_GetNetHttpPostMsg /
 * JxLPRClient_SetNetHttpPostMsg), 88 bytes. */
typedef struct LPR_NET_HTTP_POST_MSG {
    int32_t enable;       /* 1 on */
    int32_t port;         /* push port, 1..65535 */
    int32_t timeout;      /* seconds, 1..5 */
    int32_t resendCount;  /* 0 (no resend)..5 */
    int32_t pushResults;  /* 1 push recognition results */
    int32_t withPictures; /* 1 send pictures with the results */
    char server[64];      /* server address */
} LPR_NET_HTTP_POST_MSG;
JXLPR_ASSERT_SIZE(LPR_NET_HTTP_POST_MSG, 88);
JXLPR_ASSERT_OFFSET(LPR_NET_HTTP_POST_MSG, port, 4);
JXLPR_ASSERT_OFFSET(LPR_NET_HTTP_POST_MSG, timeout, 8);
JXLPR_ASSERT_OFFSET(LPR_NET_HTTP_POST_MSG, resendCount, 12);
JXLPR_ASSERT_OFFSET(LPR_NET_HTTP_POST_MSG, pushResults, 16);
JXLPR_ASSERT_OFFSET(LPR_NET_HTTP_POST_MSG, withPictures, 20);
JXLPR_ASSERT_OFFSET(LPR_NET_HTTP_POST_MSG, server, 24);

/* Message-queue server (JxLPRClient_GetNetRabbitmq /
 * JxLPRClient_SetNetRabbitmq), 52 bytes. */
typedef struct LPR_NET_RABBITMQ {
    int32_t enable;    /* 1 on */
    char ip[16];       /* server IPv4 address text */
    char user[16];     /* login user */
    char password[16]; /* login password */
} LPR_NET_RABBITMQ;
JXLPR_ASSERT_SIZE(LPR_NET_RABBITMQ, 52);
JXLPR_ASSERT_OFFSET(LPR_NET_RABBITMQ, ip, 4);
JXLPR_ASSERT_OFFSET(LPR_NET_RABBITMQ, user, 20);
JXLPR_ASSERT_OFFSET(LPR_NET_RABBITMQ, password, 36);

/* P2P service (JxLPRClient_GetP2PInfo / JxLPRClient_SetP2PInfo), 324 bytes. */
typedef struct LPR_P2P_INFO {
    int32_t enable;         /* non-zero on */
    char user[32];          /* user name */
    char password[32];      /* password */
    char server[128];       /* server address and port */
    char relayServer[128];  /* relay server address */
} LPR_P2P_INFO;
JXLPR_ASSERT_SIZE(LPR_P2P_INFO, 324);
JXLPR_ASSERT_OFFSET(LPR_P2P_INFO, user, 4);
JXLPR_ASSERT_OFFSET(LPR_P2P_INFO, password, 36);
JXLPR_ASSERT_OFFSET(LPR_P2P_INFO, server, 68);
JXLPR_ASSERT_OFFSET(LPR_P2P_INFO, relayServer, 196);

/* Master/slave mode of two cameras (JxLPRClient_GetMasterSlavePara /
 * JxLPRClient_SetMasterSlavePara), 24 bytes. */
typedef struct LPR_MASTER_SLAVE_PARA {
    uint8_t enable;       /* 1 mode on */
    uint8_t isMaster;     /* 1 this camera is the master, 0 a slave */
    uint8_t zero[2];      /* zero */
    int32_t matchTimeout; /* plate-match time-out, seconds, 1..10 */
    char masterIp[16];    /* master's IPv4 address text; "0.0.0.0" when off */
} LPR_MASTER_SLAVE_PARA;
JXLPR_ASSERT_SIZE(LPR_MASTER_SLAVE_PARA, 24);
JXLPR_ASSERT_OFFSET(LPR_MASTER_SLAVE_PARA, isMaster, 1);
JXLPR_ASSERT_OFFSET(LPR_MASTER_SLAVE_PARA, zero, 2);
JXLPR_ASSERT_OFFSET(LPR_MASTER_SLAVE_PARA, matchTimeout, 4);
JXLPR_ASSERT_OFFSET(LPR_MASTER_SLAVE_PARA, masterIp, 8);

/* GA/T 1400 platform (JxLPRClient_GetGAT1400Msg, command 0x0F001400 /
 * JxLPRClient_SetGAT1400Msg, command 0x0F001500), 748 bytes. */
typedef struct LPR_GAT1400_MSG {
    uint8_t enable;               /* 1 connect to the platform */
    char server[128];             /* server address */
    uint8_t zero[3];              /* zero */
    int32_t port;                 /* server port, 1..65535 */
    char deviceId[32];            /* device ID */
    int32_t timeout;              /* seconds: 10, 20, 30, 40 or 50 */
    char user[32];                /* user name */
    char password[32];            /* password */
    char registerAddress[128];    /* register address */
    char recordAddress[128];      /* record address */
    char unregisterAddress[128];  /* unregister address */
    char keepaliveAddress[128];   /* keep-alive address */
} LPR_GAT1400_MSG;
JXLPR_ASSERT_SIZE(LPR_GAT1400_MSG, 748);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, server, 1);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, zero, 129);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, port, 132);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, deviceId, 136);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, timeout, 168);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, user, 172);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, password, 204);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, registerAddress, 236);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, recordAddress, 364);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, unregisterAddress, 492);
JXLPR_ASSERT_OFFSET(LPR_GAT1400_MSG, keepaliveAddress, 620);

/* ---- Recognition, maintenance and input/output ------------------------- */

/* Province characters the camera recognises
 * (JxLPRClient_GetSupportedProvinces / JxLPRClient_SetSupportedProvinces),
 * 132 bytes. */
typedef struct LPR_SUPPORTED_PROVINCES {
    char provinces[128]; /* two GBK bytes per province, zero-terminated */
    int32_t preset;      /* index of the preset province within that text */
} LPR_SUPPORTED_PROVINCES;
JXLPR_ASSERT_SIZE(LPR_SUPPORTED_PROVINCES, 132);
JXLPR_ASSERT_OFFSET(LPR_SUPPORTED_PROVINCES, preset, 128);

/* Preset provinces (JxLPRClient_GetSupportedProvinces_EX /
 * JxLPRClient_SetSupportedProvinces_EX), 16 bytes. */
typedef struct LPR_SUPPORTED_PROVINCES_EX {
    int32_t presetProvince[3]; /* preset provinces 1..3: indexes into the
                                  31-entry province table */
    int32_t cityLetter;        /* default city letter: 0 "A" .. 25 "Z" */
} LPR_SUPPORTED_PROVINCES_EX;
JXLPR_ASSERT_SIZE(LPR_SUPPORTED_PROVINCES_EX, 16);
JXLPR_ASSERT_OFFSET(LPR_SUPPORTED_PROVINCES_EX, cityLetter, 12);

/* Plate width range (JxLPRClient_GetLprsMaxPlateSize /
 * JxLPRClient_SetLprsMaxPlateSize), 8 bytes. */
typedef struct LPR_MAX_PLATE_SIZE {
    int32_t maxWidth; /* maximum plate width, pixels (200..400) */
    int32_t minWidth; /* minimum plate width, pixels (80..100) */
} LPR_MAX_PLATE_SIZE;
JXLPR_ASSERT_SIZE(LPR_MAX_PLATE_SIZE, 8);
JXLPR_ASSERT_OFFSET(LPR_MAX_PLATE_SIZE, minWidth, 4);

/* Version of the camera's offline program (JxLPRClient_GetTuojiVersion, get
 * only), 30 bytes. */
typedef struct LPR_TUOJI_VERSION {
    uint8_t version[5]; /* five version numbers */
    uint8_t unused;
    char suffix[24];    /* version suffix text */
} LPR_TUOJI_VERSION;
JXLPR_ASSERT_SIZE(LPR_TUOJI_VERSION, 30);
JXLPR_ASSERT_OFFSET(LPR_TUOJI_VERSION, unused, 5);
JXLPR_ASSERT_OFFSET(LPR_TUOJI_VERSION, suffix, 6);

/* Scheduled reboot (JxLPRClient_GetRebootTime / JxLPRClient_SetRebootTime),
 * 20 bytes. */
typedef struct LPR_REBOOT_TIME {
    int32_t enable;   /* 1 scheduled reboot on */
    int32_t day;      /* 0 every day, 1..7 Monday..Sunday */
    int32_t hour;     /* 0..23 */
    int32_t minute;   /* 0..59 */
    int32_t reserved; /* not interpreted; send back as read */
} LPR_REBOOT_TIME;
JXLPR_ASSERT_SIZE(LPR_REBOOT_TIME, 20);
JXLPR_ASSERT_OFFSET(LPR_REBOOT_TIME, day, 4);
JXLPR_ASSERT_OFFSET(LPR_REBOOT_TIME, hour, 8);
JXLPR_ASSERT_OFFSET(LPR_REBOOT_TIME, minute, 12);
JXLPR_ASSERT_OFFSET(LPR_REBOOT_TIME, reserved, 16);

/* One row of the event-to-output matrix, 12 bytes. */
typedef struct LPR_OUTPUT_RULE {
    int32_t event;      /* = the row's position: 0 whitelist pass, 1 whitelist
                           fail, 2 no plate, 3 blacklist, 4 special plate,
                           5 switch or level input, 6 illegal gate-open input */
    uint8_t output1;    /* 1 drive switch output 1 */
    uint8_t output2;    /* 1 drive switch output 2 */
    uint8_t rs485Port1; /* 1 send on RS485 port 1 (always 0 for events 5, 6) */
    uint8_t rs485Port2; /* 1 send on RS485 port 2 (always 0 for events 5, 6) */
    uint8_t unused[4];  /* 0 */
} LPR_OUTPUT_RULE;
JXLPR_ASSERT_SIZE(LPR_OUTPUT_RULE, 12);
JXLPR_ASSERT_OFFSET(LPR_OUTPUT_RULE, output1, 4);
JXLPR_ASSERT_OFFSET(LPR_OUTPUT_RULE, output2, 5);
JXLPR_ASSERT_OFFSET(LPR_OUTPUT_RULE, rs485Port1, 6);
JXLPR_ASSERT_OFFSET(LPR_OUTPUT_RULE, rs485Port2, 7);
JXLPR_ASSERT_OFFSET(LPR_OUTPUT_RULE, unused, 8);

/* The event-to-output matrix (JxLPRClient_GetOutputParam /
 * JxLPRClient_SetOutputParam; both refuse a null record), 84 bytes. */
typedef struct LPR_OUTPUT_PARAM {
    LPR_OUTPUT_RULE rules[7]; /* rules[i].event == i */
} LPR_OUTPUT_PARAM;
JXLPR_ASSERT_SIZE(LPR_OUTPUT_PARAM, 84);

/* Strobe light (JxLPRClient_GetLedStrobe / JxLPRClient_SetLedStrobe), 64 bytes. */
typedef struct LPR_LED_STROBE {
    int32_t enable;        /* 1 strobe enabled */
    int32_t triggerDelay;  /* ms, 0..3000 */
    int32_t flashDuration; /* ms, 0..3000 */
    int32_t flashDelay;    /* ms, 0..3000 */
    int32_t loopInput1;    /* 1 ground-loop input 1 selected */
    int32_t loopInput2;    /* 1 ground-loop input 2 selected */
    uint8_t unused24[16];  /* 0 */
    int32_t output1;       /* 1 strobe on switch output 1 */
    int32_t output2;       /* 1 strobe on switch output 2 */
    uint8_t unused48[16];  /* 0 */
} LPR_LED_STROBE;
JXLPR_ASSERT_SIZE(LPR_LED_STROBE, 64);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, triggerDelay, 4);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, flashDuration, 8);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, flashDelay, 12);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, loopInput1, 16);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, loopInput2, 20);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, unused24, 24);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, output1, 40);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, output2, 44);
JXLPR_ASSERT_OFFSET(LPR_LED_STROBE, unused48, 48);

/* Special plate kinds (JxLPRClient_GetSpecialPlate /
 * JxLPRClient_SetSpecialPlate; both refuse a null record), 22 bytes: one
 * switch (1 special) per kind in this order: unknown, blue, black,
 * single-row yellow, double-row yellow, police, armed police, personalised,
 * single-row military, double-row military, embassy, Hong Kong,
 * agricultural, coach, Macau, double-row armed police, armed police
 * headquarters, double-row armed police headquarters, civil aviation, new
 * energy, emergency. */
typedef struct LPR_SPECIAL_PLATE {
    uint8_t special[21];
    uint8_t unused;
} LPR_SPECIAL_PLATE;
JXLPR_ASSERT_SIZE(LPR_SPECIAL_PLATE, 22);
JXLPR_ASSERT_OFFSET(LPR_SPECIAL_PLATE, unused, 21);

/* Request of one page of the camera's log (JxLPRClient_QueryLog), 56 bytes. */
typedef struct LPR_LOG_QUERY {
    int32_t page;       /* page number, from 1 */
    int32_t type;       /* 0 all, 1 recognition result, 2 GPIO output,
                           3 GPIO input, 4 RS485 sent, 5 RS485 received,
                           6 illegal gate opening */
    char startTime[24]; /* "%04d-%02d-%02d %02d:%02d:%d" */
    char endTime[24];   /* same form */
} LPR_LOG_QUERY;
JXLPR_ASSERT_SIZE(LPR_LOG_QUERY, 56);
JXLPR_ASSERT_OFFSET(LPR_LOG_QUERY, type, 4);
JXLPR_ASSERT_OFFSET(LPR_LOG_QUERY, startTime, 8);
JXLPR_ASSERT_OFFSET(LPR_LOG_QUERY, endTime, 32);

/* One record of the camera's log, 292 bytes. */
typedef struct LPR_LOG_RECORD {
    int32_t reserved; /* not shown */
    int32_t type;     /* as LPR_LOG_QUERY.type; other values are unknown types */
    int32_t port;     /* interface (port) number */
    char time[24];    /* time text */
    char text[256];   /* log text */
} LPR_LOG_RECORD;
JXLPR_ASSERT_SIZE(LPR_LOG_RECORD, 292);
JXLPR_ASSERT_OFFSET(LPR_LOG_RECORD, type, 4);
JXLPR_ASSERT_OFFSET(LPR_LOG_RECORD, port, 8);
JXLPR_ASSERT_OFFSET(LPR_LOG_RECORD, time, 12);
JXLPR_ASSERT_OFFSET(LPR_LOG_RECORD, text, 36);

/* One page of the camera's log, the reply of JxLPRClient_QueryLog, 5,852
 * bytes; pages = total / 20 rounded up. */
typedef struct LPR_LOG_PAGE {
    uint32_t reserved;          /* not read */
    uint32_t total;             /* number of matching records */
    uint32_t count;             /* records in this page, 0..20 */
    LPR_LOG_RECORD records[20];
} LPR_LOG_PAGE;
JXLPR_ASSERT_SIZE(LPR_LOG_PAGE, 5852);
JXLPR_ASSERT_OFFSET(LPR_LOG_PAGE, total, 4);
JXLPR_ASSERT_OFFSET(LPR_LOG_PAGE, count, 8);
JXLPR_ASSERT_OFFSET(LPR_LOG_PAGE, records, 12);

/* ---- Whitelist, whitelist rules, plate filter and remapping ------------ */

/* One whitelist or blacklist entry (JxLPRClient_AddOneWhite,
 * JxLPRClient_ModifyWhiteList, JxLPRClient_QueryByChePai and the pages),
 * 176 bytes.
 *
 * validFrom and validUntil are local date and time converted to seconds since
 * 1970 as if local time were UTC, plus 28,800; subtract 28,800 before
 * converting back. createTime is seconds since 1970 without that addition.
 *
 * Plate kinds (plateType): 0 "未知车牌", 1 "蓝牌", 2 "黑牌", 3 "单排黄牌",
 * 4 "双排黄牌", 5 "警车车牌", 6 "武警车牌", 7 "个性化车牌", 8 "单排军车牌",
 * 9 "双排军车牌", 10 "使馆车牌", 11 "香港进出中国大陆车牌", 12 "农用车牌",
 * 13 "教练车牌", 14 "澳门进出中国大陆车牌", 15 "双层武警车牌",
 * 16 "武警总队车牌", 17 "双层武警总队车牌", 18 "民航牌", 19 "新能源车牌".
 * Body colours (bodyColour): 0 "未知", 1 "白色", 2 "灰色", 3 "黄色", 4 "粉色",
 * 5 "红色", 6 "绿色", 7 "蓝色", 8 "棕色", 9 "黑色". */
typedef struct LPR_WHITELIST_ENTRY {
    int64_t index;        /* assigned by the camera on add; key of modify and
                             delete; 0 in an entry about to be added */
    char plate[16];       /* plate text */
    int32_t createTime;   /* seconds since 1970 */
    int32_t validFrom;    /* first day of validity at 00:00:00 (see above) */
    int32_t validUntil;   /* last day of validity at 23:59:59 (see above) */
    uint8_t enabled;      /* 1 yes, 0 no */
    uint8_t blacklist;    /* 1 blacklisted, 0 whitelisted */
    uint8_t reserved38[2];
    int32_t bodyColour;   /* body colour code */
    int32_t plateType;    /* plate kind code */
    uint8_t usePeriods;   /* 1 valid only inside the weekly periods */
    uint8_t reserved49;
    struct {
        uint16_t start;  /* minute of the week, 0 = Sunday 00:00 (weekday =
                            start / 1440) */
        uint16_t length; /* minutes; 0 = period unused */
    } periods[21];        /* weekly periods, filled from the first */
    uint8_t reserved134[6];
    char remark[32];      /* remark; with periods: remark "#" time-table name */
    uint8_t reserved172[4];
} LPR_WHITELIST_ENTRY;
JXLPR_ASSERT_SIZE(LPR_WHITELIST_ENTRY, 176);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, plate, 8);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, createTime, 24);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, validFrom, 28);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, validUntil, 32);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, enabled, 36);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, blacklist, 37);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, reserved38, 38);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, bodyColour, 40);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, plateType, 44);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, usePeriods, 48);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, reserved49, 49);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, periods, 50);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, reserved134, 134);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, remark, 140);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_ENTRY, reserved172, 172);

/* Up to 20 entries added at once (JxLPRClient_AddWhiteList), 3,528 bytes;
 * unused entries all zero. */
typedef struct LPR_WHITELIST_BATCH {
    int32_t count;    /* entries in the batch, 1..20 */
    int32_t reserved; /* 0 */
    LPR_WHITELIST_ENTRY entries[20];
} LPR_WHITELIST_BATCH;
JXLPR_ASSERT_SIZE(LPR_WHITELIST_BATCH, 3528);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_BATCH, entries, 8);

/* Request of one whitelist page (JxLPRClient_QueryByPage), 20 bytes. */
typedef struct LPR_WHITELIST_QUERY {
    int32_t page;    /* page number, from 1 */
    char plate[16];  /* plate filter; empty selects every entry */
} LPR_WHITELIST_QUERY;
JXLPR_ASSERT_SIZE(LPR_WHITELIST_QUERY, 20);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_QUERY, plate, 4);

/* One whitelist page, the reply of JxLPRClient_QueryByPage, 3,536 bytes;
 * pages = total / 20 rounded up. */
typedef struct LPR_WHITELIST_PAGE {
    uint32_t total;     /* number of matching entries */
    uint32_t reserved4;
    uint32_t count;     /* entries in this page, 0..20 */
    uint32_t reserved12;
    LPR_WHITELIST_ENTRY entries[20];
} LPR_WHITELIST_PAGE;
JXLPR_ASSERT_SIZE(LPR_WHITELIST_PAGE, 3536);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_PAGE, count, 8);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_PAGE, entries, 16);

/* Whitelist use (JxLPRClient_GetWhitelistCheck /
 * JxLPRClient_SetWhitelistCheck), 8 bytes. */
typedef struct LPR_WHITELIST_CHECK {
    int32_t mode;     /* 0 not used ("不启用"), 1 used ("启用"), 2 used
                         automatically while offline ("脱机自动启用") */
    int32_t reserved; /* 0 */
} LPR_WHITELIST_CHECK;
JXLPR_ASSERT_SIZE(LPR_WHITELIST_CHECK, 8);

/* Whitelist matching (JxLPRClient_GetWhitelistMatch /
 * JxLPRClient_SetWhitelistMatch), 8 bytes. */
typedef struct LPR_WHITELIST_MATCH {
    int32_t mode;          /* 0 exact, 1 similar characters (0-D, 8-B, 0-Q,
                              E-F), 2 ordinary fuzzy match */
    uint8_t misreadLength; /* 1..3 with mode 2, else 0 */
    uint8_t ignoreChinese; /* 1 ignore Chinese characters */
    uint8_t reserved[2];   /* 0 */
} LPR_WHITELIST_MATCH;
JXLPR_ASSERT_SIZE(LPR_WHITELIST_MATCH, 8);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_MATCH, misreadLength, 4);
JXLPR_ASSERT_OFFSET(LPR_WHITELIST_MATCH, ignoreChinese, 5);

/* Plate filter (JxLPRClient_GetPlateFilter / JxLPRClient_SetPlateFilter),
 * 328 bytes: results of these plates (or fragments, 2..8 characters) are
 * suppressed; an empty slot is unused; slots are filled from the first. */
typedef struct LPR_PLATE_FILTER {
    int32_t enable;   /* 1 on, 0 off */
    int32_t reserved; /* 0 */
    char plates[20][16];
} LPR_PLATE_FILTER;
JXLPR_ASSERT_SIZE(LPR_PLATE_FILTER, 328);
JXLPR_ASSERT_OFFSET(LPR_PLATE_FILTER, plates, 8);

/* Plate remapping (JxLPRClient_GetPlatereMap / JxLPRClient_SetPlatereMap),
 * 644 bytes: output[i] replaces recognised[i]; a slot whose recognised text
 * is empty is unused; slots are filled from the first. */
typedef struct LPR_PLATE_REMAP {
    int32_t enable;           /* 1 on, 0 off */
    char recognised[20][16];  /* recognised texts, 2..15 characters */
    char output[20][16];      /* output texts, 7 or 8 characters */
} LPR_PLATE_REMAP;
JXLPR_ASSERT_SIZE(LPR_PLATE_REMAP, 644);
JXLPR_ASSERT_OFFSET(LPR_PLATE_REMAP, recognised, 4);
JXLPR_ASSERT_OFFSET(LPR_PLATE_REMAP, output, 324);

/* ---- Serial port and fill light ---------------------------------------- */

/* Serial port settings (JxLPRClient_GetSerialParameter, port 1 or 2 as
 * argument / JxLPRClient_SetSerialParameter), 24 bytes of choice indexes. */
typedef struct LPR_SERIAL_PARAMETER {
    int32_t port;     /* 0 COM1, 1 COM2 */
    int32_t baudRate; /* 0 300, 1 600, 2 1200, 3 2400, 4 4800, 5 9600 */
    int32_t parity;   /* 0 none, 1 odd, 2 even */
    int32_t dataBits; /* 0 seven, 1 eight */
    int32_t stopBits; /* 0 one, 1 two */
    int32_t function; /* 0 software control, 1 camera control (the RS-485
                         port passes data through) */
} LPR_SERIAL_PARAMETER;
JXLPR_ASSERT_SIZE(LPR_SERIAL_PARAMETER, 24);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_PARAMETER, baudRate, 4);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_PARAMETER, parity, 8);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_PARAMETER, dataBits, 12);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_PARAMETER, stopBits, 16);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_PARAMETER, function, 20);

/* Opens or closes the transparent serial channel
 * (JxLPRClient_SerialTransferIn), 8 bytes. While open, received bytes
 * arrive at LPR_RS485CallBack. */
typedef struct LPR_SERIAL_CHANNEL {
    int32_t port; /* 0 port 1, 1 port 2 */
    int32_t open; /* 1 open (start receiving), 0 close */
} LPR_SERIAL_CHANNEL;
JXLPR_ASSERT_SIZE(LPR_SERIAL_CHANNEL, 8);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_CHANNEL, open, 4);

/* Bytes sent through the transparent serial channel
 * (JxLPRClient_SerialTransferOut), 264 bytes. */
typedef struct LPR_SERIAL_TRANSFER {
    int32_t port;      /* 0 port 1, 1 port 2 */
    int32_t length;    /* byte count, 1..255 */
    uint8_t data[256]; /* the first length bytes are sent; the rest zero */
} LPR_SERIAL_TRANSFER;
JXLPR_ASSERT_SIZE(LPR_SERIAL_TRANSFER, 264);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_TRANSFER, length, 4);
JXLPR_ASSERT_OFFSET(LPR_SERIAL_TRANSFER, data, 8);

/* Fill light (JxLPRClient_GetLedLightControl /
 * JxLPRClient_SetLedLightControl), 12 bytes. */
typedef struct LPR_LED_LIGHT_CONTROL {
    int32_t mode;     /* 0 smart, 1 always on, 2 always off */
    int32_t level;    /* brightness level, 1..maxLevel */
    int32_t maxLevel; /* as read; send back unchanged */
} LPR_LED_LIGHT_CONTROL;
JXLPR_ASSERT_SIZE(LPR_LED_LIGHT_CONTROL, 12);
JXLPR_ASSERT_OFFSET(LPR_LED_LIGHT_CONTROL, level, 4);
JXLPR_ASSERT_OFFSET(LPR_LED_LIGHT_CONTROL, maxLevel, 8);
/* @@RECORDS-END@@ */

/* ------------------------------------------------------------------------
 * Display records
 * ------------------------------------------------------------------------ */

/* A point of the overlay record, in window pixels from the window's top-left
 * corner. */
typedef struct LPR_OVERLAY_POINT {
    int32_t x;
    int32_t y;
} LPR_OVERLAY_POINT;

/* What LPR_SDKDrawFunCallBack asks to be drawn over the next frame, 100
 * bytes. The library zeroes it before each call; the callback fills it. */
typedef struct LPR_DRAW_OVERLAY {
    int32_t signalLevel;         /* 1..6 (as LPR_NetSigCallBack): five bars at the top right; other values none */
    LPR_OVERLAY_POINT box[4];    /* plate-size box: drawn from box[0] to box[2]; its label is the width
                                    box[1].x - box[0].x scaled to 1920 of 760 pixels */
    int32_t referenceWidth;      /* not drawn */
    uint8_t boxRed;              /* box colour: non-zero red, zero cyan */
    uint8_t boxResizing;         /* not drawn */
    uint8_t secondLine;          /* also draw the loop's second cross line (at 15 %) */
    uint8_t reserved43;
    LPR_OVERLAY_POINT loop[4];   /* trigger loop, drawn loop[0] -> [1] -> [2] -> [3] -> [0]; cross line at 85 %
                                    between the edges [0]-[3] and [1]-[2] */
    uint8_t allHandles;          /* non-zero: handles on all four corners, radius 6; zero: radius 10 on the
                                    corners whose marker or hover flag is set */
    uint8_t reserved77[3];
    int32_t loopHighlight;       /* 100: dotted yellow loop, dotted red cross lines, yellow handle outlines;
                                    other: solid green loop, solid red cross lines, cyan handle outlines */
    uint8_t cornerMarker[4];     /* per corner: non-zero draws its handle */
    uint8_t cornerHover[4];      /* per corner: the same effect as cornerMarker */
    int32_t streamSelector;      /* 4: main stream in the lower label, sub-stream in the upper; else the reverse */
    uint8_t lowerHighlighted;    /* lower label box filled */
    uint8_t upperHighlighted;    /* upper label box filled */
    uint8_t upperHidden;         /* 1: upper label hidden, arrow up; 0: upper label shown, arrow down */
    uint8_t reserved99;
} LPR_DRAW_OVERLAY;
JXLPR_ASSERT_SIZE(LPR_DRAW_OVERLAY, 100);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, box, 4);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, referenceWidth, 36);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, boxRed, 40);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, secondLine, 42);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, loop, 44);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, allHandles, 76);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, loopHighlight, 80);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, cornerMarker, 84);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, cornerHover, 88);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, streamSelector, 92);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, lowerHighlighted, 96);
JXLPR_ASSERT_OFFSET(LPR_DRAW_OVERLAY, upperHidden, 98);

/* One displayed frame as a BMP file (LPR_BMPCallBack): a 54-byte header
 * (24 bits, top-down: negative height), then the rows top to bottom, each
 * padded to a multiple of 4 bytes. Valid only during the call. */
typedef struct LPR_BMP_FRAME {
    int32_t length;      /* bytes of the whole file */
    unsigned char* data; /* the file */
} LPR_BMP_FRAME;
JXLPR_ASSERT_SIZE32(LPR_BMP_FRAME, 8);
JXLPR_ASSERT_OFFSET32(LPR_BMP_FRAME, data, 4);

/* ------------------------------------------------------------------------
 * Push channel records
 *
 * Every connection keeps a TCP connection to the camera's push port 8065.
 * Each message in both directions is a 16-byte header of four little-endian
 * words {0x51589158, message id, body length, value} and the body.
 * ------------------------------------------------------------------------ */

/* Message ids sent by the library. */
#define NET_PUSHMSGID_SET_CLIENTTYPE 0x2000 /* body: the u32 512 (a PC client) */
#define NET_PUSHMSGID_HEARTBEAT 0x10000     /* no body; the camera answers with the same id */
/* Message ids pushed by the camera; every other id is read and dropped. */
#define NET_PUSHMSGID_PLATE_RESULT 0                /* LPR_PLATE_RESULT, then the JPEG scene picture */
#define NET_PUSHMSGID_IO_STATE 2                    /* first byte: the input state */
#define NET_PUSHMSGID_TRIGGER_LOOP_CHANGED 0x1001   /* no body: the library reads the trigger loop again */
#define NET_PUSHMSGID_RS485_DATA_1 0x1002           /* serial bytes */
#define NET_PUSHMSGID_RS485_DATA_2 0x1003           /* serial bytes */
#define NET_PUSHMSGID_DEVICE_SEND_MSG 0x0F110018    /* text */
#define NET_PUSHMSGID_DEVICE_SEND_OTHER_MSG 0x0F110019 /* text */
#define NET_PUSHMSGID_DEVICE_SEND_UNREC_PIC 0x0F11001A /* bytes */
#define NET_PUSHMSGID_RECOGNITION_RESULT 0x0F120001 /* text */
#define NET_PUSHMSGID_DEVICE_SEND_MSG2 0x0F120002   /* text */

/* The longest message body the library accepts: 16 MiB, well above the
 * largest legal message (a 348-byte result header and a scene JPEG of at
 * most 9,345,600 bytes). A header announcing more is taken as a broken
 * stream: the library drops the connection and connects again. */
#define NET_PUSH_MAX_BODY_LENGTH (16 * 1024 * 1024)

/* The head of a pushed plate result: 80 bytes, followed by 268 more from
 * push protocol version 108 on, then the JPEG scene picture. The library
 * hands the callback a copy of the head as the camera sent it, in which the
 * part the camera did not send is zero. */
typedef struct LPR_PLATE_RESULT {
    int32_t resultType;   /* trigger source: 0 unknown, 1 virtual loop, 2 and 3
                             input IO_0, 4 and 5 input IO_1, 6 and 7 manual
                             trigger, 8 manual snapshot, 9 fake-plate trigger;
                             the odd types 1, 3, 5, 7 carry a recognised plate */
    char plate[16];       /* plate text, GBK; ends at a zero or fills the field */
    int32_t plateColor;   /* 0 unknown, 1 blue, 2 yellow, 3 white, 4 black, 5 green */
    int32_t reserved24;   /* as the camera sent it */
    int32_t left;         /* plate box in pixels of the scene picture; */
    int32_t top;          /*   right and bottom are exclusive; all four */
    int32_t right;        /*   zero (or any one zero) when the camera */
    int32_t bottom;       /*   gave no box */
    int32_t pictureLength; /* bytes of the JPEG scene picture; below 1: none */
    int32_t year;         /* time of the result */
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    uint8_t reserved72[4];
    int32_t plateValid;   /* 0: no valid plate text */
    /* From protocol version 108 on (zero before). */
    uint8_t reserved80[9];
    uint8_t fakePlate;    /* 1 = fake plate */
    uint8_t reserved90[258];
} LPR_PLATE_RESULT;
JXLPR_ASSERT_SIZE(LPR_PLATE_RESULT, 348);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, plate, 4);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, plateColor, 20);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, left, 28);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, bottom, 40);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, pictureLength, 44);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, year, 48);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, second, 68);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, plateValid, 76);
JXLPR_ASSERT_OFFSET(LPR_PLATE_RESULT, fakePlate, 89);

/* A picture handed to the plate-result and drawing-loop callbacks; it and
 * everything it points to are valid only during the call. Pixel rows hold 3
 * bytes per pixel (blue, green, red), top row first.
 *   scene:     the decoded picture; encodedData/encodedLength the scene JPEG
 *              (re-encoded at 2304 x 1296 when the picture-size option is 1)
 *   plate:     the plate cut out of the scene; no encoded data
 *   plate BMP: width, height and stride of the plate; pixels points to a
 *              whole 24-bit BMP file of encodedLength bytes */
typedef struct LPR_IMAGE {
    int32_t width;
    int32_t height;
    int32_t stride;              /* bytes from one pixel row to the next */
    int32_t format;              /* always 1 */
    int32_t encodedLength;       /* scene: JPEG bytes; plate BMP: file bytes; plate: 0 */
    unsigned char* encodedData;  /* scene: the JPEG; null otherwise */
    unsigned char* pixels;       /* scene and plate: pixel rows; plate BMP: the file */
} LPR_IMAGE;
JXLPR_ASSERT_SIZE32(LPR_IMAGE, 28);
JXLPR_ASSERT_OFFSET32(LPR_IMAGE, encodedLength, 16);
JXLPR_ASSERT_OFFSET32(LPR_IMAGE, encodedData, 20);
JXLPR_ASSERT_OFFSET32(LPR_IMAGE, pixels, 24);
#if defined(_WIN64) || (!defined(_WIN32) && defined(__LP64__))
JXLPR_ASSERT_SIZE(LPR_IMAGE, 40);
JXLPR_ASSERT_OFFSET(LPR_IMAGE, encodedData, 24);
JXLPR_ASSERT_OFFSET(LPR_IMAGE, pixels, 32);
#endif

/* ------------------------------------------------------------------------
 * Device discovery, network change and factory reset
 *
 * Cameras answer XML probes sent to UDP port 37020 of the multicast group
 * 239.255.255.250 and of the limited broadcast address. A search probes every
 * 500 ms from each IPv4 address of the PC's network interfaces (up to ten)
 * and reports every accepted answer through LPR_FindDeviceCallBack until it is
 * stopped; it does not remove duplicates (an answer that arrives on two
 * interfaces, or twice in one round, is reported each time).
 * ------------------------------------------------------------------------ */

/* A device found by a search, and the input of the network change (304
 * bytes). Texts are zero-terminated and use at most their field less one
 * byte; the library zeroes the record before filling it. */
typedef struct LPR_DEVICE_NET_INFO {
    int32_t dhcp;           /* 0 off, 1 on */
    char ip[24];            /* IPv4 address text */
    char mask[24];          /* subnet mask text */
    char gateway[24];       /* gateway text */
    char dns[24];           /* DNS server text; a search puts the gateway here */
    char mac[24];           /* MAC text as the device writes it */
    char deviceType[128];   /* device type text */
    uint8_t reserved252[52]; /* zero */
} LPR_DEVICE_NET_INFO;
JXLPR_ASSERT_SIZE(LPR_DEVICE_NET_INFO, 304);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_NET_INFO, ip, 4);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_NET_INFO, mask, 28);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_NET_INFO, gateway, 52);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_NET_INFO, dns, 76);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_NET_INFO, mac, 100);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_NET_INFO, deviceType, 124);
JXLPR_ASSERT_OFFSET(LPR_DEVICE_NET_INFO, reserved252, 252);

/* ------------------------------------------------------------------------
 * Callback types. All are stdcall and return nothing; "user" is the value
 * given at registration.
 * ------------------------------------------------------------------------ */

/* Connection messages (NET_MSG_*); data is null and the fourth argument 0.
 * Video-source and push-channel threads. */
typedef void(JXLPR_CALL* LPR_MsgCallBack)(LPR_HANDLE handle, int message, void* data, int reserved, void* user);
/* A pushed plate result with its scene picture, plate crop and plate BMP
 * (either may be null). Push-channel thread. */
typedef void(JXLPR_CALL* LPR_PlateInfoCallBack)(LPR_HANDLE handle, void* user, const LPR_PLATE_RESULT* result,
                                                const LPR_IMAGE* scene, const LPR_IMAGE* plate,
                                                const LPR_IMAGE* plateBmp);
/* Network signal level 1..5 by round-trip time, 6 when unreachable. Liveness thread. */
typedef void(JXLPR_CALL* LPR_NetSigCallBack)(void* user, int level);
/* After each plate result (with the scene) and each rendered frame (null). */
typedef void(JXLPR_CALL* LPR_DrawVLoopsCallBack)(void* user, const LPR_IMAGE* scene);
/* Per displayed frame. Display thread. */
typedef void(JXLPR_CALL* LPR_BMPCallBack)(void* user, const LPR_BMP_FRAME* frame);
/* Per frame while the video surface's device context is held. Display thread. */
typedef void(JXLPR_CALL* LPR_DrawFunCallBack)(LPR_HANDLE handle, HDC dc, RECT picture, void* user);
/* Fills the overlay record for each frame. Display thread. */
typedef void(JXLPR_CALL* LPR_SDKDrawFunCallBack)(LPR_HANDLE handle, void* user, LPR_DRAW_OVERLAY* overlay);
/* One found device. Discovery thread. */
typedef void(JXLPR_CALL* LPR_FindDeviceCallBack)(const LPR_DEVICE_NET_INFO* device, void* user);
/* Input state (first body byte of the push message). Push-channel thread. */
typedef void(JXLPR_CALL* LPR_IOCallBack)(LPR_HANDLE handle, int inputState, void* user);
/* Serial data pushed by the camera (message id 0x1002 or 0x1003). Push-channel thread. */
typedef void(JXLPR_CALL* LPR_RS485CallBack)(LPR_HANDLE handle, int messageId, int length, const unsigned char* data,
                                            void* user);
/* Text bodies pushed by the camera. Push-channel thread. */
typedef void(JXLPR_CALL* LPR_RecognitionCallBack)(LPR_HANDLE handle, const char* body, int length, void* user);
typedef LPR_RecognitionCallBack LPR_DeviceSendMsgToPcCallBack;
typedef LPR_RecognitionCallBack LPR_DeviceSendOtherMsgToPcCallBack;
typedef LPR_RecognitionCallBack LPR_DeviceSendUnRecPicToPcCallBack;
/* Upgrade and transfer progress, called from inside the upgrade or transfer
 * function on the caller's thread. */
typedef void(JXLPR_CALL* LPR_UpgradeStatusCallBack)(LPR_HANDLE handle, int percent, void* user);
/* Server mode: data from a connected device. Server thread. */
typedef void(JXLPR_CALL* LPR_ReceiveDataCallBack)(LPR_SERVER_HANDLE server, const LPR_SERVER_DATA* data, void* user);
/* Server mode: 0 client connected, 1 client disconnected, 2 server loop ended;
 * the client record (length 66) or null (length 0). Server thread. */
typedef void(JXLPR_CALL* LPR_ServerMessageCallBack)(LPR_SERVER_HANDLE server, int message,
                                                    const LPR_SERVER_CLIENT* client, int length, void* user);
/* Station client: a received body. Receive thread. */
typedef void(JXLPR_CALL* LPR_ClientMSGCallBack)(LPR_STATION_HANDLE station, const unsigned char* body, int length,
                                                void* user);

/* ------------------------------------------------------------------------
 * Library set-up and log
 * ------------------------------------------------------------------------ */

/* Starts Windows Sockets 2.2 and, once per process, the decoder lock.
 * 1, or 0 when the sockets library cannot start. Harmless to call again. */
JXLPR_EXPORT(int) JxLPRClient_Setup(void);
JXLPR_EXPORT(int) JxLPRClient_Init(void);
JXLPR_EXPORT(int) JxLPRClient_SDKInit(void);
JXLPR_EXPORT(int) JxLPRClient_ServerInit(void);

/* Ends every device search still running (as JxLPRClient_StopFindDevice
 * would: no search callback is called once this returns, and the searches'
 * handles are freed), waits for the work that callbacks handed over
 * (connections stopped, video stopped or opened from inside a callback) and
 * closes the library's log file; connections still open keep running. While
 * any library thread runs (an open connection, work still under way) the
 * library keeps itself loaded: unloading it (FreeLibrary) takes effect only
 * after such a call made once no library thread is left. Called from inside a
 * callback it ends the searches and closes the log; a search whose own
 * callback calls it ends just after that callback returns, and the next call
 * from outside any callback waits for that. When there is a search or
 * handed-over work to wait for, a calling thread that owns a window (Windows)
 * first answers a message sent to it that it is handling with the result 0,
 * then keeps handling the messages other threads send to its windows while
 * it waits, as JxLPRClient_Stop does; a thread without windows (for example
 * inside a DLL's unload, where the loader's lock is held) waits itself and
 * starts no thread. With nothing to wait for, it waits for nothing and
 * answers no message. */
JXLPR_EXPORT(void) JxLPRClient_Cleanup(void);
JXLPR_EXPORT(void) JxLPRClient_End(void);
JXLPR_EXPORT(void) JxLPRClient_SDKEnd(void);
JXLPR_EXPORT(void) JxLPRClient_ServerEnd(void);

/* Switches the library log on (a non-zero low byte of enable) into a new
 * file "日志<date> <time>.txt" in the current directory. Once on, the log
 * stays on. 1, or 0 when the file cannot be created. */
JXLPR_EXPORT(int) JxLPRClient_OpenLog(int enable);
JXLPR_EXPORT(int) JxLPRClient_Log(int enable);
JXLPR_EXPORT(int) JxLPRClient_SDKLog(int enable);
JXLPR_EXPORT(int) JxLPRClient_ServerLog(int enable);

/* Stores the user name and password for the next open (each cut to 127
 * bytes; null counts as empty). The result carries nothing. */
JXLPR_EXPORT(int) JxLPRLoadInfo(const char* user, const char* password);
/* As JxLPRLoadInfo, and also the third login text that the login record
 * carries behind "PWD:". */
JXLPR_EXPORT(int) JxLPRLoadInfo1(const char* user, const char* password, const char* text);

/* Copies the 15-character version text "V4.0.2-20210729" without a
 * terminating zero when size is above 15 and returns 1; returns 0 and writes
 * nothing when size is 15 or less; returns 1 for a null buffer. */
JXLPR_EXPORT(int) JxLPRClient_ReadSDKVersion(char* buffer, int size);

/* ------------------------------------------------------------------------
 * Connection
 *
 * The open functions log into the camera on its port 8060 (up to three
 * attempts; each attempt that fails without a refusal is followed by a pause
 * of 1,000 ms, 500 ms for JxLPRClient_ConnectDevice and its aliases) and
 * return a handle, 0 on failure, or the camera's refusal LPR_LOGIN_NO_USER,
 * LPR_LOGIN_BAD_PASSWORD or LPR_LOGIN_TOO_MANY after a single attempt. Opens
 * run one at a time. Each open logs in with its own user name and password
 * (when both are given; otherwise with the texts of JxLPRLoadInfo) and with
 * the third login text of JxLPRLoadInfo1. The login record has room for a
 * user name of 32 bytes, a password of 15 and a third text of 12: longer
 * texts are cut to these lengths. Every request then uses a TCP connection
 * of its own to the camera's port 8062: 3 s to connect, at most 5 s of
 * waiting for each arrival of the reply.
 * ------------------------------------------------------------------------ */

/* Opens a connection with video: after the login it plays the camera's RTSP
 * stream on the port given (LPR_RTSP_PORT_MAIN or LPR_RTSP_PORT_SUB; digest
 * authorisation with the same user name and password) and waits for it at
 * most 100 polls 500 ms apart. Returns the handle once the stream plays; 0
 * (nothing of the connection left) when it does not. A null ip gives 0
 * without traffic. */
JXLPR_EXPORT(int) JxLPRClient_OpenEx(const char* ip, int port, const char* user, const char* password);
/* As JxLPRClient_OpenEx; type LPR_OPEN_NO_VIDEO opens without starting the
 * stream (ready at once): the connection has its display all the same, so
 * the display, snapshot and drawing-callback functions take their settings
 * (they take effect once JxLPRClient_OpenvideoStream plays the stream). Any
 * other type opens with video. */
JXLPR_EXPORT(int) JxLPRClient_OpenEx_Type(const char* ip, int port, const char* user, const char* password, int type);
/* Logs in as "admin" with the password (null counts as empty) and opens a
 * connection without video objects. The third argument is not used. */
JXLPR_EXPORT(int) JxLPRClient_ConnectDevice(const char* ip, int port, int unused, const char* password);
JXLPR_EXPORT(int) JxLPRClient_OpenExNoVideoStream(const char* ip, int port, int unused, const char* password);
JXLPR_EXPORT(int) JxLPRClient_ConnectRobot(const char* ip, int port, int unused, const char* password);

/* Closes the connection and frees its handle: 1, or 0 for an unknown handle.
 * The handle is refused from then on; a call still running on it finishes
 * and the connection is freed when the last such call returns. While it
 * waits for the connection's threads, the calling thread keeps handling the
 * messages other threads send to its windows (Windows), so a callback that
 * SendMessage()s to a window of that thread does not hang the stop; called
 * while the calling thread handles a message another thread sent it (in a
 * window procedure), it first answers that message with the result 0, so
 * that its sender (perhaps a callback the stop waits for) can go on. A thread
 * that owns no window cannot be sent a message: it waits itself and starts
 * no thread (for example inside a DLL's unload, where the loader's lock is
 * held). Called from inside a callback (on a library thread) it returns at
 * once and the connection's threads end right after the callback has
 * returned. */
JXLPR_EXPORT(int) JxLPRClient_Stop(LPR_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_ConnectStop(LPR_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_ConnectRobotStop(LPR_HANDLE handle);

/* Adds video to an open connection (also one from JxLPRClient_ConnectDevice)
 * and waits for the stream as JxLPRClient_OpenEx does; no connection
 * messages are sent while it waits. 1 when the stream plays, at once when it
 * already does; 0 for an unknown handle or a stream that did not come (no
 * thread of it keeps running). Called from a callback on the connection's
 * own video threads (message callback from the video source, drawing
 * callbacks) the open is carried out after the callback has returned, in
 * the order of the video calls made there, and 1 means it was taken on. */
JXLPR_EXPORT(int) JxLPRClient_OpenvideoStream(LPR_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_OpenDeviceVideoStream(LPR_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_OpenvideoRobotStream(LPR_HANDLE handle);
/* Stops the video of a connection opened with video (by JxLPRClient_OpenEx
 * or JxLPRClient_OpenvideoStream) and detaches its window; the push channel
 * and the liveness check go on. 1, also when no video plays; 0 for an
 * unknown handle. Called from a callback on the connection's own video
 * threads, the stream ends as soon as the callback returns and the rest of
 * the stop follows as for JxLPRClient_OpenvideoStream. */
JXLPR_EXPORT(int) JxLPRClient_StopvideoStream(LPR_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_StopvideoRobotStream(LPR_HANDLE handle);

/* The camera's two ID numbers as read after the login (both 0 for a
 * connection from JxLPRClient_ConnectDevice or when the camera gave none),
 * one byte each. 1, or 0 for an unknown handle or a null pointer. */
JXLPR_EXPORT(int) JxLPRClient_GetID(LPR_HANDLE handle, char* id1, char* id2);
/* Reads the two ID numbers again from the camera, then as JxLPRClient_GetID. */
JXLPR_EXPORT(int) JxLPRClient_GetFaceID(LPR_HANDLE handle, char* id1, char* id2);

/* ------------------------------------------------------------------------
 * Callback registration
 *
 * Each stores the callback and its user data in the connection and returns
 * 1 (0 for an unknown handle). A null callback stops its calls. The message
 * callback shares its user data with the plate-result and signal callbacks
 * (the last registration of any of them wins); every other callback gets the
 * user data registered with it. Callbacks must be registered before the
 * threads that call them start, or accept that a change takes effect at the
 * next call.
 * ------------------------------------------------------------------------ */

JXLPR_EXPORT(int) JxLPRClient_SetMsgCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_SetStateCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_SetTVDeviceStateCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_SetRobotStateCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_IOCallBack(LPR_HANDLE handle, LPR_IOCallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_RS485CallBack(LPR_HANDLE handle, LPR_RS485CallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_SetDeviceSendMsgToPcCallBack(LPR_HANDLE handle, LPR_DeviceSendMsgToPcCallBack callback,
                                                           void* user);
JXLPR_EXPORT(int) JxLPRClient_SetDeviceSendOtherMsgToPcCallBack(LPR_HANDLE handle,
                                                                LPR_DeviceSendOtherMsgToPcCallBack callback,
                                                                void* user);
JXLPR_EXPORT(int) JxLPRClient_SetDeviceSendUnRecPicToPcCallBack(LPR_HANDLE handle,
                                                                LPR_DeviceSendUnRecPicToPcCallBack callback,
                                                                void* user);
/* Progress of upgrades and transfers (called from inside those functions). */
JXLPR_EXPORT(int) JxLPRClient_UpgradeStatusCallBack(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_UpgradeCallBackStatus(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback, void* user);
JXLPR_EXPORT(int) JxLPRClient_TransferFileCallBackStatus(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback,
                                                         void* user);
JXLPR_EXPORT(int) JxLPRClient_UpgradeRobotCallBackStatus(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback,
                                                         void* user);

/* ------------------------------------------------------------------------
 * Configuration, whitelist and camera log
 *
 * Each function is one request on the camera's command port. A get fills the
 * caller's record (zeroed by the caller) from the reply; a set sends the
 * record. Results are 1 for success and 0 for failure unless a line says
 * otherwise; a null, unknown or freed handle and a null record give 0 without
 * any request. A get whose reply carries no body counts as a success and
 * leaves the record as it was; a failed get leaves in the record what arrived
 * before the failure. Sets marked "status word" succeed only when the camera
 * also accepts the record (status 0); other sets succeed on the camera's
 * reply header alone.
 *
 * Texts passed as plain strings (the description, a plate to look up) must
 * fit their fixed field with the terminator (127 and 15 bytes); a longer text
 * is refused with 0 and nothing is sent. A text received into a fixed field
 * (network identifier, description) that fills the whole field loses its
 * last byte, so it always ends inside the caller's buffer.
 * ------------------------------------------------------------------------ */

/* ---- Device, texts, clock and accounts ---- */

/* Reads the device information (LPR_DEVICE_INFO); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetDeviceInfo(LPR_HANDLE handle, LPR_DEVICE_INFO* info);
/* Reads the camera's network identifier into a 16-byte buffer as the camera
 * sent it (a text of 16 characters fills the buffer without a zero); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetNetUniqueID(LPR_HANDLE handle, char* id);
/* Reads the camera's description into a 128-byte buffer as the camera sent
 * it (a text of 128 characters fills the buffer without a zero); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetDevDescription(LPR_HANDLE handle, char* description);
/* Sets the description: at most 128 bytes of the text are read and sent in a
 * 128-byte field, zero-padded (a longer text is cut to 128 bytes); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetDevDescription(LPR_HANDLE handle, const char* description);
/* Reads the version of the camera's offline program (LPR_TUOJI_VERSION); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetTuojiVersion(LPR_HANDLE handle, LPR_TUOJI_VERSION* version);
/* Reads the camera's boot time, 64 bytes as the camera sends them; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetSysBootTime(LPR_HANDLE handle, char* bootTime);
/* Reads the camera clock (LPR_DEV_DATE_TIME); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetDevDateTime(LPR_HANDLE handle, LPR_DEV_DATE_TIME* time);
/* Sets the camera clock (LPR_DEV_DATE_TIME); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetDevDateTime(LPR_HANDLE handle, const LPR_DEV_DATE_TIME* time);
/* Sets the camera clock to the PC's current local time (as LPR_DEV_DATE_TIME); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SyncLocalPcTime(LPR_HANDLE handle);
/* Reads the NTP settings (LPR_DEV_NTP_PARAM); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetDevNtpParam(LPR_HANDLE handle, LPR_DEV_NTP_PARAM* ntp);
/* Sets the NTP settings (LPR_DEV_NTP_PARAM); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetDevNtpParam(LPR_HANDLE handle, const LPR_DEV_NTP_PARAM* ntp);
/* Reads the scheduled reboot (LPR_REBOOT_TIME); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetRebootTime(LPR_HANDLE handle, LPR_REBOOT_TIME* schedule);
/* Sets the scheduled reboot (LPR_REBOOT_TIME); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetRebootTime(LPR_HANDLE handle, const LPR_REBOOT_TIME* schedule);
/* Reads the memory card state (LPR_TF_CARD_INFO); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetTFCardInfo(LPR_HANDLE handle, LPR_TF_CARD_INFO* card);
/* Reads the accounts (LPR_USER_LOAD_INFO), deciphered; the record is changed only by a reply that carried it; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetUserLoadInfo(LPR_HANDLE handle, LPR_USER_LOAD_INFO* accounts);
/* Sets the accounts (LPR_USER_LOAD_INFO, plain texts; enciphered on the wire, the caller's record stays plain); status word; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetUserLoadInfo(LPR_HANDLE handle, const LPR_USER_LOAD_INFO* accounts);

/* ---- Network, servers and platforms ---- */

/* Reads the network settings (LPR_NET_CONFIG); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetNetConfig(LPR_HANDLE handle, LPR_NET_CONFIG* config);
/* Sets the network settings (LPR_NET_CONFIG); an LPR_NET_CONFIG_RESULT:
 * LPR_NETCFG_SUBNET_MISMATCH (checked first, for any handle, nothing sent)
 * when ip and gateway differ before ip's last "."; else LPR_NETCFG_SAVED or
 * LPR_NETCFG_FAILED. */
JXLPR_EXPORT(int) JxLPRClient_SetNetConfig(LPR_HANDLE handle, const LPR_NET_CONFIG* config);
/* Reads the 4G modem settings (LPR_4G_MSG); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_Get4GMsg(LPR_HANDLE handle, LPR_4G_MSG* modem);
/* Sets the 4G modem settings (LPR_4G_MSG); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_Set4GMsg(LPR_HANDLE handle, const LPR_4G_MSG* modem);
/* Reads the platform TCP server (LPR_NET_PLATFORM_TCP); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetNetPlatformTcp(LPR_HANDLE handle, LPR_NET_PLATFORM_TCP* platform);
/* Sets the platform TCP server (LPR_NET_PLATFORM_TCP); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetNetPlatformTcp(LPR_HANDLE handle, const LPR_NET_PLATFORM_TCP* platform);
/* Reads the HTTP push of results (LPR_NET_HTTP_POST_MSG); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetNetHttpPostMsg(LPR_HANDLE handle, LPR_NET_HTTP_POST_MSG* push);
/* Sets the HTTP push of results (LPR_NET_HTTP_POST_MSG); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetNetHttpPostMsg(LPR_HANDLE handle, const LPR_NET_HTTP_POST_MSG* push);
/* Reads the message-queue server (LPR_NET_RABBITMQ); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetNetRabbitmq(LPR_HANDLE handle, LPR_NET_RABBITMQ* queue);
/* Sets the message-queue server (LPR_NET_RABBITMQ); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetNetRabbitmq(LPR_HANDLE handle, const LPR_NET_RABBITMQ* queue);
/* Reads the P2P service (LPR_P2P_INFO); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetP2PInfo(LPR_HANDLE handle, LPR_P2P_INFO* p2p);
/* Sets the P2P service (LPR_P2P_INFO); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetP2PInfo(LPR_HANDLE handle, const LPR_P2P_INFO* p2p);
/* Reads the GA/T 1400 platform settings (LPR_GAT1400_MSG); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetGAT1400Msg(LPR_HANDLE handle, LPR_GAT1400_MSG* platform);
/* Sets the GA/T 1400 platform settings (LPR_GAT1400_MSG); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetGAT1400Msg(LPR_HANDLE handle, const LPR_GAT1400_MSG* platform);
/* Reads the master/slave mode (LPR_MASTER_SLAVE_PARA); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetMasterSlavePara(LPR_HANDLE handle, LPR_MASTER_SLAVE_PARA* mode);
/* Sets the master/slave mode (LPR_MASTER_SLAVE_PARA); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetMasterSlavePara(LPR_HANDLE handle, const LPR_MASTER_SLAVE_PARA* mode);

/* ---- Picture, video and encoding ---- */

/* Reads exposure and gain (LPR_EXP_GAIN); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetExpGain(LPR_HANDLE handle, LPR_EXP_GAIN* exposure);
/* Sets exposure and gain (LPR_EXP_GAIN); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetExpGain(LPR_HANDLE handle, const LPR_EXP_GAIN* exposure);
/* Reads the picture basics (LPR_IMG_BASE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetImgBase(LPR_HANDLE handle, LPR_IMG_BASE* picture);
/* Sets the picture basics (LPR_IMG_BASE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetImgBase(LPR_HANDLE handle, const LPR_IMG_BASE* picture);
/* Reads the JPEG quality choice (int32: 0 = 100 % .. 9 = 10 %); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetJpegQuality(LPR_HANDLE handle, int32_t* quality);
/* Sets the JPEG quality choice (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetJpegQuality(LPR_HANDLE handle, const int32_t* quality);
/* Reads the on-screen display (LPR_OSD_PARAM); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetOsdParam(LPR_HANDLE handle, LPR_OSD_PARAM* osd);
/* Sets the on-screen display (LPR_OSD_PARAM); 0 without sending for a position above 1000, a date format above 2 or a time format above 1; else 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetOsdParam(LPR_HANDLE handle, const LPR_OSD_PARAM* osd);
/* Reads the strong-light switch (int32: 1 on, 0 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetBLCPara(LPR_HANDLE handle, int32_t* on);
/* Sets the strong-light switch (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetBLCPara(LPR_HANDLE handle, const int32_t* on);
/* Reads the strong-light suppression values (LPR_BLC_PARA); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetBLCPARA(LPR_HANDLE handle, LPR_BLC_PARA* values);
/* Sets the strong-light suppression values (LPR_BLC_PARA); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetBLCPARA(LPR_HANDLE handle, const LPR_BLC_PARA* values);
/* Reads the strong-light suppression window (LPR_BLC_TIME_PARA); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetBLCTimePARA(LPR_HANDLE handle, LPR_BLC_TIME_PARA* window);
/* Sets the strong-light suppression window (LPR_BLC_TIME_PARA); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetBLCTimePARA(LPR_HANDLE handle, const LPR_BLC_TIME_PARA* window);
/* Reads the video encoding (LPR_ENCODE_PARAMETER); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetEncodeParameter(LPR_HANDLE handle, LPR_ENCODE_PARAMETER* encoding);
/* Sets the video encoding (LPR_ENCODE_PARAMETER); status word; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetEncodeParameter(LPR_HANDLE handle, const LPR_ENCODE_PARAMETER* encoding);
/* Reads the installation distance (int32: 2 = 2-6 m, 3 = 6-8 m); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetIMGZOOM(LPR_HANDLE handle, int32_t* distance);
/* Sets the installation distance (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetIMGZOOM(LPR_HANDLE handle, const int32_t* distance);

/* ---- Recognition ---- */

/* Reads the trigger loop (LPR_TRIGGER_LOOP) and keeps its corners in the connection for drawing; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetTriggerLoopEx(LPR_HANDLE handle, LPR_TRIGGER_LOOP* loop);
/* Keeps the loop's corners in the connection, then sets the trigger loop (LPR_TRIGGER_LOOP); status word; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetTriggerLoopEx(LPR_HANDLE handle, const LPR_TRIGGER_LOOP* loop);
/* Reads the camera's default trigger loop (LPR_DEF_TRIGGER); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetDeftrigger(LPR_HANDLE handle, LPR_DEF_TRIGGER* loop);
/* Reads the recognised provinces (LPR_SUPPORTED_PROVINCES); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetSupportedProvinces(LPR_HANDLE handle, LPR_SUPPORTED_PROVINCES* provinces);
/* Sets the recognised provinces (LPR_SUPPORTED_PROVINCES); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSupportedProvinces(LPR_HANDLE handle, const LPR_SUPPORTED_PROVINCES* provinces);
/* Reads the preset provinces (LPR_SUPPORTED_PROVINCES_EX); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetSupportedProvinces_EX(LPR_HANDLE handle, LPR_SUPPORTED_PROVINCES_EX* presets);
/* Sets the preset provinces (LPR_SUPPORTED_PROVINCES_EX); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSupportedProvinces_EX(LPR_HANDLE handle, const LPR_SUPPORTED_PROVINCES_EX* presets);
/* Reads the plate width range (LPR_MAX_PLATE_SIZE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetLprsMaxPlateSize(LPR_HANDLE handle, LPR_MAX_PLATE_SIZE* size);
/* Sets the plate width range (LPR_MAX_PLATE_SIZE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetLprsMaxPlateSize(LPR_HANDLE handle, const LPR_MAX_PLATE_SIZE* size);
/* Reads the legacy plate-kind bit set (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetSupportedLprcPlateType(LPR_HANDLE handle, int32_t* kinds);
/* Sets the legacy plate-kind bit set (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSupportedLprcPlateType(LPR_HANDLE handle, const int32_t* kinds);
/* Reads the plate-kind bit set (int32: bit 0 blue .. bit 11 emergency); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetSupportedLprcPlateType_New(LPR_HANDLE handle, int32_t* kinds);
/* Sets the plate-kind bit set (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSupportedLprcPlateType_New(LPR_HANDLE handle, const int32_t* kinds);
/* Triggers one recognition by hand (no record); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_ForceTrigger(LPR_HANDLE handle);
/* Reads the plate-frame overlay switch (int32: 1 on, 0 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetChePaiFrame(LPR_HANDLE handle, int32_t* on);
/* Sets the plate-frame overlay switch (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSaveChePaiFrame(LPR_HANDLE handle, const int32_t* on);
/* Reads the plate-result overlay switch (int32: 1 on, 0 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetChePaiResult(LPR_HANDLE handle, int32_t* on);
/* Sets the plate-result overlay switch (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSaveChePaiResult(LPR_HANDLE handle, const int32_t* on);
/* Reads the no-plate detection switch (int32: 1 on, 0 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetCheckChePaiExist(LPR_HANDLE handle, int32_t* on);
/* Sets the no-plate detection switch (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetCheckChePaiExist(LPR_HANDLE handle, const int32_t* on);
/* Reads the plate filter (LPR_PLATE_FILTER); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetPlateFilter(LPR_HANDLE handle, LPR_PLATE_FILTER* filter);
/* Sets the plate filter (LPR_PLATE_FILTER); status word; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetPlateFilter(LPR_HANDLE handle, const LPR_PLATE_FILTER* filter);
/* Reads the plate remapping (LPR_PLATE_REMAP); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetPlatereMap(LPR_HANDLE handle, LPR_PLATE_REMAP* remap);
/* Sets the plate remapping (LPR_PLATE_REMAP); status word; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetPlatereMap(LPR_HANDLE handle, const LPR_PLATE_REMAP* remap);
/* Reads the stable-output switch (int32: 1 on, 0 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetStableOutput(LPR_HANDLE handle, int32_t* on);
/* Sets the stable-output switch (int32); status word; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetStableOutput(LPR_HANDLE handle, const int32_t* on);
/* Reads the fake-plate mode (int32: 0 off, 1 alarm, 2 filter virtual plates); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetFilterPlate(LPR_HANDLE handle, int32_t* mode);
/* Sets the fake-plate mode (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetFilterPlate(LPR_HANDLE handle, const int32_t* mode);
/* Reads the whitelist use (LPR_WHITELIST_CHECK); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetWhitelistCheck(LPR_HANDLE handle, LPR_WHITELIST_CHECK* check);
/* Sets the whitelist use (LPR_WHITELIST_CHECK); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetWhitelistCheck(LPR_HANDLE handle, const LPR_WHITELIST_CHECK* check);
/* Reads the whitelist matching (LPR_WHITELIST_MATCH); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetWhitelistMatch(LPR_HANDLE handle, LPR_WHITELIST_MATCH* match);
/* Sets the whitelist matching (LPR_WHITELIST_MATCH); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetWhitelistMatch(LPR_HANDLE handle, const LPR_WHITELIST_MATCH* match);

/* ---- Light, fan, serial port and outputs ---- */

/* Reads the fill light (LPR_LED_LIGHT_CONTROL); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetLedLightControl(LPR_HANDLE handle, LPR_LED_LIGHT_CONTROL* light);
/* Sets the fill light (LPR_LED_LIGHT_CONTROL); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetLedLightControl(LPR_HANDLE handle, const LPR_LED_LIGHT_CONTROL* light);
/* Reads the fan state (int32: 1 on, 2 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetFanSanControl(LPR_HANDLE handle, int32_t* state);
/* Switches the fan: sends 1 when the low byte of on is non-zero, else 2; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetFanSanControl(LPR_HANDLE handle, int on);
/* Sends a relay action (int32, passed through); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetRelay_Action(LPR_HANDLE handle, const int32_t* action);
/* Reads the fleet-mode switch (int32: 1 on, 0 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetCheDuiMode(LPR_HANDLE handle, int32_t* on);
/* Sets the fleet-mode switch (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetCheDuiMode(LPR_HANDLE handle, const int32_t* on);
/* Reads the input and output line states (int32 as the camera sends it); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetGPIOStatus(LPR_HANDLE handle, int32_t* lines);
/* Reads the settings of serial port 1 or 2 (LPR_SERIAL_PARAMETER; port travels in the request header); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetSerialParameter(LPR_HANDLE handle, int port, LPR_SERIAL_PARAMETER* serial);
/* Sets the settings of the serial port named in the record (LPR_SERIAL_PARAMETER); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSerialParameter(LPR_HANDLE handle, const LPR_SERIAL_PARAMETER* serial);
/* Moves the lens one step (int32: 0 focus +, 1 focus -, 2 zoom +, 3 zoom -); no result. */
JXLPR_EXPORT(void) JxLPRClient_LensAction(LPR_HANDLE handle, const int32_t* direction);
/* Sends bytes through the transparent serial channel (LPR_SERIAL_TRANSFER); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SerialTransferOut(LPR_HANDLE handle, const LPR_SERIAL_TRANSFER* transfer);
/* Opens or closes the transparent serial channel (LPR_SERIAL_CHANNEL; int32 reply); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SerialTransferIn(LPR_HANDLE handle, const LPR_SERIAL_CHANNEL* channel, int32_t* reply);
/* Reads the event-to-output matrix (LPR_OUTPUT_PARAM); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetOutputParam(LPR_HANDLE handle, LPR_OUTPUT_PARAM* outputs);
/* Sets the event-to-output matrix (LPR_OUTPUT_PARAM); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetOutputParam(LPR_HANDLE handle, const LPR_OUTPUT_PARAM* outputs);
/* Reads the special plate kinds (LPR_SPECIAL_PLATE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetSpecialPlate(LPR_HANDLE handle, LPR_SPECIAL_PLATE* special);
/* Sets the special plate kinds (LPR_SPECIAL_PLATE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetSpecialPlate(LPR_HANDLE handle, const LPR_SPECIAL_PLATE* special);
/* Reads the strobe light (LPR_LED_STROBE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetLedStrobe(LPR_HANDLE handle, LPR_LED_STROBE* strobe);
/* Sets the strobe light (LPR_LED_STROBE); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetLedStrobe(LPR_HANDLE handle, const LPR_LED_STROBE* strobe);
/* Reads the offline-billing switch (int32: 1 on, 0 off); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetNetEnableTuoji(LPR_HANDLE handle, int32_t* on);
/* Sets the offline-billing switch (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetNetEnableTuoji(LPR_HANDLE handle, const int32_t* on);
/* Reads the gate-open time (int32, ms); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetDoorOpenDelay(LPR_HANDLE handle, int32_t* ms);
/* Sets the gate-open time (int32, ms, any value sent as it is); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetDoorOpenDelay(LPR_HANDLE handle, const int32_t* ms);
/* Reads the lane kind (int32: 1 entrance, 2 exit); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_GetDoorType(LPR_HANDLE handle, int32_t* lane);
/* Sets the lane kind (int32); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_SetDoorType(LPR_HANDLE handle, const int32_t* lane);

/* ---- Whitelist and camera log ---- */

/* Adds one entry (LPR_WHITELIST_ENTRY, index 0); on 1 the entry as the camera stored it (with its index) replaces the caller's, on 0 it is unchanged. */
JXLPR_EXPORT(int) JxLPRClient_AddOneWhite(LPR_HANDLE handle, LPR_WHITELIST_ENTRY* entry);
/* Adds up to 20 entries (LPR_WHITELIST_BATCH); status word; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_AddWhiteList(LPR_HANDLE handle, const LPR_WHITELIST_BATCH* batch);
/* Deletes the entry with this index (int64); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_DeleteOneWhite(LPR_HANDLE handle, const int64_t* index);
/* Deletes every entry (no record); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_ClearWhiteList(LPR_HANDLE handle);
/* Replaces the entry with the record's index (LPR_WHITELIST_ENTRY); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_ModifyWhiteList(LPR_HANDLE handle, const LPR_WHITELIST_ENTRY* entry);
/* Reads the entry of a plate into LPR_WHITELIST_ENTRY: at most 16 bytes of the
 * plate text are read and sent in a 16-byte field, zero-padded; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_QueryByChePai(LPR_HANDLE handle, const char* plate, LPR_WHITELIST_ENTRY* entry);
/* Reads one whitelist page (LPR_WHITELIST_QUERY to LPR_WHITELIST_PAGE; count at most 20); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_QueryByPage(LPR_HANDLE handle, const LPR_WHITELIST_QUERY* query, LPR_WHITELIST_PAGE* page);
/* Reads one page of the camera's log (LPR_LOG_QUERY to LPR_LOG_PAGE; count at most 20); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_QueryLog(LPR_HANDLE handle, const LPR_LOG_QUERY* query, LPR_LOG_PAGE* page);

/* ---- Factory test steps (answers as the camera sends them) ---- */

/* Starts the factory test (int32 answer); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_TestStart(LPR_HANDLE handle, int32_t* answer);
/* Factory test: default states (int32 answer); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_TestDefstatus(LPR_HANDLE handle, int32_t* answer);
/* Factory test: all outputs (int32 answer); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_TestCheckallout(LPR_HANDLE handle, int32_t* answer);
/* Factory test: all inputs (16-byte answer); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_TestCheckallIn(LPR_HANDLE handle, unsigned char* answer);
/* Factory test: other checks (16-byte answer); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_TestCheckOther(LPR_HANDLE handle, unsigned char* answer);
/* Factory test: reset (int32 answer); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_TestCheckReset(LPR_HANDLE handle, int32_t* answer);
/* Ends the factory test (int32 answer); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_TestCheckEXIT(LPR_HANDLE handle, int32_t* answer);

/* ---- Maintenance: reboot, reset, memory card, upgrade, transfer, configuration ---- */

/* Results of JxLPRClient_UpgradeRequest and JxLPRClient_TransferFileCMD:
 * the camera's status word, or one of the library's own values. */
#define LPR_UPGRADE_NO_REPLY (-1)        /* no reply header after the request */
#define LPR_UPGRADE_OK 0                 /* accepted: the camera installs the file and restarts */
#define LPR_UPGRADE_BUSY 1               /* camera: busy, try again */
#define LPR_UPGRADE_CHECK_FAILED 2       /* camera: the data failed its check */
#define LPR_UPGRADE_NO_CARD 3            /* camera: no memory card */
#define LPR_UPGRADE_LOW_MEMORY 4         /* camera: not enough memory (the file is still sent) */
#define LPR_UPGRADE_WRONG_HARDWARE 5     /* camera: hardware version does not match */
#define LPR_UPGRADE_TOO_LARGE 6          /* camera: file above 30 MB */
#define LPR_UPGRADE_BAD_NAME 7           /* file name without extension; file not valid */
#define LPR_UPGRADE_FILE_ERROR 8         /* file missing, empty, unreadable, changing while read, or longer
                                          * than LPR_UPGRADE_MAX_FILE */
#define LPR_UPGRADE_OTHER_PRODUCT 9      /* camera: installation file of another product */
#define LPR_UPGRADE_OLDER_VERSION 10     /* camera: version lower than the installed one */
#define LPR_UPGRADE_NOT_SENT 11          /* no connection, header or piece not sent (also when the camera answers
                                          * 0 to a file cut short), no status, refused extension */
#define LPR_TRANSFER_NO_MEMORY 13        /* transfer: no memory for the file */
#define LPR_TRANSFER_OPEN_FAILED 14      /* transfer: the file could not be opened */
#define LPR_TRANSFER_READ_FAILED 15      /* transfer: the file could not be read whole */
/* Largest file of JxLPRClient_UpgradeRequest and JxLPRClient_TransferFileCMD
 * (2 GiB less one byte): both send a file as it was read whole into memory,
 * and no larger object fits the 32-bit library. A longer file gives
 * LPR_UPGRADE_FILE_ERROR (upgrade) or LPR_TRANSFER_NO_MEMORY (transfer)
 * before anything is sent, in every build. */
#define LPR_UPGRADE_MAX_FILE 2147483647u
/* Largest ISP image (JxLPRClient_UpGradeISP); a larger file of an ISP model
 * is a firmware image for JxLPRClient_UpgradeRequest. */
#define LPR_ISP_MAX_FILE 2465791u

/* Results of JxLPRClient_Import_Config. */
#define LPR_IMPORT_OK 1             /* imported (camera status 0): the camera restarts */
#define LPR_IMPORT_FAILED 0         /* no connection, no or another reply, unknown status */
#define LPR_IMPORT_FILE_ERROR (-1)  /* file not opened, empty or larger than the configuration area */
#define LPR_IMPORT_NOT_SENT (-2)    /* header or area not sent */
#define LPR_IMPORT_NO_STATUS (-3)   /* status word missing */
#define LPR_IMPORT_STATUS_1 (-4)    /* camera status 1 */
#define LPR_IMPORT_STATUS_2 (-5)    /* camera status 2 */
/* The configuration area: a u32 length and at most this many bytes. */
#define LPR_CONFIG_AREA_SIZE 81920
#define LPR_CONFIG_MAX_BYTES 81916

/* Results of JxLPRClient_FormatTFCard: the camera's status word, or
 * LPR_TFCARD_REQUEST_FAILED when no status word arrived. */
#define LPR_TFCARD_FORMATTED 0
#define LPR_TFCARD_BUSY 1
#define LPR_TFCARD_NO_CARD 2
#define LPR_TFCARD_REQUEST_FAILED (-1)

/* Pictures stored on the camera's memory card. */
#define LPR_PICTURE_DIR_MAX 1000       /* entries of one folder listing */
#define LPR_PICTURE_MAX_BYTES 2000000  /* largest picture of JxLPRClient_GetPictureDate */
/* Largest pickup photo the library accepts. */
#define LPR_PICKUP_MAX_BYTES 2000000

typedef struct LPR_PICTURE_ENTRY {
    int32_t kind;   /* 0 folder, anything else a picture file */
    char name[64];  /* name within its folder */
} LPR_PICTURE_ENTRY;
JXLPR_ASSERT_SIZE(LPR_PICTURE_ENTRY, 68);

/* A folder listing (JxLPRClient_GetPictureDir), 68,008 bytes. */
typedef struct LPR_PICTURE_DIR {
    uint32_t status;  /* the camera's status, 0 = ok */
    uint32_t count;   /* entries that follow, at most LPR_PICTURE_DIR_MAX */
    LPR_PICTURE_ENTRY entries[LPR_PICTURE_DIR_MAX];
} LPR_PICTURE_DIR;
JXLPR_ASSERT_SIZE(LPR_PICTURE_DIR, 68008);

/* One picture (JxLPRClient_GetPictureDate), 2,000,008 bytes. */
typedef struct LPR_PICTURE_DATA {
    uint32_t status;  /* the camera's status, 0 = ok */
    uint32_t length;  /* bytes of data, at most LPR_PICTURE_MAX_BYTES */
    uint8_t data[LPR_PICTURE_MAX_BYTES];
} LPR_PICTURE_DATA;
JXLPR_ASSERT_SIZE(LPR_PICTURE_DATA, 2000008);

/* A pickup-photo request: 44 bytes sent as they are, then the local path
 * of the file to write (not sent). */
typedef struct LPR_PICKUP_PHOTO_REQUEST {
    uint8_t request[44];
    const char* path;
} LPR_PICKUP_PHOTO_REQUEST;
JXLPR_ASSERT_OFFSET32(LPR_PICKUP_PHOTO_REQUEST, path, 44);

/* Lists a folder of the camera's card (folder: a text of at most 127
 * bytes): status and count always; 1 with the entries when the status is 0
 * and the count above 0, else 0. A null folder or path gives 0 without a
 * request, here and in the other picture functions. */
JXLPR_EXPORT(int) JxLPRClient_GetPictureDir(LPR_HANDLE handle, const char* folder, LPR_PICTURE_DIR* out);
/* Reads one picture (path: at most 127 bytes); 1 when all its bytes
 * arrived; 0 otherwise: also for a reply without the picture (status other
 * than 0, or length 0; the camera's status is in the record, the length 0)
 * and for a picture above LPR_PICTURE_MAX_BYTES. */
JXLPR_EXPORT(int) JxLPRClient_GetPictureDate(LPR_HANDLE handle, const char* path, LPR_PICTURE_DATA* out);
/* Downloads a folder of any size into the local file, written piece by
 * piece as it arrives; 1, or 0 when the request failed or the file could not
 * be written whole (a file begun is then removed). */
JXLPR_EXPORT(int) JxLPRClient_DownloadPicDir(LPR_HANDLE handle, const char* folder, const char* localPath);
/* Takes a photo into the request's local file and the camera's status into
 * *status; 1, or 0 when the request failed, the reply was malformed or
 * oversized, the camera refused (status other than 0) or sent no photo, or
 * the file could not be written. The file is written whole or not at all: on
 * 0 an earlier file at the path stays as it was. */
JXLPR_EXPORT(int) JxLPRClient_GetPickupPhoto(LPR_HANDLE handle, const LPR_PICKUP_PHOTO_REQUEST* request,
                                             int* status);

/* Restarts the camera (int32 mode; the control sends 3); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_RebootDevice(LPR_HANDLE handle, const int32_t* mode);
/* Factory reset (int32: 1 everything, 0 keep network, users and device name); 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_ResetSettingDev(LPR_HANDLE handle, const int32_t* mode);
/* Clears the camera's offline database; 1 or 0. */
JXLPR_EXPORT(int) JxLPRClient_ClearDB(LPR_HANDLE handle);
/* Formats the memory card: the camera's status word (LPR_TFCARD_*). */
JXLPR_EXPORT(int) JxLPRClient_FormatTFCard(LPR_HANDLE handle);
/* Firmware upgrade with the file at path (".img", ".bin" or ".apk", case
 * counts; the camera decides on its size, up to LPR_UPGRADE_MAX_FILE bytes
 * that the library can hold): reads the file whole before
 * anything is sent (the camera gets it as it was when the upgrade began),
 * announces it, sends it in pieces of 8,192 bytes calling the progress
 * callback after each piece (1..90) and with 100 when the camera accepts a
 * file that went out whole. LPR_UPGRADE_* result; a null
 * or unknown handle gives LPR_UPGRADE_NOT_SENT. A refused extension shows a
 * message box on Windows. The aliases behave the same. */
JXLPR_EXPORT(int) JxLPRClient_UpgradeRequest(LPR_HANDLE handle, const char* path);
JXLPR_EXPORT(int) JxLPRClient_UpgradeCMD(LPR_HANDLE handle, const char* path);
JXLPR_EXPORT(int) JxLPRClient_UpgradeRobotCMD(LPR_HANDLE handle, const char* path);
/* Sends the whole file at path (at most LPR_ISP_MAX_FILE bytes) as the
 * camera's ISP image in one set, without progress: 1, or 0 for an unknown
 * handle, a file that is missing, empty, unreadable or too large, or a set
 * that failed. */
JXLPR_EXPORT(int) JxLPRClient_UpGradeISP(LPR_HANDLE handle, const char* path);
/* Sends a file (any extension but ".img" and ".apk") with a descriptor
 * text: the descriptor step, then the data in pieces with progress; the
 * camera's status of the data step, or an LPR_UPGRADE_* / LPR_TRANSFER_*
 * value of the library. */
JXLPR_EXPORT(int) JxLPRClient_TransferFileCMD(LPR_HANDLE handle, const char* path, const char* descriptor);
/* Writes the camera's configuration bytes to the file at path (binary):
 * 1; 0 when the read failed or the camera gave no (or an oversized)
 * configuration; -1 when the file could not be written whole. */
JXLPR_EXPORT(int) JxLPRClient_Export_Config(LPR_HANDLE handle, const char* path);
/* Sends the configuration in the file at path (binary, at most
 * LPR_CONFIG_MAX_BYTES bytes) to the camera: LPR_IMPORT_* result. */
JXLPR_EXPORT(int) JxLPRClient_Import_Config(LPR_HANDLE handle, const char* path);

/* ------------------------------------------------------------------------
 * Push channel
 *
 * The first successful registration below starts the connection's push
 * channel: a thread that stays connected to the camera's port 8065 (reporting
 * NET_MSG_CONNECTED, NET_MSG_CONNECTING after a failed attempt and
 * NET_MSG_RECONNECTING before each further one through LPR_MsgCallBack),
 * sends a heartbeat after 20 s without traffic on that connection, and calls
 * the registered callbacks on that thread, one at a time, in arrival order.
 * A message whose callback is not registered, or whose body is empty, is
 * dropped. The thread starts at most once per connection and only while the
 * connection is ready; it runs until JxLPRClient_Stop.
 * ------------------------------------------------------------------------ */

/* Stores the plate-result callback and its user data (shared with the
 * message and signal callbacks) and starts the push channel. 1 when the
 * channel started; 0 for an unknown handle, when the channel already runs or
 * the connection is not ready (the callback is stored all the same). The
 * fourth argument is not used. */
JXLPR_EXPORT(int) JxLPRClient_SetPlateInfoCallBack(LPR_HANDLE handle, LPR_PlateInfoCallBack callback, void* user,
                                                   int unused);
/* Stores the recognition-text callback and its own user data, marks the
 * connection ready for the push channel and starts it; results as
 * JxLPRClient_SetPlateInfoCallBack. */
JXLPR_EXPORT(int) JxLPRClient_SetRecognitionCallBack(LPR_HANDLE handle, LPR_RecognitionCallBack callback, void* user);

/* ------------------------------------------------------------------------
 * Liveness
 *
 * The liveness check sends an ICMP echo request with the record-route option
 * to the camera about every 3 s and reports the round-trip time as a signal
 * level through LPR_NetSigCallBack, on a thread of its own: 1 below 20 ms,
 * 2 below 100 ms, 3 below 500 ms, 4 below 1 s, 5 from 1 s on, 6 when the
 * request could not be sent or no answer came within 3 s. Other ICMP answers
 * (destination unreachable, ...) report nothing for that request. Raw ICMP
 * sockets need administrator rights: without them, or when the camera's
 * address cannot be resolved, the check ends at once and reports nothing.
 * JxLPRClient_Stop ends the check before it returns.
 * ------------------------------------------------------------------------ */

/* Stores the signal callback and its user data (shared with the message and
 * plate-result callbacks) and starts the liveness check. 1 when the check
 * started; 0 for an unknown handle, when the check already runs (the new
 * callback is used from the next request on), when the connection is not
 * ready, or for a connection without video objects (JxLPRClient_ConnectDevice
 * before JxLPRClient_OpenvideoStream); the callback is stored all the same. */
JXLPR_EXPORT(int) JxLPRClient_NetSigCallBack(LPR_HANDLE handle, LPR_NetSigCallBack callback, void* user);

/* ------------------------------------------------------------------------
 * Video and display
 *
 * A connection opened with video has a display: a thread that decodes the
 * camera's stream, paces the pictures by the stream's frame rate and shows
 * them in the attached window (on Windows with DirectDraw). Pictures are
 * decoded only while a window is attached. The functions below give 0 (or do
 * nothing) for a connection without display (JxLPRClient_ConnectDevice
 * before JxLPRClient_OpenvideoStream). The drawing callbacks run on the
 * display thread while it holds the display's lock: they must not call the
 * video and display functions of the same connection.
 * ------------------------------------------------------------------------ */

/* Attaches the display to the window (0 detaches): 1 when the window
 * changed, 0 when it was attached already. Then reads the trigger loop and
 * draws the loop's second cross line when its passing direction is 0. */
JXLPR_EXPORT(int) JxLPRClient_StartRealPlay(LPR_HANDLE handle, HWND window);
JXLPR_EXPORT(int) JxLPRClient_StartFaceRealPlay(LPR_HANDLE handle, HWND window);
JXLPR_EXPORT(int) JxLPRClient_StartRobotRealPlay(LPR_HANDLE handle, HWND window);
/* JxLPRClient_StartRealPlay with window 0. */
JXLPR_EXPORT(int) JxLPRClient_StopFaceRealPlay(LPR_HANDLE handle);
/* Moves the video to another window; as JxLPRClient_StartRealPlay. */
JXLPR_EXPORT(int) JxLPRClient_SetDisPlayWnd(LPR_HANDLE handle, HWND window);
/* The drawing callback, called per frame with the device context of the
 * picture stretched to the window: 1, or 0 while no window is attached. The
 * third argument is not used. */
JXLPR_EXPORT(int) JxLPRClient_SetDrawFunCallBack(LPR_HANDLE handle, LPR_DrawFunCallBack callback, int unused);
/* The overlay callback and its user data: the record it fills is drawn over
 * each frame (nothing is drawn while either is null). 1, or 0 while no window
 * is attached. */
JXLPR_EXPORT(int) JxLPRClient_SetSDKDrawFunCallBack_NEW(LPR_HANDLE handle, LPR_SDKDrawFunCallBack callback,
                                                        void* user);
/* Called after each shown frame with a null picture (and by the push channel
 * after each plate result with the scene). */
JXLPR_EXPORT(void) JxLPRClient_DrawVLoopsCallback(LPR_HANDLE handle, LPR_DrawVLoopsCallBack callback);
/* Called per frame with the frame as a BMP file, for 32-bit surfaces and
 * pictures up to 2304 x 1296. */
JXLPR_EXPORT(void) JxLPRClient_BMP(LPR_HANDLE handle, LPR_BMPCallBack callback);
/* Reads the trigger loop (up to five attempts) and draws it over the video
 * without an overlay callback while show is non-zero: 1, or 0 when all
 * attempts failed. */
JXLPR_EXPORT(int) JxLPRClient_ShowStaticVLoops(LPR_HANDLE handle, int show);
/* The connection's current frame rate (frames per second). */
JXLPR_EXPORT(int) JxLPRClient_GetRealFR(LPR_HANDLE handle);
/* Thinning: from the 50th picture on only every n-th picture is shown (n 1..6,
 * other values count as 1). 1, or 0 without display. */
JXLPR_EXPORT(int) JxLPRClient_DisplayFrameRate(LPR_HANDLE handle, int n);
/* The picture-size option (*value; 1 = large pictures: pushed scenes
 * re-encoded at 2304 x 1296, snapshots at 2360 x 1320). Nothing is sent.
 * 1, or 0 for a null value. */
JXLPR_EXPORT(int) JxLPRClient_SetIMGPixel(LPR_HANDLE handle, const int* value);

/* ---- Pictures ---- */

/* Asks for a JPEG file of the next shown picture at path (at most 255 bytes;
 * missing folders are created) with the quality 1..100 (with the picture-size
 * option 1: 2360 x 1320 at quality 100). 1 when accepted; 0 for a null or
 * empty path, a longer path, a folder that cannot be made, or while an
 * earlier request is still pending. Without a window nothing is decoded and a
 * request stays pending. */
JXLPR_EXPORT(int) JxLPRClient_GetSnapShootToJpeg(LPR_HANDLE handle, const char* path, int quality);
/* Writes image->encodedLength bytes of the image's encoded data (or, when
 * that is null, of its pixel data: the plate BMP file) to the file at path.
 * 1 written; 0 for a null image or path, a negative length or when the file
 * cannot be written. The last two arguments are not used. */
JXLPR_EXPORT(int) JxLPRClient_ImageSaveToJpegEx(const LPR_IMAGE* image, const char* path, int unused1, int unused2);
/* Builds a 24-bit BMP file (54-byte header, top-down, rows padded to 4 bytes)
 * from width x height 32-bit pixels (blue, green, red, unused) into out.
 * *outLength: on entry the size of out in bytes, on return the file's
 * length. Returns 1; 0 and nothing written when out is too small (*outLength
 * then holds the length needed), for a size below 1 or null pointers. */
JXLPR_EXPORT(int) JxLPRClient_BMP_DATE(void* out, int* outLength, const void* pixels, int width, int height);

/* ------------------------------------------------------------------------
 * Device discovery, network change and factory reset (see the records)
 *
 * A search listens with the packet-capture library (wpcap.dll on Windows,
 * loaded when a search starts; the library works without it) on every
 * interface it lists with an address, or, when it lists none, on a UDP socket
 * bound to port 37020. Each accepted answer is passed to the callback on a
 * search thread, one call at a time per search; the record is valid only
 * during the call. Answers are accepted by the device description they carry:
 *   JxLPRClient_StartFindDevice          cameras: "KP330" or "9040"
 *   JxLPRClient_StartFindFaceDevice      face terminals: "WX550"
 *   JxLPRClient_StartFindRobot           robots: "T6630"
 *   JxLPRClient_StartFindEmbeddedDevice  embedded hosts: "V1170"
 *   JxLPRClient_StartFindTVDevice        display terminals: "ZN707"
 * An answer without a description is accepted by every kind; an answer is
 * reported only with a software version of at least 7 characters.
 * ------------------------------------------------------------------------ */

/* Start a search; its handle, or 0 when it cannot be started. */
JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindDevice(LPR_FindDeviceCallBack callback, void* user);
JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindFaceDevice(LPR_FindDeviceCallBack callback, void* user);
JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindRobot(LPR_FindDeviceCallBack callback, void* user);
JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindEmbeddedDevice(LPR_FindDeviceCallBack callback, void* user);
JXLPR_EXPORT(LPR_FIND_HANDLE) JxLPRClient_StartFindTVDevice(LPR_FindDeviceCallBack callback, void* user);
/* Stop a search of any kind and free its handle: 1, or 0 for 0 or an unknown
 * handle. When it returns, the search's threads have ended and its callback is
 * no longer called (called from the search's own callback, the search ends
 * just after the callback returns). While it waits for the search's threads
 * it handles sent messages as JxLPRClient_Stop does (Windows): the calling
 * thread, when it owns a window, answers a message sent to it that it is
 * handling with the result 0, then keeps handling the messages other
 * threads send to its windows, so a search callback that SendMessage()s to
 * it does not hang the stop; a thread without windows (for example inside a
 * DLL's unload) waits itself. The four names are the same function. */
JXLPR_EXPORT(int) JxLPRClient_StopFindDevice(LPR_FIND_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_StopFindFaceDevice(LPR_FIND_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_StopFindRobot(LPR_FIND_HANDLE handle);
JXLPR_EXPORT(int) JxLPRClient_StopFindTVDevice(LPR_FIND_HANDLE handle);

/* Network change of a found device, addressed by its MAC (device->mac,
 * device->deviceType, and the new ip, mask, gateway and dns): multicast once
 * from each IPv4 address of the PC; the device's answer is not awaited.
 * LPR_NETCFG_SUBNET_MISMATCH (2, nothing sent) when ip and gateway differ
 * before ip's last "."; 1 when the request went out from at least one
 * address; 0 for a null record or when it could be sent from none. The
 * caller may reuse the record as soon as the call returns. The three names
 * are the same function. */
JXLPR_EXPORT(int) JxLPRClient_UpdateNetworkParam(const LPR_DEVICE_NET_INFO* device);
JXLPR_EXPORT(int) JxLPRClient_ChangeNetworkParam(const LPR_DEVICE_NET_INFO* device);
JXLPR_EXPORT(int) JxLPRClient_ChangeRobotNetworkParam(const LPR_DEVICE_NET_INFO* device);
/* The same in the second request form (no DNS server). */
JXLPR_EXPORT(int) JxLPRClient_ChangeNetworkParam1(const LPR_DEVICE_NET_INFO* device);
/* Factory settings for the device with this MAC (ip is kept with the
 * request but not sent): 1 when the request went out from at least one
 * address, 0 for a null text or when it could be sent from none. */
JXLPR_EXPORT(int) RestoreFactorySettings(const char* ip, const char* mac);

/* ------------------------------------------------------------------------
 * Text commands (face terminals, robots, display terminals)
 *
 * Each function sends one request of command 0x0F11xxxx with an optional
 * request text on the command port and copies the device's text reply into
 * the caller's buffer. Result: the reply's length in bytes (above 0); 0 for a
 * null or unknown handle, a failed request or an empty reply; -10 when the
 * reply does not fit replySize (nothing is copied). The reply is NOT
 * zero-terminated: clear the buffer first. Functions with a "Robot" name are
 * the same function under another name.
 *
 * Whitelist and snapshot requests longer than 4,194,304 bytes and advert
 * pictures longer than 104,857,600 bytes are not sent (result 0); when the
 * reply buffer is larger than 100 bytes it then receives the JSON text
 * "{\n\"message\":\"It's too long to send! Can't be greater than 4M bytes!\",\"result\" : \"1\"\n}"
 * (zero-terminated).
 * ------------------------------------------------------------------------ */

#define LPR_TEXT_REPLY_TOO_LONG (-10)
#define LPR_TEXT_REQUEST_LIMIT 4194304      /* whitelist and snapshot requests */
#define LPR_ADVERT_REQUEST_LIMIT 104857600  /* advert pictures */

/* The payment shown by a parking display terminal (JxLPRClient_LicensedPayment),
 * 2,220 bytes. Texts are zero-terminated within their field, plate and
 * message in the ANSI code page (GBK), the others in ASCII. */
typedef struct LPR_PAYMENT_INFO {
    char isCharge[8];
    char isEnableCashChange[8];
    float money;
    char reserved[4];
    char carType[20];
    char cph[32]; /* plate text */
    char parkDuration[32];
    char inTime[32];
    char outTime[32];
    char ccbQrcode[512];
    char apliayPayQrcode[512];
    char wechatPayQrcode[512];
    char cmbQrcode[512];
} LPR_PAYMENT_INFO;
JXLPR_ASSERT_SIZE(LPR_PAYMENT_INFO, 2220);
JXLPR_ASSERT_OFFSET(LPR_PAYMENT_INFO, money, 16);
JXLPR_ASSERT_OFFSET(LPR_PAYMENT_INFO, carType, 24);
JXLPR_ASSERT_OFFSET(LPR_PAYMENT_INFO, cph, 44);
JXLPR_ASSERT_OFFSET(LPR_PAYMENT_INFO, ccbQrcode, 172);
JXLPR_ASSERT_OFFSET(LPR_PAYMENT_INFO, cmbQrcode, 1708);

/* Requests without a text. */
JXLPR_EXPORT(int) JxLPRClient_GetCpuInfo(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetRobotCpuInfo(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetDeviceTime(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetRobotTime(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_DeleteWhiteList(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_DeleteAdvertPic(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_DeleteRobotAdvertPic(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_OpenDoor(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_RobotOpenDoor(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetDevicepara(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetRobotPara(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_DeleteDeviceLog(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_DeleteRobotLog(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetVersionInfo(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetRobotVersionInfo(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) ParameterRestoreFactorySettings(LPR_HANDLE handle, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_RobotParaRestoreFactorySettings(LPR_HANDLE handle, char* reply, int replySize);
/* Requests with a text of requestLength bytes. */
JXLPR_EXPORT(int) JxLPRClient_SetDeviceTime(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                            int replySize);
JXLPR_EXPORT(int) JxLPRClient_SetRobotTime(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                           int replySize);
JXLPR_EXPORT(int) JxLPRClient_SetWhiteList(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                           int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetWhiteList(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                           int replySize);
JXLPR_EXPORT(int) JxLPRClient_CheckWhiteList(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                             int replySize);
JXLPR_EXPORT(int) JxLPRClient_SendWhiteList(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                            int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetSnapshot(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                          int replySize);
/* Text or picture data. */
JXLPR_EXPORT(int) JxLPRClient_SetAdvertPic(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                           int replySize);
JXLPR_EXPORT(int) JxLPRClient_SetRobotAdvertPic(LPR_HANDLE handle, const char* request, int requestLength,
                                                char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetDeviceLog(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                           int replySize);
JXLPR_EXPORT(int) JxLPRClient_GetRobotLog(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                          int replySize);
JXLPR_EXPORT(int) JxLPRClient_SetDevicepara(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                            int replySize);
JXLPR_EXPORT(int) JxLPRClient_SetRobotPara(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                           int replySize);
JXLPR_EXPORT(int) JxLPRClient_DeviceReset(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                          int replySize);
JXLPR_EXPORT(int) JxLPRClient_RobotReset(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                         int replySize);
JXLPR_EXPORT(int) JxLPRClient_CommonCMD(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                        int replySize);
JXLPR_EXPORT(int) JxLPRClient_RobotCommonCMD(LPR_HANDLE handle, const char* request, int requestLength, char* reply,
                                             int replySize);
/* File downloads (the two middle arguments are not used). */
JXLPR_EXPORT(int) JxLPRClient_DownLoadFile1(LPR_HANDLE handle, const char* unused1, int unused2, char* reply,
                                            int replySize);
JXLPR_EXPORT(int) JxLPRClient_DownLoadFile2(LPR_HANDLE handle, const char* unused1, int unused2, char* reply,
                                            int replySize);
/* Face terminals: the face entry's reply is read into a buffer of the call
 * and dropped (the result tells its length); the face ID reply goes into
 * reply, which must hold 256 bytes (a longer reply: -10, nothing copied). */
JXLPR_EXPORT(int) JxLPRClient_FaceEntryCmd(LPR_HANDLE handle, int unused);
JXLPR_EXPORT(int) JxLPRClient_Get_Face_ID(LPR_HANDLE handle, char* reply, int unused);

/* Parking display prompts, sent as JxLPRClient_CommonCMD texts. Every text
 * is converted from the ANSI code page to UTF-8 and escaped for JSON. A
 * prompt whose JSON text does not fit its request (1,024 bytes for the
 * car-in prompt, 4,096 bytes for the payment) is not sent: result 0. */
JXLPR_EXPORT(int) JxLPRClient_LicensedCarIn(LPR_HANDLE handle, const char* msg, const char* carType, const char* plate,
                                            const char* reminderDay, float reminderMoney, int resultCode,
                                            int voiceType, char* reply, int replySize);
JXLPR_EXPORT(int) JxLPRClient_LicensedPayment(LPR_HANDLE handle, const char* msg, LPR_PAYMENT_INFO info,
                                              int resultCode, int voiceType, char* reply, int replySize);

/* ------------------------------------------------------------------------
 * Server mode and station client
 *
 * Frames in both directions: a 16-byte header of four little-endian u32
 * words {0x51589158, command, body length, 0} and the body. Frames the
 * library sends carry the command 0x0F130000 (NET_CMD_SERVER_DATA).
 * ------------------------------------------------------------------------ */

#define NET_CMD_SERVER_DATA 0x0F130000u
#define LPR_SERVER_MAX_DEVICES 64         /* devices served at once by one server */
#define LPR_SERVER_MAX_BODY (16u << 20)  /* a longer frame ends the device's connection */

/* Messages of LPR_ServerMessageCallBack. */
#define LPR_SERVER_CLIENT_CONNECTED 0
#define LPR_SERVER_CLIENT_DISCONNECTED 1
#define LPR_SERVER_LOOP_ENDED 2

/* A connected device (66 bytes). */
struct LPR_SERVER_CLIENT {
    char ip[64]; /* IPv4 text */
    uint16_t port; /* TCP port */
};
JXLPR_ASSERT_SIZE(LPR_SERVER_CLIENT, 66);

/* One frame from a device, valid during the receive callback (76 bytes in
 * the 32-bit module). */
struct LPR_SERVER_DATA {
    char ip[64];       /* the device's IPv4 text */
    uint8_t command;   /* low byte of the frame's command word */
    uint8_t reserved[3];
    const unsigned char* body;
    int32_t length;
};
JXLPR_ASSERT_SIZE32(LPR_SERVER_DATA, 76);
JXLPR_ASSERT_OFFSET32(LPR_SERVER_DATA, body, 68);

/* Starts listening on the port (all addresses) for up to 64 devices; the
 * server already made for the port is returned (and listens again when it
 * was stopped). 0 when the port cannot be listened on. */
JXLPR_EXPORT(LPR_SERVER_HANDLE) JxLPRClient_StartServer(int port);
/* Stops listening, closes every device connection (each announced with
 * LPR_SERVER_CLIENT_DISCONNECTED, then LPR_SERVER_LOOP_ENDED) and returns
 * once the server thread has ended (at once when called from a callback of
 * the server). The handle stays valid. 1, or 0 for an unknown server. */
JXLPR_EXPORT(int) JxLPRClient_StopServer(LPR_SERVER_HANDLE server);
/* Store a callback and its user data: 1, or 0 for an unknown server. */
JXLPR_EXPORT(int) JxLPRClient_SetReceiveDataCallBack(LPR_SERVER_HANDLE server, LPR_ReceiveDataCallBack callback,
                                                     void* user);
JXLPR_EXPORT(int) JxLPRClient_SetMesssageCallBack(LPR_SERVER_HANDLE server, LPR_ServerMessageCallBack callback,
                                                  void* user);
/* One frame of `length` data bytes to the device with the record's address
 * and port: 1 when sent whole, else 0 (also for a null record or data). */
JXLPR_EXPORT(int) JxLPRClient_SendDataToClient(LPR_SERVER_HANDLE server, const LPR_SERVER_CLIENT* client,
                                               const void* data, int length);
/* Does nothing: 1. */
JXLPR_EXPORT(int) JxLPRClient_StationLoadConctrl(int unused1, int unused2, int unused3);
/* Station search: not offered by the cameras; both do nothing and return 0. */
JXLPR_EXPORT(int) JxLPRClient_StartFindStation(void* unused1, void* unused2);
JXLPR_EXPORT(int) JxLPRClient_StopFindStation(void* unused);

/* Connects to a station (IPv4 text and port): its handle, or 0 when the
 * connection failed. Frames from the station go to the message callback; a
 * frame with body length 0, a failure or the station's close ends the
 * connection. */
JXLPR_EXPORT(LPR_STATION_HANDLE) JxLPRClient_ConnectStation(const char* ip, int port);
/* Stores the callback and its user data: 1, or 0 for an unknown station. */
JXLPR_EXPORT(int) JxLPRClient_SetClientMSGCallBack(LPR_STATION_HANDLE station, LPR_ClientMSGCallBack callback,
                                                   void* user);
/* One frame of `length` data bytes to the station: the number of data bytes
 * sent; -1 on failure or when not connected (a failed send ends the
 * connection); 0 for an unknown station. */
JXLPR_EXPORT(int) JxLPRClient_PCSendMsgToDevice(LPR_STATION_HANDLE station, const void* data, int length);

/* @@EXPORTS@@ (further functions follow by family) */

#endif /* JXLPRSDK_H */
