#include "web/UrlPatternComponent.h"

#include <algorithm>
#include <array>

namespace kesto::web {

Result<UrlPatternComponent> UrlPatternComponent::compile(std::string_view input, urlpattern::EncodingCallback const& encoding_callback, urlpattern::Options const& options)
{
    auto parts = urlpattern::parse_pattern_string(input, options, encoding_callback);
    if (!parts)
        return std::unexpected(parts.error());
    auto [regular_expression_string, names] = urlpattern::generate_regular_expression_and_name_list(*parts, options);
    auto regular_expression = RegExp::create(regular_expression_string, options.ignore_case);
    if (!regular_expression)
        return failure("invalid URL pattern: " + regular_expression.error().message);
    bool const has_regexp_groups = std::ranges::any_of(*parts, [](auto const& part) { return part.type == urlpattern::PartType::Regexp; });
    return UrlPatternComponent {
        urlpattern::generate_pattern_string(*parts, options),
        std::move(*regular_expression),
        std::move(names),
        has_regexp_groups,
    };
}

bool UrlPatternComponent::matches_a_special_scheme() const
{
    static constexpr std::array<std::string_view, 6> SPECIAL_SCHEMES { "ftp", "file", "http", "https", "ws", "wss" };
    return std::ranges::any_of(SPECIAL_SCHEMES, [this](auto scheme) { return regular_expression.test(scheme); });
}

}
