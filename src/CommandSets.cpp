#include "Application.h"

namespace kesto {

namespace {

// The plugins in their fixed registration order; each is initialized as it is registered,
// with its entry of the configuration's plugin settings.
constexpr std::string_view s_plugin_order[] = {
    "path",
    "event",
    "window",
    "webview",
    "app",
    "resources",
    "image",
    "menu",
    "__KESTO_CHANNEL__",
};

}

Result<void> Application::register_command_sets()
{
    for (auto const plugin : s_plugin_order) {
        // FIXME: Each set brings its commands as its own subsystem lands; until then it
        // is registered and handles nothing, so its calls answer "Command … not found".
        bridge::CommandSet set { std::string(plugin) };
        m_command_sets.add(std::move(set));
    }
    return {};
}

}
