/*
 * Each Camera method either works on the shared CameraCore state or forwards to one of the five
 * per-port services held in Impl. Setters and getters of state pass a lambda to core.With, which
 * applies it to the CameraState, and waits poll that state through core.WaitUntil. Start creates
 * one TcpListener per port, and each listener hands its connections to that port's service Serve.
 * Stop raises the core's stop signal and closes the listeners. The command service's
 * forced-trigger action calls back into Impl, which builds a plate result and sends it through the
 * push service.
 */
#include "simcam/camera.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

#include "camera_core.h"
#include "http_service.h"
#include "ports.h"
#include "record_table.h"
#include "rtsp_service.h"

namespace simcam {

using detail::CameraCore;
using detail::CameraState;

// The camera's services, one per port. Further services (video, discovery)
// join this table with their own port.
struct Camera::Impl {
  // Members are initialised in declaration order with core first, so every service receives an
  // already built core; the trigger callback captures this, which stays valid as long as command,
  // a member of this Impl, exists.
  explicit Impl(SimConfig config) : core(std::move(config)), login(core), command(core), push(core), rtsp(core), http(core) {
    command.SetForcedTriggerAction([this] { PushTriggerResult(); });
  }

  // The push protocol version the camera's software version text names:
  // its last three characters when it is longer than six, else 0.
  static int SoftwareVersionNumber(const Bytes& deviceInfo) {
    // The software text sits at byte 120 of the device-information record, in a 32-byte field; for
    // "V2.1.S130" the last three characters give 130, which is at least 108, so the extended head
    // is used.
    constexpr size_t kSoftwareAt = 120, kSoftwareSize = 32;
    // A record shorter than 152 bytes, for example one preloaded with SetRecord, counts as version
    // 0.
    if (deviceInfo.size() < kSoftwareAt + kSoftwareSize) return 0;
    std::string text(reinterpret_cast<const char*>(&deviceInfo[kSoftwareAt]), kSoftwareSize);
    // When the field holds no zero byte, find returns npos and all 32 bytes are kept.
    text = text.substr(0, text.find('\0'));
    // Short texts such as "V1.0" give 0, and so does a tail that atoi cannot read as digits.
    if (text.size() <= 6) return 0;
    return std::atoi(text.substr(text.size() - 3).c_str());
  }

  // The result of a forced trigger, stamped with the camera's local time,
  // with the 348-byte head from push protocol version 108 on.
  void PushTriggerResult() {
    // Everything needed is copied out inside With, so the scene coding and the push run after the
    // lambda returns.
    std::optional<PlateResult> result;
    SceneSpec scene;
    bool extended = false;
    core.With([&](CameraState& s) {
      if (s.trigger_push) result = s.trigger_result;
      scene = s.trigger_scene;
      // operator[] stores an empty record when none exists; that record counts as version 0, which
      // selects the 80-byte head.
      extended = SoftwareVersionNumber(s.records[{0x1000, 0}]) >= 108;
    });
    // With trigger pushes switched off, the forced trigger pushes nothing.
    if (!result) return;
    result->extended = extended;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts years since 1900 and tm_mon counts from 0, hence the corrections, e.g. 124
    // and 4 become 2024 and 5.
    const int32_t t[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec};
    std::copy(t, t + 6, result->time);
    // A picture preset in the trigger result is kept; a scene JPEG is coded only when the result
    // has none.
    if (result->picture.empty()) result->picture = SceneJpeg(scene);
    // The message goes to every announced push session; the count returned is not needed here.
    push.Push(kPushPlateResult, EncodePlateResult(*result), PushOptions{});
  }

