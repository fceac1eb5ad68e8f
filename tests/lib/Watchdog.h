// Ends the test program with a failure when a call that must not hang does
// not return: a dead-lock cannot be recovered from, and waiting for ever
// would only leave the run to the test driver's time limit. The limit is
// for a hang, not a measure of speed: make it generous.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit)
        : m_thread([this, what = std::move(what), limit] {
              std::unique_lock<std::mutex> lock(m_lock);
              m_started = true;
              m_done.notify_all();
              if (!m_done.wait_for(lock, limit, [this] { return m_disarmed; })) {
                  std::fprintf(stderr, "FAILED: %s did not return within %lld s: dead-locked\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  Fail();
              }
          })
    {
        // Running before the call it watches: a thread that begins while
        // that call holds the loader's lock would not begin before it ends.
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return m_started; });
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    void Disarm()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_disarmed = true;
        }
        m_done.notify_all();
    }
    ~Watchdog()
    {
        Disarm();
        m_thread.join();
    }

private:
    // On Windows without the end-of-process steps, which take the loader's
    // lock that a hung unload may hold.
    static void Fail()
    {
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), 3);
#endif
        std::_Exit(3);
    }

    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_started = false;
    bool m_disarmed = false;
    std::thread m_thread; // last: started once the members it uses exist
};

} // namespace testsupport
