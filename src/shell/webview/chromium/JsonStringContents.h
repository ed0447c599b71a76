#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesto::webview::chromium {

// The text a JSON string stands for, from what stands between its quotes; none for an
// escape that JSON does not have. An escaped lone surrogate ("\uD800" with no partner)
// becomes its three-byte generalized UTF-8 form, which is not UTF-8.
std::optional<std::string> json_string_contents(std::string_view escaped);

}
