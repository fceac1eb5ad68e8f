// Helpers of the push-channel tests that run everywhere (also under Wine):
// the channel's waits for the stop tests, a baseline JPEG writer for pictures made of flat areas, in any sampling,
// and a decoder view of JPEG files through FFmpeg.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/AuxCfg.h"

namespace pushtest {

// The waits a stop finds the channel in are made far longer than anything
// else a stop may take (the thread's start-up and shut-down work, however
// loaded the machine), and the camera stays silent longer still: a stop that
// does not end the wait it finds the thread in lasts that long, one that
// ends it returns within a fraction of it.
constexpr uint32_t kStopTestWaitMs = 60000;
// The channel's own timing with those waits made kStopTestWaitMs long. The
// pauses after a failed attempt keep their own length, so that an attempt
// that fails on a loaded machine is made again in time.
jxlpr::PushTiming LongWaits();
// Stops the channel: it returns within a fraction of kStopTestWaitMs and
// the thread has ended.
void ExpectStopEndsTheWait(jxlpr::CAuxCfg& push, const std::string& what);

using Bytes = std::vector<uint8_t>;

struct Ycc {
    uint8_t y, cb, cr;
};

// Luma sampling factors against the chroma components (chroma 1 x 1), or a
// single component.
enum class Layout { S420, S422, S444, S440, S411, Gray };
const char* LayoutName(Layout layout);

// A baseline JPEG of width x height whose 8 x 8 blocks are flat: each block
// takes the colour at its centre (chroma blocks at the centre of the area
// they cover). Pictures whose colour areas align with 32-pixel cells decode to
// exactly these values in every layout.
Bytes FlatJpeg(int width, int height, Layout layout, const std::function<Ycc(int x, int y)>& colourAt);

// A test picture of 32-pixel cells in a few strong colours (deterministic
// from seed), with its layout.
Bytes CellsJpeg(int width, int height, Layout layout, uint32_t seed);
Ycc CellColour(int x, int y, uint32_t seed);

// A decoded JPEG: size and the planes as FFmpeg gives them; ok false when
// FFmpeg could not decode it.
struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    int format = -1; // AVPixelFormat
    std::vector<uint8_t> luma; // width x height
};
Decoded DecodeJpeg(const uint8_t* data, size_t size);

// Little-endian words.
void PutU32(Bytes& out, uint32_t v);
uint32_t GetU32(const uint8_t* p);

// A plate-result body: the head (80 bytes, or 348 with extended), the picture
// after it, and the picture length in the head (default: its size).
struct PlateBody {
    int32_t type = 1;
    std::string plate = "A12345";
    int32_t box[4] = {100, 200, 300, 260};
    bool extended = false;
    Bytes picture;
    std::optional<int64_t> pictureLength; // default: picture.size()
};
Bytes MakePlateBody(const PlateBody& body);

} // namespace pushtest
