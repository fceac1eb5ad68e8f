// An H.264 clip in Annex B form, cut into access units for the RTSP ports.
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

struct Clip {
  Bytes data;
  std::vector<AccessUnit> units;
  Bytes sps;  // the first parameter sets of the clip
  Bytes pps;
  int width = 0;
  int height = 0;

  const uint8_t* Unit(const NalUnit& unit) const { return data.data() + unit.offset; }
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
