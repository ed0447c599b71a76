#pragma once

#include <string>

#include "shell/paths/HostEnvironment.h"

namespace kesto::test {

// This process's host environment with the user's profile moved to `home`, so that a run
// in tests or benchmarks reads and writes nothing of the real user's folders, and with the
// UI language fixed, so that it does not follow the user's either.
inline paths::HostEnvironment isolated_host_environment(std::string const& home, std::string user_name)
{
    auto environment = paths::HostEnvironment::of_this_process();
    environment.user_name = std::move(user_name);
    environment.home = home;
    environment.xdg_data_home.clear();
    environment.xdg_config_home.clear();
    environment.user_dirs.reset();
    environment.ui_locale_name = paths::FALLBACK_LOCALE_NAME;
    return environment;
}

}
