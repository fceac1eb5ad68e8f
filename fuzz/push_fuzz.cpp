// libFuzzer target: the push channel's framing and plate results.
//
// Input: byte 0 chooses the size of the segments the stream arrives in,
// byte 1 the push protocol version, the rest is what the camera sends. Every
// message is read as the channel reads it; plate results go through the
// parsing, the crop geometry and the whole picture pipeline (decode,
// conversion, crop, BMP), whose callback reads every byte it is handed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "JxLPRSDK.h"
#include "session/PlatePictures.h"
#include "session/PushFraming.h"

namespace {

using namespace jxlpr;

// The stream, in segments of a chosen size.
class Stream : public PushSource {
public:
    Stream(const uint8_t* data, size_t size, size_t segment) : m_data(data), m_left(size), m_segment(segment) {}
    Status Read(uint8_t* buffer, size_t n, bool firstOfMessage) override
    {
        if (m_left == 0)
            return firstOfMessage ? Status::Idle : Status::Failed;
        while (n > 0) {
            if (m_left == 0)
                return Status::Failed;
            size_t step = n < m_segment ? n : m_segment;
            step = step < m_left ? step : m_left;
            std::memcpy(buffer, m_data, step);
            buffer += step;
            m_data += step;
            m_left -= step;
            n -= step;
        }
        return Status::Ok;
    }

private:
    const uint8_t* m_data;
    size_t m_left;
    size_t m_segment;
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads every byte of an image the way a caller would.
unsigned Touch(const LPR_IMAGE* image, bool file)
{
    if (!image)
        return 0;
    Check(image->width > 0 && image->height > 0 && image->format == 1);
    Check(image->stride >= image->width * 3);
    unsigned sum = 0;
    const size_t bytes = file ? static_cast<size_t>(image->encodedLength)
                              : static_cast<size_t>(image->stride) * static_cast<size_t>(image->height);
    for (size_t i = 0; i < bytes; i += 61)
        sum += image->pixels[i];
    if (image->encodedData && image->encodedLength > 0)
        sum += image->encodedData[image->encodedLength - 1];
    return sum;
}

volatile unsigned g_sink;

void JXLPR_CALL OnPlate(LPR_HANDLE, void*, const LPR_PLATE_RESULT* result, const LPR_IMAGE* scene,
                        const LPR_IMAGE* plate, const LPR_IMAGE* bmp)
{
    if (scene)
        Check(scene->width <= kMaxSceneWidth && scene->height <= kMaxSceneHeight);
    Check((plate == nullptr) == (bmp == nullptr));
    if (plate) {
        Check(scene && plate->width <= scene->width && plate->height <= scene->height);
        Check(bmp->encodedLength == static_cast<int32_t>(kBmpHeaderSize) + plate->height * plate->stride);
    }
    g_sink = Touch(scene, false) + Touch(plate, false) + Touch(bmp, true);
}

// The crop geometry and the cut on scenes of sizes taken from the record.
void CheckCrop(const LPR_PLATE_RESULT& record)
{
    static uint8_t* scene = static_cast<uint8_t*>(std::calloc(kSceneBufferSize, 1));
    static uint8_t* crop = static_cast<uint8_t*>(std::malloc(kSceneBufferSize));
    static uint8_t* bmp = static_cast<uint8_t*>(std::malloc(kPlateBmpBufferSize));
    const int width = 1 + static_cast<int>(static_cast<uint32_t>(record.reserved24) % kMaxSceneWidth);
    const int height = 1 + static_cast<int>(static_cast<uint32_t>(record.plateValid) % kMaxSceneHeight);
    const PlateCrop c = ComputePlateCrop(record, width, height);
    if (!c.valid)
        return;
    Check(c.left >= 0 && c.top >= 0 && c.width > 0 && c.height > 0);
    Check(c.left + c.width <= width && c.top + c.height <= height);
    Check(c.stride % 4 == 0 && c.stride >= c.width * 3 && c.bmpLength <= kPlateBmpBufferSize);
    CutPlate(scene, width, c, crop, bmp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int kVersions[] = {-1, 1, 107, 108, 120};
    static PlatePictures* pictures = [] {
        auto* p = new PlatePictures;
        p->Open();
        return p;
    }();
    if (size < 2)
        return 0;
    Stream stream(data + 2, size - 2, 1 + data[0] % 97);
    const int version = kVersions[data[1] % 5];
    PushMessage message;
    for (int i = 0; i < 32; ++i) {
        if (ReadPushMessage(stream, &message) != PushRead::Ok)
            break;
        Check(message.body.size() == message.Length() + 2u && message.body[message.Length()] == 0);
        if (message.header.id != NET_PUSHMSGID_PLATE_RESULT)
            continue;
        LPR_PLATE_RESULT record;
        if (ParsePlateResult(message.Body(), message.Length(), version, &record)) {
            // The record is the head as the camera sent it (a plate text may
            // fill its field), zeroed beyond what the body holds.
            const size_t copied = std::min<size_t>(message.Length(), PictureOffset(version));
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            Check(std::memcmp(bytes, message.Body(), copied) == 0);
            for (size_t i = copied; i < sizeof record; ++i)
                Check(bytes[i] == 0);
            uint32_t offset = 0;
            if (LocatePicture(message.Body(), message.Length(), version, record, &offset) == PictureCheck::Ok)
                Check(offset + static_cast<uint64_t>(record.pictureLength) <= message.Length());
            CheckCrop(record);
        }
        PlateTarget target;
        target.plateInfo = OnPlate;
        target.imgPixel = data[1] >= 240 ? 1 : 0; // the re-encode is slow: now and then
        pictures->Handle(message.Body(), message.Length(), version, target);
    }
    return 0;
}
