// Base64, the HTTP request and answer parsing, and the alarm poll against
// the simulated camera's web server, alone and as the poll of a connection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/Sync.h"
#include "protocol/AlarmPoll.h"
#include "session/NetAVPlayer.h"
#include "video/AVSource.h"
#include "video/RtspSession.h"
#include "protocol/Base64.h"
#include "protocol/HttpSocket.h"
#include "simcam/camera.h"

using namespace jxlpr;

namespace {

constexpr uint16_t kHttpPort = 8080;

struct Message {
    int code;
    bool hasData;
    int dataValue;
};

class Messages {
public:
    void Add(int code, void* data)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_list.push_back(Message{code, data != nullptr, data ? *static_cast<int*>(data) : -1});
    }
    std::vector<Message> List()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_list;
    }

private:
    std::mutex m_lock;
    std::vector<Message> m_list;
};

simcam::SimConfig WebCamera(const char* address)
{
    simcam::SimConfig config;
    config.address = address;
    config.http_port = kHttpPort;
    config.accounts = {{"admin", "pa:ss", std::nullopt}};
    return config;
}

// Runs the poll until it has done rounds rounds.
std::vector<Message> Poll(simcam::Camera& camera, const std::string& password, int rounds)
{
    Messages messages;
    AlarmPollTarget target{camera.address(), kHttpPort, "admin", password};
    CAlarmPoll poll(target, [&messages](int code, void* data) { messages.Add(code, data); }, nullptr);
    poll.SetInterval(20);
    EXPECT_TRUE(poll.Start());
    testsupport::WaitFor([&] { return poll.Rounds() >= rounds; });
    poll.Stop();
    EXPECT_GE(poll.Rounds(), rounds);
    return messages.List();
}

} // namespace

TEST(Base64, Vectors)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"admin:admin", "YWRtaW46YWRtaW4="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Encode(c.in, std::strlen(c.in)), c.out) << c.in;
    const uint8_t binary[] = {0xFB, 0xFF, 0x00, 0x3E};
    char out[Base64Length(sizeof binary) + 1];
    EXPECT_EQ(Base64Encode(binary, sizeof binary, out), 8u);
    EXPECT_STREQ(out, "+/8APg==");
    // The credential text is cut at 127 characters before it is encoded.
    EXPECT_EQ(AlarmCredentials(std::string(200, 'u'), "p"), Base64Encode(std::string(127, 'u').data(), 127));
}

