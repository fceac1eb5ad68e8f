#include "session/HandleTable.h"

#include <climits>

namespace jxlpr {

HandleTable& HandleTable::Instance()
{
    static HandleTable* table = new HandleTable(); // outlives every library thread
    return *table;
}

int HandleTable::Insert(std::shared_ptr<HandleObject> object)
{
    if (!object)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Numbers count up and wrap to 1, skipping any still in use, so a freed
    // handle is not issued again soon.
    for (;;) {
        int handle = m_next;
        m_next = (m_next == INT_MAX) ? 1 : m_next + 1;
        if (m_objects.find(handle) == m_objects.end()) {
            m_objects.emplace(handle, std::move(object));
            return handle;
        }
    }
}

std::shared_ptr<HandleObject> HandleTable::FindObject(int handle)
{
    if (handle <= 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

size_t HandleTable::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.size();
}

} // namespace jxlpr
