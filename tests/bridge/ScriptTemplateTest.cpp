/*
 * Tests `render_template`. A `template_value` placeholder `__TEMPLATE_name__` becomes
 * `JSON.parse('…')` of the value's JSON text with quote and backslash escaped, and a `raw_value`
 * placeholder `__RAW_name__` is pasted unchanged. Every occurrence is replaced in one pass whose
 * output is not rescanned. The expression builder's length function is checked against its output.
 */
#include <gtest/gtest.h>

#include <array>

#include "bridge/ScriptTemplate.h"

using namespace kesto;
using namespace kesto::bridge;

TEST(ScriptTemplate, JsonValuesAreParsedFromASingleQuotedStringWithQuoteAndBackslashEscaped)
{
    struct Case {
        Json value;
        char const* expression;
    };
    Case const cases[] = {
        { "plain", R"(JSON.parse('"plain"'))" },
        { "\\", R"(JSON.parse('"\\\\"'))" },
        { "it's", R"(JSON.parse('"it\'s"'))" },
        { "a\\'b", R"(JSON.parse('"a\\\\\'b"'))" },
        { Json { { "pattern", "brownfield" } }, R"(JSON.parse('{"pattern":"brownfield"}'))" },
    };
    for (auto const& test_case : cases) {
        std::array const placeholders { template_value("x", test_case.value) };
        // For "it's", the JSON text `"it's"` becomes `'"it\'s"'`. A single backslash is already
        // two in JSON and becomes four once escaped.
        EXPECT_EQ(render_template("__TEMPLATE_x__", placeholders), test_case.expression) << test_case.value.dump();
    }
}

TEST(ScriptTemplate, EveryOccurrenceIsReplacedAndRawTextIsKeptAsItStands)
{
    std::array const placeholders {
        template_value("key", "k"),
        raw_value("fn", "(a) => 'a\\b'"),
    };
    EXPECT_EQ(render_template("x=__TEMPLATE_key__;y=__RAW_fn__;z=__TEMPLATE_key__;__RAW_fn__", placeholders),
        R"(x=JSON.parse('"k"');y=(a) => 'a\b';z=JSON.parse('"k"');(a) => 'a\b')");
}

TEST(ScriptTemplate, ReplacementsAreNotScannedAgain)
{
    // A value that happens to spell a placeholder must reach the page as it is.
    std::array const placeholders {
        raw_value("a", "__RAW_b__"),
        raw_value("b", "B"),
    };
    EXPECT_EQ(render_template("__RAW_a__ __RAW_b__", placeholders), "__RAW_b__ B");
}

TEST(ScriptTemplate, UnderscoresAroundAPlaceholderDoNotHideIt)
{
    std::array const placeholders { raw_value("name", "N") };
    // A third underscore on either side stays as text around the value. Placeholders with no
    // matching name, and names in other forms, stay untouched.
    EXPECT_EQ(render_template("___RAW_name___ __KESTO_INTERNALS__ __RAW_other__", placeholders),
        "_N_ __KESTO_INTERNALS__ __RAW_other__");
}

TEST(ScriptTemplate, ExpressionLengthMatchesTheBuiltExpression)
{
    // Covers the empty text and texts full of quotes and backslashes, where each escaped character
    // adds one byte.
    for (std::string_view text : { "", "[]", R"(["it's","a\\b"])", "''''" })
        EXPECT_EQ(json_parse_expression_length(text), json_parse_expression(text).size()) << text;
}
