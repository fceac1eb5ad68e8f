// A scripted camera for byte-exact tests of the connection, login and
// request code: it listens on a loopback address at a camera port and runs a
// script on every connection it accepts. It runs everywhere (also under Wine).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace peer {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kLoginPort = 8060;
constexpr uint16_t kCommandPort = 8062;
constexpr uint32_t kLoginMagic = 0x5158915A;
constexpr uint32_t kCommandMagic = 0x51589158;
constexpr uint32_t kReply = 0xF0000000;

// A fresh loopback address per call (127.0.101.10 .. 127.0.200.249, a block
// per test program), so that peers of different cases never share an address
// and port.
std::string NextAddress();

struct Frame {
    uint32_t magic = 0;
    uint32_t command = 0;
    uint32_t length = 0;
    uint32_t parameter = 0;
    Bytes body;
};

class ScriptedPeer;

// One accepted connection, as a script sees it.
class Connection {
public:
    Connection(ScriptedPeer& owner, kplat::Socket socket, int index);
    int Index() const { return m_index; } // 0 for the first connection of the peer

    // Reads a header and the body it announces (at most 1 MiB); false when
    // the client went away first. Every frame read is kept by the peer.
    bool ReadFrame(Frame* frame);
    // Reads a header and at most bodyBytes of the body it announces (of any
    // length), `step` bytes at a time with a pause of pauseMs after each (a
    // reader slower than the client); the frame keeps, and the peer records,
    // the part read. False when the client went away first.
    bool ReadFramePart(Frame* frame, size_t bodyBytes, size_t step = SIZE_MAX, uint32_t pauseMs = 0);
    // Reads nothing more for timeoutMs, or until the peer is stopped or the
    // connection fails.
    void Hold(uint32_t timeoutMs);
    void Send(const Bytes& bytes);
    void SendHeader(uint32_t magic, uint32_t command, uint32_t length, uint32_t parameter = 0);
    void SendU32(uint32_t value);
    // Waits until the client closes the connection; false when the peer is
    // stopped or timeoutMs passed first.
    bool WaitClientClose(uint32_t timeoutMs = 30000);
    void Close() { m_socket.Close(); }
    void Abort() { m_socket.Abort(); }

    // Where the script is: in or after its step number n (1, 2, ... for each
    // read, send or wait), and that step's kind. For the report of a stuck
    // script.
    std::string Step() const;

private:
    class StepScope;
    bool ReadHeader(Frame* frame);

    ScriptedPeer& m_owner;
    kplat::Socket m_socket;
    int m_index;
    std::atomic<int> m_steps{0};
    std::atomic<const char*> m_step{""};
    std::atomic<bool> m_inStep{false};
};

using Script = std::function<void(Connection&)>;

class ScriptedPeer {
public:
    // name (a table row, say) names the peer in the report of a script that
    // does not end when the peer stops. recvBuffer above 0: the receive
    // buffer of every connection (a peer that takes little ahead of what its
    // script reads).
    ScriptedPeer(const std::string& address, uint16_t port, Script script, std::string name = std::string(),
                 int recvBuffer = 0);
    ~ScriptedPeer(); // Stop()
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    bool Listening() const { return m_listening; }
    const std::string& Address() const { return m_address; }
    int Connections() const { return m_accepted.load(); }
    // Connections whose client closed them (seen by WaitClientClose).
    int ClientCloses() const { return m_clientCloses.load(); }
    std::vector<Frame> Frames() const;
    // Aborts the listener and every connection and joins the scripts. A
    // thread that has not ended kStopWaitMs after the abort is a test
    // failure naming the peer, the connection and its step, and ends the
    // program (the thread still uses the peer, so waiting on is all else).
    void Stop();

    static constexpr uint32_t kStopWaitMs = 20000;

private:
    friend class Connection;
    void AcceptLoop();
    void Record(const Frame& frame);
    // Waits until done() (under m_lock) holds or kStopWaitMs have passed;
    // in the second case reports what is stuck and ends the program.
    void WaitForThreads(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);

    std::string m_address;
    std::string m_name;
    Script m_script;
    kplat::Socket m_listener;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_clientCloses{0};
    mutable std::mutex m_lock;
    std::condition_variable m_ended; // the acceptor or a script ended
    bool m_acceptorRunning = false;
    std::vector<Frame> m_frames;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::shared_ptr<Connection>> m_runningScripts;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// ---- Camera behaviours ----------------------------------------------------------

Bytes U32(uint32_t value);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes FromHex(const std::string& hex);
std::string ToHex(const Bytes& bytes);

// The reply to an ID request carrying record (the enciphered 128 bytes).
Bytes IdReply(const Bytes& record);

// A login port that reads the credential record and answers the status word
// (then keeps the connection, as a camera does, until the client closes it),
// and answers an ID request with the bytes idReply.
Script LoginCamera(uint32_t status, Bytes idReply);

// Runs row(0) .. row(n - 1) each on a thread of its own and waits for all:
// table rows with their own peers cost about as long as the slowest row.
void RunAtOnce(size_t n, const std::function<void(size_t)>& row);

// Milliseconds that f took.
long ElapsedMs(const std::function<void()>& f);

} // namespace peer
