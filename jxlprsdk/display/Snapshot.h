// Snapshots of the live video and the picture helpers behind the picture
// exports: folder creation for a file path, writing bytes to a file, BMP
// files from 32-bit pixels, and the pending snapshot request of a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "display/Decoder.h"

namespace jxlpr {

// Makes sure the folder of a file path exists (the text before the last
// separator: "/" when the path holds one, else "\"), creating the missing
// folders from the second level down. Non-zero when the folder exists at the
// end; 0 for a null path, a path without separator, or a folder that is a
// file or cannot be created (each failure writes "FALSE" to the log).
int CreateDirectoryPath(const char* path);

// Writes length bytes as the file's whole content: 1, or 0 when the file
// cannot be created or not all bytes were written (an earlier file of that
// name then stays as it was).
int SaveDataToFile(const uint8_t* data, size_t length, const char* path);

// The length of the BMP file of width x height 24-bit pixels (54-byte header,
// rows padded to 4 bytes); 0 for a size below 1 or a file of 2 GiB or more.
size_t BmpFileLength(int width, int height);
// Builds that file from 32-bit pixels (blue, green, red, unused), rows
// `pitch` bytes apart, top row first. Writes nothing and returns false when
// the file does not fit capacity bytes; else stores its length.
bool BuildBmpFromBGRA(const uint8_t* pixels, ptrdiff_t pitch, int width, int height, uint8_t* out, size_t capacity,
                      size_t* length);

// The size of a snapshot taken with the picture-size option set.
constexpr int kLargeSnapshotWidth = 2360;
constexpr int kLargeSnapshotHeight = 1320;
constexpr int kLargeSnapshotQuality = 100;

// Encodes a snapshot: the picture itself at the quality, or, with large set,
// the picture scaled to 2360 x 1320 at quality 100. False when it could not
// be encoded.
bool EncodeSnapshot(const YUVPicture& picture, bool large, int quality, std::vector<uint8_t>* jpeg);

// The snapshot request of one display: at most one pending at a time. The
// requester and the display thread exchange the path and quality under one
// lock, so a picture is always written under the path of the request it
// serves.
class SnapshotRequest {
public:
    // The longest path a request keeps (the connection's 256-byte field).
    static constexpr size_t kMaxPath = 255;
    static constexpr int kDefaultQuality = 85;

    enum class Result { Accepted, Pending, BadPath, NoFolder };
    // Accepts a path of 1 .. kMaxPath characters while none is pending,
    // once its folder exists (CreateDirectoryPath).
    Result Request(const char* path, int quality);
    // Takes the pending request (clearing it): false when none is pending.
    bool Take(std::string* path, int* quality);
    bool IsPending();

private:
    std::mutex m_lock;
    bool m_pending = false;
    std::string m_path;
    int m_quality = kDefaultQuality;
};

} // namespace jxlpr
