/*
 * Wraps FFmpeg's decoding API behind CVideoDecoder. Open allocates the codec context, frame and
 * packet, then opens the codec under the process-wide codec lock. Send pushes one padded frame per
 * call through a reused packet that only borrows the caller's bytes. Receive drains decoded
 * frames: planar 4:2:0 frames pass straight through, and any other format is converted with
 * swscale into a cached frame. All FFmpeg state lives in Impl, and Release frees it, so Close or a
 * failed Open leaves the object ready to be opened again.
 */
#include "display/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "session/LibraryState.h"

namespace jxlpr {

// Checked at compile time, so the padding that callers append (and that Send relies on) is never
// smaller than what the linked FFmpeg requires.
static_assert(kDecoderInputPadding >= AV_INPUT_BUFFER_PADDING_SIZE, "FFmpeg needs more padding after a packet");

namespace {

// Holds g_CodecLock for one scope, so avcodec_open2 and avcodec_free_context from different
// decoders never overlap; copying is disabled because a copy would unlock twice.
class CodecLockGuard {
public:
    // The lock is set up by JxLPRClient_Setup; a decoder opened before that
    // sets it up here, so opening and closing are always serialised.
    CodecLockGuard() { g_CodecLock.Lock(); }
    ~CodecLockGuard() { g_CodecLock.Unlock(); }
    CodecLockGuard(const CodecLockGuard&) = delete;
    CodecLockGuard& operator=(const CodecLockGuard&) = delete;
};

// Unknown values fall to H.264 through the default label, the same fallback DecoderChoiceFor uses.
AVCodecID CodecIdOf(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::Mjpeg:
        return AV_CODEC_ID_MJPEG;
    case VideoCodec::Mpeg4:
        return AV_CODEC_ID_MPEG4;
    case VideoCodec::H264:
    default:
        return AV_CODEC_ID_H264;
    }
}

// Both the limited-range and the full-range (J) 4:2:0 formats go out unconverted; YUVPicture
// carries no range information.
bool IsPlanar420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

} // namespace

DecoderChoice DecoderChoiceFor(uint16_t payloadType)
{
    switch (payloadType) {
    case kPayloadTypeMjpeg:
        // The returned payload type replaces the stream's own, so an unknown type such as 100
        // comes back as 96 with the H.264 buffer size.
        return DecoderChoice{VideoCodec::Mjpeg, 0x400000, kPayloadTypeMjpeg};
    case kPayloadTypeMpeg4:
        return DecoderChoice{VideoCodec::Mpeg4, 0x400000, kPayloadTypeMpeg4};
    case kPayloadTypeH264:
    default:
        return DecoderChoice{VideoCodec::H264, 0x200000, kPayloadTypeH264};
    }
}

struct CVideoDecoder::Impl {
    AVCodecContext* context = nullptr;
    AVDictionary* options = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Pictures in another chroma format are converted into this one.
    SwsContext* convert = nullptr;
    AVFrame* converted = nullptr;

    // Each free call takes the pointer's address and resets it, and all accept null, so Release
    // works on a partly opened or already released Impl; only the context free needs the codec
    // lock.
    void Release()
    {
        if (context) {
            CodecLockGuard lock;
            avcodec_free_context(&context);
        }
        av_dict_free(&options);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_frame_free(&converted);
        sws_freeContext(convert);
        // sws_freeContext does not reset the pointer, so it is cleared here to keep
        // sws_getCachedContext from being handed freed memory.
        convert = nullptr;
    }

    bool Convert(YUVPicture* picture)
    {
        const int width = frame->width;
        const int height = frame->height;
        // The converted frame is reallocated only when the picture size changes, so a stream of
        // 640 x 480 4:2:2 JPEGs reuses one buffer.
        if (!converted || converted->width != width || converted->height != height) {
            av_frame_free(&converted);
            converted = av_frame_alloc();
            if (!converted)
                return false;
            converted->format = AV_PIX_FMT_YUV420P;
            converted->width = width;
            converted->height = height;
            if (av_frame_get_buffer(converted, 0) < 0) {
                av_frame_free(&converted);
                return false;
            }
        }
        // sws_getCachedContext returns the existing context when formats and sizes are unchanged;
        // otherwise it frees it and builds a new one.
        convert = sws_getCachedContext(convert, width, height, static_cast<AVPixelFormat>(frame->format), width,
                                       height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!convert)
            return false;
        if (av_frame_make_writable(converted) < 0)
            return false;
        // A row count other than height means the conversion did not complete; Receive then skips
        // this frame and tries the next one.
        if (sws_scale(convert, frame->data, frame->linesize, 0, height, converted->data, converted->linesize) !=
            height)
            return false;
        Fill(converted, picture);
        return true;
    }

