#include <gtest/gtest.h>

#include "web/PercentEncoding.h"
#include "web/Url.h"

using namespace kesto;
using namespace kesto::web;

namespace {

Url parse_or_fail(std::string_view input)
{
    auto url = parse_url(input);
    EXPECT_TRUE(url.has_value()) << input;
    return url.value_or(Url());
}

}

TEST(UrlSetters, FollowTheUrlApi)
{
    using Setter = void (Url::*)(std::string_view);
    struct Case {
        char const* href;
        Setter setter;
        char const* value;
        char const* expected;
    };
    Case const cases[] = {
        // protocol: only within special or within other schemes; the default port goes.
        { "a://example.net", &Url::set_protocol, "B", "b://example.net" },
        { "http://example.net", &Url::set_protocol, "b", "http://example.net/" },
        { "mailto:me@example.net", &Url::set_protocol, "http", "mailto:me@example.net" },
        { "http://test@example.net", &Url::set_protocol, "file", "http://test@example.net/" },
        { "file:///test", &Url::set_protocol, "https", "file:///test" },
        { "http://example.net:443/", &Url::set_protocol, "https", "https://example.net/" },
        { "http://example.net", &Url::set_protocol, "https:foo : bar", "https://example.net/" },
        // username and password: encoded, and refused where no host can carry them.
        { "file:///home/you/index.html", &Url::set_username, "me", "file:///home/you/index.html" },
        { "http://:secret@example.net", &Url::set_username, "me", "http://me:secret@example.net/" },
        { "http://example.net", &Url::set_username, "a b@c:d", "http://a%20b%40c%3Ad@example.net/" },
        { "http://me@example.net", &Url::set_password, "sec ret", "http://me:sec%20ret@example.net/" },
        { "sc:opaque", &Url::set_password, "x", "sc:opaque" },
        { "sc:///", &Url::set_username, "x", "sc:///" },
        { "sc://?", &Url::set_password, "x", "sc://?" },
        // host: a valid host is kept even when the port after it is not.
        { "http://example.net/path", &Url::set_host, "example.com:8080", "http://example.com:8080/path" },
        { "http://example.net/path", &Url::set_host, "example.com:65536", "http://example.com/path" },
        { "http://example.net/", &Url::set_host, "", "http://example.net/" },
        { "sc://x/", &Url::set_host, "", "sc:///" },
        { "mailto:me@example.net", &Url::set_host, "example.com", "mailto:me@example.net" },
        { "http://example.net/", &Url::set_host, "EXAMPLE.com\\stuff", "http://example.com/" },
        // hostname: a port is refused as a whole.
        { "http://example.net/path", &Url::set_hostname, "example.com:8080", "http://example.net/path" },
        { "file://y/", &Url::set_hostname, "localhost", "file:///" },
        { "http://example.net/", &Url::set_hostname, "[::1]", "http://[::1]/" },
        { "http://example.net/", &Url::set_hostname, "exa mple", "http://example.net/" },
        // port: digits up to the first other character.
        { "http://example.net/path", &Url::set_port, "8080stuff", "http://example.net:8080/path" },
        { "http://example.net:8080/path", &Url::set_port, "", "http://example.net/path" },
        { "http://example.net:8080/path", &Url::set_port, "65536", "http://example.net:8080/path" },
        { "http://example.net:8080/path", &Url::set_port, "stuff", "http://example.net:8080/path" },
        { "https://example.net:8080/", &Url::set_port, "443", "https://example.net/" },
        { "file://test/", &Url::set_port, "12", "file://test/" },
        { "sc:///", &Url::set_port, "12", "sc:///" },
        // pathname: dot segments resolved, "?" encoded, opaque paths left alone.
        { "http://example.net/home?lang=fr#nav", &Url::set_pathname, "\\a\\%2E\\b\\%2e.\\c", "http://example.net/a/c?lang=fr#nav" },
        { "sc://example.net", &Url::set_pathname, "?", "sc://example.net/%3F" },
        { "mailto:me@example.net", &Url::set_pathname, "/foo", "mailto:me@example.net" },
        { "sc://x/", &Url::set_pathname, "", "sc://x" },
        { "file:///unicorn", &Url::set_pathname, "//\\/", "file://////" },
        // search and hash: one leading "?" or "#" dropped, empty removes the component.
        { "https://example.net#nav", &Url::set_search, "lang=fr", "https://example.net/?lang=fr#nav" },
        { "https://example.net?lang=en-US#nav", &Url::set_search, "", "https://example.net/#nav" },
        { "https://example.net/", &Url::set_search, "?a'b #c", "https://example.net/?a%27b%20%23c" },
        { "sc://example.net/", &Url::set_search, "a'b", "sc://example.net/?a'b" },
        { "https://example.net", &Url::set_hash, "main", "https://example.net/#main" },
        { "https://example.net/#nav", &Url::set_hash, "", "https://example.net/" },
        { "https://example.net/", &Url::set_hash, "#a b`#", "https://example.net/#a%20b%60#" },
    };
    for (auto const& test_case : cases) {
        auto url = parse_or_fail(test_case.href);
        (url.*test_case.setter)(test_case.value);
        EXPECT_EQ(url.href(), test_case.expected) << test_case.href << " with \"" << test_case.value << "\"";
        // What a setter leaves must read back the same.
        auto const reparsed = parse_url(url.href());
        EXPECT_TRUE(reparsed && *reparsed == url) << url.href();
    }
}

