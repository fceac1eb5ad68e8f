// Rules of the live page that need no window: the texts of a result row,
// the picture archive's folder and file names, the snapshot file, the
// stream switch choice, the model-dependent controls, the picture buffers
// of the result views and the address change dialog's gateway proposal.
// Portable: built natively for the tests (texts through TextHelpers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "JxLPRSDK.h"

// ---------------------------------------------------------------- names

// Plate colour 0..5 and result type 0..9 by the camera's index; an index
// outside the table gives "未知", the table's neutral entry.
const wchar_t* PlateColorName(int index);
const wchar_t* ResultTypeName(int index);
// The folder of fake-plate results and their file-name ending.
extern const wchar_t kFakePlateFolder[];  // "_伪牌触发_"
extern const wchar_t kUnknownPlate[];      // "_未知_"
extern const wchar_t kNoPlateLabel[];      // "       无  车  牌"
extern const wchar_t kSnapshotFolder[];    // "手动抓图"

// Types 1, 3, 5 and 7 carry a recognised plate.
bool IsPlateResultType(int type);

// ---------------------------------------------------------------- rows

// The texts one result puts into the list and the plate label.
struct LiveRowTexts {
  char timeText[24] = {};  // "%d-%02d-%02d %02d:%02d:%02d", cut to the field
  std::wstring time;       // column 0 (empty when the time text has 24 characters or more)
  std::wstring plate;      // column 1
  std::wstring color;      // column 2
  std::wstring width;      // column 3
  std::wstring type;       // column 4
  std::wstring label;      // the plate label
  bool plateShown = false; // the row shows a plate
  bool plateType = false;  // the result type carries a plate
  char plateAnsi[16] = {}; // the row record's plate text (GBK), "_未知_" without one
};
LiveRowTexts BuildRowTexts(const LPR_PLATE_RESULT& result);

// "%d" of min(right - 1, 1919) - left + 1, the minimum taken unsigned (a
// right edge of 0 counts as 1919).
int PlateWidthPixels(int32_t left, int32_t right);

// The plate label after a row click: seven blanks before the plate text with
// the list's first-choice font, four with the fallback font; at most 31
// characters of the plate.
std::wstring ClickedPlateLabel(const std::wstring& plate, bool listHasFirstFont);

// ---------------------------------------------------------------- archive

// The archive folder of a result: <root>\<address>\YYYYMMDD\<type name or
// "_伪牌触发_">.
std::wstring ArchiveFolder(const std::wstring& root, const std::wstring& address, const LPR_PLATE_RESULT& result);
// A camera's plate text made safe as part of one file name: path separators,
// the characters Windows reserves (<>:"|?*), control characters and dots
// are dropped; what remains is at most 15 characters.
std::wstring SafePlateForFileName(const std::wstring& plate);
// The file of a result's scene picture in `folder`:
// "<folder>/YYMMDD_HHMMSS_<plate>.jpg", "..._<plate>_假.jpg" for a fake
// plate (the year printed in full).
std::wstring ArchiveFileName(const std::wstring& folder, const LPR_PLATE_RESULT& result);

// Local time of a manual snapshot.
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
// <root>\<address>\YYYYMMDD\手动抓图
std::wstring SnapshotFolder(const std::wstring& root, const std::wstring& address, const LocalTime& t);
// "<folder>\YYYYMMDD_HHMMSS_<ms>.jpg", the milliseconds without padding.
std::wstring SnapshotFileName(const std::wstring& folder, const LocalTime& t);

// Longest ANSI path the archive writes (without the terminator).
constexpr size_t kMaxArchivePathBytes = 259;

// ---------------------------------------------------------------- commands

// The stream switch: what the stored stream choice (`ResolutionRatio`)
// becomes, the label of the status text and the RTSP port opened.
struct StreamSwitch {
  bool write = false;      // write `stored` back
  std::wstring stored;     // "300W" or "D1"
  std::wstring label;      // "高清", "标清" or ""
  int port = LPR_RTSP_PORT_MAIN;
};
StreamSwitch ChooseStreamSwitch(bool present, const std::wstring& value);

// The description is refused from 16 characters on.
bool DescriptionTooLong(const std::wstring& text);

// What a connection message of the library makes the page do.
enum class DeviceMessageAction { Connected, ConnectionLost, ConnectFailed, Close };
DeviceMessageAction ActionForDeviceMessage(int code);

// The firmware can tell the fleet mode and the description.
bool HasFleetAndDescription(int version, const std::string& model);
// Cameras with a motorised lens (their installation distance is fixed).
bool HasMotorLens(const std::string& model);

// ---------------------------------------------------------------- pictures

// A picture as the result views keep it: 24-bit rows padded to whole 32-bit
// words, top row first.
struct PictureBuffer {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  static size_t PaddedStride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }
};
// Copies `height` rows of `width` pixels from `src` (rows `stride` bytes
// apart) into `buf`; the storage is replaced only when the size changes.
// False (nothing changed) for an empty or inconsistent picture or when the
// memory cannot be had.
bool CopyIntoPictureBuffer(PictureBuffer& buf, const uint8_t* src, int width, int height, int stride);

// A picture as a result row keeps it: the rows as delivered, at most
// `limit` bytes (a larger picture is not kept: width 0).
struct RowPicture {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> pixels;
  bool Has() const { return width != 0 && height != 0 && stride != 0; }
};
constexpr size_t kRowPlateBytes = 614400;
constexpr size_t kRowSceneBytes = 12460800;
// Copies the picture into `out`, reusing the memory `out.pixels` already
// holds when it is large enough.
bool CopyRowPicture(RowPicture& out, const LPR_IMAGE* image, size_t limit);

// The pixel memory of scene pictures whose rows left the list, kept for the
// next results: a scene of several megabytes is then copied into memory the
// process already touched instead of a fresh allocation, which costs more
// than the copy. Holds at most `capacity` buffers; any thread.
class PictureRecycler {
 public:
  explicit PictureRecycler(size_t capacity) : m_capacity(capacity) {}
  // An empty buffer: one handed back, with its memory, when there is one.
  std::vector<uint8_t> Take();
  // Keeps the buffer's memory unless `capacity` buffers are kept already.
  void Give(std::vector<uint8_t>&& buffer);

 private:
  const size_t m_capacity;
  std::mutex m_lock;
  std::vector<std::vector<uint8_t>> m_spare;
};

// ---------------------------------------------------------------- address

// The gateway proposed for an address: its first three parts and ".1";
// empty when the text is no dotted IPv4 address.
std::wstring ProposedGateway(const std::wstring& address);
// Nothing to send: the new address equals the current one in all four
// parts and the gateway still equals the one the dialog opened with.
bool AddressUnchanged(const std::wstring& current, const std::wstring& newAddress, const std::wstring& openedGateway,
                      const std::wstring& gateway);
