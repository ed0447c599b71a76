/*
 * Implements the `path` commands over a HostProfile and the path helpers of WindowsPath.
 * base_directory maps a code to a known folder, the executable's folder, the temp folder, or a
 * folder under the application identifier. resolve_directory joins the optional path onto that
 * directory, routing Resource through append_beneath so the result stays beneath the executable's
 * folder. The other functions work on text alone; resolve differs only in starting from the
 * current folder. Results pass through simplify_verbatim before they are answered.
 */
#include "commands/path/PathCommands.h"

#include "shell/paths/WindowsPath.h"

namespace kesto::commands::path {

using paths::ComponentKind;
using paths::KnownFolder;

namespace {

// The accepted codes are exactly the enumerators of BaseDirectory, 1 to 23, so casting any code in
// this range names one of them.
constexpr uint16_t FIRST_CODE = 1;
constexpr uint16_t LAST_CODE = 23;

std::optional<std::string> base_directory(paths::HostProfile const& profile, std::string_view identifier, BaseDirectory base)
{
    // The App kinds put the identifier as one more name under a known folder. A folder the profile
    // cannot give yields no directory.
    auto const below_identifier = [&](KnownFolder folder) -> std::optional<std::string> {
        auto path = profile.known_folder(folder);
        if (!path)
            return std::nullopt;
        return paths::append(*path, identifier);
    };

    switch (base) {
    case BaseDirectory::Audio:
        return profile.known_folder(KnownFolder::Music);
    case BaseDirectory::Cache:
    case BaseDirectory::LocalData:
        return profile.known_folder(KnownFolder::LocalAppData);
    case BaseDirectory::Config:
    case BaseDirectory::Data:
        return profile.known_folder(KnownFolder::RoamingAppData);
    case BaseDirectory::Document:
        return profile.known_folder(KnownFolder::Documents);
    case BaseDirectory::Download:
        return profile.known_folder(KnownFolder::Downloads);
    case BaseDirectory::Picture:
        return profile.known_folder(KnownFolder::Pictures);
    case BaseDirectory::Public:
        return profile.known_folder(KnownFolder::Public);
    case BaseDirectory::Video:
        return profile.known_folder(KnownFolder::Videos);
    // Resource is the folder that holds the executable, taken as the executable path's parent.
    case BaseDirectory::Resource: {
        auto const executable = profile.executable_path();
        if (!executable)
            return std::nullopt;
        return paths::parent(*executable);
    }
    case BaseDirectory::Temp:
        return profile.temp_path();
    case BaseDirectory::AppConfig:
    case BaseDirectory::AppData:
        return below_identifier(KnownFolder::RoamingAppData);
    case BaseDirectory::AppLocalData:
    case BaseDirectory::AppCache:
        return below_identifier(KnownFolder::LocalAppData);
    // AppLog is the AppLocalData directory plus "logs", so it fails whenever AppLocalData does.
    case BaseDirectory::AppLog: {
        auto path = below_identifier(KnownFolder::LocalAppData);
        if (!path)
            return std::nullopt;
        return paths::append(*path, "logs");
    }
    case BaseDirectory::Desktop:
        return profile.known_folder(KnownFolder::Desktop);
    case BaseDirectory::Home:
        return profile.known_folder(KnownFolder::Profile);
    case BaseDirectory::Template:
        return profile.known_folder(KnownFolder::Templates);
    // These codes are accepted as arguments but have no directory here, so resolve_directory
    // answers "unknown path" for them.
    case BaseDirectory::Executable:
    case BaseDirectory::Font:
    case BaseDirectory::Runtime:
        return std::nullopt;
    }
    // Reached only for a value outside the enumerators, which base_directory_from_code never
    // produces.
    return std::nullopt;
}

// A path beneath the executable's folder that cannot leave it: a root becomes "_root_",
// ".." becomes "_up_", a prefix and "." are dropped. Names are appended one by one and
// never read as paths again, so a name such as "C:x" stays a name, and a verbatim name
// holding "/" is split where the host would split it.
std::string append_beneath(std::string base, std::string_view path)
{
    std::vector<std::string> names;
    // Empty pieces from doubled or trailing slashes are dropped, and so is "."; a ".." piece
    // inside a name gets the same "_up_" as a ParentDir component.
    auto const add = [&names](std::string_view name) {
        if (name == "..")
            names.emplace_back("_up_");
        else if (!name.empty() && name != ".")
            names.emplace_back(name);
    };
    for (auto const& part : paths::components(path)) {
        switch (part.kind) {
        case ComponentKind::Root:
            names.emplace_back("_root_");
            break;
        case ComponentKind::ParentDir:
            names.emplace_back("_up_");
            break;
        case ComponentKind::Name: {
            // Splitting at each '/' visits every piece, including the one after the last slash.
            // For example, "a/b/" gives "a", "b" and an empty piece that add drops; the loop ends
            // once start passes the end of the text.
            size_t start = 0;
            while (start <= part.text.size()) {
                auto end = part.text.find('/', start);
                if (end == std::string::npos)
                    end = part.text.size();
                add(std::string_view(part.text).substr(start, end - start));
                start = end + 1;
            }
            break;
        }
        case ComponentKind::Prefix:
        case ComponentKind::CurrentDir:
            break;
        }
    }
    // When nothing is left, as for "." or an empty path, the base directory is passed through
    // paths::append with an empty name.
    if (names.empty())
        return paths::append(base, "");
    for (auto const& name : names) {
        // A backslash is added only when the base does not already end in a separator, so no
        // doubled separator is written between names.
        if (!base.empty() && !paths::is_separator(base.back()))
            base += '\\';
        base += name;
    }
    return base;
}

}

Result<BaseDirectory> base_directory_from_code(int64_t code)
{
    if (code >= FIRST_CODE && code <= LAST_CODE)
        return static_cast<BaseDirectory>(code);
    // For example, code 0 gives "invalid value: 0, expected one of 1, 2, ..." with every code up
    // to 23 listed.
    std::string reason = "invalid value: " + std::to_string(code) + ", expected one of ";
    for (uint16_t accepted = FIRST_CODE; accepted <= LAST_CODE; ++accepted) {
        if (accepted != FIRST_CODE)
            reason += ", ";
        reason += std::to_string(accepted);
    }
    return failure(std::move(reason));
}

Result<std::string> resolve_directory(paths::HostProfile const& profile, std::string_view identifier,
    BaseDirectory base, std::optional<std::string_view> path)
{
    auto directory = base_directory(profile, identifier, base);
    if (!directory)
        return failure("unknown path");
    if (path) {
        if (base == BaseDirectory::Resource)
            directory = append_beneath(std::move(*directory), *path);
        else
            directory = paths::append(*directory, *path);
    }
    // Separators become backslashes before verbatim simplification, so a `/` in the caller's path
    // ends up as `\`.
    return paths::simplify_verbatim(paths::with_backslashes(*directory));
}

Result<std::string> resolve(paths::HostProfile const& profile, std::span<std::string const> elements)
{
    auto current = profile.current_folder();
    if (!current)
        return failure("failed to read current dir: " + current.error().message);
    std::string resolved = std::move(*current);
    // Elements are appended in order onto the current folder and normalized only once, at the end,
    // with names joined by the ByJoiningRule mode.
    for (auto const& element : elements)
        resolved = paths::append(resolved, element);
    return paths::simplify_verbatim(paths::normalize_lexically(resolved, paths::NameJoining::ByJoiningRule));
}

std::string normalize(std::string_view path)
{
    auto normalized = paths::simplify_verbatim(paths::normalize_lexically(path));
    // Lexical normalization of "." or ".." leaves nothing, so these two inputs are answered as
    // they are instead of as an empty string.
    if (normalized.empty() && (path == ".." || path == "."))
        return std::string(path);
    // A trailing separator is kept, once: `C:\` stays `C:\`, and `./` becomes `\`.
    bool const trailing = !path.empty() && paths::is_separator(path.back());
    if (trailing && !normalized.ends_with('\\'))
        normalized += '\\';
    return normalized;
}

std::string join(std::span<std::string const> elements)
{
    std::string text;
    for (auto const& element : elements) {
        text += element;
        // Every element is followed by a separator unless it already ends in one. So ["a", "b"]
        // becomes "a\b\" before normalization, and an empty element adds a lone separator.
        if (element.empty() || !paths::is_separator(element.back()))
            text += '\\';
    }
    auto joined = paths::simplify_verbatim(paths::normalize_lexically(text));
    // An empty result, as from an empty list, is answered as ".".
    return joined.empty() ? "." : joined;
}

Result<std::string> dirname(std::string_view path)
{
    auto parent = paths::parent(path);
    if (!parent)
        return failure("path does not have a parent");
    return paths::simplify_verbatim(*parent);
}

Result<std::string> extname(std::string_view path)
{
    auto const name = paths::file_name(path);
    // A path with no file name has no extension, so both cases answer the same failure.
    auto extension = name ? paths::extension(*name) : std::nullopt;
    if (!extension)
        return failure("path does not have an extension");
    return std::move(*extension);
}

Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext)
{
    auto name = paths::file_name(path);
    if (!name)
        return failure("path does not have a basename");
    // The suffix is stripped only when it matches the end of the name exactly. An empty `ext`
    // strips nothing, and an `ext` equal to the whole name leaves an empty name.
    if (ext && name->ends_with(*ext))
        name->resize(name->size() - ext->size());
    return std::move(*name);
}

bool is_absolute(std::string_view path)
{
    return paths::is_absolute(path);
}

}
