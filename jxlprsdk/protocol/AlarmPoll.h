// The alarm-status poll of one connection: once a second it asks the
// camera's web server for "/vb.htm?getalarmstatus" with Basic authorisation
// and reports the two alarm states through the connection's messages. While
// the connection streams RTP over UDP, it also keeps the RTSP session alive
// (the UDP stream sends nothing on the control connection).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/WorkerThread.h"

namespace jxlpr {

class NET_AVPlayer;
class CRtspSession;
class CHttpSocket;

// Messages of the poll.
constexpr int NET_MSG_ALARM_STATUS_2 = 512;
constexpr int NET_MSG_ALARM_STATUS_3 = 515;

constexpr const char* kAlarmStatusPath = "/vb.htm?getalarmstatus";

// The message an answer body asks for: NET_MSG_ALARM_STATUS_2 when it holds
// "getalarmstatus= 2", else NET_MSG_ALARM_STATUS_3 when it holds
// "getalarmstatus= 3", else 0.
int AlarmMessageFor(const char* answer, size_t length);

// "user:password" (at most 127 characters) in Base64.
std::string AlarmCredentials(const std::string& user, const std::string& password);

struct AlarmPollTarget {
    std::string ip;
    int httpPort = 80;
    std::string user;
    std::string password;
};

class CAlarmPoll : public kplat::WorkerThread {
public:
    // message: called on the poll's thread with the message and its data.
    // keepAlive: called at most every 5 s; may be empty.
    using MessageSink = std::function<void(int message, void* data)>;
    using KeepAlive = std::function<void()>;

    CAlarmPoll(AlarmPollTarget target, MessageSink message, KeepAlive keepAlive);
    ~CAlarmPoll() override;

    // The poll of a connection: its address, user and password, messages
    // through its message callback, and the RTSP keep-alive of session
    // while the connection's transport is UDP.
    static std::unique_ptr<CAlarmPoll> ForConnection(NET_AVPlayer* connection, CRtspSession* session,
                                                     int httpPort = 80);

    // The pause between two rounds (1,000 ms unless changed before Start).
    void SetInterval(uint32_t ms) { m_intervalMs = ms; }
    // Rounds done so far (each has closed its connection).
    int Rounds() const { return m_rounds.load(); }

protected:
    void Thread() override;
    void OnStopRequested() override;

private:
    void Round(const std::string& credentials);

    AlarmPollTarget m_target;
    MessageSink m_message;
    KeepAlive m_keepAlive;
    uint32_t m_intervalMs = 1000;
    std::atomic<int> m_rounds{0};
    int m_zero = 0; // the data of NET_MSG_ALARM_STATUS_3
    std::mutex m_socketLock;
    CHttpSocket* m_socket = nullptr; // the round's socket, for OnStopRequested
};

} // namespace jxlpr
