// Interleaved framing on the RTSP connection: items, stray text and broken
// headers give the same results however the bytes are split, and the parser
// always finds the next valid item after a broken one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/Interleaved.h"

using jxlpr::InterleavedParser;
using Kind = InterleavedParser::Kind;

namespace {

// One parser Item whose bytes are copied out at once, so that the results of different splits can
// be compared after the input buffer is gone.
struct Event {
    Kind kind;
    int channel;
    std::string data; // payload or text; empty for the broken headers
    bool operator==(const Event& o) const { return kind == o.kind && channel == o.channel && data == o.data; }
};

// gtest uses this printer when two vectors of Event differ. It prints the payload size instead of
// the bytes, which keeps 9000-byte cases readable.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    static const char* names[] = {"None", "Packet", "Text", "BadChannel", "BadLength"};
    return os << names[static_cast<int>(e.kind)] << "(" << e.channel << ", " << e.data.size() << " bytes)";
}

// Builds one framed item: "$", the channel byte, the payload length in two bytes (high byte
// first), then the payload. For example, a 1400-byte payload gets the length bytes 0x05 and 0x78.
std::string Item(int channel, const std::string& payload)
{
    std::string s = "$";
    s += static_cast<char>(channel);
    s += static_cast<char>(payload.size() >> 8);
    s += static_cast<char>(payload.size() & 0xFF);
    return s + payload;
}

// Builds only the four header bytes, with any length, so that a case can write lengths the parser
// must refuse and lay out the bytes that follow itself.
std::string Header(int channel, int length)
{
    std::string s = "$";
    s += static_cast<char>(channel);
    s += static_cast<char>(length >> 8);
    s += static_cast<char>(length & 0xFF);
    return s;
}

// Feeds the stream in pieces of the given size and collects the items.
std::vector<Event> Parse(const std::string& stream, size_t piece)
{
    InterleavedParser parser;
    std::vector<Event> events;
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.data()) + pos;
        size_t size = std::min(piece, stream.size() - pos);
        // Feed can stop before using the whole piece once it has an item to hand back. The rest of
        // the piece is then fed again from where it stopped, until the piece is used up.
        while (size > 0) {
            InterleavedParser::Item item;
            size_t used = parser.Feed(data, size, &item);
            EXPECT_LE(used, size);
            data += used;
            size -= used;
            // Kind::None means the parser kept what it was given and is waiting for more bytes, so
            // it must have used the whole remainder of the piece.
            if (item.kind == Kind::None) {
                EXPECT_EQ(size, 0u) << "the parser stopped without an item";
                break;
            }
            std::string bytes;
            // Only Packet and Text carry bytes. The two bad kinds report only the channel byte, so
            // their data stays empty, as the expected events require.
            if (item.kind == Kind::Packet || item.kind == Kind::Text)
                bytes.assign(reinterpret_cast<const char*>(item.data), static_cast<size_t>(item.length));
            events.push_back(Event{item.kind, item.channel, bytes});
        }
    }
    return events;
}

