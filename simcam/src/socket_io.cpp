/*
 * Blocking socket I/O for the camera. TcpListener binds an IPv4 address, and one accept thread
 * polls the listening socket together with a wake pipe. Each accepted socket gets a Connection and
 * its own worker thread that runs the handler. Stop writes to the pipe to end that poll, shuts
 * every open connection down so that blocked receives return, and joins all threads. StopSignal
 * lets waits elsewhere end early once it is raised.
 */
#include "socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace simcam::detail {

bool StopSignal::SleepFor(int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  // With a predicate, wait_for returns true when raised_ is set, so a signal raised before the
  // call makes this return false at once.
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return raised_; });
}

void StopSignal::Raise() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    raised_ = true;
  }
  // Notified after the lock is released, so woken sleepers can take it at once.
  cv_.notify_all();
}

void StopSignal::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  raised_ = false;
}

bool StopSignal::raised() const {
  std::lock_guard<std::mutex> lock(mu_);
  return raised_;
}

Connection::Connection(int fd) : fd_(fd) {
  int one = 1;
  // Turns off send coalescing so that small writes, such as one-byte trickles, leave at once.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Connection::~Connection() { close(fd_); }

bool Connection::RecvFull(void* buffer, size_t n) {
  auto* p = static_cast<char*>(buffer);
  while (n > 0) {
    long got = RecvSome(p, n);
    // Both 0 (peer closed) and -1 (error) end the read.
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

long Connection::RecvSome(void* buffer, size_t n) {
  for (;;) {
    ssize_t got = recv(fd_, buffer, n, 0);
    // A receive interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    return long(got);
  }
}

bool Connection::SendAll(const void* data, size_t n) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    ssize_t sent = send(fd_, p, n, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    p += sent;
    n -= size_t(sent);
  }
  return true;
}

void Connection::DrainUntilClosed() {
  char scratch[4096];
  while (RecvSome(scratch, sizeof scratch) > 0) {
  }
}

void Connection::Shutdown() { shutdown(fd_, SHUT_RDWR); }

std::string Connection::PeerAddress() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return std::string();
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  return text;
}

TcpListener::TcpListener(std::string address, uint16_t port, Handler handler)
    : address_(std::move(address)), port_(port), handler_(std::move(handler)) {}

TcpListener::~TcpListener() { Stop(); }

bool TcpListener::Start(std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + " " + address_ + ":" + std::to_string(port_) + ": " + std::strerror(errno);
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
    return false;
  };
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port_);
  if (inet_pton(AF_INET, address_.c_str(), &sa.sin_addr) != 1) {
    // inet_pton does not set errno for a malformed address, so it is set here for the message that
    // fail builds.
    errno = EINVAL;
    return fail("bad address");
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return fail("socket");
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return fail("bind");
  if (listen(listen_fd_, 64) != 0) return fail("listen");
  socklen_t len = sizeof sa;
  // Reads back the bound port, so asking for port 0 reports the one the system chose.
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  if (pipe2(wake_pipe_, O_CLOEXEC) != 0) return fail("pipe");
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void TcpListener::Stop() {
  if (!accept_thread_.joinable()) return;
  char byte = 1;
  // The byte makes the accept thread's poll return; that thread must be joined before the
  // descriptors it polls are closed.
  while (write(wake_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  accept_thread_.join();
  close(listen_fd_);
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
  listen_fd_ = wake_pipe_[0] = wake_pipe_[1] = -1;

  // Workers are shut down under the lock but joined outside it, since each worker takes mu_ to
  // mark itself done and would otherwise wait forever.
  std::list<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& w : workers_) w->connection->Shutdown();
    workers.swap(workers_);
  }
  for (auto& w : workers) w->thread.join();
}

void TcpListener::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked first, so a stop wins over a waiting connection.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Finished workers are joined only when a new connection arrives; the rest wait for Stop.
    ReapFinished();
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    w->connection = std::make_shared<Connection>(fd);
    // Holding mu_ while the thread starts keeps its final lock waiting until the worker is listed.
    // `w` stays valid because the list holds the unique_ptr.
    std::lock_guard<std::mutex> lock(mu_);
    w->thread = std::thread([this, w] {
      handler_(*w->connection);
      // Shuts the socket down even if the handler returned without closing it; the descriptor
      // itself closes when the Connection is destroyed.
      w->connection->Shutdown();
      std::lock_guard<std::mutex> done_lock(mu_);
      w->done = true;
    });
    workers_.push_back(std::move(worker));
  }
}

void TcpListener::ReapFinished() {
  std::list<std::unique_ptr<Worker>> finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined outside the lock for the same reason as in Stop; these threads have already set done.
  for (auto& w : finished) w->thread.join();
}

}  // namespace simcam::detail
