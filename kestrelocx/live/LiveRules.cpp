/*
 * Turns the library's plate results into row texts, archive folders and file names. It also holds
 * the small rules the live page applies: stream switching, device message actions, model features,
 * picture copying and address checks. Every function is free of state except PictureRecycler,
 * which keeps spare byte buffers under a mutex for reuse. The shared helpers NameOf, WFormat,
 * PlateText and ParseAddress sit in an anonymous namespace.
 */
#include "live/LiveRules.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "TextHelpers.h"

const wchar_t kFakePlateFolder[] = L"_伪牌触发_";
const wchar_t kUnknownPlate[] = L"_未知_";
const wchar_t kNoPlateLabel[] = L"       无  车  牌";
const wchar_t kSnapshotFolder[] = L"手动抓图";

namespace {

const wchar_t* const kColorNames[] = {L"未知", L"蓝色", L"黄色", L"白色", L"黑色", L"绿色"};
// Indices 1, 3, 5 and 7 are the plate types IsPlateResultType accepts; each of them shares its
// name with the entry after it.
const wchar_t* const kTypeNames[] = {L"未知",         L"虚拟线圈",     L"外部IO_0触发", L"外部IO_0触发",
                                     L"外部IO_1触发", L"外部IO_1触发", L"手动触发",     L"手动触发",
                                     L"手动抓图",     L"_伪牌触发_"};

template <size_t N>
const wchar_t* NameOf(const wchar_t* const (&table)[N], int index) {
  // Negative or too-large indices give entry 0; for example, index 9 in the six-entry colour table
  // gives its first name.
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : table[0];
}

// printf into a std::wstring of any length.
template <typename... Args>
std::wstring WFormat(const wchar_t* fmt, Args... args) {
  std::vector<wchar_t> buf(128);
  for (;;) {
    // swprintf returns a negative value when the output does not fit, so the buffer doubles and
    // retries, 128 then 256 then 512 and so on, until the text and its terminator fit.
    int n = std::swprintf(buf.data(), buf.size(), fmt, args...);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) return std::wstring(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// Each part prints at least two digits; wider values print in full.
std::wstring DateFolderName(int year, int month, int day) { return WFormat(L"%02d%02d%02d", year, month, day); }

// The plate text of a result as wide text (the field is terminated inside
// its 16 bytes by the library; a copy is terminated here again).
std::wstring PlateText(const LPR_PLATE_RESULT& r) {
  // One extra zero byte keeps the copy terminated even when all the plate bytes are used.
  char plate[sizeof(r.plate) + 1] = {};
  memcpy(plate, r.plate, sizeof(r.plate));
  return AnsiToWideString(plate);
}

// Splits "a.b.c.d" into four numbers 0..255.
bool ParseAddress(const std::wstring& text, unsigned parts[4]) {
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= text.size() || text[pos] < L'0' || text[pos] > L'9') return false;
    unsigned v = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
      v = v * 10 + static_cast<unsigned>(text[pos] - L'0');
      if (++digits > 3) return false;
      ++pos;
    }
    if (v > 255) return false;
    parts[i] = v;
    if (i < 3) {
      if (pos >= text.size() || text[pos] != L'.') return false;
      ++pos;
    }
  }
  // Any text after the fourth part makes the parse fail.
  return pos == text.size();
}

}  // namespace

const wchar_t* PlateColorName(int index) { return NameOf(kColorNames, index); }
const wchar_t* ResultTypeName(int index) { return NameOf(kTypeNames, index); }

bool IsPlateResultType(int type) { return type == 1 || type == 3 || type == 5 || type == 7; }

int PlateWidthPixels(int32_t left, int32_t right) {
  // The result is right minus left, with right-1 capped at 1919: left 100 and right 300 give 200,
  // and left 100 and right 3000 give 1820. Right 0 wraps to a huge unsigned value and is capped as
  // well.
  uint32_t r = static_cast<uint32_t>(right) - 1u;
  if (r > 1919u) r = 1919u;
  return static_cast<int>(r - static_cast<uint32_t>(left) + 1u);
}

