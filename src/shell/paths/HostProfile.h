#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "shell/paths/HostEnvironment.h"

namespace kesto::paths {

enum class KnownFolder {
    Profile,
    LocalAppData,
    RoamingAppData,
    Desktop,
    Documents,
    Downloads,
    Music,
    Pictures,
    Videos,
    Public,
    Templates,
    Temporary,
};

// The host file system as the virtual desktop shows it: a Windows user profile
// `C:\Users\<user>` whose known folders are host folders (AppData\Local is the XDG data
// folder, AppData\Roaming the XDG configuration folder, Desktop, Documents and the other
// user folders the XDG user folders, the temporary folder $TMPDIR), and every other host
// path under `Z:\` (`/usr/bin` is `Z:\usr\bin`). Windows paths here are the only paths
// pages ever see; host paths are what the shell opens.
class HostProfile {
public:
    explicit HostProfile(HostEnvironment environment);
    static HostProfile from_process_environment();

    std::string const& user_name() const { return m_environment.user_name; }
    // The user's UI language as a locale name, e.g. "fi-FI".
    std::string const& ui_locale_name() const { return m_environment.ui_locale_name; }

    // The Windows path of a known folder, as the known-folder service reports it (no
    // trailing separator). None when the user is unknown.
    std::optional<std::string> known_folder(KnownFolder) const;
    // The host folder that presents a known folder. None when the host does not say.
    std::optional<std::string> host_folder(KnownFolder) const;
    // The temporary folder as the temporary-path service reports it: with a trailing `\`.
    std::optional<std::string> temp_path() const;
    // The current folder as a Windows path, or the system's error text.
    Result<std::string> current_folder() const;
    // The running executable as a Windows path.
    std::optional<std::string> executable_path() const;

    // The Windows path of an absolute host path ("." and ".." resolved lexically). None
    // for a relative path, or a name with a backslash, which Windows would split.
    std::optional<std::string> to_windows_path(std::string_view host_path) const;
    // The host path of an absolute Windows path on a drive (verbatim forms included; "."
    // and ".." resolved lexically). None for a path that no host folder presents:
    // relative, UNC or device paths, and drive folders outside the mapped ones.
    std::optional<std::string> to_host_path(std::string_view windows_path) const;

private:
    struct Mapping {
        // Drive letter first ("C"), then the names.
        std::vector<std::string> windows;
        std::vector<std::string> host;
    };

    HostEnvironment m_environment;
    // Profile first, so that it wins over a user folder that is the home folder itself.
    std::vector<Mapping> m_mappings;
};

}
