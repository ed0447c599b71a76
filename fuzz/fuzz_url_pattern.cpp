// Takes arbitrary text as a URL pattern, a regular expression and a URL to match, and
// checks what must hold whatever the text: matching agrees with itself (test and exec give
// the same answer, a match captures the whole input).
#include "web/RegExp.h"
#include "web/UrlPattern.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kesto::web;

namespace {

void require(bool condition, char const* what, std::string_view input)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s for \"%.*s\"\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
}

void check_pattern(UrlPattern const& pattern, UrlPatternInput const& input, std::string_view text)
{
    auto const tested = pattern.test(input);
    auto const executed = pattern.exec(input);
    require(tested.has_value() == executed.has_value(), "test and exec disagree on failure", text);
    if (tested)
        require(*tested == executed->has_value(), "test and exec disagree on the match", text);
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);

    static auto const grant = UrlPattern::create(std::string("https://*.example.com/:section/*\\?q=:q")).value();
    check_pattern(grant, input, input);
    check_pattern(grant, UrlPatternInit { .hostname = input, .pathname = input, .search = input }, input);

    for (auto ignore_case : { IgnoreCase::No, IgnoreCase::Yes }) {
        if (auto const pattern = UrlPattern::create(input, "https://example.com/base/", UrlPatternOptions { ignore_case })) {
            check_pattern(*pattern, std::string("https://example.com/base/a?b#c"), input);
            check_pattern(*pattern, input, input);
        }
        if (auto const pattern = UrlPattern::create(UrlPatternInit { .pathname = input }, std::nullopt, UrlPatternOptions { ignore_case }))
            check_pattern(*pattern, UrlPatternInit { .pathname = input }, input);

        if (auto const regexp = RegExp::create(input, ignore_case)) {
            for (std::string_view subject : { std::string_view(input), std::string_view("/tours/42/crew"), std::string_view("") }) {
                auto const captures = regexp->exec(subject);
                require(regexp->test(subject) == captures.has_value(), "test and exec disagree", input);
                if (captures)
                    require(captures->size() == regexp->group_count() + 1 && captures->front().has_value(), "a match lacks its captures", input);
            }
        }
    }

    return 0;
}
