/*
 * Serves a connection as a loop of requests: reads up to the blank line, records the raw head, and
 * takes a snapshot of the behaviour. It then checks Basic authorisation against the accounts and
 * writes one answer. Request bodies are never read, and the connection stays open for the next
 * request until a read or send fails.
 */
#include "http_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "rtsp_clip.h"

namespace simcam::detail {
namespace {

// Cap on unterminated header bytes kept; beyond it the connection is dropped.
constexpr size_t kMaxRequest = 16 * 1024;

// Finds the first header line whose name matches case-insensitively. The search starts after the
// first CRLF, so the request line is skipped. Only leading spaces are trimmed: "Authorization:
// Basic x" gives "Basic x", and a missing header gives "".
std::string HeaderValue(const std::string& request, const std::string& lower_name) {
  size_t pos = 0;
  while ((pos = request.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    size_t end = request.find("\r\n", pos);
    std::string line = request.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name != lower_name) continue;
    size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    return line.substr(v);
  }
  return std::string();
}

}  // namespace

void HttpService::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  behaviour_ = HttpBehaviour();
  requests_.clear();
}

void HttpService::SetBehaviour(const HttpBehaviour& behaviour) {
  std::lock_guard<std::mutex> lock(mu_);
  behaviour_ = behaviour;
}

HttpBehaviour HttpService::Behaviour() const {
  std::lock_guard<std::mutex> lock(mu_);
  return behaviour_;
}

std::vector<std::string> HttpService::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void HttpService::Serve(Connection& connection) {
  std::string pending;
  for (;;) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (pending.size() > kMaxRequest) return;
      char buffer[1024];
      long got = connection.RecvSome(buffer, sizeof buffer);
      if (got <= 0) return;
      pending.append(buffer, size_t(got));
    }
    // Anything after the terminator stays in pending as the start of the next request.
    std::string request = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    HttpBehaviour b;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(request);
      b = behaviour_;
    }
    // Silent mode still records the request, then reads until the peer closes and never answers.
    if (b.silent) {
      connection.DrainUntilClosed();
      return;
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    const std::string auth = HeaderValue(request, "authorization");
    bool authorised = false;
    // Passes only when the header exactly equals "Basic " plus base64 of user:password for some
    // account, so another scheme case or extra spaces fail.
    for (const Account& a : core_.With([](const CameraState& s) { return s.config.accounts; })) {
      std::string pair = a.user + ":" + a.password;
      authorised = authorised || auth == "Basic " + Base64(Bytes(pair.begin(), pair.end()));
    }
    std::string head, body;
    // The method is checked before authorisation, so a non-GET gets 501 even without credentials.
    // An unauthorised GET to any path gets 401 before the path is looked at.
    if (line.compare(0, 4, "GET ") != 0) {
      head = "HTTP/1.1 501 Not Implemented\r\n";
    } else if (!authorised) {
      head = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"simcam\"\r\n";
    } else if (line.find(" /vb.htm?getalarmstatus ") == std::string::npos) {
      head = "HTTP/1.1 404 Not Found\r\n";
    } else {
      head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
      // A set answer replaces the default body; with alarm_status 1 the default is
      // "getalarmstatus= 1\r\n".
      body = b.answer.empty() ? "getalarmstatus= " + std::to_string(b.alarm_status) + "\r\n" : b.answer;
    }
    std::string wire = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (!connection.SendAll(wire.data(), wire.size())) return;
    if (b.body_piece == 0) {
      if (!connection.SendAll(body.data(), body.size())) return;
    } else {
      // Content-Length already gives the full size. Each piece, including the first, follows a
      // pause: a 10-byte body in 4-byte pieces goes out as 4, 4 and 2.
      for (size_t at = 0; at < body.size(); at += b.body_piece) {
        std::this_thread::sleep_for(std::chrono::milliseconds(b.piece_pause_ms));
        if (!connection.SendAll(body.data() + at, std::min(b.body_piece, body.size() - at))) return;
      }
    }
  }
}

}  // namespace simcam::detail
