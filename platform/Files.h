// Files the library creates for its caller: new files, and files written
// whole or not at all. Paths are taken as the C runtime's fopen takes them
// (on Windows in the system's ANSI code page, through the ANSI functions).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kplat {

// Creates `path` as a new file open for reading and writing (binary). Null
// when a file of that name exists already (errno EEXIST) or it cannot be
// created.
FILE* CreateNewFile(const char* path);

// A file the caller names, written whole or not at all. The bytes go to a new
// temporary file beside it (in the same folder, so that the last step is a
// rename within one volume), which replaces the named file only once every
// byte is written and the file is closed: MoveFileExA with
// MOVEFILE_REPLACE_EXISTING on Windows, rename() elsewhere. Until then, and
// whenever a step fails, a file of that name stays as it was and nobody sees
// a half-written file under it; the temporary file is removed when the
// writing fails or is given up (also by the destructor).
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile(); // gives up a file not yet committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `path`. False when it cannot be created
    // (null path, missing folder, no permission).
    bool Open(const char* path);
    // Appends `length` bytes. False when they could not all be written: the
    // file can then no longer be committed.
    bool Write(const void* data, size_t length);
    // Closes the temporary file and moves it over the named file. True only
    // when every byte was written and the named file now holds them; on
    // false the named file is as it was and the temporary file is gone.
    bool Commit();
    // Removes the temporary file; the named file is not touched.
    void Abandon();

private:
    std::string m_target;
    std::string m_temporary;
    FILE* m_file = nullptr;
    bool m_failed = false;
};

// Writes `length` bytes as the whole new content of the file at `path`
// through an AtomicFile. True when the file holds them.
bool WriteWholeFile(const char* path, const void* data, size_t length);

} // namespace kplat
