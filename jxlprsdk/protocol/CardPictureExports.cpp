// The pictures on the camera's memory card: folder listings, single
// pictures, folder downloads and the pickup photo. Every length the camera
// gives is checked against its limit before anything is allocated or read;
// a folder download has no limit but the disk's, as it goes to its file
// piece by piece. These are bulk exchanges: each piece of a reply must
// arrive within the receive time-out, the reply as a whole may take longer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Files.h"
#include "protocol/ConfigExportSupport.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

namespace {

constexpr uint32_t kCmdPickupPhoto = 0x7300;
constexpr uint32_t kCmdPictureDir = 0x7301;
constexpr uint32_t kCmdPictureData = 0x7302;
constexpr uint32_t kCmdDownloadDir = 0x7303;
constexpr int kPathField = 128;
constexpr int kDownloadBlock = 140;
// The part of a folder download held in memory before it is written out.
constexpr uint32_t kDownloadBuffer = 256 * 1024;

struct Head12 {
    uint32_t status;
    uint32_t value; // count or length
    uint32_t unused;
};
static_assert(sizeof(Head12) == 12, "12-byte reply head");

// Sends a request whose body is the caller's text in a zeroed 128-byte
// field (never read beyond the text's end) and receives the reply header.
bool PathRequest(const NET_AVPlayer& connection, CTcpSocket& socket, uint32_t command, const char* text)
{
    char field[kPathField] = {};
    std::memcpy(field, text, strnlen(text, kPathField - 1));
    FrameHeader16 reply;
    return OpenExchange(connection, socket, command, field, kPathField, &reply, CTcpSocket::Bound::EachStep);
}

// Receives `length` bytes into the file at `path`, a buffer at a time. The
// file is written whole or not at all: a folder that did not arrive or could
// not be written whole leaves an earlier file of that name as it was.
bool ReceiveIntoFile(CTcpSocket& socket, uint32_t length, const char* path)
{
    kplat::AtomicFile file;
    if (!file.Open(path))
        return false;
    std::vector<uint8_t> buffer(std::min(length, kDownloadBuffer));
    for (uint32_t left = length; left > 0;) {
        const uint32_t size = std::min(left, kDownloadBuffer);
        if (socket.RecvPieces(buffer.data(), static_cast<int>(size)) != static_cast<int>(size) ||
            !file.Write(buffer.data(), size))
            return false;
        left -= size;
    }
    return file.Commit();
}

// A path request of an export answered with the 12-byte head of a listing
// or a picture, whose status goes into the caller's record; the rest of the
// reply is then read from `socket`.
struct PathReply {
    std::shared_ptr<NET_AVPlayer> connection;
    CTcpSocket socket;
    Head12 head{};

    // False when there is no connection, record or text (after their log
    // lines; nothing is sent) or the request or the head failed (after the
    // call's value line 0): the export returns 0 then.
    template <class Out>
    bool Open(const ExportCall& call, LPR_HANDLE handle, Out* out, uint32_t command, const char* text)
    {
        connection = call.Connection(handle, out);
        if (!connection)
            return false;
        if (!text) {
            call.Refuse();
            return false;
        }
        if (!PathRequest(*connection, socket, command, text) || socket.RecvFull(&head, 12) != 12) {
            call.Done(0);
            return false;
        }
        out->status = head.status;
        return true;
    }
};

} // namespace

JXLPR_EXPORT(int) JxLPRClient_GetPictureDir(LPR_HANDLE handle, const char* folder, LPR_PICTURE_DIR* out) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    PathReply reply;
    if (!reply.Open(call, handle, out, kCmdPictureDir, folder))
        return 0;
    const Head12& head = reply.head;
    out->count = head.value;
    if (head.status != 0 || head.value == 0)
        return call.Done(0);
    if (out->count > LPR_PICTURE_DIR_MAX)
        out->count = LPR_PICTURE_DIR_MAX;
    const int bytes = static_cast<int>(out->count * sizeof(LPR_PICTURE_ENTRY));
    return call.Done(reply.socket.RecvPieces(out->entries, bytes) == bytes ? 1 : 0);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetPictureDate(LPR_HANDLE handle, const char* path, LPR_PICTURE_DATA* out) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    PathReply reply;
    if (!reply.Open(call, handle, out, kCmdPictureData, path))
        return 0;
    const Head12& head = reply.head;
    // A reply without the picture (a path the camera does not have, or no
    // longer has) is no picture; one larger than the caller's area is
    // refused, not cut. Neither leaves anything in the picture area.
    if (head.status != 0 || head.value == 0 || head.value > LPR_PICTURE_MAX_BYTES) {
        out->length = 0;
        return call.Done(0);
    }
    out->length = head.value;
    const int length = static_cast<int>(head.value);
    return call.Done(reply.socket.RecvPieces(out->data, length) == length ? 1 : 0);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_DownloadPicDir(LPR_HANDLE handle, const char* folder, const char* localPath) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle, folder);
    if (!connection)
        return 0;
    if (!localPath)
        return call.Refuse();
    CTcpSocket socket;
    uint8_t block[kDownloadBlock];
    if (!PathRequest(*connection, socket, kCmdDownloadDir, folder) ||
        socket.RecvFull(block, kDownloadBlock) != kDownloadBlock)
        return call.Done(0);
    uint32_t length = 0;
    std::memcpy(&length, block + 4, 4);
    // A folder that arrived but could not be stored is no success.
    return call.Done(ReceiveIntoFile(socket, length, localPath) ? 1 : 0);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_GetPickupPhoto(LPR_HANDLE handle, const LPR_PICKUP_PHOTO_REQUEST* request,
                                             int* status) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    std::shared_ptr<NET_AVPlayer> connection = call.Connection(handle, request);
    if (!connection)
        return 0;
    if (!status || !request->path)
        return call.Refuse();
    CTcpSocket socket;
    FrameHeader16 reply;
    Head12 head;
    if (!OpenExchange(*connection, socket, kCmdPickupPhoto, request->request, sizeof(request->request), &reply,
                      CTcpSocket::Bound::EachStep) ||
        socket.RecvFull(&head, 12) != 12)
        return call.Done(0);
    // The total counts the 12-byte head: anything shorter, or a photo above
    // the limit, is a malformed reply.
    if (head.value < 12 || head.value - 12 > LPR_PICKUP_MAX_BYTES)
        return call.Done(0);
    *status = static_cast<int>(head.status);
    // A refusal, or a reply without a photo, is no photo: the file at the
    // path stays as it was.
    const uint32_t length = head.value - 12;
    if (head.status != 0 || length == 0)
        return call.Done(0);
    std::vector<uint8_t> photo(length);
    if (socket.RecvPieces(photo.data(), static_cast<int>(length)) != static_cast<int>(length))
        return call.Done(0);
    return call.Done(kplat::WriteWholeFile(request->path, photo.data(), photo.size()) ? 1 : 0);
} JXLPR_CATCH(0)
