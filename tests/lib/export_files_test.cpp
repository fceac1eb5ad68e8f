// The files the exports write and read for their caller. A file an export
// writes under a name the caller gives (folder download, pickup photo,
// configuration export, saved picture, snapshot) appears whole or not at
// all: a download cut short, or a write that fails part-way, leaves an
// earlier file of that name byte for byte and no temporary file beside it,
// also while the download runs; a good write replaces the earlier file. The
// transfer tells a file that is not there (8) from one that is there but
// cannot be opened (14). A firmware image reaches the camera as it was when
// the upgrade began, even when it is copied over or cut while it goes out,
// and an image cut short on the way is never a success; a file larger than
// the library can hold in memory is refused before anything is sent, without
// an exception. Natively and under Wine, where the writes fail in the ways
// each system has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "CameraConnectionTest.h"
#include "JxLPRSDK.h"
#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "display/Snapshot.h"
#include "protocol/WholeFile.h"
#include "session/HandleTable.h"
#include "session/NetAVPlayer.h"

namespace {

using simcam::Bytes;
using simcam::FaultKind;
using testsupport::EntryNames;
using testsupport::ReadFile;

constexpr const char* kCameraAddress = "127.0.77.60";
constexpr uint32_t kCmdDownloadDir = 0x7303;
constexpr uint32_t kCmdConfigExport = 0x1005;
constexpr uint32_t kCmdUpgradeAnnounce = 0x1003;
constexpr uint32_t kCmdUpgradeData = 0x1004;

// `size` bytes that differ from those of another seed.
Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251 + seed * 31);
    return bytes;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void WriteEarlierFile(const std::string& path, const std::string& content)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
    ASSERT_EQ(std::fclose(f), 0);
}

// Runs `write` while the system refuses to let it finish a file at `target`.
#ifdef _WIN32
// Another program holds the earlier file open and lets nobody write, rename
// or delete it.
constexpr const char* kRefusal = "the earlier file held open without sharing";
void WhileWritesFail(const std::string& target, const std::function<void()>& write)
{
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << target;
    write();
    CloseHandle(held);
}
#else
// A file size limit of a few bytes: every longer write fails part-way.
constexpr const char* kRefusal = "a file size limit below the file's size";
void WhileWritesFail(const std::string&, const std::function<void()>& write)
{
    testsupport::WithFileSizeLimit(5, write);
}
#endif

class ExportFiles : public camtest::CameraConnectionTest {
protected:
    static void SetUpTestSuite() { StartCamera(kCameraAddress); }

    int Download(const char* folder, const std::string& local) const
    {
        return JxLPRClient_DownloadPicDir(m_handle, folder, local.c_str());
    }
};

TEST_F(ExportFiles, FolderDownloadCutShortKeepsTheEarlierCopy)
{
    const std::string dir = testsupport::MakeScratchDir("download_cut");
    const std::string local = dir + "night.bin";
    const Bytes first = Pattern(300000, 1);
    camera().AddCardFile("/sd/20261214/a.jpg", first);
    ASSERT_EQ(Download("/sd/20261214", local), 1);
    const std::string good = ReadFile(local);
    ASSERT_TRUE(good == Text(first));

    // The camera has more now, and the link closes part-way through the
    // second piece the library writes out.
    const Bytes second = Pattern(300000, 2);
    camera().AddCardFile("/sd/20261214/b.jpg", second);
    SetFault(kCmdDownloadDir, FaultKind::kTruncatedBody, 400000);
    EXPECT_EQ(Download("/sd/20261214", local), 0);
    EXPECT_TRUE(ReadFile(local) == good) << "the earlier copy, byte for byte";
    EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"night.bin"}) << "no temporary file left";

    // With the link whole again, the new folder replaces the copy.
    camera().ClearFaults();
    ASSERT_EQ(Download("/sd/20261214", local), 1);
    EXPECT_TRUE(ReadFile(local) == Text(first) + Text(second));
    EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"night.bin"});
}

