#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "web/RegExp.h"
#include "web/UrlPatternParser.h"

namespace kesto::web {

// One compiled component of a URL pattern: its canonical pattern text, the regular
// expression it matches with, and the names of its groups in capture order.
struct UrlPatternComponent {
    std::string pattern_string;
    RegExp regular_expression;
    std::vector<std::string> group_names;
    bool has_regexp_groups = false;

    static Result<UrlPatternComponent> compile(std::string_view input, urlpattern::EncodingCallback const&, urlpattern::Options const&);

    // For a protocol component: whether it matches one of the special schemes, which makes
    // the pathname hierarchical.
    bool matches_a_special_scheme() const;
};

}
