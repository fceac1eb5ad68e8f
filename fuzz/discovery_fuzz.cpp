// libFuzzer target: what a search reads from the network.
//
// Input: byte 0 chooses the device kind and whether the rest is a captured
// Ethernet frame (checked and its payload taken as the capture thread does)
// or a datagram of the UDP receiver (at most 1,023 bytes); the answer is then
// parsed into a record whose texts must all end inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "JxLPRSDK.h"
#include "discovery/DiscoveryText.h"

using namespace jxlpr::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 5;
    const bool captured = data[0] & 0x80;
    ++data;
    --size;
    std::vector<char> buffer(kAnswerBufferSize, 0);
    size_t length = 0;
    if (captured) {
        const uint8_t* payload = nullptr;
        if (!AnswerPayload(data, size, &payload, &length))
            return 0;
        if (payload < data || payload + length > data + size)
            std::abort();
        length = length < buffer.size() - 1 ? length : buffer.size() - 1;
        std::memcpy(buffer.data(), payload, length);
    } else {
        length = size < kMaxReceivedDatagram ? size : kMaxReceivedDatagram;
        std::memcpy(buffer.data(), data, length);
    }
    LPR_DEVICE_NET_INFO device;
    if (ParseAnswer(buffer.data(), length, kind, &device) == AnswerVerdict::kAccepted) {
        const char* fields[] = {device.ip, device.mask, device.gateway, device.dns, device.mac};
        for (const char* f : fields)
            if (!std::memchr(f, 0, 24))
                std::abort();
        if (!std::memchr(device.deviceType, 0, sizeof device.deviceType) || (device.dhcp != 0 && device.dhcp != 1))
            std::abort();
    }
    return 0;
}
