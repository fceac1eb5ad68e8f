// The maintenance functions against the simulated camera: the upgrade and
// the file transfer with their two steps, progress callback and every way
// a step can fail (refusal, silence, a closed connection, a missing status
// word); file checks before anything is sent; the configuration export and
// import as binary files with a byte-identical round trip; the picture
// exports, folder downloads of any size written as they arrive, each piece
// bounded but not the whole. Natively only: the camera's upgrade and
// transfer state is read in-process.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CameraConnectionTest.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "JxLPRSDK.h"
#include "protocol/ConfigLogic.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

namespace {

using camtest::CameraUnderTest;
using jxlpr::HandleTable;
using jxlpr::NET_AVPlayer;
using simcam::Bytes;
using simcam::Channel;
using simcam::FaultKind;

constexpr const char* kCameraAddress = "127.0.77.40";

// A file of `size` bytes with a pattern, removed again by the fixture.
std::string WriteFile(const std::string& name, size_t size)
{
    // Each byte is i * 7 + i / 251 cut to 8 bits, so the pattern does not repeat every 256 bytes.
    // A piece that is sent twice, dropped or shifted then shows in the byte comparison. A failed
    // fopen still returns the path but leaves no file. Size 0 leaves an empty file, since nothing
    // is written.
    const std::string path = testing::TempDir() + name;
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Reads the whole file in 4,096-byte chunks. A file that cannot be opened gives an empty result,
// which compares equal to an empty expectation.
Bytes ReadFile(const std::string& path)
{
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

// OnProgress fills these through the registered callback, a plain function with no test object, so
// the state is global. SetUp clears both, and some tests clear g_progress again between cases.
std::vector<int> g_progress;
LPR_HANDLE g_progressHandle = 0;
void JXLPR_CALL OnProgress(LPR_HANDLE handle, int percent, void*)
{
    g_progress.push_back(percent);
    g_progressHandle = handle;
}

// The base fixture supplies m_handle, camera() and SetFault, and SetUp then registers OnProgress
// for m_handle. Files and folders made through File and Folder are removed after the base's
// teardown; rmdir removes a folder only while it is empty.
class Maintenance : public camtest::CameraConnectionTest {
protected:
    // One camera serves the whole suite, so tests that change its answers call Reset or set new
    // answers before the next case.
    static void SetUpTestSuite() { StartCamera(kCameraAddress); }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CameraConnectionTest::SetUp());
        g_progress.clear();
        g_progressHandle = 0;
        ASSERT_EQ(JxLPRClient_UpgradeStatusCallBack(m_handle, OnProgress, nullptr), 1);
    }
    void TearDown() override
    {
        CameraConnectionTest::TearDown();
        for (const std::string& f : m_files)
            std::remove(f.c_str());
        for (const std::string& f : m_folders)
            rmdir(f.c_str());
    }
    std::string File(const std::string& name, size_t size)
    {
        m_files.push_back(WriteFile(name, size));
        return m_files.back();
    }
    std::string Folder(const std::string& name)
    {
        const std::string path = testing::TempDir() + name;
        mkdir(path.c_str(), 0700);
        m_folders.push_back(path);
        return path;
    }
    // Counts the requests with this command that the camera recorded on its command channel.
    int Requests(uint32_t command) const
    {
        int n = 0;
        for (const auto& r : camera().Requests(Channel::kCommand))
            n += r.command == command;
        return n;
    }
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
};

TEST(MaintenanceLogic, PiecePercentAndExtension)
{
    // The cases fit 90 × (total − first) / total, truncated, with 0 raised to 1. Worked: 90 × 8192
    // / 16384 = 45; 90 × 16384 / 16384 = 90; 90 × 1 / 16384 truncates to 0 and shows as 1; 90 × 2
    // / 3 = 60. Uploads add 100 only after the camera accepts the data.
    EXPECT_EQ(jxlpr::cfg::PiecePercent(8192, 16384), 45);
    EXPECT_EQ(jxlpr::cfg::PiecePercent(0, 16384), 90);
    EXPECT_EQ(jxlpr::cfg::PiecePercent(16383, 16384), 1) << "0 is shown as 1";
    EXPECT_EQ(jxlpr::cfg::PiecePercent(1, 3), 60);
    struct Case {
        const char* path;
        const char* extension;
    } cases[] = {
        {"fw.bin", ".bin"},      {"C:\\dir.v2\\fw", ""},    {"/tmp/dir.v2/fw", ""},
        {"/tmp/a.tar.img", ".img"}, {"noext", ""},          {"a.BIN", ".BIN"},
        {"dir/.hidden", ".hidden"},
    };
    // The extension is taken from the last dot of the last path part, with either slash as
    // separator. A dot in a folder name gives "", case is kept, and a leading dot counts.
    for (const auto& c : cases)
        EXPECT_EQ(jxlpr::cfg::FileExtension(c.path), c.extension) << c.path;
}

TEST_F(Maintenance, UpgradeSendsTheFileInPiecesWithProgress)
{
    // 16,384 bytes go as two 8,192-byte pieces: progress is 45 after the first piece, 90 after the
    // second, then 100 once the camera accepts the file.
    const std::string path = File("fw16k.bin", 16384);
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, path.c_str()), LPR_UPGRADE_OK);
    EXPECT_EQ(g_progress, (std::vector<int>{45, 90, 100}));
    EXPECT_EQ(g_progressHandle, m_handle);
    simcam::FileTransferState state = camera().Upgrade();
    EXPECT_EQ(state.announcements, 1);
    EXPECT_EQ(state.announced_length, 16384u);
    EXPECT_EQ(state.received, ReadFile(path)) << "the camera got the file byte for byte";
    // The announcement carries the length in its parameter and has no body.
    auto requests = camera().Requests(Channel::kCommand);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, 0x1003u);
    EXPECT_EQ(requests[0].length, 0u);
    EXPECT_EQ(requests[0].parameter, 16384u);
    EXPECT_EQ(requests[1].command, 0x1004u);
    EXPECT_EQ(requests[1].length, 16384u);
    // The aliases do the same.
    EXPECT_EQ(JxLPRClient_UpgradeCMD(m_handle, path.c_str()), LPR_UPGRADE_OK);
    EXPECT_EQ(JxLPRClient_UpgradeRobotCMD(m_handle, path.c_str()), LPR_UPGRADE_OK);
    EXPECT_EQ(camera().Upgrade().announcements, 3);
}

