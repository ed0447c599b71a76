/*
 * Implements the URL record's getters and setters for the URL API on top of the stored components.
 * Scheme facts come from one table looked up by name, which is_special, default_port and the
 * checks below all use. Getters build their strings from the components when called, and serialize
 * joins them, with serialize_path choosing between the opaque path and the segments. Setters
 * either edit a field directly after a credential check or pass the value to basic_url_parse with
 * a state override, so only that component changes.
 */
#include "web/Url.h"

#include "web/PercentEncoding.h"

#include <algorithm>

namespace kesto::web {

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<uint16_t> default_port;
};

// Matched by exact, case-sensitive name; "file" is special but has no default port.
constexpr SpecialScheme SPECIAL_SCHEMES[] = {
    { "ftp", 21 },
    { "file", std::nullopt },
    { "http", 80 },
    { "https", 443 },
    { "ws", 80 },
    { "wss", 443 },
};

// Returns a pointer into SPECIAL_SCHEMES, or null for an unlisted scheme; "https", for example,
// yields the entry with port 443.
SpecialScheme const* find_special_scheme(std::string_view scheme)
{
    auto const* it = std::ranges::find(SPECIAL_SCHEMES, scheme, &SpecialScheme::name);
    return it == std::end(SPECIAL_SCHEMES) ? nullptr : it;
}

// The schemes whose URLs have a tuple origin (file URLs get an opaque one).
constexpr std::string_view TUPLE_ORIGIN_SCHEMES[] = { "ftp", "http", "https", "ws", "wss" };

}

bool is_special_scheme(std::string_view scheme)
{
    return find_special_scheme(scheme) != nullptr;
}

std::optional<uint16_t> default_port_of_scheme(std::string_view scheme)
{
    auto const* special = find_special_scheme(scheme);
    return special ? special->default_port : std::nullopt;
}

bool Url::is_special() const
{
    return is_special_scheme(m_scheme);
}

std::optional<uint16_t> Url::default_port() const
{
    return default_port_of_scheme(m_scheme);
}

// A URL with no host, an empty host or the "file" scheme takes no username, password or port, and
// those setters return early for it.
bool Url::cannot_have_username_password_or_port() const
{
    return !m_host || m_host->is_empty() || m_scheme == "file";
}

// Clearing the opaque path keeps m_has_opaque_path true to which of the two path forms is in use.
void Url::set_path_segments(std::vector<std::string> segments)
{
    m_path = std::move(segments);
    m_opaque_path.clear();
    m_has_opaque_path = false;
}

// The segments are cleared for the same reason, so serialize_path reads only the opaque string.
void Url::set_opaque_path(std::string path)
{
    m_path.clear();
    m_opaque_path = std::move(path);
    m_has_opaque_path = true;
}

// Trims only while neither query nor fragment remains, so the path is never cut while something
// follows it; "x  " becomes "x", and an all-space path becomes empty because find_last_not_of
// returns npos.
void Url::strip_trailing_spaces_from_opaque_path()
{
    if (!m_has_opaque_path || m_fragment || m_query)
        return;
    auto const end = m_opaque_path.find_last_not_of(' ');
    m_opaque_path.erase(end == std::string::npos ? 0 : end + 1);
}

