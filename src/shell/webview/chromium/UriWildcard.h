#pragma once

#include <string>
#include <string_view>

namespace kesto::webview::chromium {

// Resource filters are URI wildcards where "*" stands for any run of characters and every
// other character stands for itself.
bool uri_wildcard_matches(std::string_view pattern, std::string_view uri);

// The same wildcard in the form the browser's request interception takes, where "?" is a
// wildcard too and a backslash escapes.
std::string to_interception_pattern(std::string_view pattern);

}