TEST_F(Maintenance, UpgradeAnswersOfTheCamera)
{
    // 20,000 bytes go as pieces of 8,192, 8,192 and 3,616. This gives 36, 73 and 90: 90 × 8192 /
    // 20000 = 36.9 and 90 × 16384 / 20000 = 73.7, both truncated.
    const std::string path = File("fw.img", 20000);
    struct Case {
        uint32_t announce, file;
        int result;
        bool fileSent;
        std::vector<int> progress;
    } cases[] = {
        {1, 0, LPR_UPGRADE_BUSY, false, {}},                 // busy: the file is not sent
        {9, 0, LPR_UPGRADE_OTHER_PRODUCT, false, {}},
        {4, 0, LPR_UPGRADE_OK, true, {36, 73, 90, 100}},        // low memory: still sent
        {0, 10, LPR_UPGRADE_OLDER_VERSION, true, {36, 73, 90}},  // refused after the data: no 100
    };
    // The camera's answer to the announcement decides whether the data is sent. Its answer to the
    // data then decides the result, and 100 is reported only when both are accepted.
    for (const auto& c : cases) {
        // Reset and ClearRequests keep the shared camera's earlier answers and recorded requests
        // out of each case.
        camera().Reset();
        camera().ClearRequests();
        g_progress.clear();
        camera().SetUpgradeAnswers(simcam::FileAnswers{c.announce, c.file});
        EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, path.c_str()), c.result) << c.announce << " " << c.file;
        EXPECT_EQ(Requests(0x1004), c.fileSent ? 1 : 0) << c.announce;
        EXPECT_EQ(g_progress, c.progress) << c.announce << " " << c.file;
    }
}

TEST_F(Maintenance, UpgradeFailuresOfTheLink)
{
    const std::string path = File("fw.bin", 10000);
    struct Case {
        uint32_t command;
        FaultKind kind;
        int result;
    } cases[] = {
        {0x1003, FaultKind::kCloseAtOnce, LPR_UPGRADE_NO_REPLY},
        {0x1003, FaultKind::kMissingStatus, LPR_UPGRADE_NOT_SENT},
        {0x1004, FaultKind::kCloseAtOnce, LPR_UPGRADE_NO_REPLY},
        {0x1004, FaultKind::kMissingStatus, LPR_UPGRADE_NOT_SENT},
        {0x1004, FaultKind::kStatus, 2},
    };
    // A closed connection at either step gives NO_REPLY, and a reply without its status word gives
    // NOT_SENT. A status of 2 for the data is returned as it is.
    for (const auto& c : cases) {
        camera().Reset();
        SetFault(c.command, c.kind, c.kind == FaultKind::kStatus ? std::optional<uint32_t>(2) : std::nullopt);
        g_progress.clear();
        EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, path.c_str()), c.result)
            << std::hex << c.command << " " << simcam::FaultKindName(c.kind);
        EXPECT_TRUE(g_progress.empty() || g_progress.back() != 100) << "no 100 for a failed upgrade";
    }
    // Nobody listening: not sent.
    HandleTable::Instance().Remove<NET_AVPlayer>(m_handle);
    // The fixture's player is replaced by one aimed at an address with no listener, under a fresh
    // handle. Handle 0 is not in the table at all. Both give NOT_SENT.
    auto lost = std::make_shared<NET_AVPlayer>("127.0.77.41", LPR_RTSP_PORT_MAIN);
    LPR_HANDLE handle = HandleTable::Instance().Insert(lost);
    EXPECT_EQ(JxLPRClient_UpgradeRequest(handle, path.c_str()), LPR_UPGRADE_NOT_SENT);
    HandleTable::Instance().Remove<NET_AVPlayer>(handle);
    EXPECT_EQ(JxLPRClient_UpgradeRequest(0, path.c_str()), LPR_UPGRADE_NOT_SENT);
}

