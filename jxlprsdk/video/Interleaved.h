// Framing of RTP and RTCP interleaved on the RTSP control connection.
//
// An item is "$", a channel byte, a 16-bit big-endian length and that many
// payload bytes. The parser is fed the received bytes in pieces of any size
// and hands back one item at a time. Bytes outside items (RTSP replies that
// arrive during playback, or anything else) come back as text, and a header
// with a channel above 3 or a length of 0 or above 8,192 is reported once
// and then skipped: scanning goes on with the byte after its "$", so the
// parser finds the next valid item instead of reading garbage as a length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jxlpr {

// Results of CRtspSession::RecvMediaTCP besides the channel numbers 0..3.
constexpr int kMediaText = 170;       // bytes outside an item
constexpr int kMediaBadLength = 221;  // length 0 or above kMaxInterleavedPayload
constexpr int kMediaBadChannel = 238; // channel above kMaxInterleavedChannel

constexpr int kMaxInterleavedPayload = 8192;
constexpr int kMaxInterleavedChannel = 3;
// The longest piece of text handed back at once.
constexpr int kMaxInterleavedText = 1025;

class InterleavedParser {
public:
    enum class Kind { None, Packet, Text, BadChannel, BadLength };

    struct Item {
        Kind kind = Kind::None;
        int channel = -1;             // Packet and BadLength: the channel; BadChannel: the bad value
        const uint8_t* data = nullptr; // Packet: payload; Text: the bytes (valid until the next Feed)
        int length = 0;                // Packet and Text: bytes at data; BadLength: the announced length
    };

    InterleavedParser() = default;
    InterleavedParser(const InterleavedParser&) = delete;
    InterleavedParser& operator=(const InterleavedParser&) = delete;

    // Consumes bytes from data until one item is complete or all size bytes
    // are used. Returns the number of bytes consumed; item->kind is None when
    // more bytes are needed. Text is handed back when a "$" follows it or
    // when kMaxInterleavedText bytes have gathered, so the items do not
    // depend on how the bytes were split.
    size_t Feed(const uint8_t* data, size_t size, Item* item);
    // Forgets any partial item and gathered text.
    void Reset();

    // The result code of CRtspSession::RecvMediaTCP for an item.
    static int ResultCode(const Item& item);

private:
    enum class State { Scan, Header, Payload };

    // Processes one byte; true when it completed an item.
    bool Step(uint8_t byte, Item* item);
    void Requeue(const uint8_t* bytes, int count);

    State m_state = State::Scan;
    uint8_t m_header[4] = {};
    int m_headerLength = 0;
    int m_channel = 0;
    int m_payloadLength = 0;
    int m_payloadReceived = 0;
    int m_textLength = 0;
    // Bytes of a rejected header that are scanned again before new input.
    uint8_t m_replay[4] = {};
    int m_replayCount = 0;
    uint8_t m_text[kMaxInterleavedText] = {};
    uint8_t m_payload[kMaxInterleavedPayload] = {};
};

} // namespace jxlpr
