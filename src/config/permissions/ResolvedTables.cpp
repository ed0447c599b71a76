/*
 * Turns capabilities into command-keyed grant tables: each capability first becomes its grants,
 * then each permission reference it holds is expanded through the catalogue, and every command the
 * reached records allow or deny gets the capability's grants appended under its key. Allowed and
 * denied commands go to separate tables, each with its own per-capability record of keys already
 * filed. The first reference that cannot be expanded ends the whole resolution with its message,
 * and nothing built so far is returned.
 */
#include "config/permissions/ResolvedTables.h"

#include <set>

#include "config/permissions/ReferenceExpansion.h"

namespace kesto::acl {

// Plugin "window" with command "close" gives "plugin:window|close".
std::string command_key(std::string_view plugin, std::string_view command)
{
    std::string key = "plugin:";
    key.append(plugin);
    key.push_back('|');
    key.append(command);
    return key;
}

namespace {

// A local capability gives one grant; a remote one gives one grant per URL pattern, so a remote
// capability without patterns gives none and is skipped by the caller.
std::vector<ResolvedGrant> grants_of(CapabilityRecord const& capability)
{
    ResolvedGrant grant {
        .scope_id = std::nullopt,
        .window_patterns = { capability.window_patterns.begin(), capability.window_patterns.end() },
        .webview_patterns = { capability.webview_patterns.begin(), capability.webview_patterns.end() },
        .context = ExecutionContext::local(),
    };
    if (capability.context == ContextKind::Local)
        return { std::move(grant) };
    std::vector<ResolvedGrant> grants;
    // The same grant is copied for each pattern, with only its context replaced.
    for (auto url : capability.remote_urls) {
        grant.context = ExecutionContext::remote(std::string(url));
        grants.push_back(grant);
    }
    return grants;
}

// Reasons other than nesting fall through to the not-found message.
std::string describe(ExpansionFailure const& failure)
{
    switch (failure.reason) {
    case ExpansionFailure::Reason::NestedTooDeeply:
        return "permission set " + std::string(failure.reference) + " nests too deeply";
    case ExpansionFailure::Reason::NotFound:
        break;
    }
    return "permission " + std::string(failure.reference) + " not found";
}

}

Result<ResolvedCommandTables> resolve_capabilities(PermissionCatalogue const& catalogue, std::span<CapabilityRecord const> capabilities)
{
    ResolvedCommandTables tables;
    for (auto const& capability : capabilities) {
        auto const grants = grants_of(capability);
        if (grants.empty())
            continue;
        // Two references of one capability may reach the same command; it still gets
        // that capability's grants once.
        std::set<std::string, std::less<>> allowed_here;
        std::set<std::string, std::less<>> denied_here;
        // Keys are built from the plugin the manifest covers, so "core:window" files its commands
        // under "window"; the seen set keeps a second reference to the same command from appending
        // the capability's grants twice.
        auto file = [&](std::string_view manifest_key, std::span<std::string_view const> commands, ResolvedCommandTable& table, std::set<std::string, std::less<>>& seen) {
            for (auto command : commands) {
                auto key = command_key(plugin_of_manifest(manifest_key), command);
                if (!seen.insert(key).second)
                    continue;
                auto& entry = table[key];
                entry.insert(entry.end(), grants.begin(), grants.end());
            }
        };
        for (auto reference : capability.permissions) {
            auto expanded = expand_permission_reference(catalogue, reference, [&](std::string_view manifest_key, PermissionRecord const& record) {
                file(manifest_key, record.allowed_commands, tables.allowed, allowed_here);
                file(manifest_key, record.denied_commands, tables.denied, denied_here);
            });
            // One bad reference discards the tables, including the grants of earlier capabilities.
            if (!expanded)
                return failure(describe(expanded.error()));
        }
    }
    return tables;
}

}
