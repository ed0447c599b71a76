#include "commands/app/PackagingMarker.h"

namespace kesto::commands::app {

namespace {

// In a section of its own, kept although nothing seems to need it, and read through
// volatile accesses: the compiler must neither drop these bytes nor fold what they say,
// since the packaging step rewrites them in the executable file after the build.
[[gnu::used, gnu::section(".kesto_marker")]] volatile char const s_packaging_marker[PACKAGING_MARKER_LENGTH + 1] = "__KESTO_BUNDLE_TYPE_VAR_NSS";

struct PackageKind {
    std::string_view suffix;
    std::string_view kind;
};

static constexpr PackageKind s_package_kinds[] = {
    { "DEB", "deb" },
    { "RPM", "rpm" },
    { "APP", "appimage" },
    { "MSI", "msi" },
    { "NSS", "nsis" },
};

}

std::string packaging_marker()
{
    std::string marker;
    for (char const c : s_packaging_marker) {
        if (c == '\0')
            break;
        marker += c;
    }
    return marker;
}

std::optional<std::string_view> package_kind(std::string_view marker)
{
    if (marker.size() != PACKAGING_MARKER_LENGTH || !marker.starts_with(PACKAGING_MARKER_PREFIX))
        return std::nullopt;
    auto const suffix = marker.substr(PACKAGING_MARKER_PREFIX.size());
    for (auto const& entry : s_package_kinds) {
        if (entry.suffix == suffix)
            return entry.kind;
    }
    return std::nullopt;
}

}
