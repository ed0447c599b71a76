#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kesto::web {

// A parsed media type as the WHATWG MIME Sniffing standard defines it. Type, subtype and
// parameter names are ASCII lower case; parameters keep their first occurrence, in order.
struct MimeType {
    std::string type;
    std::string subtype;
    std::vector<std::pair<std::string, std::string>> parameters;

    // "type/subtype", without parameters.
    std::string essence() const;

    // The canonical text: essence, then ";name=value" per parameter, a value quoted when it
    // is empty or holds anything but token code points.
    std::string serialize() const;

    // The value of a parameter by its lower-case name, if present.
    std::optional<std::string_view> parameter(std::string_view name) const;

    friend bool operator==(MimeType const&, MimeType const&) = default;
};

// Parses a header value such as a Content-Type. The input is taken as bytes, one code point
// per byte (the standard's isomorphic decoding), so a value keeps its non-ASCII bytes as they
// came. Returns nothing when the text is not a media type.
std::optional<MimeType> parse_mime_type(std::string_view input);

}