TEST_F(Maintenance, UpgradeChecksTheFileBeforeSendingAnything)
{
    // Every case is refused before any request. Missing files, empty files and folders give
    // FILE_ERROR. A name without an extension gives BAD_NAME. Other extensions, upper case
    // included, give NOT_SENT. Lower-case ".bin" and ".img" pass in the other tests.
    struct Case {
        std::string path;
        int result;
    } cases[] = {
        {testing::TempDir() + "missing.bin", LPR_UPGRADE_FILE_ERROR},
        {File("empty.bin", 0), LPR_UPGRADE_FILE_ERROR},
        {File("noext", 100), LPR_UPGRADE_BAD_NAME},
        {File("fw.BIN", 100), LPR_UPGRADE_NOT_SENT},  // case counts
        {File("fw.zip", 100), LPR_UPGRADE_NOT_SENT},
        {File("fw.apk.txt", 100), LPR_UPGRADE_NOT_SENT},
        {Folder("folder.bin"), LPR_UPGRADE_FILE_ERROR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, c.path.c_str()), c.result) << c.path;
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, nullptr), LPR_UPGRADE_FILE_ERROR);
    EXPECT_TRUE(camera().Requests(Channel::kCommand).empty());
    EXPECT_TRUE(g_progress.empty());
}

TEST_F(Maintenance, TransferSendsDescriptorThenFileAndReportsTheRefusal)
{
    // 8,192 × 3 + 5 = 24,581 bytes make three full pieces and a 5-byte tail. 90 × 8192 / 24581 =
    // 29.99, then 59.98 and 89.98; truncated, these are 29, 59 and 89, followed by 90 and 100.
    const std::string path = File("plate.bin", 8192 * 3 + 5);
    // The transfer returns 0 on success. Otherwise it returns the camera's status or an
    // LPR_UPGRADE_ code.
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, path.c_str(), "{\"name\":\"plate.bin\"}"), 0);
    simcam::FileTransferState state = camera().Transfer();
    EXPECT_EQ(state.descriptor, "{\"name\":\"plate.bin\"}");
    EXPECT_EQ(state.announced_length, 8192u * 3 + 5);
    EXPECT_EQ(state.received, ReadFile(path));
    EXPECT_EQ(g_progress, (std::vector<int>{29, 59, 89, 90, 100}));

    // The camera's refusal of the data is reported, not taken for success.
    camera().SetTransferAnswers(simcam::FileAnswers{0, 3});
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, path.c_str(), "d"), 3);
    // A refused descriptor stops before the data.
    camera().SetTransferAnswers(simcam::FileAnswers{1, 0});
    camera().ClearRequests();
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, path.c_str(), "d"), 1);
    EXPECT_EQ(Requests(0x0F110014), 0);
    // Extensions: ".img" and ".apk" are refused, anything else goes.
    camera().SetTransferAnswers(simcam::FileAnswers{});
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, File("x.apk", 10).c_str(), "d"), LPR_UPGRADE_NOT_SENT);
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, File("x.img", 10).c_str(), "d"), LPR_UPGRADE_NOT_SENT);
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, File("x.BIN", 10).c_str(), "d"), 0);
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, (testing::TempDir() + "none.bin").c_str(), "d"),
              LPR_UPGRADE_FILE_ERROR);
    // A silent camera: the data step's missing reply.
    SetFault(0x0F110014, FaultKind::kCloseAtOnce);
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, path.c_str(), "d"), LPR_UPGRADE_NO_REPLY);
}

TEST_F(Maintenance, TransferTellsAMissingFileFromOneThatCannotBeOpened)
{
    // Mode 0 leaves the file present but without read permission.
    const std::string locked = File("locked.bin", 100);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    int result = -100;
    testsupport::WithoutPermissionOverride(
        [&] { result = JxLPRClient_TransferFileCMD(m_handle, locked.c_str(), "d"); });
    // A file that exists but cannot be opened, and a folder, give LPR_TRANSFER_OPEN_FAILED. A
    // missing or empty file gives LPR_UPGRADE_FILE_ERROR, and none of these sends a request.
    EXPECT_EQ(result, LPR_TRANSFER_OPEN_FAILED) << "there, but not open for reading";
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, Folder("folder.bin").c_str(), "d"), LPR_TRANSFER_OPEN_FAILED);
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, (testing::TempDir() + "none.bin").c_str(), "d"),
              LPR_UPGRADE_FILE_ERROR);
    EXPECT_EQ(JxLPRClient_TransferFileCMD(m_handle, File("empty.bin", 0).c_str(), "d"), LPR_UPGRADE_FILE_ERROR);
    EXPECT_TRUE(camera().Requests(Channel::kCommand).empty());
}

