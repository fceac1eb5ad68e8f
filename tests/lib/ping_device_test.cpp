// The liveness check without a network: the echo request and its checksum,
// the record-route option, the signal levels, reading and classifying
// received datagrams, a check whose camera address cannot be used
// and the registration function. Sending and receiving are tested in
// network namespaces (tests/netns).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "JxLPRSDK.h"
#include "TestSupport.h"
#include "platform/Sync.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "session/PingDevice.h"

using namespace jxlpr;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const char* hex)
{
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return out;
}

// The one's complement sum computed another way: even bytes are the high
// halves, odd bytes the low halves; end-around carries are the sum modulo
// 0xFFFF, where a non-zero multiple of 0xFFFF is the value 0xFFFF.
uint16_t ReferenceChecksum(const Bytes& data)
{
    uint64_t high = 0, low = 0;
    for (size_t i = 0; i < data.size(); ++i)
        (i % 2 == 0 ? high : low) += data[i];
    const uint64_t total = high * 256 + low;
    uint64_t folded = total % 0xFFFF;
    if (folded == 0 && total != 0)
        folded = 0xFFFF;
    return static_cast<uint16_t>(~folded & 0xFFFF);
}

TEST(PingWireFormat, ChecksumMatchesAnIndependentComputation)
{
    // The worked example of RFC 1071: sum 0xDDF2, checksum 0x220D.
    const Bytes rfc = FromHex("0001f203f4f5f6f7");
    EXPECT_EQ(InternetChecksum(rfc.data(), rfc.size()), 0x220D);

    uint32_t seed = 12345;
    for (size_t length = 0; length <= 70; ++length) {
        for (int fill = 0; fill < 3; ++fill) {
            Bytes data(length);
            for (auto& b : data) {
                seed = seed * 1103515245u + 12345u;
                // random bytes, all 0xFF (a carry on every word), all zero
                b = fill == 0 ? static_cast<uint8_t>(seed >> 16) : fill == 1 ? 0xFF : 0x00;
            }
            EXPECT_EQ(InternetChecksum(data.data(), data.size()), ReferenceChecksum(data))
                << "length " << length << " fill " << fill;
        }
    }
}

TEST(PingWireFormat, EchoRequestBytes)
{
    struct Case {
        uint16_t identifier;
        uint16_t sequence;
        uint32_t sendTime;
        const char* hex;
    } cases[] = {
        {0x1234, 5, 0x0A0B0C0D,
         "08007b5a123400050a0b0c0d4545454545454545454545454545454545454545454545454545454545454545"},
        {0xFFFF, 0xFFFF, 0xFFFFFFFF,
         "0800a3abffffffffffffffff4545454545454545454545454545454545454545454545454545454545454545"},
    };
    for (const Case& c : cases) {
        uint8_t request[kEchoRequestSize + 1];
        std::memset(request, 0xCC, sizeof request);
        BuildEchoRequest(request, c.identifier, c.sequence, c.sendTime);
        EXPECT_EQ(Bytes(request, request + kEchoRequestSize), FromHex(c.hex)) << c.hex;
        EXPECT_EQ(request[kEchoRequestSize], 0xCC) << "wrote beyond the 44 bytes";
        // A receiver's check over the whole message, checksum included.
        EXPECT_EQ(InternetChecksum(request, kEchoRequestSize), 0);
    }

    // The same buffer is reused for every send: the old checksum must not
    // leak into the new one.
    uint8_t reused[kEchoRequestSize];
    BuildEchoRequest(reused, 1, 1, 1);
    BuildEchoRequest(reused, 0x1234, 5, 0x0A0B0C0D);
    EXPECT_EQ(Bytes(reused, reused + kEchoRequestSize), FromHex(cases[0].hex));
}

TEST(PingWireFormat, RecordRouteOption)
{
    uint8_t option[kRecordRouteOptionSize];
    std::memset(option, 0xCC, sizeof option);
    BuildRecordRouteOption(option);
    Bytes expected(kRecordRouteOptionSize, 0);
    expected[0] = 7;
    expected[1] = 39;
    expected[2] = 4;
    EXPECT_EQ(Bytes(option, option + sizeof option), expected);
}