TEST(UrlSetters, HrefReplacesTheWholeUrlOrReportsFailure)
{
    auto url = parse_or_fail("https://example.net/a");
    EXPECT_FALSE(url.set_href("no scheme").has_value());
    EXPECT_EQ(url.href(), "https://example.net/a");
    ASSERT_TRUE(url.set_href("HTTP://Example.COM:80/b").has_value());
    EXPECT_EQ(url.href(), "http://example.com/b");
}

// A caller canonicalizing one component builds a URL holding only what that component
// depends on and runs the parser from the component's state.
TEST(BasicUrlParser, CanonicalizesOneComponentWithAStateOverride)
{
    Url https_port;
    https_port.set_scheme("https");
    ASSERT_TRUE(basic_url_parse("8443", nullptr, https_port, ParserState::Port).has_value());
    EXPECT_EQ(https_port.port(), "8443");
    ASSERT_TRUE(basic_url_parse("443", nullptr, https_port, ParserState::Port).has_value());
    EXPECT_EQ(https_port.port_number(), std::nullopt);
    for (auto const* invalid_port : { "65536", "x", "" }) {
        Url url;
        EXPECT_FALSE(basic_url_parse(invalid_port, nullptr, url, ParserState::Port).has_value()) << invalid_port;
    }

    Url special_host;
    special_host.set_scheme("https");
    ASSERT_TRUE(basic_url_parse("EX%41MPLE.com", nullptr, special_host, ParserState::Hostname).has_value());
    EXPECT_EQ(special_host.hostname(), "example.com");
    Url opaque_host;
    ASSERT_TRUE(basic_url_parse("EX%41MPLE.com", nullptr, opaque_host, ParserState::Hostname).has_value());
    EXPECT_EQ(opaque_host.hostname(), "EX%41MPLE.com");
    EXPECT_FALSE(basic_url_parse("host:80", nullptr, opaque_host, ParserState::Hostname).has_value());
    EXPECT_FALSE(basic_url_parse("a b", nullptr, opaque_host, ParserState::Hostname).has_value());

    Url path;
    path.set_scheme("https");
    ASSERT_TRUE(basic_url_parse("/a/../b c?d", nullptr, path, ParserState::PathStart).has_value());
    EXPECT_EQ(path.pathname(), "/b%20c%3Fd");

    Url query;
    query.set_query("");
    ASSERT_TRUE(basic_url_parse("a b#c", nullptr, query, ParserState::Query).has_value());
    EXPECT_EQ(query.query(), "a%20b%23c");

    Url fragment;
    ASSERT_TRUE(basic_url_parse("a b", nullptr, fragment, ParserState::Fragment).has_value());
    EXPECT_EQ(fragment.hash(), "#a%20b");
}

TEST(BasicUrlParser, WithoutStateOverrideKeepsLeadingSpacesWhereParseUrlTrimsThem)
{
    Url url;
    ASSERT_TRUE(basic_url_parse("HTTPS://dummy.test", nullptr, url, std::nullopt).has_value());
    EXPECT_EQ(url.scheme(), "https");
    Url spaced;
    EXPECT_FALSE(basic_url_parse(" https://dummy.test", nullptr, spaced, std::nullopt).has_value());
    EXPECT_TRUE(parse_url(" https://dummy.test").has_value());
}

