/*
 * Drives a simulated camera that runs inside a separate simcam program, over a line-based text
 * control socket, and is built only for Windows. Call sends one request line and reads one answer
 * line that starts with OK or ERR; for a list answer it then reads the number of further lines the
 * answer announces. Command puts the camera's address in front of a request, and almost every
 * setter and getter here is one Command or a few. Control connections are reused through an idle
 * pool guarded by a mutex. Start adds the camera once and then applies whatever in its SimConfig
 * differs from the defaults; Reset sends RESET and applies those settings again.
 */
#include "CameraUnderTest.h"

#ifdef _WIN32

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "platform/Socket.h"

namespace camtest {

namespace {

using simcam::Bytes;

// Limit on opening a new control connection; an answer's limit is separate, below.
constexpr uint32_t kConnectTimeoutMs = 5000;
// Time the program gets for an answer beyond what a WAIT command itself may take.
constexpr uint32_t kAnswerTimeoutMs = 30000;

// Evaluated during static initialisation, so the socket layer's startup has run before any test
// opens a control link.
const bool kSocketsUp = kplat::SocketsStartup();

// Holds either an ip and port or a non-empty problem; every user checks problem first.
struct ControlAddress {
    std::string ip;
    uint16_t port = 0;
    std::string problem; // why there is none
};

ControlAddress ParseAddress(const std::string& text, const std::string& source)
{
    ControlAddress a;
    size_t colon = text.rfind(':');
    char* end = nullptr;
    unsigned long port = colon == std::string::npos ? 0 : std::strtoul(text.c_str() + colon + 1, &end, 10);
    uint32_t ip = 0;
    if (colon == std::string::npos || port == 0 || port > 65535 || !end || (*end && *end != '\r' && *end != '\n') ||
        !kplat::ParseIPv4(text.substr(0, colon).c_str(), &ip)) {
        a.problem = source + " holds no <ip>:<port>: \"" + text + "\"";
        return a;
    }
    a.ip = text.substr(0, colon);
    a.port = static_cast<uint16_t>(port);
    return a;
}

// Worked out once per process through a function-local static, so later changes to the environment
// are not seen. KESTREL_SIMCAM_CONTROL takes precedence over the file.
const ControlAddress& TheControlAddress()
{
    static const ControlAddress address = [] {
        if (const char* direct = std::getenv("KESTREL_SIMCAM_CONTROL"))
            return ParseAddress(direct, "KESTREL_SIMCAM_CONTROL");
        const char* file = std::getenv("KESTREL_SIMCAM_CONTROL_FILE");
        if (!file) {
            ControlAddress none;
            none.problem = "neither KESTREL_SIMCAM_CONTROL nor KESTREL_SIMCAM_CONTROL_FILE is set: run the test "
                           "through ctest (fixture simcam) or start simcam and set KESTREL_SIMCAM_CONTROL";
            return none;
        }
        std::string text;
        if (FILE* f = std::fopen(file, "rb")) {
            char buffer[128];
            // Only the first 127 bytes of the file are read, so the address must fit in them.
            size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
            std::fclose(f);
            text.assign(buffer, n);
        } else {
            ControlAddress none;
            none.problem = std::string("cannot read the simcam control file ") + file;
            return none;
        }
        // Strips every trailing line end so that the text quoted in a problem message is the bare
        // address.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return ParseAddress(text, file);
    }();
    return address;
}

// An empty byte string goes out as "-", because an empty word would disappear when the receiver
// splits the line on whitespace; ParseHex turns "-" back into empty bytes.
std::string HexOrDash(const Bytes& bytes) { return bytes.empty() ? "-" : simcam::ToHex(bytes); }

// Hex of the control answers; "-" is empty.
bool ParseHex(const std::string& word, Bytes* out)
{
    // Cleared first so that "-" yields empty bytes, not what out held before.
    out->clear();
    return word == "-" || simcam::FromHex(word, out);
}

// A text argument in the "x:<hex>" form, which carries any bytes.
std::string TextArg(const std::string& text) { return "x:" + simcam::ToHex(Bytes(text.begin(), text.end())); }

// Words separated by whitespace; runs of spaces collapse and leading or trailing spaces are
// ignored.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal, so "0x10" gives 16. The whole word must be
// consumed, so "12a" is rejected.
bool ParseNumber(const std::string& word, unsigned long long* value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoull(word.c_str(), &end, 0);
    return *end == '\0';
}

// Lower-case hex with a 0x prefix, for example 6699 gives "0x1a2b"; the 16-byte buffer fits the
// longest form, "0xffffffff".
std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

// One control connection with what it has read past the last answer.
struct RemoteCamera::Link {
    // One TCP connection to the control port, used by one Call at a time.
    kplat::Socket socket;
    // Bytes received beyond the last complete line; a single Recv can deliver several lines of a
    // list answer.
    std::string pending;

