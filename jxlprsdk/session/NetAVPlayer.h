// NET_AVPlayer: the connection object behind an LPR_HANDLE.
//
// One object per open camera connection, registered in the handle table by
// the open functions and removed by JxLPRClient_Stop. It holds the camera's
// address, the login session, the push channel, the liveness check and, with
// video, the video path, every registered callback with its user data, and the
// request helpers through which every function reaches the command port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "JxLPRSDK.h"
#include "session/HandleTable.h"

namespace jxlpr {

class CLoginSession;

// First word of every command-port frame.
constexpr uint32_t CFG_HEAD_FLAG = 0x51589158u;
// The command port of the camera.
constexpr uint16_t kCommandPort = 8062;
// Reply commands carry the request's command with these bits set.
constexpr uint32_t kReplyFlag = 0xF0000000u;

// The 16-byte frame header of the command protocol (little-endian words).
struct FrameHeader16 {
    uint32_t magic;
    uint32_t command;
    uint32_t length;
    uint32_t parameter;
};
static_assert(sizeof(FrameHeader16) == 16, "frame header is 16 bytes");

class NET_AVPlayer : public HandleObject {
public:
    NET_AVPlayer(const char* ip, int port);
    ~NET_AVPlayer() override;

    // ---- Request helpers (one TCP connection to port 8062 each) ----------

    // Plain get: header {magic, command, 0, parameter}; the reply command must
    // be command | 0xF0000000; a reply length of 0 is success with nothing
    // read; otherwise exactly *size bytes are read into out. 1 or 0.
    int ConfigRead(uint32_t command, void* out, int* size, uint32_t parameter = 0);
    // Get with a request body; the reply command is not compared; exactly
    // outSize bytes are read into out. 1 or 0.
    int ConfigGet(uint32_t command, const void* body, int bodyLength, void* out, int outSize);
    // Set: header and body; the reply command must match; then, by command,
    // a status word (see the status-word commands). 1 or 0, or for 0x6103 the
    // status word itself.
    int ConfigSet(uint32_t command, const void* body, int length);
    // Text request: the reply's length in bytes (above 0), 0 for a failure or
    // an empty reply, -10 when the reply does not fit replySize (nothing read).
    int FaceConfigGet(uint32_t command, const char* request, int requestLength, char* reply, unsigned replySize);

    // ---- Messages ---------------------------------------------------------

    // The one path by which the library reports a connection message.
    void CallMsgFun(int message, void* data);

    // ---- State (members as the connection's threads share them) -----------

    char m_szIP[128] = {};
    int32_t m_nPort = 0;
    char m_szUser[32] = {};
    char m_szPassword[32] = {};
    HWND m_hPlayWnd = nullptr;
    uint8_t m_nTransport = 1;
    uint8_t m_bNoVideo = 0;

    void* m_pUser = nullptr;
    void* m_pUpgradeUser = nullptr;
    void* m_pIOUser = nullptr;
    void* m_pRS485User = nullptr;
    void* m_pSDKDrawUser = nullptr;
    void* m_pRecognitionUser = nullptr;
    void* m_pDeviceMsgUser = nullptr;
    void* m_pOtherMsgUser = nullptr;
    void* m_pUnRecPicUser = nullptr;

    std::atomic<int> m_bSessionReady{0};
    std::atomic<int> m_nStreamState{0};
    std::atomic<int32_t> m_nBitRate{0};
    int32_t m_nDecodedWidth = 0;
    int32_t m_nDecodedHeight = 0;
    int32_t m_nVideoWidth = 0;
    int32_t m_nVideoHeight = 0;
    int32_t m_nFrameRate = 25;
    std::atomic<int32_t> m_nRealFrameRate{0};
    uint16_t m_nPayloadType = 0;
    LPR_HANDLE m_hSelf = 0;

    LPR_MsgCallBack m_pfnMsg = nullptr;
    LPR_MsgCallBack m_pfnMsgSaved = nullptr;
    LPR_DrawVLoopsCallBack m_pfnDrawVLoops = nullptr;
    LPR_BMPCallBack m_pfnBMP = nullptr;
    LPR_PlateInfoCallBack m_pfnPlateInfo = nullptr;
    LPR_DrawFunCallBack m_pfnDrawFun = nullptr;
    LPR_SDKDrawFunCallBack m_pfnSDKDrawFun = nullptr;
    LPR_UpgradeStatusCallBack m_pfnUpgradeStatus = nullptr;
    LPR_RS485CallBack m_pfnRS485 = nullptr;
    LPR_IOCallBack m_pfnIO = nullptr;
    LPR_NetSigCallBack m_pfnNetSig = nullptr;
    LPR_DeviceSendMsgToPcCallBack m_pfnDeviceMsg = nullptr;
    LPR_DeviceSendOtherMsgToPcCallBack m_pfnOtherMsg = nullptr;
    LPR_DeviceSendUnRecPicToPcCallBack m_pfnUnRecPic = nullptr;
    LPR_RecognitionCallBack m_pfnRecognition = nullptr;

    uint8_t m_DecoderConfig[256] = {};
    int32_t m_nDecoderConfigLen = 0;

    int m_nShowLoops = 0;
    int m_nImgPixel = 0;
    int32_t m_nLoopX[4] = {};
    int32_t m_nLoopY[4] = {};

    // Owned session objects. The push channel (m_pAuxCfg), the liveness
    // check (m_pPingDevice) and the video path (m_pConduit, m_pSource,
    // m_pDisplay, m_pRtspSession) join them with their own code.
    std::unique_ptr<CLoginSession> m_pLogin;

    uint8_t m_bVideoOpened = 0;
    uint8_t m_nID1 = 0;
    uint8_t m_nID2 = 0;
};

// Resolves a handle for a function: the live connection, or null after
// writing the function's second log line (null, unknown or freed handle).
std::shared_ptr<NET_AVPlayer> ResolveConnection(LPR_HANDLE handle, int site, const char* function);

} // namespace jxlpr
