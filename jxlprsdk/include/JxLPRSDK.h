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

/* Result of the network-setting functions when the address and the gateway
 * differ before the address's last "." (nothing is sent). */
#define LPR_NETCFG_SUBNET_MISMATCH 2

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

/* @@RECORDS-BEGIN@@ (records of the settings and lists) */
/* @@RECORDS-END@@ */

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

/* Closes the library's log file; nothing else (connections keep running). */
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

/* @@EXPORTS@@ (further functions follow by family) */

#endif /* JXLPRSDK_H */
