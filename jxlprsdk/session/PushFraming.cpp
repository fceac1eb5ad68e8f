/*
 * Implements the push channel's framing and the layout of plate results, with no socket and no
 * decoder. It builds the outgoing client-type and heartbeat messages, reads one framed message
 * from any PushSource into a reused body buffer, and derives the protocol version from device
 * texts. That version fixes, through PictureOffset, how much head ParsePlateResult copies and
 * where LocatePicture looks for the JPEG. ComputePlateCrop clamps the result's box to the decoded
 * scene, and CutPlate uses that crop to copy pixels and write the BMP file; it expects a crop that
 * ComputePlateCrop marked valid.
 */
#include "session/PushFraming.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "protocol/TcpSocket.h"
#include "session/LibraryState.h"

namespace jxlpr {

namespace {

// Models whose software version text carries the push protocol version, and
// the models that speak its first version. A code matches anywhere in the
// model text ("R9040" also matches every longer R9040 code).
constexpr const char* kVersionedModels[] = {"KP330", "R9040", "R9040D", "R9040A", "KP3308", "R9060D", "R9060MD", "R9060A"};
constexpr const char* kFirstVersionModels[] = {"WX550", "ZN707"};

// Plain substring search, so a short code matches every model text that contains it, as noted for
// R9040.
template <size_t N>
bool ContainsAny(const std::string& text, const char* const (&codes)[N])
{
    return std::any_of(std::begin(codes), std::end(codes),
                       [&](const char* code) { return text.find(code) != std::string::npos; });
}

} // namespace

// Writes "MMDD-hhmmss"; tm_mon counts from 0, hence the +1. The thread-safe localtime variants
// keep calls from different threads apart.
void PushTimeText(char* out, size_t size)
{
    std::time_t now = std::time(nullptr);
    std::tm t;
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    std::snprintf(out, size, "%02d%02d-%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// A standard header whose length word is 4, followed by one body word holding kClientTypePc, 20
// bytes in all.
void BuildClientTypeMessage(uint8_t out[kClientTypeSize])
{
    PutU32LE(out, kPushMagic);
    PutU32LE(out + 4, NET_PUSHMSGID_SET_CLIENTTYPE);
    PutU32LE(out + 8, 4);
    PutU32LE(out + 12, 0);
    PutU32LE(out + 16, kClientTypePc);
}

// Header only, with a zero length, so the receiver reads no body.
void BuildHeartbeatMessage(uint8_t out[kPushHeaderSize])
{
    PutU32LE(out, kPushMagic);
    PutU32LE(out + 4, NET_PUSHMSGID_HEARTBEAT);
    PutU32LE(out + 8, 0);
    PutU32LE(out + 12, 0);
}

// Four little-endian words at offsets 0, 4, 8 and 12; p must hold kPushHeaderSize bytes.
PushHeader ParsePushHeader(const uint8_t* p)
{
    PushHeader h;
    h.magic = GetU32LE(p);
    h.id = GetU32LE(p + 4);
    h.length = GetU32LE(p + 8);
    h.value = GetU32LE(p + 12);
    return h;
}

const char* PushReadText(PushRead result)
{
    switch (result) {
    case PushRead::Ok:
        return "ok";
    case PushRead::Idle:
        return "idle";
    case PushRead::BadMagic:
        return "wrong magic";
    case PushRead::TooLong:
        return "length above the limit";
    case PushRead::Broken:
        return "broken message";
    case PushRead::Stopped:
        return "stopped";
    }
    return "?";
}

PushRead ReadPushMessage(PushSource& source, PushMessage* message)
{
    auto failure = [](PushSource::Status s) {
        return s == PushSource::Status::Stopped ? PushRead::Stopped : PushRead::Broken;
    };
    uint8_t raw[kPushHeaderSize];
    // Only the header read is marked first of the message, so a quiet line is Idle here, while a
    // time-out during the body read below counts as Broken.
    PushSource::Status status = source.Read(raw, sizeof raw, true);
    if (status == PushSource::Status::Idle)
        return PushRead::Idle;
    if (status != PushSource::Status::Ok)
        return failure(status);
    message->header = ParsePushHeader(raw);
    if (message->header.magic != kPushMagic)
        return PushRead::BadMagic;
    const uint32_t length = message->header.length;
    if (length > kPushMaxBody)
        return PushRead::TooLong;
    // Two zero bytes after the body, so a text body always ends in a zero.
    try {
        // A failed allocation is reported as TooLong, so the caller treats it like an oversized
        // announcement.
        message->body.resize(static_cast<size_t>(length) + 2);
    } catch (const std::bad_alloc&) {
        return PushRead::TooLong;
    }
    message->body[length] = 0;
    message->body[length + 1] = 0;
    // A zero-length message such as a heartbeat needs no second read; its body holds just the two
    // zeros.
    if (length == 0)
        return PushRead::Ok;
    status = source.Read(message->body.data(), length, false);
    return status == PushSource::Status::Ok ? PushRead::Ok : failure(status);
}

// ---- Protocol version ---------------------------------------------------------

int PushVersionFromDeviceInfo(const char* model, size_t modelSize, const char* version, size_t versionSize)
{
    // Example: a version text ending in "108" with model text containing "R9040" gives 108. A
    // versioned model whose version text is 6 characters or shorter falls through to the
    // first-version list and then to -1. Non-digit endings give 0 through atoi.
    const std::string modelText = BoundedText(model, modelSize);
    const std::string versionText = BoundedText(version, versionSize);
    if (versionText.size() > 6 && ContainsAny(modelText, kVersionedModels))
        return std::atoi(versionText.substr(versionText.size() - 3).c_str());
    if (ContainsAny(modelText, kFirstVersionModels))
        return 1;
    return -1;
}

uint32_t PictureOffset(int version)
{
    // An unknown version (-1) selects the 80-byte base head.
    return version >= kExtendedResultVersion ? kExtendedResultHeadSize : kResultHeadSize;
}

// ---- Plate results -------------------------------------------------------------

bool ParsePlateResult(const uint8_t* body, uint32_t length, int version, LPR_PLATE_RESULT* record)
{
    std::memset(record, 0, sizeof *record);
    if (!body || length < kResultHeadSize)
        return false;
    // The record is laid out as the head travels (little-endian, no padding).
    static_assert(sizeof(LPR_PLATE_RESULT) == kExtendedResultHeadSize, "the record is the extended head");
    // For example, version 108 with a 200-byte body copies 200 bytes and leaves the last 148 bytes
    // of the record zero; below 108, only 80 bytes are copied even when the body is longer.
    std::memcpy(record, body, std::min(length, PictureOffset(version)));
    return true;
}

PictureCheck LocatePicture(const uint8_t* body, uint32_t length, int version, const LPR_PLATE_RESULT& record,
                           uint32_t* offset)
{
    *offset = PictureOffset(version);
    if (record.pictureLength < 1)
        return PictureCheck::None;
    // The sum below is done in 64 bits, so offset plus size cannot wrap. Example: offset 80,
    // length 1080 and pictureLength 1000 passes, while pictureLength 1001 is Incomplete.
    const uint64_t size = static_cast<uint32_t>(record.pictureLength);
    if (size < 4 || *offset + size > length)
        return PictureCheck::Incomplete;
    const uint8_t* p = body + *offset;
    // Checks the JPEG start (FF D8) and end (FF D9) markers. A picture failing both the markers
    // and the size limit is reported as Incomplete, because the marker check comes first.
    if (p[0] != 0xFF || p[1] != 0xD8 || p[size - 2] != 0xFF || p[size - 1] != 0xD9)
        return PictureCheck::Incomplete;
    if (size > kSceneJpegBufferSize)
        return PictureCheck::TooLong;
    return PictureCheck::Ok;
}

bool ResultCarriesPlate(int32_t resultType)
{
    return resultType == 1 || resultType == 3 || resultType == 5 || resultType == 7;
}

// Adds 3 and clears the low two bits. Example: width 5 gives 15 + 3 = 18, which becomes 16.
int BmpStride(int width) { return (width * 3 + 3) & ~3; }

PlateCrop ComputePlateCrop(const LPR_PLATE_RESULT& record, int sceneWidth, int sceneHeight)
{
    PlateCrop crop;
    // Any zero box value means no plate. The crop then stays default, with valid false and all
    // sizes 0.
    if (!ResultCarriesPlate(record.resultType) || record.left == 0 || record.top == 0 || record.right == 0 ||
        record.bottom == 0 || sceneWidth < 1 || sceneHeight < 1)
        return crop;
    // Right and bottom are exclusive and compared as unsigned numbers, so a
    // negative value reaches past the picture and is clamped like one.
    const int64_t rightEdge =
        std::min<int64_t>(static_cast<int64_t>(static_cast<uint32_t>(record.right)) - 1, sceneWidth - 1);
    // Example on a 1920 x 1080 scene: box 100, 200, 300, 260 gives right edge 299 and bottom edge
    // 259. That yields width 200, height 60, stride 600 and bmpLength 54 + 36000 = 36054. A right
    // value of -1 becomes 4294967295 and is clamped to 1919.
    const int64_t bottomEdge =
        std::min<int64_t>(static_cast<int64_t>(static_cast<uint32_t>(record.bottom)) - 1, sceneHeight - 1);
    const int64_t left = std::max<int64_t>(record.left, 0);
    const int64_t top = std::max<int64_t>(record.top, 0);
    if (left > rightEdge || top > bottomEdge)
        return crop;
    crop.left = static_cast<int>(left);
    crop.top = static_cast<int>(top);
    crop.width = static_cast<int>(rightEdge - left + 1);
    crop.height = static_cast<int>(bottomEdge - top + 1);
    crop.stride = BmpStride(crop.width);
    crop.bmpLength = kBmpHeaderSize + static_cast<size_t>(crop.height) * static_cast<size_t>(crop.stride);
    // The crop is not valid when its BMP file would overflow the plate buffer, even though the
    // geometry is already filled in.
    crop.valid = crop.bmpLength <= kPlateBmpBufferSize;
    return crop;
}

void WriteBmpHeader(uint8_t* out, int width, int height)
{
    // The file length counts the padded rows, the same sum ComputePlateCrop uses for bmpLength.
    const uint32_t fileLength = static_cast<uint32_t>(kBmpHeaderSize + static_cast<size_t>(height) * BmpStride(width));
    std::memset(out, 0, kBmpHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    PutU32LE(out + 2, fileLength);
    PutU32LE(out + 10, kBmpHeaderSize);
    PutU32LE(out + 14, 40);
    PutU32LE(out + 18, static_cast<uint32_t>(width));
    // A negative height makes the rows top-down, so CutPlate can write them in scene order. The
    // info-header size is 40, there is 1 plane (offset 26) and 24 bits per pixel (offset 28). The
    // compression field stays 0 from the memset.
    PutU32LE(out + 22, static_cast<uint32_t>(-height));
    out[26] = 1;
    out[28] = 24;
}

void CutPlate(const uint8_t* scene, int sceneWidth, const PlateCrop& crop, uint8_t* cropPixels, uint8_t* bmp)
{
    const size_t sceneStride = static_cast<size_t>(sceneWidth) * 3;
    const size_t rowBytes = static_cast<size_t>(crop.width) * 3;
    const size_t pad = static_cast<size_t>(crop.stride) - rowBytes;
    WriteBmpHeader(bmp, crop.width, crop.height);
    uint8_t* bmpRows = bmp + kBmpHeaderSize;
    for (int row = 0; row < crop.height; ++row) {
        // Each source row starts at crop.left pixels into the scene row. The crop must lie inside
        // the scene, which ComputePlateCrop's clamping ensures.
        const uint8_t* src = scene + static_cast<size_t>(crop.top + row) * sceneStride + static_cast<size_t>(crop.left) * 3;
        uint8_t* dst = cropPixels + static_cast<size_t>(row) * crop.stride;
        std::memcpy(dst, src, rowBytes);
        // The padding bytes are zeroed so that the crop buffer and the BMP rows hold defined
        // bytes.
        std::memset(dst + rowBytes, 0, pad);
        std::memcpy(bmpRows + static_cast<size_t>(row) * crop.stride, dst, crop.stride);
    }
}

} // namespace jxlpr
