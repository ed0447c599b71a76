#include "Application.h"

#include "bridge/events/EventCommands.h"
#include "bridge/ChannelCommands.h"
#include "commands/CommandContext.h"
#include "commands/app/AppCommandSet.h"
#include "commands/image/ImageCommands.h"
#include "commands/menu/MenuCommands.h"
#include "commands/path/PathCommandSet.h"
#include "commands/resources/ResourceCommands.h"
#include "commands/webview/WebviewCommands.h"
#include "commands/window/WindowCommands.h"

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

// Makes one plugin's command set. A set whose subsystem has not landed yet is registered
// and handles nothing, so its calls answer "Command … not found".
Result<bridge::CommandSet> make_command_set(std::string_view plugin, commands::CommandContext& context)
{
    if (plugin == "path")
        return commands::path::make_command_set(context);
    if (plugin == "event")
        return bridge::make_event_command_set(context.shell, context.listeners, context.events);
    if (plugin == "window")
        return commands::window::make_command_set(context);
    if (plugin == "webview")
        return commands::webview::make_command_set(context);
    if (plugin == "app")
        return commands::app::make_command_set(context);
    if (plugin == "resources")
        return commands::resources::make_command_set(context);
    if (plugin == "image")
        return commands::image::make_command_set(context);
    if (plugin == "menu")
        return commands::menu::make_command_set(context);
    if (plugin == bridge::CHANNEL_PLUGIN)
        return bridge::make_channel_command_set(context.channels.data_store());
    return bridge::CommandSet { std::string(plugin) };
}

Result<void> Application::register_command_sets()
{
    for (auto const plugin : s_plugin_order) {
        auto set = make_command_set(plugin, *m_command_context);
        if (!set)
            return failure("failed to initialize plugin `" + std::string(plugin) + "`: " + set.error().message);
        m_command_sets.add(std::move(*set));
    }
    return {};
}

}
