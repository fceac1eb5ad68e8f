/*
 * Holds the process-wide state: two critical sections that are created lazily and never freed, and
 * the login texts kept for the next open. Those texts are copied in bounded and read back whole
 * under one mutex.
 */
#include "session/LibraryState.h"

#include <cstring>

namespace jxlpr {

OnceLock g_CodecLock(4000);
OnceLock g_AuxCodecLock(4000);

bool OnceLock::Init()
{
    bool created = false;
    // call_once makes concurrent first callers create the lock exactly once; only the caller whose
    // lambda ran reports true.
    std::call_once(m_once, [&] {
        m_lock = new kplat::CriticalSection(m_spinCount);
        created = true;
    });
    return created;
}

bool OnceLock::Initialized() const { return m_lock != nullptr; }

void OnceLock::Lock()
{
    Init();
    m_lock->Lock();
}

void OnceLock::Unlock() { m_lock->Unlock(); }

LibraryState& LibraryState::Instance()
{
    static LibraryState* state = new LibraryState();
    return *state;
}

std::string BoundedText(const char* text, size_t maxBytes)
{
    if (!text)
        return std::string();
    size_t n = 0;
    // Stops at maxBytes even without a terminator, so an unterminated 200-byte buffer with
    // maxBytes 127 yields 127 characters.
    while (n < maxBytes && text[n] != '\0')
        ++n;
    return std::string(text, n);
}

void LibraryState::SetLoginTexts(const char* user, const char* password, const char* text, bool setText)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_login.user = BoundedText(user, kLoginFieldSize - 1);
    m_login.password = BoundedText(password, kLoginFieldSize - 1);
    if (setText)
        m_login.text = BoundedText(text, kLoginFieldSize - 1);
}

LoginTexts LibraryState::GetLoginTexts()
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_login;
}

} // namespace jxlpr
