#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace kesto::commands::app {

// The packaging marker: a 27-character text kept in the executable file, whose last three
// characters the packaging step overwrites to say how the program was packaged. The
// program as built reads "__KESTO_BUNDLE_TYPE_VAR_NSS".
inline constexpr std::string_view PACKAGING_MARKER_PREFIX = "__KESTO_BUNDLE_TYPE_VAR_";
inline constexpr size_t PACKAGING_MARKER_LENGTH = 27;

// The marker as it stands in the running executable, up to its terminating NUL.
std::string packaging_marker();

// The package kind a marker reports ("deb", "rpm", "appimage", "msi", "nsis"): none for any
// other suffix and for a marker that is not 27 characters long.
std::optional<std::string_view> package_kind(std::string_view marker);

// What the packaging step does to an executable file's bytes: finds the one full marker
// and overwrites its suffix with 0 to 3 characters; a shorter suffix is padded with NULs,
// which leaves a shorter marker behind (it reports no kind and is not found again). Fails
// when the bytes hold no marker or more than one, or the suffix is too long or holds NUL.
Result<void> rewrite_packaging_marker(std::string& file, std::string_view suffix);

}
