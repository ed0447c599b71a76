#pragma once

#include <string_view>

#include "base/Result.h"
#include "web/Url.h"
#include "web/UrlPattern.h"

namespace kesto::acl {

// The URL pattern of a remote grant, compiled once; a remote page may use the grant only
// when its URL matches.
class RemoteUrlMatcher {
public:
    // Fails with the pattern named when it is not a valid, complete URL pattern.
    static Result<RemoteUrlMatcher> compile(std::string_view pattern);

    bool matches(web::Url const& page_url) const;

private:
    explicit RemoteUrlMatcher(web::UrlPattern pattern)
        : m_pattern(std::move(pattern))
    {
    }

    web::UrlPattern m_pattern;
};

}
