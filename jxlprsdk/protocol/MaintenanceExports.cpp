// Reboot, factory reset, the offline database, the memory card, the firmware
// upgrade and the general file transfer with their progress callback, and the
// export and import of the camera's configuration.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/Files.h"
#include "protocol/ConfigExportSupport.h"
#include "protocol/ConfigLogic.h"
#include "protocol/WholeFile.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

namespace {

constexpr uint32_t kCmdReboot = 0x1001;
constexpr uint32_t kCmdReset = 0x1002;
constexpr uint32_t kCmdUpgradeAnnounce = 0x1003;
constexpr uint32_t kCmdUpgradeData = 0x1004;
constexpr uint32_t kCmdConfigExport = 0x1005;
constexpr uint32_t kCmdConfigImport = 0x1006;
constexpr uint32_t kCmdIspImage = 0x1009;
constexpr uint32_t kCmdClearDb = 0x8000;
constexpr uint32_t kCmdTransferDescriptor = 0x0F110013;
constexpr uint32_t kCmdTransferData = 0x0F110014;

constexpr int kUpgradeTimeoutMs = 30000;
constexpr int kTransferTimeoutMs = 50000;
// The import waits this long for the camera's answer (it never waits forever).
constexpr int kImportSendTimeoutMs = 3000;
constexpr int kImportRecvTimeoutMs = 30000;

// The two steps of an upgrade or a transfer sent on one connection each.
enum class SendKind {
    UpgradeAnnounce,    // the file's length: no progress
    UpgradeData,        // the file: progress, and 100 when the camera accepts
    TransferDescriptor, // the descriptor text: no progress
    TransferData,       // the file: progress, and 100 once the camera answered
};

// Sends one step: the header, the body in pieces with progress, then the
// reply header and the status word. The connection is bounded step by step
// (each piece and each reply within the step's time-out), not as a whole.
//   LPR_UPGRADE_NOT_SENT   connection or header failed, no status word, a
//                          piece that could not be sent (the transfer stops
//                          there; the upgrade hears the camera's word first,
//                          and a camera that takes the cut file for a whole
//                          one is not believed);
//   LPR_UPGRADE_NO_REPLY   no reply header;
//   otherwise the camera's status word (for every kind: a refused data step
//   is reported, not taken for success).
int SendStep(NET_AVPlayer& connection, SendKind kind, uint32_t command, const uint8_t* data, uint32_t length,
             uint32_t parameter)
{
    const bool transfer = kind == SendKind::TransferDescriptor || kind == SendKind::TransferData;
    const int timeoutMs = transfer ? kTransferTimeoutMs : kUpgradeTimeoutMs;
    CTcpSocket socket;
    if (!socket.ConnectCommandPort(connection.m_szIP, timeoutMs, timeoutMs, CTcpSocket::Bound::EachStep) ||
        !socket.SendHeader(CFG_HEAD_FLAG, command, length, parameter))
        return LPR_UPGRADE_NOT_SENT;
    const bool progress = kind == SendKind::UpgradeData || kind == SendKind::TransferData;
    LPR_UpgradeStatusCallBack callback = connection.m_pfnUpgradeStatus;
    void* user = connection.m_pUpgradeUser;
    uint32_t sent = 0;
    while (sent < length) {
        const int size = static_cast<int>(std::min<uint32_t>(CTcpSocket::kPieceSize, length - sent));
        if (!socket.Send(data + sent, size)) {
            // The upgrade still waits for the camera's word on what arrived.
            if (transfer)
                return LPR_UPGRADE_NOT_SENT;
            break;
        }
        sent += static_cast<uint32_t>(size);
        if (progress && callback)
            callback(connection.m_hSelf, PiecePercent(length - sent, length), user);
    }
    FrameHeader16 reply;
    if (!socket.RecvHeader(&reply))
        return LPR_UPGRADE_NO_REPLY;
    uint32_t status = 0;
    if (!socket.RecvStatus(&status))
        return LPR_UPGRADE_NOT_SENT;
    // Fewer bytes than announced went out: whatever the camera says, it
    // does not have the file.
    if (sent < length)
        return status != 0 ? static_cast<int>(status) : LPR_UPGRADE_NOT_SENT;
    if (progress && callback && (transfer || status == 0))
        callback(connection.m_hSelf, 100, user);
    return static_cast<int>(status);
}

void ShowRefusedUpgradeFile()
{
#ifdef _WIN32
    ::MessageBoxW(nullptr, L"非有效的升级文件格式！", L"错误！", MB_OK);
#endif
}

int Upgrade(int site, const char* name, LPR_HANDLE handle, const char* path)
{
    ExportCall call(site, name);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle);
    if (!connection)
        return call.Done(LPR_UPGRADE_NOT_SENT);
    // The camera gets the file as it was when the upgrade began: it is read
    // whole before anything is sent, so a file copied over or cut meanwhile
    // never reaches the camera spliced, and every file problem is known
    // before any traffic. The camera decides on the sizes it takes; a file
    // larger than the library can hold in memory (a disk image picked by
    // mistake) is a file error before anything is sent.
    FileBytes file = ReadWholeFile(path, kLargestFileInMemory);
    if (file.error != FileReadError::None)
        return call.Done(LPR_UPGRADE_FILE_ERROR);
    const std::string extension = FileExtension(path);
    if (extension.empty())
        return call.Done(LPR_UPGRADE_BAD_NAME);
    if (extension != ".img" && extension != ".bin" && extension != ".apk") {
        ShowRefusedUpgradeFile();
        return call.Done(LPR_UPGRADE_NOT_SENT);
    }
    connection->m_hSelf = handle;
    const uint32_t length = static_cast<uint32_t>(file.bytes.size());
    const int announced = SendStep(*connection, SendKind::UpgradeAnnounce, kCmdUpgradeAnnounce, nullptr, 0, length);
    if (announced != LPR_UPGRADE_OK && announced != LPR_UPGRADE_LOW_MEMORY)
        return call.Done(announced);
    return call.Done(SendStep(*connection, SendKind::UpgradeData, kCmdUpgradeData, file.bytes.data(), length, 0));
}

} // namespace

