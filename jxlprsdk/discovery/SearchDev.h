// One device search (the objects behind LPR_FIND_HANDLE).
//
// The search thread starts the receivers (a capture thread per capture
// interface with an address, or the UDP receive thread on port 37020 when
// none could be started) and a probe thread per local IPv4 address, at most
// ten of each, and ends. Local addresses come from the list of network
// interfaces that are up (loopback excluded), not from the host name, which
// often resolves to a single or a loopback address.
//
// A capture that fails while the search runs ends its thread; when the last
// one has failed, the UDP receiver starts in their place.
//
// Every search stops on its own: one search's Stop never ends the probes or
// deliveries of another. Stop wakes every thread (stop event, break of every
// capture loop) and joins them all before it returns; a Stop that comes
// before the search thread has started its receivers is kept, so nothing is
// started after it. Answers are handled one at a time under the search's
// delivery lock and are not delivered once Stop has begun.
//
// All threads of a search are the library's worker threads: while any of
// them has not been joined the library stays loaded, even when the program
// unloads it without stopping the search. JxLPRClient_Cleanup ends every
// search still running (EndAllSearches).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JxLPRSDK.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"
#include "session/HandleTable.h"

namespace jxlpr {

namespace discovery {
class CaptureHandle;
}

class CSearchDev : public HandleObject {
public:
    static constexpr size_t kMaxThreadsPerKind = 10;
    static constexpr uint32_t kProbeIntervalMs = 500;

    CSearchDev(int kind, LPR_FindDeviceCallBack callback, void* user);
    ~CSearchDev() override;

    // Starts the search thread; false when it cannot be created.
    bool Start();
    // Stops and joins every thread of the search; later calls do nothing.
    // Must not be called on one of the search's own threads.
    void Stop();
    // Raises the stop flag and wakes the threads without waiting for them;
    // safe on the search's own threads. No answer is delivered afterwards.
    void RequestStop();
    // True on one of the search's threads (for example inside its callback).
    bool IsOwnThread() const;

    // Handles one answer as the receivers do (parse, check, deliver).
    void HandleAnswer(const char* text, size_t length);

    int Kind() const { return m_kind; }
    // Which receivers the search runs: capture threads and UDP receive threads.
    size_t CaptureThreads();
    size_t ReceiveThreads();

private:
    void SearchThread();
    void CaptureThread(std::shared_ptr<discovery::CaptureHandle> capture);
    void ReceiveThread();
    void ProbeThread(std::string address);
    // Starts a worker under the lock unless the search is stopping.
    bool StartWorker(std::function<void()> body);
    bool Stopping() const { return m_stop.load(); }

    const int m_kind;
    LPR_FindDeviceCallBack m_callback;
    void* m_user;

    std::atomic<bool> m_stop{false};
    kplat::Event m_stopEvent{true, false};
    std::mutex m_stopOnce;

    std::mutex m_lock;  // the threads and the open capture handles
    std::unique_ptr<kplat::FunctionThread> m_searchThread;
    std::vector<std::unique_ptr<kplat::FunctionThread>> m_workers;
    std::vector<discovery::CaptureHandle*> m_captures;
    size_t m_captureThreads = 0;  // started
    size_t m_liveCaptures = 0;    // started and not failed
    size_t m_receiveThreads = 0;

    std::mutex m_deliverLock;
};

// Ends every search whose handle has not been freed, and frees the handles
// (JxLPRClient_Cleanup). No answer is delivered once it returns. Each
// search's threads are joined before it returns, except those of a search
// whose own callback calls it: that thread cannot wait for itself, so its
// search is ended by the deferred work once the callback returns.
void EndAllSearches();

} // namespace jxlpr
