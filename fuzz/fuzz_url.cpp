// Parses arbitrary text as a URL, alone and against a base, and checks what the URL
// standard promises of the result: its serialization parses back to itself, and the
// setters leave a URL whose serialization does too.
//
// The input's first byte picks one check, modulo the number of checks; the rest is the
// text (an empty input checks nothing). One check an input rather than all of them, so
// that an input runs several times faster and the fuzzer learns which check a new path
// came from. The checks: the text given to one of the nine setters of a fixed base; the
// text parsed alone, against a base or against an opaque base, then given its origin and
// each setter with a fixed value; and the text percent-decoded.
#include "FuzzCheck.h"
#include "web/PercentEncoding.h"
#include "web/Url.h"

#include <cstdint>
#include <iterator>
#include <string_view>

using namespace kesto::fuzz;
using namespace kesto::web;

namespace {

using Setter = void (Url::*)(std::string_view);
constexpr Setter SETTERS[] = {
    &Url::set_protocol, &Url::set_username, &Url::set_password, &Url::set_host, &Url::set_hostname,
    &Url::set_port, &Url::set_pathname, &Url::set_search, &Url::set_hash,
};

Url const& base()
{
    static auto const url = parse_url("https://user:pass@example.com:8080/a/b?q#f").value();
    return url;
}

Url const& opaque_base()
{
    static auto const url = parse_url("sc:opaque?q#f").value();
    return url;
}

void require_round_trip(Url const& url, char const* what)
{
    auto const href = url.href();
    auto const again = parse_url(href);
    require(again && again->href() == href, what, href);
}

void check_setter_on_base(std::string_view input, Setter setter)
{
    auto changed = base();
    (changed.*setter)(input);
    require_round_trip(changed, "a setter on the base leaves a URL that does not parse back to itself");
}

void check_parse(std::string_view input, Url const* against)
{
    auto const url = parse_url(input, against);
    if (!url)
        return;
    require_round_trip(*url, "a parsed URL does not parse back to itself");
    (void)url->origin();
    for (auto setter : SETTERS) {
        auto changed = *url;
        (changed.*setter)("x/y:1?#");
        require_round_trip(changed, "a setter on a parsed URL leaves a URL that does not parse back to itself");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view const input(reinterpret_cast<char const*>(data) + 1, size - 1);
    // Picked in this order: a setter of the base, a base to parse against, the decoding.
    static Url const* const BASES[] = { nullptr, &base(), &opaque_base() };
    auto const choice = data[0] % (std::size(SETTERS) + std::size(BASES) + 1);
    if (choice < std::size(SETTERS))
        check_setter_on_base(input, SETTERS[choice]);
    else if (choice < std::size(SETTERS) + std::size(BASES))
        check_parse(input, BASES[choice - std::size(SETTERS)]);
    else
        (void)percent_decode_utf8_lossy(input);
    return 0;
}
