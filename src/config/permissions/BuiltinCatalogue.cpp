/*
 * Checks the built-in catalogue while compiling and hands it out at run time. Each check walks
 * every manifest and its permission records, and a failed static_assert stops the build. Run-time
 * lookups can therefore rely on ordered maps, well-formed command names and default sets that
 * reach only allow permissions.
 */
#include "config/permissions/BuiltinCatalogue.h"
#include "config/permissions/ReferenceExpansion.h"

namespace kesto::acl {

namespace {

using namespace builtin;

// Only lowercase ASCII letters and underscores pass. "emit_to" is accepted, while "emitTo" and an
// empty name are refused, since identifier_character rewrites nothing but the underscore.
constexpr bool is_command_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        if (!(c >= 'a' && c <= 'z') && c != '_')
            return false;
    }
    return true;
}

// The check is strict, so two equal neighbours fail as well as a reversed pair. A span of zero or
// one entry passes.
template<typename Entry, typename Projection>
constexpr bool strictly_ordered(std::span<Entry const> entries, Projection project)
{
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!(project(entries[i - 1]) < project(entries[i])))
            return false;
    }
    return true;
}

// Lookups binary-search, so every ordered map of the catalogue must really be ordered.
constexpr bool catalogue_is_ordered()
{
    if (!strictly_ordered(CATALOGUE.manifests, [](auto const& entry) { return entry.key; }))
        return false;
    for (auto const& entry : CATALOGUE.manifests) {
        if (!strictly_ordered(entry.manifest.permissions, [](auto const& record) { return record.identifier; }))
            return false;
    }
    return true;
}

// Only allowed commands are checked, because each generated deny record names the same command as
// its allow partner.
constexpr bool command_names_are_well_formed()
{
    for (auto const& entry : CATALOGUE.manifests) {
        for (auto const& record : entry.manifest.permissions) {
            for (auto command : record.allowed_commands) {
                if (!is_command_name(command))
                    return false;
            }
        }
    }
    return true;
}

// Every member of every default set names something that exists, and no default set
// lets a deny permission in.
constexpr bool default_sets_resolve_to_allow_permissions()
{
    // A manifest without a default set fails, so "core" and "log" must have one too.
    for (auto const& entry : CATALOGUE.manifests) {
        if (!entry.manifest.default_set)
            return false;
        bool only_allows = true;
        auto check = [&](std::string_view, PermissionRecord const& record) {
            if (!record.denied_commands.empty())
                only_allows = false;
        };
        auto expanded = detail::expand_in_manifest(CATALOGUE, entry, DEFAULT_SET_IDENTIFIER, entry.key, check, 0);
        if (!expanded || !only_allows)
            return false;
    }
    return true;
}

constexpr std::size_t count_permissions()
{
    std::size_t count = 0;
    for (auto const& entry : CATALOGUE.manifests)
        count += entry.manifest.permissions.size();
    return count;
}

constexpr std::size_t count_commands()
{
    std::size_t count = 0;
    for (auto const& entry : CATALOGUE.manifests) {
        for (auto const& record : entry.manifest.permissions)
            count += record.allowed_commands.size();
    }
    return count;
}

static_assert(catalogue_is_ordered());
static_assert(command_names_are_well_formed());
static_assert(default_sets_resolve_to_allow_permissions());
static_assert(CATALOGUE.manifests.size() == 11);
// 164 commands over the ten plugin manifests, each giving an allow and a deny record, make the 328
// permissions checked next.
static_assert(count_commands() == 164);
static_assert(count_permissions() == 328);

}

PermissionCatalogue const& permission_catalogue()
{
    return CATALOGUE;
}

}