TEST_F(ExportFiles, WhileADownloadRunsItsNameHoldsTheEarlierCopy)
{
    const std::string dir = testsupport::MakeScratchDir("download_running");
    const std::string local = dir + "day.bin";
    const std::string earlier = Text(Pattern(1000, 3));
    WriteEarlierFile(local, earlier);
    camera().AddCardFile("/sd/20261215/a.jpg", Pattern(600000, 4));
    // Part of the folder arrives, then the camera falls silent with the
    // link open: the library holds a part of the folder until the link's
    // time-out ends the download.
    simcam::Fault stall = simcam::MakeFault(FaultKind::kTruncatedBody, 400000);
    camera().SetFault(simcam::Channel::kCommand, kCmdDownloadDir, stall);
    int result = -1;
    std::thread download([&] { result = Download("/sd/20261215", local); });
    // Until a part of the folder is on disk beside the name, or under it.
    const bool written = testsupport::WaitFor([&] {
        for (const std::string& name : EntryNames(dir))
            if (name != "day.bin" && testsupport::FileSize(dir + name) > 0)
                return true;
        return ReadFile(local) != earlier;
    });
    EXPECT_TRUE(written);
    EXPECT_TRUE(ReadFile(local) == earlier) << "no half file under the name while the download runs";
    download.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ReadFile(local) == earlier);
    EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"day.bin"});
}

// Every export that writes a file the caller names, once with a write the
// system refuses part-way and once without: the first leaves the earlier
// file as it was, the second replaces it; neither leaves anything beside it.
TEST_F(ExportFiles, ExportsWriteTheirFilesWholeOrNotAtAll)
{
    struct Case {
        const char* what;
        int written; // the export's result for a file written
        int failed;  // and for one that could not be
        std::function<int(const std::string& path, const Bytes& content)> write;
    } cases[] = {
        {"folder download", 1, 0,
         [this](const std::string& path, const Bytes& content) {
             camera().AddCardFile("/sd/rows/a.jpg", content);
             return Download("/sd/rows", path);
         }},
        {"pickup photo", 1, 0,
         [this](const std::string& path, const Bytes& content) {
             camera().SetPickupPhoto(content);
             LPR_PICKUP_PHOTO_REQUEST request{};
             request.path = path.c_str();
             int status = -1;
             return JxLPRClient_GetPickupPhoto(m_handle, &request, &status);
         }},
        {"configuration export", 1, -1,
         [this](const std::string& path, const Bytes& content) {
             Bytes area(LPR_CONFIG_AREA_SIZE, 0);
             const uint32_t length = static_cast<uint32_t>(content.size());
             std::memcpy(area.data(), &length, 4);
             std::memcpy(area.data() + 4, content.data(), content.size());
             camera().SetRecord(kCmdConfigExport, area);
             return JxLPRClient_Export_Config(m_handle, path.c_str());
         }},
        {"picture save", 1, 0,
         [](const std::string& path, const Bytes& content) {
             LPR_IMAGE image{};
             image.encodedData = const_cast<unsigned char*>(content.data());
             image.encodedLength = static_cast<int32_t>(content.size());
             return JxLPRClient_ImageSaveToJpegEx(&image, path.c_str(), 0, 0);
         }},
        // What the display thread writes a snapshot with.
        {"snapshot", 1, 0,
         [](const std::string& path, const Bytes& content) {
             return jxlpr::SaveDataToFile(content.data(), content.size(), path.c_str());
         }},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = testsupport::MakeScratchDir("whole_" + std::to_string(row++));
        const std::string path = dir + "out.bin";
        const std::string earlier = Text(Pattern(700, 5));
        WriteEarlierFile(path, earlier);
        const Bytes content = Pattern(3000, 6);

        int result = -100;
        WhileWritesFail(path, [&] { result = c.write(path, content); });
        EXPECT_EQ(result, c.failed) << kRefusal;
        EXPECT_TRUE(ReadFile(path) == earlier) << "the earlier file, byte for byte";
        EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"out.bin"}) << "no temporary file left";

        EXPECT_EQ(c.write(path, content), c.written);
        EXPECT_TRUE(ReadFile(path) == Text(content)) << "the new file replaces the earlier one";
        EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"out.bin"});
    }
}

