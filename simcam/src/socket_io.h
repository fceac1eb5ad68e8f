// Blocking TCP plumbing of the simulated camera: a listener per port that
// serves each accepted connection on its own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace simcam::detail {

// Interruptible waits: Raise() wakes every sleeper at once.
class StopSignal {
 public:
  // False when the signal was raised before the time was up.
  bool SleepFor(int ms);
  void Raise();
  void Reset();
  bool raised() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

class Connection {
 public:
  explicit Connection(int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // False on end of stream, error or shutdown before `n` bytes arrived.
  bool RecvFull(void* buffer, size_t n);
  // Bytes received (0 at end of stream, -1 on error).
  long RecvSome(void* buffer, size_t n);
  bool SendAll(const void* data, size_t n);
  // Reads and drops everything until the peer closes or Shutdown() is called.
  void DrainUntilClosed();
  // Wakes any blocked receive; safe from another thread.
  void Shutdown();
  // The client's IPv4 address; empty when unknown.
  std::string PeerAddress() const;

 private:
  int fd_;
};

class TcpListener {
 public:
  using Handler = std::function<void(Connection&)>;

  TcpListener(std::string address, uint16_t port, Handler handler);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  bool Start(std::string* error);
  // Stops accepting, shuts every open connection down and joins all threads.
  void Stop();
  uint16_t port() const { return port_; }  // the bound port (also when 0 was asked)

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<Connection> connection;
    bool done = false;
  };

  void AcceptLoop();
  void ReapFinished();

  std::string address_;
  uint16_t port_;
  Handler handler_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::thread accept_thread_;
  std::mutex mu_;
  std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace simcam::detail
