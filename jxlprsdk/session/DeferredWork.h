// Work that a library thread hands over because it cannot do it itself.
//
// A connection stopped from inside one of its callbacks cannot wait for its
// own threads, and video stopped or opened from the connection's own video
// threads cannot wait for (or start) the thread it runs on. Such work runs on
// a thread of its own here. Every one of these threads is joined: the
// finished ones whenever new work is handed over, all of them by WaitForAll
// (JxLPRClient_Cleanup). None is detached, and the work's references (the
// connection) are let go on the work's own thread when it ends.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "platform/WorkerThread.h"

namespace jxlpr {

class DeferredWork {
public:
    static DeferredWork& Instance();

    // Runs task on a thread of its own; false (task not run) when no thread
    // can be created.
    bool Run(std::function<void()> task);
    // Waits until every piece handed over has ended, also those handed over
    // meanwhile. On a thread of this work it only joins the ended ones.
    void WaitForAll();
    // Joins the pieces that have ended; true when none is left, that is when
    // no piece still runs. Never waits for a piece that runs.
    bool JoinEnded();
    // Pieces not joined yet.
    size_t Count();
    // Keeps an object for the rest of the process: one whose threads were
    // asked to end when no thread could be made to join them (it must not be
    // freed on one of its own threads).
    static void Keep(std::shared_ptr<void> object);

private:
    // The work's references (the connection) are let go on its own thread.
    using Task = kplat::FunctionThread;

    // Joins and removes the pieces that have ended (lock held).
    void ReapEnded();

    std::mutex m_lock;
    std::list<std::unique_ptr<Task>> m_tasks;
};

} // namespace jxlpr