LiveRowTexts BuildRowTexts(const LPR_PLATE_RESULT& r) {
  LiveRowTexts t;
  snprintf(t.timeText, sizeof(t.timeText), "%d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
           r.second);
  // t.time is filled only when the text is 23 characters or fewer.
  if (strlen(t.timeText) <= 23) t.time = AnsiToWideString(t.timeText);
  t.plateType = IsPlateResultType(r.resultType);
  t.type = ResultTypeName(r.resultType);
  if (t.plateType) {
    const std::wstring plate = PlateText(r);
    // Copies one byte less than plateAnsi's size.
    memcpy(t.plateAnsi, r.plate, sizeof(t.plateAnsi) - 1);
    t.plateShown = true;
    t.plate = r.fakePlate == 1 ? L"假：" + plate : plate;
    t.label = std::wstring(6, L' ') + plate;
    // An invalid plate replaces the text with kUnknownPlate and hides it, but colour and width are
    // still filled.
    if (r.plateValid == 0) {
      t.plate = kUnknownPlate;
      t.plateShown = false;
    }
    t.color = PlateColorName(r.plateColor);
    t.width = WFormat(L"%d", PlateWidthPixels(r.left, r.right));
  } else {
    WideToAnsi(t.plateAnsi, sizeof(t.plateAnsi), kUnknownPlate);
    t.plate = kUnknownPlate;
    t.color = L"未知";
    t.width = L"0";
  }
  return t;
}

std::wstring ClickedPlateLabel(const std::wstring& plate, bool listHasFirstFont) {
  // Indents by 7 or 4 spaces, then adds at most 31 characters of the plate.
  return std::wstring(listHasFirstFont ? 7 : 4, L' ') + plate.substr(0, 31);
}

std::wstring ArchiveFolder(const std::wstring& root, const std::wstring& address, const LPR_PLATE_RESULT& r) {
  std::wstring folder = root + L"\\" + address + L"\\" + DateFolderName(r.year, r.month, r.day) + L"\\";
  // Fake-plate results go to their own folder, whatever their type.
  folder += r.fakePlate == 1 ? kFakePlateFolder : ResultTypeName(r.resultType);
  return folder;
}

std::wstring SafePlateForFileName(const std::wstring& plate) {
  std::wstring out;
  for (wchar_t c : plate) {
    // Drops control characters, DEL, the characters Windows reserves in file names, and '.'; the
    // loop stops once 15 characters are kept.
    if (c < 0x20 || c == 0x7F || wcschr(L"<>:\"/\\|?*.", c)) continue;
    out += c;
    if (out.size() == 15) break;
  }
  return out;
}

std::wstring ArchiveFileName(const std::wstring& folder, const LPR_PLATE_RESULT& r) {
  const std::wstring plate = SafePlateForFileName(PlateText(r));
  return WFormat(r.fakePlate == 1 ? L"%ls/%02d%02d%02d_%02d%02d%02d_%ls_假.jpg" : L"%ls/%02d%02d%02d_%02d%02d%02d_%ls.jpg",
                 folder.c_str(), r.year, r.month, r.day, r.hour, r.minute, r.second, plate.c_str());
}

std::wstring SnapshotFolder(const std::wstring& root, const std::wstring& address, const LocalTime& t) {
  return root + L"\\" + address + L"\\" + DateFolderName(t.year, t.month, t.day) + L"\\" + kSnapshotFolder;
}

std::wstring SnapshotFileName(const std::wstring& folder, const LocalTime& t) {
  // The millisecond part is printed without padding.
  return WFormat(L"%ls\\%02d%02d%02d_%02d%02d%02d_%d.jpg", folder.c_str(), t.year, t.month, t.day, t.hour, t.minute,
                 t.second, t.millisecond);
}

StreamSwitch ChooseStreamSwitch(bool present, const std::wstring& value) {
  StreamSwitch s;
  // When the key is absent, write stays false and the other fields keep their defaults.
  if (!present) return s;
  s.write = true;
  // Toggles the stream: a stored "D1" switches to "300W" and the main port, and any other value
  // switches to "D1" and the sub port.
  if (value == L"D1") {
    s.stored = L"300W";
    s.label = L"高清";
    s.port = LPR_RTSP_PORT_MAIN;
  } else {
    s.stored = L"D1";
    s.label = L"标清";
    s.port = LPR_RTSP_PORT_SUB;
  }
  return s;
}

// A text of 16 characters or more counts as too long; 15 passes.
bool DescriptionTooLong(const std::wstring& text) { return text.size() >= 16; }