TEST_F(ExportFiles, TransferTellsAMissingFileFromOneItCannotOpen)
{
    const std::string dir = testsupport::MakeScratchDir("transfer_files");
    const char sep = dir.back();
    const std::string plain = dir + "plain.bin";
    WriteEarlierFile(plain, "0123456789");
    struct Case {
        const char* what;
        std::string path;
        int result;
        // Runs the transfer under the case's condition.
        std::function<void(const std::function<void()>&)> under;
    };
    const auto as_is = [](const std::function<void()>& transfer) { transfer(); };
    std::vector<Case> cases = {
        {"no such file", dir + "none.bin", LPR_UPGRADE_FILE_ERROR, as_is},
        {"no such folder", dir + "none" + sep + "x.bin", LPR_UPGRADE_FILE_ERROR, as_is},
        {"a file where a folder should be", plain + sep + "x.bin", LPR_UPGRADE_FILE_ERROR, as_is},
        {"a folder", dir.substr(0, dir.size() - 1), LPR_TRANSFER_OPEN_FAILED, as_is},
#ifdef _WIN32
        {"a file another program holds open without sharing", plain, LPR_TRANSFER_OPEN_FAILED,
         [&](const std::function<void()>& transfer) {
             HANDLE held = CreateFileA(plain.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
             transfer();
             CloseHandle(held);
         }},
#else
        {"a file the caller may not read", plain, LPR_TRANSFER_OPEN_FAILED,
         [&](const std::function<void()>& transfer) {
             ASSERT_EQ(chmod(plain.c_str(), 0), 0);
             testsupport::WithoutPermissionOverride(transfer);
             chmod(plain.c_str(), 0644);
         }},
        {"a file in a folder the caller may not enter", dir + "closed/inside.bin", LPR_TRANSFER_OPEN_FAILED,
         [&](const std::function<void()>& transfer) {
             const std::string closed = dir + "closed";
             ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
             WriteEarlierFile(closed + "/inside.bin", "0123456789");
             ASSERT_EQ(chmod(closed.c_str(), 0600), 0) << "readable, but not to be entered";
             testsupport::WithoutPermissionOverride(transfer);
             chmod(closed.c_str(), 0700);
         }},
#endif
    };
    for (const Case& c : cases) {
        int result = -100;
        c.under([&] { result = JxLPRClient_TransferFileCMD(m_handle, c.path.c_str(), "d"); });
        EXPECT_EQ(result, c.result) << c.what;
    }
    EXPECT_TRUE(camera().Requests(simcam::Channel::kCommand).empty()) << "nothing is sent for a file that fails";
}

// What a technician does to the image while it uploads: runs once, from
// the first progress report on.
struct ImageChange {
    std::string path;
    std::function<void(const std::string&)> change;
    bool done = false;
};

void JXLPR_CALL ChangeImageDuringUpload(LPR_HANDLE, int, void* user)
{
    auto* c = static_cast<ImageChange*>(user);
    if (!c->done) {
        c->done = true;
        c->change(c->path);
    }
}

TEST_F(ExportFiles, UpgradeSendsTheImageAsItWasWhenTheUpgradeBegan)
{
    const size_t size = 100000;
    const Bytes original = Pattern(size, 7);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"a corrected image copied over it from byte 40,000",
         [](const std::string& path) {
             const Bytes other = Pattern(60000, 8);
             FILE* f = std::fopen(path.c_str(), "r+b");
             ASSERT_NE(f, nullptr);
             ASSERT_EQ(std::fseek(f, 40000, SEEK_SET), 0);
             ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), f), other.size());
             ASSERT_EQ(std::fclose(f), 0);
         }},
        {"the image cut to 20,000 bytes",
         [&original](const std::string& path) {
             FILE* f = std::fopen(path.c_str(), "wb");
             ASSERT_NE(f, nullptr);
             ASSERT_EQ(std::fwrite(original.data(), 1, 20000, f), 20000u);
             ASSERT_EQ(std::fclose(f), 0);
         }},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera().ClearRequests();
        const std::string path = testsupport::MakeScratchDir("upgrade_" + std::to_string(row++)) + "fw.bin";
        WriteEarlierFile(path, Text(original));
        ImageChange change{path, c.change};
        ASSERT_EQ(JxLPRClient_UpgradeStatusCallBack(m_handle, ChangeImageDuringUpload, &change), 1);
        EXPECT_EQ(JxLPRClient_UpgradeRequest(m_handle, path.c_str()), LPR_UPGRADE_OK);
        JxLPRClient_UpgradeStatusCallBack(m_handle, nullptr, nullptr);
        ASSERT_TRUE(change.done);
        ASSERT_FALSE(ReadFile(path) == Text(original)) << "the file changed during the upload";

        const std::vector<simcam::Request> requests = camera().Requests(simcam::Channel::kCommand);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].command, kCmdUpgradeAnnounce);
        EXPECT_EQ(requests[0].parameter, size);
        EXPECT_EQ(requests[1].command, kCmdUpgradeData);
        EXPECT_EQ(requests[1].length, size);
        EXPECT_TRUE(requests[1].body == original) << "the camera got the image as it was, byte for byte";
    }
}

