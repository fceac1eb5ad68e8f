// The connection messages a test receives through LPR_MsgCallBack: set
// connection.m_pfnMsg = &MessageLog::OnMessage and m_pUser to the log.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "JxLPRSDK.h"
#include "platform/Sync.h"

class MessageLog {
public:
    static void JXLPR_CALL OnMessage(LPR_HANDLE, int message, void*, int, void* user)
    {
        auto* log = static_cast<MessageLog*>(user);
        std::lock_guard<std::mutex> guard(log->m_lock);
        log->m_messages.push_back(message);
    }
    std::vector<int> Messages()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
    }
    int Count(int message)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), message));
    }
    // Waits until the messages are exactly the given ones.
    bool WaitFor(const std::vector<int>& expected, uint32_t timeoutMs = 20000)
    {
        for (uint32_t start = kplat::TickCount(); kplat::TickCount() - start < timeoutMs; kplat::SleepMs(10)) {
            if (Messages() == expected)
                return true;
        }
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_messages;
};