TEST(HttpRequest, TextAndBounds)
{
    char out[kHttpRequestSize];
    int n = BuildHttpRequest("127.0.0.9", "/vb.htm?getalarmstatus", nullptr, out, sizeof out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)),
              "GET /vb.htm?getalarmstatus HTTP/1.1\r\nHost:127.0.0.9\r\nAccept:*/*\r\n"
              "User-Agent:http client\r\nConnection:Keep-Alive\r\n\r\n");
    n = BuildHttpRequest("h", "/", "YTpi", out, sizeof out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)),
              "GET / HTTP/1.1\r\nHost:h\r\nAccept:*/*\r\nUser-Agent:http client\r\nConnection:Keep-Alive\r\n"
              "Authorization: Basic YTpi\r\n\r\n");
    // A request that does not fit is refused whole, never cut.
    const std::string longPath = "/" + std::string(1100, 'x');
    EXPECT_EQ(BuildHttpRequest("h", longPath.c_str(), nullptr, out, sizeof out), -1);
    CHttpSocket http;
    int length = 7;
    EXPECT_EQ(http.BuildRequest("h", longPath.c_str(), &length, nullptr), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(HttpAnswer, StatusLengthAndAlarmText)
{
    const struct {
        const char* header;
        int status;
        long long length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n", 200, 20},
        {"HTTP/1.0 401 Unauthorized\r\ncontent-length:0\r\n\r\n", 401, 0},
        {"HTTP/1.1 200\r\n\r\n", 200, -1},
        {"HTTP/1.1 2x0 OK\r\n\r\n", -1, -1},
        {"HTTP/1.1 2000 OK\r\n\r\n", -1, -1},
        {"RTSP/1.0 200 OK\r\nContent-Length: 5x\r\n\r\n", -1, -1},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 9\r\n\r\n", 200, -1},
    };
    for (const auto& c : cases) {
        size_t n = std::strlen(c.header);
        EXPECT_EQ(HttpHeaderLength(c.header, n), n) << c.header;
        EXPECT_EQ(HttpStatusCode(c.header, n), c.status) << c.header;
        EXPECT_EQ(HttpContentLength(c.header, n), c.length) << c.header;
    }
    EXPECT_EQ(HttpHeaderLength("HTTP/1.1 200 OK\r\n\r", 18), 0u);

    const struct {
        const char* answer;
        int message;
    } answers[] = {
        {"getalarmstatus= 2\r\n", NET_MSG_ALARM_STATUS_2},
        {"getalarmstatus= 3\r\n", NET_MSG_ALARM_STATUS_3},
        {"getalarmstatus= 3 getalarmstatus= 2", NET_MSG_ALARM_STATUS_2}, // both: only 512
        {"getalarmstatus= 1", 0},
        {"getalarmstatus=2", 0},
    };
    for (const auto& a : answers)
        EXPECT_EQ(AlarmMessageFor(a.answer, std::strlen(a.answer)), a.message) << a.answer;
}

TEST(AlarmPoll, ReportsTheCameraStates)
{
    simcam::Camera camera(WebCamera("127.0.86.2"));
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;

    simcam::HttpBehaviour b;
    b.alarm_status = 2;
    camera.SetHttpBehaviour(b);
    std::vector<Message> got = Poll(camera, "pa:ss", 2);
    ASSERT_GE(got.size(), 2u);
    for (const Message& m : got) {
        EXPECT_EQ(m.code, NET_MSG_ALARM_STATUS_2);
        EXPECT_FALSE(m.hasData);
    }
    std::vector<std::string> requests = camera.HttpRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], "GET /vb.htm?getalarmstatus HTTP/1.1\r\nHost:127.0.86.2\r\nAccept:*/*\r\n"
                           "User-Agent:http client\r\nConnection:Keep-Alive\r\n"
                           "Authorization: Basic " + Base64Encode("admin:pa:ss", 11) + "\r\n\r\n");

    // State 3, its answer trickling in pieces of 4 bytes: the text is found
    // in the whole answer, not in one receive.
    b.alarm_status = 3;
    b.body_piece = 4;
    b.piece_pause_ms = 15;
    camera.SetHttpBehaviour(b);
    got = Poll(camera, "pa:ss", 2);
    ASSERT_GE(got.size(), 2u);
    for (const Message& m : got) {
        EXPECT_EQ(m.code, NET_MSG_ALARM_STATUS_3);
        EXPECT_TRUE(m.hasData);
        EXPECT_EQ(m.dataValue, 0);
    }

    // No state: nothing. A wrong password gets 401: nothing either.
    b = simcam::HttpBehaviour();
    camera.SetHttpBehaviour(b);
    EXPECT_TRUE(Poll(camera, "pa:ss", 2).empty());
    b.alarm_status = 2;
    camera.SetHttpBehaviour(b);
    EXPECT_TRUE(Poll(camera, "wrong", 2).empty());
}

TEST(AlarmPoll, UnreachableOrSilentCameraOnlySkipsRoundsAndStops)
{
    // A web server that reads the request and never answers: every round
    // ends at its receive time-out.
    simcam::SimConfig config = WebCamera("127.0.86.3");
    simcam::Camera silent(config);
    std::string error;
    ASSERT_TRUE(silent.Start(&error)) << error;
    simcam::HttpBehaviour b;
    b.silent = true;
    silent.SetHttpBehaviour(b);
    EXPECT_TRUE(Poll(silent, "pa:ss", 2).empty());

    // Nothing listens: every round fails to connect, and the poll goes on.
    Messages messages;
    CAlarmPoll poll(AlarmPollTarget{"127.0.86.4", kHttpPort, "admin", "pa:ss"},
                    [&messages](int code, void* data) { messages.Add(code, data); }, nullptr);
    poll.SetInterval(10);
    ASSERT_TRUE(poll.Start());
    testsupport::WaitFor([&] { return poll.Rounds() >= 3; });
    poll.Stop();
    EXPECT_GE(poll.Rounds(), 3);
    EXPECT_TRUE(messages.List().empty());
    EXPECT_FALSE(poll.IsRunning());
}

