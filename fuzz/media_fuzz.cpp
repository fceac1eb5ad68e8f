// libFuzzer target: RTP datagrams of the UDP video source and the HTTP
// answers of the alarm poll.
//
// The first byte chooses the payload type (H.264, JPEG, MPEG-4) and a small
// frame buffer; the rest is a list of datagrams, each behind a two-byte
// length. Every datagram goes through the frame reassembly. Beyond the
// sanitizers the target checks that no frame outgrows the buffer and that
// every JPEG frame begins with the rebuilt header. The same bytes are then
// read as an HTTP answer (header end, status, length, alarm text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "protocol/AlarmPoll.h"
#include "protocol/HttpSocket.h"
#include "video/RtpReassembly.h"

namespace {

class CheckingSink : public jxlpr::IRtpFrameSink {
public:
    CheckingSink(uint16_t payloadType, size_t capacity) : m_payloadType(payloadType), m_capacity(capacity) {}
    bool OnFrame(const uint8_t* data, size_t length, const jxlpr::RtpFrameInfo& info, bool) override
    {
        if (length == 0 || length > m_capacity || info.payloadType != m_payloadType)
            std::abort();
        if (m_payloadType == 26 && (data[0] != 0xFF || data[1] != 0xD8))
            std::abort();
        volatile uint8_t sink = data[length - 1];
        (void)sink;
        return (length & 1) == 0; // the display takes some frames and refuses others
    }

private:
    uint16_t m_payloadType;
    size_t m_capacity;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint16_t kTypes[3] = {96, 26, 97};
    const uint16_t payloadType = kTypes[data[0] % 3];
    const size_t capacity = (data[0] & 0x80) ? 2048 : 65536;
    jxlpr::RtpFrameAssembler assembler(payloadType, capacity);
    assembler.SetPictureSize((data[0] & 0x40) ? 640 : 0, 480);
    static const uint8_t kConfig[] = {0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB5};
    assembler.SetDecoderConfig(kConfig, sizeof kConfig);
    CheckingSink sink(payloadType, capacity);
    size_t pos = 1;
    while (pos + 2 <= size) {
        size_t length = static_cast<size_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        if (length > size - pos)
            length = size - pos;
        assembler.Push(data + pos, static_cast<int>(length), &sink);
        pos += length;
    }

    const char* text = reinterpret_cast<const char*>(data);
    size_t header = jxlpr::HttpHeaderLength(text, size);
    if (header > size || (header != 0 && (header < 4 || std::memcmp(text + header - 4, "\r\n\r\n", 4) != 0)))
        std::abort();
    int status = jxlpr::HttpStatusCode(text, header ? header : size);
    if (status < -1 || status > 999)
        std::abort();
    long long length = jxlpr::HttpContentLength(text, header ? header : size);
    if (length < -1)
        std::abort();
    int message = jxlpr::AlarmMessageFor(text, size);
    if (message != 0 && message != jxlpr::NET_MSG_ALARM_STATUS_2 && message != jxlpr::NET_MSG_ALARM_STATUS_3)
        std::abort();
    return 0;
}
