/*
 * Translates paths between host form and Windows form for a user profile. The constructor works
 * out, for each known folder, its Windows path under C:\Users and its host folder from the
 * environment snapshot, and stores each pair as lists of names. to_windows_path and to_host_path
 * then pick the mapping whose names form the longest prefix of the path. Host paths outside every
 * mapping land on drive Z, and Z: paths map straight back from the host root.
 */
#include "shell/paths/HostProfile.h"

#include <array>
#include <functional>

#include "shell/paths/UserDirs.h"
#include "shell/paths/WindowsPath.h"

namespace kesto::paths {

namespace {

enum class Owner {
    User,     // below C:\Users\<user>
    AllUsers, // below C:\Users
};

// Which environment value the host folder of a place is built from.
enum class HostBase {
    Home,
    DataHome,
    ConfigHome,
    UserDir,
    Temporary,
};

struct KnownFolderPlace {
    KnownFolder folder;
    Owner owner;
    std::string_view windows_below;
    HostBase host_base;
    // For user folders: the user-dirs.dirs key and the folder below $HOME without one.
    std::string_view user_dir_key;
    std::string_view home_default;
};

// Profile comes first: on a tie between host folders the first entry names the path.
constexpr std::array<KnownFolderPlace, 12> KNOWN_FOLDER_PLACES = { {
    { KnownFolder::Profile, Owner::User, "", HostBase::Home, "", "" },
    { KnownFolder::LocalAppData, Owner::User, R"(AppData\Local)", HostBase::DataHome, "", ".local/share" },
    { KnownFolder::RoamingAppData, Owner::User, R"(AppData\Roaming)", HostBase::ConfigHome, "", ".config" },
    { KnownFolder::Desktop, Owner::User, "Desktop", HostBase::UserDir, "XDG_DESKTOP_DIR", "Desktop" },
    { KnownFolder::Documents, Owner::User, "Documents", HostBase::UserDir, "XDG_DOCUMENTS_DIR", "Documents" },
    { KnownFolder::Downloads, Owner::User, "Downloads", HostBase::UserDir, "XDG_DOWNLOAD_DIR", "Downloads" },
    { KnownFolder::Music, Owner::User, "Music", HostBase::UserDir, "XDG_MUSIC_DIR", "Music" },
    { KnownFolder::Pictures, Owner::User, "Pictures", HostBase::UserDir, "XDG_PICTURES_DIR", "Pictures" },
    { KnownFolder::Videos, Owner::User, "Videos", HostBase::UserDir, "XDG_VIDEOS_DIR", "Videos" },
    { KnownFolder::Public, Owner::AllUsers, "Public", HostBase::UserDir, "XDG_PUBLICSHARE_DIR", "Public" },
    { KnownFolder::Templates, Owner::User, R"(AppData\Roaming\Microsoft\Windows\Templates)", HostBase::UserDir,
        "XDG_TEMPLATES_DIR", "Templates" },
    { KnownFolder::Temporary, Owner::User, R"(AppData\Local\Temp)", HostBase::Temporary, "", "" },
} };

KnownFolderPlace const& place_of(KnownFolder folder)
{
    for (auto const& place : KNOWN_FOLDER_PLACES) {
        if (place.folder == folder)
            return place;
    }
    // A folder missing from the table gets the Profile entry.
    return KNOWN_FOLDER_PLACES.front();
}

// The names of an absolute host path, "." and ".." resolved lexically. None for a
// relative path.
std::optional<std::vector<std::string>> host_names(std::string_view path)
{
    if (!path.starts_with('/'))
        return std::nullopt;
    std::vector<std::string> names;
    size_t start = 0;
    // The "<=" lets the last name after the final slash be read; empty names and "." vanish, and
    // ".." at the root stays at the root. For example, "/home/u/../v/." gives ["home", "v"].
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto const name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        start = end + 1;
    }
    return names;
}

std::string host_text(std::vector<std::string> const& names)
{
    std::string text;
    for (auto const& name : names)
        text += "/" + name;
    // An empty list is the root "/".
    return text.empty() ? "/" : text;
}

template<typename Equal>
bool starts_with_names(std::vector<std::string> const& names, std::vector<std::string> const& start, Equal equal)
{
    // A start longer than the names can never be a prefix.
    if (start.size() > names.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (!equal(names[i], start[i]))
            return false;
    }
    return true;
}

// The drive letter, then the names, of a path on a drive.
std::optional<std::vector<std::string>> drive_names(std::string_view windows_path)
{
    // A path whose prefix names no drive letter gives none. Only components of the name kind are
    // kept; all other kinds are skipped.
    auto const prefix = parse_prefix(windows_path);
    auto const letter = prefix ? prefix->drive_letter() : std::nullopt;
    if (!letter)
        return std::nullopt;
    std::vector<std::string> names { std::string(1, *letter) };
    for (auto& part : components(windows_path)) {
        if (part.kind == ComponentKind::Name)
            names.push_back(std::move(part.text));
    }
    return names;
}

std::string_view absolute_or_empty(std::string const& path)
{
    // Relative values of the XDG variables are invalid and ignored.
    return path.starts_with('/') ? std::string_view(path) : std::string_view();
}

}

