/*
 * Maps the library's locks, events and millisecond clock onto each system. On Windows they use
 * critical sections, mutex and event handles, GetTickCount64 and Sleep; elsewhere they use
 * standard recursive mutexes, a condition variable guarding a flag, and the monotonic clock. A
 * failed wait on a Mutex goes to one process-wide reporter, which any thread may set or replace at
 * any time.
 */
#include "platform/Sync.h"

#include <atomic>

#ifndef _WIN32
#include <chrono>
#include <thread>
#include <time.h>
#endif

namespace kplat {

namespace {
std::atomic<LockFailureReporter> g_lockFailureReporter{nullptr};
} // namespace

void SetLockFailureReporter(LockFailureReporter reporter) { g_lockFailureReporter.store(reporter); }

void ReportLockFailure(int errorCode)
{
    // The reporter is loaded once into a local, so a concurrent SetLockFailureReporter(nullptr)
    // cannot leave a null pointer between the test and the call.
    if (LockFailureReporter reporter = g_lockFailureReporter.load())
        reporter(errorCode);
}

#ifdef _WIN32

CriticalSection::CriticalSection(unsigned spinCount) { InitializeCriticalSectionAndSpinCount(&m_cs, spinCount); }
CriticalSection::~CriticalSection() { DeleteCriticalSection(&m_cs); }
void CriticalSection::Lock() { EnterCriticalSection(&m_cs); }
void CriticalSection::Unlock() { LeaveCriticalSection(&m_cs); }

Mutex::Mutex() : m_handle(CreateMutexA(nullptr, FALSE, nullptr)) {}
Mutex::~Mutex() { if (m_handle) CloseHandle(m_handle); }
void Mutex::Lock()
{
    if (WaitForSingleObject(m_handle, INFINITE) == WAIT_FAILED)
        ReportLockFailure(static_cast<int>(GetLastError()));
}
void Mutex::Unlock() { ReleaseMutex(m_handle); }

Event::Event(bool manualReset, bool initiallySet)
    : m_handle(CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr)) {}
Event::~Event() { if (m_handle) CloseHandle(m_handle); }
void Event::Set() { SetEvent(m_handle); }
void Event::Reset() { ResetEvent(m_handle); }
bool Event::Wait(uint32_t timeoutMs)
{
    return WaitForSingleObject(m_handle, timeoutMs == kInfinite ? INFINITE : timeoutMs) == WAIT_OBJECT_0;
}

void Event::WaitHandlingSentMessages()
{
    for (;;) {
        // Handles every message sent to this thread so far (PeekMessage calls
        // their window procedures); nothing is removed from the posted queue.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        // WAIT_OBJECT_0 + 1 means a message was sent to this thread; the loop goes round so the
        // peek above handles it before waiting again.
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &m_handle, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0)
            return;
        if (r != WAIT_OBJECT_0 + 1) { // the wait itself failed: wait plainly
            WaitForSingleObject(m_handle, INFINITE);
            return;
        }
    }
}

// Only the low 32 bits of the 64-bit count are kept, so the value wraps to 0 after 2^32 ms, about
// 49.7 days.
uint32_t TickCount() { return static_cast<uint32_t>(GetTickCount64()); }
void SleepMs(uint32_t ms) { Sleep(ms); }

#else

// A recursive mutex has no spin count, so the argument is ignored.
CriticalSection::CriticalSection(unsigned) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Lock() { m_mutex.lock(); }
void CriticalSection::Unlock() { m_mutex.unlock(); }

Mutex::Mutex() = default;
Mutex::~Mutex() = default;
void Mutex::Lock() { m_mutex.lock(); }
void Mutex::Unlock() { m_mutex.unlock(); }

Event::Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}
Event::~Event() = default;

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    // The lock is released before notifying. A manual-reset event wakes every waiter, while an
    // auto-reset one wakes a single waiter, which then clears the flag in Wait.
    if (m_manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers a Set made before the wait began, as well as spurious wake-ups.
    auto ready = [this] { return m_set; };
    bool ok;
    if (timeoutMs == kInfinite) {
        m_cond.wait(lock, ready);
        ok = true;
    } else {
        // wait_for with a predicate returns the predicate's value, so a Set landing just as the
        // time runs out still counts as signalled.
        ok = m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // An auto-reset event is cleared under the lock by the one waiter that saw it, so two waiters
    // cannot both take one Set.
    if (ok && !m_manual)
        m_set = false;
    return ok;
}

void Event::WaitHandlingSentMessages() { Wait(kInfinite); }

uint32_t TickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds times 1000 plus nanoseconds divided by 1,000,000 are computed in 64 bits, then cut
    // to 32 bits: 5 s and 250,000,000 ns give 5250.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

#endif

} // namespace kplat