std::string Url::serialize_path() const
{
    if (m_has_opaque_path)
        return m_opaque_path;
    std::string out;
    for (auto const& segment : m_path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::serialize(ExcludeFragment exclude_fragment) const
{
    std::string out = m_scheme + ":";
    // Credentials and port are written only inside an authority, so a hostless URL never shows
    // them.
    if (m_host) {
        out += "//";
        if (includes_credentials()) {
            out += m_username;
            if (!m_password.empty())
                out += ":" + m_password;
            out += '@';
        }
        out += m_host->serialize();
        if (m_port)
            out += ":" + std::to_string(*m_port);
    }
    // Without this, a path starting with an empty segment would read back as a host.
    if (!m_host && !m_has_opaque_path && m_path.size() > 1 && m_path[0].empty())
        out += "/.";
    out += serialize_path();
    if (m_query)
        out += "?" + *m_query;
    if (exclude_fragment == ExcludeFragment::No && m_fragment)
        out += "#" + *m_fragment;
    return out;
}

std::string Url::origin() const
{
    if (m_scheme == "blob") {
        auto const inner = parse_url(serialize_path());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https"))
            return inner->origin();
        return "null";
    }
    if (std::ranges::find(TUPLE_ORIGIN_SCHEMES, m_scheme) == std::end(TUPLE_ORIGIN_SCHEMES))
        return "null";
    std::string out = m_scheme + "://" + hostname();
    if (m_port)
        out += ":" + std::to_string(*m_port);
    return out;
}

std::string Url::host() const
{
    if (!m_host)
        return {};
    if (!m_port)
        return m_host->serialize();
    return m_host->serialize() + ":" + std::to_string(*m_port);
}

std::string Url::hostname() const
{
    return m_host ? m_host->serialize() : std::string();
}

std::string Url::port() const
{
    return m_port ? std::to_string(*m_port) : std::string();
}

// An empty query gives "" rather than a lone "?", the same as no query; hash does the same with
// "#".
std::string Url::search() const
{
    if (!m_query || m_query->empty())
        return {};
    return "?" + *m_query;
}

std::string Url::hash() const
{
    if (!m_fragment || m_fragment->empty())
        return {};
    return "#" + *m_fragment;
}

// On failure the URL is left untouched and the parser's error is passed on; on success the whole
// record is replaced.
Result<void> Url::set_href(std::string_view value)
{
    auto parsed = parse_url(value);
    if (!parsed)
        return std::unexpected(parsed.error());
    *this = std::move(*parsed);
    return {};
}

// The setters below ignore the parser's failures on purpose: the URL API leaves the URL
// as the parser left it and reports nothing.

void Url::set_protocol(std::string_view value)
{
    (void)basic_url_parse(std::string(value) + ":", nullptr, *this, ParserState::SchemeStart);
}

void Url::set_username(std::string_view value)
{
    if (cannot_have_username_password_or_port())
        return;
    m_username = utf8_percent_encode(value, PercentEncodeSet::Userinfo);
}

void Url::set_password(std::string_view value)
{
    if (cannot_have_username_password_or_port())
        return;
    m_password = utf8_percent_encode(value, PercentEncodeSet::Userinfo);
}

// Hosts, hostnames and paths cannot be set on a URL with an opaque path.
void Url::set_host(std::string_view value)
{
    if (m_has_opaque_path)
        return;
    (void)basic_url_parse(value, nullptr, *this, ParserState::Host);
}

void Url::set_hostname(std::string_view value)
{
    if (m_has_opaque_path)
        return;
    (void)basic_url_parse(value, nullptr, *this, ParserState::Hostname);
}

// An empty value removes the port instead of going through the parser.
void Url::set_port(std::string_view value)
{
    if (cannot_have_username_password_or_port())
        return;
    if (value.empty()) {
        m_port.reset();
        return;
    }
    (void)basic_url_parse(value, nullptr, *this, ParserState::Port);
}

void Url::set_pathname(std::string_view value)
{
    if (m_has_opaque_path)
        return;
    // The old segments are cleared so the parser builds the new path rather than appending to it.
    m_path.clear();
    (void)basic_url_parse(value, nullptr, *this, ParserState::PathStart);
}

// An empty value removes the query, which may let trailing spaces of an opaque path be trimmed.
// Otherwise one leading '?' is dropped, and the query is set to an empty string so the parser
// fills it in rather than leaving it absent.
void Url::set_search(std::string_view value)
{
    if (value.empty()) {
        m_query.reset();
        strip_trailing_spaces_from_opaque_path();
        return;
    }
    if (value.starts_with('?'))
        value.remove_prefix(1);
    m_query = std::string();
    (void)basic_url_parse(value, nullptr, *this, ParserState::Query);
}

void Url::set_hash(std::string_view value)
{
    // An empty value removes the fragment and may trim the opaque path. Otherwise one leading '#'
    // is dropped and parsing starts from an empty fragment.
    if (value.empty()) {
        m_fragment.reset();
        strip_trailing_spaces_from_opaque_path();
        return;
    }
    if (value.starts_with('#'))
        value.remove_prefix(1);
    m_fragment = std::string();
    (void)basic_url_parse(value, nullptr, *this, ParserState::Fragment);
}

}
