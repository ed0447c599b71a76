/*
 * Checks the built-in permission catalogue and how permission references expand against it. The
 * catalogue tests pin the manifest order, each manifest's record count, the stored order of every
 * default set and how allow and deny records are named. The expansion tests call
 * expand_permission_reference through the expand helper, which turns each record the callback
 * reports into "key:identifier" text. A hand-built two-manifest catalogue shows that a set which
 * reaches itself ends in NestedTooDeeply. All catalogue lookups are checked to match names
 * exactly, byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/permissions/PermissionCatalogue.h"
#include "config/permissions/ReferenceExpansion.h"

using namespace kesto::acl;

namespace {

// Copies the group's members into a vector of views so EXPECT_EQ can compare them, in stored
// order, against the expected lists.
std::vector<std::string_view> members_of(PermissionGroup const& group)
{
    return { group.permissions.begin(), group.permissions.end() };
}

// Expands one reference against the built-in catalogue and returns one
// "manifest-key:record-identifier" string per callback, in callback order.
std::vector<std::string> expand(std::string_view reference)
{
    std::vector<std::string> names;
    auto expanded = expand_permission_reference(permission_catalogue(), reference, [&](std::string_view key, PermissionRecord const& record) {
        names.push_back(std::string(key) + ":" + std::string(record.identifier));
    });
    // The check does not stop the test on failure, so the caller still gets the strings pushed so
    // far and its own comparisons report the difference.
    EXPECT_TRUE(expanded.has_value()) << reference;
    return names;
}

}

TEST(PermissionCatalogue, HoldsElevenManifestsInKeyOrderWithTheirCommandCounts)
{
    struct Case {
        std::string_view key;
        std::size_t commands;
    };
    // Each command gets one allow record and one deny record, so a manifest with N commands holds
    // 2N records. "core" holds none because it only gathers the plugin default sets.
    Case const cases[] = {
        { "core", 0 },
        { "core:app", 15 },
        { "core:event", 4 },
        { "core:image", 5 },
        { "core:menu", 22 },
        { "core:path", 8 },
        { "core:resources", 1 },
        { "core:tray", 12 },
        { "core:webview", 18 },
        { "core:window", 78 },
        { "log", 1 },
    };
    auto const& catalogue = permission_catalogue();
    // Asserting the count first keeps the loop from indexing past the end of the manifest list
    // when the sizes differ.
    ASSERT_EQ(catalogue.manifests.size(), std::size(cases));
    std::size_t commands = 0;
    std::size_t permissions = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto const& entry = catalogue.manifests[i];
        EXPECT_EQ(entry.key, cases[i].key);
        EXPECT_EQ(entry.manifest.permissions.size(), 2 * cases[i].commands) << entry.key;
        // No manifest has named sets or a global scope schema. The default set is held apart from
        // permission_sets, in the .default_set field used further down, which is why
        // find_set("default") still succeeds.
        EXPECT_TRUE(entry.manifest.permission_sets.empty()) << entry.key;
        EXPECT_FALSE(entry.manifest.global_scope_schema.has_value()) << entry.key;
        // Only allowed_commands are summed, so deny records add nothing. The expected 164 is
        // 15+4+5+22+8+1+12+18+78+1, and the 328 records are those commands doubled.
        for (auto const& record : entry.manifest.permissions)
            commands += record.allowed_commands.size();
        permissions += entry.manifest.permissions.size();
    }
    EXPECT_EQ(commands, 164u);
    EXPECT_EQ(permissions, 328u);
}

TEST(PermissionCatalogue, DefaultSetsKeepTheirStoredOrder)
{
    struct Case {
        std::string_view key;
        std::vector<std::string_view> members;
    };
    // The "core" set lists qualified "manifest:set" references in an order that is not key order:
    // path comes before event, and app after webview. Plugin sets list bare record identifiers.
    // Expansion depends on both the order and the qualification.
    Case const cases[] = {
        { "core", { "core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default", "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default" } },
        { "core:app", { "allow-version", "allow-name", "allow-kesto-version", "allow-identifier", "allow-bundle-type", "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows" } },
        { "core:event", { "allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to" } },
        { "core:image", { "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size" } },
        { "core:menu", { "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked", "allow-set-icon" } },
        { "core:path", { "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute" } },
        { "core:resources", { "allow-close" } },
        { "core:tray", { "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click" } },
        { "core:webview", { "allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools" } },
        { "core:window", { "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position", "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier", "allow-internal-toggle-maximize" } },
        { "log", { "allow-log" } },
    };
    for (auto const& test : cases) {
        auto const* manifest = permission_catalogue().find_manifest(test.key);
        ASSERT_NE(manifest, nullptr) << test.key;
        auto const* set = manifest->find_set("default");
        ASSERT_NE(set, nullptr) << test.key;
        EXPECT_EQ(set->identifier, "default");
        EXPECT_EQ(set->description, "");
        EXPECT_EQ(members_of(*set), test.members) << test.key;
    }
}

TEST(PermissionCatalogue, EachCommandHasOneAllowAndOneDenyRecordNamedAfterIt)
{
    struct Case {
        std::string_view manifest;
        std::string_view command;
        std::string_view allow;
        std::string_view deny;
    };
    // A record name is "allow-" or "deny-" followed by the command, with each underscore turned
    // into a hyphen. For example, set_icon_with_as_template becomes
    // allow-set-icon-with-as-template.
    Case const cases[] = {
        // Only underscores become hyphens.
        { "core:app", "kesto_version", "allow-kesto-version", "deny-kesto-version" },
        { "core:window", "set_title", "allow-set-title", "deny-set-title" },
        { "core:window", "center", "allow-center", "deny-center" },
        // Three tray commands that share a prefix stay three pairs.
        { "core:tray", "set_icon", "allow-set-icon", "deny-set-icon" },
        { "core:tray", "set_icon_as_template", "allow-set-icon-as-template", "deny-set-icon-as-template" },
        { "core:tray", "set_icon_with_as_template", "allow-set-icon-with-as-template", "deny-set-icon-with-as-template" },
        { "core:menu", "set_as_windows_menu_for_nsapp", "allow-set-as-windows-menu-for-nsapp", "deny-set-as-windows-menu-for-nsapp" },
        { "log", "log", "allow-log", "deny-log" },
    };
    for (auto const& test : cases) {
        auto const* manifest = permission_catalogue().find_manifest(test.manifest);
        ASSERT_NE(manifest, nullptr);
        auto const* allow = manifest->find_permission(test.allow);
        auto const* deny = manifest->find_permission(test.deny);
        ASSERT_NE(allow, nullptr) << test.allow;
        ASSERT_NE(deny, nullptr) << test.deny;
        // Each allow record lists exactly its own command and denies nothing, and the matching
        // deny record is its mirror image.
        EXPECT_EQ(std::vector(allow->allowed_commands.begin(), allow->allowed_commands.end()), std::vector { test.command });
        EXPECT_TRUE(allow->denied_commands.empty());
        EXPECT_EQ(std::vector(deny->denied_commands.begin(), deny->denied_commands.end()), std::vector { test.command });
        EXPECT_TRUE(deny->allowed_commands.empty());
        // Generated records carry no description, no scopes, no platform list and no version.
        for (auto const* record : { allow, deny }) {
            EXPECT_FALSE(record->description.has_value());
            EXPECT_FALSE(record->allow_scope.has_value());
            EXPECT_FALSE(record->deny_scope.has_value());
            EXPECT_FALSE(record->platforms.has_value());
            EXPECT_FALSE(record->version.has_value());
        }
    }
}

TEST(PermissionCatalogue, LookupsAreExactAndCaseSensitive)
{
    auto const& catalogue = permission_catalogue();
    // Manifests.
    EXPECT_EQ(catalogue.find_manifest("Core:window"), nullptr);
    // A bare plugin name, a trailing colon or a trailing space each fails to match the key.
    EXPECT_EQ(catalogue.find_manifest("window"), nullptr);
    EXPECT_EQ(catalogue.find_manifest("core:window:"), nullptr);
    EXPECT_EQ(catalogue.find_manifest("core:tray "), nullptr);
    // "core" gathers sets but has no permissions of its own.
    auto const* core = catalogue.find_manifest("core");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->find_permission("allow-inner-size"), nullptr);
    EXPECT_EQ(core->find_permission("allow-version"), nullptr);
    // Permissions and sets.
    auto const* window = catalogue.find_manifest("core:window");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->find_permission("allow-inner-size"), nullptr);
    EXPECT_EQ(window->find_permission("allow-inner_size"), nullptr);
    EXPECT_EQ(window->find_permission("Allow-inner-size"), nullptr);
    EXPECT_EQ(window->find_permission("inner-size"), nullptr);
    // Permissions and sets are looked up separately: "default" is found only as a set, and a
    // record identifier is never found as a set.
    EXPECT_EQ(window->find_permission("default"), nullptr);
    EXPECT_NE(window->find_set("default"), nullptr);
    EXPECT_EQ(window->find_set("Default"), nullptr);
    EXPECT_EQ(window->find_set("allow-inner-size"), nullptr);
}

TEST(ReferenceExpansion, ExpandsSetsInStoredOrderAndQualifiedMembersAgain)
{
    // A single record expands to itself. This includes deny records, which no default set
    // contains.
    EXPECT_EQ(expand("core:window:allow-inner-size"), std::vector<std::string> { "core:window:allow-inner-size" });
    EXPECT_EQ(expand("core:window:deny-start-dragging"), std::vector<std::string> { "core:window:deny-start-dragging" });
    EXPECT_EQ(expand("core:event:default"), (std::vector<std::string> { "core:event:allow-listen", "core:event:allow-unlisten", "core:event:allow-emit", "core:event:allow-emit-to" }));

    // "core:default" walks the nine plugin sets in the order the core set stores them.
    auto all = expand("core:default");
    ASSERT_EQ(all.size(), 92u);
    EXPECT_EQ(all.front(), "core:path:allow-resolve-directory");
    EXPECT_EQ(all[8], "core:event:allow-listen");
    EXPECT_EQ(all.back(), "core:tray:allow-set-show-menu-on-left-click");
    // Default sets hold only allow records, so no expanded name contains ":deny-".
    for (auto const& name : all)
        EXPECT_EQ(name.find(":deny-"), std::string::npos) << name;
}

TEST(ReferenceExpansion, ReferencesThatNameNothingFail)
{
    // Each of these fails at lookup for one of several reasons. The causes are: wrong case, "core"
    // holding no records, a plugin name missing its "core:" prefix, an unknown manifest, a missing
    // manifest part, an empty set name, or an empty reference.
    std::string_view const references[] = {
        "core:window:allow-nothing",
        "core:window:Default",
        "core:allow-inner-size",
        "window:allow-inner-size",
        "nothing:default",
        "default",
        "core:window:",
        ":default",
        "",
    };
    for (auto reference : references) {
        // Counting callbacks shows that a failed reference reports no record before it fails.
        int calls = 0;
        auto expanded = expand_permission_reference(permission_catalogue(), reference, [&](auto, auto const&) { ++calls; });
        ASSERT_FALSE(expanded.has_value()) << reference;
        EXPECT_EQ(expanded.error().reason, ExpansionFailure::Reason::NotFound) << reference;
        EXPECT_EQ(expanded.error().reference, reference);
        EXPECT_EQ(calls, 0) << reference;
    }
}

TEST(ReferenceExpansion, ASetThatNamesItselfStopsInsteadOfRecursing)
{
    // Manifest "a" has a default set whose only member is a bare "default", which resolves inside
    // "a" back to that same set. Manifest "b" reaches the same loop through a qualified reference.
    // Both must end in NestedTooDeeply rather than recursing without bound.
    static constexpr std::array<std::string_view, 1> loop_members { "default" };
    static constexpr std::array<std::string_view, 1> pointing_members { "a:default" };
    static constexpr std::array<ManifestEntry, 2> manifests {
        ManifestEntry { "a", { .default_set = PermissionGroup { "default", "", loop_members } } },
        ManifestEntry { "b", { .default_set = PermissionGroup { "default", "", pointing_members } } },
    };
    PermissionCatalogue const catalogue { manifests };
    for (auto reference : { "a:default", "b:default" }) {
        auto expanded = expand_permission_reference(catalogue, reference, [](auto, auto const&) {});
        ASSERT_FALSE(expanded.has_value());
        EXPECT_EQ(expanded.error().reason, ExpansionFailure::Reason::NestedTooDeeply);
    }
}

TEST(ReferenceExpansion, ManifestKeysTurnIntoPluginNames)
{
    // The "core:" prefix is stripped to give the plugin name. Keys without that prefix, "core"
    // itself included, come back unchanged.
    EXPECT_EQ(plugin_of_manifest("core:window"), "window");
    EXPECT_EQ(plugin_of_manifest("core:resources"), "resources");
    EXPECT_EQ(plugin_of_manifest("log"), "log");
    EXPECT_EQ(plugin_of_manifest("core"), "core");
}
