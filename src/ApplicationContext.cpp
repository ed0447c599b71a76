/*
 * Assembles the compiled-in context once: settings, package information, an optional shared icon
 * and the permission tables, failing only when the tables cannot be built. It also picks the base
 * URL that windows resolve against.
 */
#include "ApplicationContext.h"

#include "config/DefaultIcon.h"

namespace kesto {

Result<ApplicationContext> build_application_context()
{
    ApplicationContext context;
    context.settings = config::app_settings();
    context.package = config::package_info();
    if (auto const& icon = config::default_window_icon())
        context.default_icon = std::make_shared<Image const>(*icon);
#ifdef KESTO_EXAMPLE_CONTROLS
    // Builds with KESTO_EXAMPLE_CONTROLS take their tables from example_capabilities.
    auto permissions = acl::build_permission_tables(acl::example_capabilities());
#else
    auto permissions = acl::build_permission_tables();
#endif
    if (!permissions)
        return std::unexpected(permissions.error());
    context.permissions = std::move(*permissions);
    return context;
}

std::optional<std::string> application_base_url(config::AppSettings const& settings)
{
#ifdef KESTO_DEVELOPMENT
    // In a development build, a set development server URL wins over any front-end location.
    if (settings.build.development_server_url)
        return settings.build.development_server_url;
#endif
    if (settings.build.frontend_location) {
        if (auto const* url = std::get_if<config::FrontendUrl>(&*settings.build.frontend_location))
            return url->url;
    }
    return std::nullopt;
}

}
