/*
 * Runs each piece of handed-over work on its own thread and keeps every such thread in m_tasks,
 * under m_lock, until it is joined. Run, WaitForAll, JoinEnded and Count all reap the ended pieces
 * or read the list under that lock.
 */
#include "session/DeferredWork.h"

#include <new>
#include <utility>
#include <vector>

namespace jxlpr {

DeferredWork& DeferredWork::Instance()
{
    static DeferredWork* work = new DeferredWork(); // outlives every library thread
    return *work;
}

void DeferredWork::ReapEnded()
{
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        // The calling thread's own piece is skipped, since a thread cannot join itself.
        if ((*it)->IsRunning() || (*it).get() == kplat::WorkerThread::Current()) {
            ++it;
            continue;
        }
        (*it)->Join();
        it = m_tasks.erase(it);
    }
}

bool DeferredWork::Run(std::function<void()> task)
{
    // With nothrow, a failed allocation yields false instead of an exception.
    std::unique_ptr<Task> piece(new (std::nothrow) Task(std::move(task)));
    if (!piece)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    ReapEnded();
    if (!piece->Start())
        return false;
    m_tasks.push_back(std::move(piece));
    return true;
}

void DeferredWork::WaitForAll()
{
    const bool onWorker = kplat::WorkerThread::Current() != nullptr;
    for (;;) {
        std::list<std::unique_ptr<Task>> running;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ReapEnded();
            // A library thread must not wait here: the work may be waiting
            // for it.
            if (onWorker)
                return;
            running.swap(m_tasks);
        }
        // Each pass takes the whole list, so pieces added while a batch was joined are taken on
        // the next pass.
        if (running.empty())
            return;
        // Joined outside the lock: the work may hand over more meanwhile.
        running.clear();
    }
}

bool DeferredWork::JoinEnded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ReapEnded();
    return m_tasks.empty();
}

void DeferredWork::Keep(std::shared_ptr<void> object)
{
    // Heap statics that are never freed, so kept objects are never destroyed, not even at process
    // exit.
    static std::mutex* lock = new std::mutex();
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard<std::mutex> guard(*lock);
    kept->push_back(std::move(object));
}

size_t DeferredWork::Count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tasks.size();
}

} // namespace jxlpr
