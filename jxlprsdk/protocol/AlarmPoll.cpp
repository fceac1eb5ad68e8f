/*
 * Polls a camera's web server for its alarm status on a worker thread and turns each answer into a
 * connection message. Thread builds the credentials once, then repeats Round, waits the interval
 * and, when a keep-alive exists and 5000 ms have passed, calls it. Round keeps its HTTP socket on
 * its own stack and publishes it in m_socket under m_socketLock only while it is in use, so
 * OnStopRequested can abort a blocked exchange from another thread.
 */
#include "protocol/AlarmPoll.h"

#include <cstring>

#include "platform/Sync.h"
#include "protocol/Base64.h"
#include "protocol/HttpSocket.h"
#include "session/NetAVPlayer.h"
#include "video/RtspSession.h"

namespace jxlpr {

namespace {

constexpr size_t kMaxCredentialText = 127;
constexpr uint32_t kKeepAliveMs = 5000;
constexpr int kAnswerSize = 4096;

// Searches only the first length bytes and needs no terminator in text; when what is longer than
// length the loop never runs and the result is false.
bool Holds(const char* text, size_t length, const char* what)
{
    size_t n = std::strlen(what);
    for (size_t i = 0; i + n <= length; ++i)
        if (std::memcmp(text + i, what, n) == 0)
            return true;
    return false;
}

template <size_t N>
std::string FieldText(const char (&field)[N])
{
    // Copies up to the first NUL, or all N bytes when the field is full and has none; a char[16]
    // holding 16 letters gives 16 characters.
    const void* end = std::memchr(field, '\0', N);
    return std::string(field, end ? static_cast<size_t>(static_cast<const char*>(end) - field) : N);
}

} // namespace

int AlarmMessageFor(const char* answer, size_t length)
{
    if (!answer)
        return 0;
    // Status 2 is tested first, so a body holding both texts gives NET_MSG_ALARM_STATUS_2.
    if (Holds(answer, length, "getalarmstatus= 2"))
        return NET_MSG_ALARM_STATUS_2;
    if (Holds(answer, length, "getalarmstatus= 3"))
        return NET_MSG_ALARM_STATUS_3;
    return 0;
}

std::string AlarmCredentials(const std::string& user, const std::string& password)
{
    std::string text = user + ":" + password;
    if (text.size() > kMaxCredentialText)
        text.resize(kMaxCredentialText);
    return Base64Encode(text.data(), text.size());
}

CAlarmPoll::CAlarmPoll(AlarmPollTarget target, MessageSink message, KeepAlive keepAlive)
    : m_target(std::move(target)), m_message(std::move(message)), m_keepAlive(std::move(keepAlive))
{
}

CAlarmPoll::~CAlarmPoll() { Stop(); }

std::unique_ptr<CAlarmPoll> CAlarmPoll::ForConnection(NET_AVPlayer* connection, CRtspSession* session, int httpPort)
{
    AlarmPollTarget target;
    target.ip = FieldText(connection->m_szIP);
    target.httpPort = httpPort;
    target.user = FieldText(connection->m_szUser);
    target.password = FieldText(connection->m_szPassword);
    KeepAlive keepAlive;
    if (session && connection->m_nTransport == kTransportUdp)
        keepAlive = [session] { session->KeepAlive(); };
    return std::make_unique<CAlarmPoll>(
        std::move(target), [connection](int message, void* data) { connection->CallMsgFun(message, data); },
        std::move(keepAlive));
}

void CAlarmPoll::OnStopRequested()
{
    std::lock_guard<std::mutex> lock(m_socketLock);
    if (m_socket)
        m_socket->Abort();
}

void CAlarmPoll::Round(const std::string& credentials)
{
    CHttpSocket http;
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        // The stop check and the publishing happen under the lock OnStopRequested takes, so a stop
        // handled after this point finds this socket to abort.
        if (StopRequested())
            return;
        m_socket = &http;
    }
    if (http.Socket() && http.SetTimeout(0) && http.SetTimeout(1) &&
        http.Connect(m_target.ip.c_str(), m_target.httpPort)) {
        int length = 0;
        if (http.BuildRequest(m_target.ip.c_str(), kAlarmStatusPath, &length, credentials.c_str()) &&
            http.SendRequest() && http.GetResponseCode() == 200) {
            std::unique_ptr<char[]> answer(new char[kAnswerSize]);
            int n = http.ReceiveBody(answer.get(), kAnswerSize);
            int message = AlarmMessageFor(answer.get(), static_cast<size_t>(n));
            if (message == NET_MSG_ALARM_STATUS_2 && m_message)
                m_message(message, nullptr);
            else if (message == NET_MSG_ALARM_STATUS_3 && m_message)
                m_message(message, &m_zero);
        }
    }
    {
        // Cleared before http leaves scope, so OnStopRequested never reaches a destroyed socket.
        std::lock_guard<std::mutex> lock(m_socketLock);
        m_socket = nullptr;
    }
    http.CloseSocket();
}

void CAlarmPoll::Thread()
{
    const std::string credentials = AlarmCredentials(m_target.user, m_target.password);
    uint32_t lastKeepAlive = kplat::TickCount();
    while (!StopRequested()) {
        Round(credentials);
        m_rounds.fetch_add(1);
        if (WaitForStop(m_intervalMs))
            break;
        // Unsigned subtraction survives a tick wrap: last 0xFFFFF000 and now 0x00000388 give 5000.
        // Checked once per round after the wait, so with the 1000 ms interval the keep-alive runs
        // about every fifth round.
        if (m_keepAlive && kplat::TickCount() - lastKeepAlive >= kKeepAliveMs) {
            m_keepAlive();
            lastKeepAlive = kplat::TickCount();
        }
    }
}

} // namespace jxlpr
