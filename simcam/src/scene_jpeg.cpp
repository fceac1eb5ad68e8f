// Scene pictures and plate-result bodies of the push port.
//
// Colour scenes are coded by FFmpeg's MJPEG encoder in the asked sampling.
// FFmpeg's encoder has no greyscale mode, so greyscale scenes are coded here:
// a baseline JPEG with one component whose 8 x 8 blocks carry only their
// average (DC coefficient), with small Huffman tables of its own.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "bytes.h"
#include "simcam/camera.h"

namespace simcam {
namespace {

// The enum's value is the index into this table: SamplingName reads entry size_t(sampling) and
// ParseSampling turns a found position back into the value, so the order here must follow the
// order of the Sampling values.
constexpr const char* kSamplingNames[] = {"420", "422", "444", "gray"};
constexpr const char* kDeliveryNames[] = {"whole", "bytes", "close-mid", "bad-magic", "length"};

// The value whose name is `name` in a table of names by value.
template <class E, size_t N>
std::optional<E> ValueNamed(const char* const (&names)[N], const std::string& name) {
  // The position of the first equal name becomes the value, so "gray" at index 3 gives E(3); an
  // unknown name, or one that differs only in case, gives nullopt.
  auto it = std::find(std::begin(names), std::end(names), name);
  return it == std::end(names) ? std::nullopt : std::optional<E>(E(it - std::begin(names)));
}

// Full-resolution planes of a generated scene (JFIF full-range YCbCr).
struct Scene {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, cb, cr;
};

struct Ycc {
  uint8_t y, cb, cr;
};

// Rounds to the nearest integer after limiting to 0..255, so -3.2 gives 0 and 254.6 gives 255.
uint8_t Clamp(double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); }

// Full-range JFIF conversion: white (255, 255, 255) gives y 255 with cb and cr both 128, as any
// grey does.
Ycc FromRgb(double r, double g, double b) {
  return Ycc{Clamp(0.299 * r + 0.587 * g + 0.114 * b), Clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
             Clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
}

// Half-open box: left and top are inside, right and bottom are not.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

Scene MakeScene(const SceneSpec& spec) {
  Scene s;
  s.width = spec.width;
  s.height = spec.height;
  const size_t n = size_t(spec.width) * size_t(spec.height);
  s.y.resize(n);
  s.cb.resize(n);
  s.cr.resize(n);
  int plate[4] = {spec.plate_box[0], spec.plate_box[1], spec.plate_box[2], spec.plate_box[3]};
  // A plate is drawn only when its box has positive width and height; otherwise the car keeps the
  // default box below, e.g. 213, 240, 426, 432 for a 640 x 480 scene.
  bool has_plate = plate[2] > plate[0] && plate[3] > plate[1];
  int car[4] = {spec.width / 3, spec.height / 2, spec.width * 2 / 3, spec.height * 9 / 10};
  if (has_plate) {
    // The car is built around the plate, one plate width to each side, four plate heights above
    // and one below: plate 300, 400, 380, 420 gives car 220, 320, 460, 440. Parts outside the
    // frame are simply never reached by the loops.
    int w = plate[2] - plate[0], h = plate[3] - plate[1];
    car[0] = plate[0] - w;
    car[1] = plate[1] - 4 * h;
    car[2] = plate[2] + w;
    car[3] = plate[3] + h;
  }
  const Ycc sky = FromRgb(120, 170, 230), road = FromRgb(90, 90, 95), lane = FromRgb(235, 235, 235);
  const Ycc body = FromRgb(170, 30, 40), plate_blue = FromRgb(20, 60, 200), plate_white = FromRgb(245, 245, 245);
  const Ycc marker = FromRgb(spec.marker[0], spec.marker[1], spec.marker[2]);
  // The noise depends only on the seed, so the same spec always gives the same picture.
  uint32_t state = spec.seed * 2654435761u + 12345u;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      // Layers are painted in order: sky or road, lane dashes, car, plate, marker; each later one
      // overwrites the earlier.
      Ycc c = y < spec.height * 2 / 5 ? sky : road;
      bool flat = false;
      // Dashes lie in every third 40-pixel column band, on the 11 rows whose distance from three
      // quarters of the height is under 6, and only where the road was chosen.
      if (c.y == road.y && (x / 40) % 3 == 0 && std::abs(y - spec.height * 3 / 4) < 6) c = lane;
      if (Inside(x, y, car[0], car[1], car[2], car[3])) c = body;
      if (has_plate && Inside(x, y, plate[0], plate[1], plate[2], plate[3])) {
        int w = plate[2] - plate[0];
        int cell = std::max(1, w / 8);
        // Each plate cell is w / 8 pixels wide, at least 1, and its first cell / 3 columns are
        // white: w = 80 gives cells of 10 with 3 white columns. The top three rows and the bottom
        // two rows stay blue, and plates under 8 pixels wide have no strokes.
        bool stroke = ((x - plate[0]) % cell) < cell / 3 && y > plate[1] + 2 && y < plate[3] - 2;
        c = stroke ? plate_white : plate_blue;
        flat = true;
      }
      if (Inside(x, y, 16, 16, 80, 80)) {
        c = marker;
        flat = true;
      }
      // Fine texture, as a camera's sensor gives it.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // Noise of -14 .. 14 touches only luma; flat areas (plate, marker) and all chroma keep their
      // exact colours.
      int noise = flat ? 0 : int(state % 29) - 14;
      size_t i = size_t(y) * size_t(spec.width) + size_t(x);
      s.y[i] = uint8_t(std::min(255, std::max(0, c.y + noise)));
      s.cb[i] = c.cb;
      s.cr[i] = c.cr;
    }
  }
  return s;
}

