#pragma once

#include <string_view>

namespace kesto {

// A letter or digit of any script: the Alphabetic property, or a numeric general
// category (decimal digit, letter number, other number).
bool is_alphanumeric(char32_t code_point);

// Whether every character of the UTF-8 text is alphanumeric or one of the extra ASCII
// characters. Ill-formed UTF-8 never passes.
bool is_alphanumeric_or(std::string_view text, std::string_view extra_characters);

}
