/*
 * Implements the handle table with two maps under one mutex, kept in step by add, close and clear.
 * m_entries maps each handle to its object and hold count. m_rids maps each object's identity back
 * to its handle, so an object added again is recognized.
 */
#include "commands/resources/HandleTable.h"

#include "base/RandomBytes.h"

namespace kesto::commands::resources {

std::string invalid_rid_message(Rid rid)
{
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

HandleTable::Source HandleTable::default_source()
{
    return random_u32;
}

HandleTable::HandleTable(Source source)
    : m_source(std::move(source))
{
}

Rid HandleTable::add(std::shared_ptr<Resource> resource)
{
    // The identity is read before locking. A second add of the same object returns the existing
    // handle with one more hold, and the resource passed in is dropped.
    void const* const identity = resource->identity();
    std::lock_guard lock(m_mutex);
    if (auto held = m_rids.find(identity); held != m_rids.end()) {
        ++m_entries.at(held->second).holds;
        return held->second;
    }
    Rid rid = m_source();
    // Draws again until the handle is unused in this table.
    while (m_entries.contains(rid))
        rid = m_source();
    m_entries.emplace(rid, Entry { std::move(resource) });
    m_rids.emplace(identity, rid);
    return rid;
}

std::shared_ptr<Resource> HandleTable::find(Rid rid) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(rid);
    return it == m_entries.end() ? nullptr : it->second.resource;
}

Result<void> HandleTable::close(Rid rid)
{
    std::shared_ptr<Resource> resource;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(rid);
        if (it == m_entries.end())
            return failure(invalid_rid_message(rid));
        // With two holds, the first close only counts down, and the object stays reachable under
        // its handle.
        if (--it->second.holds > 0)
            return {};
        resource = std::move(it->second.resource);
        m_rids.erase(resource->identity());
        m_entries.erase(it);
    }
    // close runs after the lock is released, so a close that reaches this table again does not
    // wait on its mutex.
    resource->close();
    return {};
}

bool HandleTable::contains(Rid rid) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.contains(rid);
}

size_t HandleTable::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void HandleTable::clear()
{
    std::map<Rid, Entry> released;
    {
        std::lock_guard lock(m_mutex);
        // The swapped-out objects are released when `released` goes out of scope, after the lock
        // is dropped.
        released.swap(m_entries);
        m_rids.clear();
    }
}

}
