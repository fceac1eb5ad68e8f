// What the media tests share: the H.264 clip cut into access units, FFmpeg
// decoding and AVI probing, and baseline JPEG pictures to send as RTP/JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

using Bytes = std::vector<uint8_t>;

struct AccessUnit {
    Bytes data; // Annex B, start codes included
    bool key = false;
};

// The clip at path cut into access units (a unit begins with a parameter set
// or with a picture slice that follows another picture's slice).
std::vector<AccessUnit> ClipAccessUnits(const std::string& path);

// Decodes frames with FFmpeg's decoder of codecName ("h264", "mjpeg").
struct Decoded {
    int pictures = 0;
    int errors = 0;
    int width = 0;
    int height = 0;
    Bytes lastLuma; // the last picture's Y plane, width x height
};
Decoded DecodeAll(const char* codecName, const std::vector<Bytes>& frames);

// An AVI file as libavformat reads it.
struct AviProbe {
    bool opened = false;
    int streams = 0;
    std::string videoCodec; // FFmpeg's codec name
    std::string videoTag;   // the four-character code
    int videoPackets = 0;
    int keyPackets = 0;
    int width = 0;
    int height = 0;
    double frameRate = 0; // from the stream's rate and scale
    std::vector<Bytes> packets;
};
AviProbe ProbeAvi(const std::string& path);

// A baseline JPEG (4:2:0, FFmpeg's MJPEG encoder with the standard Huffman
// tables) of a test pattern.
Bytes EncodeTestJpeg(int width, int height);

// The parts of a baseline JPEG that RTP/JPEG carries (the picture's
// components must use table 0 for luminance and table 1, or 0 for both, as
// FFmpeg's 4:2:0 pictures do).
struct JpegParts {
    int width = 0;
    int height = 0;
    uint8_t tables[128] = {}; // luminance, chrominance, zigzag order
    Bytes scan;               // entropy-coded data up to and with EOI
};
bool SplitJpeg(const Bytes& jpeg, JpegParts* parts);

std::string TempPath(const std::string& name);

} // namespace mediatest
