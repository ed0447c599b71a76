#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesto::webview::chromium {

// What an escaped lone surrogate ("\uD800" with no partner) becomes.
enum class LoneSurrogate {
    // Nothing: the text is refused, as the JSON library refuses it.
    Refused,
    // Its three-byte generalized UTF-8 form, which is not UTF-8.
    Generalized,
};

// The text a JSON string stands for, from what stands between its quotes; none for an
// escape that JSON does not have (or a refused lone surrogate).
std::optional<std::string> json_string_contents(std::string_view escaped, LoneSurrogate lone);

}
