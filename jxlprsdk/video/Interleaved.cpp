/*
 * Splits a byte stream into interleaved items with a three-state machine: Scan gathers text until
 * a "$", Header collects the four header bytes and checks them, and Payload fills the payload
 * buffer. Feed drives Step one byte at a time, first draining any bytes that a rejected header put
 * back into the replay queue. It returns as soon as Step completes an item, so the caller must
 * feed the unconsumed rest of its input again.
 */
#include "video/Interleaved.h"

#include <cstring>

namespace jxlpr {

void InterleavedParser::Reset()
{
    m_state = State::Scan;
    m_headerLength = 0;
    m_payloadLength = 0;
    m_payloadReceived = 0;
    m_textLength = 0;
    m_replayCount = 0;
}

int InterleavedParser::ResultCode(const Item& item)
{
    switch (item.kind) {
    case Kind::Packet:
        return item.channel;
    case Kind::Text:
        return kMediaText;
    case Kind::BadChannel:
        return kMediaBadChannel;
    case Kind::BadLength:
        return kMediaBadLength;
    case Kind::None:
        break;
    }
    // Kind::None, or any kind not listed above, gives -1.
    return -1;
}

void InterleavedParser::Requeue(const uint8_t* bytes, int count)
{
    // The rejected bytes go in front of whatever still waits to be replayed.
    std::memmove(m_replay + count, m_replay, static_cast<size_t>(m_replayCount));
    std::memcpy(m_replay, bytes, static_cast<size_t>(count));
    m_replayCount += count;
}

bool InterleavedParser::Step(uint8_t byte, Item* item)
{
    switch (m_state) {
    case State::Scan:
        if (byte == '$') {
            m_header[0] = byte;
            m_headerLength = 1;
            m_state = State::Header;
            // The "$" already counts as the first header byte, so text gathered before it is
            // handed back now and the header goes on with the next byte.
            if (m_textLength > 0) {
                *item = Item{Kind::Text, -1, m_text, m_textLength};
                m_textLength = 0;
                return true;
            }
            return false;
        }
        m_text[m_textLength++] = byte;
        // A full text buffer is handed back even without a "$", so text never runs past m_text.
        if (m_textLength == kMaxInterleavedText) {
            *item = Item{Kind::Text, -1, m_text, m_textLength};
            m_textLength = 0;
            return true;
        }
        return false;

    case State::Header:
        m_header[m_headerLength++] = byte;
        if (m_headerLength == 2 && byte > kMaxInterleavedChannel) {
            *item = Item{Kind::BadChannel, byte, nullptr, 0};
            m_state = State::Scan;
            // Only the "$" is dropped. The channel byte is scanned again, so if it is itself a "$"
            // (36 is above 3) it starts the next header.
            Requeue(m_header + 1, 1);
            return true;
        }
        if (m_headerLength < 4)
            return false;
        m_channel = m_header[1];
        m_payloadLength = (m_header[2] << 8) | m_header[3];
        if (m_payloadLength == 0 || m_payloadLength > kMaxInterleavedPayload) {
            *item = Item{Kind::BadLength, m_channel, nullptr, m_payloadLength};
            m_state = State::Scan;
            // The channel and both length bytes are scanned again from Scan. For example, "$ 0 0
            // 0" reports BadLength with length 0, and the three zero bytes then gather as text.
            Requeue(m_header + 1, 3);
            return true;
        }
        m_payloadReceived = 0;
        m_state = State::Payload;
        return false;

    case State::Payload:
        m_payload[m_payloadReceived++] = byte;
        if (m_payloadReceived < m_payloadLength)
            return false;
        *item = Item{Kind::Packet, m_channel, m_payload, m_payloadLength};
        m_state = State::Scan;
        return true;
    }
    return false;
}

size_t InterleavedParser::Feed(const uint8_t* data, size_t size, Item* item)
{
    *item = Item{};
    size_t used = 0;
    for (;;) {
        if (m_replayCount > 0) {
            uint8_t byte = m_replay[0];
            // Replay bytes come before any new input and use none of it, so an item completed here
            // returns with used unchanged, possibly 0.
            --m_replayCount;
            std::memmove(m_replay, m_replay + 1, static_cast<size_t>(m_replayCount));
            if (Step(byte, item))
                return used;
            continue;
        }
        if (used == size)
            return used;
        if (m_state == State::Payload) {
            // Copy the payload in one piece where possible.
            size_t want = static_cast<size_t>(m_payloadLength - m_payloadReceived);
            size_t take = size - used < want ? size - used : want;
            // All but the last wanted byte are copied in one piece, and that last byte goes
            // through Step, which alone detects completion. For example, with 100 wanted and 40
            // available, 39 are copied and Step takes the 40th and returns false.
            if (take > 1) {
                std::memcpy(m_payload + m_payloadReceived, data + used, take - 1);
                m_payloadReceived += static_cast<int>(take - 1);
                used += take - 1;
            }
        }
        if (Step(data[used++], item))
            return used;
    }
}

} // namespace jxlpr
