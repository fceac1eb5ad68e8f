// Helpers of the display tests (library tests and the window test under
// Wine): the test clip as access units, a connection with a display and its
// conduit, and reading back JPEG files.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayClip.h"
#include "display/Display.h"
#include "session/NetAVPlayer.h"
#include "video/BufferConduit.h"

namespace displaytest {

struct AccessUnit {
    std::vector<uint8_t> bytes;
    bool key = false; // holds an IDR picture
};

// Splits an Annex B stream into access units: every NAL unit up to and
// including a picture slice (type 1 or 5) forms one unit.
inline std::vector<AccessUnit> SplitAccessUnits(const uint8_t* data, size_t size)
{
    std::vector<size_t> starts; // offsets of the start codes (00 00 01 or 00 00 00 01)
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            starts.push_back(i > 0 && data[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<AccessUnit> units;
    AccessUnit current;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t begin = starts[n];
        const size_t end = n + 1 < starts.size() ? starts[n + 1] : size;
        size_t header = begin;
        while (data[header] == 0)
            ++header;
        const int type = data[header + 1] & 0x1F;
        current.bytes.insert(current.bytes.end(), data + begin, data + end);
        if (type == 5)
            current.key = true;
        if (type == 1 || type == 5) {
            units.push_back(std::move(current));
            current = AccessUnit();
        }
    }
    return units;
}

inline const std::vector<AccessUnit>& ClipUnits()
{
    static const std::vector<AccessUnit> units = SplitAccessUnits(displayclip::kStream, sizeof displayclip::kStream);
    return units;
}

// A connection with a conduit and a display reading it (not started).
struct DisplayRig {
    std::shared_ptr<jxlpr::NET_AVPlayer> connection;
    std::unique_ptr<jxlpr::CBufferConduit> conduit;
    std::unique_ptr<jxlpr::CDisplay> display;

    explicit DisplayRig(uint16_t payloadType = 96, const char* address = "127.0.0.1")
        : connection(std::make_shared<jxlpr::NET_AVPlayer>(address, LPR_RTSP_PORT_MAIN)),
          conduit(new jxlpr::CBufferConduit())
    {
        conduit->Init(jxlpr::kConduitCapacity, 0, jxlpr::kConduitLowWater, 1);
        connection->m_nPayloadType = payloadType;
        display.reset(new jxlpr::CDisplay(*connection, conduit.get()));
    }
    ~DisplayRig()
    {
        // The thread ends before the conduit it reads goes.
        display.reset();
        conduit.reset();
    }

    bool Write(const AccessUnit& unit)
    {
        return conduit->Write(unit.bytes.data(), static_cast<int>(unit.bytes.size()), 1, 0, unit.key ? 1 : 0);
    }
    // Writes the clip's units [first, last).
    bool WriteClip(size_t first = 0, size_t last = displayclip::kPictures)
    {
        for (size_t i = first; i < last && i < ClipUnits().size(); ++i)
            if (!Write(ClipUnits()[i]))
                return false;
        return true;
    }
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size of a JPEG file as FFmpeg's decoder reads it; 0 x 0 when it does
// not decode.
inline PictureSize DecodedJpegSize(const std::string& file)
{
    PictureSize size;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> bytes(file.begin(), file.end());
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (context && packet && frame && !file.empty() && avcodec_open2(context, codec, nullptr) >= 0) {
        packet->data = bytes.data();
        packet->size = static_cast<int>(file.size());
        if (avcodec_send_packet(context, packet) >= 0 && avcodec_receive_frame(context, frame) >= 0)
            size = PictureSize{frame->width, frame->height};
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return size;
}

} // namespace displaytest