HostProfile::HostProfile(HostEnvironment environment)
    : m_environment(std::move(environment))
{
    // A folder is skipped when it has no Windows path (no user name) or no host folder. Its
    // Windows names look like ["C", "Users", "ann", "AppData", "Local"].
    for (auto const& place : KNOWN_FOLDER_PLACES) {
        auto const windows = known_folder(place.folder);
        auto const host = host_folder(place.folder);
        if (!windows || !host)
            continue;
        auto windows_parts = drive_names(*windows);
        auto host_parts = host_names(*host);
        // A relative host folder has no names, so it gives no mapping.
        if (windows_parts && host_parts)
            m_mappings.push_back({ std::move(*windows_parts), std::move(*host_parts) });
    }
}

HostProfile HostProfile::from_process_environment()
{
    return HostProfile(HostEnvironment::of_this_process());
}

std::optional<std::string> HostProfile::known_folder(KnownFolder folder) const
{
    auto const& place = place_of(folder);
    // Folders for all users need no user name, so Public always gives "C:\Users\Public".
    if (place.owner == Owner::AllUsers)
        return std::string(R"(C:\Users\)").append(place.windows_below);
    if (m_environment.user_name.empty())
        return std::nullopt;
    // With user "ann", LocalAppData gives "C:\Users\ann\AppData\Local"; Profile adds nothing below
    // the user folder.
    std::string path = R"(C:\Users\)" + m_environment.user_name;
    if (!place.windows_below.empty())
        path.append("\\").append(place.windows_below);
    return path;
}

std::optional<std::string> HostProfile::host_folder(KnownFolder folder) const
{
    auto const& place = place_of(folder);
    auto const below_home = [&](std::string_view below) -> std::optional<std::string> {
        // A relative or empty HOME gives none for every folder built below home.
        if (absolute_or_empty(m_environment.home).empty())
            return std::nullopt;
        std::string path = m_environment.home;
        if (!below.empty()) {
            // This avoids a doubled slash: "/home/ann/" with "Music" gives "/home/ann/Music".
            if (!path.ends_with('/'))
                path += '/';
            path.append(below);
        }
        return path;
    };

    switch (place.host_base) {
    case HostBase::Home:
        return below_home("");
    case HostBase::DataHome:
        if (auto const set = absolute_or_empty(m_environment.xdg_data_home); !set.empty())
            return std::string(set);
        return below_home(place.home_default);
    case HostBase::ConfigHome:
        if (auto const set = absolute_or_empty(m_environment.xdg_config_home); !set.empty())
            return std::string(set);
        return below_home(place.home_default);
    case HostBase::UserDir:
        if (m_environment.user_dirs) {
            // The folder named by the key in user-dirs.dirs wins; otherwise the default below home
            // is used.
            if (auto dir = user_dir(*m_environment.user_dirs, place.user_dir_key, m_environment.home))
                return dir;
        }
        return below_home(place.home_default);
    case HostBase::Temporary:
        if (auto const set = absolute_or_empty(m_environment.tmpdir); !set.empty())
            return std::string(set);
        // The temporary folder always has a host path.
        return "/tmp";
    }
    return std::nullopt;
}

