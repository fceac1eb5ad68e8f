/*
 * ExportCall writes the entry line when constructed, resolves handles, refuses null records with a
 * second line and writes results through Done. Read, Write and Exchange each resolve the
 * connection and forward to ConfigRead, ConfigSet or ConfigGet, returning 0 without any request
 * when resolution fails. OpenExchange chains connect, header, body and reply header, and stops at
 * the first step that fails.
 */
#include "protocol/ConfigExportSupport.h"

namespace jxlpr::cfg {

ExportCall::ExportCall(int site, const char* name) : m_site(site), m_name(name) { LogEntry(site, name); }

std::shared_ptr<NET_AVPlayer> ExportCall::Connection(LPR_HANDLE handle) const
{
    return ResolveConnection(handle, m_site, m_name);
}

std::shared_ptr<NET_AVPlayer> ExportCall::Connection(LPR_HANDLE handle, const void* record) const
{
    auto connection = Connection(handle);
    if (connection && !record) {
        // Refused only when the handle resolved, since a bad handle already wrote its own second
        // line through ResolveConnection.
        Refuse();
        return nullptr;
    }
    return connection;
}

int ExportCall::Refuse() const
{
    LogEntry(m_site, m_name);
    return 0;
}

int ExportCall::Done(int result) const
{
    LogValue(m_site, result);
    return result;
}

int ExportCall::Read(LPR_HANDLE handle, uint32_t command, void* out, int size, uint32_t parameter) const
{
    auto connection = Connection(handle, out);
    if (!connection)
        return 0;
    return Done(connection->ConfigRead(command, out, &size, parameter));
}

int ExportCall::Write(LPR_HANDLE handle, uint32_t command, const void* in, int size) const
{
    // A command without a body needs no record.
    auto connection = size > 0 ? Connection(handle, in) : Connection(handle);
    if (!connection)
        return 0;
    return Done(connection->ConfigSet(command, in, size));
}

int ExportCall::Exchange(LPR_HANDLE handle, uint32_t command, const void* request, int requestSize, void* out,
                         int outSize) const
{
    // A null request is passed on as a null record and refused; a non-null request makes out the
    // record checked, so both must be present.
    auto connection = Connection(handle, request ? out : nullptr);
    if (!connection)
        return 0;
    return Done(connection->ConfigGet(command, request, requestSize, out, outSize));
}

bool OpenExchange(const NET_AVPlayer& connection, CTcpSocket& socket, uint32_t command, const void* body,
                  int length, FrameHeader16* reply, CTcpSocket::Bound bound)
{
    // The && chain stops at the first failing step: no body is sent after a failed header, and no
    // reply is awaited after a failed send.
    return socket.ConnectCommandPort(connection.m_szIP, CTcpSocket::kRequestTimeoutMs,
                                     CTcpSocket::kRequestTimeoutMs, bound) &&
           socket.SendHeader(CFG_HEAD_FLAG, command, static_cast<uint32_t>(length), 0) && socket.Send(body, length) &&
           socket.RecvHeader(reply);
}

} // namespace jxlpr::cfg
