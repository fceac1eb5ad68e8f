// The library's video path against an RTSP server nobody here wrote:
// GStreamer's RTSP server (gst_rtsp_server.py, digest authorisation, mount
// "/h264", control "track1", interleaved TCP). The simulated camera at the
// same address serves the login; its own RTSP ports are moved aside so the
// RTSP port of the open is GStreamer's.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "JxLPRSDK.h"
#include "display/Display.h"
#include "platform/Sync.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"
#include "simcam/camera.h"

extern char** environ;

namespace {

constexpr const char* kAddress = "127.0.76.2";

bool WaitFor(const std::function<bool()>& condition, uint32_t ms)
{
    for (uint32_t start = kplat::TickCount(); !condition(); kplat::SleepMs(10)) {
        if (kplat::TickCount() - start >= ms)
            return false;
    }
    return true;
}

// The server process: started with a pipe on its standard input (closing it
// ends the server) and one on its standard output (its READY line).
class GstServer {
public:
    bool Start(std::string* error)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            *error = "pipe";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string python = KESTREL_GST_PYTHON, script = KESTREL_GST_SERVER;
        std::string address = kAddress;
        char* argv[] = {python.data(), script.data(), const_cast<char*>("--address"), address.data(), nullptr};
        int rc = posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        if (rc != 0) {
            close(out[0]);
            m_pid = -1;
            *error = "cannot start " + python;
            return false;
        }
        FILE* lines = fdopen(out[0], "r");
        char line[128] = {};
        bool ready = lines && std::fgets(line, sizeof line, lines) && std::string(line).rfind("READY ", 0) == 0;
        if (lines)
            std::fclose(lines);
        if (!ready)
            *error = std::string("the server did not start: \"") + line + "\"";
        return ready;
    }
    ~GstServer()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
};

int DecodedPictures(int handle)
{
    int pictures = -1;
    if (auto c = jxlpr::HandleTable::Instance().Find<jxlpr::NET_AVPlayer>(handle))
        c->WithDisplay([&](jxlpr::CDisplay& display) { pictures = display.FrameCounter() - 1; });
    return pictures;
}

long FileSize(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

TEST(GstRtspServer, OpenPlaySnapshotStop)
{
    simcam::SimConfig config;
    config.address = kAddress;
    config.rtsp_main_port = 0; // GStreamer serves the RTSP port here
    config.rtsp_sub_port = 0;
    simcam::Camera camera(config);
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    GstServer server;
    ASSERT_TRUE(server.Start(&error)) << error;

    ASSERT_EQ(JxLPRClient_Setup(), 1);
    const int handle = JxLPRClient_OpenEx(kAddress, LPR_RTSP_PORT_MAIN, "admin", "admin");
    ASSERT_GT(handle, 0);
    auto connection = jxlpr::HandleTable::Instance().Find<jxlpr::NET_AVPlayer>(handle);
    ASSERT_TRUE(connection);
    // The display decodes into a window; no real one has this handle.
    EXPECT_EQ(JxLPRClient_StartRealPlay(handle, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0030u))), 1);
    EXPECT_EQ(connection->m_nStreamState.load(), 0);
    EXPECT_EQ(connection->m_nPayloadType, 96);
    EXPECT_TRUE(WaitFor([&] { return DecodedPictures(handle) >= 25; }, 15000));
    EXPECT_EQ(connection->m_nDecodedWidth, 640);
    EXPECT_EQ(connection->m_nDecodedHeight, 360);

    char path[] = "/tmp/gst_peer_XXXXXX";
    ASSERT_TRUE(mkdtemp(path));
    const std::string jpeg = std::string(path) + "/snap.jpg";
    EXPECT_EQ(JxLPRClient_GetSnapShootToJpeg(handle, jpeg.c_str(), 80), 1);
    EXPECT_TRUE(WaitFor([&] { return FileSize(jpeg) > 0; }, 5000));

    EXPECT_EQ(JxLPRClient_StopvideoStream(handle), 1);
    const int decoded = DecodedPictures(handle);
    kplat::SleepMs(300);
    EXPECT_EQ(DecodedPictures(handle), decoded);
    connection.reset();
    EXPECT_EQ(JxLPRClient_Stop(handle), 1);
    std::remove(jpeg.c_str());
    rmdir(path);
}

} // namespace
