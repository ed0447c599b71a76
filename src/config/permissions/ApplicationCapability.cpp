/*
 * Declares the application's capabilities as constant data, checks while compiling that they
 * expand to an exact list of granted commands, and turns a chosen capability list into permission
 * tables at start-up. Each check expands the capabilities through the built-in catalogue, then
 * sorts and deduplicates the resulting (plugin, command) pairs. It compares them with a
 * hand-written list, and any mismatch stops the build. At run time application_capabilities or
 * example_capabilities picks the list, and build_permission_tables resolves it against the same
 * catalogue.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "config/permissions/BuiltinCatalogue.h"
#include "config/permissions/Capability.h"
#include "config/permissions/PermissionTables.h"
#include "config/permissions/ReferenceExpansion.h"

namespace kesto::acl {

namespace {

// Capability records hold spans over these arrays, so they are static and outlive every record
// that names them.
constexpr std::array<std::string_view, 1> s_main_window { "main" };

constexpr std::array<std::string_view, 1> s_core_default { "core:default" };

// Grants the "core:default" set, which the catalogue expands into the default sets of nine shell
// plugins, for the window label "main" only, with no web view patterns or remote URLs.
constexpr CapabilityRecord s_main_capability {
    .window_patterns = s_main_window,
    .webview_patterns = {},
    .context = ContextKind::Local,
    .remote_urls = {},
    .permissions = s_core_default,
};

// The application's single capability: the shell plugins' default sets, for the window
// "main" and the application's own pages.
constexpr std::array<CapabilityRecord, 1> s_capabilities { s_main_capability };

// The window controls that the example front end's buttons and title strip use, granted
// to the same window only in a build made for the example: the released program and the
// development variant keep the single capability, which refuses a single press on a drag
// region, so that what works against the development server works when released.
constexpr std::array<std::string_view, 5> s_example_window_controls {
    "core:window:allow-maximize", "core:window:allow-minimize", "core:window:allow-set-title",
    "core:window:allow-start-dragging", "core:window:allow-unmaximize",
};
// The first record repeats s_main_capability, so the example list grants everything the released
// one does; the second adds only the five allow permissions for window controls.
constexpr std::array<CapabilityRecord, 2> s_example_capabilities {
    s_main_capability,
    CapabilityRecord {
        .window_patterns = s_main_window,
        .webview_patterns = {},
        .context = ContextKind::Local,
        .remote_urls = {},
        .permissions = s_example_window_controls,
    },
};

// The commands a page of the main window may call, by plugin. The capability above must
// resolve to exactly these, which is checked below while compiling.
constexpr std::array<std::string_view, 8> s_granted_app {
    "bundle_type", "identifier", "kesto_version", "name", "register_listener", "remove_listener",
    "supports_multiple_windows", "version",
};
constexpr std::array<std::string_view, 4> s_granted_event { "emit", "emit_to", "listen", "unlisten" };
constexpr std::array<std::string_view, 5> s_granted_image { "from_bytes", "from_path", "new", "rgba", "size" };
constexpr std::array<std::string_view, 22> s_granted_menu {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
    "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
    "set_text", "text",
};
constexpr std::array<std::string_view, 8> s_granted_path {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};
constexpr std::array<std::string_view, 1> s_granted_resources { "close" };
constexpr std::array<std::string_view, 12> s_granted_tray {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
    "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
};
constexpr std::array<std::string_view, 4> s_granted_webview {
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
};
constexpr std::array<std::string_view, 28> s_granted_window {
    "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
    "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title",
};

// The plugin name must equal what plugin_of_manifest yields for the catalogue key, or the
// comparison with the expansion fails.
struct GrantedCommands {
    std::string_view plugin;
    std::span<std::string_view const> commands;
};

// The order of plugins here does not matter, because listed_commands sorts the pairs it builds.
constexpr std::array<GrantedCommands, 9> s_granted_commands {
    GrantedCommands { "app", s_granted_app },
    GrantedCommands { "event", s_granted_event },
    GrantedCommands { "image", s_granted_image },
    GrantedCommands { "menu", s_granted_menu },
    GrantedCommands { "path", s_granted_path },
    GrantedCommands { "resources", s_granted_resources },
    GrantedCommands { "tray", s_granted_tray },
    GrantedCommands { "webview", s_granted_webview },
    GrantedCommands { "window", s_granted_window },
};

using PluginCommand = std::pair<std::string_view, std::string_view>;

// The capability expanded by the same code that builds the tables at start-up, as
// (plugin, command) pairs in key order.
struct Expansion {
    // Cleared when any reference fails to expand, so a misspelt reference fails the checks instead
    // of quietly granting less.
    bool resolved { true };
    std::vector<PluginCommand> allowed;
    std::vector<PluginCommand> denied;
};

constexpr Expansion expand_capabilities(std::span<CapabilityRecord const> capabilities)
{
    Expansion expansion;
    for (auto const& capability : capabilities) {
        for (auto reference : capability.permissions) {
            // The callback runs for each permission record the reference reaches, including those
            // reached through nested sets such as core:default, and adds one pair per command.
            auto expanded = expand_permission_reference(builtin::CATALOGUE, reference, [&](std::string_view manifest_key, PermissionRecord const& record) {
                for (auto command : record.allowed_commands)
                    expansion.allowed.emplace_back(plugin_of_manifest(manifest_key), command);
                for (auto command : record.denied_commands)
                    expansion.denied.emplace_back(plugin_of_manifest(manifest_key), command);
            });
            if (!expanded)
                expansion.resolved = false;
        }
    }
    // Sorting and dropping repeats makes the result independent of reference order, and a command
    // granted by two sets appears only once.
    for (auto* list : { &expansion.allowed, &expansion.denied }) {
        std::ranges::sort(*list);
        auto duplicates = std::ranges::unique(*list);
        list->erase(duplicates.begin(), duplicates.end());
    }
    return expansion;
}

// The listed granted commands, and the extra window commands when given, in key order.
constexpr std::vector<PluginCommand> listed_commands(std::span<std::string_view const> extra_window_commands = {})
{
    std::vector<PluginCommand> listed;
    for (auto const& granted : s_granted_commands) {
        for (auto command : granted.commands)
            listed.emplace_back(granted.plugin, command);
    }
    for (auto command : extra_window_commands)
        listed.emplace_back("window", command);
    // Sorted but not deduplicated, so a command listed twice here can never equal the deduplicated
    // expansion.
    std::ranges::sort(listed);
    return listed;
}

// Returns a bool rather than the vectors because memory allocated during constant evaluation must
// be freed before it ends. The expansion must also deny nothing.
constexpr bool capability_grants_exactly_the_listed_commands()
{
    auto expansion = expand_capabilities(s_capabilities);
    return expansion.resolved && expansion.denied.empty() && expansion.allowed == listed_commands();
}

// Command names behind the five references in s_example_window_controls. For example,
// "core:window:allow-start-dragging" comes from "start_dragging", because identifiers turn
// underscores into hyphens.
constexpr std::array<std::string_view, 5> s_example_window_commands { "maximize", "minimize", "set_title", "start_dragging", "unmaximize" };

constexpr bool example_capabilities_add_only_the_example_controls()
{
    auto expansion = expand_capabilities(s_example_capabilities);
    return expansion.resolved && expansion.denied.empty() && expansion.allowed == listed_commands(s_example_window_commands);
}

constexpr std::size_t count_granted_commands()
{
    std::size_t count = 0;
    for (auto const& granted : s_granted_commands)
        count += granted.commands.size();
    return count;
}

static_assert(capability_grants_exactly_the_listed_commands(),
    "the capability must resolve to the listed granted commands and deny none");
// The sum of the nine list sizes, 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 = 92, so changing a list
// without updating this count fails the build.
static_assert(count_granted_commands() == 92);
static_assert(example_capabilities_add_only_the_example_controls(),
    "the example build must grant the example front end's window controls and nothing else");

}

// The span views static data, so it stays valid for the whole run.
std::span<CapabilityRecord const> application_capabilities()
{
    return s_capabilities;
}

std::span<CapabilityRecord const> example_capabilities()
{
    return s_example_capabilities;
}

// A resolution error is passed on unchanged. On success the tables point at the static catalogue
// and start with no command or global scopes and app_acl off.
Result<PermissionTables> build_permission_tables(std::span<CapabilityRecord const> capabilities)
{
    auto resolved = resolve_capabilities(permission_catalogue(), capabilities);
    if (!resolved)
        return std::unexpected(resolved.error());
    return PermissionTables {
        .catalogue = &permission_catalogue(),
        .allowed = std::move(resolved->allowed),
        .denied = std::move(resolved->denied),
        .command_scopes = {},
        .global_scopes = {},
        .app_acl = false,
    };
}

}
