/*
 * Reads a clip file once and turns it into the shared Clip that RTSP streams play. LoadClip picks
 * the format from the first bytes and hands the data to LoadMpeg4, LoadJpeg, or SplitAnnexB
 * followed by GroupAccessUnits. Every path records only offsets and lengths into Clip::data, so
 * pictures and NAL units stay valid as long as the clip does. FFmpeg's H.264 parser or decoder
 * gives the picture size for H.264 and MPEG-4, and JPEG takes it from SOF0. Loaded clips are
 * cached by path as weak pointers under one mutex, so a clip lives only while something holds it.
 */
#include "rtsp_clip.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace simcam::detail {
namespace {

// The unit's offset points at its header byte, just past the start code, and the low five bits of
// that byte are the NAL unit type.
uint8_t TypeOf(const Clip& clip, const NalUnit& unit) { return clip.data[unit.offset] & 0x1F; }

// Only non-IDR and IDR slices carry picture data, so GroupAccessUnits and the sender cut and
// fragment around these two types.
bool IsSlice(uint8_t type) { return type == kNalSlice || type == kNalIdr; }

// The picture size the SPS announces, read with FFmpeg's H.264 parser.
bool PictureSize(const Bytes& stream, int* width, int* height) {
  // The context is allocated without a codec because the parser only needs somewhere to report
  // into; its own width and height fields become positive once it has parsed far enough.
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(nullptr);
  bool found = false;
  if (parser && context) {
    const uint8_t* data = stream.data();
    int left = int(stream.size());
    // Each pass consumes `used` bytes. When the input is used up, later passes flush with a null
    // pointer and length 0, and the loop stops when a flush yields no output.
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
  // Both frees run on every path, including when either allocation failed; avcodec_free_context
  // accepts a null context.
  avcodec_free_context(&context);
  if (parser) av_parser_close(parser);
  return found;
}

// The size of the first picture FFmpeg's decoder makes of packet.
bool DecodedSize(AVCodecID codec_id, const Bytes& packet, int* width, int* height) {
  const AVCodec* codec = avcodec_find_decoder(codec_id);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool found = false;
  if (context && pkt && frame && avcodec_open2(context, codec, nullptr) == 0 &&
      av_new_packet(pkt, int(packet.size())) == 0) {
    // av_new_packet has already sized the packet to the input, so this copy fills it exactly.
    std::memcpy(pkt->data, packet.data(), packet.size());
    if (avcodec_send_packet(context, pkt) == 0) {
      // A null packet puts the decoder into draining, so it releases the frame even when it would
      // otherwise wait for more input.
      avcodec_send_packet(context, nullptr);
      if (avcodec_receive_frame(context, frame) == 0) {
        *width = frame->width;
        *height = frame->height;
        // A decoded frame that reports a zero width or height counts as not found.
        found = *width > 0 && *height > 0;
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&context);
  return found;
}

// Start codes (00 00 01 xx): the offsets of their first byte.
std::vector<size_t> StartCodes(const Bytes& d) {
  std::vector<size_t> out;
  // The bound `i + 3 < size` keeps d[i + 3], the start-code type byte that LoadMpeg4 reads, inside
  // the buffer. A start code in the last three bytes is therefore not listed.
  for (size_t i = 0; i + 3 < d.size(); ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) out.push_back(i);
  return out;
}

constexpr uint8_t kVopStart = 0xB6;

bool LoadMpeg4(Clip& clip, std::string* why) {
  const Bytes& d = clip.data;
  std::vector<size_t> codes = StartCodes(d);
  for (size_t k = 0; k < codes.size(); ++k) {
    uint8_t code = d[codes[k] + 3];
    // The config is taken once: everything before the first of these start codes that comes before
    // any VOP. For example, headers at bytes 0..37 followed by a VOP at 38 give a config of bytes
    // 0..37.
    if (clip.pictures.empty() && clip.config.empty() && (code == 0xB2 || code == 0xB3 || code == kVopStart))
      clip.config.assign(d.begin(), d.begin() + long(codes[k]));
    if (code != kVopStart) continue;
    Picture p;
    p.offset = codes[k];
    // A VOP runs to the next start code of any kind, or to the end of the data, so anything
    // between two VOPs that has no start code stays inside the first one.
    p.length = (k + 1 < codes.size() ? codes[k + 1] : d.size()) - p.offset;
    // Fewer than five bytes leaves no coding-type byte to read, so the VOP is skipped rather than
    // rejected.
    if (p.length < 5) continue;
    // vop_coding_type: the top two bits after the start code; 0 is intra.
    p.key = (d[p.offset + 4] & 0xC0) == 0;
    clip.pictures.push_back(p);
  }
  if (clip.pictures.empty()) return *why = "holds no VOP", false;
  // The stream must open with headers and an intra VOP, because the size probe below decodes
  // exactly that pair.
  if (clip.config.empty() || !clip.pictures[0].key) return *why = "does not begin with headers and a key VOP", false;
  // The headers followed by the first VOP form one packet that the decoder can turn into a picture
  // without any other input.
  Bytes first = clip.config;
  first.insert(first.end(), d.begin() + long(clip.pictures[0].offset),
               d.begin() + long(clip.pictures[0].offset + clip.pictures[0].length));
  if (!DecodedSize(AV_CODEC_ID_MPEG4, first, &clip.width, &clip.height)) return *why = "picture size unknown", false;
  return true;
}

// Big-endian 16-bit read; the caller has already checked that both bytes are in range.
uint16_t U16(const Bytes& d, size_t at) { return uint16_t(d[at] << 8 | d[at + 1]); }

// One baseline JPEG picture from begin: its tables, sampling and restart
// interval, and the scan up to its EOI. *next: the byte after the EOI.
bool ParseJpeg(const Bytes& d, size_t begin, Picture* p, size_t* next, int* width, int* height, std::string* why) {
  if (begin + 4 > d.size() || d[begin] != 0xFF || d[begin + 1] != 0xD8) return *why = "no SOI", false;
  // Quantisation tables are kept by destination id 0..3 as DQT segments arrive; SOF0 later names
  // which id each component uses.
  uint8_t tables[4][64] = {};
  int component_table[3] = {-1, -1, -1};
  bool have_frame = false;
  size_t i = begin + 2;
  for (;;) {
    while (i + 1 < d.size() && d[i] == 0xFF && d[i + 1] == 0xFF) ++i;
    if (i + 4 > d.size() || d[i] != 0xFF) return *why = "broken marker", false;
    const uint8_t marker = d[i + 1];
    // The segment length counts its own two bytes but not the marker, so the segment ends at i + 2
    // + length. For example, a DRI at i with length 4 has its body at i+4..i+5 and the next marker
    // at i+6.
    const size_t length = U16(d, i + 2);
    const size_t body = i + 4;
    if (length < 2 || i + 2 + length > d.size()) return *why = "segment beyond the end", false;
    const size_t end = i + 2 + length;
    if (marker == 0xDB) {
      for (size_t t = body; t < end;) {
        // One DQT may hold several tables. Each must be 8-bit (precision nibble 0) and take 65
        // bytes: an id byte plus 64 values. The id uses its low two bits.
        if ((d[t] >> 4) != 0 || t + 65 > end) return *why = "DQT not 8-bit", false;
        std::memcpy(tables[d[t] & 3], &d[t + 1], 64);
        t += 65;
      }
    } else if (marker == 0xC0) {
      // A length of 17 is 2 + 6 + 3×3: precision, height, width and component count, then id,
      // sampling and table id for each of three components.
      if (length != 17 || d[body] != 8 || d[body + 5] != 3) return *why = "SOF0 not 8-bit with 3 components", false;
      *height = U16(d, body + 1);
      *width = U16(d, body + 3);
      const uint8_t luma = d[body + 7];
      if (luma != 0x22 && luma != 0x21) return *why = "luminance sampling not 2x2 or 2x1", false;
      // Sampling 0x22 becomes RTP/JPEG type 1 and 0x21 becomes type 0, matching Picture::type.
      p->type = luma == 0x22 ? 1 : 0;
      for (int c = 0; c < 3; ++c) {
        if (c > 0 && d[body + 7 + 3 * c] != 0x11) return *why = "chrominance sampling not 1x1", false;
        component_table[c] = d[body + 8 + 3 * c] & 3;
      }
      have_frame = true;
    } else if (marker == 0xDD) {
      p->restart_interval = U16(d, body);
    } else if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return *why = "not baseline", false;
    } else if (marker == 0xDA) {
      if (!have_frame) return *why = "SOS before SOF0", false;
      // The scan starts right after the SOS header. The EOI is found by searching for the bytes FF
      // D9; stuffed scan bytes (FF 00) and restart markers (FF D0..D7) never match that pair.
      size_t scan = end;
      size_t eoi = scan;
      while (eoi + 1 < d.size() && !(d[eoi] == 0xFF && d[eoi + 1] == 0xD9)) ++eoi;
      if (eoi + 1 >= d.size()) return *why = "no EOI", false;
      p->offset = scan;
      p->length = eoi - scan;
      p->key = true;
      // Adding 64 tells the RTP/JPEG receiver that a restart marker header follows the main
      // header.
      if (p->restart_interval) p->type += 64;
      // Only the tables of components 0 and 1 are carried, luminance first and then chrominance,
      // filling the 128 bytes the packet header sends.
      std::memcpy(p->tables, tables[component_table[0]], 64);
      std::memcpy(p->tables + 64, tables[component_table[1]], 64);
      *next = eoi + 2;
      return true;
    }
    i = end;
  }
}

bool LoadJpeg(Clip& clip, std::string* why) {
  // Pictures must follow each other directly, because each ParseJpeg call moves `at` past its EOI.
  // Any bytes after the last EOI that do not start with an SOI fail the whole load.
  for (size_t at = 0; at < clip.data.size();) {
    Picture p;
    int width = 0, height = 0;
    if (!ParseJpeg(clip.data, at, &p, &at, &width, &height, why)) return false;
    // The first picture fixes the clip's size; every later picture must match it.
    if (clip.pictures.empty()) {
      clip.width = width;
      clip.height = height;
    } else if (width != clip.width || height != clip.height) {
      return *why = "pictures of different sizes", false;
    }
    clip.pictures.push_back(p);
  }
  if (clip.pictures.empty()) return *why = "holds no picture", false;
  return true;
}

}  // namespace

// Each unit runs from just after one 00 00 01 to the next one. Bytes before the first start code
// belong to no unit.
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
  // The last unit runs to the end of the data. A start code in the final three bytes leaves start
  // == n, so no unit is made.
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
    // A new access unit begins once the current one holds a slice and then either a non-slice unit
    // or a first slice arrives. This puts SPS and PPS in front of the IDR they precede, and keeps
    // slices 2..n of one picture together.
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
  // Units after the last slice are dropped, and a stream with no slices yields no access units.
  if (has_slice) out.push_back(std::move(current));
  return out;
}

std::shared_ptr<const Clip> LoadClip(const std::string& path, std::string* error) {
  // The mutex is held through the whole load, so two threads asking for the same path read it only
  // once.
  static std::mutex mu;
  static std::map<std::string, std::weak_ptr<const Clip>> cache;
  std::lock_guard<std::mutex> lock(mu);
  // cache[path] inserts an empty entry for a new path, and lock() on that entry returns null.
  if (std::shared_ptr<const Clip> kept = cache[path].lock()) return kept;

  auto fail = [&](const std::string& why) -> std::shared_ptr<const Clip> {
    if (error) *error = "clip " + path + ": " + why;
    return nullptr;
  };
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot be read");
  auto clip = std::make_shared<Clip>();
  clip->data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  const Bytes& d = clip->data;
  // A stream that opens with a start code of type 0xB0 is read as MPEG-4 part 2. One opening with
  // FF D8 is read as JPEG. Anything else is read as H.264 Annex B.
  if (d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0xB0) {
    clip->format = ClipFormat::kMpeg4;
    std::string why;
    if (!LoadMpeg4(*clip, &why)) return fail(why);
    // Only successful loads enter the cache, so a failed path is read again on every call.
    cache[path] = clip;
    return clip;
  }
  if (d.size() >= 2 && d[0] == 0xFF && d[1] == 0xD8) {
    clip->format = ClipFormat::kJpeg;
    std::string why;
    if (!LoadJpeg(*clip, &why)) return fail(why);
    cache[path] = clip;
    return clip;
  }
  std::vector<NalUnit> units = SplitAnnexB(clip->data);
  clip->units = GroupAccessUnits(clip->data, units);
  // Only the first SPS and PPS are kept; they feed the SDP and the STAP-A injection.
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
  // Each whole group of three bytes gives four characters. For example, 4D 61 6E gives v =
  // 0x4D616E, whose six-bit groups 19, 22, 5 and 46 encode as TWFu.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  size_t left = bytes.size() - i;
  if (left > 0) {
    // One leftover byte gives two characters plus "==". Two leftover bytes give three characters
    // plus "=".
    uint32_t v = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace simcam::detail