std::optional<std::string> HostProfile::temp_path() const
{
    auto path = known_folder(KnownFolder::Temporary);
    // The result ends with a separator, as in "C:\Users\ann\AppData\Local\Temp\".
    if (path)
        *path += '\\';
    return path;
}

Result<std::string> HostProfile::current_folder() const
{
    // The error carries the system's text captured in the snapshot.
    if (!m_environment.current_folder)
        return std::unexpected(m_environment.current_folder.error());
    auto path = to_windows_path(*m_environment.current_folder);
    if (!path)
        return failure("the current folder has no Windows path");
    return std::move(*path);
}

std::optional<std::string> HostProfile::executable_path() const
{
    if (!m_environment.executable_path)
        return std::nullopt;
    return to_windows_path(*m_environment.executable_path);
}

std::optional<std::string> HostProfile::to_windows_path(std::string_view host_path) const
{
    auto const names = host_names(host_path);
    if (!names)
        return std::nullopt;
    for (auto const& name : *names) {
        // A backslash inside a host name would split it into two names on the Windows side, so
        // such paths have no Windows form.
        if (name.find('\\') != std::string::npos)
            return std::nullopt;
    }

    Mapping const* best = nullptr;
    for (auto const& mapping : m_mappings) {
        // Only a strictly longer prefix replaces the best one, so on a tie the earlier mapping
        // wins. This is how Profile outranks a user folder that resolves to $HOME itself.
        bool const longer = !best || mapping.host.size() > best->host.size();
        if (longer && starts_with_names(*names, mapping.host, std::equal_to<> {}))
            best = &mapping;
    }

    // Without a mapping the whole host path goes below drive Z: "/opt/x" becomes "Z:\opt\x".
    std::vector<std::string> windows { "Z" };
    size_t skipped = 0;
    if (best) {
        windows = best->windows;
        skipped = best->host.size();
    }
    windows.insert(windows.end(), names->begin() + static_cast<ptrdiff_t>(skipped), names->end());

    // The drive alone gives its root "C:\"; after that, backslashes go only between names.
    std::string text = windows.front() + ":\\";
    for (size_t i = 1; i < windows.size(); ++i) {
        if (i > 1)
            text += '\\';
        text += windows[i];
    }
    return text;
}

std::optional<std::string> HostProfile::to_host_path(std::string_view windows_path) const
{
    // A drive-relative path names no folder until a current folder is known.
    if (!is_absolute(windows_path))
        return std::nullopt;
    // The path is normalized before splitting so that "." and ".." do not count as names when
    // matching mappings.
    auto const normalized = normalize_lexically(windows_path);
    auto const parts = drive_names(normalized);
    if (!parts)
        return std::nullopt;
    auto const& names = *parts;
    for (size_t i = 1; i < names.size(); ++i) {
        // Verbatim names may hold "/", which the host would split.
        if (names[i].find('/') != std::string::npos)
            return std::nullopt;
    }

    // Drive Z needs no mapping: "Z:\opt\x" gives "/opt/x", and "Z:\" gives "/".
    if (same_windows_name(names.front(), "Z"))
        return host_text({ names.begin() + 1, names.end() });

    Mapping const* best = nullptr;
    for (auto const& mapping : m_mappings) {
        bool const longer = !best || mapping.windows.size() > best->windows.size();
        // Windows names are compared with same_windows_name rather than exact equality.
        if (longer && starts_with_names(names, mapping.windows, same_windows_name))
            best = &mapping;
    }
    // A drive path outside every mapping, such as "D:\x", has no host path.
    if (!best)
        return std::nullopt;
    auto host = best->host;
    host.insert(host.end(), names.begin() + static_cast<ptrdiff_t>(best->windows.size()), names.end());
    return host_text(host);
}

}
