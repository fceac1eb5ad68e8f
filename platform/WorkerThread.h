// Base class of the library's worker threads.
//
// A worker overrides Thread() with its loop and checks StopRequested() (or
// waits with WaitForStop()) between steps. Stop() asks the worker to end,
// wakes it through OnStopRequested() (close its socket, abort its queue) and
// joins it. A thread is never terminated from outside and never detached: an
// object is destroyed only after its thread has returned, so nothing it still
// uses is freed under it. Derived classes call Stop() in their own
// destructor, while their members still exist; the base destructor only joins
// a thread that is still running.
//
// The module that holds this code keeps a reference on itself while any of
// its worker threads has not been joined, so that unloading it cannot pull the
// code from under a running thread; ReleaseModuleIfIdle() gives the reference
// back once every thread has been joined.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/Sync.h"

namespace kplat {

class WorkerThread {
public:
    WorkerThread();
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; false when it already runs or cannot be created. A
    // thread that has ended is joined first, so an object never has two.
    bool Start();
    // Sets the stop flag, signals the stop event and calls OnStopRequested.
    // Safe from any thread, also before the worker has reached its loop:
    // the worker never clears the flag itself.
    void RequestStop();
    // Waits for the thread to return. On the worker's own thread it returns
    // at once: the thread cannot wait for itself and stays joinable, to be
    // joined by the next Start or by the destructor on another thread.
    void Join();
    // RequestStop followed by Join.
    void Stop();

    bool IsRunning() const { return m_running.load(); }
    // True on the worker's own thread (for example inside a callback it makes).
    // Callable from any thread while another one starts or joins the worker.
    bool IsCurrentThread() const { return m_threadId.load() == std::this_thread::get_id(); }
    bool StopRequested() const { return m_stop.load(); }

    // The worker whose thread is calling; null on any other thread.
    static WorkerThread* Current();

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

// A worker that runs one function. What the function holds is let go on the
// worker's own thread when it returns, never on the thread that joins it.
class FunctionThread final : public WorkerThread {
public:
    explicit FunctionThread(std::function<void()> work) : m_work(std::move(work)) {}
    ~FunctionThread() override { Stop(); }

protected:
    void Thread() override;

private:
    std::function<void()> m_work;
};

// Runs `work` to its end on behalf of an application thread that may own
// windows. On Windows, when the calling thread owns a window, the work runs on
// a thread of its own while the calling thread waits handling the messages
// that other threads send (SendMessage) to its windows, so work that waits
// for a thread whose callback sends this thread a message cannot dead-lock;
// posted messages stay queued. Called inside the handling of a message that
// another thread sent (a window procedure called for that thread's
// SendMessage), it first lets that sender go on, with 0 as the message's
// result: the sender may be the very thread the work waits for. A thread that
// owns no window cannot be sent a message: there, where no thread can be
// made, and elsewhere, the work runs on the calling thread. Whether it owns
// one is told by CallingThreadOwnsAWindow (platform/WindowWalk.h), which in
// doubt (other threads destroying windows faster than the list of
// message-only windows can be read) takes it to own one.
void RunHandlingSentMessages(const std::function<void()>& work);

// Worker threads of this module started and not yet joined.
int LiveWorkerThreads();
// Gives back the module's reference on itself once no worker thread of it is
// left; true when none is left. Call it only where the caller holds a
// reference of its own to the module (an application thread inside one of
// the module's functions), never on a worker thread.
bool ReleaseModuleIfIdle();

} // namespace kplat