TEST(InterleavedParser, FramingTable)
{
    const std::string rtp(1400, 'r');
    const std::string largest(jxlpr::kMaxInterleavedPayload, 'L');
    const std::string reply = "RTSP/1.0 200 OK\r\nCSeq: 5\r\nSession: 1\r\n\r\n";
    // In the bad-header cases the parser reports the header and drops only the "$". The bytes
    // after it come back as text, so a real item that starts inside them is still found. With
    // length 9000, the first text piece is the 3 header bytes plus 1022 payload bytes, which makes
    // 1025. Seven more pieces of 1025 take 7175 bytes, leaving 9000 - 1022 - 7175 = 803. Likewise
    // 2100 bytes of text split into 1025 + 1025 + 50.
    const struct {
        const char* name;
        std::string stream;
        std::vector<Event> expected;
    } cases[] = {
        {"one packet", Item(0, rtp), {{Kind::Packet, 0, rtp}}},
        {"RTP and RTCP back to back",
         Item(0, rtp) + Item(1, "sr") + Item(0, "x"),
         {{Kind::Packet, 0, rtp}, {Kind::Packet, 1, "sr"}, {Kind::Packet, 0, "x"}}},
        {"channels 2 and 3 are items too", Item(2, "a") + Item(3, "b"), {{Kind::Packet, 2, "a"}, {Kind::Packet, 3, "b"}}},
        {"a reply between packets",
         Item(0, "a") + reply + Item(0, "b"),
         {{Kind::Packet, 0, "a"}, {Kind::Text, -1, reply}, {Kind::Packet, 0, "b"}}},
        {"the largest payload", Item(1, largest), {{Kind::Packet, 1, largest}}},
        {"a length beyond the largest",
         Header(0, jxlpr::kMaxInterleavedPayload + 1) + "junk" + Item(0, "ok"),
         {{Kind::BadLength, 0, ""},
          {Kind::Text, -1, std::string("\x00\x20\x01junk", 7)},
          {Kind::Packet, 0, "ok"}}},
        {"length 0",
         Header(1, 0) + Item(1, "ok"),
         {{Kind::BadLength, 1, ""}, {Kind::Text, -1, std::string("\x01\x00\x00", 3)}, {Kind::Packet, 1, "ok"}}},
        {"length 9000 with its payload",
         Header(0, 9000) + std::string(9000, 'p') + Item(0, "next"),
         {{Kind::BadLength, 0, ""},
          {Kind::Text, -1, std::string("\x00\x23\x28", 3) + std::string(1022, 'p')},
          {Kind::Text, -1, std::string(1025, 'p')},
          {Kind::Text, -1, std::string(1025, 'p')},
          {Kind::Text, -1, std::string(1025, 'p')},
          {Kind::Text, -1, std::string(1025, 'p')},
          {Kind::Text, -1, std::string(1025, 'p')},
          {Kind::Text, -1, std::string(1025, 'p')},
          {Kind::Text, -1, std::string(1025, 'p')},
          {Kind::Text, -1, std::string(9000 - 1022 - 7 * 1025, 'p')},
          {Kind::Packet, 0, "next"}}},
        {"a bad channel",
         std::string("$\x04", 2) + Item(0, "ok"),
         {{Kind::BadChannel, 4, ""}, {Kind::Text, -1, "\x04"}, {Kind::Packet, 0, "ok"}}},
        {"a bad channel that is the next item's $",
         "$" + Item(0, "ok"),
         {{Kind::BadChannel, '$', ""}, {Kind::Packet, 0, "ok"}}},
        {"a bad length whose bytes begin the next item",
         // "$", channel 0, length 0x2424 (too long): the length bytes are
         // "$$", and the second one starts the real item.
         std::string("$\x00", 2) + "$" + Item(1, "ok"),
         {{Kind::BadLength, 0, ""}, {Kind::Text, -1, std::string("\x00", 1)}, {Kind::BadChannel, '$', ""},
          {Kind::Packet, 1, "ok"}}},
        {"text is handed back in pieces of at most 1025 bytes",
         std::string(2100, 't') + Item(0, "p"),
         {{Kind::Text, -1, std::string(1025, 't')},
          {Kind::Text, -1, std::string(1025, 't')},
          {Kind::Text, -1, std::string(50, 't')},
          {Kind::Packet, 0, "p"}}},
        {"text without a following item waits", "RTSP/1.0 200", {}},
        {"a partial item waits", Header(0, 10) + "abc", {}},
    };
    // Each case runs with pieces of 1, 2, 3, 5, 7 and 1000 bytes, and as one piece larger than the
    // stream. Every run must give the same events, so the state the parser carries between Feed
    // calls is exercised at each possible split.
    for (const auto& c : cases) {
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(1000), c.stream.size() + 1}) {
            std::vector<Event> events = Parse(c.stream, piece);
            EXPECT_EQ(events, c.expected) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(InterleavedParser, ResultCodes)
{
    InterleavedParser::Item item;
    item.kind = Kind::Packet;
    item.channel = 3;
    // A packet's result code is its channel number; each other kind maps to its own named
    // constant.
    EXPECT_EQ(InterleavedParser::ResultCode(item), 3);
    item.kind = Kind::Text;
    EXPECT_EQ(InterleavedParser::ResultCode(item), jxlpr::kMediaText);
    item.kind = Kind::BadLength;
    EXPECT_EQ(InterleavedParser::ResultCode(item), jxlpr::kMediaBadLength);
    item.kind = Kind::BadChannel;
    EXPECT_EQ(InterleavedParser::ResultCode(item), jxlpr::kMediaBadChannel);
}

TEST(InterleavedParser, ResetDropsPartialItem)
{
    InterleavedParser parser;
    const std::string partial = Header(0, 100) + "abc";
    InterleavedParser::Item item;
    parser.Feed(reinterpret_cast<const uint8_t*>(partial.data()), partial.size(), &item);
    EXPECT_EQ(item.kind, Kind::None);
    // The parser holds 3 of the 100 payload bytes it is waiting for. Without Reset, the next
    // item's 8 bytes would be taken as more of that payload and no packet would come back.
    parser.Reset();
    const std::string next = Item(1, "xyz");
    size_t used = parser.Feed(reinterpret_cast<const uint8_t*>(next.data()), next.size(), &item);
    EXPECT_EQ(used, next.size());
    ASSERT_EQ(item.kind, Kind::Packet);
    EXPECT_EQ(item.channel, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.data), static_cast<size_t>(item.length)), "xyz");
}

} // namespace
