// Base class of the library's worker threads.
//
// A worker overrides Thread() with its loop and checks StopRequested() (or
// waits with WaitForStop()) between steps. Stop() asks the worker to end,
// wakes it through OnStopRequested() (close its socket, abort its queue) and
// joins it. A thread is never terminated from outside: an object is destroyed
// only after its thread has returned, so nothing it still uses is freed under
// it. Derived classes call Stop() in their own destructor, while their members
// still exist; the base destructor only joins a thread that is still running.
#pragma once

#include <atomic>
#include <thread>

#include "platform/Sync.h"

namespace kplat {

class WorkerThread {
public:
    WorkerThread();
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; false when it already runs or cannot be created.
    bool Start();
    // Sets the stop flag, signals the stop event and calls OnStopRequested.
    // Safe from any thread, also before the worker has reached its loop:
    // the worker never clears the flag itself.
    void RequestStop();
    // Waits for the thread to return. Calling it from the worker itself only
    // detaches the wait (the thread ends when Thread() returns).
    void Join();
    // RequestStop followed by Join.
    void Stop();

    bool IsRunning() const { return m_running.load(); }
    // True on the worker's own thread (for example inside a callback it makes).
    // Callable from any thread while another one starts or joins the worker.
    bool IsCurrentThread() const { return m_threadId.load() == std::this_thread::get_id(); }
    bool StopRequested() const { return m_stop.load(); }

protected:
    virtual void Thread() = 0;
    // Called by RequestStop on the stopping thread: wake blocking calls here.
    virtual void OnStopRequested() {}
    // Sleeps up to ms milliseconds; returns true at once when a stop is requested.
    bool WaitForStop(uint32_t ms);

private:
    void Run();

    std::thread m_thread;
    // m_thread's id for IsCurrentThread, which must not read m_thread itself
    // while Start or Join changes it; empty while no thread runs.
    std::atomic<std::thread::id> m_threadId{};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    Event m_stopEvent{true, false};
};

} // namespace kplat
