// The frame shared by the configuration, whitelist, camera-log and factory-test
// functions: the entry line, the handle and record checks, one request on the
// command port and the value line with the result.
//
// Every function writes its entry line ("NetClient.cpp", call site, its own
// name). A null, unknown or freed handle writes a second line (through
// ResolveConnection) and gives 0; so does a null record, after the handle. No
// request is made in either case. Otherwise the result of the request is
// written as the value line and returned.
#pragma once

#include <cstdint>
#include <memory>

#include "JxLPRSDK.h"
#include "protocol/TcpSocket.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

namespace jxlpr::cfg {

class ExportCall {
public:
    // Writes the entry line.
    ExportCall(int site, const char* name);

    // The connection behind handle, or null after the handle's log line.
    std::shared_ptr<NET_AVPlayer> Connection(LPR_HANDLE handle) const;
    // The same for a function that needs a record: also null, after the
    // second log line, when the record is null.
    std::shared_ptr<NET_AVPlayer> Connection(LPR_HANDLE handle, const void* record) const;
    // Refuses an argument: the second log line, result 0.
    int Refuse() const;
    // The value line; returns result.
    int Done(int result) const;

    // Plain get (ConfigRead with the record's size) into out.
    int Read(LPR_HANDLE handle, uint32_t command, void* out, int size, uint32_t parameter = 0) const;
    // Set of a record (ConfigSet); size 0 sends the command without a body and
    // needs no record.
    int Write(LPR_HANDLE handle, uint32_t command, const void* in, int size) const;
    // Request with a request record and a reply of outSize bytes (ConfigGet);
    // both records are needed.
    int Exchange(LPR_HANDLE handle, uint32_t command, const void* request, int requestSize, void* out,
                 int outSize) const;

    int Site() const { return m_site; }
    const char* Name() const { return m_name; }

private:
    int m_site;
    const char* m_name;
};

// A request whose reply the function reads itself, for replies that the
// plain helpers cannot tell apart (an entry returned by the camera, a record
// to decipher only when it came): connects to the connection's command port,
// sends the header and the body and receives the reply header. False when any
// step fails. Bulk replies bound each step rather than the whole request.
bool OpenExchange(const NET_AVPlayer& connection, CTcpSocket& socket, uint32_t command, const void* body,
                  int length, FrameHeader16* reply, CTcpSocket::Bound bound = CTcpSocket::Bound::Request);

// One-line forms for the plain functions: GetRecord / SetRecord take the
// record's size from its type; Action sends a command without a body.
template <class Record>
int GetRecord(LPR_HANDLE handle, int site, const char* name, uint32_t command, Record* out)
{
    return ExportCall(site, name).Read(handle, command, out, static_cast<int>(sizeof(Record)));
}

template <class Record>
int SetRecord(LPR_HANDLE handle, int site, const char* name, uint32_t command, const Record* in)
{
    return ExportCall(site, name).Write(handle, command, in, static_cast<int>(sizeof(Record)));
}

inline int GetBytes(LPR_HANDLE handle, int site, const char* name, uint32_t command, void* out, int size)
{
    return ExportCall(site, name).Read(handle, command, out, size);
}

inline int Action(LPR_HANDLE handle, int site, const char* name, uint32_t command)
{
    return ExportCall(site, name).Write(handle, command, nullptr, 0);
}

// A function with work of its own on a record: the entry line, the handle and
// record checks, then work(connection, record) and its result as the value line.
template <class Record, class Work>
int WithRecord(LPR_HANDLE handle, int site, const char* name, Record* record, Work work)
{
    ExportCall call(site, name);
    auto connection = call.Connection(handle, record);
    return connection ? call.Done(work(*connection, *record)) : 0;
}

template <class Request, class Reply>
int Query(LPR_HANDLE handle, int site, const char* name, uint32_t command, const Request* request, Reply* reply)
{
    return ExportCall(site, name).Exchange(handle, command, request, static_cast<int>(sizeof(Request)), reply,
                                           static_cast<int>(sizeof(Reply)));
}

} // namespace jxlpr::cfg
