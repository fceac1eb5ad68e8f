// Names of the channels and fault kinds, and the hex helpers: the parts of the
// camera's interface that need no sockets, so that a Windows test that drives
// the `simcam` program through its control socket can share them.
#include <iterator>
#include <string>
#include <utility>

#include "simcam/camera.h"

namespace simcam {

namespace {

// Each name's position is the value of its enum, so an entry added here must keep the enum's
// order.
constexpr const char* kChannelNames[] = {"login", "command", "push", "rtsp"};
constexpr const char* kFaultNames[] = {"none",          "wrong-command", "zero-length", "short-body",  "truncated-body",
                                       "missing-status", "status",       "no-answer",   "close-at-once",
                                       "trickle"};
constexpr const char* kRtspInjectionNames[] = {"zero-length", "oversize", "bad-channel", "text", "stap-a", "huge-unit",
                                                  "lose-packet", "swap-packets", "lose-key-start"};
constexpr const char* kRtspMarkerPacketNames[] = {"none", "bare", "csrc", "extension", "padding"};

}  // namespace

// The enum's value indexes the table directly, e.g. Channel(3) gives "rtsp".
const char* ChannelName(Channel channel) { return kChannelNames[size_t(channel)]; }

// Exact, case-sensitive match over the table, returning the position as the enum; "RTSP" or an
// unknown name gives nullopt.
std::optional<Channel> ParseChannel(const std::string& name) {
  for (size_t i = 0; i < std::size(kChannelNames); ++i) {
    if (name == kChannelNames[i]) return Channel(i);
  }
  return std::nullopt;
}

const char* FaultKindName(FaultKind kind) { return kFaultNames[size_t(kind)]; }

std::optional<FaultKind> ParseFaultKind(const std::string& name) {
  for (size_t i = 0; i < std::size(kFaultNames); ++i) {
    if (name == kFaultNames[i]) return FaultKind(i);
  }
  return std::nullopt;
}

const char* RtspInjectionName(RtspInjection kind) { return kRtspInjectionNames[size_t(kind)]; }

std::optional<RtspInjection> ParseRtspInjection(const std::string& name) {
  for (size_t i = 0; i < std::size(kRtspInjectionNames); ++i) {
    if (name == kRtspInjectionNames[i]) return RtspInjection(i);
  }
  return std::nullopt;
}

const char* RtspMarkerPacketName(RtspMarkerPacket kind) { return kRtspMarkerPacketNames[size_t(kind)]; }

std::optional<RtspMarkerPacket> ParseRtspMarkerPacket(const std::string& name) {
  for (size_t i = 0; i < std::size(kRtspMarkerPacketNames); ++i) {
    if (name == kRtspMarkerPacketNames[i]) return RtspMarkerPacket(i);
  }
  return std::nullopt;
}

// The clips are made by the native build, which names them here; a program
// built elsewhere from this file has none.
#ifndef SIMCAM_DEFAULT_CLIP
#define SIMCAM_DEFAULT_CLIP ""
#endif
#ifndef SIMCAM_MPEG4_CLIP
#define SIMCAM_MPEG4_CLIP ""
#endif
#ifndef SIMCAM_MJPEG_CLIP
#define SIMCAM_MJPEG_CLIP ""
#endif

// Each returns the path compiled in by the build, or an empty string when no path was given.
std::string DefaultRtspClip() { return SIMCAM_DEFAULT_CLIP; }
std::string Mpeg4RtspClip() { return SIMCAM_MPEG4_CLIP; }
std::string MjpegRtspClip() { return SIMCAM_MJPEG_CLIP; }

// Lowercase, high nibble first, two characters per byte: {0xA5, 0x07} gives "a507".
std::string ToHex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Accepts both cases of digit; `out` is written only on success, so a rejected text leaves it as
// it was, and an empty text gives empty bytes and true.
bool FromHex(const std::string& text, Bytes* out) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // An odd length cannot pair into bytes and is rejected before anything is decoded.
  if (text.size() % 2) return false;
  Bytes bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // E.g. "Fe" gives hi 15 and lo 14, so the byte is 0xFE.
    bytes[i] = uint8_t(hi << 4 | lo);
  }
  *out = std::move(bytes);
  return true;
}

}  // namespace simcam