TEST(HttpSocket, HeaderIsReadOnceAndCodeNeedsIt)
{
    simcam::Camera camera(WebCamera("127.0.86.5"));
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    CHttpSocket http;
    EXPECT_EQ(http.GetResponseCode(), -1);
    EXPECT_EQ(http.SendRequest(), 0); // not connected
    ASSERT_EQ(http.Socket(), 1);
    ASSERT_EQ(http.Connect("127.0.86.5", kHttpPort), 1);
    EXPECT_STREQ(http.AddressText(), "127.0.86.5");
    EXPECT_EQ(http.Socket(), 0); // connected already
    int length = 0;
    ASSERT_NE(http.BuildRequest("127.0.86.5", kAlarmStatusPath, &length, nullptr), nullptr);
    ASSERT_EQ(http.SendRequest(), 1);
    EXPECT_EQ(http.GetResponseCode(), 401);
    int headerLength = 0;
    const char* header = http.GetResponseHeader(&headerLength);
    EXPECT_EQ(std::string(header, 12), "HTTP/1.1 401");
    EXPECT_EQ(HttpHeaderLength(header, static_cast<size_t>(headerLength)), static_cast<size_t>(headerLength));
    EXPECT_EQ(http.CloseSocket(), 1);
    EXPECT_FALSE(http.IsConnected());
    EXPECT_EQ(http.CloseSocket(), 0);
}

namespace {

// The messages of a connection as its caller's message callback gets them.
void JXLPR_CALL OnConnectionMessage(LPR_HANDLE, int message, void* data, int, void* user)
{
    static_cast<Messages*>(user)->Add(message, data);
}

// A connection as the open exports leave it, with its RTSP session playing
// over the given transport.
struct PlayingConnection {
    NET_AVPlayer connection;
    Messages messages;
    std::unique_ptr<CRtspSession> session;

    PlayingConnection(const char* address, uint8_t transport) : connection(address, simcam::kRtspMainPort)
    {
        std::strcpy(connection.m_szUser, "admin");
        std::strcpy(connection.m_szPassword, "pa:ss");
        connection.m_nTransport = transport;
        connection.m_pfnMsg = &OnConnectionMessage;
        connection.m_pUser = &messages;
        session = std::make_unique<CRtspSession>(RtspTargetOf(connection));
        EXPECT_EQ(session->Create(), 0);
        EXPECT_EQ(session->Start(), 1);
    }
    ~PlayingConnection() { session->Close(); }
};

// The RTSP requests after PLAY that carry the session: keep-alives.
int KeepAlives(simcam::Camera& camera)
{
    int n = 0;
    bool played = false;
    for (const simcam::Request& r : camera.Requests(simcam::Channel::kRtsp)) {
        const std::string text(r.body.begin(), r.body.end());
        if (played && text.rfind("OPTIONS ", 0) == 0 && text.find("\r\nSession: ") != std::string::npos)
            ++n;
        played = played || text.rfind("PLAY ", 0) == 0;
    }
    return n;
}

} // namespace

