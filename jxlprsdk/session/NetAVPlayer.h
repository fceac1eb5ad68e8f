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
#include <deque>
#include <memory>
#include <mutex>

#include "JxLPRSDK.h"
#include "protocol/TcpSocket.h"
#include "session/HandleTable.h"
#include "session/LoginSession.h"
#include "platform/Sync.h"

namespace jxlpr {

class CAuxCfg;
class CPingDevice;
class CBufferConduit;
class CDisplay;
class CAVSource;
class CRtspSession;

// Commands whose set is answered with a status word after the reply header.
constexpr uint32_t kCmdUserAccounts = 0x1801;
constexpr uint32_t kCmdWhitelistBatch = 0x7101;
constexpr uint32_t kCmdEncoding = 0x500B;
constexpr uint32_t kCmdTriggerLoop = 0x7003;
constexpr uint32_t kCmdPlateFilter = 0x7014;
constexpr uint32_t kCmdPlateRemap = 0x7018;
constexpr uint32_t kCmdStableOutput = 0x701A;
constexpr uint32_t kCmdFormatCard = 0x6103;
// ConfigSet's result for a format request (0x6103) that failed before the
// camera's status word arrived; never 0 (formatted), 1 (busy) or 2 (no card).
constexpr int kFormatRequestFailed = -1;
// FaceConfigGet's result for a reply that does not fit the caller's buffer.
constexpr int kReplyTooLong = -10;
// Text requests longer than this wait up to 80 s for their reply.
constexpr int kLongTextRequest = 10240;

class NET_AVPlayer : public HandleObject {
public:
    // Copies the address text (at most 127 bytes) and the port's low 16 bits.
    NET_AVPlayer(const char* ip, int port);
    // Stops what still runs and frees the owned objects; runs when the last
    // reference (handle table, a function in progress) is dropped.
    ~NET_AVPlayer() override;
    NET_AVPlayer(const NET_AVPlayer&) = delete;
    NET_AVPlayer& operator=(const NET_AVPlayer&) = delete;

    // ---- Request helpers (one TCP connection to port 8062 each) ----------

    // Every helper connects within 3 s and waits at most 5 s for each arrival
    // (80 s for text requests over 10,240 bytes), so a camera that does not
    // answer costs at most those time-outs. Nothing is ever read beyond the
    // caller's size, whatever length the camera's reply announces. Invalid
    // arguments (a negative size, a null buffer with a size above 0) fail
    // without any traffic. A failed request leaves in the caller's record
    // what arrived before the failure.

    // Plain get: header {magic, command, 0, parameter}; the reply command must
    // be command | 0xF0000000; a reply length of 0 is success with nothing
    // read; otherwise exactly *size bytes are read into out. 1 or 0.
    int ConfigRead(uint32_t command, void* out, int* size, uint32_t parameter = 0);
    // Get with a request body; the reply command is not compared; exactly
    // outSize bytes are read into out. 1 or 0.
    int ConfigGet(uint32_t command, const void* body, int bodyLength, void* out, int outSize);
    // Set: header and body; the reply command must match; then, by command:
    // 0x1801, 0x7101, 0x500B, 0x7003, 0x7014, 0x7018, 0x701A read a status
    // word and succeed (1) only when it arrived and is 0; 0x6103 returns the
    // status word itself, or kFormatRequestFailed when the request failed;
    // every other command succeeds on the matching reply header alone. 1 or 0.
    int ConfigSet(uint32_t command, const void* body, int length);
    // Text request: the reply's length in bytes (above 0), 0 for a failure or
    // an empty reply, kReplyTooLong (-10) when the reply does not fit
    // replySize (nothing of it is read). The reply is not zero-terminated.
    // The request and the reply go in pieces of CTcpSocket::kPieceSize, each
    // within its time-out (sending: m_nTextSendTimeoutMs), with no bound on
    // the whole: a large body on a slow link that keeps moving is sent
    // whole, a peer that stops reading fails the request one time-out later.
    int FaceConfigGet(uint32_t command, const char* request, int requestLength, char* reply, unsigned replySize);
    // The send time-out of each piece of a text request; tests shorten it.
    std::atomic<int> m_nTextSendTimeoutMs{CTcpSocket::kRequestTimeoutMs};

    // ---- Lifecycle ----------------------------------------------------------

    // Stops the connection's threads and closes the idle login connection;
    // the objects stay until the destructor. Harmless to call again. 1.
    int Stop();
    // Asks every thread of the connection to end without waiting for any
    // (for a connection that must be let go on one of its own threads).
    void RequestShutdown();
    // Ready without a stream (an open without video): session ready, state 0.
    void SetReady();
    // Creates the push channel (stopped) unless the connection has one.
    void CreateAuxCfg();
    // Creates the liveness check (stopped) unless the connection has one.
    void CreatePingDevice();
    void SuspendMsgFun();
    void ResumeMsgFun();
    bool IsStopped() const { return m_bStopped.load(); }

    // ---- Video path -------------------------------------------------------

