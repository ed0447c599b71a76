#include "web/UrlPatternComponent.h"

#include <algorithm>
#include <array>

namespace kesto::web {

namespace {

Result<UrlPatternComponent> compile_component(std::string_view input, urlpattern::EncodingCallback const& encoding_callback, urlpattern::Options const& options)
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

}

Result<UrlPatternComponent> UrlPatternComponent::compile(std::string_view input, urlpattern::EncodingCallback const& encoding_callback, urlpattern::Options const& options)
{
    // The full wildcard, which most patterns have for most components, makes the same
    // component whatever the options but the case (its only part has no text to encode,
    // and no delimiter or prefix to look at): it is compiled once for each case.
    if (input == "*") {
        static auto const s_wildcards = [] {
            auto const keep = [](std::string_view text) -> Result<std::string> { return std::string(text); };
            return std::array {
                compile_component("*", keep, urlpattern::Options { .ignore_case = IgnoreCase::No }).value(),
                compile_component("*", keep, urlpattern::Options { .ignore_case = IgnoreCase::Yes }).value(),
            };
        }();
        return s_wildcards[options.ignore_case == IgnoreCase::Yes ? 1 : 0];
    }
    return compile_component(input, encoding_callback, options);
}

bool UrlPatternComponent::matches_a_special_scheme() const
{
    static constexpr std::array<std::string_view, 6> SPECIAL_SCHEMES { "ftp", "file", "http", "https", "ws", "wss" };
    return std::ranges::any_of(SPECIAL_SCHEMES, [this](auto scheme) { return regular_expression.test(scheme); });
}

}