// The camera, not the library, decides on the size of a firmware file.
TEST_F(Maintenance, UpgradeAboveThirtyMiBIsLeftToTheCamera)
{
    // (30 << 20) + 1 = 31,457,281 bytes, one byte above 30 MiB. The library still announces the
    // file, and only the camera's TOO_LARGE answer keeps the data from being sent.
    const size_t size = (30u << 20) + 1;
    const std::string path = File("big.img", size);
    camera().SetUpgradeAnswers(simcam::FileAnswers{LPR_UPGRADE_TOO_LARGE, 0});
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, path.c_str()), LPR_UPGRADE_TOO_LARGE);
    EXPECT_EQ(camera().Upgrade().announced_length, size) << "the camera was asked";
    EXPECT_EQ(Requests(0x1004), 0);

    // With the default answers, the same file goes through in full and ends at 100.
    camera().SetUpgradeAnswers(simcam::FileAnswers{});
    g_progress.clear();
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, path.c_str()), LPR_UPGRADE_OK);
    const simcam::FileTransferState state = camera().Upgrade();
    EXPECT_EQ(state.received.size(), size);
    EXPECT_TRUE(state.received == ReadFile(path)) << "the camera got the file byte for byte";
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.back(), 100);
}

TEST_F(Maintenance, TwoMiBUpgradeFigure)
{
    // 2 MiB = 2,097,152 bytes = 256 pieces of 8,192 bytes. That makes 256 piece calls, the last at
    // index 255 with 90, and a final 100: 257 calls. The printed time is reported, not checked.
    const std::string path = File("fw2m.img", 2u << 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, path.c_str()), LPR_UPGRADE_OK);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // 256 pieces of 8,192 bytes: one call each, then 100.
    ASSERT_EQ(g_progress.size(), 257u);
    for (size_t i = 1; i < g_progress.size(); ++i)
        EXPECT_LE(g_progress[i - 1], g_progress[i]) << "progress never goes back";
    EXPECT_EQ(g_progress[255], 90);
    EXPECT_EQ(camera().Upgrade().received.size(), 2u << 20);
    std::printf("[ figure ] upgrade of 2 MiB through the simulated camera: %.1f ms, %zu progress calls\n", ms,
                g_progress.size());
}

TEST_F(Maintenance, ConfigurationExportImportRoundTripIsByteIdentical)
{
    // A configuration with every byte value, zeros and line ends included.
    Bytes config;
    // 3,000 bytes cycling through 0 to 255, zeros included, followed by CR, LF and 0x1A. A
    // text-mode write or read could alter or stop at these bytes.
    for (int i = 0; i < 3000; ++i)
        config.push_back(static_cast<uint8_t>(i % 256));
    config.push_back('\r');
    config.push_back('\n');
    config.push_back(0x1A);
    // The camera's record is a fixed area: a 4-byte length in host order, that many configuration
    // bytes, then zeros. Export writes only the configuration bytes; import must rebuild the whole
    // area exactly.
    Bytes area(LPR_CONFIG_AREA_SIZE, 0);
    const uint32_t length = static_cast<uint32_t>(config.size());
    std::memcpy(area.data(), &length, 4);
    std::memcpy(area.data() + 4, config.data(), config.size());
    camera().SetRecord(0x1005, area);

    const std::string exported = testing::TempDir() + "exported.cfg";
    m_files.push_back(exported);
    ASSERT_EQ(JxLPRClient_Export_Config(m_handle, exported.c_str()), 1);
    EXPECT_EQ(ReadFile(exported), config) << "binary: no byte changed";

    // The zeroed record shows that the import wrote the area rather than leaving the earlier one
    // in place.
    camera().SetRecord(0x1005, Bytes(LPR_CONFIG_AREA_SIZE, 0));
    ASSERT_EQ(JxLPRClient_Import_Config(m_handle, exported.c_str()), LPR_IMPORT_OK);
    EXPECT_EQ(camera().GetRecord(0x1005), area) << "the imported area is the exported one";
    const std::string again = testing::TempDir() + "again.cfg";
    m_files.push_back(again);
    ASSERT_EQ(JxLPRClient_Export_Config(m_handle, again.c_str()), 1);
    EXPECT_EQ(ReadFile(again), config);
}

