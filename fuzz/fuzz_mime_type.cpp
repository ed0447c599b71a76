// Parses arbitrary bytes as a media type (a Content-Type value), and checks what the MIME
// Sniffing standard promises of a result: type, subtype and parameter names are lower
// case and non-empty, the serialization parses back to the same record and serializes to
// itself, and each parameter is found by its name.
#include "web/MimeType.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"

using namespace kesto::web;
using kesto::fuzz::require;

namespace {

bool is_lower_token(std::string_view text)
{
    return !text.empty() && std::ranges::none_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const mime_type = parse_mime_type(input);
    if (!mime_type)
        return 0;
    require(is_lower_token(mime_type->type) && is_lower_token(mime_type->subtype), "a type or subtype is empty or not lower case", input);
    require(mime_type->essence() == mime_type->type + "/" + mime_type->subtype, "the essence is not type/subtype", input);

    auto const serialized = mime_type->serialize();
    auto const again = parse_mime_type(serialized);
    require(again == mime_type, "a media type's serialization does not parse back to it", input);
    require(again->serialize() == serialized, "a serialization does not serialize to itself", input);

    for (auto const& [name, value] : mime_type->parameters) {
        require(is_lower_token(name), "a parameter name is empty or not lower case", input);
        require(mime_type->parameter(name) == value, "a parameter is not found by its name", input);
    }
    return 0;
}
