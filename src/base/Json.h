#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kesto {

// Objects keep their keys in the order they were built, as every answer's key order is
// part of the wire format.
using Json = nlohmann::ordered_json;

// Compact JSON text. Floats are written in the shortest form that reads back to the same
// value and always carry a fraction or exponent ("1.0"); non-finite floats become null;
// strings are written as UTF-8, with invalid sequences replaced by U+FFFD.
std::string to_json_text(Json const& value);

}
