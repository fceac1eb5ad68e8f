/*
 * Implements the scripted camera. An acceptor thread takes each loopback connection, wraps it in a
 * Connection and runs the script on a thread of its own, while Connection's reads record every
 * frame in the peer under m_lock. Each read, send or wait is marked by a StepScope so that Step()
 * can say where a stuck script is. Stop aborts the listener and waits for the acceptor, then
 * aborts every connection and waits for the scripts, ending the program if a thread outlives
 * kStopWaitMs. The byte helpers at the end build and show the little-endian frames that scripts
 * send.
 */
#include "ScriptedPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Sync.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace peer {

namespace {

// Used both as each socket's receive timeout and for every RecvExact, so a silent client ends a
// read after 30 s.
constexpr uint32_t kScriptReadTimeoutMs = 30000;
// A client that stops reading does not hold a script in a send for ever.
constexpr uint32_t kScriptSendTimeoutMs = 30000;
// ReadFrame refuses a header announcing more than this before allocating the body; ReadFramePart
// takes any length.
constexpr uint32_t kMaxBody = 1u << 20;

// Runs at static initialisation, so the socket layer is up before any peer opens its listener.
const bool kSocketsUp = kplat::SocketsStartup();

unsigned long CurrentProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Little-endian: bytes 01 02 03 04 give 0x04030201.
uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

std::string NextAddress()
{
    // Each test program takes its block by its process id, so two runs at
    // the same time (natively and under Wine) seldom meet.
    static const int block = 101 + static_cast<int>(CurrentProcessId() % 100);
    static std::atomic<int> next{0};
    // The atomic counter gives every thread a distinct n.
    int n = next++;
    return "127.0." + std::to_string(block + n / 240) + "." + std::to_string(10 + n % 240);
}

// ---- Connection -------------------------------------------------------------------

// Marks the connection's current step for the time of one read, send or wait.
class Connection::StepScope {
public:
    // Counts the step and names it before the operation starts, so a script stuck inside it is
    // reported as in this step.
    StepScope(Connection& c, const char* step) : m_c(c)
    {
        ++m_c.m_steps;
        m_c.m_step = step;
        m_c.m_inStep = true;
    }
    // Clearing only the flag keeps the count and name, so Step() can report the script's work
    // after the last step; copying is deleted so the flag is cleared exactly once.
    ~StepScope() { m_c.m_inStep = false; }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    Connection& m_c;
};

Connection::Connection(ScriptedPeer& owner, kplat::Socket socket, int index)
    : m_owner(owner), m_socket(std::move(socket)), m_index(index)
{
}

std::string Connection::Step() const
{
    if (m_steps.load() == 0)
        return "its start";
    // After a finished second send this gives "the script's own work after step 2 (sending)".
    return (m_inStep.load() ? "step " : "the script's own work after step ") + std::to_string(m_steps.load()) + " (" +
           m_step.load() + ")";
}

// Reads the fixed 16-byte header as four words in the order magic, command, length, parameter; it
// records nothing itself.
bool Connection::ReadHeader(Frame* frame)
{
    uint8_t header[16];
    if (m_socket.RecvExact(header, sizeof header, kScriptReadTimeoutMs) != kplat::IoStatus::Ok)
        return false;
    frame->magic = Word(header);
    frame->command = Word(header + 4);
    frame->length = Word(header + 8);
    frame->parameter = Word(header + 12);
    return true;
}

bool Connection::ReadFrame(Frame* frame)
{
    StepScope step(*this, "reading a frame");
    if (!ReadHeader(frame) || frame->length > kMaxBody)
        return false;
    // The body is sized and zeroed first; a frame is recorded only once its whole body has
    // arrived.
    frame->body.assign(frame->length, 0);
    if (frame->length > 0 &&
        m_socket.RecvExact(frame->body.data(), static_cast<int>(frame->length), kScriptReadTimeoutMs) !=
            kplat::IoStatus::Ok)
        return false;
    m_owner.Record(*frame);
    return true;
}

bool Connection::ReadFramePart(Frame* frame, size_t bodyBytes, size_t step, uint32_t pauseMs)
{
    StepScope scope(*this, "reading a frame in part");
    if (!ReadHeader(frame))
        return false;
    // With length 10, bodyBytes 6 and step 4 this reads 4 bytes, pauses, then reads 2; the other 4
    // announced bytes stay unread in the socket.
    frame->body.assign(std::min<size_t>(frame->length, bodyBytes), 0);
    for (size_t done = 0; done < frame->body.size();) {
        // A step of 0 is taken as 1, and the default SIZE_MAX reads the body in one go.
        const int n = static_cast<int>(std::min<size_t>(std::max<size_t>(step, 1), frame->body.size() - done));
        if (m_socket.RecvExact(frame->body.data() + done, n, kScriptReadTimeoutMs) != kplat::IoStatus::Ok)
            return false;
        done += static_cast<size_t>(n);
        // There is no pause after the last part; Pause reports Aborted once the peer stops the
        // connection.
        if (pauseMs > 0 && done < frame->body.size() && m_socket.Pause(pauseMs) == kplat::IoStatus::Aborted)
            return false;
    }
    m_owner.Record(*frame);
    return true;
}

void Connection::Hold(uint32_t timeoutMs)
{
    StepScope scope(*this, "holding without reading");
    const uint32_t start = kplat::TickCount();
    // Pausing at most 200 ms at a time lets a stop be seen within that time; any result but
    // Timeout ends the hold.
    for (uint32_t spent = 0; spent < timeoutMs && !m_owner.m_stop.load(); spent = kplat::TickCount() - start)
        if (m_socket.Pause(std::min<uint32_t>(timeoutMs - spent, 200)) != kplat::IoStatus::Timeout)
            return;
}

void Connection::Send(const Bytes& bytes)
{
    StepScope step(*this, "sending");
    // SendAll's result is not checked, so a failed send surfaces only at the script's next read or
    // wait.
    if (!bytes.empty())
        m_socket.SendAll(bytes.data(), static_cast<int>(bytes.size()));
}

void Connection::SendHeader(uint32_t magic, uint32_t command, uint32_t length, uint32_t parameter)
{
    // Sends 16 bytes laid out as ReadHeader expects them.
    Send(Concat({U32(magic), U32(command), U32(length), U32(parameter)}));
}

void Connection::SendU32(uint32_t value) { Send(U32(value)); }

bool Connection::WaitClientClose(uint32_t timeoutMs)
{
    StepScope step(*this, "waiting for the client to close");
    uint32_t start = kplat::TickCount();
    for (;;) {
        uint32_t spent = kplat::TickCount() - start;
        if (spent >= timeoutMs || m_owner.m_stop.load())
            return false;
        // Bytes the client still sends are read and thrown away; only a close, a reset, a stop or
        // the timeout ends the wait.
        if (m_socket.WaitReadable(timeoutMs - spent) != kplat::IoStatus::Ok)
            return false;
        char scratch[256];
        int n = 0;
        kplat::IoStatus status = m_socket.Recv(scratch, sizeof scratch, &n);
        if (status == kplat::IoStatus::Closed ||
            (status == kplat::IoStatus::Error && !m_owner.m_stop.load())) { // a reset counts as a close
            ++m_owner.m_clientCloses;
            return true;
        }
        if (status != kplat::IoStatus::Ok)
            return false;
    }
}

// ---- ScriptedPeer -------------------------------------------------------------------

ScriptedPeer::ScriptedPeer(const std::string& address, uint16_t port, Script script, std::string name,
                           int recvBuffer)
    : m_address(address), m_name(std::move(name)), m_script(std::move(script))
{
    // Set on the listener, the buffer holds from the connection's first byte.
    m_listening = m_listener.OpenTcp() && m_listener.SetReuseAddress(true) &&
                  (recvBuffer <= 0 || m_listener.SetRecvBuffer(recvBuffer)) &&
                  m_listener.Bind(address.c_str(), port) && m_listener.Listen(16);
    // Without a listener no acceptor is started; Stop and the destructor still work, with nothing
    // to wait for.
    if (!m_listening) {
        std::fprintf(stderr, "scripted peer: cannot listen on %s:%u\n", address.c_str(), port);
        return;
    }
    // Set before the thread starts, so a Stop that comes at once still waits for the acceptor.
    m_acceptorRunning = true;
    m_acceptor = std::thread([this] {
        AcceptLoop();
        std::lock_guard<std::mutex> lock(m_lock);
        m_acceptorRunning = false;
        m_ended.notify_all();
    });
}

ScriptedPeer::~ScriptedPeer() { Stop(); }

// The 50 ms accept timeout bounds how long the loop takes to see m_stop; a timed-out or aborted
// accept just loops.
void ScriptedPeer::AcceptLoop()
{
    while (!m_stop.load()) {
        kplat::Socket client;
        if (m_listener.Accept(&client, 50) != kplat::IoStatus::Ok)
            continue;
        client.SetRecvTimeout(kScriptReadTimeoutMs);
        client.SetSendTimeout(kScriptSendTimeoutMs);
        // The index is the count before this connection, so the first connection of a peer gets 0.
        auto connection = std::make_shared<Connection>(*this, std::move(client), m_accepted.load());
        // m_lock is held until the script's thread exists and has been counted, so that thread
        // cannot remove itself from m_runningScripts before it is added. m_connections keeps every
        // connection alive for Stop to abort.
        std::lock_guard<std::mutex> lock(m_lock);
        m_connections.push_back(connection);
        m_runningScripts.push_back(connection);
        m_threads.emplace_back([this, connection] {
            // The script runs without m_lock, so its reads can Record frames.
            m_script(*connection);
            std::lock_guard<std::mutex> ended(m_lock);
            // Closed by its owner's thread, never under a call of another.
            connection->Close();
            // Removal and the notification happen under m_lock, so Stop's wait sees the list
            // change.
            m_runningScripts.erase(std::find(m_runningScripts.begin(), m_runningScripts.end(), connection));
            m_ended.notify_all();
        });
        ++m_accepted; // counted once the script runs, so a waiting test sees its connection
    }
}

// Scripts of several connections record at once, hence the lock.
void ScriptedPeer::Record(const Frame& frame)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_frames.push_back(frame);
}

