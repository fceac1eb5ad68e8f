// The process-wide table of live handles.
//
// Every object that the interface hands out by handle (connections, device
// searches, servers, station clients) is registered here under a positive
// 32-bit number. Functions resolve a handle under the table's lock into a
// shared reference, so the object stays alive while the function uses it even
// when another thread frees the handle meanwhile; an unknown or freed handle
// resolves to nothing, like 0.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace jxlpr {

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

class HandleTable {
public:
    static HandleTable& Instance();

    // Registers the object; returns its new handle (never 0, never a handle
    // still in use), or 0 when the object is null.
    int Insert(std::shared_ptr<HandleObject> object);

    // The live object behind a handle when it has the asked type.
    template <class T>
    std::shared_ptr<T> Find(int handle)
    {
        return std::dynamic_pointer_cast<T>(FindObject(handle));
    }

    // Removes the handle and returns its object (null when unknown); later
    // lookups of the handle fail at once.
    template <class T>
    std::shared_ptr<T> Remove(int handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(handle);
        if (it == m_objects.end())
            return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(it->second);
        if (typed)
            m_objects.erase(it);
        return typed;
    }

    // Removes every handle whose object has the asked type and returns those
    // objects; later lookups of their handles fail at once.
    template <class T>
    std::vector<std::shared_ptr<T>> RemoveAll()
    {
        std::vector<std::shared_ptr<T>> removed;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            if (auto typed = std::dynamic_pointer_cast<T>(it->second)) {
                removed.push_back(std::move(typed));
                it = m_objects.erase(it);
            } else {
                ++it;
            }
        }
        return removed;
    }

    // Whether any live handle's object has the asked type.
    template <class T>
    bool Holds()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_objects)
            if (std::dynamic_pointer_cast<T>(entry.second))
                return true;
        return false;
    }

    size_t Count();

private:
    std::shared_ptr<HandleObject> FindObject(int handle);

    std::mutex m_mutex;
    std::unordered_map<int, std::shared_ptr<HandleObject>> m_objects;
    int m_next = 1;
};

} // namespace jxlpr
