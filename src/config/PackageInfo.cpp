#include "config/PackageInfo.h"

#include <cstdlib>

#include "config/AppSettings.h"

namespace kesto::config {

PackageInfo package_info()
{
    auto version = SemanticVersion::parse(APP_VERSION);
    // The version is a constant of this file's library; a malformed one is a build mistake.
    if (!version)
        std::abort();
    return PackageInfo {
        .name = std::string(PRODUCT_NAME),
        .version = std::move(*version),
        .authors = "you",
        .description = "A Kesto App",
        .package_name = "app",
    };
}

}