std::vector<Frame> ScriptedPeer::Frames() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
}

void ScriptedPeer::WaitForThreads(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    // The predicate is checked under the lock before and after each wake, so a thread that ended
    // before the call still counts.
    if (m_ended.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), done))
        return;
    // The report names the peer only when it has a name, then the acceptor if it is still running
    // and each running script with its connection index and Step().
    std::string report = "scripted peer " + (m_name.empty() ? std::string() : "\"" + m_name + "\" ") + "at " +
                         m_address + ": still running " + std::to_string(kStopWaitMs) + " ms after the stop:";
    if (m_acceptorRunning)
        report += " the acceptor;";
    for (const auto& c : m_runningScripts)
        report += " the script of connection " + std::to_string(c->Index()) + " at " + c->Step() + ";";
    ADD_FAILURE() << report;
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // The stuck thread still uses this peer: the program cannot go on.
    std::_Exit(1);
}

void ScriptedPeer::Stop()
{
    // Only the first call stops the peer; the destructor after an explicit Stop returns here.
    if (m_stop.exchange(true))
        return;
    m_listener.Abort();
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The acceptor must end first, so no connection can be added after the abort sweep below
        // has passed.
        WaitForThreads(lock, [this] { return !m_acceptorRunning; });
        for (auto& c : m_connections)
            c->Abort();
        WaitForThreads(lock, [this] { return m_runningScripts.empty(); });
        // The joins happen outside m_lock; every thread has already done its last work under the
        // lock, so the joins only wait for the threads to return.
        threads.swap(m_threads);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto& t : threads)
        t.join();
    // Closed last, once no thread can still touch the listener.
    m_listener.Close();
}

