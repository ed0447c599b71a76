#pragma once

#include <optional>
#include <string>

#include "base/Result.h"
#include "shell/paths/HostLocale.h"

namespace kesto::paths {

// The facts of the host that decide where the Windows user profile lands: a plain
// snapshot, so that tests can set every host folder. Empty strings stand for unset
// variables.
struct HostEnvironment {
    std::string user_name;
    std::string home;
    std::string xdg_data_home;
    std::string xdg_config_home;
    std::string tmpdir;
    // The text of user-dirs.dirs in the configuration folder, when the file exists.
    std::optional<std::string> user_dirs;
    // Host path of the current folder, or the system's error text when it cannot be read.
    Result<std::string> current_folder = failure("");
    // Host path of the running executable, when it can be read.
    std::optional<std::string> executable_path;
    // The user's UI language as a locale name (see HostLocale.h).
    std::string ui_locale_name { FALLBACK_LOCALE_NAME };

    // Reads this process's environment: $USER (else the passwd entry) for the user name,
    // $HOME (else the passwd entry), the XDG variables, $TMPDIR, user-dirs.dirs, the
    // current folder, /proc/self/exe and the locale variables.
    static HostEnvironment of_this_process();
};

}
