/*
 * Logs a connection in to the camera and reads its two ID numbers. Login connects to the login
 * port, sends a header and the DES-enciphered credential record, checks the reply command, and
 * maps the status word to a result plus a refusal code in m_status. Login and Close both hold
 * m_connectionLock, so Close may run from another thread. The ID query uses a socket of its own,
 * then deciphers and parses the record.
 */
#include "session/LoginSession.h"

#include <cstring>

#include "protocol/Des.h"

namespace jxlpr {

namespace {

void PutText(uint8_t* field, const std::string& text, size_t maxBytes)
{
    // Copies no terminator: the record is zeroed first and each field is followed by a byte no
    // text is written to, so a 40-byte user name keeps 32 bytes and byte 32 stays 0.
    std::memcpy(field, text.data(), text.size() < maxBytes ? text.size() : maxBytes);
}

// A decimal text of at most n characters read as atoi reads it (blanks,
// a sign, digits up to the first other character).
int DecimalOf(const uint8_t* p, size_t n)
{
    size_t i = 0;
    // ' ' and '\t' through '\r' are the characters isspace accepts in the C locale; every read
    // stops at n, so the field needs no terminator.
    while (i < n && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        negative = p[i++] == '-';
    int value = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        value = value * 10 + (p[i] - '0');
    return negative ? -value : value;
}

} // namespace

CLoginSession::CLoginSession(const char* ip, LoginCredentials credentials)
    : m_ip(ip ? ip : ""), m_credentials(std::move(credentials))
{
}

CLoginSession::~CLoginSession() { Close(); }

void CLoginSession::BuildLoginRecord(const LoginCredentials& credentials, const DesKey& key,
                                     uint8_t record[kLoginRecordSize])
{
    std::memset(record, 0, kLoginRecordSize);
    PutText(record, credentials.user, kUserMax);
    PutText(record + 33, credentials.password, kPasswordMax);
    std::memcpy(record + 49, "PWD:", 4);
    PutText(record + 53, credentials.text, kTextMax);
    CDes(key.data()).EncryptEcb(record, kLoginRecordSize); // the 8 whole blocks; 64 and 65 stay clear
}

int CLoginSession::Login()
{
    std::lock_guard<std::mutex> lock(m_connectionLock);
    if (!m_connection.ConnectTo(m_ip.c_str(), kLoginPort, CTcpSocket::kRequestTimeoutMs, CTcpSocket::kRequestTimeoutMs))
        return 0;
    uint8_t record[kLoginRecordSize];
    BuildLoginRecord(m_credentials, LibraryKeys().loginKey, record);
    return SendLoginRecord(record);
}

int CLoginSession::SendLoginRecord(const uint8_t record[kLoginRecordSize])
{
    if (!m_connection.SendHeader(kLoginMagic, kLoginCommand, kLoginRecordSize, 0) ||
        !m_connection.Send(record, kLoginRecordSize))
        return 0;
    FrameHeader16 reply;
    // The reply must echo the command with kReplyFlag set; any other reply fails without reading a
    // status.
    if (!m_connection.RecvHeader(&reply) || reply.command != (kLoginCommand | kReplyFlag))
        return 0;
    return ReadLoginStatus();
}

int CLoginSession::ReadLoginStatus()
{
    uint32_t status;
    if (!m_connection.RecvStatus(&status))
        return 0;
    // Only status 0 logs in; statuses 1 to 3 also record the refusal in m_status for Status and
    // Close, and any other value fails with m_status unchanged.
    switch (status) {
    case 0:
        return 1;
    case 1:
        m_status = -1; // LPR_LOGIN_NO_USER
        return 0;
    case 2:
        m_status = -2; // LPR_LOGIN_BAD_PASSWORD
        return 0;
    case 3:
        m_status = -3; // LPR_LOGIN_TOO_MANY
        return 0;
    default:
        return 0;
    }
}

int CLoginSession::Close()
{
    std::lock_guard<std::mutex> lock(m_connectionLock);
    m_connection.Close();
    return m_status.load();
}

int CLoginSession::RequestIdRecord(uint8_t* buffer)
{
    CTcpSocket connection;
    if (!connection.ConnectTo(m_ip.c_str(), kLoginPort, CTcpSocket::kRequestTimeoutMs, CTcpSocket::kRequestTimeoutMs))
        return 0;
    FrameHeader16 reply;
    if (!connection.SendHeader(kLoginMagic, kIdCommand, 0, 0) || !connection.RecvHeader(&reply) ||
        reply.command != (kIdCommand | kReplyFlag) || reply.length == 0)
        return 0;
    // The record has a fixed size, whatever length the header gives.
    return connection.RecvFull(buffer, kIdRecordSize) == static_cast<int>(kIdRecordSize) ? 1 : 0;
}

void CLoginSession::ParseIdRecord(const uint8_t record[kIdRecordSize], uint8_t* id1, uint8_t* id2)
{
    *id1 = 0;
    *id2 = 0;
    const void* end = std::memchr(record, 0, kIdRecordSize);
    size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - record) : kIdRecordSize;
    // length counts the bytes before the first zero: "012034" (6) gives 12 and 34, "01203" (5)
    // gives 0 and 0; a value above 255 wraps in the byte cast, so "300" becomes 44.
    if (length <= 5)
        return;
    *id1 = static_cast<uint8_t>(DecimalOf(record, 3));
    *id2 = static_cast<uint8_t>(DecimalOf(record + 3, 3));
}

void CLoginSession::QueryIDs(uint8_t* id1, uint8_t* id2)
{
    uint8_t record[kIdRecordSize] = {};
    *id1 = 0;
    *id2 = 0;
    if (!RequestIdRecord(record))
        return;
    // All 128 bytes, sixteen DES blocks, are deciphered with the ID key; a failed request has
    // already returned with both numbers 0.
    CDes(LibraryKeys().idKey.data()).DecryptEcb(record, sizeof record);
    ParseIdRecord(record, id1, id2);
}

} // namespace jxlpr
