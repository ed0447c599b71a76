#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/RegExp.h"

using namespace kesto::web;

namespace {

using Captures = std::vector<std::optional<std::string>>;

struct MatchCase {
    std::string_view pattern;
    IgnoreCase ignore_case;
    std::string_view input;
    std::optional<Captures> expected;
};

constexpr auto I = IgnoreCase::Yes;
constexpr auto S = IgnoreCase::No;
auto const NONE = std::nullopt;
std::optional<std::string> const UNSET;

MatchCase const s_match_cases[] = {
    // Greedy and lazy quantifiers decide how captures split the input.
    { "^(a+)(b*)$", S, "aab", Captures { "aab", "aa", "b" } },
    { "^([^\\/]+?)(.*)$", S, "ab/c", Captures { "ab/c", "a", "b/c" } },
    { "^(.*)/(.*)$", S, "a/b/c", Captures { "a/b/c", "a/b", "c" } },
    { "^(.*?)/(.*)$", S, "a/b/c", Captures { "a/b/c", "a", "b/c" } },
    // Alternatives are tried in order; the first that lets the whole expression match wins.
    { "^(a|ab)(c|bcd)(d*)$", S, "abcd", Captures { "abcd", "a", "bcd", "" } },
    { "^(?:(a)|b)+$", S, "ab", Captures { "ab", UNSET } },
    { "^(a)?b$", S, "b", Captures { "b", UNSET } },
    // A pass of a starred group that matches nothing ends the loop; a required pass may.
    { "^(a*)*$", S, "", Captures { "", UNSET } },
    { "^(a*)+$", S, "", Captures { "", "" } },
    { "^(a*)*$", S, "b", NONE },
    { "^(a*)?$", S, "", Captures { "", UNSET } },
    { "^(.*)(.*)?$", S, "ab", Captures { "ab", "ab", UNSET } },
    { "^(?:(a)|b|)*$", S, "ab", Captures { "ab", UNSET } },
    // Unanchored search finds the leftmost match.
    { "b+", S, "abbbcb", Captures { "bbb" } },
    { "x", S, "abc", NONE },
    // Counted repetition.
    { "^a{2,3}$", S, "aaa", Captures { "aaa" } },
    { "^a{2,3}$", S, "aaaa", NONE },
    { "^a{2,3}$", S, "a", NONE },
    { "^(?:ab){2}$", S, "abab", Captures { "abab" } },
    { "^a{2,}$", S, "aaaaa", Captures { "aaaaa" } },
    { "^a{0}$", S, "", Captures { "" } },
    // Classes in unicode-sets syntax: nesting, subtraction, intersection, the empty
    // complement, escapes that are only valid inside classes.
    { "^[[a-z]--a]+$", S, "bcd", Captures { "bcd" } },
    { "^[[a-z]--a]+$", S, "abc", NONE },
    { "^[\\d&&[0-1]]$", S, "1", Captures { "1" } },
    { "^[\\d&&[0-1]]$", S, "2", NONE },
    { "^[^]$", S, "\n", Captures { "\n" } },
    { "^[^\\/]+$", S, "a/b", NONE },
    { "^[\\-\\&a]+$", S, "-&a", Captures { "-&a" } },
    { "^[\\w--\\d]+$", S, "ab_", Captures { "ab_" } },
    { "^[\\w--\\d]+$", S, "a1", NONE },
    // The dot is one code point, but no line terminator.
    { "^.$", S, "\xC3\xA9", Captures { "\xC3\xA9" } },
    { "^.$", S, "\n", NONE },
    { "^.$", S, "\xE2\x80\xA8", NONE },
    // Character escapes.
    { "^\\x41\\u0042\\u{43}\\/\\.$", S, "ABC/.", Captures { "ABC/." } },
    { "^\\uD83D\\uDE00$", S, "\xF0\x9F\x98\x80", Captures { "\xF0\x9F\x98\x80" } },
    { "^\\cJ\\t\\0$", S, std::string_view("\n\t\0", 3), Captures { std::string("\n\t\0", 3) } },
    { "^\\s\\S\\d\\D\\w\\W$", S, " x1x_-", Captures { " x1x_-" } },
    // Assertions.
    { "\\bfoo\\b", S, "a foo b", Captures { "foo" } },
    { "\\bfoo\\b", S, "afoo", NONE },
    { "\\Boo", S, "foo", Captures { "oo" } },
    { "^(?=.*b)a", S, "ab", Captures { "a" } },
    { "^(?=.*b)a", S, "ac", NONE },
    { "^a(?!b)", S, "ab", NONE },
    { "^a(?!b)", S, "ac", Captures { "a" } },
    { "(?<=a)b", S, "cbab", Captures { "b" } },
    { "(?<=a)b", S, "cb", NONE },
    { "(?<!a)b", S, "abcb", Captures { "b" } },
    { "(?<=^a+)b", S, "aab", Captures { "b" } },
    // Case-insensitive matching folds input and expression alike, classes and complements
    // included; "ſ" folds to "s" and the Kelvin sign to "k".
    { "^abc$", I, "ABC", Captures { "ABC" } },
    { "^abc$", S, "ABC", NONE },
    { "^[a-c]+$", I, "BCA", Captures { "BCA" } },
    { "^[^a]$", I, "A", NONE },
    { "^\\W$", I, "S", NONE },
    { "^\\w$", I, "\xC5\xBF", Captures { "\xC5\xBF" } },
    { "^k$", I, "\xE2\x84\xAA", Captures { "\xE2\x84\xAA" } },
    { "^[[a-z]--s]$", I, "S", NONE },
    { "^\\u00e9$", I, "\xC3\x89", Captures { "\xC3\x89" } },
};

}