// A camera on an address of its own that reads at most bodyBytes of each
// request's body, answers with `status` and closes (with the rest of the
// body unread). recvBuffer as for peer::ScriptedPeer.
std::unique_ptr<peer::ScriptedPeer> AnsweringCamera(size_t bodyBytes, uint32_t status, const char* name,
                                                    int recvBuffer = 0)
{
    return std::make_unique<peer::ScriptedPeer>(
        peer::NextAddress(), peer::kCommandPort,
        [bodyBytes, status](peer::Connection& conn) {
            peer::Frame request;
            if (!conn.ReadFramePart(&request, bodyBytes))
                return;
            conn.SendHeader(peer::kCommandMagic, request.command | peer::kReply, 4);
            conn.SendU32(status);
        },
        name, recvBuffer);
}

// A camera that answers 0 to an image of which only a part arrived (it took
// the first piece and closed): the upgrade is no success. A missing image
// makes no connection at all.
TEST(UpgradeLink, AnImageCutShortIsNeverASuccess)
{
    const std::unique_ptr<peer::ScriptedPeer> answering =
        AnsweringCamera(jxlpr::CTcpSocket::kPieceSize, 0, "takes a piece and says 0", 16 * 1024);
    peer::ScriptedPeer& camera = *answering;
    ASSERT_TRUE(camera.Listening());
    auto connection = std::make_shared<jxlpr::NET_AVPlayer>(camera.Address().c_str(), LPR_RTSP_PORT_MAIN);
    LPR_HANDLE handle = jxlpr::HandleTable::Instance().Insert(connection);

    const std::string dir = testsupport::MakeScratchDir("upgrade_cut");
    EXPECT_EQ(JxLPRClient_UpgradeRequest(handle, (dir + "missing.bin").c_str()), LPR_UPGRADE_FILE_ERROR);
    EXPECT_EQ(camera.Connections(), 0) << "a missing image makes no connection";

    // Far more than the two sides' buffers take ahead of the camera.
    const std::string path = dir + "fw.img";
    WriteEarlierFile(path, Text(Pattern(16u << 20, 9)));
    const int result = JxLPRClient_UpgradeRequest(handle, path.c_str());
    EXPECT_NE(result, LPR_UPGRADE_OK);
    EXPECT_EQ(camera.Connections(), 2) << "announcement and image";
    jxlpr::HandleTable::Instance().Remove<jxlpr::NET_AVPlayer>(handle);
    std::remove(path.c_str());
}

// A file of `size` bytes that takes no room on the disk: one hole.
bool MakeSparseFile(const std::string& path, uint64_t size)
{
#ifdef _WIN32
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Without it NTFS would reserve the whole length.
    DWORD unused = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool made = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
#else
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool made = ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
    return std::fclose(f) == 0 && made;
#endif
}

