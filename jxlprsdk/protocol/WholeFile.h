// Files that the maintenance functions send: opened for reading, and read
// whole into memory before anything goes to the camera. Every size a file
// can have on the disk is answered with a result, never with an exception or
// a size that wraps: a file of 2 to 4 GiB or more is refused before any
// memory is asked for, in the 64-bit build as in the 32-bit one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "JxLPRSDK.h"

namespace jxlpr {

// The most bytes a file read into memory may have: the largest object of the
// 32-bit library (2 GiB less one byte). The 64-bit library keeps to it too,
// so that both take or refuse the same files.
constexpr uint64_t kLargestFileInMemory = LPR_UPGRADE_MAX_FILE;

// A file opened for sending, or why it could not be: missing (or empty),
// or there but not open for reading (no access, held by another program, not
// a plain file).
struct SendFile {
    enum Error { None, Missing, OpenFailed } error = None;
    FILE* file = nullptr;
    uint64_t size = 0;

    SendFile() = default;
    SendFile(const SendFile&) = delete;
    SendFile& operator=(const SendFile&) = delete;
    ~SendFile()
    {
        if (file)
            std::fclose(file);
    }
};

void OpenSendFile(const char* path, SendFile* out);

// Why a whole file could not be read. NoMemory: larger than the caller's
// limit, than kLargestFileInMemory or than the buffer can hold, or the memory
// could not be had.
enum class FileReadError { None, Missing, NoMemory, OpenFailed, ShortRead };

// Reads the whole file at path into *bytes (a vector of bytes, or any buffer
// with resize, data, size and max_size). Every size is checked before the
// buffer is sized, and a buffer that cannot be sized is NoMemory: nothing is
// thrown for a file of any size.
template <class Buffer>
FileReadError ReadWholeFileInto(const char* path, uint64_t maxSize, Buffer* bytes)
{
    SendFile file;
    OpenSendFile(path, &file);
    if (file.error != SendFile::None)
        return file.error == SendFile::Missing ? FileReadError::Missing : FileReadError::OpenFailed;
    if (file.size > maxSize || file.size > kLargestFileInMemory || file.size > bytes->max_size())
        return FileReadError::NoMemory;
    try {
        bytes->resize(static_cast<size_t>(file.size));
    } catch (const std::bad_alloc&) {
        return FileReadError::NoMemory;
    } catch (const std::length_error&) {
        return FileReadError::NoMemory;
    }
    // The file as it was when it was opened, whole: one that shrank or grew
    // while it was read is not read whole.
    if (std::fread(bytes->data(), 1, bytes->size(), file.file) != bytes->size() || std::fgetc(file.file) != EOF)
        return FileReadError::ShortRead;
    return FileReadError::None;
}

// A whole file read into memory, or why it could not be.
struct FileBytes {
    FileReadError error = FileReadError::None;
    std::vector<uint8_t> bytes;
};

inline FileBytes ReadWholeFile(const char* path, uint64_t maxSize)
{
    FileBytes out;
    out.error = ReadWholeFileInto(path, maxSize, &out.bytes);
    return out;
}

} // namespace jxlpr