JXLPR_EXPORT(int) JxLPRClient_RebootDevice(LPR_HANDLE handle, const int32_t* mode) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, kCmdReboot, mode);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ResetSettingDev(LPR_HANDLE handle, const int32_t* mode) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, kCmdReset, mode);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ClearDB(LPR_HANDLE handle) JXLPR_TRY
{
    return ExportCall(__LINE__, __func__).Write(handle, kCmdClearDb, nullptr, 0);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_FormatTFCard(LPR_HANDLE handle) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle);
    if (!connection)
        return call.Done(LPR_TFCARD_REQUEST_FAILED);
    return call.Done(connection->ConfigSet(kCmdFormatCard, nullptr, 0));
} JXLPR_CATCH(LPR_TFCARD_REQUEST_FAILED)

JXLPR_EXPORT(int) JxLPRClient_UpgradeRequest(LPR_HANDLE handle, const char* path) JXLPR_TRY
{
    return Upgrade(__LINE__, __func__, handle, path);
} JXLPR_CATCH(LPR_UPGRADE_NOT_SENT)

JXLPR_EXPORT(int) JxLPRClient_UpgradeCMD(LPR_HANDLE handle, const char* path) JXLPR_TRY
{
    return Upgrade(__LINE__, __func__, handle, path);
} JXLPR_CATCH(LPR_UPGRADE_NOT_SENT)

JXLPR_EXPORT(int) JxLPRClient_UpgradeRobotCMD(LPR_HANDLE handle, const char* path) JXLPR_TRY
{
    return Upgrade(__LINE__, __func__, handle, path);
} JXLPR_CATCH(LPR_UPGRADE_NOT_SENT)

