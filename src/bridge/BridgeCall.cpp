#include "bridge/BridgeCall.h"

#include <algorithm>

namespace kesto::bridge {

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}

std::optional<std::string_view> find_header(HeaderList const& headers, std::string_view name)
{
    for (auto const& [header, value] : headers) {
        if (equals_ignoring_ascii_case(header, name))
            return std::string_view(value);
    }
    return std::nullopt;
}

}
