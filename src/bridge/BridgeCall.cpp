/*
 * Scans headers in order, so the first name matching without regard to ASCII case wins; none
 * otherwise.
 */
#include "bridge/BridgeCall.h"

#include "base/Ascii.h"

namespace kesto::bridge {

std::optional<std::string_view> find_header(HeaderList const& headers, std::string_view name)
{
    for (auto const& [header, value] : headers) {
        if (equals_ignoring_ascii_case(header, name))
            return std::string_view(value);
    }
    return std::nullopt;
}

}
