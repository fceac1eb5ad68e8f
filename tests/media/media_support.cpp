/*
 * Turns media into byte forms the tests can compare: an Annex B H.264 file cut into access units,
 * FFmpeg decode and AVI probe summaries, and a JPEG test picture split into the parts RTP/JPEG
 * sends. ClipAccessUnits works in two passes: it first finds NAL unit spans, then groups them into
 * units. DecodeAll, ProbeAvi and EncodeTestJpeg each open their own FFmpeg context and free it
 * before returning. SplitJpeg expects the baseline layout that EncodeTestJpeg produces.
 */
#include "media_support.h"

#include "TestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace mediatest {

namespace {

// One NAL unit's span in the file; end starts as the file size and is moved back when the next
// start code is found.
struct Nal {
    size_t begin; // of the start code
    size_t end;
    uint8_t type;
    bool firstSlice; // first_mb_in_slice == 0 (its first bit is 1)
};

} // namespace

std::vector<AccessUnit> ClipAccessUnits(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Nal> nals;
    // The bound keeps the NAL header byte after a start code in range, so a start code in the last
    // three bytes is ignored.
    for (size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // A zero before the three-byte code makes a four-byte start code; including it keeps
            // that zero out of the previous unit.
            size_t begin = (i > 0 && data[i - 1] == 0) ? i - 1 : i;
            if (!nals.empty())
                nals.back().end = begin;
            uint8_t type = data[i + 3] & 0x1F;
            // The slice header's first field follows the one-byte NAL header. Its ue(v) code for 0
            // is a single 1 bit, so a set high bit means the first slice. The value is read for
            // every type but only used for slices.
            bool first = i + 4 < data.size() && (data[i + 4] & 0x80) != 0;
            nals.push_back(Nal{begin, data.size(), type, first});
            // Together with the loop's increment, this resumes after the NAL header byte.
            i += 3;
        }
    }
    std::vector<AccessUnit> units;
    bool sliceSeen = false;
    for (const Nal& n : nals) {
        bool isSlice = n.type == 1 || n.type == 5;
        // For example, SPS, PPS, IDR slice, then the first slice of a P picture gives two units:
        // {SPS, PPS, IDR} and {P}.
        bool begins = units.empty() || (sliceSeen && (!isSlice || n.firstSlice));
        if (begins) {
            units.push_back(AccessUnit());
            sliceSeen = false;
        }
        AccessUnit& u = units.back();
        // Every unit carries its NAL units behind four-byte start codes.
        static const uint8_t kStart[4] = {0, 0, 0, 1};
        // If the byte at begin+2 is 1, the start code has three bytes; otherwise it has four,
        // because begin took in a leading zero.
        size_t payload = n.begin + (data[n.begin + 2] == 1 ? 3 : 4);
        u.data.insert(u.data.end(), kStart, kStart + 4);
        u.data.insert(u.data.end(), data.begin() + static_cast<long>(payload), data.begin() + static_cast<long>(n.end));
        // A unit is key if any of its NALs is an IDR slice (type 5).
        u.key = u.key || n.type == 5;
        sliceSeen = sliceSeen || isSlice;
    }
    return units;
}

Decoded DecodeAll(const char* codecName, const std::vector<Bytes>& frames)
{
    Decoded result;
    const AVCodec* codec = avcodec_find_decoder_by_name(codecName);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        result.errors = -1;
        return result;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++result.pictures;
            result.width = frame->width;
            result.height = frame->height;
            result.lastLuma.resize(static_cast<size_t>(frame->width) * frame->height);
            // Rows are copied one at a time because linesize can exceed the width.
            for (int y = 0; y < frame->height; ++y)
                std::memcpy(result.lastLuma.data() + static_cast<size_t>(y) * frame->width,
                            frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], frame->width);
        }
    };
    for (const Bytes& f : frames) {
        // Decoders may read past the packet's end, so a zeroed copy gets padding that packet->size
        // does not count.
        Bytes padded(f);
        padded.resize(f.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = static_cast<int>(f.size());
        if (avcodec_send_packet(ctx, packet) < 0)
            ++result.errors;
        drain();
    }
    // A null packet puts the decoder into draining, so frames it still holds come out.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    // The data belongs to the local vector, not to the packet.
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return result;
}

