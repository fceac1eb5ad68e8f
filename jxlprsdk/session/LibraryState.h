// State that lives for the whole process: the login texts for the next open,
// the open lock and the decoder locks.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/Sync.h"

namespace jxlpr {

// A critical section that is set up once (by JxLPRClient_Setup for the
// display's decoder, on first use for the push channel's) and never freed.
class OnceLock {
public:
    explicit OnceLock(unsigned spinCount) : m_spinCount(spinCount) {}
    // Creates the lock the first time; true when this call created it.
    bool Init();
    bool Initialized() const;
    void Lock();
    void Unlock();

private:
    unsigned m_spinCount;
    std::once_flag m_once;
    kplat::CriticalSection* m_lock = nullptr;
};

extern OnceLock g_CodecLock;
extern OnceLock g_AuxCodecLock;

// The texts JxLPRLoadInfo and JxLPRLoadInfo1 keep for the next open.
struct LoginTexts {
    std::string user;
    std::string password;
    std::string text; // carried behind "PWD:" in the login record
};

class LibraryState {
public:
    static LibraryState& Instance();

    static constexpr size_t kLoginFieldSize = 128; // 127 characters and the terminator

    void SetLoginTexts(const char* user, const char* password, const char* text, bool setText);
    LoginTexts GetLoginTexts();

    // Held by the open functions for their whole run.
    std::mutex& OpenLock() { return m_openLock; }

private:
    std::mutex m_textLock;
    LoginTexts m_login;
    std::mutex m_openLock;
};

// The text in a field of maxBytes bytes: up to its zero or the field's end,
// never reading beyond it (null counts as empty).
std::string BoundedText(const char* text, size_t maxBytes);

} // namespace jxlpr