    // A line without its "\n"; false when the connection failed or no line
    // came within timeoutMs.
    bool ReadLine(std::string* line, uint32_t timeoutMs)
    {
        // A single deadline covers the whole line, so several partial reads share one time budget.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t eol;
        while ((eol = pending.find('\n')) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Fails once the budget is used up or the socket does not become readable in the time
            // left.
            if (left.count() <= 0 || socket.WaitReadable(static_cast<uint32_t>(left.count())) != kplat::IoStatus::Ok)
                return false;
            char buffer[65536];
            int got = 0;
            // A zero-byte receive means the peer closed the connection, which is treated as a
            // failure.
            if (socket.Recv(buffer, sizeof buffer, &got) != kplat::IoStatus::Ok || got <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(got));
        }
        *line = pending.substr(0, eol);
        // Removes the line and its newline, keeping the rest for the next ReadLine.
        pending.erase(0, eol + 1);
        return true;
    }
};

RemoteCamera::RemoteCamera(simcam::SimConfig config) : m_config(std::move(config)) {}

RemoteCamera::~RemoteCamera()
{
    // Sends REMOVE only if Start has ever added this camera to the program.
    if (m_added.load())
        Call("REMOVE " + m_config.address);
}

// Returns the first answer line. On a local failure it returns "ERR <reason>", and the reason goes
// to *failure when that is given, or else becomes a gtest failure.
std::string RemoteCamera::Call(const std::string& line, std::vector<std::string>* lines, std::string* failure) const
{
    auto fail = [&](const std::string& reason) {
        if (failure)
            *failure = reason;
        else
            ADD_FAILURE() << "simcam control \"" << line.substr(0, 200) << "\": " << reason;
        return std::string("ERR ") + reason;
    };
    const ControlAddress& control = TheControlAddress();
    if (!control.problem.empty())
        return fail(control.problem);

    // Takes an idle link while holding the lock, then releases it before any network I/O, so
    // concurrent calls each work on their own link.
    std::unique_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(m_linksLock);
        if (!m_idleLinks.empty()) {
            link = std::move(m_idleLinks.back());
            m_idleLinks.pop_back();
        }
    }
    // A new link is opened only when the pool is empty; if it cannot connect it is dropped.
    if (!link) {
        link = std::make_unique<Link>();
        if (!link->socket.OpenTcp() || !link->socket.Connect(control.ip.c_str(), control.port, kConnectTimeoutMs))
            return fail("cannot connect to " + control.ip + ":" + std::to_string(control.port) + " (error " +
                        std::to_string(link->socket.LastError()) + ")");
    }

    // A WAIT command may take its own time-out before it answers.
    uint32_t timeoutMs = kAnswerTimeoutMs;
    std::vector<std::string> words = Split(line);
    unsigned long long waitMs = 0;
    // A WAIT line reads "<address> WAIT <what> <count> <ms>", so words[4] holds its own wait. For
    // example, 2000 there makes the answer limit 32000 ms.
    if (words.size() >= 5 && words[1] == "WAIT" && ParseNumber(words[4], &waitMs))
        timeoutMs += static_cast<uint32_t>(waitMs);