TEST_F(Maintenance, ConfigurationExportRefusesEmptyAndOversizedAreasAndUnwritableFiles)
{
    // Export returns 0 when the area holds nothing, when its length is above LPR_CONFIG_MAX_BYTES,
    // when the reply is cut short and for handle 0. It returns -1 when the local file cannot be
    // created or written. The first case also leaves no file.
    const std::string path = testing::TempDir() + "out.cfg";
    m_files.push_back(path);
    std::remove(path.c_str());
    // Nothing configured: no file, no success.
    EXPECT_EQ(JxLPRClient_Export_Config(m_handle, path.c_str()), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    Bytes area(LPR_CONFIG_AREA_SIZE, 0xAB);
    // The length field claims one byte above the limit, while the rest of the area is 0xAB.
    const uint32_t tooLong = LPR_CONFIG_MAX_BYTES + 1;
    std::memcpy(area.data(), &tooLong, 4);
    camera().SetRecord(0x1005, area);
    EXPECT_EQ(JxLPRClient_Export_Config(m_handle, path.c_str()), 0);
    // A valid length of 10 with an unwritable target: both the missing folder and the 5-byte file
    // size limit give -1, since 10 bytes cannot fit.
    const uint32_t ok = 10;
    std::memcpy(area.data(), &ok, 4);
    camera().SetRecord(0x1005, area);
    EXPECT_EQ(JxLPRClient_Export_Config(m_handle, (testing::TempDir() + "no/such/dir/out.cfg").c_str()), -1);
    {
        // A write the file system refuses (a file size limit of 5 bytes).
        int result = 0;
        testsupport::WithFileSizeLimit(5, [&] { result = JxLPRClient_Export_Config(m_handle, path.c_str()); });
        EXPECT_EQ(result, -1) << "a failed write is reported";
    }
    SetFault(0x1005, FaultKind::kTruncatedBody);
    EXPECT_EQ(JxLPRClient_Export_Config(m_handle, path.c_str()), 0);
    EXPECT_EQ(JxLPRClient_Export_Config(0, path.c_str()), 0);
}

TEST_F(Maintenance, ConfigurationImportResults)
{
    const std::string file = File("in.cfg", 100);
    // Faults on 0x1006 and their results. Statuses 1 and 2 have their own codes. Other statuses, a
    // wrong command and a closed connection give LPR_IMPORT_FAILED, and a missing status word
    // gives LPR_IMPORT_NO_STATUS.
    struct Case {
        FaultKind kind;
        std::optional<uint32_t> value;
        int result;
    } cases[] = {
        {FaultKind::kNone, std::nullopt, LPR_IMPORT_OK},
        {FaultKind::kStatus, 1, LPR_IMPORT_STATUS_1},
        {FaultKind::kStatus, 2, LPR_IMPORT_STATUS_2},
        {FaultKind::kStatus, 7, LPR_IMPORT_FAILED},
        {FaultKind::kMissingStatus, std::nullopt, LPR_IMPORT_NO_STATUS},
        {FaultKind::kWrongCommand, std::nullopt, LPR_IMPORT_FAILED},
        {FaultKind::kCloseAtOnce, std::nullopt, LPR_IMPORT_FAILED},
    };
    for (const auto& c : cases) {
        camera().Reset();
        if (c.kind != FaultKind::kNone)
            SetFault(0x1006, c.kind, c.value);
        EXPECT_EQ(JxLPRClient_Import_Config(m_handle, file.c_str()), c.result) << simcam::FaultKindName(c.kind);
    }
    // The local file is checked before any request. Missing files, files one byte above
    // LPR_CONFIG_MAX_BYTES and empty files give FILE_ERROR, and no 0x1006 request reaches the
    // camera.
    camera().Reset();
    camera().ClearRequests();
    EXPECT_EQ(JxLPRClient_Import_Config(m_handle, (testing::TempDir() + "none.cfg").c_str()), LPR_IMPORT_FILE_ERROR);
    EXPECT_EQ(JxLPRClient_Import_Config(m_handle, File("big.cfg", LPR_CONFIG_MAX_BYTES + 1).c_str()),
              LPR_IMPORT_FILE_ERROR);
    EXPECT_EQ(JxLPRClient_Import_Config(m_handle, File("empty.cfg", 0).c_str()), LPR_IMPORT_FILE_ERROR);
    EXPECT_EQ(Requests(0x1006), 0);
}

TEST_F(Maintenance, ConfigurationImportDoesNotWaitForeverForASilentCamera)
{
    const std::string file = File("in2.cfg", 100);
    // A camera that never answers must end in LPR_IMPORT_FAILED within 60 s, so the import's wait
    // for the reply must be bounded.
    SetFault(0x1006, FaultKind::kNoAnswer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(JxLPRClient_Import_Config(m_handle, file.c_str()), LPR_IMPORT_FAILED);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(60));
}

TEST_F(Maintenance, SimpleActions)
{
    const int32_t mode = 3;
    // Reboot sends the mode as the 4-byte little-endian body of 0x1001. Reset uses 0x1002, and
    // ClearDB sends 0x8000 with no body. A null mode returns 0.
    EXPECT_EQ(JxLPRClient_RebootDevice(m_handle, &mode), 1);
    EXPECT_EQ(JxLPRClient_ResetSettingDev(m_handle, &mode), 1);
    EXPECT_EQ(JxLPRClient_ClearDB(m_handle), 1);
    auto requests = camera().Requests(Channel::kCommand);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].command, 0x1001u);
    EXPECT_EQ(requests[0].body, (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(requests[1].command, 0x1002u);
    EXPECT_EQ(requests[2].command, 0x8000u);
    EXPECT_EQ(requests[2].length, 0u);
    EXPECT_EQ(JxLPRClient_RebootDevice(m_handle, nullptr), 0);
    // The card's answer is the result; a failed request is none of the answers.
    for (uint32_t status : {0u, 1u, 2u, 5u}) {
        // The card's status word is returned unchanged, 0 included. A closed connection and handle
        // 0 both give LPR_TFCARD_REQUEST_FAILED.
        SetFault(0x6103, FaultKind::kStatus, status);
        EXPECT_EQ(JxLPRClient_FormatTFCard(m_handle), static_cast<int>(status));
    }
    SetFault(0x6103, FaultKind::kCloseAtOnce);
    EXPECT_EQ(JxLPRClient_FormatTFCard(m_handle), LPR_TFCARD_REQUEST_FAILED);
    EXPECT_EQ(JxLPRClient_FormatTFCard(0), LPR_TFCARD_REQUEST_FAILED);
}

TEST_F(Maintenance, IspUpgradeSendsTheWholeImageInOneSet)
{
    // 100,000 bytes go as one 0x1009 request whose body is the file itself.
    const std::string image = File("isp.img", 100000);
    ASSERT_EQ(JxLPRClient_UpGradeISP(m_handle, image.c_str()), 1);
    auto requests = camera().Requests(Channel::kCommand);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 0x1009u);
    EXPECT_EQ(requests[0].length, 100000u);
    EXPECT_EQ(requests[0].body, ReadFile(image));
    EXPECT_TRUE(g_progress.empty()) << "the ISP image has no progress";

    // The largest image goes; one byte more, a missing or empty file, no
    // handle: nothing is sent.
    camera().ClearRequests();
    // LPR_ISP_MAX_FILE bytes is the largest size accepted. Each refusal below returns 0 and sends
    // no request.
    EXPECT_EQ(JxLPRClient_UpGradeISP(m_handle, File("limit.img", LPR_ISP_MAX_FILE).c_str()), 1);
    EXPECT_EQ(Requests(0x1009), 1);
    camera().ClearRequests();
    const std::string refused[] = {File("above.img", LPR_ISP_MAX_FILE + 1), File("empty.img", 0),
                                   testing::TempDir() + "missing.img"};
    for (const std::string& path : refused)
        EXPECT_EQ(JxLPRClient_UpGradeISP(m_handle, path.c_str()), 0) << path;
    EXPECT_EQ(JxLPRClient_UpGradeISP(m_handle, nullptr), 0);
    EXPECT_EQ(JxLPRClient_UpGradeISP(0, image.c_str()), 0);
    EXPECT_EQ(Requests(0x1009), 0);

    // A camera that does not answer is a failure.
    SetFault(0x1009, FaultKind::kCloseAtOnce);
    EXPECT_EQ(JxLPRClient_UpGradeISP(m_handle, image.c_str()), 0);
}

