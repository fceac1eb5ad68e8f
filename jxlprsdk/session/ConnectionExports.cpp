// Opening and stopping connections, their ID numbers and the registration of
// their callbacks.
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "JxLPRSDK.h"
#include "display/Display.h"
#include "platform/Sync.h"
#include "platform/SysError.h"
#include "platform/WorkerThread.h"
#include "session/DeferredWork.h"
#include "session/ExportGuard.h"
#include "session/LibraryState.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

using namespace jxlpr;

namespace {

constexpr int kLoginAttempts = 3;
constexpr uint32_t kOpenPauseMs = 1000;
constexpr uint32_t kDevicePauseMs = 500;

enum class OpenKind {
    Video,   // JxLPRClient_OpenEx: log on, ID numbers, stream objects, the stream playing
    NoVideo, // JxLPRClient_OpenEx_Type with LPR_OPEN_NO_VIDEO: log on, ID numbers, ready at once
    Device,  // JxLPRClient_ConnectDevice: the login only
};

void CopyField(char* field, size_t size, const std::string& text)
{
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The whole open, under the open lock: connection object, login attempts,
// then the steps of its kind. The credentials are this call's own: the
// process-wide login texts are only where callers without arguments find them.
int OpenConnection(OpenKind kind, const char* name, const char* ip, int port, const LoginCredentials& credentials)
{
    std::unique_lock<std::mutex> lock(LibraryState::Instance().OpenLock(), std::defer_lock);
    try {
        lock.lock();
    } catch (const std::system_error& e) {
        // The open lock could not be taken: nothing is opened.
        LogLockFailure(e.code().value());
        LogValue(__LINE__, 0);
        return 0;
    }
    auto connection = std::make_shared<NET_AVPlayer>(ip, port);
    CopyField(connection->m_szUser, sizeof connection->m_szUser, credentials.user);
    CopyField(connection->m_szPassword, sizeof connection->m_szPassword, credentials.password);
    connection->m_pLogin = std::make_unique<CLoginSession>(connection->m_szIP, credentials);

    bool loggedIn = false;
    for (int attempt = 0; attempt < kLoginAttempts && !loggedIn; ++attempt) {
        LogEntry(__LINE__, name);
        loggedIn = connection->m_pLogin->Login() != 0;
        if (loggedIn)
            break;
        int status = connection->m_pLogin->Close();
        CSDKLog::GetInstance()->Print("load false\n");
        if (status != 0) {
            LogValue(__LINE__, status);
            return status; // a refusal by the camera ends the open at once
        }
        kplat::SleepMs(kind == OpenKind::Device ? kDevicePauseMs : kOpenPauseMs);
    }
    if (!loggedIn) {
        CErrorLog::GetInstance()->WriteError(kplat::LastError(), nullptr);
        LogValue(__LINE__, 0);
        return 0;
    }

    if (kind != OpenKind::Device) {
        CSDKLog::GetInstance()->Open(1);
        connection->QueryIDs();
    }
    connection->CreateAuxCfg();
    int handle = HandleTable::Instance().Insert(connection);
    connection->m_hSelf = handle;
    if (kind != OpenKind::Device) {
        // With or without video the connection has its stream objects (a
        // device connection has none until JxLPRClient_OpenvideoStream);
        // without video the stream is only not started.
        bool ready = connection->CreateStreamObjects() == 1;
        connection->DetachWindow();
        if (kind == OpenKind::NoVideo) {
            if (ready)
                connection->SetReady();
        } else {
            ready = ready && connection->OpenStream() == 0;
        }
        if (!ready) {
            // Nothing of a failed open stays: its threads end, its objects
            // are freed with the connection.
            HandleTable::Instance().Remove<NET_AVPlayer>(handle);
            connection->Stop();
            CErrorLog::GetInstance()->WriteError(kplat::LastError(), nullptr);
            LogValue(__LINE__, 0);
            return 0;
        }
        if (kind == OpenKind::Video)
            connection->m_bVideoOpened = 1;
    }
    LogValue(__LINE__, handle);
    return handle;
}

// The opens with user and password arguments: both given, they replace the
// process-wide login texts; otherwise those texts are used.
int OpenWithCredentials(OpenKind kind, const char* name, const char* ip, int port, const char* user,
                        const char* password)
{
    LogEntry(__LINE__, name);
    if (!ip) {
        LogEntry(__LINE__, name);
        return 0;
    }
    LibraryState& state = LibraryState::Instance();
    LoginTexts texts = state.GetLoginTexts();
    if (user && password) {
        state.SetLoginTexts(user, password, nullptr, false);
        texts.user = BoundedText(user, LibraryState::kLoginFieldSize - 1);
        texts.password = BoundedText(password, LibraryState::kLoginFieldSize - 1);
    }
    return OpenConnection(kind, name, ip, port, LoginCredentials{texts.user, texts.password, texts.text});
}

int ConnectDevice(const char* name, const char* ip, int port, const char* password)
{
    LogEntry(__LINE__, name);
    if (!ip) {
        LogEntry(__LINE__, name);
        return 0;
    }
    LibraryState& state = LibraryState::Instance();
    state.SetLoginTexts("admin", password, nullptr, false);
    LoginCredentials credentials{"admin", BoundedText(password, LibraryState::kLoginFieldSize - 1),
                                 state.GetLoginTexts().text};
    return OpenConnection(OpenKind::Device, name, ip, port, credentials);
}

// A connection stopped on a library thread when no thread could be made to
// stop it: its threads are asked to end and the object is kept for good (it
// must not be freed on one of its own threads).
void ParkUnstoppable(const std::shared_ptr<NET_AVPlayer>& connection)
{
    connection->RequestShutdown();
    DeferredWork::Keep(connection);
}

int StopConnection(const char* name, LPR_HANDLE handle)
{
    LogEntry(__LINE__, name);
    CSDKLog::GetInstance()->Print("====== JxLPRClient_Stop() called. will delete m_pSource ======\n");
    // Out of the table first: from now on nobody new reaches the connection;
    // calls already inside keep it alive until they return.
    std::shared_ptr<NET_AVPlayer> connection = HandleTable::Instance().Remove<NET_AVPlayer>(handle);
    if (!connection) {
        LogEntry(__LINE__, name);
        return 0;
    }
    connection->m_pfnPlateInfo = nullptr;
    connection->m_pfnUpgradeStatus = nullptr;
    connection->m_pfnMsg = nullptr;
    connection->m_pfnDrawVLoops = nullptr;
    if (kplat::WorkerThread::Current()) {
        // Stopped from inside a callback: a library thread cannot wait for
        // itself (nor safely for another connection's threads, which may be
        // waiting for it), so the deferred work stops the connection, joins
        // its threads and lets the object go after the last of them.
        if (!DeferredWork::Instance().Run([connection] { connection->Stop(); }))
            ParkUnstoppable(connection);
        LogValue(__LINE__, 1);
        return 1;
    }
    // The stop waits for the connection's threads, and a callback on one of
    // them may SendMessage to a window of this thread: while the stop runs,
    // this thread answers sent messages, so the callback's thread can end.
    // Made in the handler of such a message, the stop lets its sender go
    // first.
    kplat::RunHandlingSentMessages([&connection] { connection->Stop(); });
    LogValue(__LINE__, 1);
    return 1;
}

int ReadIDs(LPR_HANDLE handle, char* id1, char* id2, bool fromCamera, const char* name)
{
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, name);
    if (!connection || !id1 || !id2)
        return 0;
    if (fromCamera)
        connection->QueryIDs();
    uint8_t first, second;
    connection->GetIDs(&first, &second);
    *id1 = static_cast<char>(first);
    *id2 = static_cast<char>(second);
    return 1;
}

// A registration: entry line, the connection, the store, the value line.
template <class Store>
int Register(LPR_HANDLE handle, const char* name, Store store)
{
    LogEntry(__LINE__, name);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, name);
    if (!connection)
        return 0;
    store(*connection);
    LogValue(__LINE__, 1);
    return 1;
}

