#pragma once

#include <memory>

#include "base/Image.h"
#include "base/Result.h"
#include "config/AppSettings.h"
#include "config/PackageInfo.h"
#include "config/permissions/PermissionTables.h"

namespace kesto {

// Everything compiled in, built once at start-up and read-only afterwards.
struct ApplicationContext {
    config::AppSettings settings;
    config::PackageInfo package;
    std::shared_ptr<Image const> default_icon;
    acl::PermissionTables permissions;
};

Result<ApplicationContext> build_application_context();

// The URL app-relative window addresses resolve against: the front-end location when it
// is a URL (the development server in a development build), otherwise none.
std::optional<std::string> application_base_url(config::AppSettings const& settings);

}
