/*
 * Takes a snapshot of this process's host facts: environment variables, the passwd entry for a
 * missing user name or home, the text of user-dirs.dirs, the current folder, the executable path
 * and the UI locale. The helpers return empty strings or none instead of failing, so a missing
 * piece leaves its field empty and the snapshot is still returned.
 */
#include "shell/paths/HostEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace kesto::paths {

namespace {

std::string variable(char const* name)
{
    char const* value = std::getenv(name);
    // An unset variable and a variable set to empty both become an empty string, which the
    // snapshot treats as unset.
    return value ? std::string(value) : std::string();
}

struct PasswdEntry {
    std::string name;
    std::string home;
};

PasswdEntry passwd_entry()
{
    long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // The buffer takes the size sysconf suggests; when it reports no positive bound, 16384 bytes
    // are used.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // A lookup error and a missing entry for the uid both give an empty name and home.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return { found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : "" };
}

std::optional<std::string> read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}

HostEnvironment HostEnvironment::of_this_process()
{
    HostEnvironment environment;
    environment.user_name = variable("USER");
    environment.home = variable("HOME");
    // Passwd is read only when one of the two is empty, and it fills only the empty one.
    if (environment.user_name.empty() || environment.home.empty()) {
        auto const entry = passwd_entry();
        if (environment.user_name.empty())
            environment.user_name = entry.name;
        if (environment.home.empty())
            environment.home = entry.home;
    }
    environment.xdg_data_home = variable("XDG_DATA_HOME");
    environment.xdg_config_home = variable("XDG_CONFIG_HOME");
    environment.tmpdir = variable("TMPDIR");

    std::filesystem::path config_home = environment.xdg_config_home;
    // A relative or empty XDG_CONFIG_HOME falls back to $HOME/.config. If HOME is relative as
    // well, the path is not absolute and user_dirs stays none.
    if (!config_home.is_absolute())
        config_home = std::filesystem::path(environment.home) / ".config";
    if (config_home.is_absolute())
        environment.user_dirs = read_file(config_home / "user-dirs.dirs");

    std::error_code error;
    auto current = std::filesystem::current_path(error);
    if (error)
        environment.current_folder = failure(error.message());
    else
        environment.current_folder = current.string();

    // The error code is reused; when the link cannot be read, executable_path stays none.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        environment.executable_path = executable.string();
    environment.ui_locale_name = paths::ui_locale_name(LocaleVariables::of_this_process());
    return environment;
}

}