  // One row per listening port; the RTSP service appears twice, so a single service object answers
  // both the main and the sub-stream port.
  struct Port {
    detail::Service* service;
    uint16_t port;
  };
  std::vector<Port> Ports() {
    std::vector<Port> ports = {{&login, core.initial().login_port},
                               {&command, core.initial().command_port},
                               {&push, core.initial().push_port},
                               {&rtsp, core.initial().rtsp_main_port},
                               {&rtsp, core.initial().rtsp_sub_port}};
    // The web server is bound only when a nonzero port is configured.
    if (core.initial().http_port != 0) ports.push_back({&http, core.initial().http_port});
    return ports;
  }

  CameraCore core;
  detail::LoginService login;
  detail::CommandService command;
  detail::PushService push;
  detail::RtspService rtsp;
  detail::HttpService http;
  std::mutex run_mu;
  // A non-empty list is what running() reports as started.
  std::vector<std::unique_ptr<detail::TcpListener>> listeners;
};

Camera::Camera(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Camera::~Camera() { Stop(); }

bool Camera::Start(std::string* error) {
  std::lock_guard<std::mutex> lock(impl_->run_mu);
  // Calling Start on a camera that is already running succeeds without binding again.
  if (!impl_->listeners.empty()) return true;
  // The stop signal raised by an earlier Stop is cleared; the camera state is kept, so a restarted
  // camera serves the same records.
  impl_->core.stop().Reset();
  for (const Impl::Port& p : impl_->Ports()) {
    detail::Service* service = p.service;
    auto listener = std::make_unique<detail::TcpListener>(
        impl_->core.initial().address, p.port, [service](detail::Connection& c) { service->Serve(c); });
    // When one port fails, the listeners already started are stopped and dropped, so the camera is
    // left not running and error holds the listener's reason.
    if (!listener->Start(error)) {
      for (auto& l : impl_->listeners) l->Stop();
      impl_->listeners.clear();
      return false;
    }
    impl_->listeners.push_back(std::move(listener));
  }
  return true;
}

void Camera::Stop() {
  std::lock_guard<std::mutex> lock(impl_->run_mu);
  // The stop signal is raised before the listeners are stopped; Start clears it again.
  impl_->core.stop().Raise();
  for (auto& l : impl_->listeners) l->Stop();
  impl_->listeners.clear();
}

bool Camera::running() const {
  std::lock_guard<std::mutex> lock(impl_->run_mu);
  return !impl_->listeners.empty();
}

const std::string& Camera::address() const { return impl_->core.initial().address; }

// The push, RTSP and web settings live in their services rather than in the core, so each is
// restored separately.
void Camera::Reset() {
  impl_->core.Reset();
  impl_->push.SetHeartbeatReply(HeartbeatReply{});
  impl_->push.SetAccept(PushAccept::kAccept);
  impl_->rtsp.Reset();
  impl_->http.Reset();
}

void Camera::SetRecord(uint32_t command, Bytes bytes, uint32_t sub) {
  // RecordKey folds the get and set codes of a pair into one key, so either code reaches the same
  // stored record.
  uint32_t key = detail::RecordKey(command);
  impl_->core.With([&](CameraState& s) { s.records[{key, sub}] = std::move(bytes); });
}

Bytes Camera::GetRecord(uint32_t command, uint32_t sub) const {
  const detail::RecordSpec* spec = detail::FindRecord(command);
  uint32_t key = detail::RecordKey(command);
  return impl_->core.With([&](const CameraState& s) {
    auto it = s.records.find({key, sub});
    if (it != s.records.end()) return it->second;
    // An absent record reads as zero bytes of the command's record size, or as empty for an
    // unknown command; nothing is stored by reading.
    return Bytes(spec ? spec->size : 0, 0);
  });
}

void Camera::SetDeviceInfo(const DeviceInfo& info) {
  impl_->core.With([&](CameraState& s) {
    s.config.device = info;
    // The record is rebuilt from the new texts, so command 0x1000 answers with them and forced
    // triggers take their push version from them.
    s.records[{0x1000, 0}] = detail::DeviceInfoRecord(info);
  });
}

void Camera::SetAccounts(std::vector<Account> accounts) {
  impl_->core.With([&](CameraState& s) { s.config.accounts = std::move(accounts); });
}

void Camera::AddAccount(Account account) {
  impl_->core.With([&](CameraState& s) { s.config.accounts.push_back(std::move(account)); });
}

void Camera::SetMaxLoginSessions(int max) {
  impl_->core.With([&](CameraState& s) { s.config.max_login_sessions = max; });
}

void Camera::SetIdText(std::string text) {
  impl_->core.With([&](CameraState& s) { s.config.id_text = std::move(text); });
}

int Camera::OpenLoginSessions() const {
  return impl_->core.With([](const CameraState& s) { return s.login_sessions; });
}

bool Camera::WaitForLoginSessions(int count, int timeout_ms) const {
  // The count must be met exactly, so this also serves to wait until sessions have dropped, for
  // example to 0.
  return impl_->core.WaitUntil([count](const CameraState& s) { return s.login_sessions == count; }, timeout_ms);
}

std::vector<LoginAttempt> Camera::LoginAttempts() const {
  return impl_->core.With([](const CameraState& s) { return s.logins; });
}

void Camera::SetFault(Channel channel, uint32_t command, Fault fault) {
  impl_->core.With([&](CameraState& s) { s.faults[{channel, command}] = fault; });
}

void Camera::ClearFault(Channel channel, uint32_t command) {
  impl_->core.With([&](CameraState& s) { s.faults.erase({channel, command}); });
}

void Camera::ClearFaults() {
  impl_->core.With([](CameraState& s) { s.faults.clear(); });
}

void Camera::SetReplyDelay(int ms) {
  impl_->core.With([ms](CameraState& s) { s.reply_delay_ms = ms; });
}

void Camera::SetCommandPace(Pace pace) {
  impl_->core.With([pace](CameraState& s) { s.command_pace = pace; });
}

int64_t Camera::AddWhitelistEntry(const Bytes& entry) {
  // The entry is padded with zeros or cut to 176 bytes; a 10-byte entry gains 166 zero bytes.
  Bytes full(kWhitelistEntrySize, 0);
  std::copy_n(entry.begin(), std::min(entry.size(), kWhitelistEntrySize), full.begin());
  Bytes stored = impl_->core.With([&](CameraState& s) { return s.whitelist.Add(full.data()); });
  // The camera writes the index it assigns into the first eight bytes of the stored entry, read
  // here as little-endian.
  return detail::GetI64(stored.data());
}

std::vector<Bytes> Camera::WhitelistEntries() const {
  return impl_->core.With([](const CameraState& s) { return s.whitelist.entries(); });
}

void Camera::SetNextWhitelistIndex(int64_t index) {
  impl_->core.With([&](CameraState& s) { s.whitelist.SetNextIndex(index); });
}

void Camera::SetReportedWhitelistTotal(std::optional<uint32_t> total) {
  impl_->core.With([&](CameraState& s) { s.whitelist.SetReportedTotal(total); });
}

void Camera::ClearWhitelist() {
  impl_->core.With([](CameraState& s) { s.whitelist.Clear(); });
}

void Camera::AddLogRecord(LogRecord record) {
  impl_->core.With([&](CameraState& s) { s.log.Add(std::move(record)); });
}

void Camera::ClearLog() {
  impl_->core.With([](CameraState& s) { s.log.Clear(); });
}

void Camera::SetReportedLogTotal(std::optional<uint32_t> total) {
  impl_->core.With([&](CameraState& s) { s.log.SetReportedTotal(total); });
}

void Camera::SetUpgradeAnswers(FileAnswers answers) {
  impl_->core.With([&](CameraState& s) { s.upgrade.SetAnswers(answers); });
}

FileTransferState Camera::Upgrade() const {
  return impl_->core.With([](const CameraState& s) { return s.upgrade.State(); });
}

void Camera::SetTransferAnswers(FileAnswers answers) {
  impl_->core.With([&](CameraState& s) { s.transfer.SetAnswers(answers); });
}

void Camera::AddCardFile(const std::string& path, Bytes bytes) {
  impl_->core.With([&](CameraState& s) { s.pictures.Add(path, std::move(bytes)); });
}

void Camera::RemoveCardFile(const std::string& path) {
  impl_->core.With([&](CameraState& s) { s.pictures.Remove(path); });
}

void Camera::SetPickupPhoto(Bytes photo) {
  impl_->core.With([&](CameraState& s) { s.pictures.SetPickupPhoto(std::move(photo)); });
}

FileTransferState Camera::Transfer() const {
  return impl_->core.With([](const CameraState& s) { return s.transfer.State(); });
}

int Camera::PushSessions() const { return impl_->push.Sessions(); }

bool Camera::WaitForPushSessions(int count, int timeout_ms) const {
  return impl_->push.WaitForSessions(count, timeout_ms);
}

int Camera::PushAnnouncements() const { return impl_->push.Announcements(); }

int Camera::Push(uint32_t id, const Bytes& body, const PushOptions& options) {
  return impl_->push.Push(id, body, options);
}

void Camera::SetHeartbeatReply(HeartbeatReply reply) { impl_->push.SetHeartbeatReply(std::move(reply)); }

void Camera::SetTriggerPush(bool on) {
  impl_->core.With([on](CameraState& s) { s.trigger_push = on; });
}

void Camera::SetPushAccept(PushAccept accept) { impl_->push.SetAccept(accept); }

void Camera::DropPushSessions() { impl_->push.DropAll(); }

void Camera::SetRtspBehaviour(const RtspBehaviour& behaviour) { impl_->rtsp.SetBehaviour(behaviour); }

RtspBehaviour Camera::GetRtspBehaviour() const { return impl_->rtsp.Behaviour(); }

bool Camera::SetRtspClip(const std::string& path, std::string* error) { return impl_->rtsp.SetClip(path, error); }

int Camera::RtspSessions() const { return impl_->rtsp.Sessions(); }

bool Camera::WaitForRtspSessions(int count, int timeout_ms) const {
  return impl_->rtsp.WaitForSessions(count, timeout_ms);
}

uint64_t Camera::RtspUnitsSent() const { return impl_->rtsp.UnitsSent(); }

int Camera::RtcpPacketsReceived() const { return impl_->rtsp.RtcpReceived(); }

int Camera::InjectRtsp(RtspInjection kind) { return impl_->rtsp.Inject(kind); }

void Camera::DropRtspSessions() { impl_->rtsp.DropAll(); }

void Camera::SetHttpBehaviour(const HttpBehaviour& behaviour) { impl_->http.SetBehaviour(behaviour); }
HttpBehaviour Camera::GetHttpBehaviour() const { return impl_->http.Behaviour(); }
std::vector<std::string> Camera::HttpRequests() const { return impl_->http.Requests(); }

std::vector<Request> Camera::Requests() const {
  return impl_->core.With([](const CameraState& s) { return s.requests; });
}

std::vector<Request> Camera::Requests(Channel channel) const {
  return impl_->core.With([channel](const CameraState& s) {
    std::vector<Request> out;
    // The copy keeps arrival order, so seq still rises through the filtered list.
    for (const Request& r : s.requests) {
      if (r.channel == channel) out.push_back(r);
    }
    return out;
  });
}

void Camera::ClearRequests() {
  impl_->core.With([](CameraState& s) { s.requests.clear(); });
}

bool Camera::WaitForRequests(size_t count, int timeout_ms) const {
  // Unlike the session waits, this returns once at least count requests are on record.
  return impl_->core.WaitUntil([count](const CameraState& s) { return s.requests.size() >= count; }, timeout_ms);
}

}  // namespace simcam
