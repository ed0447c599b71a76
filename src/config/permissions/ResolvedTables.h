#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "config/permissions/Capability.h"
#include "config/permissions/PermissionCatalogue.h"

namespace kesto::acl {

// The kind of page a grant applies to; a remote grant carries the URL pattern
// (URL Pattern syntax) that the page URL must match.
struct ExecutionContext {
    ContextKind kind { ContextKind::Local };
    std::string url_pattern;

    static ExecutionContext local() { return {}; }
    static ExecutionContext remote(std::string pattern) { return { ContextKind::Remote, std::move(pattern) }; }

    bool operator==(ExecutionContext const&) const = default;
};

// One grant of one command.
struct ResolvedGrant {
    // Key into the per-command scope table.
    std::optional<uint64_t> scope_id;
    // Label glob patterns, as written; the access authority compiles them.
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    ExecutionContext context;

    bool operator==(ResolvedGrant const&) const = default;
};

// Command key ("plugin:<plugin>|<command>") → grants, ordered by key.
using ResolvedCommandTable = std::map<std::string, std::vector<ResolvedGrant>, std::less<>>;

struct ResolvedCommandTables {
    ResolvedCommandTable allowed;
    ResolvedCommandTable denied;
};

// "plugin:<plugin>|<command>", the key under which a page addresses a plugin command.
std::string command_key(std::string_view plugin, std::string_view command);

// Expands every permission reference of the capabilities and files one grant per
// capability (per remote URL pattern) under each command key the permissions allow or
// deny. Fails with the first reference that names nothing.
Result<ResolvedCommandTables> resolve_capabilities(PermissionCatalogue const&, std::span<CapabilityRecord const>);

}
