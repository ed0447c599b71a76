#include "acl/RemoteUrlMatcher.h"

namespace kesto::acl {

// FIXME: Match with the URL pattern matcher once it is in the tree. Until then a remote
// grant cannot be built, so start-up fails rather than grant a remote page too much.
Result<RemoteUrlMatcher> RemoteUrlMatcher::compile(std::string_view pattern)
{
    return failure("remote grant `" + std::string(pattern) + "` needs URL pattern support");
}

bool RemoteUrlMatcher::matches(web::Url const&) const
{
    return false;
}

}