// A firmware file larger than the library can hold in memory (a disk image
// picked by mistake): the upgrade reports a file error, the transfer no
// memory, both before anything goes to the camera; alike in the 64-bit build
// and in the 32-bit one, which cannot hold such a file at all. A file the
// library holds is still announced and left to the camera, which refuses it
// here. The large files are holes that take no room on the disk.
TEST(UpgradeLink, AFileLargerThanTheLibraryCanHoldIsAFileErrorBeforeAnyTraffic)
{
    const std::unique_ptr<peer::ScriptedPeer> answering =
        AnsweringCamera(0, LPR_UPGRADE_TOO_LARGE, "refuses every file as too large");
    peer::ScriptedPeer& camera = *answering;
    ASSERT_TRUE(camera.Listening());
    auto connection = std::make_shared<jxlpr::NET_AVPlayer>(camera.Address().c_str(), LPR_RTSP_PORT_MAIN);
    const LPR_HANDLE handle = jxlpr::HandleTable::Instance().Insert(connection);

    struct Case {
        const char* what;
        uint64_t size;
        int upgrade;
        int transfer;
        bool announced;
    } cases[] = {
        {"2 GiB, one byte above the limit", uint64_t{LPR_UPGRADE_MAX_FILE} + 1, LPR_UPGRADE_FILE_ERROR,
         LPR_TRANSFER_NO_MEMORY, false},
        {"3 GB", 3000000000u, LPR_UPGRADE_FILE_ERROR, LPR_TRANSFER_NO_MEMORY, false},
        {"4 GiB less one byte, the most the length word carries", 0xFFFFFFFFu, LPR_UPGRADE_FILE_ERROR,
         LPR_TRANSFER_NO_MEMORY, false},
        {"4 GiB and one byte", 0x100000001u, LPR_UPGRADE_FILE_ERROR, LPR_TRANSFER_NO_MEMORY, false},
        {"100,000 bytes", 100000, LPR_UPGRADE_TOO_LARGE, LPR_UPGRADE_TOO_LARGE, true},
    };
    const std::string dir = testsupport::MakeScratchDir("upgrade_large");
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "disk" + std::to_string(row++) + ".img";
        ASSERT_TRUE(MakeSparseFile(path, c.size)) << path;
        std::error_code error;
        ASSERT_EQ(std::filesystem::file_size(path, error), c.size) << "the file's size as made";
        const std::string transferPath = path.substr(0, path.size() - 4) + ".bin";
        ASSERT_EQ(std::rename(path.c_str(), transferPath.c_str()), 0);
        const int before = camera.Connections();
        EXPECT_EQ(JxLPRClient_TransferFileCMD(handle, transferPath.c_str(), "d"), c.transfer);
        ASSERT_EQ(std::rename(transferPath.c_str(), path.c_str()), 0);
        EXPECT_EQ(JxLPRClient_UpgradeRequest(handle, path.c_str()), c.upgrade);
        EXPECT_EQ(camera.Connections() - before, c.announced ? 2 : 0) << "descriptor and announcement only";
        std::remove(path.c_str());
    }
    for (const peer::Frame& frame : camera.Frames())
        EXPECT_EQ(frame.parameter, 100000u) << "only the file the library holds was announced";
    // The ISP image and the configuration import have limits of their own.
    const std::string disk = dir + "disk.bin";
    ASSERT_TRUE(MakeSparseFile(disk, 3000000000u));
    const int before = camera.Connections();
    EXPECT_EQ(JxLPRClient_UpGradeISP(handle, disk.c_str()), 0);
    EXPECT_EQ(JxLPRClient_Import_Config(handle, disk.c_str()), LPR_IMPORT_FILE_ERROR);
    EXPECT_EQ(camera.Connections(), before);
    std::remove(disk.c_str());
    jxlpr::HandleTable::Instance().Remove<jxlpr::NET_AVPlayer>(handle);
}

// A byte buffer that holds at most 64 KiB, as a vector of the 32-bit library
// holds at most 2 GiB less one byte.
template <class T>
struct SmallHeap {
    using value_type = T;
    SmallHeap() = default;
    template <class U>
    SmallHeap(const SmallHeap<U>&)
    {
    }
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
    size_t max_size() const { return 64 * 1024; }
    bool operator==(const SmallHeap&) const { return true; }
    bool operator!=(const SmallHeap&) const { return false; }
};