// Average of a block of a full-resolution chroma plane.
uint8_t Average(const std::vector<uint8_t>& plane, int width, int height, int x0, int y0, int bw, int bh) {
  // Only pixels inside the frame are counted, so edge blocks average fewer pixels; the result
  // rounds halves up, e.g. 3 and 4 give (7 + 1) / 2 = 4.
  int sum = 0, count = 0;
  for (int y = y0; y < std::min(height, y0 + bh); ++y) {
    for (int x = x0; x < std::min(width, x0 + bw); ++x) {
      sum += plane[size_t(y) * size_t(width) + size_t(x)];
      ++count;
    }
  }
  return uint8_t((sum + count / 2) / std::max(1, count));
}

Bytes EncodeColour(const Scene& s, Sampling sampling, int quality) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) throw std::runtime_error("FFmpeg has no MJPEG encoder");
  // Subsampling factors: 420 halves both directions, 422 only the width, and any other value maps
  // to 444 with none.
  int sx = sampling == Sampling::k444 ? 1 : 2;
  int sy = sampling == Sampling::k420 ? 2 : 1;
  AVPixelFormat format = sampling == Sampling::k420   ? AV_PIX_FMT_YUVJ420P
                         : sampling == Sampling::k422 ? AV_PIX_FMT_YUVJ422P
                                                      : AV_PIX_FMT_YUVJ444P;
  // The deleters release the context, frame and packet on every throw below as well as on return.
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  if (!context || !frame || !packet) throw std::runtime_error("out of memory");
  AVCodecContext* c = context.get();
  c->width = s.width;
  c->height = s.height;
  c->pix_fmt = format;
  c->time_base = AVRational{1, 25};
  c->color_range = AVCOL_RANGE_JPEG;
  c->flags |= AV_CODEC_FLAG_QSCALE;
  // With a fixed quantiser the scale is clamped to 2 .. 31, so a quality of 50 codes as 31 and 0
  // as 2; lower means finer.
  c->global_quality = FF_QP2LAMBDA * std::min(31, std::max(2, quality));
  if (avcodec_open2(c, codec, nullptr) < 0) throw std::runtime_error("cannot open the MJPEG encoder");
  AVFrame* f = frame.get();
  f->format = format;
  f->width = s.width;
  f->height = s.height;
  if (av_frame_get_buffer(f, 0) < 0) throw std::runtime_error("out of memory");
  // Rows are copied one by one because the frame's line size can exceed the width.
  for (int y = 0; y < s.height; ++y) {
    std::memcpy(f->data[0] + size_t(y) * size_t(f->linesize[0]), s.y.data() + size_t(y) * size_t(s.width),
                size_t(s.width));
  }
  // Chroma sizes round up: a width of 641 at 420 gives 321 columns, the last averaging a single
  // pixel column.
  const int cw = (s.width + sx - 1) / sx, ch = (s.height + sy - 1) / sy;
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      f->data[1][size_t(y) * size_t(f->linesize[1]) + size_t(x)] =
          Average(s.cb, s.width, s.height, x * sx, y * sy, sx, sy);
      f->data[2][size_t(y) * size_t(f->linesize[2]) + size_t(x)] =
          Average(s.cr, s.width, s.height, x * sx, y * sy, sx, sy);
    }
  }
  // In fixed-quantiser mode the encoder reads the scale from the frame, so it is copied here too.
  f->quality = c->global_quality;
  f->pts = 0;
  // One picture in, one packet out; a packet that is not ready at once is treated as failure.
  if (avcodec_send_frame(c, f) < 0 || avcodec_receive_packet(c, packet.get()) < 0)
    throw std::runtime_error("MJPEG encoding failed");
  return Bytes(packet->data, packet->data + packet->size);
}

