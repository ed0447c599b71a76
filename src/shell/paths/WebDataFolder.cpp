/*
 * Builds the Windows path of a web view's data folder under the local application-data folder, and
 * refuses a configured directory that climbs with "..".
 */
#include "shell/paths/WebDataFolder.h"

#include <algorithm>

#include "shell/paths/WindowsPath.h"

namespace kesto::paths {

Result<std::optional<std::string>> web_data_folder(
    HostProfile const& profile, std::string_view identifier, std::optional<std::string_view> data_directory)
{
    auto const local = profile.known_folder(KnownFolder::LocalAppData);
    // An unknown folder is a success with no value, not a failure.
    if (!local)
        return std::optional<std::string>();
    if (!data_directory)
        return append(*local, identifier);

    auto const parts = components(*data_directory);
    // Only ".." is refused here; "." parts are dropped later by normalize_lexically.
    bool const climbs = std::ranges::any_of(parts, [](auto const& part) { return part.kind == ComponentKind::ParentDir; });
    if (climbs)
        return failure("cannot traverse directory, rewrite the path without the use of `../`");
    return normalize_lexically(append(*local, *data_directory));
}

}
