#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "config/permissions/PermissionCatalogue.h"

namespace kesto::acl {

// Expansion of a permission reference into the permission records it stands for. It is
// a constant expression, so the compiled-in capability is expanded and checked while the
// program is compiled, by the same code that builds the tables at start-up.

struct ExpansionFailure {
    enum class Reason : uint8_t {
        NotFound,
        NestedTooDeeply,
    };
    Reason reason;
    // The reference or set member as it is written.
    std::string_view reference;
};

struct PermissionReference {
    std::string_view manifest_key;
    std::string_view identifier;
};

// "<manifest key>:<identifier>". Manifest keys hold colons themselves ("core:window"),
// identifiers never do, so the text is split at its last colon.
constexpr std::optional<PermissionReference> split_permission_reference(std::string_view reference)
{
    auto colon = reference.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == reference.size())
        return std::nullopt;
    return PermissionReference { reference.substr(0, colon), reference.substr(colon + 1) };
}

// Sets may name sets; this bounds the nesting so that a set that names itself fails
// instead of recursing without end.
inline constexpr unsigned MAX_SET_NESTING = 8;

namespace detail {

template<typename OnPermission>
constexpr std::expected<void, ExpansionFailure> expand_qualified(PermissionCatalogue const&, std::string_view reference, OnPermission&, unsigned depth);

template<typename OnPermission>
constexpr std::expected<void, ExpansionFailure> expand_in_manifest(PermissionCatalogue const& catalogue, ManifestEntry const& entry, std::string_view identifier, std::string_view spelled, OnPermission& on_permission, unsigned depth)
{
    if (depth > MAX_SET_NESTING)
        return std::unexpected(ExpansionFailure { ExpansionFailure::Reason::NestedTooDeeply, spelled });
    if (auto const* record = entry.manifest.find_permission(identifier)) {
        on_permission(entry.key, *record);
        return {};
    }
    auto const* set = entry.manifest.find_set(identifier);
    if (!set)
        return std::unexpected(ExpansionFailure { ExpansionFailure::Reason::NotFound, spelled });
    for (auto member : set->permissions) {
        auto expanded = member.contains(':')
            ? expand_qualified(catalogue, member, on_permission, depth + 1)
            : expand_in_manifest(catalogue, entry, member, member, on_permission, depth + 1);
        if (!expanded)
            return expanded;
    }
    return {};
}

template<typename OnPermission>
constexpr std::expected<void, ExpansionFailure> expand_qualified(PermissionCatalogue const& catalogue, std::string_view reference, OnPermission& on_permission, unsigned depth)
{
    auto parts = split_permission_reference(reference);
    ManifestEntry const* entry = parts ? catalogue.find_entry(parts->manifest_key) : nullptr;
    if (!entry)
        return std::unexpected(ExpansionFailure { ExpansionFailure::Reason::NotFound, reference });
    return expand_in_manifest(catalogue, *entry, parts->identifier, reference, on_permission, depth);
}

}

// Calls on_permission(manifest key, record) for every permission that the reference
// names, in the stored order of the sets it passes through. The manifest key handed on
// refers to the catalogue's own storage.
template<typename OnPermission>
constexpr std::expected<void, ExpansionFailure> expand_permission_reference(PermissionCatalogue const& catalogue, std::string_view reference, OnPermission&& on_permission)
{
    return detail::expand_qualified(catalogue, reference, on_permission, 0);
}

inline constexpr std::string_view CORE_MANIFEST_PREFIX = "core:";

// The plugin whose commands a manifest covers: "core:window" covers the plugin "window";
// a manifest outside "core:" is named after its plugin ("log").
constexpr std::string_view plugin_of_manifest(std::string_view manifest_key)
{
    if (manifest_key.starts_with(CORE_MANIFEST_PREFIX))
        return manifest_key.substr(CORE_MANIFEST_PREFIX.size());
    return manifest_key;
}

}
