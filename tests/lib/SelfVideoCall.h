// A callback that stops or reopens its own connection's video, or stops the
// connection, once: from the message callback (the video source's thread) or
// from the per-frame drawing callback (the display thread). Used by the
// library tests and by the display test in a real window.
#pragma once

#include <atomic>
#include <cstdint>

#include "JxLPRSDK.h"
#include "platform/Sync.h"

namespace selfcall {

enum class Action { StopVideo, Reopen, StopConnection };

struct SelfCall {
    Action action = Action::StopVideo;
    LPR_HANDLE handle = 0;
    int trigger = NET_MSG_CONNECTED; // the message that triggers it (message callback)
    std::atomic<int> armed{0};
    std::atomic<int> done{0};
    std::atomic<int> results{0}; // the sum of the results of the calls made
    std::atomic<uint32_t> spentMs{0};
    std::atomic<int> calls{0};   // callbacks of either kind

    void Act(LPR_HANDLE h)
    {
        if (armed.exchange(0) != 1)
            return;
        const uint32_t start = kplat::TickCount();
        int sum = 0;
        switch (action) {
        case Action::StopVideo:
            sum = JxLPRClient_StopvideoStream(h);
            break;
        case Action::Reopen:
            sum = JxLPRClient_StopvideoStream(h) + JxLPRClient_OpenvideoStream(h);
            break;
        case Action::StopConnection:
            sum = JxLPRClient_Stop(h);
            break;
        }
        spentMs = kplat::TickCount() - start;
        results = sum;
        done = 1;
    }
};

// Registered with the SelfCall as the user data (the drawing callbacks get
// the message callback's user data).
inline void JXLPR_CALL ActOnMessage(LPR_HANDLE h, int message, void*, int, void* user)
{
    auto* self = static_cast<SelfCall*>(user);
    ++self->calls;
    if (message == self->trigger)
        self->Act(h);
}

inline void JXLPR_CALL ActOnShownFrame(void* user, const LPR_IMAGE* scene)
{
    auto* self = static_cast<SelfCall*>(user);
    ++self->calls;
    if (!scene)
        self->Act(self->handle);
}

} // namespace selfcall
