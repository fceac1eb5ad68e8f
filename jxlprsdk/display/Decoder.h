// The display's video decoder: FFmpeg's MJPEG, H.264 or MPEG-4 part 2
// decoder chosen by the stream's RTP payload type, delivering planar YUV
// 4:2:0 pictures.
#pragma once

#include <cstdint>
#include <memory>

namespace jxlpr {

// A planar YUV 4:2:0 picture: the chroma planes hold one sample per 2 x 2
// block of luma samples (ceil(width / 2) x ceil(height / 2)). The planes
// belong to whoever delivered the picture and stay valid until its next
// call.
struct YUVPicture {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yStride = 0;
    int uvStride = 0;
    int width = 0;
    int height = 0;
};

enum class VideoCodec { Mjpeg, H264, Mpeg4 };

// RTP payload types of the camera's streams.
constexpr uint16_t kPayloadTypeMjpeg = 26;
constexpr uint16_t kPayloadTypeH264 = 96;
constexpr uint16_t kPayloadTypeMpeg4 = 97;

// Decoder and frame buffer for a payload type: 26 MJPEG (4 MiB), 96 H.264
// (2 MiB), 97 MPEG-4 (4 MiB); any other type is taken as H.264 and
// payloadType says 96.
struct DecoderChoice {
    VideoCodec codec;
    int frameBufferSize;
    uint16_t payloadType;
};
DecoderChoice DecoderChoiceFor(uint16_t payloadType);

// Bytes that must follow every packet in memory (zeroed), for FFmpeg's
// bit readers.
constexpr int kDecoderInputPadding = 64;

class CVideoDecoder {
public:
    CVideoDecoder();
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Opens the decoder (closing an open one first) with the option "b" set
    // to "2.5M" and, for MPEG-4, the stream's configuration bytes as extra
    // data. Opening and closing are serialised process-wide by g_CodecLock.
    bool Open(VideoCodec codec, const uint8_t* extraData = nullptr, int extraLength = 0);
    void Close();
    bool IsOpen() const;

    // Feeds one whole frame (an access unit, a JPEG picture). False when the
    // decoder refuses it; pictures it completes are then fetched with
    // Receive. data must be followed by kDecoderInputPadding readable bytes.
    bool Send(const uint8_t* data, int length);
    // The next decoded picture, in planar 4:2:0 whatever the stream's own
    // chroma format (4:2:2 and 4:4:4 JPEG pictures, grey pictures are
    // converted); false when there is none. The picture stays valid until the
    // next Send, Receive or Close.
    bool Receive(YUVPicture* picture);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace jxlpr
