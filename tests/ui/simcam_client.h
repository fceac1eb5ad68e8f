// The control socket of the native simulated camera, seen from a Windows
// test program under Wine. The camera runs outside Wine (started by the
// ctest fixture scripts/simcam-fixture.sh, which writes "127.0.0.1:<port>"
// into its control file); the test sends it line commands over loopback.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TextHelpers.h"
#include "ui_test_support.h"

namespace uitest {

class SimcamControl {
 public:
  SimcamControl() = default;
  ~SimcamControl() { Close(); }
  SimcamControl(const SimcamControl&) = delete;
  SimcamControl& operator=(const SimcamControl&) = delete;

  // Connects to the control port named in the fixture's control file; false with `error`.
  bool Open(const std::wstring& stateFile, std::string& error) {
    Close();
    FILE* f = _wfopen(stateFile.c_str(), L"r");
    if (!f) {
      error = "no simulated camera: the state file of the simcam fixture is missing (is KESTREL_NATIVE_SIMCAM built?)";
      return false;
    }
    int port = 0;
    int got = fscanf(f, "127.0.0.1:%d", &port);
    fclose(f);
    if (got != 1 || port <= 0 || port > 65535) {
      error = "the simcam state file names no control port";
      return false;
    }
    m_sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Longer than any wait the camera is asked for (WAIT ... ms).
    DWORD timeout = 2 * kEventDeadlineMs;
    ::setsockopt(m_sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    if (::connect(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      error = "cannot connect to the simcam control port " + std::to_string(port);
      Close();
      return false;
    }
    return Send("PING") == "OK";
  }
  void Close() {
    if (m_sock != INVALID_SOCKET) ::closesocket(m_sock);
    m_sock = INVALID_SOCKET;
    m_buffer.clear();
  }
  bool IsOpen() const { return m_sock != INVALID_SOCKET; }

  // Sends one command and returns the first line of the answer.
  std::string Send(const std::string& line) {
    std::string text = line + "\n";
    if (m_sock == INVALID_SOCKET || ::send(m_sock, text.data(), static_cast<int>(text.size()), 0) <= 0)
      return "ERR not connected";
    return ReadLine();
  }
  // Sends a command whose answer "OK <n>" is followed by n lines.
  std::vector<std::string> SendList(const std::string& line) {
    std::vector<std::string> lines{Send(line)};
    int n = 0;
    if (sscanf(lines[0].c_str(), "OK %d", &n) == 1)
      for (int i = 0; i < n; ++i) lines.push_back(ReadLine());
    return lines;
  }
  bool Ok(const std::string& line) { return Send(line).compare(0, 2, "OK") == 0; }
  // The number of an "OK <n>" answer, -1 otherwise.
  int Number(const std::string& line) {
    int n = -1;
    return sscanf(Send(line).c_str(), "OK %d", &n) == 1 ? n : -1;
  }

  // A text as the control protocol takes any bytes: "x:" and the hex of its
  // ANSI form.
  static std::string HexText(const std::wstring& text) {
    char ansi[256] = {};
    WideToAnsi(ansi, sizeof(ansi), text);
    std::string out = "x:";
    char hex[3];
    for (const char* p = ansi; *p; ++p) {
      snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(*p));
      out += hex;
    }
    return out;
  }

 private:
  std::string ReadLine() {
    for (;;) {
      size_t nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      char chunk[4096];
      int got = ::recv(m_sock, chunk, sizeof(chunk), 0);
      if (got <= 0) return "ERR connection closed";
      m_buffer.append(chunk, static_cast<size_t>(got));
    }
  }

  SOCKET m_sock = INVALID_SOCKET;
  std::string m_buffer;
};

}  // namespace uitest
