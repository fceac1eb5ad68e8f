/*
 * Backs the picture exports with helpers that create the folders of a file path, write whole
 * files, build 24-bit BMP files from 32-bit pixels and encode YUV 4:2:0 snapshots to JPEG (scaled
 * first with libswscale when the large option is set). SnapshotRequest hands a path and quality
 * from the requesting thread to the display thread. Request fills it, Take empties it, and both
 * run under m_lock, so each request is served at most once.
 */
#include "display/Snapshot.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "platform/Files.h"
#include "session/PushFraming.h"
#include "session/SdkLog.h"
#include "video/JpegEncoder.h"

namespace jxlpr {

namespace {

constexpr const char* kCommonLogFile = "Common.cpp";

bool IsDirectory(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool Exists(const std::string& path)
{
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat info;
    return stat(path.c_str(), &info) == 0;
#endif
}

bool MakeDirectory(const std::string& path)
{
#ifdef _WIN32
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
#else
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
#endif
    // Another thread or process may have made it meanwhile.
    return IsDirectory(path);
}

// Logs the failing site as "FALSE" and returns 0, so callers can write `return Failed(__LINE__)`.
int Failed(int site)
{
    CSDKLog::GetInstance()->WriteLog(kCommonLogFile, site, "FALSE");
    return 0;
}

// Bytes of the JPEG output buffer per pixel of the encoded picture.
constexpr size_t kJpegBytesPerPixel = 6;

bool Encode(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int quality, int yStride,
            int uvStride, std::vector<uint8_t>* jpeg)
{
    // The output buffer is sized at 6 bytes per pixel, computed in size_t. For example, 1920 x
    // 1080 reserves 12,441,600 bytes.
    const size_t capacity = static_cast<size_t>(width) * static_cast<size_t>(height) * kJpegBytesPerPixel;
    try {
        // An allocation failure becomes a false result instead of an exception.
        jpeg->assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        jpeg->clear();
        return false;
    }
    size_t length = 0;
    if (EncodeYUV420ToJpeg(y, u, v, width, height, quality, yStride, uvStride, jpeg->data(), capacity, &length) !=
        0) {
        jpeg->clear();
        return false;
    }
    // Shrinks the buffer to the bytes the encoder actually produced.
    jpeg->resize(length);
    return true;
}

} // namespace

int CreateDirectoryPath(const char* path)
{
    if (!path)
        return Failed(__LINE__);
    const std::string text(path);
    char separator;
    // '/' wins whenever the path holds one, even when '\' also appears. For example, "C:\a/b.jpg"
    // splits at '/' and gives the folder "C:\a".
    if (text.find('/') != std::string::npos)
        separator = '/';
    else if (text.find('\\') != std::string::npos)
        separator = '\\';
    else
        return Failed(__LINE__);

    // rfind always succeeds here, because the separator was found above. A file in the root
    // folder, such as "/a.jpg", leaves an empty folder, which becomes "/".
    std::string folder = text.substr(0, text.rfind(separator));
    if (folder.empty())
        folder.assign(1, separator); // a file in the root folder
    if (Exists(folder))
        return IsDirectory(folder) ? 1 : Failed(__LINE__);

    // The growing prefixes of the folder, from the second on (the first is
    // the drive or the root).
    size_t end = folder.find(separator);
    // Trace for "C:\x\y": the first separator is at 2. The loop then checks "C:\x" (end 4), then
    // "C:\x\y" (end npos, where substr takes the rest), and stops.
    while (end != std::string::npos) {
        end = folder.find(separator, end + 1);
        const std::string prefix = folder.substr(0, end);
        if (!IsDirectory(prefix) && !MakeDirectory(prefix))
            return Failed(__LINE__);
    }
    // Checks again at the end, so a creation that reported success but left no folder still fails.
    return IsDirectory(folder) ? 1 : Failed(__LINE__);
}

int SaveDataToFile(const uint8_t* data, size_t length, const char* path)
{
    // Zero bytes with null data are allowed and produce an empty file.
    if (!path || (!data && length > 0))
        return 0;
    return kplat::WriteWholeFile(path, data, length) ? 1 : 0;
}

size_t BmpFileLength(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    // Rounds 3 bytes per pixel up to a multiple of 4. For example, width 5 gives 15 bytes, rounded
    // to 16.
    const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~static_cast<uint64_t>(3);
    const uint64_t length = kBmpHeaderSize + stride * static_cast<uint64_t>(height);
    // The cap keeps the length representable as a positive int for JxLPRClient_BMP_DATE.
    return length <= 0x7FFFFFFFu ? static_cast<size_t>(length) : 0;
}

bool BuildBmpFromBGRA(const uint8_t* pixels, ptrdiff_t pitch, int width, int height, uint8_t* out, size_t capacity,
                      size_t* length)
{
    const size_t fileLength = BmpFileLength(width, height);
    if (!pixels || !out || fileLength == 0 || fileLength > capacity)
        return false;
    WriteBmpHeader(out, width, height);
    const size_t stride = static_cast<size_t>(BmpStride(width));
    for (int row = 0; row < height; ++row) {
        const uint8_t* source = pixels + pitch * row;
        uint8_t* target = out + kBmpHeaderSize + stride * static_cast<size_t>(row);
        for (int x = 0; x < width; ++x) {
            // Copies blue, green and red, and drops the fourth source byte.
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target += 3;
            source += 4;
        }
        // The padding bytes of the row.
        const size_t pad = stride - static_cast<size_t>(width) * 3;
        // Zeroes the 0 to 3 pad bytes at the end of the row. For example, width 3 gives stride 12
        // and 3 pad bytes.
        std::memset(target, 0, pad);
    }
    if (length)
        *length = fileLength;
    return true;
}

bool EncodeSnapshot(const YUVPicture& picture, bool large, int quality, std::vector<uint8_t>* jpeg)
{
    if (!jpeg || !picture.y || !picture.u || !picture.v || picture.width < 1 || picture.height < 1)
        return false;
    // The normal-size path encodes straight from the caller's planes and strides.
    if (!large)
        return Encode(picture.y, picture.u, picture.v, picture.width, picture.height, quality, picture.yStride,
                      picture.uvStride, jpeg);

    constexpr int kW = kLargeSnapshotWidth;
    constexpr int kH = kLargeSnapshotHeight;
    constexpr size_t kLuma = static_cast<size_t>(kW) * kH;
    // Allocates one I420 buffer: 2360 x 1320 = 3,115,200 luma bytes, times 3/2, for 4,672,800
    // bytes in total.
    std::unique_ptr<uint8_t[]> scaled(new (std::nothrow) uint8_t[kLuma * 3 / 2]);
    if (!scaled)
        return false;
    SwsContext* scale = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_YUV420P,
                                       SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scale)
        return false;
    const uint8_t* source[4] = {picture.y, picture.u, picture.v, nullptr};
    const int sourceStride[4] = {picture.yStride, picture.uvStride, picture.uvStride, 0};
    uint8_t* y = scaled.get();
    uint8_t* u = y + kLuma;
    // Each chroma plane is a quarter of the luma plane (778,800 bytes), with rows of kW / 2.
    uint8_t* v = u + kLuma / 4;
    uint8_t* target[4] = {y, u, v, nullptr};
    const int targetStride[4] = {kW, kW / 2, kW / 2, 0};
    // sws_scale returns the number of output rows it wrote, and anything other than kH counts as a
    // failure. The context is freed before that check, so neither outcome leaks it.
    const int rows = sws_scale(scale, source, sourceStride, 0, picture.height, target, targetStride);
    sws_freeContext(scale);
    if (rows != kH)
        return false;
    // The caller's quality is ignored here; large snapshots always use kLargeSnapshotQuality.
    return Encode(y, u, v, kW, kH, kLargeSnapshotQuality, kW, kW / 2, jpeg);
}

SnapshotRequest::Result SnapshotRequest::Request(const char* path, int quality)
{
    // Bad paths are refused before the lock is taken.
    if (!path || path[0] == '\0' || std::strlen(path) > kMaxPath)
        return Result::BadPath;
    std::lock_guard<std::mutex> lock(m_lock);
    // This check runs before folder creation, so a second request made while one is pending
    // creates no folders.
    if (m_pending)
        return Result::Pending;
    // The folders are created while the lock is held. A slow file system therefore also delays
    // Take on the display thread.
    if (!CreateDirectoryPath(path))
        return Result::NoFolder;
    m_path = path;
    m_quality = quality;
    m_pending = true;
    return Result::Accepted;
}

bool SnapshotRequest::Take(std::string* path, int* quality)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_pending)
        return false;
    // Clearing the flag under the same lock as the copy ensures that each request is handed out
    // exactly once.
    m_pending = false;
    *path = m_path;
    *quality = m_quality;
    return true;
}

bool SnapshotRequest::IsPending()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pending;
}

} // namespace jxlpr
