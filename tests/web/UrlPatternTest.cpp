/*
 * Checks UrlPattern on the behaviour a caller depends on when matching page URLs against grant
 * patterns: a table of pattern and URL pairs, the groups exec() reports, rejection of bad patterns
 * and misplaced base URLs, case-insensitive options, and a long URL. Every case creates its
 * pattern first and requires that to succeed before matching. test() returns a value that is
 * absent on error and otherwise holds the match flag; exec() returns one that is absent on error
 * and otherwise holds an optional result, empty when nothing matched.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "web/UrlPattern.h"

using namespace kesto::web;

namespace {

// One row: whether url is expected to match pattern.
struct GrantCase {
    std::string_view pattern;
    std::string_view url;
    bool matches;
};

// Patterns as a remote grant would carry them, against page URLs.
GrantCase const s_grant_cases[] = {
    // A subdomain wildcard covers subdomains only, never look-alike hosts.
    { "https://*.example.com/*", "https://app.example.com/", true },
    { "https://*.example.com/*", "https://a.b.example.com/x?y#z", true },
    { "https://*.example.com/*", "https://example.com/", false },
    { "https://*.example.com/*", "https://evilexample.com/", false },
    { "https://*.example.com/*", "https://app.example.com.evil.test/", false },
    { "https://*.example.com/*", "http://app.example.com/", false },
    // A pattern that names a host and no port matches only the default port.
    { "https://example.com/*", "https://example.com:443/a", true },
    { "https://example.com/*", "https://example.com:8443/a", false },
    { "https://example.com:8443/*", "https://example.com:8443/a", true },
    // Host and scheme are canonicalized on both sides; the path stays case-sensitive.
    { "https://EXAMPLE.com/App/*", "HTTPS://example.COM/App/x", true },
    { "https://example.com/App/*", "https://example.com/app/x", false },
    { "https://b\xC3\xBC""cher.example/*", "https://xn--bcher-kva.example/", true },
    // Path segments: a named group stops at "/", a wildcard does not.
    { "https://example.com/users/:id", "https://example.com/users/42", true },
    { "https://example.com/users/:id", "https://example.com/users/42/edit", false },
    { "https://example.com/users/*", "https://example.com/users/42/edit", true },
    { "https://example.com/users/:id(\\d+)", "https://example.com/users/abc", false },
    // Dot segments and encodings are resolved before matching.
    { "https://example.com/public/*", "https://example.com/public/../private/key", false },
    { "https://example.com/a%20b", "https://example.com/a b", true },
    // A text that is no URL matches nothing.
    { "https://example.com/*", "not a url", false },
    { "*://*/*", "", false },
};

}

TEST(UrlPattern, GrantPatternsMatchPageUrls)
{
    for (auto const& test_case : s_grant_cases) {
        // Creation must succeed for every row, including those whose URL is not valid.
        auto const pattern = UrlPattern::create(std::string(test_case.pattern));
        ASSERT_TRUE(pattern.has_value()) << test_case.pattern << ": " << pattern.error().message;
        auto const matched = pattern->test(std::string(test_case.url));
        // Even "not a url" and empty text must give a value, so an unparsable input yields false
        // rather than an error.
        ASSERT_TRUE(matched.has_value()) << test_case.url;
        EXPECT_EQ(*matched, test_case.matches) << test_case.pattern << " against " << test_case.url;
    }
}

TEST(UrlPattern, ExecReportsGroupsInPatternOrder)
{
    // After a wildcard, "?" is a modifier; an escaped one starts the search.
    auto const pattern = UrlPattern::create(std::string("https://:tenant.example.com/:section/*\\?tab=:tab"));
    ASSERT_TRUE(pattern.has_value());
    auto const result = pattern->exec(std::string("https://acme.example.com/tours/2024/oslo?tab=crew"));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->hostname, (UrlPatternComponentResult { "acme.example.com", { { "tenant", "acme" } } }));
    // Groups follow pattern order: the named segment first, then the wildcard as "0", which spans
    // several segments.
    EXPECT_EQ((*result)->pathname, (UrlPatternComponentResult { "/tours/2024/oslo", { { "section", "tours" }, { "0", "2024/oslo" } } }));
    EXPECT_EQ((*result)->search, (UrlPatternComponentResult { "tab=crew", { { "tab", "crew" } } }));

    // A trailing "?" makes the named segment optional.
    auto const optional = UrlPattern::create(UrlPatternInit { .pathname = "/tours/:id?" });
    ASSERT_TRUE(optional.has_value());
    auto const without = optional->exec(UrlPatternInit { .pathname = "/tours" });
    ASSERT_TRUE(without.has_value() && without->has_value());
    // With the segment absent, the group is still reported, holding no value.
    EXPECT_EQ((*without)->pathname.groups, (decltype(UrlPatternComponentResult::groups) { { "id", std::nullopt } }));
}

