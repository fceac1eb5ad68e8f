// An H.264 clip in Annex B form, cut into access units for the RTSP ports;
// or an MPEG-4 part 2 elementary stream cut into VOPs; or JPEG pictures one
// after the other, each taken apart into what RTP/JPEG carries.
//
// The clip is read once per path and shared by every stream that plays it.
// Access units are found from the NAL unit types and the first macroblock of
// each slice, so a picture made of several slices stays one unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simcam/camera.h"

namespace simcam::detail {

enum : uint8_t {
  kNalSlice = 1,
  kNalIdr = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalFiller = 12,
  kNalStapA = 24,
  kNalFuA = 28,
};

// One NAL unit: its bytes in the clip (from the unit header on, no start code).
struct NalUnit {
  size_t offset = 0;
  size_t length = 0;
};

struct AccessUnit {
  std::vector<NalUnit> units;
  bool key = false;  // holds an IDR slice
};

enum class ClipFormat : uint8_t { kH264, kMpeg4, kJpeg };

// One picture of an MPEG-4 or JPEG clip. MPEG-4: the VOP from its start code
// on. JPEG: the scan data after the SOS segment, without EOI.
struct Picture {
  size_t offset = 0;
  size_t length = 0;
  bool key = false;
  // JPEG only.
  uint8_t type = 1;  // 0 4:2:2, 1 4:2:0; +64 with restart markers
  uint16_t restart_interval = 0;
  uint8_t tables[128] = {};  // luminance and chrominance table, zigzag order
};

struct Clip {
  ClipFormat format = ClipFormat::kH264;
  Bytes data;
  std::vector<Picture> pictures;  // MPEG-4 and JPEG
  Bytes config;                   // MPEG-4: the headers before the first VOP
  std::vector<AccessUnit> units;
  Bytes sps;  // the first parameter sets of the clip
  Bytes pps;
  int width = 0;
  int height = 0;

  const uint8_t* Unit(const NalUnit& unit) const { return data.data() + unit.offset; }
  size_t Count() const { return format == ClipFormat::kH264 ? units.size() : pictures.size(); }
};

// Splits an Annex B stream into NAL units and access units. Empty units on
// a stream without pictures.
std::vector<NalUnit> SplitAnnexB(const Bytes& stream);
std::vector<AccessUnit> GroupAccessUnits(const Bytes& stream, const std::vector<NalUnit>& units);

// The clip at `path`, read and parsed on first use; null with a reason when
// the file cannot be read or holds no picture, parameter sets or size.
std::shared_ptr<const Clip> LoadClip(const std::string& path, std::string* error);

// Base64 (RFC 4648) of bytes, for sprop-parameter-sets.
std::string Base64(const Bytes& bytes);

}  // namespace simcam::detail
