/*
 * Decodes the JPEG carried in a plate-result body, turns it into 24-bit rows, optionally
 * re-encodes a scaled copy, crops the plate and hands the images to the connection's callbacks.
 * Impl holds one MJPEG decoder context with its frame, packet and buffers; Open must succeed
 * before Handle can decode, and Close or the destructor releases everything. Handle parses the
 * head, locates the picture, copies it into sceneJpeg with zeroed padding, decodes it, brings it
 * to planar 4:2:0 through ToPlanar420, builds the BGR scene and calls plateInfo, then drawLoops.
 * Each early stop returns a PlateOutcome, which PlateOutcomeText turns into log text. The
 * LPR_IMAGE pointers given to callbacks point into Impl's buffers, so the next Handle overwrites
 * them and Close frees them.
 */
#include "session/PlatePictures.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "display/ColorSpace.h"
#include "display/Decoder.h"
#include "session/LibraryState.h"
#include "session/LogText.h"
#include "session/PushFraming.h"
#include "session/SdkLog.h"
#include "video/JpegEncoder.h"

namespace jxlpr {

namespace {

// Log texts with Chinese words (written through LogText in the log's encoding).
constexpr const char* kTextPlateFound = "[%s] 识别到车牌 [ %s ] ！pic len : [ %d ]\n";
constexpr const char* kTextDelivered = "[%s] [%s] [%s] 传图片给APP成功 \n\n\n\n";
constexpr const char* kTextDeliveredNoPlate = "[%s] [%s] 传给APP成功(无识别结果的情况)\n\n\n\n";

// kChromaRowSize is one chroma row of the widest accepted scene (half its width) plus 64 bytes;
// neutralChroma has that size and serves every row, because the grey case passes a chroma stride
// of 0.
constexpr int kPlaneAlign = 64;
constexpr size_t kChromaRowSize = kMaxSceneWidth / 2 + kPlaneAlign;

// Deleter so that AvBuffer returns av_malloc memory through av_free.
struct AvFree {
    void operator()(uint8_t* p) const { av_free(p); }
};
using AvBuffer = std::unique_ptr<uint8_t, AvFree>;

// Buffers are not cleared: every byte handed out is written first.
AvBuffer Allocate(size_t size) { return AvBuffer(static_cast<uint8_t*>(av_malloc(size))); }

// The same sampling without the full-range tag: conversions between these
// keep the sample values as they are (the pictures stay full range, as the
// decoder gave them).
AVPixelFormat WithoutRangeTag(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    // RGB, CMYK and the YUV forms without the tag pass through unchanged.
    default:
        return format;
    }
}

} // namespace

// Log text of an outcome; "?" is returned for a value outside the enum, such as an integer cast to
// PlateOutcome.
const char* PlateOutcomeText(PlateOutcome outcome)
{
    switch (outcome) {
    case PlateOutcome::Delivered:
        return "delivered";
    case PlateOutcome::DeliveredNoPicture:
        return "delivered without picture";
    case PlateOutcome::ShortHead:
        return "body shorter than the result head";
    case PlateOutcome::Incomplete:
        return "incomplete picture";
    case PlateOutcome::NoDecoder:
        return "no decoder";
    case PlateOutcome::DecodeFailed:
        return "decode failed";
    case PlateOutcome::TooLarge:
        return "picture too large";
    case PlateOutcome::ConvertFailed:
        return "conversion failed";
    case PlateOutcome::ReencodeFailed:
        return "re-encode failed";
    }
    return "?";
}

struct PlatePictures::Impl {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVDictionary* options = nullptr;
    // True only once avcodec_open2 has succeeded; Handle returns NoDecoder without decoding while
    // it is false.
    bool open = false;

    // Allocated by Open, sized for the largest accepted scene.
    AvBuffer scene;      // decoded scene, 24-bit rows
    AvBuffer plate;      // plate crop, padded rows
    AvBuffer plateBmp;   // BMP file of the plate
    AvBuffer sceneJpeg;  // the scene JPEG handed to the callback (with the decoder's padding)
    AvBuffer neutralChroma; // one chroma row of 128, for pictures without chroma
    // Allocated on first use.
    AvBuffer planar;     // 4:2:0 copy of pictures with another sampling
    AvBuffer scaled;     // 2304 x 1296 4:2:0 picture for the re-encode
    AvBuffer reencoded;  // this channel's re-encoded JPEG
    SwsContext* convert = nullptr;
    SwsContext* scale = nullptr;

