/*
 * Matches resource filters against URIs locally, where only a star is special, and rewrites them
 * into the escaped form the browser's interception takes.
 */
#include "shell/webview/chromium/UriWildcard.h"

namespace kesto::webview::chromium {

bool uri_wildcard_matches(std::string_view pattern, std::string_view uri)
{
    // Greedy matching with one backtrack point: the last star seen.
    size_t p = 0;
    size_t u = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (u < uri.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = u;
        } else if (p < pattern.size() && pattern[p] == uri[u]) {
            ++p;
            ++u;
        } else if (star != std::string_view::npos) {
            // A mismatch after a star lets the star absorb one more URI character and retries,
            // e.g. a*c against abc: b fails against c, the star takes b, then c matches.
            p = star + 1;
            u = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so a* matches a.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string to_interception_pattern(std::string_view pattern)
{
    std::string result;
    result.reserve(pattern.size());
    for (char character : pattern) {
        // Each question mark and backslash gets a backslash before it and stays literal; a star
        // passes through unchanged.
        if (character == '?' || character == '\\')
            result.push_back('\\');
        result.push_back(character);
    }
    return result;
}

}
