/*
 * Parses and rebuilds Windows paths purely as text, with no state kept between calls. parse_prefix
 * recognises a leading drive, UNC, device or verbatim form; components splits the rest on
 * separators, and render, append and normalize_lexically build text back from those parts. For
 * each "..", remove_last_component re-parses the result's own prefix to learn how much of it must
 * stay. is_plain_name and simplify_verbatim judge names and UTF-16 lengths to decide whether a
 * verbatim drive path may lose its `\\?\`.
 */
#include "shell/paths/WindowsPath.h"

#include <array>

#include "base/Utf.h"

namespace kesto::paths {

namespace {

constexpr std::string_view VERBATIM_START = R"(\\?\)";
// Both limits are compared with utf16_length, not byte counts: 200 letters that take two UTF-8
// bytes each are 400 bytes but 200 units, and pass.
constexpr size_t MAX_NAME_UNITS = 255;
constexpr size_t MAX_PATH_UNITS = 260;

bool is_ascii_alpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The text up to the next separator (the whole text when there is none).
std::string_view next_part(std::string_view text, bool verbatim)
{
    // In a verbatim path only `\` ends a part: for `srv/share\x` that gives `srv/share`, otherwise
    // `srv`.
    auto const end = verbatim ? text.find('\\') : text.find_first_of("\\/");
    return text.substr(0, end);
}

// The prefix as results write it: `\` as separator, and a device path always as `\\.\`
// so that `//?/x` cannot turn into the verbatim `\\?\x`.
std::string written_prefix(Prefix const& prefix)
{
    // A verbatim prefix already starts with the literal `\\?\`, and any `/` in it belongs to a
    // name, so it stays as written.
    if (prefix.is_verbatim())
        return prefix.text;
    // Each device prefix opens with four characters (two separators, a dot or question mark, a
    // separator); only the name after them is kept, so `\/./COM1` becomes `\\.\COM1`.
    if (prefix.kind == PrefixKind::Device)
        return R"(\\.\)" + prefix.text.substr(4);
    // Drive and UNC prefixes only need their slashes turned: `//srv/share` becomes `\\srv\share`.
    std::string text = prefix.text;
    for (auto& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

bool is_bare_drive(std::string_view text)
{
    // `C:` is bare; `C:\` and `C:a` are not.
    return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

// The DOS device names.
constexpr std::array<std::string_view, 22> DEVICE_NAMES = {
    "CON", "PRN", "AUX", "NUL",
    "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};
// The longest device names, COMn and LPTn, have four letters, so a longer stem is rejected before
// the list is searched.
constexpr size_t MAX_DEVICE_NAME_LENGTH = 4;

// The stem is the name up to its last dot, trailing dots and spaces removed: "nul.txt"
// and "con .txt" are devices, "nul.tar.gz" is not.
bool is_device_name(std::string_view name)
{
    // Without a dot rfind gives npos and the whole name is the stem. Traces: `lpt1.` has the stem
    // `lpt1`, a device; `...` trims to an empty stem, which matches no device.
    auto stem = name.substr(0, name.rfind('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
        stem.remove_suffix(1);
    if (stem.size() > MAX_DEVICE_NAME_LENGTH)
        return false;
    for (auto const device : DEVICE_NAMES) {
        if (same_windows_name(stem, device))
            return true;
    }
    return false;
}

// The prefix and root that ".." never removes: their length in the text.
size_t fixed_start_length(std::string_view path)
{
    // Examples: `C:\a` gives 3, `C:a` 2, `\\srv\share\a` 12, `\a` 1 and `a\b` 0. After a verbatim
    // prefix a `/` is not a root and is not counted.
    auto const prefix = parse_prefix(path);
    size_t length = prefix ? prefix->text.size() : 0;
    bool const verbatim = prefix && prefix->is_verbatim();
    if (length < path.size() && (path[length] == '\\' || (!verbatim && path[length] == '/')))
        ++length;
    return length;
}

// ".." in a normalization: the result loses its last component, unless it has none left
// but its prefix and root.
void remove_last_component(std::string& result)
{
    size_t const fixed = fixed_start_length(result);
    // A result already cut back to its prefix and root is left as is, so `C:\` followed by ".."
    // stays `C:\`.
    if (result.size() <= fixed)
        return;
    auto const prefix = parse_prefix(result);
    bool const verbatim = prefix && prefix->is_verbatim();
    // Verbatim results split only at `\`, as components does, so `\\?\C:\a/b` loses `a/b` as one
    // name.
    auto const separator = verbatim ? result.rfind('\\') : result.find_last_of("\\/");
    // A separator inside the fixed start, or none, cuts back to that start: `C:\a\b` becomes
    // `C:\a`, `C:\a` becomes `C:\` (separator at 2, start 3), and `a` becomes empty.
    result.resize(separator == std::string::npos || separator < fixed ? fixed : separator);
}

}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool same_windows_name(std::string_view a, std::string_view b)
{
    auto const upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

std::optional<char> Prefix::drive_letter() const
{
    // Both forms end in the letter and the colon: `C:`, `\\?\C:`.
    if (kind != PrefixKind::Drive && kind != PrefixKind::VerbatimDrive)
        return std::nullopt;
    return text[text.size() - 2];
}

bool Prefix::is_verbatim() const
{
    return kind == PrefixKind::VerbatimDrive || kind == PrefixKind::VerbatimUnc || kind == PrefixKind::Verbatim;
}

std::optional<Prefix> parse_prefix(std::string_view path)
{
    if (path.starts_with(VERBATIM_START)) {
        auto const rest = path.substr(VERBATIM_START.size());
        // Trace `\\?\UNC\srv\share\x`: the server gives 8 + 3 = 11 characters, the share adds 1 +
        // 5, and the prefix is `\\?\UNC\srv\share`. Without a share the prefix ends after the
        // server.
        if (rest.starts_with(R"(UNC\)")) {
            auto const after = rest.substr(4);
            auto const server = next_part(after, true);
            size_t length = 8 + server.size();
            if (server.size() < after.size()) {
                auto const share = next_part(after.substr(server.size() + 1), true);
                if (!share.empty())
                    length += 1 + share.size();
            }
            return Prefix { PrefixKind::VerbatimUnc, std::string(path.substr(0, length)) };
        }
        // `\\?\C:` and `\\?\C:\...` take six characters; `\\?\C:x` is no verbatim drive and falls
        // to the general verbatim form.
        if (rest.size() >= 2 && is_ascii_alpha(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '\\'))
            return Prefix { PrefixKind::VerbatimDrive, std::string(path.substr(0, 6)) };
        // Any other verbatim path takes its first name as prefix: `\\?\name\x` gives `\\?\name`.
        return Prefix { PrefixKind::Verbatim, std::string(path.substr(0, 4 + next_part(rest, true).size())) };
    }

    // The literal `\\?\` was handled above, so only mixed forms such as `//?/` reach the device
    // test here.
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        auto const rest = path.substr(2);
        if (rest.size() >= 2 && (rest[0] == '.' || rest[0] == '?') && is_separator(rest[1])) {
            auto const name = next_part(rest.substr(2), false);
            return Prefix { PrefixKind::Device, std::string(path.substr(0, 4 + name.size())) };
        }
        auto const server = next_part(rest, false);
        // A UNC prefix needs a server and a separator after it, then a share: `\\srv`, `\\\x` and
        // `\\srv\` have no prefix at all.
        if (server.empty() || server.size() == rest.size())
            return std::nullopt;
        auto const share = next_part(rest.substr(server.size() + 1), false);
        if (share.empty())
            return std::nullopt;
        // Two separators, server, one separator and share: `\\srv\share\x` gives 3 + 3 + 5 = 11
        // characters.
        return Prefix { PrefixKind::Unc, std::string(path.substr(0, 3 + server.size() + share.size())) };
    }

    if (is_bare_drive(path.substr(0, 2)))
        return Prefix { PrefixKind::Drive, std::string(path.substr(0, 2)) };
    return std::nullopt;
}

std::vector<Component> components(std::string_view path)
{
    std::vector<Component> parts;
    auto const prefix = parse_prefix(path);
    auto rest = path.substr(prefix ? prefix->text.size() : 0);
    bool const verbatim = prefix && prefix->is_verbatim();
    auto const separates = [verbatim](char c) { return c == '\\' || (!verbatim && c == '/'); };

    // The prefix is stored in its written form, so components of `//srv/share` starts with
    // `\\srv\share`.
    if (prefix)
        parts.push_back({ ComponentKind::Prefix, written_prefix(*prefix) });
    if (!rest.empty() && separates(rest.front())) {
        parts.push_back({ ComponentKind::Root, "\\" });
        rest.remove_prefix(1);
    } else if (!(prefix && prefix->carries_root()) && rest.starts_with('.') && (rest.size() == 1 || separates(rest[1]))) {
        parts.push_back({ ComponentKind::CurrentDir, "." });
    }

    size_t start = 0;
    // `<=` visits the empty part after a trailing separator; empty parts are dropped, so
    // `C:\a\\b\` gives prefix, root, `a` and `b`.
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !separates(rest[end]))
            ++end;
        auto const part = rest.substr(start, end - start);
        if (part == ".") {
            // Verbatim paths hand "." to the file system as it stands.
            if (verbatim)
                parts.push_back({ ComponentKind::CurrentDir, "." });
        } else if (part == "..") {
            parts.push_back({ ComponentKind::ParentDir, ".." });
        } else if (!part.empty()) {
            parts.push_back({ ComponentKind::Name, std::string(part) });
        }
        start = end + 1;
    }
    return parts;
}

std::string render(std::vector<Component> const& parts)
{
    std::string text;
    bool after_bare_drive = false;
    for (auto const& part : parts) {
        switch (part.kind) {
        case ComponentKind::Prefix:
            text += part.text;
            after_bare_drive = is_bare_drive(part.text);
            // `continue` skips the reset below, so the flag still holds when the next part is
            // written.
            continue;
        case ComponentKind::Root:
            text += '\\';
            break;
        case ComponentKind::CurrentDir:
        case ComponentKind::ParentDir:
        case ComponentKind::Name:
            // Example: prefix `C:`, `a`, `b` give `C:a\b`; prefix `\\srv\share`, root, `a` give
            // `\\srv\share\a`.
            if (!text.empty() && text.back() != '\\' && !after_bare_drive)
                text += '\\';
            text += part.text;
            break;
        }
        after_bare_drive = false;
    }
    return text;
}

std::string with_backslashes(std::string_view path)
{
    // Example: `C:/a/b` becomes `C:\a\b`, and `//?/x/y` becomes `\\.\x\y` because its device
    // prefix is rewritten.
    auto const prefix = parse_prefix(path);
    if (prefix && prefix->is_verbatim())
        return std::string(path);
    std::string text = prefix ? written_prefix(*prefix) : std::string();
    for (auto const c : path.substr(prefix ? prefix->text.size() : 0))
        text += c == '/' ? '\\' : c;
    return text;
}

bool is_absolute(std::string_view path)
{
    // A rooted path without a prefix, `\a`, is not absolute; `C:\a` and `\\srv\share` are, `C:a`
    // is not.
    auto const prefix = parse_prefix(path);
    if (!prefix)
        return false;
    if (prefix->carries_root())
        return true;
    auto const rest = path.substr(prefix->text.size());
    return !rest.empty() && is_separator(rest.front());
}

std::string append(std::string_view base, std::string_view appended)
{
    // Example: appending `D:b` to `C:\a` gives `D:b`.
    if (parse_prefix(appended))
        return std::string(appended);

    auto const base_prefix = parse_prefix(base);
    // Example: appending `\b` keeps only the prefix of `C:\a`, giving `C:\b`; onto a base without
    // a prefix it gives `\b`.
    if (!appended.empty() && is_separator(appended.front()))
        return std::string(base.substr(0, base_prefix ? base_prefix->text.size() : 0)).append(appended);

    // Onto a verbatim base the text goes as it is: only `\` separates there.
    bool const verbatim = base_prefix && base_prefix->is_verbatim();
    bool const ends_in_separator = !base.empty() && (base.back() == '\\' || (!verbatim && base.back() == '/'));
    std::string text(base);
    // Traces: `C:` and `a` give `C:a`; `C:\a` and `b` give `C:\a\b`; an empty base and `b` give
    // `b`.
    if (!base.empty() && !ends_in_separator && !is_bare_drive(base))
        text += '\\';
    return text.append(appended);
}

std::string normalize_lexically(std::string_view path, NameJoining joining)
{
    std::string result;
    for (auto const& part : components(path)) {
        switch (part.kind) {
        case ComponentKind::Prefix:
            result = part.text;
            break;
        case ComponentKind::Root:
            // The result is only the prefix or empty here, so this adds the root after the prefix:
            // `C:` becomes `C:\`, empty becomes `\`.
            result = append(result, "\\");
            break;
        case ComponentKind::CurrentDir:
            break;
        case ComponentKind::ParentDir:
            // Trace `C:\a\..\b`: `C:\a` shrinks to `C:\`, then `b` gives `C:\b`. For `..\a` the
            // ".." finds an empty result and the end is `a`.
            remove_last_component(result);
            break;
        case ComponentKind::Name:
            if (joining == NameJoining::ByJoiningRule) {
                result = append(result, part.text);
                break;
            }
            if (!result.empty() && !is_separator(result.back()))
                result += '\\';
            result += part.text;
            break;
        }
    }
    return result;
}

std::optional<std::string> parent(std::string_view path)
{
    auto parts = components(path);
    // Parts are dropped, not resolved: the parent of `C:\a\..` is `C:\a`, and `C:\` has none.
    if (parts.empty() || parts.back().kind == ComponentKind::Prefix || parts.back().kind == ComponentKind::Root)
        return std::nullopt;
    parts.pop_back();
    return render(parts);
}

std::optional<std::string> file_name(std::string_view path)
{
    auto parts = components(path);
    // `C:\a\b\` gives `b`; `C:\a\..` and `.` give none, since their last components are ".." and
    // ".".
    if (parts.empty() || parts.back().kind != ComponentKind::Name)
        return std::nullopt;
    return std::move(parts.back().text);
}

std::optional<std::string> extension(std::string_view name)
{
    auto const dot = name.rfind('.');
    // The last dot counts: `a.b.c` gives `c`, and `.a.b` gives `b` because that dot is not at the
    // start.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return std::string(name.substr(dot + 1));
}

size_t utf16_length(std::string_view text)
{
    return utf8_to_utf16(text).size();
}

bool is_plain_name(std::string_view name)
{
    if (name.empty() || utf16_length(name) > MAX_NAME_UNITS)
        return false;
    for (auto const c : name) {
        // As a signed char every UTF-8 byte of a non-ASCII character would be negative and fail
        // this test; as unsigned it is 128 or more and passes.
        if (static_cast<unsigned char>(c) < 32 || std::string_view(R"("*/:<>?\|)").contains(c))
            return false;
    }
    if (name.back() == ' ' || name.back() == '.')
        return false;
    return !is_device_name(name);
}

std::string simplify_verbatim(std::string_view path)
{
    // Only `\\?\` with a drive letter, colon and `\` qualifies: `\\?\C:`, `\\?\C:a` and verbatim
    // UNC paths come back unchanged.
    bool const verbatim_drive = path.size() >= 7 && path.starts_with(VERBATIM_START) && is_ascii_alpha(path[4])
        && path[5] == ':' && path[6] == '\\';
    if (!verbatim_drive)
        return std::string(path);
    auto const parts = components(path);
    // Starting at 1 skips the prefix. Any ".", ".." or name that is not plain keeps the verbatim
    // form; since only `\` separates here, `\\?\C:\a/b` has the name `a/b`, which fails. Traces:
    // `\\?\C:\a\b` gives `C:\a\b`; `\\?\C:\a\con` stays unchanged.
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].kind == ComponentKind::Root)
            continue;
        if (parts[i].kind != ComponentKind::Name || !is_plain_name(parts[i].text))
            return std::string(path);
    }
    if (utf16_length(path) > MAX_PATH_UNITS)
        return std::string(path);
    return std::string(path.substr(VERBATIM_START.size()));
}

}
