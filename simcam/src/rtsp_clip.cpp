#include "rtsp_clip.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace simcam::detail {
namespace {

uint8_t TypeOf(const Clip& clip, const NalUnit& unit) { return clip.data[unit.offset] & 0x1F; }

bool IsSlice(uint8_t type) { return type == kNalSlice || type == kNalIdr; }

// The picture size the SPS announces, read with FFmpeg's H.264 parser.
bool PictureSize(const Bytes& stream, int* width, int* height) {
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(nullptr);
  bool found = false;
  if (parser && context) {
    const uint8_t* data = stream.data();
    int left = int(stream.size());
    while (!found) {
      uint8_t* out = nullptr;
      int out_size = 0;
      int used = av_parser_parse2(parser, context, &out, &out_size, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) break;
      data += used;
      left -= used;
      found = parser->width > 0 && parser->height > 0;
      if (left == 0 && out_size == 0) break;
      if (left == 0) {
        data = nullptr;  // flush
      }
    }
    if (found) {
      *width = parser->width;
      *height = parser->height;
    }
  }
  avcodec_free_context(&context);
  if (parser) av_parser_close(parser);
  return found;
}

}  // namespace

std::vector<NalUnit> SplitAnnexB(const Bytes& stream) {
  std::vector<NalUnit> units;
  const size_t n = stream.size();
  size_t start = std::string::npos;  // first byte of the current unit
  size_t i = 0;
  auto close = [&](size_t end) {
    // Trailing zero bytes belong to the next start code.
    while (end > start && stream[end - 1] == 0) --end;
    if (end > start) units.push_back({start, end - start});
  };
  while (i + 2 < n) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      if (start != std::string::npos) close(i);
      i += 3;
      start = i;
      continue;
    }
    ++i;
  }
  if (start != std::string::npos && start < n) close(n);
  return units;
}

std::vector<AccessUnit> GroupAccessUnits(const Bytes& stream, const std::vector<NalUnit>& units) {
  std::vector<AccessUnit> out;
  AccessUnit current;
  bool has_slice = false;
  for (const NalUnit& unit : units) {
    uint8_t type = stream[unit.offset] & 0x1F;
    // first_mb_in_slice is ue(v): 0 exactly when its first bit is 1.
    bool first_slice = IsSlice(type) && unit.length > 1 && (stream[unit.offset + 1] & 0x80);
    bool starts_new = has_slice && (!IsSlice(type) || first_slice);
    if (starts_new) {
      out.push_back(std::move(current));
      current = AccessUnit();
      has_slice = false;
    }
    current.units.push_back(unit);
    if (IsSlice(type)) {
      has_slice = true;
      current.key = current.key || type == kNalIdr;
    }
  }
  if (has_slice) out.push_back(std::move(current));
  return out;
}

std::shared_ptr<const Clip> LoadClip(const std::string& path, std::string* error) {
  static std::mutex mu;
  static std::map<std::string, std::weak_ptr<const Clip>> cache;
  std::lock_guard<std::mutex> lock(mu);
  if (std::shared_ptr<const Clip> kept = cache[path].lock()) return kept;

  auto fail = [&](const std::string& why) -> std::shared_ptr<const Clip> {
    if (error) *error = "clip " + path + ": " + why;
    return nullptr;
  };
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot be read");
  auto clip = std::make_shared<Clip>();
  clip->data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  std::vector<NalUnit> units = SplitAnnexB(clip->data);
  clip->units = GroupAccessUnits(clip->data, units);
  for (const NalUnit& unit : units) {
    uint8_t type = TypeOf(*clip, unit);
    const uint8_t* p = clip->Unit(unit);
    if (type == kNalSps && clip->sps.empty()) clip->sps.assign(p, p + unit.length);
    if (type == kNalPps && clip->pps.empty()) clip->pps.assign(p, p + unit.length);
  }
  if (clip->units.empty()) return fail("holds no picture");
  if (clip->sps.empty() || clip->pps.empty()) return fail("holds no parameter sets");
  if (!PictureSize(clip->data, &clip->width, &clip->height)) return fail("picture size unknown");
  cache[path] = clip;
  return clip;
}

std::string Base64(const Bytes& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  size_t left = bytes.size() - i;
  if (left > 0) {
    uint32_t v = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace simcam::detail
