#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/Result.h"

namespace kesto::commands::resources {

// The handle a page holds for a native object.
using Rid = uint32_t;

// A native object handed to a page. Its concrete type is its kind: a lookup demands a
// type and refuses objects of another one.
class Resource {
public:
    virtual ~Resource() = default;
    // Runs when the page closes the object's handle; releasing the last reference is
    // enough for most kinds.
    virtual void close() { }
    // The native object the page holds through this one: two resources for the same
    // object share one handle in a table.
    virtual void const* identity() const { return this; }
};

// "The resource id 7 is invalid."
std::string invalid_rid_message(Rid rid);

// Native objects by handle. Handles are drawn from the system's random source, so a page
// cannot guess another's; a drawn handle that is taken is drawn again. An object handed
// out again keeps its handle, which then counts one more hold: the entry goes when every
// hold is closed, so a page that asks for the same objects again and again fills nothing.
// The lock is held only for the map operation: objects are closed and released outside it.
class HandleTable {
public:
    using Source = std::function<Rid()>;

    // The source draws handles; tests give one that repeats itself.
    explicit HandleTable(Source source = default_source());
    HandleTable(HandleTable const&) = delete;
    HandleTable& operator=(HandleTable const&) = delete;

    Rid add(std::shared_ptr<Resource> resource);

    // The object under the handle when it is of the demanded kind.
    template<typename Kind>
    Result<std::shared_ptr<Kind>> get(Rid rid) const
    {
        auto kind = std::dynamic_pointer_cast<Kind>(find(rid));
        if (!kind)
            return failure(invalid_rid_message(rid));
        return kind;
    }

    // Drops one hold of the entry; the last one removes it and closes its object, whatever
    // its kind.
    Result<void> close(Rid rid);

    bool contains(Rid rid) const;
    size_t size() const;
    // Releases every object without closing it, as when the table's owner goes.
    void clear();

    static Source default_source();

private:
    std::shared_ptr<Resource> find(Rid rid) const;

    Source m_source;

    struct Entry {
        std::shared_ptr<Resource> resource;
        uint64_t holds { 1 };
    };

    mutable std::mutex m_mutex;
    std::map<Rid, Entry> m_entries;
    std::unordered_map<void const*, Rid> m_rids;
};

}
