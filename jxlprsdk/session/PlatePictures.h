// The pictures of pushed plate results: each push channel decodes the scene
// JPEG of a result with FFmpeg's MJPEG decoder, converts it to 24-bit pixels,
// cuts the plate out, builds the plate's BMP file, optionally re-encodes the
// scene at 2304 x 1296, and calls the plate-result and drawing-loop
// callbacks with LPR_IMAGE records of these pictures.
//
// One object per push channel, used only by its thread; its buffers are
// allocated once, sized for the largest accepted scene (2560 x 1440), and
// overwritten by the next result. Opening and closing decoders is serialised
// by g_AuxCodecLock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "JxLPRSDK.h"

namespace jxlpr {

// Where a result goes: the connection's handle, user data and callbacks, and
// its picture-size option (1: re-encode the scene at 2304 x 1296).
struct PlateTarget {
    LPR_HANDLE handle = 0;
    void* user = nullptr;
    LPR_PlateInfoCallBack plateInfo = nullptr;
    LPR_DrawVLoopsCallBack drawLoops = nullptr;
    int imgPixel = 0;
    const char* address = "";
};

// What became of one result.
enum class PlateOutcome {
    Delivered,        // callbacks called with the scene (and the plate when there is one)
    DeliveredNoPicture, // the result had no picture: callback with three null images
    ShortHead,        // the body does not hold the result head: dropped
    Incomplete,       // the picture is not a whole JPEG inside the body: dropped
    NoDecoder,        // the decoder could not be set up: dropped
    DecodeFailed,     // the decoder gave no picture: dropped
    TooLarge,         // wider than 2560 or higher than 1440: dropped
    ConvertFailed,    // the picture could not be brought to planar 4:2:0: dropped
    ReencodeFailed,   // the re-encode could not be done: dropped
};
const char* PlateOutcomeText(PlateOutcome outcome);

constexpr int kReencodeWidth = 2304;
constexpr int kReencodeHeight = 1296;
constexpr int kReencodeQuality = 60;
constexpr size_t kReencodeBufferSize = 12460800;

class PlatePictures {
public:
    PlatePictures();
    ~PlatePictures(); // Close
    PlatePictures(const PlatePictures&) = delete;
    PlatePictures& operator=(const PlatePictures&) = delete;

    // Sets the decoder up and allocates the buffers; false at the first
    // failure (results with pictures are then dropped).
    bool Open();
    void Close();
    bool IsOpen() const;

    // Handles one plate-result body; version is the push protocol version
    // (-1 unknown). The callback is called only when target.plateInfo is set.
    PlateOutcome Handle(const uint8_t* body, uint32_t length, int version, const PlateTarget& target);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace jxlpr
