/*
 * Builds the built-in permission catalogue entirely at compile time from per-plugin command lists
 * and default-set lists. PermissionPairs turns a command list into one character buffer and a
 * record array, allow records first, whose identifiers are views into that buffer. plugin_manifest
 * pairs those records with the plugin's default set. MANIFESTS gathers the plugins under keys in
 * byte order, and CATALOGUE wraps them for lookup. All of it has static storage, so the views and
 * spans stay valid for the whole run.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "config/permissions/PermissionCatalogue.h"

// The permission catalogue over the built-in commands, as literal data. Each plugin lists
// its commands (byte order) and its default set (stored order); the permission pair of
// every command is derived from the command's name while the program is compiled.
namespace kesto::acl::builtin {

// "allow-" sorts before "deny-" byte-wise ('a' < 'd'), which is why allow records can precede deny
// records in an ordered array.
inline constexpr std::string_view ALLOW_PREFIX = "allow-";
inline constexpr std::string_view DENY_PREFIX = "deny-";

// Underscores of the command name become hyphens; nothing else changes.
constexpr char identifier_character(char c)
{
    // For names of lowercase letters and underscores this keeps byte order, because '_' and '-'
    // both sort below every letter, so ordered command names give ordered identifiers.
    return c == '_' ? '-' : c;
}

// The command array is a template argument by reference, so it must have static storage. Each
// distinct array gets its own TEXT and RECORDS, which live for the whole run.
template<auto const& commands>
struct PermissionPairs {
    static constexpr std::size_t COUNT = commands.size();

    // Each command adds both prefixes plus its name twice. For the event commands (name lengths 4,
    // 7, 6, 8, total 25) that is 4 × (6 + 5) + 2 × 25 = 94 characters.
    static constexpr std::size_t TEXT_SIZE = [] {
        std::size_t size = 0;
        for (auto command : commands)
            size += ALLOW_PREFIX.size() + DENY_PREFIX.size() + 2 * command.size();
        return size;
    }();

    // Every "allow-…" identifier, then every "deny-…" identifier, back to back.
    static constexpr std::array<char, TEXT_SIZE> TEXT = [] {
        // The array is value-initialised so that every element is set for constant evaluation. The
        // loops then fill exactly TEXT_SIZE characters, with no separators between identifiers.
        std::array<char, TEXT_SIZE> text {};
        std::size_t at = 0;
        for (auto prefix : { ALLOW_PREFIX, DENY_PREFIX }) {
            for (auto command : commands) {
                for (char c : prefix)
                    text[at++] = c;
                for (char c : command)
                    text[at++] = identifier_character(c);
            }
        }
        return text;
    }();

    // Allow records first: "allow-" sorts before "deny-", and the identifiers keep the
    // order of the command names, so the records come out ordered by identifier.
    static constexpr PermissionRecord record(std::size_t index)
    {
        // Finds where this identifier starts by adding up the lengths of all earlier ones, in the
        // same layout as TEXT. For the event commands, record(1) starts at 6 + 4 = 10 with length
        // 13, "allow-emit-to". record(4) starts at 49, past the whole allow half, with length 9,
        // "deny-emit".
        std::size_t at = 0;
        for (std::size_t i = 0; i < index; ++i)
            at += (i < COUNT ? ALLOW_PREFIX.size() : DENY_PREFIX.size()) + commands[i % COUNT].size();
        std::size_t const command = index % COUNT;
        bool const allows = index < COUNT;
        std::size_t const length = (allows ? ALLOW_PREFIX.size() : DENY_PREFIX.size()) + commands[command].size();
        // A one-element span over the command in the static array. It is the allowed list of an
        // allow record and the denied list of a deny record.
        std::span<std::string_view const> const named(&commands[command], 1);
        return PermissionRecord {
            .identifier = std::string_view(TEXT.data() + at, length),
            .allowed_commands = allows ? named : std::span<std::string_view const>(),
            .denied_commands = allows ? std::span<std::string_view const>() : named,
        };
    }

    // Expands record(0) through record(2 × COUNT − 1) in one initialiser through an index pack, so
    // the whole array is built while compiling.
    static constexpr std::array<PermissionRecord, 2 * COUNT> RECORDS = []<std::size_t... index>(std::index_sequence<index...>) {
        return std::array<PermissionRecord, 2 * COUNT> { record(index)... };
    }(std::make_index_sequence<2 * COUNT>());
};

// The default set keeps its members in the order given and refers to them only by identifier. No
// further permission sets or global scope schema are declared.
template<auto const& commands, auto const& default_members>
constexpr PermissionManifest plugin_manifest()
{
    return PermissionManifest {
        .default_set = PermissionGroup { DEFAULT_SET_IDENTIFIER, "", default_members },
        .permissions = PermissionPairs<commands>::RECORDS,
        .permission_sets = {},
        .global_scope_schema = std::nullopt,
    };
}

// The default set of "core" gathers the default sets of the shell plugins.
inline constexpr std::array<std::string_view, 9> CORE_DEFAULT {
    "core:path:default", "core:event:default", "core:window:default", "core:webview:default",
    "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
    "core:tray:default",
};

// Command lists must be in byte order and use only lowercase letters and underscores. Both rules
// are checked while compiling, and the derived records inherit the order.
inline constexpr std::array<std::string_view, 15> APP_COMMANDS {
    "app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
    "identifier", "kesto_version", "name", "register_listener", "remove_data_store",
    "remove_listener", "set_app_theme", "set_dock_visibility", "supports_multiple_windows",
    "version",
};

// Eight of the fifteen app commands, in an order unrelated to APP_COMMANDS. Each member must name
// an allow permission of this plugin for the default set to resolve.
inline constexpr std::array<std::string_view, 8> APP_DEFAULT {
    "allow-version", "allow-name", "allow-kesto-version", "allow-identifier", "allow-bundle-type",
    "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows",
};

inline constexpr std::array<std::string_view, 4> EVENT_COMMANDS {
    "emit", "emit_to", "listen", "unlisten",
};

inline constexpr std::array<std::string_view, 4> EVENT_DEFAULT {
    "allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to",
};

inline constexpr std::array<std::string_view, 5> IMAGE_COMMANDS {
    "from_bytes", "from_path", "new", "rgba", "size",
};

inline constexpr std::array<std::string_view, 5> IMAGE_DEFAULT {
    "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size",
};

inline constexpr std::array<std::string_view, 22> MENU_COMMANDS {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
    "set_checked", "set_enabled", "set_icon", "set_text", "text",
};

// All 22 menu commands are allowed by default.
inline constexpr std::array<std::string_view, 22> MENU_DEFAULT {
    "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
    "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
    "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
    "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked",
    "allow-set-checked", "allow-set-icon",
};

inline constexpr std::array<std::string_view, 8> PATH_COMMANDS {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
    "resolve_directory",
};

inline constexpr std::array<std::string_view, 8> PATH_DEFAULT {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
    "allow-extname", "allow-basename", "allow-is-absolute",
};

inline constexpr std::array<std::string_view, 1> RESOURCES_COMMANDS {
    "close",
};

inline constexpr std::array<std::string_view, 1> RESOURCES_DEFAULT {
    "allow-close",
};

inline constexpr std::array<std::string_view, 12> TRAY_COMMANDS {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title", "set_tooltip", "set_visible",
};

// All twelve tray commands, in a different order from TRAY_COMMANDS.
inline constexpr std::array<std::string_view, 12> TRAY_DEFAULT {
    "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
    "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

inline constexpr std::array<std::string_view, 18> WEBVIEW_COMMANDS {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
    "webview_show", "webview_size",
};

// Four of the eighteen web view commands. The rest are reachable only through their own allow
// permissions.
inline constexpr std::array<std::string_view, 4> WEBVIEW_DEFAULT {
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
    "allow-internal-toggle-devtools",
};

inline constexpr std::array<std::string_view, 78> WINDOW_COMMANDS {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
    "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
    "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
    "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
    "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
    "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
    "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
    "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
    "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme",
    "title", "toggle_maximize", "unmaximize", "unminimize",
};

// 28 of the 78 window commands. The example build's extra controls, such as maximize and
// start_dragging, lie outside this set.
inline constexpr std::array<std::string_view, 28> WINDOW_DEFAULT {
    "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
    "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized",
    "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
    "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible",
    "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme",
    "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
    "allow-internal-toggle-maximize",
};

// "log" has a manifest and a default set but is not in CORE_DEFAULT, so core:default never reaches
// it.
inline constexpr std::array<std::string_view, 1> LOG_COMMANDS {
    "log",
};

inline constexpr std::array<std::string_view, 1> LOG_DEFAULT {
    "allow-log",
};

// Keys are in byte order, which lookups rely on and catalogue_is_ordered checks. "core" precedes
// "core:app" as its prefix, and "log" follows every "core:" key. The "core" entry has only a
// default set, with no permissions of its own.
inline constexpr std::array<ManifestEntry, 11> MANIFESTS {
    ManifestEntry { "core", { .default_set = PermissionGroup { DEFAULT_SET_IDENTIFIER, "", CORE_DEFAULT } } },
    ManifestEntry { "core:app", plugin_manifest<APP_COMMANDS, APP_DEFAULT>() },
    ManifestEntry { "core:event", plugin_manifest<EVENT_COMMANDS, EVENT_DEFAULT>() },
    ManifestEntry { "core:image", plugin_manifest<IMAGE_COMMANDS, IMAGE_DEFAULT>() },
    ManifestEntry { "core:menu", plugin_manifest<MENU_COMMANDS, MENU_DEFAULT>() },
    ManifestEntry { "core:path", plugin_manifest<PATH_COMMANDS, PATH_DEFAULT>() },
    ManifestEntry { "core:resources", plugin_manifest<RESOURCES_COMMANDS, RESOURCES_DEFAULT>() },
    ManifestEntry { "core:tray", plugin_manifest<TRAY_COMMANDS, TRAY_DEFAULT>() },
    ManifestEntry { "core:webview", plugin_manifest<WEBVIEW_COMMANDS, WEBVIEW_DEFAULT>() },
    ManifestEntry { "core:window", plugin_manifest<WINDOW_COMMANDS, WINDOW_DEFAULT>() },
    ManifestEntry { "log", plugin_manifest<LOG_COMMANDS, LOG_DEFAULT>() },
};

// The single catalogue that permission_catalogue returns and that the capability checks expand
// against.
inline constexpr PermissionCatalogue CATALOGUE { MANIFESTS };

}
