#pragma once

#include "base/Result.h"
#include "web/Host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::web {

enum class ExcludeFragment {
    No,
    Yes,
};

// The states of the basic URL parser. Given as a state override, a state is where parsing
// starts, and parsing then stops at the end of that component and changes only it: this
// is how the URL setters (and URL pattern canonicalization) reuse the parser.
enum class ParserState {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// A URL record with the getters and setters of the URL API. Every string is UTF-8; the
// components are kept in their percent-encoded form, as the parser leaves them.
class Url {
public:
    Url() = default;

    // ^ The record.
    std::string const& scheme() const { return m_scheme; }
    std::string const& username() const { return m_username; }
    std::string const& password() const { return m_password; }
    std::optional<web::Host> const& parsed_host() const { return m_host; }
    std::optional<uint16_t> port_number() const { return m_port; }
    // The segments of a hierarchical path; empty when the path is opaque.
    std::vector<std::string> const& path_segments() const { return m_path; }
    // The path of a URL such as "mailto:someone" that has no hierarchy.
    std::string const& opaque_path() const { return m_opaque_path; }
    std::optional<std::string> const& query() const { return m_query; }
    std::optional<std::string> const& fragment() const { return m_fragment; }

    bool is_special() const;
    bool has_opaque_path() const { return m_has_opaque_path; }
    bool includes_credentials() const { return !m_username.empty() || !m_password.empty(); }
    bool cannot_have_username_password_or_port() const;
    // 80 for "http", 443 for "https" and so on; none for other schemes.
    std::optional<uint16_t> default_port() const;

    // Record edits without the URL API's checks, for callers that build a URL to
    // canonicalize one component in it (set_protocol is the checked form).
    void set_scheme(std::string scheme) { m_scheme = std::move(scheme); }
    void set_path_segments(std::vector<std::string> segments);
    void set_opaque_path(std::string path);
    void set_query(std::optional<std::string> query) { m_query = std::move(query); }
    void set_fragment(std::optional<std::string> fragment) { m_fragment = std::move(fragment); }

    std::string serialize(ExcludeFragment exclude_fragment = ExcludeFragment::No) const;
    std::string serialize_path() const;

    // ^ URL API getters.
    std::string href() const { return serialize(); }
    // The serialized origin: "scheme://host[:port]" for the HTTP(S), WS(S) and FTP
    // schemes (and blob URLs wrapping an HTTP(S) URL), "null" for every opaque origin.
    std::string origin() const;
    std::string protocol() const { return m_scheme + ":"; }
    std::string host() const;
    std::string hostname() const;
    std::string port() const;
    std::string pathname() const { return serialize_path(); }
    std::string search() const;
    std::string hash() const;

    // ^ URL API setters. As in the URL API, a value that does not fit leaves the URL as it
    // is; only set_href reports failure.
    Result<void> set_href(std::string_view value);
    void set_protocol(std::string_view value);
    void set_username(std::string_view value);
    void set_password(std::string_view value);
    void set_host(std::string_view value);
    void set_hostname(std::string_view value);
    void set_port(std::string_view value);
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    friend bool operator==(Url const&, Url const&) = default;

private:
    friend class UrlParser;

    void strip_trailing_spaces_from_opaque_path();

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::optional<web::Host> m_host;
    std::optional<uint16_t> m_port;
    std::vector<std::string> m_path;
    std::string m_opaque_path;
    bool m_has_opaque_path { false };
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// "ftp", "file", "http", "https", "ws" and "wss", and their default ports (none for "file").
bool is_special_scheme(std::string_view scheme);
std::optional<uint16_t> default_port_of_scheme(std::string_view scheme);

// The URL parser of the URL API: input is resolved against base when it is relative.
// Leading and trailing C0 controls and spaces are ignored, as are tabs and newlines
// anywhere. The failure message is "invalid URL"; callers add their own context.
Result<Url> parse_url(std::string_view input, Url const* base = nullptr);

// The basic URL parser run on an existing URL. With a state override, parsing starts in
// that state (see ParserState), changes only the component of that state and leaves the
// rest of url as it was; without one, it parses a whole URL into url. Tabs and newlines
// are removed from input first; leading and trailing spaces are kept (parse_url trims
// them). The result is a failure when the value cannot be used (an invalid host or port);
// a scheme change that the URL API does not allow is no failure but leaves url as it is.
// url may be partly changed when a failure comes late, as the URL API's setters expect
// (a host is kept when the port after it is invalid).
//
// Uses in canonicalizing one component: a port with ParserState::Port (set_scheme first,
// so that a default port is dropped), a hostname with ParserState::Hostname, a pathname
// with ParserState::PathStart on a URL whose path segments were cleared (or
// ParserState::OpaquePath after set_opaque_path("")), a search with ParserState::Query
// after set_query(""), a hash with ParserState::Fragment after set_fragment(""), a
// protocol by parsing value + "://dummy.test" without override. A username or password is
// utf8_percent_encode with PercentEncodeSet::Userinfo.
Result<void> basic_url_parse(std::string_view input, Url const* base, Url& url, std::optional<ParserState> state_override);

}
