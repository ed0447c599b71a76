#pragma once

#include <string_view>

#include "base/Result.h"
#include "web/UrlPattern.h"

namespace kesto::web::urlpattern {

// Splits a pattern given as one string ("https://:sub.example.com/*?q=:q") into its
// components, leaving each component's pattern text as it was written. Components the string
// does not reach stay unset.
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}
