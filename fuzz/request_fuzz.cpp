// libFuzzer target: a camera's replies on the command port, through the
// request helpers and the functions that read their replies themselves.
//
// Input: byte 0 chooses the request, the rest is what the camera answers
// (reply header and whatever follows). The camera is a loopback peer
// (LoopbackCamera.h) on the command port of an address of its own; the
// connection object is registered like an opened one, so the exported
// functions reach it by handle. Every record the library fills is a heap
// block of exactly its size, so a write past it is caught; the results must
// be the ones each function documents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "JxLPRSDK.h"
#include "LoopbackCamera.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

namespace {

using namespace jxlpr;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Target {
    fuzzcam::LoopbackCamera camera{kCommandPort};
    std::shared_ptr<NET_AVPlayer> connection;
    LPR_HANDLE handle = 0;

    Target()
    {
        connection = std::make_shared<NET_AVPlayer>(camera.Address(), 80);
        handle = HandleTable::Instance().Insert(connection);
        connection->m_hSelf = handle;
    }
};

// A record of exactly sizeof(T) bytes, filled with a pattern.
template <class T>
std::unique_ptr<T> Record()
{
    auto* p = static_cast<T*>(::operator new(sizeof(T)));
    std::memset(static_cast<void*>(p), 0x5A, sizeof(T));
    return std::unique_ptr<T>(p);
}

bool IsFlag(int result) { return result == 0 || result == 1; }

// The plain helpers with the sizes and commands that change their path.
void Helpers(NET_AVPlayer& c, uint8_t choice)
{
    static const uint32_t kSetCommands[] = {0x1002,         kCmdUserAccounts, kCmdWhitelistBatch, kCmdEncoding,
                                            kCmdTriggerLoop, kCmdPlateFilter, kCmdPlateRemap,     kCmdStableOutput,
                                            kCmdFormatCard};
    static const int kSizes[] = {0, 1, 4, 16, 128, 1024};
    const int size = kSizes[choice % 6];
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    uint8_t* out = size ? buffer.data() : nullptr;
    switch ((choice / 6) % 4) {
    case 0: {
        int n = size;
        Check(IsFlag(c.ConfigRead(0x1000, out, &n, choice)));
        Check(n == size);
        break;
    }
    case 1:
        Check(IsFlag(c.ConfigGet(0x7106, "query", 5, out, size)));
        break;
    case 2: {
        const uint32_t command = kSetCommands[choice % 9];
        const int result = c.ConfigSet(command, out, size);
        if (command != kCmdFormatCard)
            Check(IsFlag(result));
        break;
    }
    default: {
        const int result = c.FaceConfigGet(0x0F001100, "{\"get\":1}", 9, reinterpret_cast<char*>(out),
                                           static_cast<unsigned>(size));
        Check(result == kReplyTooLong || (result >= 0 && result <= size));
        break;
    }
    }
}

// The exported functions whose replies get work of their own.
void Exports(LPR_HANDLE h, uint8_t choice)
{
    switch (choice % 12) {
    case 0: {
        auto id = std::make_unique<char[]>(16);
        Check(IsFlag(JxLPRClient_GetNetUniqueID(h, id.get())));
        break;
    }
    case 1: {
        auto text = std::make_unique<char[]>(128);
        Check(IsFlag(JxLPRClient_GetDevDescription(h, text.get())));
        break;
    }
    case 2: {
        auto text = std::make_unique<char[]>(64);
        Check(IsFlag(JxLPRClient_GetSysBootTime(h, text.get())));
        break;
    }
    case 3: {
        auto accounts = Record<LPR_USER_LOAD_INFO>();
        Check(IsFlag(JxLPRClient_GetUserLoadInfo(h, accounts.get())));
        break;
    }
    case 4: {
        auto entry = Record<LPR_WHITELIST_ENTRY>();
        Check(IsFlag(JxLPRClient_AddOneWhite(h, entry.get())));
        break;
    }
    case 5: {
        auto entry = Record<LPR_WHITELIST_ENTRY>();
        Check(IsFlag(JxLPRClient_QueryByChePai(h, "ABC123", entry.get())));
        break;
    }
    case 6: {
        auto query = Record<LPR_WHITELIST_QUERY>();
        auto page = Record<LPR_WHITELIST_PAGE>();
        if (JxLPRClient_QueryByPage(h, query.get(), page.get()) == 1)
            Check(page->count <= 20);
        break;
    }
    case 7: {
        auto query = Record<LPR_LOG_QUERY>();
        auto page = Record<LPR_LOG_PAGE>();
        if (JxLPRClient_QueryLog(h, query.get(), page.get()) == 1)
            Check(page->count <= 20);
        break;
    }
    case 8: {
        auto info = Record<LPR_DEVICE_INFO>();
        Check(IsFlag(JxLPRClient_GetDeviceInfo(h, info.get())));
        break;
    }
    case 9: {
        auto channel = Record<LPR_SERIAL_CHANNEL>();
        auto reply = Record<int32_t>();
        Check(IsFlag(JxLPRClient_SerialTransferIn(h, channel.get(), reply.get())));
        break;
    }
    case 10: {
        auto answer = std::make_unique<unsigned char[]>(16); // the line states
        Check(IsFlag(JxLPRClient_TestCheckallIn(h, answer.get())));
        break;
    }
    default: {
        auto loop = Record<LPR_TRIGGER_LOOP>();
        Check(IsFlag(JxLPRClient_GetTriggerLoopEx(h, loop.get())));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Target* target = new Target;
    if (size < 1)
        return 0;
    target->camera.Serve(data + 1, size - 1);
    if (data[0] < 128)
        Helpers(*target->connection, data[0]);
    else
        Exports(target->handle, data[0]);
    return 0;
}
