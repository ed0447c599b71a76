#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"

// Each URL component's canonical form, as the URL parser would leave it. Used on the fixed
// text of a pattern and on the components of a URL to be matched; a value the URL parser
// refuses is a failure.
namespace kesto::web::urlpattern {

Result<std::string> canonicalize_protocol(std::string_view);
Result<std::string> canonicalize_username(std::string_view);
Result<std::string> canonicalize_password(std::string_view);
// Hosts are read as a special scheme's URLs read them: as domains, through IDNA.
Result<std::string> canonicalize_hostname(std::string_view);
Result<std::string> canonicalize_ipv6_hostname(std::string_view);
// With a protocol, that scheme's default port becomes the empty string.
Result<std::string> canonicalize_port(std::string_view, std::optional<std::string_view> protocol = {});
Result<std::string> canonicalize_pathname(std::string_view);
Result<std::string> canonicalize_opaque_pathname(std::string_view);
Result<std::string> canonicalize_search(std::string_view);
Result<std::string> canonicalize_hash(std::string_view);

}
