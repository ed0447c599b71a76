#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kesto::acl {

// The compiled-in permission catalogue: plain read-only data with static storage, so
// every lookup here also works in constant expressions and the catalogue can be checked
// while the program is compiled.

enum class TargetPlatform : uint8_t {
    Windows,
    Linux,
    MacOS,
    Android,
    IOS,
};

// One named permission. In this catalogue each record allows or denies exactly one command.
struct PermissionRecord {
    std::string_view identifier;
    std::span<std::string_view const> allowed_commands;
    std::span<std::string_view const> denied_commands;
    std::optional<std::string_view> description;
    // Scope values are kept as JSON texts so that the record stays literal data.
    std::optional<std::span<std::string_view const>> allow_scope;
    std::optional<std::span<std::string_view const>> deny_scope;
    // Absent: the permission applies on every platform.
    std::optional<std::span<TargetPlatform const>> platforms;
    std::optional<uint32_t> version;
};

// A named set of permissions. Members are bare identifiers of the same manifest, or
// references "<manifest key>:<identifier>" to permissions and sets of other manifests.
struct PermissionGroup {
    std::string_view identifier;
    std::string_view description;
    std::span<std::string_view const> permissions;
};

inline constexpr std::string_view DEFAULT_SET_IDENTIFIER = "default";

namespace detail {

template<typename Entry>
constexpr Entry const* find_by_identifier(std::span<Entry const> entries, std::string_view identifier)
{
    auto it = std::ranges::lower_bound(entries, identifier, {}, &Entry::identifier);
    if (it == entries.end() || it->identifier != identifier)
        return nullptr;
    return &*it;
}

}

struct PermissionManifest {
    std::optional<PermissionGroup> default_set;
    // Ordered by identifier, byte order.
    std::span<PermissionRecord const> permissions;
    // Ordered by identifier, byte order; the default set is not among them.
    std::span<PermissionGroup const> permission_sets;
    std::optional<std::string_view> global_scope_schema;

    constexpr PermissionRecord const* find_permission(std::string_view identifier) const
    {
        return detail::find_by_identifier(permissions, identifier);
    }

    // "default" names the default set; any other identifier is looked up among the sets.
    constexpr PermissionGroup const* find_set(std::string_view identifier) const
    {
        if (identifier == DEFAULT_SET_IDENTIFIER)
            return default_set ? &*default_set : nullptr;
        return detail::find_by_identifier(permission_sets, identifier);
    }
};

struct ManifestEntry {
    std::string_view key;
    PermissionManifest manifest;
};

struct PermissionCatalogue {
    // Ordered by key, byte order.
    std::span<ManifestEntry const> manifests;

    constexpr ManifestEntry const* find_entry(std::string_view key) const
    {
        auto it = std::ranges::lower_bound(manifests, key, {}, &ManifestEntry::key);
        if (it == manifests.end() || it->key != key)
            return nullptr;
        return &*it;
    }

    constexpr PermissionManifest const* find_manifest(std::string_view key) const
    {
        auto const* entry = find_entry(key);
        return entry ? &entry->manifest : nullptr;
    }
};

// The catalogue over the built-in commands, with static storage for the whole run.
PermissionCatalogue const& permission_catalogue();

}