AviProbe ProbeAvi(const std::string& path)
{
    AviProbe probe;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return probe;
    probe.opened = true;
    // The return value is not checked; the stream fields are read either way.
    avformat_find_stream_info(fmt, nullptr);
    probe.streams = static_cast<int>(fmt->nb_streams);
    int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        AVStream* st = fmt->streams[video];
        probe.videoCodec = avcodec_get_name(st->codecpar->codec_id);
        char tag[5] = {};
        // codec_tag holds the first character in its low byte; tag[4] stays 0 as the terminator.
        for (int i = 0; i < 4; ++i)
            tag[i] = static_cast<char>((st->codecpar->codec_tag >> (8 * i)) & 0xFF);
        probe.videoTag = tag;
        probe.width = st->codecpar->width;
        probe.height = st->codecpar->height;
        // Time base 1/25 gives 25.0.
        if (st->time_base.num > 0)
            probe.frameRate = static_cast<double>(st->time_base.den) / st->time_base.num;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(fmt, packet) >= 0) {
        if (packet->stream_index == video) {
            ++probe.videoPackets;
            if (packet->flags & AV_PKT_FLAG_KEY)
                ++probe.keyPackets;
            // The bytes are copied before av_packet_unref releases them.
            probe.packets.emplace_back(packet->data, packet->data + packet->size);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&fmt);
    return probe;
}

Bytes EncodeTestJpeg(int width, int height)
{
    Bytes out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx)
        return out;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = AVRational{1, 25};
    // With QSCALE, global_quality of 4 * FF_QP2LAMBDA fixes the quantiser scale at 4.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 4;
    av_opt_set(ctx->priv_data, "huffman", "default", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((x * 3 + y * 2) ^ (x / 16 * 40));
    // In 4:2:0, the chroma planes are half the size in each direction.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + (x % 64) - 32);
            frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(128 + (y % 48) - 24);
        }
    frame->quality = ctx->global_quality;
    AVPacket* packet = av_packet_alloc();
    if (avcodec_send_frame(ctx, frame) == 0 && avcodec_receive_packet(ctx, packet) == 0)
        out.assign(packet->data, packet->data + packet->size);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

bool SplitJpeg(const Bytes& jpeg, JpegParts* parts)
{
    // The first two bytes (SOI) are skipped without being checked.
    size_t pos = 2;
    int tables = 0;
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF)
            return false;
        uint8_t marker = jpeg[pos + 1];
        // The big-endian length counts its own two bytes but not the marker.
        size_t length = static_cast<size_t>(jpeg[pos + 2] << 8 | jpeg[pos + 3]);
        const uint8_t* body = jpeg.data() + pos + 4;
        if (marker == 0xDB) {
            // Each table is a Pq/Tq byte plus 64 eight-bit values. For example, a length of 132
            // leaves a 130-byte body, which holds two tables. Tables with 16-bit precision or an
            // id above 1 are rejected.
            for (size_t at = 0; at + 65 <= length - 2; at += 65) {
                int id = body[at] & 0x0F;
                if ((body[at] >> 4) != 0 || id > 1)
                    return false;
                std::memcpy(parts->tables + 64 * id, body + at + 1, 64);
                ++tables;
            }
        } else if (marker == 0xC0) {
            // The SOF0 body is precision, then height, then width.
            parts->height = body[1] << 8 | body[2];
            parts->width = body[3] << 8 | body[4];
        } else if (marker == 0xDA) {
            // The scan data starts after the SOS segment and runs to the end of the data, EOI
            // included.
            parts->scan.assign(jpeg.begin() + static_cast<long>(pos + 2 + length), jpeg.end());
            // One table for all components (what FFmpeg writes when the two
            // are equal): the chrominance table is the same.
            if (tables == 1)
                std::memcpy(parts->tables + 64, parts->tables, 64);
            return tables >= 1 && parts->width > 0;
        }
        pos += 2 + length;
    }
    // The data ran out before an SOS marker was found.
    return false;
}

std::string TempPath(const std::string& name)
{
    return testsupport::MakeScratchDir("media") + name;
}

} // namespace mediatest
