/*
 * Turns each URL component into the form the URL parser would store, by running the parser from
 * that component's state over a blank Url or a copy of a dummy special URL, then reading the
 * stored part back. Empty input returns the empty string without parsing. Username and password
 * are only percent-encoded with the userinfo set. A value the parser rejects fails with a message
 * that names the component and quotes the value.
 */
#include "web/UrlPatternCanonicalization.h"

#include "web/PercentEncoding.h"
#include "web/Url.h"

namespace kesto::web::urlpattern {

namespace {

// Every canonicalizer fails through here, quoting the value as given: component "port" and value
// "x" give: invalid URL pattern: invalid port "x".
std::unexpected<Error> invalid(std::string_view component, std::string_view value)
{
    return failure("invalid URL pattern: invalid " + std::string(component) + " \"" + std::string(value) + '"');
}

// A URL with a special scheme and a host, so that hosts are read as domains and paths as
// hierarchical paths.
Url special_dummy_url()
{
    // Parsed once on first use; each call returns a copy, which callers then modify. If that parse
    // failed, a default Url is returned instead.
    static Url const s_dummy = [] {
        auto url = parse_url("https://dummy.invalid/");
        return url ? *url : Url {};
    }();
    return s_dummy;
}

}

Result<std::string> canonicalize_protocol(std::string_view value)
{
    if (value.empty())
        return std::string();
    // The value becomes the scheme of a whole URL, so it is checked and normalized exactly as a
    // scheme would be.
    auto const url = parse_url(std::string(value) + "://dummy.invalid/");
    if (!url)
        return invalid("protocol", value);
    return url->scheme();
}

Result<std::string> canonicalize_username(std::string_view value)
{
    return utf8_percent_encode(value, PercentEncodeSet::Userinfo);
}

Result<std::string> canonicalize_password(std::string_view value)
{
    return utf8_percent_encode(value, PercentEncodeSet::Userinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value)
{
    if (value.empty())
        return std::string();
    auto url = special_dummy_url();
    // Starting in the hostname state over the special dummy URL reads the value as a special
    // scheme's host; when no host was parsed the result is "".
    if (!basic_url_parse(value, nullptr, url, ParserState::Hostname))
        return invalid("hostname", value);
    return url.parsed_host() ? url.parsed_host()->serialize() : std::string();
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value)
{
    // Only hex digits, brackets and colons pass, and A-F are lowercased: "[::AB]" becomes
    // "[::ab]", while "[::g]" fails.
    std::string result;
    result.reserve(value.size());
    for (char c : value) {
        bool const hex_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex_digit && c != '[' && c != ']' && c != ':')
            return invalid("IPv6 hostname", value);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        result += c;
    }
    return result;
}

Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol)
{
    if (value.empty())
        return std::string();
    // Without a protocol no port is any scheme's default.
    Url url;
    if (protocol)
        url.set_scheme(std::string(*protocol));
    if (!basic_url_parse(value, nullptr, url, ParserState::Port))
        return invalid("port", value);
    // An empty port_number means the parser dropped the port as the scheme's default. Otherwise
    // the number is printed in decimal, so "0080" gives "80".
    auto const port = url.port_number();
    return port ? std::to_string(*port) : std::string();
}

Result<std::string> canonicalize_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    // A relative pathname gets a placeholder first segment, so that its own first segment
    // is not taken for a dot segment at the root, and loses it again afterwards.
    bool const leading_slash = value.front() == '/';
    auto const modified_value = leading_slash ? std::string(value) : "/-" + std::string(value);
    auto url = special_dummy_url();
    // The dummy URL's own path is cleared so that the result holds only this value's segments.
    url.set_path_segments({});
    if (!basic_url_parse(modified_value, nullptr, url, ParserState::PathStart))
        return invalid("pathname", value);
    auto result = url.serialize_path();
    // For "a/b" the parsed text is "/-a/b"; dropping its first two characters gives "a/b".
    if (!leading_slash)
        result.erase(0, 2);
    return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url;
    // An empty opaque path makes the parser append the value in opaque-path mode rather than as
    // hierarchical segments.
    url.set_opaque_path("");
    if (!basic_url_parse(value, nullptr, url, ParserState::OpaquePath))
        return invalid("pathname", value);
    return url.serialize_path();
}

Result<std::string> canonicalize_search(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url;
    // The query here, and the fragment below, start empty so that the parser appends the encoded
    // value to nothing.
    url.set_query("");
    if (!basic_url_parse(value, nullptr, url, ParserState::Query))
        return invalid("search", value);
    return url.query().value_or("");
}

Result<std::string> canonicalize_hash(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url;
    url.set_fragment("");
    if (!basic_url_parse(value, nullptr, url, ParserState::Fragment))
        return invalid("hash", value);
    return url.fragment().value_or("");
}

}
