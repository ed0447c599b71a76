#pragma once

#include <string_view>

namespace kesto {

// Whether the two texts are equal once ASCII letters are folded to lower case (header
// names, scheme names); other bytes must match as they are.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}
