#include "commands/app/AppCommandSet.h"

#include <array>
#include <optional>

#include "bridge/Arguments.h"
#include "commands/app/PackagingMarker.h"
#include "commands/image/ImageResource.h"
#include "commands/resources/ResourceTables.h"
#include "shell/ShellVersion.h"

namespace kesto::commands::app {

namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Invocation;

// The `theme` argument of set_app_theme: "light" or "dark"; null follows the system.
struct ThemeArgument {
    desktop::Theme theme;

    static Result<ThemeArgument> from_json(Json const& value)
    {
        if (!value.is_string())
            return failure(Arguments::invalid_type(value, "one of `light`, `dark`"));
        auto const& name = value.get_ref<std::string const&>();
        if (name == "light")
            return ThemeArgument { desktop::Theme::Light };
        if (name == "dark")
            return ThemeArgument { desktop::Theme::Dark };
        return failure("unknown variant `" + name + "`, expected `light` or `dark`");
    }
};

// The `uuid` argument of remove_data_store: the 16 bytes of a data store identifier.
struct DataStoreIdentifier {
    std::array<uint8_t, 16> bytes;

    static Result<DataStoreIdentifier> from_json(Json const& value)
    {
        if (!value.is_array())
            return failure(Arguments::invalid_type(value, "an array of length 16"));
        if (value.size() != 16)
            return failure("invalid length " + std::to_string(value.size()) + ", expected an array of length 16");
        DataStoreIdentifier identifier {};
        for (size_t index = 0; index < identifier.bytes.size(); ++index) {
            auto const byte = bridge::decode_u32(value[index]);
            if (!byte || *byte > 255)
                return failure(byte ? "invalid value: integer `" + std::to_string(*byte) + "`, expected u8" : byte.error().message);
            identifier.bytes[index] = static_cast<uint8_t>(*byte);
        }
        return identifier;
    }
};

// Answers a command that reads no argument.
bridge::CommandHandler constant(Answer answer)
{
    return [answer = std::move(answer)](Invocation invocation) { invocation.respond(answer); };
}

void show_every_window(shell::Shell& shell, desktop::ShowCommand command)
{
    for (auto const& label : shell.window_labels()) {
        if (auto const* window = shell.window(label))
            shell.desktop().show_window(window->handle, command);
    }
}

// Gives every window the theme, or lets every window follow the system again.
void set_every_window_theme(shell::Shell& shell, std::optional<desktop::Theme> theme)
{
    for (auto const& label : shell.window_labels()) {
        if (auto* window = shell.window(label))
            shell.set_window_theme(*window, theme);
    }
}

}

Result<bridge::CommandSet> make_command_set(CommandContext& context)
{
    bridge::CommandSet set("app");

    set.add("version", constant(Answer::json(Json(context.package.version.to_string()))));
    set.add("name", constant(Answer::json(Json(context.package.name))));
    set.add("kesto_version", constant(Answer::json(Json(std::string(shell::SHELL_VERSION)))));
    set.add("identifier", constant(Answer::json(Json(context.settings.identifier))));
    set.add("bundle_type", [](Invocation invocation) {
        // Read on every call: the marker belongs to the executable file, not to this build.
        auto const kind = package_kind(packaging_marker());
        invocation.respond(Answer::json(kind ? Json(std::string(*kind)) : Json(nullptr)));
    });
    set.add("supports_multiple_windows", constant(Answer::json(Json(true))));
    // Listeners of application-level happenings exist on no window system of this
    // program: register_listener and remove_listener stay unregistered.

    auto& shell = context.shell;
    set.add("app_hide", [&shell](Invocation invocation) {
        show_every_window(shell, desktop::ShowCommand::Hide);
        invocation.respond(Answer::json(Json(nullptr)));
    });
    set.add("app_show", [&shell](Invocation invocation) {
        show_every_window(shell, desktop::ShowCommand::Show);
        invocation.respond(Answer::json(Json(nullptr)));
    });
    set.add("set_app_theme", [&shell](Invocation invocation) {
        Arguments const args(invocation.command, invocation.body);
        auto const theme = args.optional<ThemeArgument>("theme");
        if (!theme)
            return invocation.respond(Answer::failure(theme.error().message));
        std::optional<desktop::Theme> requested;
        if (*theme)
            requested = (*theme)->theme;
        set_every_window_theme(shell, requested);
        invocation.respond(Answer::json(Json(nullptr)));
    });
    // A dock is not part of this window system; the taskbar buttons belong to the windows.
    set.add("set_dock_visibility", [](Invocation invocation) {
        Arguments const args(invocation.command, invocation.body);
        auto const visible = args.required<bool>("visible");
        if (!visible)
            return invocation.respond(Answer::failure(visible.error().message));
        invocation.respond(Answer::json(Json(nullptr)));
    });
    // Web views keep their data in web data folders, never in stores named by an
    // identifier: there are none to list, and removing one leaves nothing behind to remove.
    set.add("fetch_data_store_identifiers", constant(Answer::json(Json::array())));
    // The page gets a copy of the program's icon to do with as it likes; null when the
    // program has none.
    set.add("default_window_icon", [&context](Invocation invocation) {
        if (!context.default_icon)
            return invocation.respond(Answer::json(Json(nullptr)));
        auto table = context.resources.webview(invocation.webview_label);
        if (!table)
            return invocation.respond(Answer::failure(resources::WEBVIEW_GONE));
        auto copy = std::make_shared<Image const>(*context.default_icon);
        invocation.respond(Answer::json(table->add(std::make_shared<image::ImageResource>(std::move(copy)))));
    });
    set.add("remove_data_store", [](Invocation invocation) {
        Arguments const args(invocation.command, invocation.body);
        auto const identifier = args.required<DataStoreIdentifier>("uuid");
        if (!identifier)
            return invocation.respond(Answer::failure(identifier.error().message));
        invocation.respond(Answer::json(Json(nullptr)));
    });
    return set;
}

}