// ---- Behaviours ------------------------------------------------------------------------

Bytes U32(uint32_t value)
{
    // Little-endian: 0x11223344 gives 44 33 22 11.
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes FromHex(const std::string& hex)
{
    Bytes out;
    // Reads two digits at a time and drops an odd last digit, so "0a1" gives {0x0a}.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        // Lower case, two digits per byte: {0x0a, 0xff} gives "0aff".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes IdReply(const Bytes& record)
{
    // A 16-byte header with the login magic, command 0x2000 marked as a reply, the record's length
    // and parameter 0, followed by the record itself.
    return Concat({U32(kLoginMagic), U32(0x2000 | kReply), U32(static_cast<uint32_t>(record.size())), U32(0), record});
}

Script LoginCamera(uint32_t status, Bytes idReply)
{
    // Status and the reply bytes are captured by value, so the script stays valid after the
    // caller's arguments are gone.
    return [status, idReply](Connection& c) {
        Frame request;
        if (!c.ReadFrame(&request))
            return;
        // An ID request gets its canned reply, and the script ends at once without waiting for the
        // client to close.
        if (request.command == 0x2000) {
            c.Send(idReply);
            return;
        }
        // The header and the status word go out as two separate sends, that is two steps.
        c.SendHeader(kLoginMagic, request.command | kReply, 4);
        c.SendU32(status);
        c.WaitClientClose(); // the login connection stays open until the client stops
    };
}

void RunAtOnce(size_t n, const std::function<void(size_t)>& row)
{
    std::vector<std::thread> threads;
    // Every row is started before any is joined, so all rows run together; n = 0 does nothing.
    for (size_t i = 0; i < n; ++i)
        threads.emplace_back(row, i);
    for (auto& t : threads)
        t.join();
}

long ElapsedMs(const std::function<void()>& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    // Measured on the steady clock and truncated to whole milliseconds.
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

} // namespace peer
