// The common frame of the functions that hand their work to a connection's
// display.
#pragma once

#include <memory>

#include "JxLPRSDK.h"
#include "display/Display.h"
#include "session/NetAVPlayer.h"
#include "session/SdkLog.h"

namespace jxlpr {

// Writes the entry line, resolves the handle and returns call(display) for a
// connection with a display, else 0; then the value line.
template <class Call>
int CallDisplay(LPR_HANDLE handle, int site, const char* name, Call call)
{
    LogEntry(site, name);
    std::shared_ptr<NET_AVPlayer> connection = ResolveConnection(handle, site, name);
    if (!connection)
        return 0;
    int result = 0;
    connection->WithDisplay([&](CDisplay& display) { result = call(display); });
    LogValue(site, result);
    return result;
}

} // namespace jxlpr