    // Creates what the stream needs and does not exist yet: unless m_bNoVideo
    // the conduit (8 MiB, non-blocking writes, low-water mark 128 KiB, frame
    // mode) and the display; the RTSP session; the push channel and the
    // liveness check unless the connection has them; the video source of the
    // transport, initialised with the session, the conduit and the display.
    // A set left by an earlier stream (JxLPRClient_StopvideoStream) is used
    // again. 1 when everything exists and the source is initialised; 0
    // otherwise, also once the connection is stopped. What was created stays
    // until DestroyStreamObjects.
    int CreateStreamObjects();
    // Starts the source and waits for the stream to play: at most 100 polls
    // 500 ms apart. 0 once the stream plays; -1 when the source thread could
    // not start, the source gave up, the connection was stopped meanwhile or
    // the stream did not play in time (the source is then stopped: a failed
    // open leaves no thread running).
    int OpenStream();
    // Stops the source (its thread has ended on return), aborts the conduit
    // and stops the display. The objects stay and may be started again.
    void StopStream();
    // Frees the video objects, each after its thread has ended: source,
    // display, conduit, RTSP session.
    void DestroyStreamObjects();
    bool IsStreamOpen() const { return m_bVideoOpened.load() != 0; }
    // Detaches the video window (the display's window and m_hPlayWnd 0).
    void DetachWindow();

    // JxLPRClient_OpenvideoStream on this connection (handle: its handle):
    // the stream objects, the stream started and waited for, no connection
    // messages meanwhile. 1 when the stream plays (at once when it already
    // does), else 0 with no thread of it left running.
    int OpenVideo(LPR_HANDLE handle);
    // JxLPRClient_StopvideoStream: the window detached, the source and the
    // display stopped (their threads joined). 1.
    int StopVideo();

    // True on this connection's video source or display thread: there the
    // video can be neither stopped (the thread cannot wait for itself) nor
    // started (the source cannot start its own thread again).
    bool OnVideoThread() const;
    // A video request made on such a thread: it is carried out after the
    // calling callback has returned, in the order made, on a thread of the
    // library's deferred work, which holds self until then. A stop request
    // asks the source to end at once. false when no thread can take it.
    enum class VideoRequest { Open, Stop };
    bool DeferVideoRequest(const std::shared_ptr<NET_AVPlayer>& self, VideoRequest request, LPR_HANDLE handle);
    // Runs f(CDisplay&) when the connection has a display and returns
    // whether it had one; false (f not called) without a display. Once
    // created, the display lives as long as the connection, so no lock is
    // taken: f may run on any thread, also inside a callback of the display
    // thread while another thread stops the stream (which holds the video
    // lock while it joins that thread). What f does with the display is the
    // display's own concern.
    template <class F>
    bool WithDisplay(F&& f)
    {
        CDisplay* display = m_displayView.load(std::memory_order_acquire);
        if (!display)
            return false;
        f(*display);
        return true;
    }

    // The two ID numbers read after login, and reading them again from the
    // camera through the login session (both 0 when that fails; unchanged
    // for a connection without login session).
    void GetIDs(uint8_t* id1, uint8_t* id2) const;
    void QueryIDs();

    // ---- Messages ---------------------------------------------------------

    // The one path by which the library reports a connection message: calls
    // the message callback (when set) with m_hSelf, the message, data, 0 and
    // m_pUser; an exception it throws is caught and dropped.
    void CallMsgFun(int message, void* data);

    // ---- State (members as the connection's threads share them) -----------

    char m_szIP[128] = {};
    int32_t m_nPort = 0;
    char m_szUser[32] = {};
    char m_szPassword[32] = {};
    HWND m_hPlayWnd = nullptr;
    uint8_t m_nTransport = 1;
    uint8_t m_bNoVideo = 0;

    // The callbacks and their user data are set by the registering functions
    // on the caller's thread and read by the push, liveness and display
    // threads while those run: each is atomic. A callback's user data is
    // stored before the callback, so a thread that reads a callback and then
    // its user data never pairs a new callback with the user data it replaced
    // when only one of them changes.
    std::atomic<void*> m_pUser{nullptr};
    std::atomic<void*> m_pUpgradeUser{nullptr};
    std::atomic<void*> m_pIOUser{nullptr};
    std::atomic<void*> m_pRS485User{nullptr};
    std::atomic<void*> m_pSDKDrawUser{nullptr};
    std::atomic<void*> m_pRecognitionUser{nullptr};
    std::atomic<void*> m_pDeviceMsgUser{nullptr};
    std::atomic<void*> m_pOtherMsgUser{nullptr};
    std::atomic<void*> m_pUnRecPicUser{nullptr};

