#include "platform/WorkerThread.h"

#include "platform/WindowWalk.h"

#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kplat {

namespace {

thread_local WorkerThread* t_current = nullptr;

// The count of threads not yet joined and the module's reference on itself.
// Allocated once and never freed: threads may end after static destruction.
struct ModuleThreads {
    std::mutex lock;
    int live = 0;
#ifdef _WIN32
    HMODULE module = nullptr;
#else
    void* module = nullptr;
#endif
};

ModuleThreads& Threads()
{
    static ModuleThreads* threads = new ModuleThreads();
    return *threads;
}

// Takes the reference (lock held). An address inside this code names the
// module: the library when it is built as one, else the program.
void PinModule(ModuleThreads& t)
{
    if (t.module)
        return;
#ifdef _WIN32
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&Threads)), &module))
        t.module = module;
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Threads), &info) && info.dli_fname && info.dli_fname[0] != '\0')
        t.module = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
#endif
}

void ThreadStarted()
{
    ModuleThreads& t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    ++t.live;
    PinModule(t);
}

void ThreadJoined()
{
    ModuleThreads& t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    --t.live;
}

} // namespace

int LiveWorkerThreads()
{
    ModuleThreads& t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.live;
}

bool ReleaseModuleIfIdle()
{
    ModuleThreads& t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.live > 0)
        return false;
    if (t.module) {
#ifdef _WIN32
        FreeLibrary(t.module);
#else
        dlclose(t.module);
#endif
        t.module = nullptr;
    }
    return true;
}

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread()
{
    // The derived part is gone here, so OnStopRequested cannot be called any
    // more; derived classes stop their worker in their own destructor.
    m_stop = true;
    m_stopEvent.Set();
    Join();
    if (m_thread.joinable()) {
        // Only an object destroyed on its own thread gets here, which the
        // library never does. Rather than end the process, the thread is let
        // go; it stays counted, so the module stays loaded for good.
        m_thread.detach();
    }
}

WorkerThread* WorkerThread::Current() { return t_current; }

bool WorkerThread::Start()
{
    if (m_thread.joinable()) {
        if (m_running.load() || IsCurrentThread())
            return false;
        m_thread.join();
        ThreadJoined();
    }
    m_stop = false;
    m_stopEvent.Reset();
    m_running = true;
    ThreadStarted();
    try {
        m_thread = std::thread(&WorkerThread::Run, this);
        m_threadId = m_thread.get_id();
    } catch (...) {
        m_running = false;
        ThreadJoined();
        return false;
    }
    return true;
}

void WorkerThread::Run()
{
    t_current = this;
    m_threadId = std::this_thread::get_id(); // before Start may have stored it
    Thread();
    t_current = nullptr;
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
    if (!m_thread.joinable() || IsCurrentThread())
        return;
    m_thread.join();
    m_threadId = std::thread::id();
    ThreadJoined();
}

void WorkerThread::Stop()
{
    RequestStop();
    Join();
}

void FunctionThread::Thread()
{
    m_work();
    // The last reference to what the work used may go here, on this thread,
    // never on one of the threads the work waited for.
    m_work = nullptr;
}

void RunHandlingSentMessages(const std::function<void()>& work)
{
#ifdef _WIN32
    if (!CallingThreadOwnsAWindow()) {
        work();
        return;
    }
    // The sender waits for this handler, and the work may wait for the
    // sender: it gets its answer now.
    if (InSendMessage())
        ReplyMessage(0);
    Event done(true, false);
    std::thread runner;
    try {
        runner = std::thread([&work, &done] {
            work();
            done.Set();
        });
    } catch (...) {
        work();
        return;
    }
    done.WaitHandlingSentMessages();
    runner.join();
#else
    work();
#endif
}

bool WorkerThread::WaitForStop(uint32_t ms)
{
    if (m_stop.load())
        return true;
    m_stopEvent.Wait(ms);
    return m_stop.load();
}

} // namespace kplat