DeviceMessageAction ActionForDeviceMessage(int code) {
  // Code 0 means connected, 1 to 3 a lost connection and 4 a failed connect; every other code
  // closes.
  switch (code) {
    case 0:
      return DeviceMessageAction::Connected;
    case 1:
    case 2:
    case 3:
      return DeviceMessageAction::ConnectionLost;
    case 4:
      return DeviceMessageAction::ConnectFailed;
    default:
      return DeviceMessageAction::Close;
  }
}

bool HasFleetAndDescription(int version, const std::string& model) {
  // For example, R9060D gives false at version 111 and true at 112, and every model qualifies from
  // 210 on.
  if (version >= 210 || model == "R9040") return true;
  if ((model == "R9040D" || model == "R9060D" || model == "R9040A") && version >= 112) return true;
  return model == "R9040MD" && version >= 130;
}

bool HasMotorLens(const std::string& model) { return model == "R9040D" || model == "R9060D" || model == "R9040MD"; }

bool CopyIntoPictureBuffer(PictureBuffer& buf, const uint8_t* src, int width, int height, int stride) {
  // Rejects a null source, a non-positive size and a stride shorter than three bytes per pixel.
  if (!src || width <= 0 || height <= 0 || stride < 0 || static_cast<size_t>(stride) < static_cast<size_t>(width) * 3)
    return false;
  const size_t padded = PictureBuffer::PaddedStride(width);
  // The buffer is reallocated only when the size changes; a failed allocation leaves buf
  // untouched.
  if (width != buf.width || height != buf.height || buf.pixels.size() != padded * static_cast<size_t>(height)) {
    std::vector<uint8_t> fresh;
    try {
      fresh.resize(padded * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
      return false;
    }
    buf.pixels.swap(fresh);
  }
  // Copies width*3 bytes per row; the padding bytes of each destination row are not written.
  for (int y = 0; y < height; ++y)
    memcpy(&buf.pixels[padded * static_cast<size_t>(y)], src + static_cast<size_t>(stride) * static_cast<size_t>(y),
           static_cast<size_t>(width) * 3);
  buf.width = width;
  buf.height = height;
  return true;
}

bool CopyRowPicture(RowPicture& out, const LPR_IMAGE* image, size_t limit) {
  // The output is cleared first, so every false return leaves it empty.
  out.width = out.height = out.stride = 0;
  out.pixels.clear();
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0 || image->stride <= 0) return false;
  if (static_cast<size_t>(image->stride) < static_cast<size_t>(image->width) * 3) return false;
  // Whole rows, stride padding included, are copied; more than limit bytes are refused.
  const size_t bytes = static_cast<size_t>(image->height) * static_cast<size_t>(image->stride);
  if (bytes > limit) return false;
  try {
    out.pixels.assign(image->pixels, image->pixels + bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out.width = image->width;
  out.height = image->height;
  out.stride = image->stride;
  return true;
}

std::vector<uint8_t> PictureRecycler::Take() {
  std::lock_guard<std::mutex> guard(m_lock);
  // An empty pool returns a buffer with no capacity; a reused buffer is cleared but keeps its
  // capacity.
  if (m_spare.empty()) return {};
  std::vector<uint8_t> buffer = std::move(m_spare.back());
  m_spare.pop_back();
  buffer.clear();
  return buffer;
}

void PictureRecycler::Give(std::vector<uint8_t>&& buffer) {
  // Buffers with no capacity are not kept, and once m_capacity buffers are held, any further ones
  // are dropped.
  if (buffer.capacity() == 0) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_spare.size() < m_capacity) m_spare.push_back(std::move(buffer));
}

std::wstring ProposedGateway(const std::wstring& address) {
  unsigned p[4];
  // An invalid address gives empty text; otherwise a.b.c.d gives a.b.c.1.
  if (!ParseAddress(address, p)) return std::wstring();
  return WFormat(L"%u.%u.%u.1", p[0], p[1], p[2]);
}

bool AddressUnchanged(const std::wstring& current, const std::wstring& newAddress, const std::wstring& openedGateway,
                      const std::wstring& gateway) {
  // Parts are compared as numbers, so "010" equals "10"; text that cannot be parsed on either side
  // counts as changed.
  auto same = [](const std::wstring& x, const std::wstring& y) {
    unsigned a[4], b[4];
    if (!ParseAddress(x, a) || !ParseAddress(y, b)) return false;
    for (int i = 0; i < 4; ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  return same(current, newAddress) && same(openedGateway, gateway);
}
