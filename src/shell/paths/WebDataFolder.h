#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "shell/paths/HostProfile.h"

namespace kesto::paths {

// The Windows path of a web view's data folder: the per-user local application-data
// folder joined with `data_directory` when one is configured, else with the application
// identifier. A `data_directory` with any ".." component is refused, so that no folder
// climbs out of the application-data folder. None when the local application-data folder
// is unknown: the engine then keeps its own default. The shell opens the folder through
// HostProfile::to_host_path.
Result<std::optional<std::string>> web_data_folder(
    HostProfile const&, std::string_view identifier, std::optional<std::string_view> data_directory);

}
