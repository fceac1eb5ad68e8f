// libFuzzer target: the scene picture (JPEG, FFmpeg's MJPEG decoder) of a
// pushed plate result, through the whole picture path: decode, conversion to
// planar 4:2:0 and to 24-bit pixels, the plate cut and its BMP file, and now
// and then the re-encode of the scene.
//
// Input: byte 0 holds the choices (bit 0: the 348-byte head of protocol
// version 108, else the 80-byte head; bits 1-3: the result type; all of bits
// 4-7: re-encode, for one input in 16 of those by a hash of the input: the
// re-encode of a 2304 x 1296 scene costs a hundred times a small decode, and
// mutants of an input that re-encodes would otherwise all re-encode), bytes
// 1-8 the plate box (four little-endian 16-bit values), the rest is the
// picture. The harness puts the result head in front
// of the picture and makes sure it begins with FF D8 and ends with FF D9, so
// every input reaches the decoder instead of the push channel's checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "JxLPRSDK.h"
#include "session/PlatePictures.h"
#include "session/PushFraming.h"

namespace {

using namespace jxlpr;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

volatile unsigned g_sink;
int g_delivered;

// Reads the first and the last byte of every row the caller is handed.
unsigned TouchRows(const LPR_IMAGE& image)
{
    Check(image.width > 0 && image.height > 0 && image.format == 1 && image.stride >= image.width * 3);
    unsigned sum = 0;
    for (int row = 0; row < image.height; ++row) {
        const uint8_t* p = image.pixels + static_cast<size_t>(row) * image.stride;
        sum += p[0] + p[image.width * 3 - 1];
    }
    return sum;
}

void JXLPR_CALL OnPlate(LPR_HANDLE, void*, const LPR_PLATE_RESULT* result, const LPR_IMAGE* scene,
                        const LPR_IMAGE* plate, const LPR_IMAGE* bmp)
{
    Check(scene != nullptr); // every input carries a picture
    Check(scene->width <= kMaxSceneWidth && scene->height <= kMaxSceneHeight);
    Check(scene->encodedData && scene->encodedLength >= 4 && scene->encodedData[0] == 0xFF &&
          scene->encodedData[1] == 0xD8);
    unsigned sum = TouchRows(*scene) + scene->encodedData[scene->encodedLength - 1];
    Check((plate == nullptr) == (bmp == nullptr));
    if (plate) {
        Check(ResultCarriesPlate(result->resultType));
        Check(plate->width <= scene->width && plate->height <= scene->height);
        Check(bmp->width == plate->width && bmp->height == plate->height);
        Check(bmp->encodedLength == static_cast<int32_t>(kBmpHeaderSize) + plate->height * plate->stride);
        Check(bmp->pixels[0] == 'B' && bmp->pixels[1] == 'M');
        sum += TouchRows(*plate) + bmp->pixels[bmp->encodedLength - 1];
    }
    g_sink = sum;
    ++g_delivered;
}

void JXLPR_CALL OnLoops(void*, const LPR_IMAGE* scene)
{
    Check(scene != nullptr);
    g_sink = TouchRows(*scene);
}

int32_t Box(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

bool Reencode(const uint8_t* data, size_t size)
{
    if ((data[0] & 0xF0) != 0xF0)
        return false;
    uint32_t hash = 2166136261u; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash % 16 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PlatePictures* pictures = [] {
        auto* p = new PlatePictures;
        if (!p->Open())
            std::abort();
        return p;
    }();
    static std::vector<uint8_t> body;
    if (size < 9)
        return 0;
    const bool extended = (data[0] & 1) != 0;
    const int version = extended ? kExtendedResultVersion : -1;
    const uint32_t head = PictureOffset(version);

    std::vector<uint8_t> picture;
    if (size - 9 < 2 || data[9] != 0xFF || data[10] != 0xD8)
        picture = {0xFF, 0xD8};
    picture.insert(picture.end(), data + 9, data + size);
    if (picture[picture.size() - 2] != 0xFF || picture.back() != 0xD9 || picture.size() < 4) {
        picture.push_back(0xFF);
        picture.push_back(0xD9);
    }

    body.assign(head, 0);
    LPR_PLATE_RESULT record{};
    std::memcpy(record.plate, "FUZZ1", 5);
    record.resultType = (data[0] >> 1) & 7;
    record.left = Box(data + 1);
    record.top = Box(data + 3);
    record.right = Box(data + 5);
    record.bottom = Box(data + 7);
    record.pictureLength = static_cast<int32_t>(picture.size());
    std::memcpy(body.data(), &record, head);
    body.insert(body.end(), picture.begin(), picture.end());

    PlateTarget target;
    target.plateInfo = OnPlate;
    target.drawLoops = OnLoops;
    target.imgPixel = Reencode(data, size) ? 1 : 0;
    g_delivered = 0;
    const PlateOutcome outcome = pictures->Handle(body.data(), static_cast<uint32_t>(body.size()), version, target);
    Check(outcome != PlateOutcome::ShortHead && outcome != PlateOutcome::Incomplete &&
          outcome != PlateOutcome::DeliveredNoPicture && outcome != PlateOutcome::NoDecoder);
    Check((outcome == PlateOutcome::Delivered) == (g_delivered == 1));
    return 0;
}