TEST(PingWireFormat, SignalLevelsAtTheBoundaries)
{
    const struct {
        uint32_t ms;
        int level;
    } cases[] = {{0, 1},    {19, 1},   {20, 2},   {99, 2},   {100, 3},       {499, 3},
                 {500, 4},  {999, 4},  {1000, 5}, {2999, 5}, {0xFFFFFFFFu, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(SignalLevel(c.ms), c.level) << c.ms << " ms";
}

// ---- Received datagrams ----------------------------------------------------------------

constexpr uint32_t kCamera = 0x0A4D0101; // 10.77.1.1 in host order

uint32_t NetworkOrder(uint32_t hostOrder)
{
    const uint8_t b[4] = {static_cast<uint8_t>(hostOrder >> 24), static_cast<uint8_t>(hostOrder >> 16),
                          static_cast<uint8_t>(hostOrder >> 8), static_cast<uint8_t>(hostOrder)};
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// An IPv4 datagram with headerLength bytes of header (options filled with a
// recorded route) from source, carrying an ICMP message of the given type
// with identifier and sequence and 36 bytes of data.
Bytes Datagram(int headerLength, uint32_t source, uint8_t type, uint16_t identifier, uint16_t sequence)
{
    Bytes d(static_cast<size_t>(headerLength), 0);
    d[0] = static_cast<uint8_t>(0x40 | headerLength / 4);
    d[9] = 1; // ICMP
    for (int i = 0; i < 4; ++i)
        d[12 + i] = static_cast<uint8_t>(source >> (24 - 8 * i));
    if (headerLength > 20) {
        d[20] = 7;
        d[21] = 39;
        d[22] = 12;
    }
    const uint8_t icmp[8] = {type, 0, 0, 0, static_cast<uint8_t>(identifier >> 8), static_cast<uint8_t>(identifier),
                             static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
    d.insert(d.end(), icmp, icmp + 8);
    d.insert(d.end(), 36, 0x45);
    return d;
}

TEST(PingAnswers, ParsesHeaderLengthSourceTypeAndEchoFields)
{
    for (int headerLength : {20, 60}) {
        const Bytes d = Datagram(headerLength, kCamera, 0, 0xBEEF, 0x0102);
        IcmpDatagram parsed;
        ASSERT_TRUE(ParseIcmpDatagram(d.data(), static_cast<int>(d.size()), &parsed)) << headerLength;
        EXPECT_EQ(parsed.ipHeaderLength, headerLength);
        EXPECT_EQ(parsed.source, NetworkOrder(kCamera));
        EXPECT_EQ(parsed.type, 0);
        EXPECT_TRUE(parsed.hasEchoFields);
        EXPECT_EQ(parsed.identifier, 0xBEEF);
        EXPECT_EQ(parsed.sequence, 0x0102);
    }
}

TEST(PingAnswers, RejectsDatagramsTooShortForTheirHeader)
{
    const Bytes full = Datagram(60, kCamera, 0, 1, 1);
    IcmpDatagram parsed;
    // Shorter than the minimal IP header, shorter than the announced header,
    // exactly the header without the type byte.
    for (int length : {0, 19, 40, 59, 60})
        EXPECT_FALSE(ParseIcmpDatagram(full.data(), length, &parsed)) << length;
    // The type byte alone is a readable message without echo fields.
    ASSERT_TRUE(ParseIcmpDatagram(full.data(), 61, &parsed));
    EXPECT_FALSE(parsed.hasEchoFields);
    // A header length below 20 bytes.
    Bytes bad = Datagram(20, kCamera, 0, 1, 1);
    bad[0] = 0x44;
    EXPECT_FALSE(ParseIcmpDatagram(bad.data(), static_cast<int>(bad.size()), &parsed));
}

TEST(PingAnswers, OnlyTheReplyToThisRequestGivesALevel)
{
    const uint16_t id = 0x4242, seq = 7;
    const uint32_t other = 0x0A4D0201;
    const Bytes truncatedReply = [] {
        Bytes d = Datagram(20, kCamera, 0, 0x4242, 7);
        d.resize(24); // type, code, checksum; no identifier
        return d;
    }();
    const struct {
        const char* what;
        Bytes datagram;
        AnswerKind expected;
    } cases[] = {
        {"the reply, plain header", Datagram(20, kCamera, 0, id, seq), AnswerKind::Answer},
        {"the reply, record route", Datagram(60, kCamera, 0, id, seq), AnswerKind::Answer},
        {"reply from another camera", Datagram(20, other, 0, id, seq), AnswerKind::NotOurs},
        {"reply to another program", Datagram(20, kCamera, 0, id + 1, seq), AnswerKind::NotOurs},
        {"reply to an earlier request", Datagram(20, kCamera, 0, id, seq - 1), AnswerKind::NotOurs},
        {"reply without identifier", truncatedReply, AnswerKind::NotOurs},
        {"the request itself (loopback)", Datagram(60, kCamera, 8, id, seq), AnswerKind::NotOurs},
        {"destination unreachable", Datagram(20, other, 3, 0, 0), AnswerKind::OtherIcmp},
        {"unreachable from the camera", Datagram(20, kCamera, 3, id, seq), AnswerKind::OtherIcmp},
        {"time exceeded", Datagram(60, other, 11, 0, 0), AnswerKind::OtherIcmp},
        {"too short", Bytes(10, 0x45), AnswerKind::Malformed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyAnswer(c.datagram.data(), static_cast<int>(c.datagram.size()), NetworkOrder(kCamera), id,
                                 seq),
                  c.expected)
            << c.what;
    }
}

// ---- A check that cannot start its work ------------------------------------------------------

std::atomic<int> g_levels{0};
void JXLPR_CALL CountLevel(void*, int) { g_levels.fetch_add(1); }

TEST(PingDeviceThread, WithoutAUsableAddressEndsAtOnceAndReportsNothing)
{
    // No address: the set-up fails before any socket is opened (also under
    // Wine, where raw sockets may be refused).
    NET_AVPlayer owner("", LPR_RTSP_PORT_MAIN);
    owner.m_pfnNetSig = CountLevel;
    g_levels = 0;
    PingTiming timing;
    timing.recvTimeoutMs = timing.sendTimeoutMs = timing.pauseMs = 50;
    CPingDevice ping(&owner, timing);
    EXPECT_EQ(ping.Result(), 0);
    ASSERT_TRUE(ping.Start());
    EXPECT_TRUE(testsupport::WaitFor([&] { return ping.Result() != 0; }));
    EXPECT_EQ(ping.Result(), -1);
    EXPECT_EQ(ping.RequestsSent(), 0u);
    EXPECT_EQ(g_levels.load(), 0);

    // A stopped check stays stopped; stopping again is harmless.
    ping.Stop();
    EXPECT_FALSE(ping.Start());
    ping.Stop();
    EXPECT_EQ(g_levels.load(), 0);
}

TEST(PingDeviceThread, StopBeforeStartAndDestructionWithoutStart)
{
    NET_AVPlayer owner("", LPR_RTSP_PORT_MAIN);
    {
        CPingDevice never(&owner);
    }
    CPingDevice stopped(&owner);
    stopped.Stop();
    EXPECT_FALSE(stopped.Start());
    EXPECT_FALSE(stopped.IsRunning());
}

// ---- Registration ------------------------------------------------------------------------

// A connection in the handle table without a login. Its address is empty, so
// a check that starts ends at once without opening a socket.
struct TableConnection {
    std::shared_ptr<NET_AVPlayer> connection = std::make_shared<NET_AVPlayer>("", LPR_RTSP_PORT_MAIN);
    int handle = HandleTable::Instance().Insert(connection);
    TableConnection() { connection->m_hSelf = handle; }
    ~TableConnection() { JxLPRClient_Stop(handle); }
};

int WaitForResult(CPingDevice& ping)
{
    testsupport::WaitFor([&] { return ping.Result() != 0; });
    return ping.Result();
}

TEST(NetSigRegistration, StoresTheCallbackAndStartsOnlyTheCheckOfAReadyConnection)
{
    int user = 0;
    EXPECT_EQ(JxLPRClient_NetSigCallBack(0, CountLevel, &user), 0);

    // A device connection has no liveness check: stored, nothing started.
    TableConnection device;
    EXPECT_EQ(JxLPRClient_NetSigCallBack(device.handle, CountLevel, &user), 0);
    EXPECT_EQ(device.connection->m_pfnNetSig, &CountLevel);
    EXPECT_EQ(device.connection->m_pUser, &user);

    // A stream still connecting: stored, the check not started.
    TableConnection connecting;
    connecting.connection->CreatePingDevice();
    connecting.connection->m_nStreamState = 3;
    EXPECT_EQ(JxLPRClient_NetSigCallBack(connecting.handle, CountLevel, &user), 0);
    EXPECT_EQ(connecting.connection->m_pfnNetSig, &CountLevel);
    kplat::SleepMs(50);
    EXPECT_FALSE(connecting.connection->m_pPingDevice->IsRunning());
    EXPECT_EQ(connecting.connection->m_pPingDevice->Result(), 0);

    // A ready connection: the check starts (and ends at once here, unable to
    // use the empty address, without reporting anything).
    g_levels = 0;
    TableConnection ready;
    ready.connection->CreatePingDevice();
    EXPECT_EQ(JxLPRClient_NetSigCallBack(ready.handle, CountLevel, &user), 1);
    EXPECT_EQ(WaitForResult(*ready.connection->m_pPingDevice), -1);
    EXPECT_EQ(g_levels.load(), 0);

    // After the stop the check never starts again.
    std::shared_ptr<NET_AVPlayer> kept = ready.connection;
    EXPECT_EQ(JxLPRClient_Stop(ready.handle), 1);
    EXPECT_FALSE(kept->m_pPingDevice->Start());
}

} // namespace
