#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/Result.h"
#include "web/RegExp.h"
#include "web/UrlPatternComponent.h"

namespace kesto::web {

// A URL pattern given component by component. A missing component is a wildcard in a
// pattern (or taken from base_url), and the empty string when a URL is matched.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    friend bool operator==(UrlPatternInit const&, UrlPatternInit const&) = default;
};

// A pattern or URL as one string ("https://*.example.com/:path*"), or component by component.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternOptions {
    // Applies to the pathname, search and hash components.
    IgnoreCase ignore_case = IgnoreCase::No;
};

// What one component of a matched URL was, and what each named or numbered group of the
// pattern captured (nullopt for an optional group that took no part), in pattern order.
struct UrlPatternComponentResult {
    std::string input;
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;

    friend bool operator==(UrlPatternComponentResult const&, UrlPatternComponentResult const&) = default;
};

struct UrlPatternResult {
    // The input, and the base URL string when one was given.
    std::vector<UrlPatternInput> inputs;
    UrlPatternComponentResult protocol;
    UrlPatternComponentResult username;
    UrlPatternComponentResult password;
    UrlPatternComponentResult hostname;
    UrlPatternComponentResult port;
    UrlPatternComponentResult pathname;
    UrlPatternComponentResult search;
    UrlPatternComponentResult hash;
};

// A compiled WHATWG URL pattern. Creation parses and canonicalizes each component pattern and
// compiles it to a regular expression once; matching then canonicalizes the URL and runs the
// eight expressions, in time linear in the URL's length. A pattern is immutable and may be
// shared between threads.
class UrlPattern {
public:
    // Fails with a message when the pattern is invalid, or when a string pattern without a
    // protocol comes without base_url, or when an init record comes with base_url.
    static Result<UrlPattern> create(UrlPatternInput const&, std::optional<std::string_view> base_url = {}, UrlPatternOptions = {});

    // Whether the URL matches. An input URL that does not parse simply does not match; the
    // only failure is an init record given together with base_url.
    Result<bool> test(UrlPatternInput const&, std::optional<std::string_view> base_url = {}) const;
    Result<std::optional<UrlPatternResult>> exec(UrlPatternInput const&, std::optional<std::string_view> base_url = {}) const;

    // The canonical pattern text of each component.
    std::string const& protocol() const { return m_components.protocol.pattern_string; }
    std::string const& username() const { return m_components.username.pattern_string; }
    std::string const& password() const { return m_components.password.pattern_string; }
    std::string const& hostname() const { return m_components.hostname.pattern_string; }
    std::string const& port() const { return m_components.port.pattern_string; }
    std::string const& pathname() const { return m_components.pathname.pattern_string; }
    std::string const& search() const { return m_components.search.pattern_string; }
    std::string const& hash() const { return m_components.hash.pattern_string; }

    // Whether some component uses a custom regular expression group.
    bool has_regexp_groups() const;

private:
    struct Components {
        UrlPatternComponent protocol;
        UrlPatternComponent username;
        UrlPatternComponent password;
        UrlPatternComponent hostname;
        UrlPatternComponent port;
        UrlPatternComponent pathname;
        UrlPatternComponent search;
        UrlPatternComponent hash;
    };

    explicit UrlPattern(Components components)
        : m_components(std::move(components))
    {
    }

    struct ComponentValues;
    static Result<std::optional<ComponentValues>> component_values(UrlPatternInput const&, std::optional<std::string_view> base_url);

    Components m_components;
};

}