TEST(UrlHost, KindFollowsTheParsedForm)
{
    struct Case {
        char const* input;
        Host::Kind kind;
        char const* serialized;
    };
    Case const cases[] = {
        { "http://0x7f.1/", Host::Kind::IPv4, "127.0.0.1" },
        { "http://[0:0::1]/", Host::Kind::IPv6, "[::1]" },
        { "http://EXAMPLE.com/", Host::Kind::Domain, "example.com" },
        { "http://b%C3%BCcher.example/", Host::Kind::Domain, "xn--bcher-kva.example" },
        { "sc://Ex%41mple/", Host::Kind::Opaque, "Ex%41mple" },
        { "file:///x", Host::Kind::Empty, "" },
        { "sc:///x", Host::Kind::Empty, "" },
        { "file://localhost/x", Host::Kind::Empty, "" },
    };
    for (auto const& test_case : cases) {
        auto const url = parse_or_fail(test_case.input);
        ASSERT_TRUE(url.parsed_host().has_value()) << test_case.input;
        EXPECT_EQ(url.parsed_host()->kind(), test_case.kind) << test_case.input;
        EXPECT_EQ(url.parsed_host()->serialize(), test_case.serialized) << test_case.input;
    }
    EXPECT_FALSE(parse_or_fail("sc:opaque").parsed_host().has_value());
}

TEST(DomainToAscii, StrictnessAddsStd3RulesAndDnsLengths)
{
    std::string const long_label(64, 'a');
    struct Case {
        std::string domain;
        std::optional<std::string> lenient;
        std::optional<std::string> strict;
    };
    Case const cases[] = {
        { "EXAMPLE.com", "example.com", "example.com" },
        { "b\xC3\xBC" "cher.example", "xn--bcher-kva.example", "xn--bcher-kva.example" },
        { "a_b.example", "a_b.example", std::nullopt },
        { long_label + ".example", long_label + ".example", std::nullopt },
        { "a..b", "a..b", std::nullopt },
        { "example.com.", "example.com.", "example.com." },
        { "-leading.example", "-leading.example", "-leading.example" },
        { "", std::nullopt, std::nullopt },
    };
    for (auto const& test_case : cases) {
        auto const lenient = domain_to_ascii(test_case.domain, BeStrict::No);
        auto const strict = domain_to_ascii(test_case.domain, BeStrict::Yes);
        EXPECT_EQ(lenient ? std::optional(*lenient) : std::nullopt, test_case.lenient) << test_case.domain;
        EXPECT_EQ(strict ? std::optional(*strict) : std::nullopt, test_case.strict) << test_case.domain;
    }
}

TEST(PercentDecoding, Utf8LossyDecodingReplacesWhatIsNotUtf8)
{
    struct Case {
        char const* input;
        char const* expected;
    };
    Case const cases[] = {
        { "plugin%3Awindow%7Cinner_size", "plugin:window|inner_size" },
        { "%E2%82%AC and %e2%82%ac", "\xE2\x82\xAC and \xE2\x82\xAC" },
        { "\xC3\xA9", "\xC3\xA9" },
        // Bytes that are not UTF-8: one U+FFFD per maximal ill-formed part.
        { "%FF", "\xEF\xBF\xBD" },
        { "%E2%82", "\xEF\xBF\xBD" },
        { "%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "a%ED%A0%80b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b" },
        // Incomplete or invalid escapes stay as they are; nothing is decoded twice.
        { "%", "%" },
        { "100%", "100%" },
        { "%4", "%4" },
        { "%zz%4G", "%zz%4G" },
        { "%2541", "%41" },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(percent_decode_utf8_lossy(test_case.input), test_case.expected) << test_case.input;

    EXPECT_EQ(percent_decode("a%00b%FF"), std::string("a\0b\xFF", 4));
}

// The component and form sets are not exercised by URL parsing itself.
TEST(PercentEncoding, ComponentAndFormSetsEncodeTheirExtraCharacters)
{
    std::string_view const input = " \"#$%&'()+,/:;<=>?@[\\]^`{|}~!*-._\xC3\xA9";
    EXPECT_EQ(utf8_percent_encode(input, PercentEncodeSet::Component),
        "%20%22%23%24%25%26'()%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!*-._%C3%A9");
    EXPECT_EQ(utf8_percent_encode(input, PercentEncodeSet::FormUrlencoded),
        "%20%22%23%24%25%26%27%28%29%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%21*-._%C3%A9");
}