// ---- Greyscale baseline coder (DC only) -------------------------------------

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  // Writes the low `count` bits of `bits`, most significant first, into bytes filled from their
  // top bit.
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = uint8_t(byte_ << 1 | ((bits >> i) & 1));
      if (++filled_ == 8) Flush();
    }
  }
  void Finish() {
    while (filled_ != 0) Put(1, 1);  // pad with one bits
  }

 private:
  void Flush() {
    out_.push_back(byte_);
    // A zero after each 0xFF keeps coded data from being read as a marker.
    if (byte_ == 0xFF) out_.push_back(0);  // byte stuffing
    byte_ = 0;
    filled_ = 0;
  }
  Bytes& out_;
  uint8_t byte_ = 0;
  int filled_ = 0;
};

void Segment(Bytes& out, uint8_t marker, const Bytes& payload) {
  out.push_back(0xFF);
  out.push_back(marker);
  // The length field counts its own two bytes but not the marker, so payloads must stay under
  // 65534 bytes.
  size_t length = payload.size() + 2;
  out.push_back(uint8_t(length >> 8));
  out.push_back(uint8_t(length));
  out.insert(out.end(), payload.begin(), payload.end());
}

Bytes EncodeGrey(const Scene& s) {
  Bytes out = {0xFF, 0xD8};
  // All quantiser steps 8: a flat block of value v codes as DC v - 128.
  Bytes dqt(65, 8);
  dqt[0] = 0;
  Segment(out, 0xDB, dqt);
  // Baseline frame header: 8-bit precision, height, width, one component with id 1, sampling 1 x
  // 1, quantiser table 0.
  Segment(out, 0xC0,
          {8, uint8_t(s.height >> 8), uint8_t(s.height), uint8_t(s.width >> 8), uint8_t(s.width), 1, 1, 0x11, 0});
  // DC table: the 12 size categories, all with 4-bit codes 0000 .. 1011.
  Bytes dht_dc = {0x00, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Symbols 0 .. 11 take the twelve 4-bit codes in order, so category k is coded as k itself.
  for (uint8_t i = 0; i < 12; ++i) dht_dc.push_back(i);
  Segment(out, 0xC4, dht_dc);
  // AC table: only the end of block, code 0.
  Bytes dht_ac = {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  Segment(out, 0xC4, dht_ac);
  // Scan of component 1 with DC and AC tables 0, spectral range 0 .. 63, no successive
  // approximation.
  Segment(out, 0xDA, {1, 1, 0x00, 0, 63, 0});
  BitWriter bits(out);
  int previous = 0;
  for (int by = 0; by < (s.height + 7) / 8; ++by) {
    for (int bx = 0; bx < (s.width + 7) / 8; ++bx) {
      // Each block's DC is coded as the difference from the previous block in raster order,
      // starting from 0.
      int dc = int(Average(s.y, s.width, s.height, bx * 8, by * 8, 8, 8)) - 128;
      int diff = dc - previous;
      previous = dc;
      int magnitude = std::abs(diff), category = 0;
      while (magnitude >> category) ++category;
      // The category is the bit length of |diff|. Negative differences are sent as diff +
      // 2^category - 1: diff 5 gives category 3 and bits 101, diff -5 gives 010.
      bits.Put(uint32_t(category), 4);
      if (category > 0) bits.Put(uint32_t(diff > 0 ? diff : diff + (1 << category) - 1), category);
      // The AC table's only code, a single 0 bit, ends the block.
      bits.Put(0, 1);  // end of block
    }
  }
  bits.Finish();
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace

const char* SamplingName(Sampling sampling) { return kSamplingNames[size_t(sampling)]; }

std::optional<Sampling> ParseSampling(const std::string& name) { return ValueNamed<Sampling>(kSamplingNames, name); }

const char* DeliveryName(Delivery delivery) { return kDeliveryNames[size_t(delivery)]; }

std::optional<Delivery> ParseDelivery(const std::string& name) { return ValueNamed<Delivery>(kDeliveryNames, name); }

Bytes SceneJpeg(const SceneSpec& spec) {
  // The limit is the 16-bit size fields of the JPEG frame header.
  if (spec.width < 1 || spec.height < 1 || spec.width > 65535 || spec.height > 65535)
    throw std::invalid_argument("scene size out of range");
  Scene scene = MakeScene(spec);
  // Quality applies only to colour scenes; the greyscale coder always uses its fixed tables.
  return spec.sampling == Sampling::kGray ? EncodeGrey(scene) : EncodeColour(scene, spec.sampling, spec.quality);
}

Bytes DamageJpeg(const Bytes& jpeg, JpegDamage damage) {
  switch (damage) {
    case JpegDamage::kTruncated: {
      // Keeps the first half (9 bytes keep 4) and adds an end marker, so the picture ends properly
      // but its data is cut short.
      Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
      cut.push_back(0xFF);
      cut.push_back(0xD9);
      return cut;
    }
    case JpegDamage::kNoEnd:
      // Drops the last two bytes, the end marker of a whole JPEG; input under two bytes comes back
      // empty.
      return Bytes(jpeg.begin(), jpeg.end() - long(std::min<size_t>(2, jpeg.size())));
    default:
      return jpeg;
  }
}

Bytes EncodePlateResult(const PlateResult& r) {
  const size_t head = r.extended ? kPlateHeadSizeExtended : kPlateHeadSize;
  // The head starts zeroed, so bytes no field writes stay 0.
  Bytes body(head, 0);
  uint8_t* p = body.data();
  detail::PutU32(p, uint32_t(r.type));
  detail::PutText(p + 4, 16, r.plate);
  detail::PutU32(p + 20, uint32_t(r.color));
  detail::PutU32(p + 24, uint32_t(r.reserved24));
  for (int i = 0; i < 4; ++i) detail::PutU32(p + 28 + 4 * i, uint32_t(r.box[i]));
  // An explicit picture_length is written even when it disagrees with the picture actually
  // appended.
  detail::PutU32(p + 44, uint32_t(r.picture_length.value_or(int32_t(r.picture.size()))));
  for (int i = 0; i < 6; ++i) detail::PutU32(p + 48 + 4 * i, uint32_t(r.time[i]));
  detail::PutU32(p + 76, uint32_t(r.valid));
  if (r.extended) p[89] = r.fake;
  body.insert(body.end(), r.picture.begin(), r.picture.end());
  // Cuts the whole body, head included, and only when the cut is shorter than the body.
  if (r.cut_to && *r.cut_to < body.size()) body.resize(*r.cut_to);
  return body;
}

}  // namespace simcam