// The registration of a callback and its user value: the value is stored
// first, so that a thread that sees the new callback sees its value too.
template <class Callback>
int RegisterCallback(LPR_HANDLE handle, const char* name, std::atomic<void*> NET_AVPlayer::*userField,
                     std::atomic<Callback> NET_AVPlayer::*callbackField, Callback callback, void* user)
{
    return Register(handle, name, [&](NET_AVPlayer& c) {
        c.*userField = user;
        c.*callbackField = callback;
    });
}

int SetMsgCallBack(const char* name, LPR_HANDLE handle, LPR_MsgCallBack callback, void* user)
{
    return RegisterCallback(handle, name, &NET_AVPlayer::m_pUser, &NET_AVPlayer::m_pfnMsg, callback, user);
}

int SetUpgradeStatusCallBack(const char* name, LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback, void* user)
{
    return RegisterCallback(handle, name, &NET_AVPlayer::m_pUpgradeUser, &NET_AVPlayer::m_pfnUpgradeStatus, callback,
                            user);
}

} // namespace

// ---- Open and stop ----------------------------------------------------------------

JXLPR_EXPORT(int) JxLPRClient_OpenEx(const char* ip, int port, const char* user, const char* password) JXLPR_TRY
{
    return OpenWithCredentials(OpenKind::Video, "JxLPRClient_OpenEx", ip, port, user, password);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_OpenEx_Type(const char* ip, int port, const char* user, const char* password, int type)
JXLPR_TRY
{
    return OpenWithCredentials(type == LPR_OPEN_NO_VIDEO ? OpenKind::NoVideo : OpenKind::Video,
                               "JxLPRClient_OpenEx_Type", ip, port, user, password);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ConnectDevice(const char* ip, int port, int, const char* password) JXLPR_TRY
{
    return ConnectDevice("JxLPRClient_ConnectDevice", ip, port, password);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_OpenExNoVideoStream(const char* ip, int port, int, const char* password) JXLPR_TRY
{
    return ConnectDevice("JxLPRClient_OpenExNoVideoStream", ip, port, password);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ConnectRobot(const char* ip, int port, int, const char* password) JXLPR_TRY
{
    return ConnectDevice("JxLPRClient_ConnectRobot", ip, port, password);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_Stop(LPR_HANDLE handle)
JXLPR_TRY
{
    return StopConnection("JxLPRClient_Stop", handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ConnectStop(LPR_HANDLE handle)
JXLPR_TRY
{
    return StopConnection("JxLPRClient_ConnectStop", handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ConnectRobotStop(LPR_HANDLE handle) JXLPR_TRY
{
    return StopConnection("JxLPRClient_ConnectRobotStop", handle);
} JXLPR_CATCH(0)

// ---- Video on an open connection ----------------------------------------------------

namespace {

int OpenVideoStream(const char* name, LPR_HANDLE handle)
{
    LogEntry(__LINE__, name);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, name);
    if (!connection)
        return 0;
    // From a callback of the connection's own video threads the open follows
    // once the callback has returned; 1 means it was taken on.
    const int result =
        connection->OnVideoThread()
            ? (connection->DeferVideoRequest(connection, NET_AVPlayer::VideoRequest::Open, handle) ? 1 : 0)
            : connection->OpenVideo(handle);
    LogValue(__LINE__, result);
    return result;
}

int StopVideoStream(const char* name, LPR_HANDLE handle)
{
    LogEntry(__LINE__, name);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, __LINE__, name);
    if (!connection)
        return 0;
    const int result =
        connection->OnVideoThread()
            ? (connection->DeferVideoRequest(connection, NET_AVPlayer::VideoRequest::Stop, handle) ? 1 : 0)
            : connection->StopVideo();
    LogValue(__LINE__, result);
    return result;
}

} // namespace

JXLPR_EXPORT(int) JxLPRClient_OpenvideoStream(LPR_HANDLE handle) JXLPR_TRY
{
    return OpenVideoStream("JxLPRClient_OpenvideoStream", handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_OpenDeviceVideoStream(LPR_HANDLE handle) JXLPR_TRY
{
    return OpenVideoStream("JxLPRClient_OpenDeviceVideoStream", handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_OpenvideoRobotStream(LPR_HANDLE handle) JXLPR_TRY
{
    return OpenVideoStream("JxLPRClient_OpenvideoRobotStream", handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopvideoStream(LPR_HANDLE handle) JXLPR_TRY
{
    return StopVideoStream("JxLPRClient_StopvideoStream", handle);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_StopvideoRobotStream(LPR_HANDLE handle) JXLPR_TRY
{
    return StopVideoStream("JxLPRClient_StopvideoRobotStream", handle);
} JXLPR_CATCH(0)

// ---- ID numbers -------------------------------------------------------------------

JXLPR_EXPORT(int) JxLPRClient_GetID(LPR_HANDLE handle, char* id1, char* id2) JXLPR_TRY
{
    return ReadIDs(handle, id1, id2, false, "JxLPRClient_GetID");
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetFaceID(LPR_HANDLE handle, char* id1, char* id2) JXLPR_TRY
{
    return ReadIDs(handle, id1, id2, true, "JxLPRClient_GetFaceID");
} JXLPR_CATCH(0)

// ---- Callback registration ----------------------------------------------------------

JXLPR_EXPORT(int) JxLPRClient_SetMsgCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user) JXLPR_TRY
{
    return SetMsgCallBack("JxLPRClient_SetMsgCallBack", handle, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetStateCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user) JXLPR_TRY
{
    return SetMsgCallBack("JxLPRClient_SetStateCallBack", handle, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetTVDeviceStateCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user)
JXLPR_TRY
{
    return SetMsgCallBack("JxLPRClient_SetTVDeviceStateCallBack", handle, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_SetRobotStateCallBack(LPR_HANDLE handle, LPR_MsgCallBack callback, void* user) JXLPR_TRY
{
    return SetMsgCallBack("JxLPRClient_SetRobotStateCallBack", handle, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_IOCallBack(LPR_HANDLE handle, LPR_IOCallBack callback, void* user) JXLPR_TRY
{
    return RegisterCallback(handle, "JxLPRClient_IOCallBack", &NET_AVPlayer::m_pIOUser,
                            &NET_AVPlayer::m_pfnIO, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_RS485CallBack(LPR_HANDLE handle, LPR_RS485CallBack callback, void* user) JXLPR_TRY
{
    return RegisterCallback(handle, "JxLPRClient_RS485CallBack", &NET_AVPlayer::m_pRS485User,
                            &NET_AVPlayer::m_pfnRS485, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int)
JxLPRClient_SetDeviceSendMsgToPcCallBack(LPR_HANDLE handle, LPR_DeviceSendMsgToPcCallBack callback, void* user)
JXLPR_TRY
{
    return RegisterCallback(handle, "JxLPRClient_SetDeviceSendMsgToPcCallBack", &NET_AVPlayer::m_pDeviceMsgUser,
                            &NET_AVPlayer::m_pfnDeviceMsg, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int)
JxLPRClient_SetDeviceSendOtherMsgToPcCallBack(LPR_HANDLE handle, LPR_DeviceSendOtherMsgToPcCallBack callback,
                                              void* user) JXLPR_TRY
{
    return RegisterCallback(handle, "JxLPRClient_SetDeviceSendOtherMsgToPcCallBack", &NET_AVPlayer::m_pOtherMsgUser,
                            &NET_AVPlayer::m_pfnOtherMsg, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int)
JxLPRClient_SetDeviceSendUnRecPicToPcCallBack(LPR_HANDLE handle, LPR_DeviceSendUnRecPicToPcCallBack callback,
                                              void* user) JXLPR_TRY
{
    return RegisterCallback(handle, "JxLPRClient_SetDeviceSendUnRecPicToPcCallBack", &NET_AVPlayer::m_pUnRecPicUser,
                            &NET_AVPlayer::m_pfnUnRecPic, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_UpgradeStatusCallBack(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback, void* user)
JXLPR_TRY
{
    return SetUpgradeStatusCallBack("JxLPRClient_UpgradeStatusCallBack", handle, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_UpgradeCallBackStatus(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback, void* user)
JXLPR_TRY
{
    return SetUpgradeStatusCallBack("JxLPRClient_UpgradeCallBackStatus", handle, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int)
JxLPRClient_TransferFileCallBackStatus(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback, void* user) JXLPR_TRY
{
    return SetUpgradeStatusCallBack("JxLPRClient_TransferFileCallBackStatus", handle, callback, user);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int)
JxLPRClient_UpgradeRobotCallBackStatus(LPR_HANDLE handle, LPR_UpgradeStatusCallBack callback, void* user) JXLPR_TRY
{
    return SetUpgradeStatusCallBack("JxLPRClient_UpgradeRobotCallBackStatus", handle, callback, user);
} JXLPR_CATCH(0)
