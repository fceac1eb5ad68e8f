// Files the library creates for its caller: new files, and files written
// whole or not at all. Paths are taken as the C runtime's fopen takes them
// (on Windows in the system's ANSI code page, through the ANSI functions);
// on Windows wide paths are taken too.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace kplat {

// Creates `path` as a new file open for reading and writing (binary). Null
// when a file of that name exists already (errno EEXIST) or it cannot be
// created; a file it created but could not open as a stream is removed again.
FILE* CreateNewFile(const char* path);

// A file the caller names, written whole or not at all. The bytes go to a new
// temporary file beside it (in the same folder, so that the last step is a
// rename within one volume), which replaces the named file only once every
// byte is written and is on the disk: flushed and synchronised (fsync,
// FlushFileBuffers) before the rename (MoveFileEx with
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH on Windows, rename()
// and a sync of the folder elsewhere). Until then, and whenever a step fails,
// a file of that name stays as it was and nobody sees a half-written file
// under it, also after a power cut; the temporary file is removed when the
// writing fails or is given up (also by the destructor).
//
// The temporary file is "<name>.~<process id>-<counter>", created
// exclusively: a name that is taken (a leftover of a run that crashed, a
// file of another program) is passed over, never removed. The only file the
// writer ever removes is its own temporary file, and only while the name
// still leads to the very file it created.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile(); // gives up a file not yet committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `path`. False when it cannot be created
    // (null path, missing folder, no permission); nothing is left behind.
    bool Open(const char* path);
#ifdef _WIN32
    bool Open(const wchar_t* path);
#endif
    // Appends `length` bytes. False when they could not all be written: the
    // file can then no longer be committed.
    bool Write(const void* data, size_t length);
    // Puts the temporary file's bytes on the disk, closes it and moves it
    // over the named file. True only when every byte was written and the
    // named file now holds them; on false the named file is as it was and the
    // temporary file is gone.
    bool Commit();
    // Removes the temporary file; the named file is not touched.
    void Abandon();

private:
    struct Identity {
        unsigned long long volume = 0;
        unsigned long long index = 0;
    };
#ifdef _WIN32
    using Path = std::wstring;
    void* m_handle = nullptr; // HANDLE of the open temporary file
#else
    using Path = std::string;
    int m_fd = -1;
#endif
    bool OpenPath(Path path);
    void CloseTemporary();

    Path m_target;
    Path m_temporary;
    Identity m_identity; // of the temporary file this object created
    bool m_failed = false;
};

// Writes `length` bytes as the whole new content of the file at `path`
// through an AtomicFile. True when the file holds them.
bool WriteWholeFile(const char* path, const void* data, size_t length);
#ifdef _WIN32
bool WriteWholeFile(const wchar_t* path, const void* data, size_t length);
#endif

// For tests: the steps of a whole-file write, and a hook that can make one
// of them fail as the system would. The hook is asked before each step with
// the temporary file's path (UTF-8 on Windows): before each exclusive
// creation of a candidate name (Create: true lets the file be created and
// then fails its set-up, as a stream that cannot be opened on it would),
// before each write (Write), before the flush to the disk (Flush) and before
// the rename over the named file (Rename). An empty hook (the default)
// injects nothing.
enum class FileStep { Create, Write, Flush, Rename };
using FileFaultHook = std::function<bool(FileStep step, const std::string& temporaryPath)>;
void SetFileFaultHook(FileFaultHook hook);

} // namespace kplat
