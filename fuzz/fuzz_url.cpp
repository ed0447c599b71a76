// Parses arbitrary text as a URL, alone and against a base, and checks what the URL
// standard promises of the result: its serialization parses back to itself, and the
// setters leave a URL whose serialization does too.
#include "web/PercentEncoding.h"
#include "web/Url.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace kesto::web;

namespace {

void require_round_trip(Url const& url, char const* context)
{
    auto const href = url.href();
    auto const again = parse_url(href);
    if (!again || again->href() != href) {
        std::fprintf(stderr, "%s: \"%s\" does not parse back to itself\n", context, href.c_str());
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    static auto const base = parse_url("https://user:pass@example.com:8080/a/b?q#f");
    static auto const opaque_base = parse_url("sc:opaque?q#f");

    using Setter = void (Url::*)(std::string_view);
    static constexpr Setter SETTERS[] = {
        &Url::set_protocol, &Url::set_username, &Url::set_password, &Url::set_host, &Url::set_hostname,
        &Url::set_port, &Url::set_pathname, &Url::set_search, &Url::set_hash,
    };
    // The input given to each setter of the base: once per input, not once per parse.
    for (auto setter : SETTERS) {
        auto changed = *base;
        (changed.*setter)(input);
        require_round_trip(changed, "setter on the base");
    }

    // An absolute input parses to the same URL against every base, and URLs with the same
    // serialization are the same URL: its checks are made once, not once per base.
    std::vector<std::string> checked;
    for (Url const* against : { static_cast<Url const*>(nullptr), &*base, &*opaque_base }) {
        auto url = parse_url(input, against);
        if (!url)
            continue;
        auto href = url->href();
        if (std::ranges::find(checked, href) != checked.end())
            continue;
        checked.push_back(std::move(href));
        require_round_trip(*url, "parse");
        (void)url->origin();
        for (auto setter : SETTERS) {
            auto changed_parsed = *url;
            (changed_parsed.*setter)("x/y:1?#");
            require_round_trip(changed_parsed, "setter on the parsed URL");
        }
    }
    (void)percent_decode_utf8_lossy(input);
    return 0;
}
