// What the namespace test programs share: running work inside a namespace
// that the program's script created, shell steps, elapsed time and the
// "--name=value" options the script passes.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "../lib/EventDeadline.h"

namespace netnstest {

using Clock = std::chrono::steady_clock;

using testsupport::kEventDeadlineMs;

inline long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Runs a shell command; a failure is reported on stderr with its status.
inline bool Shell(const std::string& command)
{
    int rc = std::system(command.c_str());
    if (rc != 0)
        std::fprintf(stderr, "command failed (%d): %s\n", rc, command.c_str());
    return rc == 0;
}

// Switches the kernel's own echo replies of namespace ns off or on.
inline bool SetEchoIgnored(const std::string& ns, bool ignored)
{
    return Shell("ip netns exec " + ns + " sysctl -qw net.ipv4.icmp_echo_ignore_all=" + (ignored ? "1" : "0"));
}

// Runs work on a thread moved into the namespace ns: sockets it opens (and
// threads it starts) belong there. The rest of the program stays where it
// is. False when the namespace cannot be entered (work did not run).
inline bool InNamespace(const std::string& ns, const std::function<void()>& work)
{
    bool moved = false;
    std::thread([&] {
        int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        moved = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            close(fd);
        if (moved)
            work();
    }).join();
    return moved;
}

// The "--name=value" arguments by name; other arguments are left out.
inline std::map<std::string, std::string> NamedOptions(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos)
            options[a.substr(2, eq - 2)] = a.substr(eq + 1);
    }
    return options;
}

// Sets each field to its option's value; false when any of them is missing
// or empty.
inline bool TakeOptions(const std::map<std::string, std::string>& options,
                        std::initializer_list<std::pair<const char*, std::string*>> fields)
{
    bool all = true;
    for (const auto& [name, field] : fields) {
        auto it = options.find(name);
        *field = it == options.end() ? std::string() : it->second;
        all = all && !field->empty();
    }
    return all;
}

} // namespace netnstest
