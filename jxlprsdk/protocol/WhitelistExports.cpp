// The camera's whitelist and its event log.
#include <algorithm>

#include "protocol/ConfigExportSupport.h"
#include "protocol/ConfigLogic.h"
#include "session/ExportGuard.h"

using namespace jxlpr;
using namespace jxlpr::cfg;

namespace {

constexpr uint32_t kAddOneWhite = 0x7100;
constexpr uint32_t kPageSlots = 20;
constexpr int kPlateFieldSize = 16;

// Adds one entry: header {magic, 0x7100, 176, 0} and the entry; the reply
// header must carry 0xF0007100 and the stored entry (with the index the camera
// gave it) must follow whole. Only then is it copied over the caller's entry.
int AddOneWhiteRequest(const NET_AVPlayer& connection, LPR_WHITELIST_ENTRY& entry)
{
    constexpr int kEntrySize = static_cast<int>(sizeof(LPR_WHITELIST_ENTRY));
    CTcpSocket socket;
    FrameHeader16 reply{};
    if (!OpenExchange(connection, socket, kAddOneWhite, &entry, kEntrySize, &reply))
        return 0;
    // A reply that does not announce a whole entry cannot carry one.
    if (reply.command != (kAddOneWhite | kReplyFlag) || reply.length < static_cast<uint32_t>(kEntrySize))
        return 0;
    LPR_WHITELIST_ENTRY stored;
    if (socket.RecvFull(&stored, kEntrySize) != kEntrySize)
        return 0;
    entry = stored;
    return 1;
}

// A page never claims more entries than it has slots.
void BoundCount(uint32_t& count) { count = std::min(count, kPageSlots); }

} // namespace

JXLPR_EXPORT(int) JxLPRClient_AddOneWhite(LPR_HANDLE handle, LPR_WHITELIST_ENTRY* entry) JXLPR_TRY
{
    return WithRecord(handle, __LINE__, __func__, entry, AddOneWhiteRequest);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_AddWhiteList(LPR_HANDLE handle, const LPR_WHITELIST_BATCH* batch) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7101, batch);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_DeleteOneWhite(LPR_HANDLE handle, const int64_t* index) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7102, index);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ClearWhiteList(LPR_HANDLE handle)
JXLPR_TRY
{
    return Action(handle, __LINE__, __func__, 0x7103);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_ModifyWhiteList(LPR_HANDLE handle, const LPR_WHITELIST_ENTRY* entry) JXLPR_TRY
{
    return SetRecord(handle, __LINE__, __func__, 0x7104, entry);
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_QueryByChePai(LPR_HANDLE handle, const char* plate, LPR_WHITELIST_ENTRY* entry) JXLPR_TRY
{
    ExportCall call(__LINE__, __func__);
    auto connection = call.Connection(handle);
    if (!connection)
        return 0;
    char request[kPlateFieldSize];
    if (!entry || !CopyTextToField(request, sizeof request, plate))
        return call.Refuse();
    return call.Done(
        connection->ConfigGet(0x7105, request, kPlateFieldSize, entry, static_cast<int>(sizeof *entry)));
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_QueryByPage(LPR_HANDLE handle, const LPR_WHITELIST_QUERY* query,
                                          LPR_WHITELIST_PAGE* page) JXLPR_TRY
{
    const int result = Query(handle, __LINE__, __func__, 0x7106, query, page);
    if (result)
        BoundCount(page->count);
    return result;
} JXLPR_CATCH(0)

JXLPR_EXPORT(int) JxLPRClient_QueryLog(LPR_HANDLE handle, const LPR_LOG_QUERY* query, LPR_LOG_PAGE* page) JXLPR_TRY
{
    const int result = Query(handle, __LINE__, __func__, 0x7400, query, page);
    if (result)
        BoundCount(page->count);
    return result;
} JXLPR_CATCH(0)