    bool Decode(const uint8_t* jpeg, uint32_t length);
    bool ToPlanar420(YUVPicture* out);
    bool Reencode(const YUVPicture& planes, size_t* length);
    void Release();
};

// The packet borrows the caller's buffer only for the send, and its data is reset at once
// afterwards. One packet must give one frame; on any failure the flush clears the decoder's state
// so that the next picture starts fresh.
bool PlatePictures::Impl::Decode(const uint8_t* jpeg, uint32_t length)
{
    packet->data = const_cast<uint8_t*>(jpeg);
    packet->size = static_cast<int>(length);
    int sent = avcodec_send_packet(context, packet);
    packet->data = nullptr;
    packet->size = 0;
    if (sent >= 0 && avcodec_receive_frame(context, frame) >= 0)
        return true;
    avcodec_flush_buffers(context);
    return false;
}

// Gives the decoded picture as planar 4:2:0. JPEGs are decoded in the
// sampling they were coded in: 4:2:0 is used as it is, a picture without
// chroma gets neutral chroma, every other sampling (4:2:2, 4:4:4, 4:4:0,
// 4:1:1, RGB, CMYK) is converted.
bool PlatePictures::Impl::ToPlanar420(YUVPicture* out)
{
    const int width = frame->width;
    const int height = frame->height;
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    // 4:2:0 frames are used in place without a copy; YUVPicture has a single chroma stride, so the
    // frame is refused when its U and V strides differ.
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        *out = YUVPicture{frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1],
                          width, height};
        return frame->linesize[1] == frame->linesize[2];
    }
    if (format == AV_PIX_FMT_GRAY8) {
        uint8_t* neutral = neutralChroma.get();
        *out = YUVPicture{frame->data[0], neutral, neutral, frame->linesize[0], 0, width, height};
        return true;
    }
    // planar is laid out for the largest scene (luma rows at stride kMaxSceneWidth, chroma at half
    // that), which fits any frame because Handle has already refused larger ones.
    const size_t lumaSize = static_cast<size_t>(kMaxSceneWidth) * kMaxSceneHeight;
    const int chromaStride = kMaxSceneWidth / 2;
    if (!planar)
        planar = Allocate(lumaSize + 2 * lumaSize / 4);
    if (!planar)
        return false;
    // sws_getCachedContext keeps the previous context when size and formats match and replaces it
    // otherwise, so pictures of one size share a context.
    convert = sws_getCachedContext(convert, width, height, WithoutRangeTag(format), width, height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!convert)
        return false;
    uint8_t* dst[4] = {planar.get(), planar.get() + lumaSize, planar.get() + lumaSize + lumaSize / 4, nullptr};
    int dstStride[4] = {kMaxSceneWidth, chromaStride, chromaStride, 0};
    // sws_scale returns the number of output rows; anything short of the whole picture counts as
    // failure.
    if (sws_scale(convert, frame->data, frame->linesize, 0, height, dst, dstStride) != height)
        return false;
    *out = YUVPicture{dst[0], dst[1], dst[2], kMaxSceneWidth, chromaStride, width, height};
    return true;
}

bool PlatePictures::Impl::Reencode(const YUVPicture& planes, size_t* length)
{
    const size_t lumaSize = static_cast<size_t>(kReencodeWidth) * kReencodeHeight;
    // Both buffers are allocated on the first picture that asks for a re-encode and are kept for
    // later ones.
    if (!scaled)
        scaled = Allocate(lumaSize + 2 * (lumaSize / 4));
    if (!reencoded)
        reencoded = Allocate(kReencodeBufferSize);
    if (!scaled || !reencoded)
        return false;
    // Any scene size is scaled to the fixed re-encode size, so a full pass yields kReencodeHeight
    // rows, which the check below expects.
    scale = sws_getCachedContext(scale, planes.width, planes.height, AV_PIX_FMT_YUV420P, kReencodeWidth, kReencodeHeight,
                                 AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scale)
        return false;
    const uint8_t* src[4] = {planes.y, planes.u, planes.v, nullptr};
    int srcStride[4] = {planes.yStride, planes.uvStride, planes.uvStride, 0};
    uint8_t* y = scaled.get();
    uint8_t* u = y + lumaSize;
    uint8_t* v = u + lumaSize / 4;
    uint8_t* dst[4] = {y, u, v, nullptr};
    int dstStride[4] = {kReencodeWidth, kReencodeWidth / 2, kReencodeWidth / 2, 0};
    if (sws_scale(scale, src, srcStride, 0, planes.height, dst, dstStride) != kReencodeHeight)
        return false;
    // The JPEG lands in reencoded and its size in *length; an encoder result of 0 means success.
    return EncodeYUV420ToJpeg(y, u, v, kReencodeWidth, kReencodeHeight, kReencodeQuality, kReencodeWidth,
                              kReencodeWidth / 2, reencoded.get(), kReencodeBufferSize, length) == 0;
}

