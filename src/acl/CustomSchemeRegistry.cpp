/*
 * A mutex-guarded set of scheme names; adding a duplicate changes nothing.
 */
#include "acl/CustomSchemeRegistry.h"

namespace kesto::acl {

void CustomSchemeRegistry::add(std::string scheme)
{
    std::lock_guard lock(m_lock);
    m_schemes.insert(std::move(scheme));
}

bool CustomSchemeRegistry::contains(std::string_view scheme) const
{
    std::lock_guard lock(m_lock);
    return m_schemes.contains(scheme);
}

}