TEST(AlarmPoll, ForConnectionReportsThroughTheConnectionAndKeepsOnlyAUdpStreamAlive)
{
    // Two cameras in alarm state 3, one streaming to its connection over
    // UDP, the other interleaved on TCP; a poll for each connection.
    simcam::Camera udpCamera(WebCamera("127.0.86.6"));
    simcam::Camera tcpCamera(WebCamera("127.0.86.7"));
    std::string error;
    ASSERT_TRUE(udpCamera.Start(&error)) << error;
    ASSERT_TRUE(tcpCamera.Start(&error)) << error;
    simcam::HttpBehaviour b;
    b.alarm_status = 3;
    udpCamera.SetHttpBehaviour(b);
    tcpCamera.SetHttpBehaviour(b);
    PlayingConnection udp("127.0.86.6", kTransportUdp);
    PlayingConnection tcp("127.0.86.7", kTransportTcp);

    std::unique_ptr<CAlarmPoll> udpPoll = CAlarmPoll::ForConnection(&udp.connection, udp.session.get(), kHttpPort);
    std::unique_ptr<CAlarmPoll> tcpPoll = CAlarmPoll::ForConnection(&tcp.connection, tcp.session.get(), kHttpPort);
    ASSERT_TRUE(udpPoll && tcpPoll);
    udpPoll->SetInterval(50);
    tcpPoll->SetInterval(50);
    ASSERT_TRUE(udpPoll->Start());
    ASSERT_TRUE(tcpPoll->Start());

    // The keep-alive goes out about every 5 s, and only on the UDP stream's
    // session (the interleaved stream keeps its connection busy itself).
    testsupport::WaitFor([&] { return KeepAlives(udpCamera) >= 1; });
    EXPECT_EQ(KeepAlives(udpCamera), 1);
    EXPECT_EQ(KeepAlives(tcpCamera), 0);

    // The state reaches each connection's caller as message 515 with a
    // pointer to 0, asked for with the connection's address and account.
    for (PlayingConnection* c : {&udp, &tcp}) {
        std::vector<Message> got = c->messages.List();
        ASSERT_FALSE(got.empty());
        for (const Message& m : got) {
            EXPECT_EQ(m.code, NET_MSG_ALARM_STATUS_3);
            EXPECT_TRUE(m.hasData);
            EXPECT_EQ(m.dataValue, 0);
        }
    }
    const std::vector<std::string> requests = udpCamera.HttpRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().find("\r\nHost:127.0.86.6\r\n"), std::string::npos);
    EXPECT_NE(requests.back().find("\r\nAuthorization: Basic " + Base64Encode("admin:pa:ss", 11) + "\r\n"),
              std::string::npos);

    // Stopped (here by its owner letting it go), the poll asks and reports
    // nothing more, while the stream's session stays usable.
    udpPoll.reset();
    tcpPoll->Stop();
    EXPECT_FALSE(tcpPoll->IsRunning());
    const size_t udpMessages = udp.messages.List().size();
    const size_t tcpMessages = tcp.messages.List().size();
    const size_t asked = udpCamera.HttpRequests().size();
    kplat::SleepMs(300);
    EXPECT_EQ(udp.messages.List().size(), udpMessages);
    EXPECT_EQ(tcp.messages.List().size(), tcpMessages);
    EXPECT_EQ(udpCamera.HttpRequests().size(), asked);
    udp.session->KeepAlive();
    EXPECT_EQ(KeepAlives(udpCamera), 2);
}

TEST(AlarmPoll, KeepAliveOfAnotherThreadLeavesTheSessionsOwnExchangesAlone)
{
    // The poll's keep-alive while the source starts the session again and
    // again: every start still reads its own replies and every TEARDOWN its
    // answer (a keep-alive that read them made starts and TEARDOWNs fail).
    simcam::Camera camera(WebCamera("127.0.86.8"));
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    NET_AVPlayer connection("127.0.86.8", simcam::kRtspMainPort);
    std::strcpy(connection.m_szUser, "admin");
    std::strcpy(connection.m_szPassword, "pa:ss");
    connection.m_nTransport = kTransportUdp;
    CRtspSession session(RtspTargetOf(connection));

    std::atomic<bool> done{false};
    std::atomic<int> keepAlives{0};
    // The keep-alives follow each other closely, yet leave the processor to
    // the session and the camera between them (on two busy cores a thread
    // spinning here made a start miss the session's 5 s wait now and then).
    std::thread poll([&] {
        while (!done.load()) {
            session.KeepAlive();
            ++keepAlives;
            kplat::SleepMs(1);
        }
    });
    int started = 0, tornDown = 0;
    std::string failedRounds;
    for (int round = 0; round < 15; ++round) {
        ASSERT_EQ(session.Create(), 0);
        const int start = session.Start();
        started += start == 1 ? 1 : 0;
        if (start != 1)
            failedRounds += " " + std::to_string(round) + " (" + std::to_string(start) + ")";
        tornDown += session.TearDown();
        session.Close();
    }
    done = true;
    poll.join();
    EXPECT_EQ(started, 15) << "rounds whose start failed (its result):" << failedRounds;
    EXPECT_EQ(tornDown, 15);
    EXPECT_GT(keepAlives.load(), 0);
}