    std::atomic<int> m_bSessionReady{0};
    std::atomic<int> m_nStreamState{0};
    std::atomic<int32_t> m_nBitRate{0};
    // Written by the source and display threads, read by the others.
    std::atomic<int32_t> m_nDecodedWidth{0};
    std::atomic<int32_t> m_nDecodedHeight{0};
    std::atomic<int32_t> m_nVideoWidth{0};
    std::atomic<int32_t> m_nVideoHeight{0};
    std::atomic<int32_t> m_nFrameRate{25};
    std::atomic<int32_t> m_nRealFrameRate{0};
    uint16_t m_nPayloadType = 0;
    std::atomic<LPR_HANDLE> m_hSelf{0};

    std::atomic<LPR_MsgCallBack> m_pfnMsg{nullptr};
    std::atomic<LPR_MsgCallBack> m_pfnMsgSaved{nullptr};
    std::atomic<LPR_DrawVLoopsCallBack> m_pfnDrawVLoops{nullptr};
    std::atomic<LPR_BMPCallBack> m_pfnBMP{nullptr};
    std::atomic<LPR_PlateInfoCallBack> m_pfnPlateInfo{nullptr};
    std::atomic<LPR_DrawFunCallBack> m_pfnDrawFun{nullptr};
    std::atomic<LPR_SDKDrawFunCallBack> m_pfnSDKDrawFun{nullptr};
    std::atomic<LPR_UpgradeStatusCallBack> m_pfnUpgradeStatus{nullptr};
    std::atomic<LPR_RS485CallBack> m_pfnRS485{nullptr};
    std::atomic<LPR_IOCallBack> m_pfnIO{nullptr};
    std::atomic<LPR_NetSigCallBack> m_pfnNetSig{nullptr};
    std::atomic<LPR_DeviceSendMsgToPcCallBack> m_pfnDeviceMsg{nullptr};
    std::atomic<LPR_DeviceSendOtherMsgToPcCallBack> m_pfnOtherMsg{nullptr};
    std::atomic<LPR_DeviceSendUnRecPicToPcCallBack> m_pfnUnRecPic{nullptr};
    std::atomic<LPR_RecognitionCallBack> m_pfnRecognition{nullptr};

    uint8_t m_DecoderConfig[256] = {};
    int32_t m_nDecoderConfigLen = 0;

    // Display options, set by the caller's thread while the display and push
    // threads read them.
    std::atomic<int> m_nShowLoops{0};
    std::atomic<int> m_nImgPixel{0};
    // The static loop's corners: written and read whole under m_loopLock.
    void SetLoopCorners(const int32_t x[4], const int32_t y[4]);
    void GetLoopCorners(int32_t x[4], int32_t y[4]) const;

    // Owned session objects. The push channel (m_pAuxCfg), the liveness
    // check (m_pPingDevice) and the video path (m_pConduit, m_pSource,
    // m_pDisplay, m_pRtspSession) join them with their own code.
    std::unique_ptr<CLoginSession> m_pLogin;
    std::unique_ptr<CAuxCfg> m_pAuxCfg;
    std::unique_ptr<CPingDevice> m_pPingDevice;

    // The video path. Created, started, stopped and freed under
    // m_videoLock; the source and the display threads use them only between
    // a start and the stop that joins them.
    std::unique_ptr<CBufferConduit> m_pConduit;
    std::unique_ptr<CDisplay> m_pDisplay;
    std::unique_ptr<CAVSource> m_pSource;
    std::unique_ptr<CRtspSession> m_pRtspSession;

    std::atomic<uint8_t> m_bVideoOpened{0};
    std::atomic<uint8_t> m_nID1{0};
    std::atomic<uint8_t> m_nID2{0};

    // Serialises JxLPRClient_OpenvideoStream calls on this connection: the
    // message callback kept aside while one opens is not lost to another.
    std::mutex m_openVideoLock;

private:
    // Carries out the deferred video requests until none is left.
    void RunVideoRequests();
    void Shutdown();
    // StopStream with m_videoLock held.
    void StopStreamLocked();

    std::atomic<bool> m_bStopped{false};
    int32_t m_nLoopX[4] = {};
    int32_t m_nLoopY[4] = {};
    mutable std::mutex m_loopLock;
    std::mutex m_videoLock;
    // m_pDisplay for WithDisplay: set once the display exists, cleared only
    // when the connection is freed.
    std::atomic<CDisplay*> m_displayView{nullptr};
    // m_pSource for the deferred stop's immediate request, likewise.
    std::atomic<CAVSource*> m_sourceView{nullptr};
    // Deferred video requests (VideoRequest, handle) and whether a thread
    // carries them out now.
    std::mutex m_requestLock;
    std::deque<std::pair<VideoRequest, LPR_HANDLE>> m_requests;
    bool m_requestsRunning = false;
    // Set by Stop: ends a stream wait at once.
    kplat::Event m_stopEvent{true, false};
};

// Resolves a handle for a function: the live connection, or null after
// writing the function's second log line (null, unknown or freed handle).
// The returned reference keeps the object alive while the function uses it,
// also when another thread stops the handle meanwhile.
std::shared_ptr<NET_AVPlayer> ResolveConnection(LPR_HANDLE handle, int site, const char* function);

} // namespace jxlpr
