// Takes arbitrary text as a URL pattern, a regular expression and a URL to match, and
// checks what must hold whatever the text: matching agrees with itself (test and exec give
// the same answer, a match captures the whole input).
//
// The input's first byte picks one check, modulo the number of checks; the rest is the
// text (an empty input checks nothing). One check an input rather than all of them: each
// compiles its own regular expressions, so an input runs several times faster and the
// fuzzer learns which check a new path came from.
// The checks: the fixed grant pattern matched against the text as a URL and as the
// hostname, pathname and search of one; and, once without and once with ignore case, the
// text as a constructor string against a base (matched against a fixed URL and against the
// text), as a pathname alone (matched against the text as a pathname), and as a regular
// expression (run on the text, a path and the empty string).
#include "FuzzCheck.h"
#include "web/RegExp.h"
#include "web/UrlPattern.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

using namespace kesto::fuzz;
using namespace kesto::web;

namespace {

void check_pattern(UrlPattern const& pattern, UrlPatternInput const& input, std::string_view text)
{
    auto const tested = pattern.test(input);
    auto const executed = pattern.exec(input);
    require(tested.has_value() == executed.has_value(), "test and exec disagree on failure", text);
    if (tested)
        require(*tested == executed->has_value(), "test and exec disagree on the match", text);
}

void check_grant(std::string const& input)
{
    static auto const grant = UrlPattern::create(std::string("https://*.example.com/:section/*\\?q=:q")).value();
    check_pattern(grant, input, input);
    check_pattern(grant, UrlPatternInit { .hostname = input, .pathname = input, .search = input }, input);
}

void check_constructor_string(std::string const& input, IgnoreCase ignore_case)
{
    if (auto const pattern = UrlPattern::create(input, "https://example.com/base/", UrlPatternOptions { ignore_case })) {
        check_pattern(*pattern, std::string("https://example.com/base/a?b#c"), input);
        check_pattern(*pattern, input, input);
    }
}

void check_pathname(std::string const& input, IgnoreCase ignore_case)
{
    if (auto const pattern = UrlPattern::create(UrlPatternInit { .pathname = input }, std::nullopt, UrlPatternOptions { ignore_case }))
        check_pattern(*pattern, UrlPatternInit { .pathname = input }, input);
}

void check_regexp(std::string const& input, IgnoreCase ignore_case)
{
    auto const regexp = RegExp::create(input, ignore_case);
    if (!regexp)
        return;
    for (std::string_view subject : { std::string_view(input), std::string_view("/tours/42/crew"), std::string_view("") }) {
        auto const captures = regexp->exec(subject);
        require(regexp->test(subject) == captures.has_value(), "test and exec disagree", input);
        if (captures)
            require(captures->size() == regexp->group_count() + 1 && captures->front().has_value(), "a match lacks its captures", input);
    }
}

using Check = void (*)(std::string const&);

// In the order the first byte picks them.
constexpr Check CHECKS[] = {
    check_grant,
    [](std::string const& input) { check_constructor_string(input, IgnoreCase::No); },
    [](std::string const& input) { check_constructor_string(input, IgnoreCase::Yes); },
    [](std::string const& input) { check_pathname(input, IgnoreCase::No); },
    [](std::string const& input) { check_pathname(input, IgnoreCase::Yes); },
    [](std::string const& input) { check_regexp(input, IgnoreCase::No); },
    [](std::string const& input) { check_regexp(input, IgnoreCase::Yes); },
};

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string const input(reinterpret_cast<char const*>(data) + 1, size - 1);
    CHECKS[data[0] % std::size(CHECKS)](input);
    return 0;
}
