// CLoginSession: the login of one connection on the camera's port 8060.
//
// The session logs in with an enciphered 66-byte credential record and keeps
// that login connection open, idle, until the connection is stopped; it also
// reads the camera's two ID numbers over a connection of their own.
//
// Credential record (zeroed, then filled; bytes 0..63 enciphered as eight DES
// blocks with the login key, bytes 64 and 65 in clear):
//   offset  0  user name,  at most 32 bytes, zero-terminated
//   offset 33  password,   at most 15 bytes, zero-terminated
//   offset 49  "PWD:" and the third login text (at most 12 bytes), zero-terminated
// Longer texts are cut to these lengths (byte-wise).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "protocol/KeySettings.h"
#include "protocol/TcpSocket.h"

namespace jxlpr {

// The texts one open logs in with.
struct LoginCredentials {
    std::string user;
    std::string password;
    std::string text; // carried behind "PWD:"
};

class CLoginSession {
public:
    static constexpr uint16_t kLoginPort = 8060;
    static constexpr uint32_t kLoginMagic = 0x5158915Au;
    static constexpr uint32_t kLoginCommand = 0x1000;
    static constexpr uint32_t kIdCommand = 0x2000;
    static constexpr size_t kLoginRecordSize = 66;
    static constexpr size_t kIdRecordSize = 128;
    static constexpr size_t kUserMax = 32;
    static constexpr size_t kPasswordMax = 15;
    static constexpr size_t kTextMax = 12;

    // Copies the address and the credentials; status 0; no connection yet.
    CLoginSession(const char* ip, LoginCredentials credentials);
    ~CLoginSession();
    CLoginSession(const CLoginSession&) = delete;
    CLoginSession& operator=(const CLoginSession&) = delete;

    // One login attempt: 1 when logged in (the connection stays open), else 0;
    // Status() then tells a refusal (-1, -2, -3) from any other failure (0).
    int Login();
    // Closes the login connection (safe from any thread, also twice) and
    // returns the status.
    int Close();
    int Status() const { return m_status.load(); }

    // Reads the 128-byte ID record over a connection of its own: 1 only when
    // it arrived whole. buffer must hold kIdRecordSize bytes.
    int RequestIdRecord(uint8_t* buffer);
    // Reads, deciphers and parses the ID record; both numbers are 0 when it
    // fails or carries none.
    void QueryIDs(uint8_t* id1, uint8_t* id2);

    // The enciphered credential record.
    static void BuildLoginRecord(const LoginCredentials& credentials, const DesKey& key,
                                 uint8_t record[kLoginRecordSize]);
    // The two numbers of a deciphered ID record: characters 0..2 and 3..5 as
    // decimal texts kept as bytes; none (0, 0) when the text, bounded by the
    // record's 128 bytes, is 5 characters or shorter.
    static void ParseIdRecord(const uint8_t record[kIdRecordSize], uint8_t* id1, uint8_t* id2);

private:
    int SendLoginRecord(const uint8_t record[kLoginRecordSize]);
    int ReadLoginStatus();

    const std::string m_ip;
    const LoginCredentials m_credentials;
    std::mutex m_connectionLock; // Login against Close from a stopping thread
    CTcpSocket m_connection;
    std::atomic<int> m_status{0};
};

} // namespace jxlpr
