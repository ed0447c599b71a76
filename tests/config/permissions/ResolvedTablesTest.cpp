/*
 * Checks how capability records are resolved against the permission catalogue into command tables
 * keyed "plugin:<plugin>|<command>". Each allowed or denied key maps to a list of grants. A grant
 * carries window and webview patterns, an optional scope id and an execution context.
 * build_permission_tables is checked for the application's own capability. resolve_capabilities is
 * checked with hand-built records covering deduplication, accumulation across capabilities, remote
 * URL patterns and failure on unknown references.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "config/permissions/PermissionTables.h"
#include "config/permissions/ResolvedTables.h"

using namespace kesto::acl;

namespace {

// This is the grant produced by a capability for window "main" with no webview patterns and the
// default local context. It serves as the expected value throughout the file.
ResolvedGrant const s_main_local_grant {
    .scope_id = std::nullopt,
    .window_patterns = { "main" },
    .webview_patterns = {},
    .context = ExecutionContext::local(),
};

ResolvedCommandTables resolve(std::span<CapabilityRecord const> capabilities)
{
    auto tables = resolve_capabilities(permission_catalogue(), capabilities);
    // GoogleTest streams the message only when the expectation fails, so error() is read only when
    // there is an error.
    EXPECT_TRUE(tables.has_value()) << tables.error().message;
    // On failure an empty table set is returned, so the calling test reports its own mismatches
    // instead of throwing.
    return tables.value_or(ResolvedCommandTables {});
}

constexpr std::array<std::string_view, 1> s_main { "main" };

}

TEST(ResolvedTables, TheApplicationCapabilityGrantsTheDefaultSetsToMainAndLocalPages)
{
    auto tables = build_permission_tables();
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_EQ(tables->catalogue, &permission_catalogue());
    // There are 92 keys, one for each command in the nine plugin default sets. Each key has
    // exactly one main/local grant, and no deny, scope or application ACL entries result.
    EXPECT_EQ(tables->allowed.size(), 92u);
    EXPECT_TRUE(tables->denied.empty());
    EXPECT_TRUE(tables->command_scopes.empty());
    EXPECT_TRUE(tables->global_scopes.empty());
    EXPECT_FALSE(tables->app_acl);
    for (auto const& [key, grants] : tables->allowed) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
        ASSERT_EQ(grants.size(), 1u) << key;
        EXPECT_EQ(grants.front(), s_main_local_grant) << key;
    }
}

TEST(ResolvedTables, OnlyDefaultSetMembersBecomeKeys)
{
    struct Case {
        std::string_view key;
        bool granted;
    };
    // Members of the default sets are granted, internal ones included. Other commands of the same
    // plugins are not granted, even though the catalogue holds allow records for them.
    Case const cases[] = {
        { "plugin:window|inner_size", true },
        { "plugin:window|internal_toggle_maximize", true },
        { "plugin:window|scene_identifier", true },
        { "plugin:window|set_title", false },
        { "plugin:window|start_dragging", false },
        { "plugin:window|toggle_maximize", false },
        { "plugin:webview|get_all_webviews", true },
        { "plugin:webview|internal_toggle_devtools", true },
        { "plugin:webview|create_webview_window", false },
        { "plugin:webview|print", false },
        { "plugin:app|kesto_version", true },
        { "plugin:app|register_listener", true },
        { "plugin:app|default_window_icon", false },
        { "plugin:app|app_hide", false },
        { "plugin:tray|set_icon", true },
        { "plugin:tray|set_icon_with_as_template", true },
        { "plugin:resources|close", true },
        { "plugin:menu|set_as_help_menu_for_nsapp", true },
        { "plugin:path|resolve_directory", true },
        { "plugin:image|from_bytes", true },
        { "plugin:event|emit_to", true },
        // Catalogued but granted by nothing.
        { "plugin:log|log", false },
        // Keys are whole texts, byte for byte.
        { "plugin:window", false },
        { "plugin:window|", false },
        { "plugin:window|inner_size|x", false },
        { "plugin:Window|inner_size", false },
        { "plugin:window|inner-size", false },
        { "core:window|inner_size", false },
        { "inner_size", false },
        { "plugin:__KESTO_CHANNEL__|fetch", false },
    };
    auto tables = build_permission_tables();
    ASSERT_TRUE(tables.has_value());
    for (auto const& test : cases)
        EXPECT_EQ(tables->allowed.contains(test.key), test.granted) << test.key;
}

TEST(ResolvedTables, EachPermissionGrantsOnlyItsOwnCommand)
{
    constexpr std::array<std::string_view, 1> references { "core:tray:allow-set-icon" };
    std::array const capabilities { CapabilityRecord { .window_patterns = s_main, .permissions = references } };
    auto tables = resolve(capabilities);
    ASSERT_EQ(tables.allowed.size(), 1u);
    // The key is built from the plugin name and the command with its underscore, not from the
    // hyphenated record name.
    EXPECT_EQ(tables.allowed.begin()->first, "plugin:tray|set_icon");
    EXPECT_TRUE(tables.denied.empty());
}

TEST(ResolvedTables, ACommandReachedTwiceByOneCapabilityGetsOneGrant)
{
    // All three references reach inner_size. Within one capability that command still gets a
    // single grant, and the key count stays at the 92 of core:default.
    constexpr std::array<std::string_view, 3> references { "core:window:default", "core:window:allow-inner-size", "core:default" };
    std::array const capabilities { CapabilityRecord { .window_patterns = s_main, .permissions = references } };
    auto tables = resolve(capabilities);
    EXPECT_EQ(tables.allowed.size(), 92u);
    EXPECT_EQ(tables.allowed.at("plugin:window|inner_size").size(), 1u);
}

TEST(ResolvedTables, GrantsOfSeveralCapabilitiesAccumulateInCapabilityOrder)
{
    constexpr std::array<std::string_view, 1> size { "core:window:allow-inner-size" };
    constexpr std::array<std::string_view, 2> other_windows { "settings-*", "about" };
    constexpr std::array<std::string_view, 1> panel { "panel" };
    constexpr std::array<std::string_view, 2> remote_urls { "https://*.example.com/*", "https://example.org/app/*" };
    constexpr std::array<std::string_view, 2> deny { "core:window:deny-set-title", "core:app:deny-app-hide" };
    // The second capability is remote with two URL patterns. It yields one grant per pattern, in
    // pattern order, each sharing its window and webview patterns. The third capability adds deny
    // entries only, so the allowed table keeps its single key.
    std::array const capabilities {
        CapabilityRecord { .window_patterns = s_main, .permissions = size },
        CapabilityRecord { .window_patterns = other_windows, .webview_patterns = panel, .context = ContextKind::Remote, .remote_urls = remote_urls, .permissions = size },
        CapabilityRecord { .window_patterns = s_main, .permissions = deny },
    };
    auto tables = resolve(capabilities);

    ASSERT_EQ(tables.allowed.size(), 1u);
    auto const& grants = tables.allowed.at("plugin:window|inner_size");
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_EQ(grants[0], s_main_local_grant);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(grants[i].window_patterns, (std::vector<std::string> { "settings-*", "about" }));
        EXPECT_EQ(grants[i].webview_patterns, std::vector<std::string> { "panel" });
        EXPECT_FALSE(grants[i].scope_id.has_value());
    }
    EXPECT_EQ(grants[1].context, ExecutionContext::remote("https://*.example.com/*"));
    EXPECT_EQ(grants[2].context, ExecutionContext::remote("https://example.org/app/*"));

    ASSERT_EQ(tables.denied.size(), 2u);
    EXPECT_EQ(tables.denied.at("plugin:window|set_title"), std::vector { s_main_local_grant });
    EXPECT_EQ(tables.denied.at("plugin:app|app_hide"), std::vector { s_main_local_grant });
}

TEST(ResolvedTables, ARemoteCapabilityWithoutUrlPatternsGrantsNothing)
{
    constexpr std::array<std::string_view, 2> references { "core:window:allow-inner-size", "core:window:deny-set-title" };
    // A remote capability gets its grants from its URL patterns. With none, both tables stay empty
    // while resolution still succeeds.
    std::array const capabilities { CapabilityRecord { .window_patterns = s_main, .context = ContextKind::Remote, .permissions = references } };
    auto tables = resolve(capabilities);
    EXPECT_TRUE(tables.allowed.empty());
    EXPECT_TRUE(tables.denied.empty());
}

TEST(ResolvedTables, AnUnknownReferenceFailsTheResolution)
{
    struct Case {
        std::string_view reference;
        std::string_view message;
    };
    Case const cases[] = {
        { "core:window:allow-nothing", "permission core:window:allow-nothing not found" },
        { "log:allow-inner-size", "permission log:allow-inner-size not found" },
        { "default", "permission default not found" },
    };
    for (auto const& test : cases) {
        // A valid reference comes first, showing that a later unknown one still fails the whole
        // resolution. The failing reference appears word for word in the message.
        std::array const references { std::string_view("core:window:default"), test.reference };
        std::array const capabilities { CapabilityRecord { .window_patterns = s_main, .permissions = references } };
        auto tables = resolve_capabilities(permission_catalogue(), capabilities);
        ASSERT_FALSE(tables.has_value()) << test.reference;
        EXPECT_EQ(tables.error().message, test.message);
    }
}

TEST(ResolvedTables, CommandKeysJoinPluginAndCommand)
{
    EXPECT_EQ(command_key("window", "inner_size"), "plugin:window|inner_size");
    // The plugin part is inserted as given, with no checking or escaping of its text.
    EXPECT_EQ(command_key("__KESTO_CHANNEL__", "fetch"), "plugin:__KESTO_CHANNEL__|fetch");
}
