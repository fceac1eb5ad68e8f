/*
 * Test helpers for the push channel: a timing profile whose waits are all stretched, a timed stop
 * check, a writer of baseline JPEGs made only of flat 8 x 8 blocks, an FFmpeg-based decoder, and
 * builders for little-endian plate-result bodies. FlatJpeg writes the marker segments, then walks
 * the MCUs, asks the colour callback for each block's centre and hands its value to CodeBlock,
 * which writes through Bits. Bits keeps a partial byte between calls, so Pad must run before the
 * end marker is appended.
 */
#include "push_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pushtest {

jxlpr::PushTiming LongWaits()
{
    jxlpr::PushTiming timing;
    // Only these seven waits are stretched; connectPauseMs, announceRetryMs and the other fields
    // keep their defaults.
    for (uint32_t* wait : {&timing.selectTimeoutMs, &timing.readPauseMs, &timing.connectTimeoutMs,
                           &timing.notReadyPollMs, &timing.heartbeatIdleMs, &timing.recvTimeoutMs,
                           &timing.requestTimeoutMs})
        *wait = kStopTestWaitMs;
    return timing;
}

void ExpectStopEndsTheWait(jxlpr::CAuxCfg& push, const std::string& what)
{
    const auto start = std::chrono::steady_clock::now();
    push.Stop();
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // A stop that ends the wait returns long before a quarter of the wait (15000 ms), and one that
    // does not end it lasts the whole wait.
    EXPECT_LT(tookMs, kStopTestWaitMs / 4) << what;
    EXPECT_FALSE(push.IsRunning()) << what;
}

namespace {

struct Component {
    uint8_t id;
    int h, v; // sampling factors
    int which; // 0 luma, 1 blue difference, 2 red difference
};

class Bits {
public:
    explicit Bits(Bytes& out) : m_out(out) {}
    // Writes the low count bits of value, most significant first; a full 0xFF byte is followed by
    // a stuffed 0x00 so a decoder does not read it as a marker.
    void Put(uint32_t value, int count)
    {
        while (count-- > 0) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> count) & 1));
            if (++m_filled == 8) {
                m_out.push_back(m_byte);
                if (m_byte == 0xFF)
                    m_out.push_back(0x00);
                m_byte = 0;
                m_filled = 0;
            }
        }
    }
    void Pad()
    {
        // The unused low bits of the last byte are filled with 1s.
        if (m_filled)
            Put(0xFF, 8 - m_filled);
    }

private:
    Bytes& m_out;
    uint8_t m_byte = 0;
    int m_filled = 0;
};