TEST_F(Maintenance, PictureFoldersPicturesDownloadsAndPickup)
{
    // Two files plus a file inside the subfolder "night", so the listing of /sd/20261212 shows
    // a.jpg, b.jpg and the folder night.
    camera().AddCardFile("/sd/20261212/a.jpg", Bytes{1, 2, 3});
    camera().AddCardFile("/sd/20261212/b.jpg", Bytes(5000, 9));
    camera().AddCardFile("/sd/20261212/night/c.jpg", Bytes{7});
    // The folder text in a buffer of its own size: nothing past it is read.
    const std::string folderText = "/sd/20261212";
    std::unique_ptr<char[]> folder(new char[folderText.size() + 1]);
    std::memcpy(folder.get(), folderText.c_str(), folderText.size() + 1);
    auto dir = std::make_unique<LPR_PICTURE_DIR>();
    ASSERT_EQ(JxLPRClient_GetPictureDir(m_handle, folder.get(), dir.get()), 1);
    EXPECT_EQ(dir->status, 0u);
    // Files carry a non-zero kind and the folder carries kind 0; here the entries come in the
    // order a.jpg, b.jpg, night.
    ASSERT_EQ(dir->count, 3u);
    EXPECT_STREQ(dir->entries[0].name, "a.jpg");
    EXPECT_NE(dir->entries[0].kind, 0);
    EXPECT_STREQ(dir->entries[2].name, "night");
    EXPECT_EQ(dir->entries[2].kind, 0);
    // The listing request's body is the folder text in a 128-byte field, with zeros after the
    // text.
    auto request = camera().Requests(Channel::kCommand).back();
    EXPECT_EQ(request.length, 128u);
    Bytes field(128, 0);
    std::memcpy(field.data(), folderText.data(), folderText.size());
    EXPECT_EQ(request.body, field) << "the text in a zeroed field";
    // An empty folder: 0 with its status and count.
    EXPECT_EQ(JxLPRClient_GetPictureDir(m_handle, "/sd/none", dir.get()), 0);
    // An empty or unknown folder returns 0 and sets count to 0.
    EXPECT_EQ(dir->count, 0u);

    auto picture = std::make_unique<LPR_PICTURE_DATA>();
    // Reads one card file into the picture buffer; the last of b.jpg's 5,000 bytes is checked.
    ASSERT_EQ(JxLPRClient_GetPictureDate(m_handle, "/sd/20261212/b.jpg", picture.get()), 1);
    EXPECT_EQ(picture->length, 5000u);
    EXPECT_EQ(picture->data[4999], 9);

    const std::string local = testing::TempDir() + "download.bin";
    m_files.push_back(local);
    // A folder download writes the folder's file bytes into one local file. night holds only
    // c.jpg, so the file is the single byte 7.
    ASSERT_EQ(JxLPRClient_DownloadPicDir(m_handle, "/sd/20261212/night", local.c_str()), 1);
    EXPECT_EQ(ReadFile(local), Bytes{7});
    EXPECT_EQ(JxLPRClient_DownloadPicDir(m_handle, "/sd/20261212", (testing::TempDir() + "no/dir/x").c_str()), 0)
        << "a failed write is reported";

    // The camera's pickup photo is written to pickup.path and status 0 is returned; the request
    // the camera receives has a 44-byte body.
    camera().SetPickupPhoto(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    LPR_PICKUP_PHOTO_REQUEST pickup{};
    pickup.request[0] = 1;
    const std::string photo = testing::TempDir() + "pickup.jpg";
    m_files.push_back(photo);
    pickup.path = photo.c_str();
    int status = -1;
    ASSERT_EQ(JxLPRClient_GetPickupPhoto(m_handle, &pickup, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(photo), (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_EQ(camera().Requests(Channel::kCommand).back().length, 44u);
}

TEST_F(Maintenance, PictureExportsWithoutFolderOrPathSendNothing)
{
    // A null folder or local path, or a pickup request without a path, returns 0. Status stays at
    // -7, the camera gets no request and no local file appears.
    auto dir = std::make_unique<LPR_PICTURE_DIR>();
    auto picture = std::make_unique<LPR_PICTURE_DATA>();
    const std::string local = testing::TempDir() + "nofolder.bin";
    m_files.push_back(local);
    std::remove(local.c_str());
    EXPECT_EQ(JxLPRClient_GetPictureDir(m_handle, nullptr, dir.get()), 0);
    EXPECT_EQ(JxLPRClient_GetPictureDate(m_handle, nullptr, picture.get()), 0);
    EXPECT_EQ(JxLPRClient_DownloadPicDir(m_handle, nullptr, local.c_str()), 0);
    EXPECT_EQ(JxLPRClient_DownloadPicDir(m_handle, "/sd", nullptr), 0);
    LPR_PICKUP_PHOTO_REQUEST pickup{};
    int status = -7;
    EXPECT_EQ(JxLPRClient_GetPickupPhoto(m_handle, &pickup, &status), 0);
    EXPECT_EQ(status, -7);
    EXPECT_TRUE(camera().Requests(Channel::kCommand).empty());
    EXPECT_NE(access(local.c_str(), F_OK), 0);
}

// A card file of `size` bytes whose every 4-byte word is its own offset.
Bytes Numbered(size_t size)
{
    // i & ~3 is the offset of the word that holds byte i, and i & 3 picks which of its bytes,
    // lowest first. At offset 0x104 the bytes are 04 01 00 00, so every word is its own offset in
    // little-endian order, and a misplaced piece shows as a wrong number.
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i & ~size_t{3}) >> (8 * (i & 3)));
    return bytes;
}

TEST_F(Maintenance, FolderDownloadsAboveSixtyFourMiBGoToTheFile)
{
    // 70 MiB is above 64 MiB; the download must still arrive in the file whole and byte for byte.
    const size_t size = 70u << 20;
    camera().AddCardFile("/sd/20261213/day.jpg", Numbered(size));
    const std::string local = testing::TempDir() + "day.bin";
    m_files.push_back(local);
    ASSERT_EQ(JxLPRClient_DownloadPicDir(m_handle, "/sd/20261213", local.c_str()), 1);
    EXPECT_TRUE(ReadFile(local) == Numbered(size)) << "the whole folder, byte for byte";
}

TEST_F(Maintenance, FailedFolderDownloadLeavesNoFile)
{
    camera().AddCardFile("/sd/20261213/a.jpg", Numbered(300000));
    const std::string local = testing::TempDir() + "cut.bin";
    m_files.push_back(local);
    // The reply is cut after 200,000 of the 300,000 bytes. The call returns 0 and no file remains
    // at the local path.
    SetFault(0x7303, FaultKind::kTruncatedBody, 200000);
    EXPECT_EQ(JxLPRClient_DownloadPicDir(m_handle, "/sd/20261213", local.c_str()), 0);
    EXPECT_NE(access(local.c_str(), F_OK), 0) << "no half file";
}

// A slow link: each piece is on time, the whole takes longer than the
// request's time-outs added up (3 + 5 + 5 s).
TEST_F(Maintenance, SlowButSteadyFolderDownloadOutlastsTheSummedTimeOuts)
{
    // 4 MiB through a paced command channel. The time check confirms the download took longer than
    // 13 s, and it must still succeed, so no limit may cover the whole download.
    const size_t size = 4u << 20;
    camera().AddCardFile("/sd/slow/a.jpg", Numbered(size));
    camera().SetCommandPace(simcam::Pace{64 * 1024, 250});
    const std::string local = testing::TempDir() + "slow.bin";
    m_files.push_back(local);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(JxLPRClient_DownloadPicDir(m_handle, "/sd/slow", local.c_str()), 1);
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(13)) << "the link was slow enough";
    EXPECT_TRUE(ReadFile(local) == Numbered(size));
}

TEST_F(Maintenance, TricklingFolderDownloadIsCutAtItsStep)
{
    // The camera trickles its reply. The call must fail in under 9 s, short of the 13 s sum, and
    // leave no file.
    camera().AddCardFile("/sd/t/a.jpg", Numbered(1000));
    simcam::Fault trickle = simcam::MakeFault(FaultKind::kTrickle, 1000);
    camera().SetFault(Channel::kCommand, 0x7303, trickle);
    const std::string local = testing::TempDir() + "trickle.bin";
    m_files.push_back(local);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(JxLPRClient_DownloadPicDir(m_handle, "/sd/t", local.c_str()), 0);
    // The reply header, one step, has the 5 s receive time-out (the
    // request's time-outs add up to 13 s).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    EXPECT_NE(access(local.c_str(), F_OK), 0);
}

TEST_F(Maintenance, PictureListingOfMoreThanAThousandEntriesIsCapped)
{
    // 1,500 files named 10000.jpg to 11499.jpg. Only the first 1,000 are kept, 10000.jpg to
    // 10999.jpg, in that order.
    for (int i = 0; i < 1500; ++i)
        camera().AddCardFile("/sd/many/" + std::to_string(10000 + i) + ".jpg", Bytes{1});
    auto dir = std::make_unique<LPR_PICTURE_DIR>();
    ASSERT_EQ(JxLPRClient_GetPictureDir(m_handle, "/sd/many", dir.get()), 1);
    EXPECT_EQ(dir->count, 1000u);
    EXPECT_STREQ(dir->entries[0].name, "10000.jpg");
    EXPECT_STREQ(dir->entries[999].name, "10999.jpg");
}

// Lengths a camera gives are checked before anything is allocated or read;
// a folder download allocates nothing for its length.
TEST(PictureReplies, CameraGivenLengthsAboveTheLimitsAreRefused)
{
    using peer::Connection;
    using peer::Frame;
    // Each case gives the bytes that follow the reply header and a call that must return 0 for
    // them.
    struct Case {
        const char* what;
        peer::Bytes reply;  // after the reply header
        std::function<int(LPR_HANDLE)> call;
    } cases[] = {
        {"picture above 2,000,000 bytes", peer::Concat({peer::U32(0), peer::U32(3000000), peer::U32(0)}),
         [](LPR_HANDLE h) {
             // 3,000,000 is above the 2,000,000-byte picture limit, so the length must stay 0.
             auto picture = std::make_unique<LPR_PICTURE_DATA>();
             int r = JxLPRClient_GetPictureDate(h, "/sd/x.jpg", picture.get());
             EXPECT_EQ(picture->length, 0u);
             return r;
         }},
        {"pickup total below its head", peer::Concat({peer::U32(0), peer::U32(8), peer::U32(0)}),
         [](LPR_HANDLE h) {
             // A total of 8 is below the pickup head, so the status must stay -7.
             LPR_PICKUP_PHOTO_REQUEST request{};
             const std::string path = testing::TempDir() + "never.jpg";
             request.path = path.c_str();
             int status = -7;
             int r = JxLPRClient_GetPickupPhoto(h, &request, &status);
             EXPECT_EQ(status, -7);
             return r;
         }},
        {"pickup photo above the limit", peer::Concat({peer::U32(0), peer::U32(0xFFFFFFF0u), peer::U32(0)}),
         [](LPR_HANDLE h) {
             LPR_PICKUP_PHOTO_REQUEST request{};
             const std::string path = testing::TempDir() + "never.jpg";
             request.path = path.c_str();
             int status = 0;
             return JxLPRClient_GetPickupPhoto(h, &request, &status);
         }},
        {"download of 2 GiB of which nothing comes",
         [] {
             // A 140-byte block with 0x7FFFFFFF at offset 4 as the claimed length, after which no
             // data comes. The download must then remove the file it began.
             peer::Bytes block(140, 0);
             const uint32_t huge = 0x7FFFFFFF;
             std::memcpy(block.data() + 4, &huge, 4);
             return block;
         }(),
         [](LPR_HANDLE h) {
             const std::string path = testing::TempDir() + "never.bin";
             int r = JxLPRClient_DownloadPicDir(h, "/sd", path.c_str());
             EXPECT_NE(access(path.c_str(), F_OK), 0) << "the file begun is removed";
             return r;
         }},
    };
    for (const auto& c : cases) {
        const std::string address = peer::NextAddress();
        peer::Bytes reply = c.reply;
        // A separate camera for each case. It answers the first request with a header (the
        // request's command with peer::kReply set) and the case's bytes, then holds the connection
        // for up to 5,000 ms.
        peer::ScriptedPeer camera(address, peer::kCommandPort, [reply](Connection& conn) {
            Frame request;
            if (!conn.ReadFrame(&request))
                return;
            conn.SendHeader(peer::kCommandMagic, request.command | peer::kReply, static_cast<uint32_t>(reply.size()));
            conn.Send(reply);
            conn.WaitClientClose(5000);
        });
        ASSERT_TRUE(camera.Listening()) << c.what;
        // The player goes into the handle table directly, without an open, and is removed after
        // its case.
        auto connection = std::make_shared<NET_AVPlayer>(address.c_str(), LPR_RTSP_PORT_MAIN);
        LPR_HANDLE handle = HandleTable::Instance().Insert(connection);
        EXPECT_EQ(c.call(handle), 0) << c.what;
        HandleTable::Instance().Remove<NET_AVPlayer>(handle);
    }
}

} // namespace

#endif
