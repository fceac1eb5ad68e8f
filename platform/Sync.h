// Locks, events and the millisecond clock.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace kplat {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Base of the library's locks, so code can hold either kind through one type.
class BaseLock {
public:
    BaseLock() = default;
    BaseLock(const BaseLock&) = delete;
    BaseLock& operator=(const BaseLock&) = delete;
    virtual ~BaseLock() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// Recursive lock of one process: a critical section with a spin count on
// Windows, a recursive mutex elsewhere.
class CriticalSection final : public BaseLock {
public:
    explicit CriticalSection(unsigned spinCount = 4000);
    ~CriticalSection() override;
    void Lock() override;
    void Unlock() override;

private:
#ifdef _WIN32
    CRITICAL_SECTION m_cs;
#else
    std::recursive_mutex m_mutex;
#endif
};

// Where a lock that cannot be taken is reported (the system's error code):
// the library writes it to its log. None until one is set.
using LockFailureReporter = void (*)(int errorCode);
void SetLockFailureReporter(LockFailureReporter reporter);
void ReportLockFailure(int errorCode);

// The lock on an unnamed mutex object (recursive, like a Win32 mutex). A wait
// for it that fails is reported through ReportLockFailure.
class Mutex final : public BaseLock {
public:
    Mutex();
    ~Mutex() override;
    void Lock() override;
    void Unlock() override;

private:
#ifdef _WIN32
    HANDLE m_handle;
#else
    std::recursive_mutex m_mutex;
#endif
};

class LockGuard {
public:
    explicit LockGuard(BaseLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~LockGuard() { m_lock.Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    BaseLock& m_lock;
};

// Event object: manual-reset events stay signalled until Reset; auto-reset
// events release one waiter and clear themselves.
class Event {
public:
    explicit Event(bool manualReset = true, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Returns true when the event was signalled within timeoutMs (kInfinite waits for ever).
    bool Wait(uint32_t timeoutMs);
    // Waits for ever, but on Windows keeps handling the messages that other
    // threads send (SendMessage) to the calling thread's windows meanwhile,
    // so a thread that owns windows can wait for a thread that sends it a
    // message. Posted messages stay queued. Elsewhere the same as Wait.
    void WaitHandlingSentMessages();

private:
#ifdef _WIN32
    HANDLE m_handle;
#else
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_manual;
    bool m_set;
#endif
};

// Milliseconds since an arbitrary start; wraps like GetTickCount.
uint32_t TickCount();
void SleepMs(uint32_t ms);

} // namespace kplat
