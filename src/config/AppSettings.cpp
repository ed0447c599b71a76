/*
 * Builds this program's compiled-in configuration from the name, version, identifier and front-end
 * constants in AppSettings.h. It also adds one default window and the bundle's icon paths. Each
 * call returns a fresh value, and every other member keeps its empty default.
 */
#include "config/AppSettings.h"

namespace kesto::config {

AppSettings app_settings()
{
    AppSettings settings;
    settings.product_name = std::string(PRODUCT_NAME);
    settings.version = std::string(APP_VERSION);
    settings.identifier = std::string(APP_IDENTIFIER);

    // The window defaults are this program's window: "main", 800 × 600, opening the
    // front end's root.
    settings.app.windows.push_back(WindowSettings {});

    settings.build.development_server_url = std::string(DEVELOPMENT_SERVER_URL);
    settings.build.frontend_location = FrontendUrl { std::string(PRODUCTION_FRONTEND_URL) };

    settings.bundle.icon = {
        "icons/32x32.png",
        "icons/128x128.png",
        "icons/128x128@2x.png",
        "icons/icon.icns",
        "icons/icon.ico",
    };
    return settings;
}

}