TEST(RegExp, MatchesWithEcmaScriptPriorities)
{
    for (auto const& test_case : s_match_cases) {
        SCOPED_TRACE(testing::Message() << "pattern /" << test_case.pattern << "/ input \"" << test_case.input << '"');
        auto const regexp = RegExp::create(test_case.pattern, test_case.ignore_case);
        ASSERT_TRUE(regexp.has_value()) << regexp.error().message;
        EXPECT_EQ(regexp->exec(test_case.input), test_case.expected);
        EXPECT_EQ(regexp->test(test_case.input), test_case.expected.has_value());
    }
}

TEST(RegExp, RefusesInvalidAndUnsupportedSyntax)
{
    std::string_view const patterns[] = {
        // Unbalanced or misplaced syntax characters.
        "(", ")", "a)", "[a", "{", "}", "]", "a**", "*a", "^*", "(?=a)*", "a{2,1}", "a{1",
        // Escapes the unicode flags reject.
        "\\m", "\\-", "\\c1", "\\x4", "\\u12", "\\u{110000}", "\\00", "a\\",
        // Unicode-sets class syntax: unescaped syntax characters, reserved double
        // punctuators, ranges that are not between two characters, mixed operators.
        "[a-]", "[-a]", "[z-a]", "[(]", "[a&&&b]", "[a--b&&c]", "[a-z--b]", "[\\d-z]", "[a!!b]",
        // Not supported here.
        "\\1", "(a)\\1", "(?<name>a)", "\\k<name>", "\\p{L}", "[\\q{abc}]", "(?i:a)", "(?=(a))",
    };
    for (auto const pattern : patterns) {
        auto const regexp = RegExp::create(pattern, IgnoreCase::No);
        EXPECT_FALSE(regexp.has_value()) << "pattern /" << pattern << "/";
    }
}

TEST(RegExp, RefusesExpressionsTooLargeOnceUnrolled)
{
    EXPECT_FALSE(RegExp::create("(?:(?:a{1000}){1000}){1000}", IgnoreCase::No).has_value());
    EXPECT_FALSE(RegExp::create(std::string(1000, '(') + std::string(1000, ')'), IgnoreCase::No).has_value());
}

TEST(RegExp, LongAndAdversarialInputsNeitherRecurseNorBacktrack)
{
    // A long input through a wildcard, and an expression a backtracking matcher takes
    // exponential time for.
    std::string const long_input(1 << 18, 'a');
    auto const wildcard = RegExp::create("^(.*)$", IgnoreCase::No);
    ASSERT_TRUE(wildcard.has_value());
    EXPECT_EQ(wildcard->exec(long_input)->at(1)->size(), long_input.size());

    auto const ambiguous = RegExp::create("^(a|a)*(a*)*b$", IgnoreCase::No);
    ASSERT_TRUE(ambiguous.has_value());
    EXPECT_FALSE(ambiguous->test(std::string(5000, 'a')));
}
