/*
 * Reads one key from the text of an XDG user-dirs file and turns its quoted value into an absolute
 * folder: user_dir scans the lines, folder_of unquotes each matching value through unquote and
 * accepts only `$HOME`-relative or absolute folders.
 */
#include "shell/paths/UserDirs.h"

namespace kesto::paths {

namespace {

// The text between the double quotes of a value, backslash escapes removed. None for a
// value that is not one quoted word.
std::optional<std::string> unquote(std::string_view value)
{
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    std::string text;
    for (size_t i = 1; i < value.size(); ++i) {
        char const c = value[i];
        if (c == '"') {
            // Only blanks may follow the closing quote; `\r` counts as blank, so lines ending in
            // CRLF still parse.
            bool const rest_is_blank = value.substr(i + 1).find_first_not_of(" \t\r") == std::string_view::npos;
            return rest_is_blank ? std::optional(text) : std::nullopt;
        }
        // Trace: `"a\"b"` gives `a"b`.
        if (c == '\\' && i + 1 < value.size())
            text += value[++i];
        else
            text += c;
    }
    return std::nullopt;
}

std::optional<std::string> folder_of(std::string_view value, std::string_view home)
{
    auto text = unquote(value);
    if (!text)
        return std::nullopt;
    constexpr std::string_view HOME_VARIABLE = "$HOME";
    // `$HOME` counts only alone or before `/`: with home `/home/u`, `"$HOME/Desktop"` gives
    // `/home/u/Desktop`, while `"$HOMEX"` is neither expanded nor absolute and gives none.
    if (text->starts_with(HOME_VARIABLE) && (text->size() == HOME_VARIABLE.size() || (*text)[HOME_VARIABLE.size()] == '/')) {
        if (!home.starts_with('/'))
            return std::nullopt;
        return std::string(home) + text->substr(HOME_VARIABLE.size());
    }
    if (text->starts_with('/'))
        return text;
    return std::nullopt;
}

}

std::optional<std::string> user_dir(std::string_view file_text, std::string_view key, std::string_view home)
{
    std::optional<std::string> found;
    size_t start = 0;
    while (start < file_text.size()) {
        auto end = file_text.find('\n', start);
        if (end == std::string_view::npos)
            end = file_text.size();
        auto line = file_text.substr(start, end - start);
        start = end + 1;

        auto const first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            continue;
        line.remove_prefix(first);
        // The key must be followed directly by `=`, so neither `XDG_DESKTOP_DIR2=` nor
        // `XDG_DESKTOP_DIR =` matches.
        if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != '=')
            continue;
        // An unusable later value leaves an earlier folder in place.
        if (auto folder = folder_of(line.substr(key.size() + 1), home))
            found = std::move(folder);
    }
    return found;
}

}
