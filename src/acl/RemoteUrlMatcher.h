#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"
#include "web/Url.h"

namespace kesto::acl {

// The URL pattern of a remote grant, compiled once; a remote page may use the grant only
// when its URL matches.
class RemoteUrlMatcher {
public:
    static Result<RemoteUrlMatcher> compile(std::string_view pattern);

    bool matches(web::Url const& page_url) const;

private:
    RemoteUrlMatcher() = default;

    std::string m_pattern;
};

}
