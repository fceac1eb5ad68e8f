// A camera's TCP ports on a loopback address, for the fuzz targets whose
// input travels as a camera's reply through the library's own sockets.
//
// Every port listens on one address of 127.0.0.0/8 chosen from the process
// id, so several fuzzing processes (and jobs of one target) do not meet. For
// each connection a port of the command and login kind (Framing::Header16)
// reads the request (the 16-byte header and the body it announces, bounded)
// before it answers; a request that stops half-way is answered after a short
// wait. A port without framing (Framing::None, RTSP) answers at once, as a
// camera that sends all its replies ahead. Either kind sends the reply set by
// Serve, shuts its sending side and reads until the library has closed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fuzzcam {

class LoopbackCamera {
public:
    enum class Framing { Header16, None };

    explicit LoopbackCamera(std::initializer_list<uint16_t> ports, Framing framing = Framing::Header16)
        : m_framing(framing)
    {
        signal(SIGPIPE, SIG_IGN);
        const unsigned id = static_cast<unsigned>(getpid());
        m_address = "127." + std::to_string(1 + (id >> 16) % 250) + "." + std::to_string((id >> 8) & 0xFF) + "." +
                    std::to_string(1 + (id & 0xFF) % 254);
        for (uint16_t port : ports) {
            int fd = Listen(port);
            m_threads.emplace_back([this, fd] { Run(fd); });
        }
    }

    // The address the library is to connect to.
    const char* Address() const { return m_address.c_str(); }

    // What every following connection receives as the camera's reply.
    void Serve(const uint8_t* data, size_t size)
    {
        auto reply = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
        std::lock_guard<std::mutex> lock(m_lock);
        m_reply = std::move(reply);
    }

    // The number of requests answered so far.
    unsigned Answered() const { return m_answered.load(); }

private:
    int Listen(uint16_t port)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, m_address.c_str(), &a.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
            std::fprintf(stderr, "fuzz camera: cannot listen on %s:%u: %s\n", m_address.c_str(), port,
                         std::strerror(errno));
            std::abort();
        }
        return fd;
    }

    // Reads up to n bytes, giving up after the wait; the bytes read.
    static size_t ReadSome(int fd, uint8_t* buffer, size_t n, int waitMs)
    {
        size_t got = 0;
        while (got < n) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                break;
            ssize_t r = recv(fd, buffer + got, n - got, 0);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        return got;
    }

    void Answer(int fd)
    {
        uint8_t header[16];
        if (m_framing == Framing::Header16 && ReadSome(fd, header, sizeof header, 1000) == sizeof header) {
            uint32_t length;
            std::memcpy(&length, header + 8, 4); // little-endian hosts only
            std::vector<uint8_t> body(length < (1u << 20) ? length : (1u << 20));
            ReadSome(fd, body.data(), body.size(), 200);
        }
        std::shared_ptr<const std::string> reply;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            reply = m_reply;
        }
        if (reply && !reply->empty())
            send(fd, reply->data(), reply->size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        uint8_t rest[4096];
        while (ReadSome(fd, rest, sizeof rest, 2000) == sizeof rest) {
        }
        ++m_answered;
    }

    void Run(int listener)
    {
        for (;;) {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            Answer(fd);
            close(fd);
        }
    }

    const Framing m_framing;
    std::string m_address;
    std::mutex m_lock;
    std::shared_ptr<const std::string> m_reply;
    std::atomic<unsigned> m_answered{0};
    std::vector<std::thread> m_threads; // run for the life of the process
};

} // namespace fuzzcam