void Marker(Bytes& out, uint8_t code, const Bytes& payload)
{
    // The length field counts its own two bytes plus the payload, big-endian.
    const size_t n = payload.size() + 2;
    out.insert(out.end(), {0xFF, code, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<Component> ComponentsOf(Layout layout)
{
    int h = 1, v = 1;
    switch (layout) {
    case Layout::Gray:
        return {{1, 1, 1, 0}};
    case Layout::S420:
        h = v = 2;
        break;
    case Layout::S422:
        h = 2;
        break;
    case Layout::S440:
        v = 2;
        break;
    case Layout::S411:
        h = 4;
        break;
    case Layout::S444:
        break;
    }
    // Luma takes the layout's factors and chroma stays 1 x 1. All three components use quantiser
    // table 0.
    return {{1, h, v, 0}, {2, 1, 1, 1}, {3, 1, 1, 2}};
}

// The block's value: its DC difference coded with a table of 4-bit size codes
// and an AC table holding only the end of block (code 0).
void CodeBlock(Bits& bits, int value, int* predictor)
{
    // Only the DC coefficient is coded, so each block decodes flat. With every quantiser entry 8,
    // DC = v - 128.
    const int dc = value - 128; // quantiser step 8: a flat block of v has DC 8 (v - 128) / 8
    const int diff = dc - *predictor;
    *predictor = dc;
    int size = 0;
    // The size category is the bit length of |diff|: diff 5 gives size 3, and diff 0 gives size 0
    // with no extra bits.
    while ((std::abs(diff) >> size) != 0)
        ++size;
    // The DC table holds 12 codes of length 4 for symbols 0..11 in order, so each size's code is
    // simply its 4-bit value.
    bits.Put(static_cast<uint32_t>(size), 4);
    if (size)
        bits.Put(static_cast<uint32_t>(diff >= 0 ? diff : diff + (1 << size) - 1), size);
    // The single 1-bit AC code 0 is end of block, so every AC coefficient is zero.
    bits.Put(0, 1);
}

} // namespace

const char* LayoutName(Layout layout)
{
    static const char* const names[] = {"4:2:0", "4:2:2", "4:4:4", "4:4:0", "4:1:1", "grey"};
    // The array follows the enum's declaration order, so the cast indexes it directly.
    return names[static_cast<int>(layout)];
}

Bytes FlatJpeg(int width, int height, Layout layout, const std::function<Ycc(int x, int y)>& colourAt)
{
    const std::vector<Component> components = ComponentsOf(layout);
    int hMax = 1, vMax = 1;
    for (const Component& c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    Bytes out{0xFF, 0xD8};
    // The first byte 0 means 8-bit precision and table id 0; the 64 entries are all 8.
    Bytes quant(65, 8);
    quant[0] = 0;
    Marker(out, 0xDB, quant);
    Bytes frame{8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(width), static_cast<uint8_t>(components.size())};
    for (const Component& c : components)
        frame.insert(frame.end(), {c.id, static_cast<uint8_t>(c.h << 4 | c.v), 0});
    Marker(out, 0xC0, frame);
    Bytes dcTable{0x00, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t i = 0; i < 12; ++i)
        dcTable.push_back(i);
    Marker(out, 0xC4, dcTable);
    // The AC table has one code of length 1, for symbol 0x00.
    Marker(out, 0xC4, Bytes{0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    Bytes scan{static_cast<uint8_t>(components.size())};
    for (const Component& c : components)
        scan.insert(scan.end(), {c.id, 0x00});
    // Spectral selection 0..63 with no successive approximation makes this one baseline scan.
    scan.insert(scan.end(), {0, 63, 0});
    Marker(out, 0xDA, scan);

    Bits bits(out);
    std::vector<int> predictors(components.size(), 0);
    const int mcuWidth = 8 * hMax, mcuHeight = 8 * vMax;
    // A single component is coded block by block, several by MCU.
    const bool single = components.size() == 1;
    // For several components, each MCU covers 8 * hMax by 8 * vMax pixels. In 4:2:0 that is 16 x
    // 16.
    const int mcusX = single ? (width + 7) / 8 : (width + mcuWidth - 1) / mcuWidth;
    const int mcusY = single ? (height + 7) / 8 : (height + mcuHeight - 1) / mcuHeight;
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            for (size_t k = 0; k < components.size(); ++k) {
                const Component& c = components[k];
                // A block of component c covers spanX pixels across. In 4:2:0 chroma spans 16, so
                // its sample is at x = 8; luma blocks span 8, so the second luma block of MCU 0
                // samples x = 12.
                const int spanX = 8 * (single ? 1 : hMax / c.h), spanY = 8 * (single ? 1 : vMax / c.v);
                for (int v = 0; v < c.v; ++v) {
                    for (int h = 0; h < c.h; ++h) {
                        // Sample points past the picture edge are clamped to the last row or
                        // column.
                        const int x = std::min(width - 1, (mx * c.h + h) * spanX + spanX / 2);
                        const int y = std::min(height - 1, (my * c.v + v) * spanY + spanY / 2);
                        const Ycc colour = colourAt(x, y);
                        const int value = c.which == 0 ? colour.y : (c.which == 1 ? colour.cb : colour.cr);
                        CodeBlock(bits, value, &predictors[k]);
                    }
                }
            }
        }
    }
    bits.Pad();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Ycc CellColour(int x, int y, uint32_t seed)
{
    static const Ycc palette[] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146},
                                  {170, 166, 16}, {106, 202, 222}, {235, 128, 128}, {30, 128, 128}};
    // The hash is constant within each 32 x 32 cell, so every pixel of a cell gets the same
    // palette entry for a given seed.
    uint32_t h = static_cast<uint32_t>(x / 32) * 73856093u ^ static_cast<uint32_t>(y / 32) * 19349663u ^ seed * 83492791u;
    return palette[(h >> 7) % 8];
}

Bytes CellsJpeg(int width, int height, Layout layout, uint32_t seed)
{
    return FlatJpeg(width, height, layout, [seed](int x, int y) { return CellColour(x, y, seed); });
}

Decoded DecodeJpeg(const uint8_t* data, size_t size)
{
    Decoded result;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // FFmpeg may read past the end of the input, so the data is copied into a buffer with zeroed
    // padding.
    std::vector<uint8_t> padded(data, data + size);
    padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (context && frame && packet && avcodec_open2(context, codec, nullptr) >= 0) {
        packet->data = padded.data();
        packet->size = static_cast<int>(size);
        // Exactly one packet is sent and one frame received.
        if (avcodec_send_packet(context, packet) >= 0 && avcodec_receive_frame(context, frame) >= 0) {
            result.ok = true;
            result.width = frame->width;
            result.height = frame->height;
            result.format = frame->format;
            // Rows are copied one at a time to drop the linesize padding, leaving a tightly packed
            // width x height luma plane.
            for (int y = 0; y < frame->height; ++y)
                result.luma.insert(result.luma.end(), frame->data[0] + static_cast<size_t>(y) * frame->linesize[0],
                                   frame->data[0] + static_cast<size_t>(y) * frame->linesize[0] + frame->width);
        }
        // The packet only borrows the vector's memory, so its pointer is cleared before
        // av_packet_free.
        packet->data = nullptr;
        packet->size = 0;
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return result;
}

void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

Bytes MakePlateBody(const PlateBody& b)
{
    Bytes out;
    PutU32(out, static_cast<uint32_t>(b.type));
    char plate[16] = {};
    // The plate name is truncated to 16 bytes and zero-padded; a 16-byte name has no terminator.
    std::memcpy(plate, b.plate.data(), std::min<size_t>(b.plate.size(), sizeof plate));
    out.insert(out.end(), plate, plate + sizeof plate);
    PutU32(out, 2);  // colour
    PutU32(out, 77); // passed on unread
    for (int32_t v : b.box)
        PutU32(out, static_cast<uint32_t>(v));
    // An explicit pictureLength can make the header disagree with the appended picture. It is
    // truncated to 32 bits.
    PutU32(out, static_cast<uint32_t>(b.pictureLength.value_or(static_cast<int64_t>(b.picture.size()))));
    for (uint32_t v : {2024u, 5u, 6u, 7u, 8u, 9u})
        PutU32(out, v);
    PutU32(out, 0);
    PutU32(out, 1); // plate valid
    // The basic head is 80 bytes. The extended form zero-fills up to 348 bytes.
    if (b.extended) {
        out.resize(348, 0);
        out[89] = 1; // fake-plate flag
    }
    out.insert(out.end(), b.picture.begin(), b.picture.end());
    return out;
}

} // namespace pushtest
