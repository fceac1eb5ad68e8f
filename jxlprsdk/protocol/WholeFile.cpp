#include "protocol/WholeFile.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

namespace jxlpr {

void OpenSendFile(const char* path, SendFile* out)
{
#ifdef _WIN32
    struct _stat64 info;
    const bool found = path && ::_stat64(path, &info) == 0;
#else
    struct stat info;
    const bool found = path && ::stat(path, &info) == 0;
#endif
    if (!found) {
        // Only a name that leads to nothing is missing; a file the caller
        // may not reach (a folder on the way it may not enter) is there but
        // cannot be opened.
        const bool missing = !path || errno == ENOENT || errno == ENOTDIR;
        out->error = missing ? SendFile::Missing : SendFile::OpenFailed;
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        out->error = SendFile::OpenFailed;
        return;
    }
    out->file = std::fopen(path, "rb");
    if (!out->file) {
        out->error = SendFile::OpenFailed;
        return;
    }
    // The size of the file opened, not of whatever the name led to before.
#ifdef _WIN32
    const bool sized = ::_fstat64(::_fileno(out->file), &info) == 0;
#else
    const bool sized = ::fstat(::fileno(out->file), &info) == 0;
#endif
    if (!sized) {
        out->error = SendFile::OpenFailed;
        return;
    }
    if (info.st_size <= 0) {
        out->error = SendFile::Missing;
        return;
    }
    out->size = static_cast<uint64_t>(info.st_size);
}

} // namespace jxlpr
