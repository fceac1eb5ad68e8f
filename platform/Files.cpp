#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kplat {

namespace {

// Attempts at a temporary name before giving up (each one taken already).
constexpr int kNameAttempts = 100;

bool ReplaceWith(const std::string& temporary, const std::string& target)
{
#ifdef _WIN32
    // rename() of the C runtime refuses an existing target on Windows.
    return MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(temporary.c_str(), target.c_str()) == 0;
#endif
}

} // namespace

FILE* CreateNewFile(const char* path)
{
#ifdef _WIN32
    const int fd = _open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* file = _fdopen(fd, "w+b");
    if (!file)
        _close(fd);
#else
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "w+b");
    if (!file)
        ::close(fd);
#endif
    return file;
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const char* path)
{
    Abandon();
    if (!path || !*path)
        return false;
    static std::atomic<unsigned> s_serial{0};
    char suffix[16];
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // "<name>.~<n>": beside the file, recognisable as a copy of it and
        // adding little to the path's length. It is created exclusively: a
        // name another writer (of this or another program) holds is passed
        // over.
        std::snprintf(suffix, sizeof suffix, ".~%x", s_serial++);
        std::string temporary = std::string(path) + suffix;
        m_file = CreateNewFile(temporary.c_str());
        if (m_file) {
            m_target = path;
            m_temporary = std::move(temporary);
            m_failed = false;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFile::Write(const void* data, size_t length)
{
    if (!m_file || m_failed)
        return false;
    if (length > 0 && std::fwrite(data, 1, length, m_file) != length)
        m_failed = true;
    return !m_failed;
}

bool AtomicFile::Commit()
{
    if (!m_file)
        return false;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (m_failed || !closed || !ReplaceWith(m_temporary, m_target)) {
        Abandon();
        return false;
    }
    m_temporary.clear();
    return true;
}

void AtomicFile::Abandon()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        std::remove(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool WriteWholeFile(const char* path, const void* data, size_t length)
{
    AtomicFile file;
    return file.Open(path) && file.Write(data, length) && file.Commit();
}

} // namespace kplat
