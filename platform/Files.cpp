#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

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

// Candidate names tried before the creation is given up: the names of this
// process are its own, so only leftovers of an earlier process that had the
// same id (or a file made to look like one) can take them.
constexpr unsigned kNameAttempts = 1u << 16;

std::mutex g_hookLock;
std::shared_ptr<FileFaultHook> g_hook;

#ifdef _WIN32
std::string HookPath(const std::wstring& path)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<size_t>(n) : 1u, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &text[0], n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}
#else
const std::string& HookPath(const std::string& path) { return path; }
#endif

// True when a test's hook makes `step` fail.
template <class Path>
bool Injected(FileStep step, const Path& temporary)
{
    std::shared_ptr<FileFaultHook> hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = g_hook;
    }
    return hook && *hook && (*hook)(step, HookPath(temporary));
}

unsigned long ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// "~<process id>-<counter>": short, and never the same twice in one process.
template <class Path>
Path TemporarySuffix(unsigned serial)
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, ".~%lx-%x", ProcessId(), serial);
    return Path(text, text + n);
}

#ifdef _WIN32

// The file behind a handle: its volume and its index on that volume.
bool IdentityOf(HANDLE handle, unsigned long long* volume, unsigned long long* index)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    *volume = info.dwVolumeSerialNumber;
    *index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Removes the file at `path` when it is still the file identified by
// volume and index: a file that took the name meanwhile is left alone. The
// file compared is the file deleted (through the same handle).
void RemoveIfSame(const std::wstring& path, unsigned long long volume, unsigned long long index)
{
    HANDLE handle = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    unsigned long long v = 0, i = 0;
    if (IdentityOf(handle, &v, &i) && v == volume && i == index) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(handle);
}

std::wstring Widen(const char* path)
{
    // The code page the ANSI file functions use.
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int n = MultiByteToWideChar(codePage, 0, path, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, path, -1, &wide[0], n);
    wide.resize(wide.size() - 1);
    return wide;
}

#else

bool IdentityOf(int fd, unsigned long long* volume, unsigned long long* index)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    *volume = static_cast<unsigned long long>(st.st_dev);
    *index = static_cast<unsigned long long>(st.st_ino);
    return true;
}

// Removes the file at `path` when it is still the file identified by
// volume and index: a file that took the name meanwhile is left alone.
void RemoveIfSame(const std::string& path, unsigned long long volume, unsigned long long index)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == volume &&
        static_cast<unsigned long long>(st.st_ino) == index)
        ::unlink(path.c_str());
}

// Puts the folder's entry for a renamed file on the disk. Folders that
// cannot be synchronised (some file systems refuse) are left as they are:
// the rename has happened and cannot be undone.
void SyncFolderOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

#endif

} // namespace

void SetFileFaultHook(FileFaultHook hook)
{
    auto shared = hook ? std::make_shared<FileFaultHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_hook = std::move(shared);
}

FILE* CreateNewFile(const char* path)
{
    unsigned long long volume = 0, index = 0;
#ifdef _WIN32
    const int fd = _open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    if (FILE* file = _fdopen(fd, "w+b"))
        return file;
    const bool known = IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &volume, &index);
    _close(fd);
    if (known)
        RemoveIfSame(Widen(path), volume, index);
#else
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    if (FILE* file = ::fdopen(fd, "w+b"))
        return file;
    if (IdentityOf(fd, &volume, &index))
        RemoveIfSame(path, volume, index);
    ::close(fd);
#endif
    errno = ENOMEM;
    return nullptr;
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const char* path)
{
    Abandon();
    if (!path || !*path)
        return false;
#ifdef _WIN32
    std::wstring wide = Widen(path);
    return !wide.empty() && OpenPath(std::move(wide));
#else
    return OpenPath(path);
#endif
}

#ifdef _WIN32
bool AtomicFile::Open(const wchar_t* path)
{
    Abandon();
    if (!path || !*path)
        return false;
    return OpenPath(path);
}
#endif

bool AtomicFile::OpenPath(Path path)
{
    static std::atomic<unsigned> s_serial{0};
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Beside the file, recognisable as a copy of it and adding little to
        // the path's length.
        Path temporary = path + TemporarySuffix<Path>(s_serial++);
        const bool setUpFails = Injected(FileStep::Create, temporary);
#ifdef _WIN32
        // Others may read it while it is written, not write it.
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return false;
        }
        if (!IdentityOf(handle, &m_identity.volume, &m_identity.index)) {
            // Created exclusively a moment ago: the name is this writer's.
            CloseHandle(handle);
            DeleteFileW(temporary.c_str());
            return false;
        }
        if (setUpFails) {
            CloseHandle(handle);
            RemoveIfSame(temporary, m_identity.volume, m_identity.index);
            return false;
        }
        m_handle = handle;
#else
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (!IdentityOf(fd, &m_identity.volume, &m_identity.index)) {
            // Created exclusively a moment ago: the name is this writer's.
            ::unlink(temporary.c_str());
            ::close(fd);
            return false;
        }
        if (setUpFails) {
            RemoveIfSame(temporary, m_identity.volume, m_identity.index);
            ::close(fd);
            return false;
        }
        m_fd = fd;
#endif
        m_target = std::move(path);
        m_temporary = std::move(temporary);
        m_failed = false;
        return true;
    }
    return false;
}

bool AtomicFile::Write(const void* data, size_t length)
{
    if (m_temporary.empty() || m_failed)
        return false;
    if (length == 0)
        return true;
    if (Injected(FileStep::Write, m_temporary)) {
        m_failed = true;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
#ifdef _WIN32
        const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(m_handle), bytes, piece, &written, nullptr) || written == 0) {
            m_failed = true;
            return false;
        }
#else
        const ssize_t written = ::write(m_fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_failed = true;
            return false;
        }
#endif
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (m_temporary.empty())
        return false;
    // Every byte on the disk before the name points at them: otherwise a
    // power cut after the rename could leave the name on an empty or partial
    // file, with the earlier copy gone.
    if (m_failed || Injected(FileStep::Flush, m_temporary)) {
        Abandon();
        return false;
    }
#ifdef _WIN32
    HANDLE handle = static_cast<HANDLE>(m_handle);
    if (!FlushFileBuffers(handle)) {
        Abandon();
        return false;
    }
    m_handle = nullptr;
    if (!CloseHandle(handle)) {
        Abandon();
        return false;
    }
    // The move itself goes to the disk before MoveFileEx returns.
    if (Injected(FileStep::Rename, m_temporary) ||
        !MoveFileExW(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Abandon();
        return false;
    }
    m_temporary.clear();
    return true;
#else
    if (::fsync(m_fd) != 0 || Injected(FileStep::Rename, m_temporary) ||
        std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Abandon();
        return false;
    }
    m_temporary.clear();
    CloseTemporary();
    SyncFolderOf(m_target);
    return true;
#endif
}

void AtomicFile::CloseTemporary()
{
#ifdef _WIN32
    if (m_handle) {
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
#else
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
#endif
}

void AtomicFile::Abandon()
{
    CloseTemporary();
    if (!m_temporary.empty()) {
        RemoveIfSame(m_temporary, m_identity.volume, m_identity.index);
        m_temporary.clear();
    }
}

bool WriteWholeFile(const char* path, const void* data, size_t length)
{
    AtomicFile file;
    return file.Open(path) && file.Write(data, length) && file.Commit();
}

#ifdef _WIN32
bool WriteWholeFile(const wchar_t* path, const void* data, size_t length)
{
    AtomicFile file;
    return file.Open(path) && file.Write(data, length) && file.Commit();
}
#endif

} // namespace kplat