    const std::string request = line + "\n";
    std::string first;
    // On a send or read failure the link is destroyed, not pooled, so a connection with a
    // half-read answer is never reused.
    if (!link->socket.SendAll(request.data(), static_cast<int>(request.size())) || !link->ReadLine(&first, timeoutMs))
        return fail("the control connection failed");
    if (lines)
        lines->clear();
    // An ERR answer is reported but still returned. The answer was read completely, so the link
    // still goes back to the pool.
    if (first.compare(0, 3, "ERR") == 0) {
        fail(first.size() > 4 ? first.substr(4) : first);
    } else if (lines && first.size() > 3) {
        unsigned long long n = 0;
        if (!ParseNumber(first.substr(3), &n))
            return fail("not a list answer: " + first);
        for (unsigned long long i = 0; i < n; ++i) {
            std::string more;
            // Each line of the list gets the full answer limit of its own.
            if (!link->ReadLine(&more, kAnswerTimeoutMs))
                return fail("the control connection failed in a list");
            lines->push_back(std::move(more));
        }
    }
    // The link is pooled only after its whole answer has been read, so the next user starts at a
    // line boundary.
    std::lock_guard<std::mutex> lock(m_linksLock);
    m_idleLinks.push_back(std::move(link));
    return first;
}

// Returns the text after "OK ", for example "5" from "OK 5". A bare "OK", an ERR answer or a
// failure all give an empty string.
std::string RemoteCamera::Command(const std::string& command, std::vector<std::string>* lines) const
{
    std::string answer = Call(m_config.address + " " + command, lines);
    return answer.compare(0, 3, "OK ") == 0 ? answer.substr(3) : std::string();
}

// A time-out is an expected result and returns false with no failure; any other problem is also
// recorded as a test failure.
bool RemoteCamera::Wait(const std::string& what, long long count, int timeout_ms) const
{
    std::string failure;
    std::string answer =
        Call(m_config.address + " WAIT " + what + " " + std::to_string(count) + " " + std::to_string(timeout_ms),
             nullptr, &failure);
    if (answer == "OK")
        return true;
    // The failure text is the ERR answer without its "ERR " prefix, so a program time-out arrives
    // as "timeout".
    if (failure != "timeout")
        ADD_FAILURE() << "simcam control WAIT " << what << ": " << failure;
    return false;
}

// Refuses any configuration that the control protocol cannot express, because the program would
// otherwise serve a different camera than the one the test described.
bool RemoteCamera::Start(std::string* error)
{
    auto refuse = [&](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Starting a camera that is already running succeeds without sending anything.
    if (m_running.load())
        return true;
    const simcam::SimConfig defaults;
    if (m_config.login_port != defaults.login_port || m_config.command_port != defaults.command_port ||
        m_config.push_port != defaults.push_port)
        return refuse("the simcam program serves the standard ports only");
    if (m_config.login_key != defaults.login_key || m_config.id_key != defaults.id_key ||
        m_config.user_key != defaults.user_key)
        return refuse("the control socket cannot set the keys");
    if (m_config.first_whitelist_index != defaults.first_whitelist_index)
        return refuse("the control socket cannot set the first whitelist index");

    std::string failure;
    // The first start adds the camera to the program; each later start after Stop sends START.
    const std::string line = m_added.load() ? m_config.address + " START" : "ADD " + m_config.address;
    if (Call(line, nullptr, &failure) != "OK")
        return refuse(failure);
    // exchange makes ApplyConfig run only on the first successful add.
    if (!m_added.exchange(true))
        ApplyConfig();
    m_running = true;
    return true;
}

void RemoteCamera::Stop()
{
    // STOP is sent only if the camera was running, so a repeated Stop sends nothing.
    if (m_running.exchange(false))
        Command("STOP");
}

// The program adds a camera with its own defaults (those of SimConfig) and
// its RESET goes back to them: what this camera's configuration sets
// differently is set on top.
void RemoteCamera::ApplyConfig()
{
    // Accounts are compared element by element and in order; any difference replaces the whole
    // list.
    const simcam::SimConfig defaults;
    bool sameAccounts = m_config.accounts.size() == defaults.accounts.size();
    for (size_t i = 0; sameAccounts && i < m_config.accounts.size(); ++i) {
        const simcam::Account& a = m_config.accounts[i];
        const simcam::Account& d = defaults.accounts[i];
        sameAccounts = a.user == d.user && a.password == d.password && a.code == d.code;
    }
    if (!sameAccounts)
        SetAccounts(m_config.accounts);
    if (m_config.id_text != defaults.id_text)
        SetIdText(m_config.id_text);
    if (m_config.max_login_sessions != defaults.max_login_sessions)
        SetMaxLoginSessions(m_config.max_login_sessions);
    const simcam::DeviceInfo& d = m_config.device;
    const simcam::DeviceInfo& dd = defaults.device;
    // If any of the seven fields differs, all of them are sent.
    if (d.model != dd.model || d.mac != dd.mac || d.edition != dd.edition || d.serial != dd.serial ||
        d.hardware != dd.hardware || d.software != dd.software || d.algorithm != dd.algorithm)
        SetDeviceInfo(d);
}

void RemoteCamera::Reset()
{
    Command("RESET");
    ApplyConfig();
}

void RemoteCamera::SetRecord(uint32_t command, Bytes bytes, uint32_t sub)
{
    // The record key is "<hex command>/<sub>"; for example, command 0x20 with sub 1 sends "RECORD
    // 0x20/1 <hex>".
    Command("RECORD " + Hex32(command) + "/" + std::to_string(sub) + " " + HexOrDash(bytes));
}

void RemoteCamera::AddCardFile(const std::string& path, Bytes bytes)
{
    Command("CARDFILE " + TextArg(path) + " " + HexOrDash(bytes));
}

void RemoteCamera::RemoveCardFile(const std::string& path) { Command("CARDGONE " + TextArg(path)); }

void RemoteCamera::SetPickupPhoto(Bytes photo) { Command("PICKUP " + HexOrDash(photo)); }

Bytes RemoteCamera::GetRecord(uint32_t command, uint32_t sub) const
{
    Bytes record;
    // An empty record comes back as "-", which ParseHex turns into no bytes.
    const std::string hex = Command("READ " + Hex32(command) + "/" + std::to_string(sub));
    EXPECT_TRUE(ParseHex(hex, &record)) << "simcam READ answered " << hex;
    return record;
}

void RemoteCamera::SetDeviceInfo(const simcam::DeviceInfo& info)
{
    // Sends one DEVINFO line per field; edition goes as a decimal number, and the text fields as
    // x:<hex>.
    const std::pair<const char*, std::string> fields[] = {
        {"model", info.model},
        {"mac", info.mac},
        {"edition", std::to_string(static_cast<uint32_t>(info.edition))},
        {"serial", info.serial},
        {"hardware", info.hardware},
        {"software", info.software},
        {"algorithm", info.algorithm},
    };
    for (const auto& [field, value] : fields)
        Command(std::string("DEVINFO ") + field + " " + TextArg(value));
}

void RemoteCamera::SetAccounts(std::vector<simcam::Account> accounts)
{
    // Clearing first makes the list replace the accounts rather than add to them, so an empty list
    // leaves no accounts.
    Command("USERS CLEAR");
    for (simcam::Account& account : accounts)
        AddAccount(std::move(account));
}

void RemoteCamera::AddAccount(simcam::Account account)
{
    std::string line = "USER " + TextArg(account.user) + " " + TextArg(account.password);
    // The code is optional and appended as a third word only when it is set.
    if (account.code)
        line += " " + TextArg(*account.code);
    Command(line);
}

void RemoteCamera::SetMaxLoginSessions(int max) { Command("MAXSESSIONS " + std::to_string(max)); }

void RemoteCamera::SetIdText(std::string text) { Command("IDTEXT " + TextArg(text)); }

// atoi of the answer text, so an answer that is not OK gives 0.
int RemoteCamera::OpenLoginSessions() const { return std::atoi(Command("SESSIONS").c_str()); }

bool RemoteCamera::WaitForLoginSessions(int count, int timeout_ms) const
{
    return Wait("SESSIONS", count, timeout_ms);
}

std::vector<simcam::LoginAttempt> RemoteCamera::LoginAttempts() const
{
    std::vector<std::string> lines;
    Command("LOGINS", &lines);
    std::vector<simcam::LoginAttempt> attempts;
    for (const std::string& line : lines) {
        // <status or -> <well-formed 0/1> <user hex> <password hex> <third field hex>
        std::vector<std::string> w = Split(line);
        simcam::LoginAttempt a;
        Bytes user, password, third;
        unsigned long long status = 0;
        if (w.size() != 5 || !ParseHex(w[2], &user) || !ParseHex(w[3], &password) || !ParseHex(w[4], &third) ||
            (w[0] != "-" && !ParseNumber(w[0], &status))) {
            ADD_FAILURE() << "simcam LOGINS line: " << line;
            continue;
        }
        // A "-" status leaves a.status unset.
        if (w[0] != "-")
            a.status = static_cast<uint32_t>(status);
        // Any value other than "1" counts as not well formed.
        a.well_formed = w[1] == "1";
        a.user.assign(user.begin(), user.end());
        a.password.assign(password.begin(), password.end());
        a.third.assign(third.begin(), third.end());
        attempts.push_back(std::move(a));
    }
    return attempts;
}

void RemoteCamera::SetFault(simcam::Channel channel, uint32_t command, simcam::Fault fault)
{
    // Builds "FAULT <channel> <hex command> <kind> [value] delay=<ms> count=<n> [close]".
    std::string line = std::string("FAULT ") + simcam::ChannelName(channel) + " " + Hex32(command) + " " +
                       simcam::FaultKindName(fault.kind);
    if (fault.value)
        line += " " + std::to_string(*fault.value);
    line += " delay=" + std::to_string(fault.delay_ms) + " count=" + std::to_string(fault.count);
    if (fault.close_after)
        line += " close";
    Command(line);
}

void RemoteCamera::ClearFault(simcam::Channel channel, uint32_t command)
{
    Command(std::string("FAULT CLEAR ") + simcam::ChannelName(channel) + " " + Hex32(command));
}

void RemoteCamera::ClearFaults() { Command("FAULT CLEAR"); }

void RemoteCamera::SetReplyDelay(int ms) { Command("DELAY " + std::to_string(ms)); }

int64_t RemoteCamera::AddWhitelistEntry(const Bytes& entry)
{
    // Returns the number from the answer, or 0 when the answer is not OK.
    return std::strtoll(Command("WHITELIST ADD " + HexOrDash(entry)).c_str(), nullptr, 10);
}

std::vector<Bytes> RemoteCamera::WhitelistEntries() const
{
    std::vector<std::string> lines;
    Command("WHITELIST", &lines);
    std::vector<Bytes> entries;
    for (const std::string& line : lines) {
        Bytes entry;
        // A line that does not parse is still pushed, as an empty entry, so the result has as many
        // entries as the program listed.
        EXPECT_TRUE(ParseHex(line, &entry)) << "simcam WHITELIST line: " << line;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void RemoteCamera::ClearWhitelist() { Command("WHITELIST CLEAR"); }

void RemoteCamera::AddLogRecord(simcam::LogRecord record)
{
    // CAMLOG ADD <type> <port> <date> <time> <text...>
    const std::vector<std::string> when = Split(record.time);
    // The text takes the rest of the line, so it must not contain a line break or begin with a
    // space, which splitting would lose.
    const bool plainText = record.text.find_first_of("\r\n") == std::string::npos &&
                           (record.text.empty() || record.text[0] != ' ');
    // The time must be exactly two words joined by a single space, taken as the date and time
    // arguments.
    if (when.size() != 2 || when[0] + " " + when[1] != record.time || !plainText) {
        ADD_FAILURE() << "the control socket cannot carry the log record \"" << record.time << "\" \"" << record.text
                      << "\"";
        return;
    }
    Command("CAMLOG ADD " + std::to_string(static_cast<uint32_t>(record.type)) + " " +
            std::to_string(static_cast<uint32_t>(record.port)) + " " + record.time + " " + record.text);
}

void RemoteCamera::ClearLog() { Command("CAMLOG CLEAR"); }

std::vector<simcam::Request> RemoteCamera::Requests() const { return ReadRequests("REQUESTS"); }

std::vector<simcam::Request> RemoteCamera::Requests(simcam::Channel channel) const
{
    return ReadRequests(std::string("REQUESTS ") + simcam::ChannelName(channel));
}

// Lines that do not parse are reported and skipped, so the result may be shorter than the list.
std::vector<simcam::Request> RemoteCamera::ReadRequests(const std::string& command) const
{
    std::vector<std::string> lines;
    Command(command, &lines);
    std::vector<simcam::Request> requests;
    for (const std::string& line : lines) {
        // <seq> <channel> <magic> <cmd> <length> <parameter> <body hex> <plain hex>
        std::vector<std::string> w = Split(line);
        unsigned long long seq = 0, magic = 0, command = 0, length = 0, parameter = 0;
        // The channel is parsed only when there are exactly 8 words, so a short line fails before
        // any word is indexed.
        std::optional<simcam::Channel> from = w.size() == 8 ? simcam::ParseChannel(w[1]) : std::nullopt;
        simcam::Request r;
        if (!from || !ParseNumber(w[0], &seq) || !ParseNumber(w[2], &magic) || !ParseNumber(w[3], &command) ||
            !ParseNumber(w[4], &length) || !ParseNumber(w[5], &parameter) || !ParseHex(w[6], &r.body) ||
            !ParseHex(w[7], &r.plain)) {
            ADD_FAILURE() << "simcam REQUESTS line: " << line.substr(0, 200);
            continue;
        }
        r.seq = seq;
        r.channel = *from;
        r.magic = static_cast<uint32_t>(magic);
        r.command = static_cast<uint32_t>(command);
        r.length = static_cast<uint32_t>(length);
        r.parameter = static_cast<uint32_t>(parameter);
        requests.push_back(std::move(r));
    }
    return requests;
}

void RemoteCamera::ClearRequests() { Command("REQUESTS CLEAR"); }

bool RemoteCamera::WaitForRequests(size_t count, int timeout_ms) const
{
    return Wait("REQUESTS", static_cast<long long>(count), timeout_ms);
}

void RemoteCamera::SetRtspBehaviour(const simcam::RtspBehaviour& behaviour)
{
    // Both tables are indexed by the enum's integer value, so their order has to follow the
    // declaration order of the enums.
    static const char* const kAuth[] = {"digest", "none", "basic"};
    static const char* const kAccept[] = {"accept", "refuse", "silent"};
    // Every setting is sent on every call, each as its own command.
    Command(std::string("RTSP AUTH ") + kAuth[static_cast<int>(behaviour.auth)]);
    Command(std::string("RTSP ACCEPT ") + kAccept[static_cast<int>(behaviour.accept)]);
    Command(std::string("RTSP SPLIT ") + (behaviour.split_replies ? "1" : "0"));
    Command(std::string("RTSP PLAYDATA ") + (behaviour.media_with_play ? "1" : "0"));
    Command("RTSP ANNOUNCEFPS " + std::to_string(behaviour.announced_frame_rate));
    Command("RTSP HOLDAFTER " + std::to_string(behaviour.hold_after_units));
    Command("RTSP LASTPACKET " + std::to_string(behaviour.last_packet_bytes));
    Command(std::string("RTSP MARKERPACKET ") + simcam::RtspMarkerPacketName(behaviour.marker_packet));
}

bool RemoteCamera::SetRtspClip(const std::string& path, std::string* error)
{
    std::string failure;
    // Calls directly with a failure pointer, so a clip path the program rejects comes back in
    // *error rather than as a test failure.
    if (Call(m_config.address + " RTSP CLIP " + TextArg(path), nullptr, &failure) == "OK")
        return true;
    if (error)
        *error = failure;
    return false;
}

// RTSPSESSIONS answers "<playing> <units sent> <RTCP packets received>".
static uint64_t RtspCounter(const std::string& answer, size_t index)
{
    std::vector<std::string> w = Split(answer);
    if (w.size() != 3) {
        ADD_FAILURE() << "simcam RTSPSESSIONS answer: " << answer;
        return 0;
    }
    return std::strtoull(w[index].c_str(), nullptr, 10);
}

int RemoteCamera::RtspSessions() const { return static_cast<int>(RtspCounter(Command("RTSPSESSIONS"), 0)); }

bool RemoteCamera::WaitForRtspSessions(int count, int timeout_ms) const
{
    return Wait("RTSPSESSIONS", count, timeout_ms);
}

uint64_t RemoteCamera::RtspUnitsSent() const { return RtspCounter(Command("RTSPSESSIONS"), 1); }

int RemoteCamera::RtcpPacketsReceived() const { return static_cast<int>(RtspCounter(Command("RTSPSESSIONS"), 2)); }

int RemoteCamera::InjectRtsp(simcam::RtspInjection kind)
{
    // Returns the number from the answer, or 0 when the answer is not OK.
    return std::atoi(Command(std::string("RTSP INJECT ") + simcam::RtspInjectionName(kind)).c_str());
}

void RemoteCamera::DropRtspSessions() { Command("RTSP DROP"); }

bool RemoteCamera::WaitForPushSessions(int count, int timeout_ms) const
{
    return Wait("PUSHSESSIONS", count, timeout_ms);
}

int RemoteCamera::Push(uint32_t id, const Bytes& body)
{
    // The id goes as hex; the return value is the number from the answer, or 0 when it is not OK.
    return std::atoi(Command("PUSH " + Hex32(id) + " " + HexOrDash(body)).c_str());
}

} // namespace camtest

#endif // _WIN32