JXLPR_EXPORT(int) JxLPRClient_UpGradeISP(LPR_HANDLE handle, const char* path) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle);
    if (!connection)
        return 0;
    // The whole image goes in one set; a file above the ISP image's limit is
    // not an ISP image and is not sent.
    FileBytes file = ReadWholeFile(path, LPR_ISP_MAX_FILE);
    if (file.error != FileReadError::None)
        return call.Done(0);
    return call.Done(connection->ConfigSet(kCmdIspImage, file.bytes.data(), static_cast<int>(file.bytes.size())));
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_TransferFileCMD(LPR_HANDLE handle, const char* path, const char* descriptor) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle);
    if (!connection)
        return call.Done(LPR_UPGRADE_NOT_SENT);
    FileBytes file = ReadWholeFile(path, kLargestFileInMemory);
    switch (file.error) {
    case FileReadError::None:
        break;
    case FileReadError::Missing:
        return call.Done(LPR_UPGRADE_FILE_ERROR);
    case FileReadError::NoMemory:
        return call.Done(LPR_TRANSFER_NO_MEMORY);
    case FileReadError::OpenFailed:
        return call.Done(LPR_TRANSFER_OPEN_FAILED);
    case FileReadError::ShortRead:
        return call.Done(LPR_TRANSFER_READ_FAILED);
    }
    const std::string extension = FileExtension(path);
    if (extension.empty())
        return call.Done(LPR_UPGRADE_BAD_NAME);
    if (extension == ".img" || extension == ".apk")
        return call.Done(LPR_UPGRADE_NOT_SENT);
    connection->m_hSelf = handle;
    const uint32_t length = static_cast<uint32_t>(file.bytes.size());
    const size_t descriptorLength = descriptor ? std::strlen(descriptor) : 0;
    const int described =
        SendStep(*connection, SendKind::TransferDescriptor, kCmdTransferDescriptor,
                 reinterpret_cast<const uint8_t*>(descriptor), static_cast<uint32_t>(descriptorLength), length);
    if (described != LPR_UPGRADE_OK && described != LPR_UPGRADE_LOW_MEMORY)
        return call.Done(described);
    return call.Done(
        SendStep(*connection, SendKind::TransferData, kCmdTransferData, file.bytes.data(), length, 0));
} JXLPR_CATCH(LPR_UPGRADE_NOT_SENT)

JXLPR_EXPORT(int) JxLPRClient_Export_Config(LPR_HANDLE handle, const char* path) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle);
    if (!connection)
        return 0;
    std::vector<uint8_t> area(LPR_CONFIG_AREA_SIZE, 0);
    CTcpSocket socket;
    FrameHeader16 reply;
    if (!OpenExchange(*connection, socket, kCmdConfigExport, nullptr, 0, &reply, CTcpSocket::Bound::EachStep) ||
        reply.command != (kCmdConfigExport | kReplyFlag))
        return call.Done(0);
    // The area's size decides, whatever length the reply announces; a reply
    // without body leaves the area empty.
    if (reply.length != 0 && socket.RecvPieces(area.data(), LPR_CONFIG_AREA_SIZE) != LPR_CONFIG_AREA_SIZE)
        return call.Done(0);
    uint32_t length = 0;
    std::memcpy(&length, area.data(), 4);
    // An empty or oversized configuration is no export.
    if (length == 0 || length > LPR_CONFIG_MAX_BYTES)
        return call.Done(0);
    return call.Done(kplat::WriteWholeFile(path, area.data() + 4, length) ? 1 : -1);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_Import_Config(LPR_HANDLE handle, const char* path) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle);
    if (!connection)
        return call.Done(LPR_IMPORT_FAILED);
    FileBytes file = ReadWholeFile(path, LPR_CONFIG_MAX_BYTES);
    if (file.error != FileReadError::None)
        return call.Done(LPR_IMPORT_FILE_ERROR);
    std::vector<uint8_t> area(LPR_CONFIG_AREA_SIZE, 0);
    const uint32_t length = static_cast<uint32_t>(file.bytes.size());
    std::memcpy(area.data(), &length, 4);
    std::memcpy(area.data() + 4, file.bytes.data(), length);
    CTcpSocket socket;
    if (!socket.ConnectCommandPort(connection->m_szIP, kImportSendTimeoutMs, kImportRecvTimeoutMs,
                                   CTcpSocket::Bound::EachStep))
        return call.Done(LPR_IMPORT_FAILED);
    if (!socket.SendHeader(CFG_HEAD_FLAG, kCmdConfigImport, LPR_CONFIG_AREA_SIZE, 0) ||
        !socket.SendPieces(area.data(), LPR_CONFIG_AREA_SIZE))
        return call.Done(LPR_IMPORT_NOT_SENT);
    FrameHeader16 reply;
    if (!socket.RecvHeader(&reply))
        return call.Done(LPR_IMPORT_FAILED);
    if (reply.command != (kCmdConfigImport | kReplyFlag) || reply.length == 0)
        return call.Done(LPR_IMPORT_FAILED);
    uint32_t status = 0;
    if (!socket.RecvStatus(&status))
        return call.Done(LPR_IMPORT_NO_STATUS);
    switch (status) {
    case 0:
        return call.Done(LPR_IMPORT_OK);
    case 1:
        return call.Done(LPR_IMPORT_STATUS_1);
    case 2:
        return call.Done(LPR_IMPORT_STATUS_2);
    default:
        return call.Done(LPR_IMPORT_FAILED);
    }
} JXLPR_CATCH(LPR_IMPORT_FAILED)