// Every free resets its pointer or skips a null one, so Release may run after a failed or partial
// Open and more than once.
void PlatePictures::Impl::Release()
{
    if (context) {
        // The decoder is freed under the same lock that Open takes around avcodec_open2.
        g_AuxCodecLock.Lock();
        avcodec_free_context(&context);
        g_AuxCodecLock.Unlock();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_dict_free(&options);
    sws_freeContext(convert);
    sws_freeContext(scale);
    convert = nullptr;
    scale = nullptr;
    scene.reset();
    plate.reset();
    plateBmp.reset();
    sceneJpeg.reset();
    neutralChroma.reset();
    planar.reset();
    scaled.reset();
    reencoded.reset();
    open = false;
}

PlatePictures::PlatePictures() : m(new Impl) {}

PlatePictures::~PlatePictures() { Close(); }

bool PlatePictures::IsOpen() const { return m->open; }

bool PlatePictures::Open()
{
    // Open does nothing once it has succeeded; after a failure the partial allocations remain
    // until Close.
    if (m->open)
        return true;
    // The lock is initialised here, before this channel first takes it in Open or Release.
    g_AuxCodecLock.Init();
    av_dict_set(&m->options, "b", "2.5M", 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    m->context = avcodec_alloc_context3(codec);
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (!m->context || !m->frame || !m->packet)
        return false;
    // Larger pictures are refused before the decoder allocates anything.
    m->context->max_pixels = static_cast<int64_t>(kMaxSceneWidth) * kMaxSceneHeight;
    m->scene = Allocate(kSceneBufferSize);
    m->plate = Allocate(kSceneBufferSize);
    m->plateBmp = Allocate(kPlateBmpBufferSize);
    m->sceneJpeg = Allocate(kSceneJpegBufferSize + AV_INPUT_BUFFER_PADDING_SIZE);
    m->neutralChroma = Allocate(kChromaRowSize);
    if (!m->scene || !m->plate || !m->plateBmp || !m->sceneJpeg || !m->neutralChroma)
        return false;
    std::memset(m->neutralChroma.get(), 128, kChromaRowSize);
    g_AuxCodecLock.Lock();
    int opened = avcodec_open2(m->context, codec, &m->options);
    g_AuxCodecLock.Unlock();
    m->open = opened >= 0;
    return m->open;
}

void PlatePictures::Close() { m->Release(); }

// Checks run in order: head, picture presence and completeness, decoder, decode, size, conversion,
// optional re-encode; the first failure decides the outcome, and only the no-picture case and full
// success reach plateInfo.
PlateOutcome PlatePictures::Handle(const uint8_t* body, uint32_t length, int version, const PlateTarget& target)
{
    CSDKLog* log = CSDKLog::GetInstance();
    LPR_PLATE_RESULT record;
    if (!ParsePlateResult(body, length, version, &record)) {
        log->Print("plate result of %u bytes: shorter than its head, dropped\n", length);
        return PlateOutcome::ShortHead;
    }
    // The plate may fill its field without a zero: read it with the field's bound.
    const std::string plateText = BoundedText(record.plate, sizeof record.plate);
    log->Print("%s\n", plateText.c_str());

    uint32_t offset = 0;
    const PictureCheck check = LocatePicture(body, length, version, record, &offset);
    // Without a picture the record alone is delivered, with all three image pointers null.
    if (check == PictureCheck::None) {
        if (target.plateInfo)
            target.plateInfo(target.handle, target.user, &record, nullptr, nullptr, nullptr);
        log->Print("=========AuxCfg Debug: No JPEG photo data! ^OOOOOOOO^\r\n\r\n\n\n\n");
        return PlateOutcome::DeliveredNoPicture;
    }
    // Any other check means a picture was announced but cannot be read in full from the body.
    if (check != PictureCheck::Ok) {
        log->Print("=====AuxCfg Debug: The JPEG photo data is incomplete! ^OOOOOOOO^\r\n\r\n\n\n\n");
        return PlateOutcome::Incomplete;
    }
    char timeText[32];
    PushTimeText(timeText, sizeof timeText);
    const uint32_t pictureLength = static_cast<uint32_t>(record.pictureLength);
    log->Print(LogText(kTextPlateFound), timeText, plateText.c_str(), record.pictureLength);
    // Without an open decoder no callback runs, not even with the record alone.
    if (!m->open)
        return PlateOutcome::NoDecoder;

    // The decoder reads from the channel's copy, which carries the zeroed
    // padding FFmpeg requires after a packet.
    uint8_t* jpeg = m->sceneJpeg.get();
    std::memcpy(jpeg, body + offset, pictureLength);
    std::memset(jpeg + pictureLength, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    if (!m->Decode(jpeg, pictureLength))
        return PlateOutcome::DecodeFailed;
    // Unreferences the frame on every return below, so the next Decode starts with an empty frame.
    struct Unref {
        AVFrame* frame;
        ~Unref() { av_frame_unref(frame); }
    } unref{m->frame};
    const int width = m->frame->width;
    const int height = m->frame->height;
    // max_pixels bounds only the area, so a frame twice the maximum width and half the maximum
    // height would pass the decoder; the scene buffers assume both bounds.
    if (width < 1 || height < 1 || width > kMaxSceneWidth || height > kMaxSceneHeight)
        return PlateOutcome::TooLarge;
    YUVPicture planes;
    if (!m->ToPlanar420(&planes))
        return PlateOutcome::ConvertFailed;
    uint8_t* scenePixels = m->scene.get();
    // Rows of 3 bytes per pixel with no padding: a width of 1920 gives a stride of 5760.
    YV12ToBGR(scenePixels, width * 3, planes.y, planes.u, planes.v, planes.yStride, planes.uvStride, width, height, 0);

    // The scene carries the camera's original JPEG; with imgPixel 1 the re-encoded JPEG replaces
    // it.
    LPR_IMAGE scene{width, height, width * 3, 1, record.pictureLength, jpeg, scenePixels};
    if (target.imgPixel == 1) {
        size_t encodedLength = 0;
        if (!m->Reencode(planes, &encodedLength))
            return PlateOutcome::ReencodeFailed;
        scene.encodedLength = static_cast<int32_t>(encodedLength);
        scene.encodedData = m->reencoded.get();
    }

    // A crop is attempted only when the result type carries a plate; when the crop is not valid
    // the scene is still delivered, with null plate images.
    if (ResultCarriesPlate(record.resultType)) {
        const PlateCrop crop = ComputePlateCrop(record, width, height);
        LPR_IMAGE plate{crop.width, crop.height, crop.stride, 1, 0, nullptr, m->plate.get()};
        LPR_IMAGE bmp{crop.width, crop.height, crop.stride, 1, static_cast<int32_t>(crop.bmpLength), nullptr,
                      m->plateBmp.get()};
        if (crop.valid)
            CutPlate(scenePixels, width, crop, m->plate.get(), m->plateBmp.get());
        if (target.plateInfo)
            target.plateInfo(target.handle, target.user, &record, &scene, crop.valid ? &plate : nullptr,
                             crop.valid ? &bmp : nullptr);
        log->Print(LogText(kTextDelivered), timeText, target.address, plateText.c_str());
    } else {
        if (target.plateInfo)
            target.plateInfo(target.handle, target.user, &record, &scene, nullptr, nullptr);
        log->Print(LogText(kTextDeliveredNoPlate), timeText, target.address);
    }
    // drawLoops follows plateInfo with the same scene for every delivered picture, with or without
    // a plate.
    if (target.drawLoops)
        target.drawLoops(target.user, &scene);
    return PlateOutcome::Delivered;
}

} // namespace jxlpr