    // Copies pointers only, so the picture refers into the frame's buffers; the u and v planes are
    // taken to share linesize[1].
    static void Fill(const AVFrame* source, YUVPicture* picture)
    {
        picture->y = source->data[0];
        picture->u = source->data[1];
        picture->v = source->data[2];
        picture->yStride = source->linesize[0];
        picture->uvStride = source->linesize[1];
        picture->width = source->width;
        picture->height = source->height;
    }
};

CVideoDecoder::CVideoDecoder() : m(new Impl) {}

CVideoDecoder::~CVideoDecoder() { Close(); }

bool CVideoDecoder::Open(VideoCodec codec, const uint8_t* extraData, int extraLength)
{
    // Closing first lets Open serve as a reopen with another codec; avcodec_open2 consumes the
    // options it recognises, and Release frees what remains in the dictionary.
    Close();
    av_dict_set(&m->options, "b", "2.5M", 0);
    const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(codec));
    if (!decoder)
        return false;
    m->context = avcodec_alloc_context3(decoder);
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (!m->context || !m->frame || !m->packet) {
        Close();
        return false;
    }
    // Only MPEG-4 gets extra data; the copy is followed by zeroed padding, and if that allocation
    // fails the decoder opens without extra data.
    if (codec == VideoCodec::Mpeg4 && extraData && extraLength > 0) {
        m->context->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(extraLength) +
                                                                 AV_INPUT_BUFFER_PADDING_SIZE));
        if (m->context->extradata) {
            std::memcpy(m->context->extradata, extraData, static_cast<size_t>(extraLength));
            m->context->extradata_size = extraLength;
        }
    }
    int opened;
    {
        CodecLockGuard lock;
        // The scope ends before the result is checked, because Close on failure reaches Release,
        // which takes the codec lock again.
        opened = avcodec_open2(m->context, decoder, &m->options);
    }
    if (opened < 0) {
        Close();
        return false;
    }
    return true;
}

void CVideoDecoder::Close() { m->Release(); }

bool CVideoDecoder::IsOpen() const { return m->context != nullptr; }

bool CVideoDecoder::Send(const uint8_t* data, int length)
{
    if (!m->context || !data || length <= 0)
        return false;
    // The packet borrows the caller's bytes (FFmpeg copies what it keeps).
    m->packet->data = const_cast<uint8_t*>(data);
    m->packet->size = length;
    // The packet fields are cleared straight after sending, so the reused packet never points at a
    // caller buffer that may be gone by the next call.
    const int sent = avcodec_send_packet(m->context, m->packet);
    m->packet->data = nullptr;
    m->packet->size = 0;
    // A negative result also covers the case where decoded frames are still waiting to be fetched,
    // so callers drain Receive after every successful Send.
    return sent >= 0;
}

bool CVideoDecoder::Receive(YUVPicture* picture)
{
    if (!m->context || !picture)
        return false;
    // Repeats until a usable picture is found or avcodec_receive_frame has none (needs more input,
    // end of stream or an error); frames with no size or data, and frames that fail conversion,
    // are skipped instead of ending the loop.
    for (;;) {
        if (avcodec_receive_frame(m->context, m->frame) < 0)
            return false;
        if (m->frame->width < 1 || m->frame->height < 1 || !m->frame->data[0])
            continue;
        if (IsPlanar420(m->frame->format)) {
            Impl::Fill(m->frame, picture);
            return true;
        }
        if (m->Convert(picture))
            return true;
    }
}

} // namespace jxlpr