TEST(UrlPattern, RefusesInvalidPatternsAndMisplacedBaseUrls)
{
    // Syntax errors, a relative pattern without a base, and a base URL given twice.
    std::string_view const invalid_strings[] = { "https://example.com/:id/:id", "https://example.com/(", "https://example.com/{a", "/relative" };
    // In order: a group name used twice, an unbalanced parenthesis, an unclosed brace, and a
    // relative path with no base.
    for (auto const text : invalid_strings)
        EXPECT_FALSE(UrlPattern::create(std::string(text)).has_value()) << text;
    // A base URL argument alongside an init record is refused.
    EXPECT_FALSE(UrlPattern::create(UrlPatternInit { .pathname = "/a" }, "https://example.com").has_value());
    // A hostname containing a space fails at creation.
    EXPECT_FALSE(UrlPattern::create(UrlPatternInit { .hostname = "bad host" }).has_value());

    // A relative string pattern takes the components it lacks from the base, so the hostname comes
    // from it.
    auto const relative = UrlPattern::create(std::string("/tours/*"), "https://example.com/app/");
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(relative->hostname(), "example.com");
    EXPECT_EQ(relative->test(std::string("https://example.com/tours/1")), true);

    // Matching an init record that carries its own base URL is fine; adding another is not.
    auto const any = UrlPattern::create(UrlPatternInit {});
    ASSERT_TRUE(any.has_value());
    // This is an error, with no value at all, not a false result.
    EXPECT_FALSE(any->test(UrlPatternInit { .pathname = "/a" }, "https://example.com").has_value());
    // The record's own base is accepted, and the pattern made from an empty init record matches
    // this URL.
    EXPECT_EQ(any->test(UrlPatternInit { .pathname = "a", .base_url = "https://example.com/b/" }), true);
}

TEST(UrlPattern, IgnoreCaseAppliesToPathSearchAndHashOnly)
{
    // The option is the third argument, so the base URL argument must be passed as nullopt.
    auto const pattern = UrlPattern::create(std::string("https://example.com/Tours/*\\?Q=1#Top"), std::nullopt, UrlPatternOptions { IgnoreCase::Yes });
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->test(std::string("https://example.com/tours/x?q=1#top")), true);
    EXPECT_EQ(pattern->test(std::string("https://example.com/TOURS/x?Q=1#TOP")), true);
    // "tour" differs in letters, not just case, so ignoring case does not help.
    EXPECT_EQ(pattern->test(std::string("https://example.com/tour/x?q=1#top")), false);

    auto const username = UrlPattern::create(UrlPatternInit { .username = "Crew" }, std::nullopt, UrlPatternOptions { IgnoreCase::Yes });
    ASSERT_TRUE(username.has_value());
    // Username matching stays case-sensitive even with IgnoreCase::Yes.
    EXPECT_EQ(username->test(std::string("https://Crew@example.com/")), true);
    EXPECT_EQ(username->test(std::string("https://crew@example.com/")), false);
}

TEST(UrlPattern, LongUrlsMatchWithoutExhaustingTheStack)
{
    auto const pattern = UrlPattern::create(std::string("https://example.com/:first/*"));
    ASSERT_TRUE(pattern.has_value());
    // The last path segment is 65536 characters long.
    std::string const url = "https://example.com/a/" + std::string(1 << 16, 'b');
    EXPECT_EQ(pattern->test(url), true);
    auto const result = pattern->exec(url);
    ASSERT_TRUE(result.has_value() && result->has_value());
    // Group 1 is the wildcard "0" after "first"; its value must cover all 65536 characters.
    EXPECT_EQ((*result)->pathname.groups.at(1).second->size(), size_t(1) << 16);
}
