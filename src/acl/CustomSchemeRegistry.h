#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace kesto::acl {

// The custom URI schemes the application registers for itself. A page served under
// "<scheme>.localhost" of one of them is the application's own content. Guarded by its
// own lock, which is never held together with another.
class CustomSchemeRegistry {
public:
    void add(std::string scheme);
    bool contains(std::string_view scheme) const;

private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_schemes;
};

}
