#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Windows paths as text. Paths are UTF-8; the length limits count UTF-16 units, as the
// Windows file APIs do. Nothing here touches a file system.
namespace kesto::paths {

enum class PrefixKind {
    Drive,        // C:
    Unc,          // \\server\share
    Device,       // \\.\name
    VerbatimDrive, // \\?\C:
    VerbatimUnc,  // \\?\UNC\server\share
    Verbatim,     // \\?\name
};

struct Prefix {
    PrefixKind kind;
    // The prefix exactly as written, separators included.
    std::string text;

    bool is_verbatim() const;
    // Every prefix but a plain drive stands for a root of its own: `\\server\share` is
    // absolute, `C:` is not.
    bool carries_root() const { return kind != PrefixKind::Drive; }
    // The letter of a plain or verbatim drive, as written.
    std::optional<char> drive_letter() const;

    friend bool operator==(Prefix const&, Prefix const&) = default;
};

bool is_separator(char);

// Windows compares names without regard to letter case (ASCII letters here).
bool same_windows_name(std::string_view, std::string_view);

// Recognises the prefix at the start of a path. A verbatim prefix needs the literal
// `\\?\`; the other forms accept `/` wherever `\` may stand. `//?/x` is not verbatim:
// Windows reads it as a device path, like `\\.\x`.
std::optional<Prefix> parse_prefix(std::string_view path);

enum class ComponentKind {
    Prefix,
    Root,
    CurrentDir,
    ParentDir,
    Name,
};

struct Component {
    ComponentKind kind;
    std::string text;

    friend bool operator==(Component const&, Component const&) = default;
};

// Splits a path into its components: an optional prefix, an optional root (a separator
// right after the prefix or at the start), then names, "." and "..". Both `\` and `/`
// separate, except in a verbatim path, where only `\` does and "." is kept as written.
// Repeated separators count as one; "." is dropped, except at the start of a path that
// has neither prefix nor root (`./a` keeps its leading ".").
std::vector<Component> components(std::string_view path);

// Writes components back as text with `\` as the separator. A name right after a bare
// drive gets no separator (`C:` and `a` give `C:a`).
std::string render(std::vector<Component> const& components);

// The path with `/` separators written as `\`; a verbatim path is returned unchanged.
std::string with_backslashes(std::string_view path);

// True for a prefix with a root, or for any prefix but a plain drive.
bool is_absolute(std::string_view path);

// The joining rule, appending `appended` to `base`:
// - a path with a prefix (absolute or not) replaces `base`;
// - a path with a root but no prefix (`\x`) replaces all of `base` but its prefix;
// - otherwise `appended` follows `base` as text, with one `\` between unless `base` is
//   empty, already ends in a separator (only `\` in a verbatim path), or is a bare
//   drive (`C:`).
std::string append(std::string_view base, std::string_view appended);

enum class NameJoining {
    // A name follows the result as text, after a `\` unless the result is empty or ends
    // in a separator: `C:a` gives `C:\a`.
    AsText,
    // A name is appended by the joining rule: `C:a` stays `C:a`, and a name that reads as
    // a prefix replaces the result.
    ByJoiningRule,
};

// Lexical normalization: the result starts as the prefix; a root appends `\` by the
// joining rule; "." does nothing; ".." removes the result's last component (nothing when
// only a prefix or root is left, so leading ".." disappear); names are added as `joining`
// says. Names as text serve relative paths (normalize, join), the joining rule rooted
// ones (resolve).
std::string normalize_lexically(std::string_view path, NameJoining joining = NameJoining::AsText);

// The parent: the path without its last component. None when the last component is a
// prefix or a root, or the path is empty. The parent of a single relative name is "".
std::optional<std::string> parent(std::string_view path);

// The last component when it is a name; a trailing separator is ignored.
std::optional<std::string> file_name(std::string_view path);

// The text after the last dot of a file name. None for a name without a dot and for a
// name whose only dot leads it (`.profile`); `a.` has the empty extension.
std::optional<std::string> extension(std::string_view name);

// Length in UTF-16 units.
size_t utf16_length(std::string_view text);

// A name that a non-verbatim path can carry unchanged: 1 to 255 UTF-16 units, no control
// character or any of `"*/:<>?\|`, not ending in a space or a dot, and not a DOS device
// name: its stem (up to its last dot, trailing dots and spaces removed) is none of CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, letter case ignored.
bool is_plain_name(std::string_view name);

// Drops `\\?\` from `\\?\C:\...` when the shorter form means the same path: every name is
// plain (see is_plain_name), there is no "." or ".." component, and the whole verbatim
// text is at most 260 UTF-16 units. Any other path is returned unchanged.
std::string simplify_verbatim(std::string_view path);

}