// Reading a file whole is refused with NoMemory, never with an exception,
// when the buffer cannot hold it, when it is above the caller's limit or
// above the most the library holds in memory; a file that fits is read.
TEST(WholeFile, AFileTheBufferCannotHoldIsNoMemoryNotAnException)
{
    using jxlpr::FileReadError;
    const std::string dir = testsupport::MakeScratchDir("whole_file");
    const Bytes fits = Pattern(64 * 1024, 3);
    WriteEarlierFile(dir + "fits.bin", Text(fits));
    WriteEarlierFile(dir + "above.bin", Text(Pattern(64 * 1024 + 1, 3)));
    ASSERT_TRUE(MakeSparseFile(dir + "disk.img", 3000000000u));

    std::vector<uint8_t, SmallHeap<uint8_t>> small;
    FileReadError error = FileReadError::None;
    EXPECT_NO_THROW(error = jxlpr::ReadWholeFileInto((dir + "fits.bin").c_str(), UINT64_MAX, &small));
    EXPECT_EQ(error, FileReadError::None);
    EXPECT_TRUE(Bytes(small.begin(), small.end()) == fits);
    EXPECT_NO_THROW(error = jxlpr::ReadWholeFileInto((dir + "above.bin").c_str(), UINT64_MAX, &small))
        << "a file one byte longer than the buffer can be";
    EXPECT_EQ(error, FileReadError::NoMemory);

    struct Case {
        const char* file;
        uint64_t limit;
        FileReadError error;
    } cases[] = {
        {"fits.bin", 64 * 1024, FileReadError::None},
        {"fits.bin", 64 * 1024 - 1, FileReadError::NoMemory},
        {"disk.img", UINT64_MAX, FileReadError::NoMemory},
        {"disk.img", UINT32_MAX, FileReadError::NoMemory},
        {"none.bin", UINT64_MAX, FileReadError::Missing},
    };
    for (const Case& c : cases) {
        jxlpr::FileBytes read;
        EXPECT_NO_THROW(read = jxlpr::ReadWholeFile((dir + c.file).c_str(), c.limit)) << c.file << " " << c.limit;
        EXPECT_EQ(read.error, c.error) << c.file << " " << c.limit;
        EXPECT_EQ(read.bytes.size(), c.error == FileReadError::None ? fits.size() : 0u) << c.file << " " << c.limit;
    }
    std::remove((dir + "disk.img").c_str());
}

// A picture the camera no longer has (a card that recycled it between the
// listing and the click), never had, or has without a byte, and a pickup
// the camera refuses: each is a failure that leaves the caller's picture
// area, and an earlier file at the pickup's path, as they were.
TEST_F(ExportFiles, AReplyWithoutThePictureIsAFailureThatWritesNothing)
{
    camera().AddCardFile("/sd/20261216/recycled.jpg", Pattern(3000, 10));
    camera().AddCardFile("/sd/20261216/empty.jpg", Bytes());
    auto picture = std::make_unique<LPR_PICTURE_DATA>();
    ASSERT_EQ(JxLPRClient_GetPictureDate(m_handle, "/sd/20261216/recycled.jpg", picture.get()), 1);
    camera().RemoveCardFile("/sd/20261216/recycled.jpg");
    const char* paths[] = {"/sd/20261216/recycled.jpg", "/sd/20261216/never.jpg", "/sd/20261216/empty.jpg"};
    for (const char* path : paths) {
        std::memset(picture.get(), 0xAB, sizeof(LPR_PICTURE_DATA));
        EXPECT_EQ(JxLPRClient_GetPictureDate(m_handle, path, picture.get()), 0) << path;
        EXPECT_EQ(picture->length, 0u) << path;
        EXPECT_EQ(picture->data[0], 0xAB) << path << ": nothing in the picture area";
    }

    const std::string dir = testsupport::MakeScratchDir("pickup_refused");
    const std::string path = dir + "photo.jpg";
    WriteEarlierFile(path, "earlier photo");
    camera().SetPickupPhoto(Bytes());
    LPR_PICKUP_PHOTO_REQUEST request{};
    request.path = path.c_str();
    int status = -1;
    EXPECT_EQ(JxLPRClient_GetPickupPhoto(m_handle, &request, &status), 0);
    EXPECT_EQ(status, 1) << "the camera's word";
    EXPECT_EQ(ReadFile(path), "earlier photo") << "the earlier file, untouched";
    EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"photo.jpg"});
}

} // namespace
