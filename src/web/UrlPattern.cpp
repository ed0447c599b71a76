/*
 * Builds URL patterns from a constructor string or an init record, and matches URLs against them.
 * create turns the input into an init record, fills gaps from a base URL through process_init in
 * pattern mode, sets absent components to "*", and compiles each of the eight components with its
 * canonicalizer and options. test and exec first reduce their input to eight canonical strings
 * through component_values. That input is a URL string with an optional base, or an init record
 * processed in URL mode. Each component's regular expression then runs on its string. Input that
 * cannot be parsed or processed is a non-match rather than an error.
 */
#include "web/UrlPattern.h"

#include "web/Url.h"
#include "web/UrlPatternCanonicalization.h"
#include "web/UrlPatternConstructorParser.h"
#include "web/UrlPatternParser.h"

namespace kesto::web {

using namespace urlpattern;

namespace {

// An init record is processed either as a pattern (its texts are pattern syntax, kept
// as written) or as a URL to match (its texts are canonicalized).
enum class InitType {
    Pattern,
    Url,
};

// URL mode passes base text through unchanged. Pattern mode runs it through escape_pattern_string
// before it joins pattern text.
std::string process_base_url_string(std::string_view input, InitType type)
{
    if (type != InitType::Pattern)
        return std::string(input);
    return escape_pattern_string(input);
}

// "/x" is absolute in both modes. Pattern mode also accepts "\/" and "{/", where the slash is
// escaped or opens a group.
bool is_absolute_pathname(std::string_view input, InitType type)
{
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (type == InitType::Url || input.size() < 2)
        return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Result<std::string> process_pathname_for_init(std::string_view value, std::optional<std::string> const& protocol, InitType type)
{
    if (type == InitType::Pattern)
        return std::string(value);
    // A missing, empty or special protocol gets hierarchical path rules. Any other protocol gets
    // opaque path rules.
    if (!protocol || protocol->empty() || is_special_scheme(*protocol))
        return canonicalize_pathname(value);
    return canonicalize_opaque_pathname(value);
}

template<typename Canonicalize>
Result<std::optional<std::string>> process_for_init(std::string_view value, InitType type, Canonicalize canonicalize)
{
    // Pattern mode keeps the text as written. URL mode passes on the canonicalizer's error, or
    // wraps its result in the optional that set expects.
    if (type == InitType::Pattern)
        return std::string(value);
    auto canonical = canonicalize(value);
    if (!canonical)
        return std::unexpected(canonical.error());
    return std::move(*canonical);
}

std::string_view strip_prefix(std::string_view value, char prefix)
{
    if (value.starts_with(prefix))
        value.remove_prefix(1);
    return value;
}

// Fills a pattern or URL init record from its own components and those of its base URL:
// a component the record leaves out comes from the base URL only when no earlier component
// (protocol, then hostname, port, pathname, search, hash) was given.
Result<UrlPatternInit> process_init(UrlPatternInit const& init, InitType type)
{
    UrlPatternInit result;
    // URL mode starts every component as an empty string, so a component left out matches as empty
    // text. Pattern mode leaves them unset, and create turns unset components into "*".
    if (type == InitType::Url)
        result = { "", "", "", "", "", "", "", "", std::nullopt };

    std::optional<Url> base_url;
    if (init.base_url) {
        auto parsed = parse_url(*init.base_url);
        if (!parsed)
            return failure("invalid URL pattern: invalid base URL \"" + *init.base_url + '"');
        base_url = std::move(*parsed);
        bool const has_protocol = init.protocol.has_value();
        bool const has_host = has_protocol || init.hostname;
        bool const has_port = has_host || init.port;
        bool const has_pathname = has_port || init.pathname;
        bool const has_search = has_pathname || init.search;

        if (!has_protocol)
            result.protocol = process_base_url_string(base_url->scheme(), type);
        // Credentials come from the base URL of a URL to match, never of a pattern.
        if (type != InitType::Pattern && !has_port && !init.username)
            result.username = process_base_url_string(base_url->username(), type);
        // The base's password is also dropped when the init gives a username.
        if (type != InitType::Pattern && !has_port && !init.username && !init.password)
            result.password = process_base_url_string(base_url->password(), type);
        if (!has_host)
            result.hostname = process_base_url_string(base_url->parsed_host() ? base_url->parsed_host()->serialize() : "", type);
        // The port is not escaped, because it holds only digits.
        if (!has_port)
            result.port = base_url->port_number() ? std::to_string(*base_url->port_number()) : "";
        if (!has_pathname)
            result.pathname = process_base_url_string(base_url->serialize_path(), type);
        if (!has_search)
            result.search = process_base_url_string(base_url->query().value_or(""), type);
        if (!has_search && !init.hash)
            result.hash = process_base_url_string(base_url->fragment().value_or(""), type);
    }

    // Moves a processed value into its field, or forwards the error so the caller can return it.
    auto set = [](std::optional<std::string>& target, Result<std::optional<std::string>> value) -> Result<void> {
        if (!value)
            return std::unexpected(value.error());
        target = std::move(*value);
        return {};
    };

    if (init.protocol) {
        // A trailing colon is removed, so "https:" is processed as "https".
        auto const stripped = init.protocol->ends_with(':') ? std::string_view(*init.protocol).substr(0, init.protocol->size() - 1) : std::string_view(*init.protocol);
        if (auto r = set(result.protocol, process_for_init(stripped, type, canonicalize_protocol)); !r)
            return std::unexpected(r.error());
    }
    if (init.username) {
        if (auto r = set(result.username, process_for_init(*init.username, type, canonicalize_username)); !r)
            return std::unexpected(r.error());
    }
    if (init.password) {
        if (auto r = set(result.password, process_for_init(*init.password, type, canonicalize_password)); !r)
            return std::unexpected(r.error());
    }
    if (init.hostname) {
        if (auto r = set(result.hostname, process_for_init(*init.hostname, type, canonicalize_hostname)); !r)
            return std::unexpected(r.error());
    }
    if (init.port) {
        // The port is processed with the protocol already settled, which may have come from the
        // init or from the base.
        auto const protocol = result.protocol;
        auto canonicalize = [&protocol](std::string_view value) {
            return canonicalize_port(value, protocol ? std::optional<std::string_view>(*protocol) : std::nullopt);
        };
        if (auto r = set(result.port, process_for_init(*init.port, type, canonicalize)); !r)
            return std::unexpected(r.error());
    }
    if (init.pathname) {
        auto pathname = *init.pathname;
        // A relative pathname is resolved against the base URL's directory.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            auto const base_url_path = process_base_url_string(base_url->serialize_path(), type);
            auto const slash_index = base_url_path.rfind('/');
            if (slash_index != std::string::npos)
                pathname = base_url_path.substr(0, slash_index + 1) + pathname;
        }
        // Uses the processed protocol, so a protocol taken from the base also chooses the path
        // rules.
        auto processed = process_pathname_for_init(pathname, result.protocol, type);
        if (!processed)
            return std::unexpected(processed.error());
        result.pathname = std::move(*processed);
    }
    if (init.search) {
        if (auto r = set(result.search, process_for_init(strip_prefix(*init.search, '?'), type, canonicalize_search)); !r)
            return std::unexpected(r.error());
    }
    if (init.hash) {
        if (auto r = set(result.hash, process_for_init(strip_prefix(*init.hash, '#'), type, canonicalize_hash)); !r)
            return std::unexpected(r.error());
    }
    return result;
}

bool hostname_pattern_is_an_ipv6_address(std::string_view input)
{
    // True for "[::1]", and for "{[" or "\[" in pattern syntax. A lone "[" is too short.
    if (input.size() < 2)
        return false;
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

Result<std::string> canonicalize_port_without_protocol(std::string_view value)
{
    // Lets canonicalize_port be passed with one argument, like the other canonicalizers, with no
    // protocol.
    return canonicalize_port(value);
}

UrlPatternComponentResult create_component_match_result(UrlPatternComponent const& component, std::string input, RegExp::Captures captures)
{
    UrlPatternComponentResult result { std::move(input), {} };
    // Capture 0 is the whole match and is skipped. Capture i pairs with group name i − 1, and the
    // loop stops at the shorter list. Captures {"/a/b", "b"} with names {"id"} give the group id =
    // "b".
    for (size_t index = 1; index < captures.size() && index - 1 < component.group_names.size(); ++index)
        result.groups.emplace_back(component.group_names[index - 1], std::move(captures[index]));
    return result;
}

}

Result<UrlPattern> UrlPattern::create(UrlPatternInput const& input, std::optional<std::string_view> base_url, UrlPatternOptions options)
{
    UrlPatternInit init;
    if (auto const* text = std::get_if<std::string>(&input)) {
        auto parsed = parse_constructor_string(*text);
        if (!parsed)
            return std::unexpected(parsed.error());
        init = std::move(*parsed);
        // A constructor string without a protocol can only be completed from a base URL.
        if (!base_url && !init.protocol)
            return failure("invalid URL pattern: a relative pattern needs a base URL");
        if (base_url)
            init.base_url = std::string(*base_url);
    } else {
        // An init record brings its base URL as a field, so a separate base argument is rejected.
        if (base_url)
            return failure("invalid URL pattern: a base URL goes inside the init record");
        init = std::get<UrlPatternInit>(input);
    }

    auto processed = process_init(init, InitType::Pattern);
    if (!processed)
        return std::unexpected(processed.error());
    // A component left out of the pattern matches anything.
    for (auto* component : { &processed->protocol, &processed->username, &processed->password, &processed->hostname, &processed->port,
             &processed->pathname, &processed->search, &processed->hash }) {
        if (!*component)
            *component = "*";
    }
    // A pattern that names a special scheme's default port, such as "https" with "443", stores an
    // empty port instead. URLs to match carry no default port either.
    if (is_special_scheme(*processed->protocol)) {
        auto const default_port = default_port_of_scheme(*processed->protocol);
        if (default_port && *processed->port == std::to_string(*default_port))
            processed->port = "";
    }

    // Protocol, username, password and port ignore the ignore_case option, as does hostname with
    // its own options. The option reaches only pathname, search and hash.
    auto protocol = UrlPatternComponent::compile(*processed->protocol, canonicalize_protocol, DEFAULT_OPTIONS);
    if (!protocol)
        return std::unexpected(protocol.error());
    auto username = UrlPatternComponent::compile(*processed->username, canonicalize_username, DEFAULT_OPTIONS);
    if (!username)
        return std::unexpected(username.error());
    auto password = UrlPatternComponent::compile(*processed->password, canonicalize_password, DEFAULT_OPTIONS);
    if (!password)
        return std::unexpected(password.error());
    // Bracketed hostnames use the IPv6 canonicalizer. All others use the ordinary hostname one.
    auto hostname = hostname_pattern_is_an_ipv6_address(*processed->hostname)
        ? UrlPatternComponent::compile(*processed->hostname, canonicalize_ipv6_hostname, HOSTNAME_OPTIONS)
        : UrlPatternComponent::compile(*processed->hostname, canonicalize_hostname, HOSTNAME_OPTIONS);
    if (!hostname)
        return std::unexpected(hostname.error());
    auto port = UrlPatternComponent::compile(*processed->port, canonicalize_port_without_protocol, DEFAULT_OPTIONS);
    if (!port)
        return std::unexpected(port.error());

    Options compile_options = DEFAULT_OPTIONS;
    compile_options.ignore_case = options.ignore_case;
    Options path_compile_options = PATHNAME_OPTIONS;
    path_compile_options.ignore_case = options.ignore_case;
    // The protocol pattern's own test for special schemes picks between path options with
    // hierarchical canonicalization and plain options with opaque canonicalization.
    auto pathname = protocol->matches_a_special_scheme()
        ? UrlPatternComponent::compile(*processed->pathname, canonicalize_pathname, path_compile_options)
        : UrlPatternComponent::compile(*processed->pathname, canonicalize_opaque_pathname, compile_options);
    if (!pathname)
        return std::unexpected(pathname.error());
    auto search = UrlPatternComponent::compile(*processed->search, canonicalize_search, compile_options);
    if (!search)
        return std::unexpected(search.error());
    auto hash = UrlPatternComponent::compile(*processed->hash, canonicalize_hash, compile_options);
    if (!hash)
        return std::unexpected(hash.error());

    return UrlPattern(Components {
        std::move(*protocol),
        std::move(*username),
        std::move(*password),
        std::move(*hostname),
        std::move(*port),
        std::move(*pathname),
        std::move(*search),
        std::move(*hash),
    });
}

bool UrlPattern::has_regexp_groups() const
{
    auto const& c = m_components;
    // True when any of the eight components contains a regexp group.
    return c.protocol.has_regexp_groups || c.username.has_regexp_groups || c.password.has_regexp_groups || c.hostname.has_regexp_groups
        || c.port.has_regexp_groups || c.pathname.has_regexp_groups || c.search.has_regexp_groups || c.hash.has_regexp_groups;
}

// The eight component values of the URL to match, canonicalized; nothing when the input
// is no URL.
struct UrlPattern::ComponentValues {
    std::string protocol;
    std::string username;
    std::string password;
    std::string hostname;
    std::string port;
    std::string pathname;
    std::string search;
    std::string hash;
};

// Gives three outcomes: an error when an init record comes with a base string, an empty optional
// for input that cannot be processed or parsed, or the eight values.
Result<std::optional<UrlPattern::ComponentValues>> UrlPattern::component_values(UrlPatternInput const& input, std::optional<std::string_view> base_url_string)
{
    if (auto const* init = std::get_if<UrlPatternInit>(&input)) {
        if (base_url_string)
            return failure("URL pattern: a base URL goes inside the init record");
        auto applied = process_init(*init, InitType::Url);
        // Any processing failure, such as an invalid base URL, counts as a non-match rather than
        // an error.
        if (!applied)
            return std::optional<ComponentValues> {};
        return ComponentValues {
            std::move(*applied->protocol),
            std::move(*applied->username),
            std::move(*applied->password),
            std::move(*applied->hostname),
            std::move(*applied->port),
            std::move(*applied->pathname),
            std::move(*applied->search),
            std::move(*applied->hash),
        };
    }

    std::optional<Url> base_url;
    if (base_url_string) {
        auto parsed = parse_url(*base_url_string);
        // An unparsable base URL also makes the input a non-match.
        if (!parsed)
            return std::optional<ComponentValues> {};
        base_url = std::move(*parsed);
    }
    auto const url = parse_url(std::get<std::string>(input), base_url ? &*base_url : nullptr);
    if (!url)
        return std::optional<ComponentValues> {};
    // A URL with no port, including one whose default port the parser dropped, gives an empty port
    // string. Absent query and fragment also give empty strings.
    return ComponentValues {
        url->scheme(),
        url->username(),
        url->password(),
        url->parsed_host() ? url->parsed_host()->serialize() : "",
        url->port_number() ? std::to_string(*url->port_number()) : "",
        url->serialize_path(),
        url->query().value_or(""),
        url->fragment().value_or(""),
    };
}

Result<bool> UrlPattern::test(UrlPatternInput const& input, std::optional<std::string_view> base_url) const
{
    auto values = component_values(input, base_url);
    if (!values)
        return std::unexpected(values.error());
    if (!*values)
        return false;
    auto const& v = **values;
    auto const& c = m_components;
    // Every component must match. The && stops at the first component that fails.
    return c.protocol.regular_expression.test(v.protocol) && c.username.regular_expression.test(v.username)
        && c.password.regular_expression.test(v.password) && c.hostname.regular_expression.test(v.hostname)
        && c.port.regular_expression.test(v.port) && c.pathname.regular_expression.test(v.pathname)
        && c.search.regular_expression.test(v.search) && c.hash.regular_expression.test(v.hash);
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(UrlPatternInput const& input, std::optional<std::string_view> base_url) const
{
    auto values = component_values(input, base_url);
    if (!values)
        return std::unexpected(values.error());
    if (!*values)
        return std::optional<UrlPatternResult> {};
    auto& v = **values;
    auto const& c = m_components;

    // Binds each compiled component to its input value and to the result member that receives its
    // match.
    struct Pending {
        UrlPatternComponent const& component;
        // Non-const, so the value can be moved into the result after matching.
        std::string& value;
        UrlPatternComponentResult UrlPatternResult::*field;
    };
    Pending const pending[] = {
        { c.protocol, v.protocol, &UrlPatternResult::protocol },
        { c.username, v.username, &UrlPatternResult::username },
        { c.password, v.password, &UrlPatternResult::password },
        { c.hostname, v.hostname, &UrlPatternResult::hostname },
        { c.port, v.port, &UrlPatternResult::port },
        { c.pathname, v.pathname, &UrlPatternResult::pathname },
        { c.search, v.search, &UrlPatternResult::search },
        { c.hash, v.hash, &UrlPatternResult::hash },
    };
    UrlPatternResult result;
    // Records the input, and the base URL when given, in the result.
    result.inputs.push_back(input);
    if (base_url)
        result.inputs.emplace_back(std::string(*base_url));
    for (auto const& [component, value, field] : pending) {
        auto captures = component.regular_expression.exec(value);
        // One failing component discards the partly built result and reports no match.
        if (!captures)
            return std::optional<UrlPatternResult> {};
        result.*field = create_component_match_result(component, std::move(value), std::move(*captures));
    }
    return result;
}

}
