// The push channel's wire format: the exact bytes the library sends, the
// reading of framed messages from hostile streams, and the protocol version
// rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "push_test_support.h"
#include "session/PushFraming.h"

namespace {

using jxlpr::PushRead;
using jxlpr::PushSource;
using pushtest::Bytes;

TEST(PushFraming, ClientTypeAndHeartbeatBytes)
{
    uint8_t clientType[20];
    jxlpr::BuildClientTypeMessage(clientType);
    const Bytes expectedClientType = {0x58, 0x91, 0x58, 0x51, 0x00, 0x20, 0x00, 0x00, 0x04, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
    EXPECT_EQ(Bytes(clientType, clientType + 20), expectedClientType);

    uint8_t heartbeat[16];
    jxlpr::BuildHeartbeatMessage(heartbeat);
    const Bytes expectedHeartbeat = {0x58, 0x91, 0x58, 0x51, 0x00, 0x00, 0x01, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(heartbeat, heartbeat + 16), expectedHeartbeat);
}

// A stream in memory, handed out in segments of at most `segment` bytes; it
// reports Idle when the stream is empty at the start of a message, Failed
// when it ends inside one, and counts the bytes asked for.
class MemorySource : public PushSource {
public:
    MemorySource(Bytes data, size_t segment) : m_data(std::move(data)), m_segment(segment) {}

    Status Read(uint8_t* buffer, size_t n, bool firstOfMessage) override
    {
        m_asked += n;
        if (firstOfMessage && m_pos == m_data.size())
            return Status::Idle;
        size_t done = 0;
        while (done < n) {
            if (m_pos == m_data.size())
                return Status::Failed;
            size_t take = std::min({m_segment, n - done, m_data.size() - m_pos});
            std::memcpy(buffer + done, m_data.data() + m_pos, take);
            m_pos += take;
            done += take;
        }
        return Status::Ok;
    }
    size_t Asked() const { return m_asked; }

private:
    Bytes m_data;
    size_t m_segment;
    size_t m_pos = 0;
    size_t m_asked = 0;
};

Bytes Frame(uint32_t magic, uint32_t id, uint32_t length, uint32_t value, const Bytes& body)
{
    Bytes out;
    for (uint32_t w : {magic, id, length, value})
        pushtest::PutU32(out, w);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(PushFraming, MessagesFromHostileStreams)
{
    const uint32_t magic = 0x51589158;
    const Bytes text = {'p', 'l', 'a', 't', 'e'};
    struct Row {
        const char* name;
        Bytes stream;
        PushRead result;
        size_t maxAsked; // bytes the reader may ask for at most
    };
    const Row rows[] = {
        {"a message", Frame(magic, 0x0F120001, 5, 7, text), PushRead::Ok, 21},
        {"an empty body", Frame(magic, 0x1001, 0, 0, {}), PushRead::Ok, 16},
        {"nothing yet", {}, PushRead::Idle, 16},
        {"wrong magic", Frame(0x51589159, 2, 1, 0, {1}), PushRead::BadMagic, 16},
        {"length 0xFFFFFFFF", Frame(magic, 0, 0xFFFFFFFFu, 0, text), PushRead::TooLong, 16},
        {"length 2 GiB", Frame(magic, 0, 0x80000000u, 0, text), PushRead::TooLong, 16},
        {"one above the limit", Frame(magic, 0, NET_PUSH_MAX_BODY_LENGTH + 1u, 0, text), PushRead::TooLong, 16},
        {"header cut", Bytes{0x58, 0x91, 0x58, 0x51, 0, 0}, PushRead::Broken, 16},
        {"body cut", Frame(magic, 0x1002, 100, 0, text), PushRead::Broken, 116},
    };
    for (size_t segment : {size_t(1), size_t(3), size_t(64)}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", segments of " + std::to_string(segment));
            MemorySource source(row.stream, segment);
            jxlpr::PushMessage message;
            EXPECT_EQ(jxlpr::ReadPushMessage(source, &message), row.result);
            EXPECT_LE(source.Asked(), row.maxAsked);
            EXPECT_LE(message.body.capacity(), 4096u); // nothing was allocated for an announced length
            if (row.result != PushRead::Ok)
                continue;
            EXPECT_EQ(message.header.magic, magic);
            ASSERT_EQ(message.body.size(), message.Length() + 2u);
            EXPECT_EQ(Bytes(message.body.begin(), message.body.begin() + message.Length()),
                      Bytes(row.stream.begin() + 16, row.stream.end()));
            EXPECT_EQ(message.body[message.Length()], 0); // texts end in a zero
            EXPECT_EQ(message.body[message.Length() + 1], 0);
        }
    }
}

TEST(PushFraming, ConsecutiveMessagesStayInStep)
{
    Bytes stream = Frame(0x51589158, 2, 1, 0, {9});
    const Bytes second = Frame(0x51589158, 0x1002, 3, 0, {1, 2, 3});
    stream.insert(stream.end(), second.begin(), second.end());
    MemorySource source(stream, 1);
    jxlpr::PushMessage message;
    ASSERT_EQ(jxlpr::ReadPushMessage(source, &message), PushRead::Ok);
    EXPECT_EQ(message.header.id, 2u);
    EXPECT_EQ(message.body[0], 9);
    ASSERT_EQ(jxlpr::ReadPushMessage(source, &message), PushRead::Ok);
    EXPECT_EQ(message.header.id, 0x1002u);
    EXPECT_EQ(message.Length(), 3u);
    EXPECT_EQ(jxlpr::ReadPushMessage(source, &message), PushRead::Idle);
}

TEST(PushFraming, LargestAcceptedBodyIsRead)
{
    Bytes body(NET_PUSH_MAX_BODY_LENGTH, 0xAB);
    MemorySource source(Frame(0x51589158, 0x0F11001A, NET_PUSH_MAX_BODY_LENGTH, 0, body), 1 << 20);
    jxlpr::PushMessage message;
    ASSERT_EQ(jxlpr::ReadPushMessage(source, &message), PushRead::Ok);
    EXPECT_EQ(message.Length(), static_cast<uint32_t>(NET_PUSH_MAX_BODY_LENGTH));
    EXPECT_EQ(message.body[NET_PUSH_MAX_BODY_LENGTH - 1], 0xAB);
}

// Fixed fields of exactly their size, filled from a text without room for a
// terminator when the text fills the field.
std::vector<char> Field(const std::string& text, size_t size)
{
    std::vector<char> f(size, 0);
    std::memcpy(f.data(), text.data(), std::min(size, text.size()));
    return f;
}

TEST(PushFraming, ProtocolVersionFromModelAndSoftwareVersion)
{
    struct Row {
        const char* model;
        std::string version;
        int expected;
    };
    const Row rows[] = {
        {"R9040A", "V1.2.0.108", 108},
        {"KP330", "V2.0.107", 107},
        {"R9060MD", "1234108", 108},        // 7 characters: enough
        {"R9040", "V1.108", -1},            // 6 characters: no version from the text
        {"R9040MD-2", "V1.2.0.112", 112},   // "R9040" inside a longer code
        {"XR9040DX", "V3.1.0.120", 120},    // anywhere in the text
        {"KP3308", "abcd999", 999},
        {"R9060D", "V1.2.0.10x", 10},       // the last three characters as a number
        {"R9060A", "V1.2.0.abc", 0},
        {"R9060", "V1.2.0.108", -1},        // not one of the codes
        {"kp330", "V1.2.0.108", -1},        // case matters
        {"WX550", "V1.2.0.108", 1},
        {"ZN707-B", "", 1},
        {"XYZ100", "V1.2.0.108", -1},
        {"", "V1.2.0.108", -1},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0KP330", std::string(31, '7') + "1", 771}, // both fields full, no terminator
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " / " + row.version);
        const std::vector<char> model = Field(row.model, 32);
        const std::vector<char> version = Field(row.version, 32);
        const int got = jxlpr::PushVersionFromDeviceInfo(model.data(), model.size(), version.data(), version.size());
        EXPECT_EQ(got, row.expected);
        EXPECT_EQ(jxlpr::PictureOffset(got), got >= 108 ? 348u : 80u);
    }
}

} // namespace
