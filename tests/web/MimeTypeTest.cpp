#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "web/MimeType.h"

using namespace kesto::web;

namespace {

struct ParseCase {
    std::string_view input;
    std::optional<std::string_view> serialized;
};

// Each case names the branch of the parsing algorithm it walks.
ParseCase const s_parse_cases[] = {
    // Plain forms and HTTP whitespace (tab, LF, CR, space) around the whole value.
    { "text/html", "text/html" },
    { "*/*", "*/*" },
    { " \t\r\ntext/html\n\t ", "text/html" },
    { "\vtext/html", std::nullopt },
    { "\ftext/html", std::nullopt },
    { "text/html\f", std::nullopt },
    { "text/html ;charset=x", "text/html;charset=x" },
    // Type and subtype: case folded, tokens only, a "/" required.
    { "TEXT/HTML;CHARSET=UTF-8", "text/html;charset=UTF-8" },
    { "", std::nullopt },
    { " \t ", std::nullopt },
    { "text", std::nullopt },
    { "text/", std::nullopt },
    { "/html", std::nullopt },
    { "text /html", std::nullopt },
    { "text/ html", std::nullopt },
    { "te(t/html", std::nullopt },
    { "text/html\"", std::nullopt },
    { "text/html;", "text/html" },
    { "\xC7\x8E/html", std::nullopt },
    { "text/ht\xC3\xA9ml", std::nullopt },
    // Parameter names: whitespace after ";" skipped, lower-cased, tokens only, non-empty.
    { "text/html; \tcharset=x", "text/html;charset=x" },
    { "text/html;charset =x", "text/html" },
    { "text/html;ch@rset=x;a=b", "text/html;a=b" },
    { "text/html;=x;a=b", "text/html;a=b" },
    { "text/html;charset", "text/html" },
    { "text/html;charset;a=b", "text/html;a=b" },
    // Unquoted values: trailing whitespace trimmed, leading kept, empty ones skipped.
    { "text/html;charset=x \t", "text/html;charset=x" },
    { "text/html;charset= x", "text/html;charset=\" x\"" },
    { "text/html;charset=x y", "text/html;charset=\"x y\"" },
    { "text/html;charset=", "text/html" },
    { "text/html;charset=;a=b", "text/html;a=b" },
    { "text/html;charset=   ;a=b", "text/html;a=b" },
    // Values must hold quoted-string token code points only (tab, 0x20-0x7E, 0x80-0xFF).
    { "text/html;charset=\x7F;a=b", "text/html;a=b" },
    { "text/html;charset=\x01", "text/html" },
    { "text/html;charset=a\tb", "text/html;charset=\"a\tb\"" },
    { "text/html;charset=\xC3\xA9", "text/html;charset=\"\xC3\xA9\"" },
    // Quoted values: escapes resolved, unterminated quotes run to the end, a trailing
    // backslash stands for itself, text after the closing quote is dropped.
    { "text/html;charset=\"x\"", "text/html;charset=x" },
    { "text/html;charset=\"x", "text/html;charset=x" },
    { "text/html;charset=\"a\\\"b\\\\c\"", "text/html;charset=\"a\\\"b\\\\c\"" },
    { "text/html;charset=\"\\x\"", "text/html;charset=x" },
    { "text/html;charset=\"x\\", "text/html;charset=\"x\\\\\"" },
    { "text/html;charset=\"x\"garbage;a=b", "text/html;charset=x;a=b" },
    { "text/html;charset=\"b;c\";a=b", "text/html;charset=\"b;c\";a=b" },
    { "text/html;charset=\"\"", "text/html;charset=\"\"" },
    { "text/html;charset=\"\x7F\";a=b", "text/html;a=b" },
    // Duplicates: the first valid occurrence wins, whatever the case of its name.
    { "text/html;charset=a;charset=b", "text/html;charset=a" },
    { "text/html;CHARSET=a;charset=b", "text/html;charset=a" },
    { "text/html;charset=\"\";charset=b", "text/html;charset=\"\"" },
    { "text/html;charset=;charset=b", "text/html;charset=b" },
    { "text/html;charset=\x7F;charset=b", "text/html;charset=b" },
    { "text/html;b=1;a=2;b=3", "text/html;b=1;a=2" },
};

}

TEST(MimeType, ParsesAndSerializesPerTheAlgorithm)
{
    for (auto const& test_case : s_parse_cases) {
        auto const parsed = parse_mime_type(test_case.input);
        SCOPED_TRACE(testing::Message() << "input: \"" << test_case.input << '"');
        ASSERT_EQ(parsed.has_value(), test_case.serialized.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->serialize(), *test_case.serialized);
        // The serialization is canonical: parsing it again changes nothing.
        EXPECT_EQ(parse_mime_type(parsed->serialize()), parsed);
    }
}

TEST(MimeType, ExposesEssenceAndParametersOfAContentType)
{
    auto const json = parse_mime_type("Application/JSON; Charset=\"utf-8\"");
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->type, "application");
    EXPECT_EQ(json->subtype, "json");
    EXPECT_EQ(json->essence(), "application/json");
    EXPECT_EQ(json->parameter("charset"), "utf-8");
    EXPECT_EQ(json->parameter("Charset"), std::nullopt);
    EXPECT_EQ(parse_mime_type("application/octet-stream")->essence(), "application/octet-stream");
}

TEST(MimeType, SerializationQuotesValuesThatAreNotTokens)
{
    MimeType const mime_type { "text", "plain", { { "a", "" }, { "b", "x y" }, { "c", "q\"b\\" }, { "d", "tok-en" } } };
    EXPECT_EQ(mime_type.serialize(), "text/plain;a=\"\";b=\"x y\";c=\"q\\\"b\\\\\";d=tok-en");
}
