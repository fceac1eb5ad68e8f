// libFuzzer target: the camera's login reply and its ID record.
//
// Input: byte 0 chooses the exchange, the rest is what the camera answers on
// its login port (a loopback peer, LoopbackCamera.h): the login (reply
// header and status word), the ID request (reply header and the enciphered
// 128-byte record, deciphered and parsed by the session), or the same record
// handed to the parser as it is, without the socket. The session's results
// must stay within what it documents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "LoopbackCamera.h"
#include "session/LoginSession.h"

namespace {

using namespace jxlpr;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Three decimal digits: their value (the parser keeps its low byte), else -1.
int Digits(const uint8_t* p)
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < '0' || p[i] > '9')
            return -1;
    return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzcam::LoopbackCamera* camera = new fuzzcam::LoopbackCamera{CLoginSession::kLoginPort};
    if (size < 1)
        return 0;
    const uint8_t* reply = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 3) {
    case 0: {
        camera->Serve(reply, length);
        CLoginSession session(camera->Address(), LoginCredentials{"admin", "admin", "text"});
        const int result = session.Login();
        const int status = session.Status();
        Check(result == 0 || result == 1);
        Check(status == 0 || (status >= -3 && status <= -1 && result == 0));
        Check(session.Close() == status);
        break;
    }
    case 1: {
        camera->Serve(reply, length);
        CLoginSession session(camera->Address(), LoginCredentials{});
        uint8_t id1 = 0xEE, id2 = 0xEE;
        session.QueryIDs(&id1, &id2);
        // A reply that cannot hold the header and the whole record gives no numbers.
        if (length < 16 + CLoginSession::kIdRecordSize)
            Check(id1 == 0 && id2 == 0);
        break;
    }
    default: {
        // The record straight to the parser, in a block of exactly its size.
        auto record = std::make_unique<uint8_t[]>(CLoginSession::kIdRecordSize);
        std::memset(record.get(), 0, CLoginSession::kIdRecordSize);
        std::memcpy(record.get(), reply, length < CLoginSession::kIdRecordSize ? length : CLoginSession::kIdRecordSize);
        uint8_t id1 = 0xEE, id2 = 0xEE;
        CLoginSession::ParseIdRecord(record.get(), &id1, &id2);
        const void* end = std::memchr(record.get(), 0, CLoginSession::kIdRecordSize);
        if (end && static_cast<const uint8_t*>(end) - record.get() <= 5) {
            Check(id1 == 0 && id2 == 0);
        } else {
            const int first = Digits(record.get()), second = Digits(record.get() + 3);
            if (first >= 0)
                Check(id1 == static_cast<uint8_t>(first));
            if (second >= 0)
                Check(id2 == static_cast<uint8_t>(second));
        }
        break;
    }
    }
    return 0;
}
