#pragma once

#include <string_view>

namespace kesto::shell {

// The version of this window shell, independent of the product's version, as
// MAJOR.MINOR.PATCH. Pages read it through the `app` commands.
inline constexpr std::string_view SHELL_VERSION = "0.1.0";

}
