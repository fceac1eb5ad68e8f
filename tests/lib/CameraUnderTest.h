// The simulated camera as the library tests drive it.
//
// Natively CameraUnderTest is simcam::Camera, running in the test program.
// The Windows test program (under Wine) cannot host it: there the camera runs
// in the native `simcam` program and RemoteCamera drives it through that
// program's control socket, with the member names and signatures of
// simcam::Camera, so that a test reads and checks the same in both builds.
//
// The control address comes from the environment: KESTREL_SIMCAM_CONTROL
// ("127.0.0.1:40121"), or else KESTREL_SIMCAM_CONTROL_FILE naming a file that
// holds it (written by the ctest fixture `simcam`, see cmake/Testing.cmake).
// A control command the program refuses, or a lost control connection, is a
// test failure (ADD_FAILURE) where the in-process call could not fail.
#pragma once

#include "simcam/camera.h"

#ifdef _WIN32

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camtest {

class RemoteCamera {
public:
    // Nothing happens until Start(): the camera is added to the program then.
    explicit RemoteCamera(simcam::SimConfig config);
    ~RemoteCamera(); // removes the camera from the program
    RemoteCamera(const RemoteCamera&) = delete;
    RemoteCamera& operator=(const RemoteCamera&) = delete;

    // Adds the camera at its address and applies the configuration (the
    // first time), or lets it listen again after Stop(). False with a reason
    // when the program cannot be reached, the address cannot be bound or the
    // configuration holds what the control socket cannot set (ports, keys,
    // first whitelist index).
    bool Start(std::string* error = nullptr);
    void Stop();
    bool running() const { return m_running.load(); }
    const std::string& address() const { return m_config.address; }

    // Back to the configuration given at construction.
    void Reset();

    void SetRecord(uint32_t command, simcam::Bytes bytes, uint32_t sub = 0);
    simcam::Bytes GetRecord(uint32_t command, uint32_t sub = 0) const;
    void SetDeviceInfo(const simcam::DeviceInfo& info);

    void AddCardFile(const std::string& path, simcam::Bytes bytes);
    void RemoveCardFile(const std::string& path);
    void SetPickupPhoto(simcam::Bytes photo);

    void SetAccounts(std::vector<simcam::Account> accounts);
    void AddAccount(simcam::Account account);
    void SetMaxLoginSessions(int max);
    void SetIdText(std::string text);
    int OpenLoginSessions() const;
    bool WaitForLoginSessions(int count, int timeout_ms) const;
    std::vector<simcam::LoginAttempt> LoginAttempts() const;

    void SetFault(simcam::Channel channel, uint32_t command, simcam::Fault fault);
    void ClearFault(simcam::Channel channel, uint32_t command);
    void ClearFaults();
    void SetReplyDelay(int ms);

    int64_t AddWhitelistEntry(const simcam::Bytes& entry);
    std::vector<simcam::Bytes> WhitelistEntries() const;
    void ClearWhitelist();

    // The time must be "<date> <time>" and the text a single line without
    // leading spaces (what the control line can carry).
    void AddLogRecord(simcam::LogRecord record);
    void ClearLog();

    std::vector<simcam::Request> Requests() const;
    std::vector<simcam::Request> Requests(simcam::Channel channel) const;
    void ClearRequests();
    bool WaitForRequests(size_t count, int timeout_ms) const;

    // RTSP ports (the program's own clip; SetRtspClip names a file of the
    // machine the program runs on).
    void SetRtspBehaviour(const simcam::RtspBehaviour& behaviour);
    bool SetRtspClip(const std::string& path, std::string* error = nullptr);
    int RtspSessions() const;
    bool WaitForRtspSessions(int count, int timeout_ms) const;
    uint64_t RtspUnitsSent() const;
    int RtcpPacketsReceived() const;
    int InjectRtsp(simcam::RtspInjection kind);
    void DropRtspSessions();

    // Push port: announced connections, and one message to each of them
    // (whole; the number of connections reached).
    bool WaitForPushSessions(int count, int timeout_ms) const;
    int Push(uint32_t id, const simcam::Bytes& body);

private:
    struct Link;
    // Sends one command line and returns the first answer line; with lines,
    // also the lines an "OK <n>" answer announces. `failure` is where a
    // refusal is reported: nullptr makes it a test failure.
    std::string Call(const std::string& line, std::vector<std::string>* lines = nullptr,
                     std::string* failure = nullptr) const;
    // A command of this camera ("<address> <command>") that must succeed; the
    // value after "OK ".
    std::string Command(const std::string& command, std::vector<std::string>* lines = nullptr) const;
    bool Wait(const std::string& what, long long count, int timeout_ms) const;
    std::vector<simcam::Request> ReadRequests(const std::string& command) const;
    void ApplyConfig();

    simcam::SimConfig m_config;
    std::atomic<bool> m_added{false};
    std::atomic<bool> m_running{false};
    mutable std::mutex m_linksLock;
    mutable std::vector<std::unique_ptr<Link>> m_idleLinks; // one per concurrent call
};

using CameraUnderTest = RemoteCamera;

} // namespace camtest

#else

namespace camtest {
using CameraUnderTest = simcam::Camera;
} // namespace camtest

#endif
