#include "acl/RemoteUrlMatcher.h"

#include <string>

namespace kesto::acl {

Result<RemoteUrlMatcher> RemoteUrlMatcher::compile(std::string_view pattern)
{
    // No base URL: a remote grant's pattern must name its protocol itself.
    auto compiled = web::UrlPattern::create(std::string(pattern));
    if (!compiled)
        return failure("invalid remote URL pattern `" + std::string(pattern) + "`: " + compiled.error().message);
    return RemoteUrlMatcher(std::move(*compiled));
}

bool RemoteUrlMatcher::matches(web::Url const& page_url) const
{
    auto matched = m_pattern.test(page_url.href());
    return matched && *matched;
}

}
