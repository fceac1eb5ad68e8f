// A gate control board on loopback, written from the board's side of its
// UDP protocol: it keeps four bytes of group A and thirteen of group B,
// answers reads with A5 01 01, the values and their exclusive-or, stores
// writes whose check byte is right and answers them with A5 01 01 and the
// request code. Fault modes make it silent, damage its replies, pad them,
// leave out the check byte or the last value byte, answer from another
// port, or send a stranger's datagram first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

class BoardPeer {
 public:
  enum class Fault {
    None,
    Silent,
    SilentOnReadB,
    SilentOnWriteA,
    BadCheck,
    BadHeader,
    Padded,       // eleven zero bytes after every reply
    NoCheckByte,  // read replies end with their last value
    Short,        // read replies end before their last value
    OtherPort,
    StrangerFirst
  };

  ~BoardPeer() { Stop(); }

  bool Start(const std::string& ip, uint16_t port) {
    kplat::SocketsStartup();
    if (!m_socket.OpenUdp() || !m_socket.Bind(ip.c_str(), port) || !m_other.OpenUdp() ||
        !m_other.Bind(ip.c_str(), 0))
      return false;
    m_socket.SetRecvTimeout(50);
    m_thread = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_socket.Close();
    m_other.Close();
  }

  void SetFault(Fault f) { m_fault = f; }
  void SetA(std::vector<uint8_t> a) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_a = std::move(a);
  }
  void SetB(std::vector<uint8_t> b) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_b = std::move(b);
  }
  std::vector<uint8_t> A() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_a;
  }
  std::vector<uint8_t> B() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_b;
  }
  // Every datagram received, as received.
  std::vector<std::vector<uint8_t>> Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  void ClearReceived() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
  }

 private:
  static uint8_t Xor(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
  }

  void Run() {
    uint8_t buf[512];
    while (!m_stop) {
      int n = 0;
      std::string ip;
      uint16_t port = 0;
      if (m_socket.RecvFrom(buf, sizeof buf, &n, &ip, &port) != kplat::IoStatus::Ok || n <= 0) continue;
      std::vector<uint8_t> reply;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.emplace_back(buf, buf + n);
        reply = Answer(buf, static_cast<size_t>(n));
      }
      if (reply.empty()) continue;
      const Fault f = m_fault;
      if (f == Fault::BadCheck) reply.back() ^= 0x01;
      if (f == Fault::BadHeader) reply[0] = 0x5A;
      const bool read = buf[3] == 0x44 || buf[3] == 0x7C;
      if (f == Fault::Padded) reply.resize(reply.size() + 11, 0);
      if (read && f == Fault::NoCheckByte) reply.pop_back();
      if (read && f == Fault::Short) reply.resize(reply.size() - 2);
      if (f == Fault::StrangerFirst) {
        std::vector<uint8_t> stranger = reply;
        stranger[3] ^= 0xFF;
        stranger.back() ^= 0xFF;  // well formed, but from another port
        m_other.SendTo(stranger.data(), static_cast<int>(stranger.size()), ip.c_str(), port);
      }
      kplat::Socket& out = f == Fault::OtherPort ? m_other : m_socket;
      out.SendTo(reply.data(), static_cast<int>(reply.size()), ip.c_str(), port);
    }
  }

  std::vector<uint8_t> Answer(const uint8_t* p, size_t n) {
    const Fault f = m_fault;
    if (f == Fault::Silent || n < 5 || p[0] != 0xA5 || p[1] != 0x01 || p[2] != 0x01 || p[3] != p[4]) return {};
    std::vector<uint8_t> r = {0xA5, 0x01, 0x01};
    switch (p[3]) {
      case 0x44:  // read A
        r.insert(r.end(), m_a.begin(), m_a.end());
        r.push_back(Xor(m_a.data(), m_a.size()));
        return r;
      case 0x7C:  // read B
        if (f == Fault::SilentOnReadB) return {};
        r.insert(r.end(), m_b.begin(), m_b.end());
        r.push_back(Xor(m_b.data(), m_b.size()));
        return r;
      case 0x43:  // write A
        if (f == Fault::SilentOnWriteA || n != 10 || Xor(p + 5, 4) != p[9]) return {};
        m_a.assign(p + 5, p + 9);
        r.push_back(0x43);
        return r;
      case 0x7B:  // write B
        if (n != 19 || Xor(p + 5, 13) != p[18]) return {};
        m_b.assign(p + 5, p + 18);
        r.push_back(0x7B);
        return r;
    }
    return {};
  }

  kplat::Socket m_socket, m_other;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<Fault> m_fault{Fault::None};
  std::mutex m_mutex;
  std::vector<uint8_t> m_a = {0x00, 0x00, 0x00, 0x00};
  std::vector<uint8_t> m_b = std::vector<uint8_t>(13, 0);
  std::vector<std::vector<uint8_t>> m_received;
};
