// The push channel's wire format and the parts of its work that need no
// socket and no decoder: the messages the library sends, the reading of one
// framed message from any byte source, the protocol version rule, and the
// layout of a pushed plate result (where its picture lies, which part of the
// scene is the plate, the BMP file of the plate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "JxLPRSDK.h"

namespace jxlpr {

constexpr uint16_t kPushPort = 8065;
constexpr uint32_t kPushMagic = 0x51589158u;
constexpr size_t kPushHeaderSize = 16;
constexpr uint32_t kClientTypePc = 512;
constexpr size_t kClientTypeSize = 20;
constexpr uint32_t kPushMaxBody = NET_PUSH_MAX_BODY_LENGTH;

// The local time as the push channel's log lines show it: "MMDD-hhmmss".
void PushTimeText(char* out, size_t size);

// The 20-byte client-type announcement and the 16-byte heartbeat.
void BuildClientTypeMessage(uint8_t out[kClientTypeSize]);
void BuildHeartbeatMessage(uint8_t out[kPushHeaderSize]);

struct PushHeader {
    uint32_t magic = 0;
    uint32_t id = 0;
    uint32_t length = 0;
    uint32_t value = 0;
};
PushHeader ParsePushHeader(const uint8_t* p);

// One received message. The body buffer is reused from message to message;
// it holds length bytes and two zero bytes after them.
struct PushMessage {
    PushHeader header;
    std::vector<uint8_t> body;
    uint32_t Length() const { return header.length; }
    const uint8_t* Body() const { return body.data(); }
};

enum class PushRead {
    Ok,
    Idle,       // nothing at all arrived within the wait (only when allowed)
    BadMagic,   // the header's first word is not kPushMagic
    TooLong,    // the header announces more than kPushMaxBody bytes, or
                // more than the body buffer can be allocated for
    Broken,     // closed, failed or timed out inside a message
    Stopped,    // the reader was told to stop
};
const char* PushReadText(PushRead result);

// Where the bytes come from. Read fills exactly n bytes or fails; the
// first read of a message may report that nothing arrived at all.
class PushSource {
public:
    enum class Status { Ok, Idle, Failed, Stopped };
    virtual ~PushSource() = default;
    // firstOfMessage: a time-out before any byte arrived is Idle, not Failed.
    virtual Status Read(uint8_t* buffer, size_t n, bool firstOfMessage) = 0;
};

// Reads one message: the header, its checks, then the body into message
// (never more than kPushMaxBody bytes are allocated).
PushRead ReadPushMessage(PushSource& source, PushMessage* message);

// ---- Protocol version ---------------------------------------------------------

// The push protocol version from the device information's model and software
// version texts (fixed fields; read only up to their end): the value of the
// version text's last three characters when it is longer than 6 characters
// and the model contains one of the codes that report it; 1 for the two
// codes that speak the first version; -1 (unknown) otherwise.
int PushVersionFromDeviceInfo(const char* model, size_t modelSize, const char* version, size_t versionSize);

// The plate-result head is 80 bytes, 348 from version 108 on; the picture
// follows it.
constexpr int kExtendedResultVersion = 108;
constexpr uint32_t kResultHeadSize = 80;
constexpr uint32_t kExtendedResultHeadSize = 348;
uint32_t PictureOffset(int version);

// ---- Plate results -------------------------------------------------------------

// The largest scene the library accepts, and the buffers sized for it.
constexpr int kMaxSceneWidth = 2560;
constexpr int kMaxSceneHeight = 1440;
constexpr size_t kSceneBufferSize = size_t(kMaxSceneWidth) * kMaxSceneHeight * 3; // 11,059,200
constexpr size_t kPlateBmpBufferSize = 614400;
constexpr size_t kSceneJpegBufferSize = 9345600;

// Copies the head of a plate result into a zeroed record: the 80 bytes of the
// base head, and from version 108 on as much of the extension as the body
// holds, as the camera sent them (a plate text may fill its field without a
// zero). False (record zeroed)
// when the body does not hold the base head.
bool ParsePlateResult(const uint8_t* body, uint32_t length, int version, LPR_PLATE_RESULT* record);

enum class PictureCheck {
    None,        // picture length below 1
    Ok,          // inside the body, begins with FF D8 and ends with FF D9
    Incomplete,  // outside the body or without those markers
    TooLong,     // longer than the scene JPEG buffer
};
// Checks the picture that follows the head; *offset receives its position.
PictureCheck LocatePicture(const uint8_t* body, uint32_t length, int version, const LPR_PLATE_RESULT& record,
                           uint32_t* offset);

// The plate's part of a width x height scene, by the result's box.
struct PlateCrop {
    bool valid = false; // a plate result type with a box enclosing at least one pixel
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int stride = 0;     // (width x 3 + 3) rounded down to a multiple of 4
    size_t bmpLength = 0;
};
// Result types 1, 3, 5 and 7 with all four box values non-zero. The box is
// clamped to the scene on every side: left and top to 0, right and bottom
// (exclusive, compared as unsigned) to the last column and row. Not valid
// when nothing of the picture remains or the BMP file would not fit its
// buffer.
PlateCrop ComputePlateCrop(const LPR_PLATE_RESULT& record, int sceneWidth, int sceneHeight);

bool ResultCarriesPlate(int32_t resultType);
// Padded bytes per row of 24-bit pixels.
int BmpStride(int width);
// The 54-byte header of a top-down 24-bit BMP file of width x height.
constexpr size_t kBmpHeaderSize = 54;
void WriteBmpHeader(uint8_t* out, int width, int height);

// Copies the crop's rows out of the scene (rows of sceneWidth x 3 bytes) into
// crop rows of crop.stride bytes, and writes the BMP file of the crop (header
// and the same rows) into bmp.
void CutPlate(const uint8_t* scene, int sceneWidth, const PlateCrop& crop, uint8_t* cropPixels, uint8_t* bmp);

} // namespace jxlpr
