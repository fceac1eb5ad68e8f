#include "platform/WorkerThread.h"

namespace kplat {

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread()
{
    // The derived part is gone here, so OnStopRequested cannot be called any
    // more; derived classes stop their worker in their own destructor.
    m_stop = true;
    m_stopEvent.Set();
    Join();
}

bool WorkerThread::Start()
{
    if (m_thread.joinable()) {
        if (m_running.load())
            return false;
        m_thread.join();
    }
    m_stop = false;
    m_stopEvent.Reset();
    m_running = true;
    try {
        m_thread = std::thread(&WorkerThread::Run, this);
        m_threadId = m_thread.get_id();
    } catch (...) {
        m_running = false;
        return false;
    }
    return true;
}

void WorkerThread::Run()
{
    m_threadId = std::this_thread::get_id(); // before Start may have stored it
    Thread();
    m_running = false;
}

void WorkerThread::RequestStop()
{
    m_stop = true;
    m_stopEvent.Set();
    OnStopRequested();
}

void WorkerThread::Join()
{
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        m_threadId = std::thread::id();
        return;
    }
    m_thread.join();
    m_threadId = std::thread::id();
}

void WorkerThread::Stop()
{
    RequestStop();
    Join();
}

bool WorkerThread::WaitForStop(uint32_t ms)
{
    if (m_stop.load())
        return true;
    m_stopEvent.Wait(ms);
    return m_stop.load();
}

} // namespace kplat
