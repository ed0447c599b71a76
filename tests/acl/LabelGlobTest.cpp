#include <gtest/gtest.h>

#include <string_view>

#include "acl/LabelGlob.h"

using kesto::acl::LabelGlob;

TEST(LabelGlob, MatchesWholeLabelsCaseSensitively)
{
    struct Case {
        std::string_view pattern;
        std::string_view label;
        bool matches;
    };
    Case const cases[] = {
        // Plain words match only the identical label.
        { "main", "main", true },
        { "main", "Main", false },
        { "main", "MAIN", false },
        { "main", "main2", false },
        { "main", "mai", false },
        { "main", "", false },
        { "", "", true },
        { "", "main", false },
        // "?" is one character, not zero and not two.
        { "m?in", "main", true },
        { "m?in", "min", false },
        { "m?in", "maain", false },
        { "?", "é", true },
        { "??", "é", false },
        // "*" is any run, empty or crossing "/" and ":".
        { "*", "", true },
        { "*", "settings/general:1", true },
        { "settings-*", "settings-", true },
        { "settings-*", "settings-a/b", true },
        { "settings-*", "settings", false },
        { "*-panel", "left-panel", true },
        { "*-panel", "left-panel-2", false },
        { "a*b*c", "aXXbYYc", true },
        { "a*b*c", "aXXbYY", false },
        { "*b", "abab", true },
        { "a**b", "ab", true },
        { "a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false },
        // Classes, ranges and their negation.
        { "[mn]ain", "main", true },
        { "[mn]ain", "nain", true },
        { "[mn]ain", "pain", false },
        { "[!m]ain", "main", false },
        { "[!m]ain", "pain", true },
        { "[!m]ain", "ain", false },
        { "w[0-9]", "w7", true },
        { "w[0-9]", "wa", false },
        { "w[!0-9]", "wa", true },
        { "[a-cx-z]", "y", true },
        { "[a-cx-z]", "d", false },
        { "[-a]", "-", true },
        { "[a-]", "-", true },
        { "[a-]", "b", false },
        { "[]]", "]", true },
        { "[!]]", "]", false },
        { "[!]]", "a", true },
        { "[*?]", "*", true },
        { "[*?]", "a", false },
        // Backslash does not escape.
        { "a\\*", "a\\bc", true },
        { "a\\*", "a*", false },
    };
    for (auto const& test : cases) {
        auto glob = LabelGlob::compile(test.pattern);
        ASSERT_TRUE(glob.has_value()) << test.pattern;
        EXPECT_EQ(glob->matches(test.label), test.matches) << '"' << test.pattern << "\" against \"" << test.label << '"';
        EXPECT_EQ(glob->pattern(), test.pattern);
    }
}

TEST(LabelGlob, MalformedClassesFailToCompile)
{
    struct Case {
        std::string_view pattern;
        std::string_view message;
    };
    Case const cases[] = {
        { "[main", "invalid label pattern `[main`: unclosed character class" },
        { "main[", "invalid label pattern `main[`: unclosed character class" },
        { "[!", "invalid label pattern `[!`: unclosed character class" },
        { "[]", "invalid label pattern `[]`: unclosed character class" },
        { "[!]", "invalid label pattern `[!]`: unclosed character class" },
        { "[z-a]", "invalid label pattern `[z-a]`: range out of order" },
    };
    for (auto const& test : cases) {
        auto glob = LabelGlob::compile(test.pattern);
        ASSERT_FALSE(glob.has_value()) << test.pattern;
        EXPECT_EQ(glob.error().message, test.message);
    }
}
