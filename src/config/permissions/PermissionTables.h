#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/Result.h"
#include "config/permissions/Capability.h"
#include "config/permissions/PermissionCatalogue.h"
#include "config/permissions/ResolvedTables.h"

namespace kesto::acl {

struct ScopeValues {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

// Everything the access authority is built from: the catalogue and the tables that the
// application's capabilities resolve to.
struct PermissionTables {
    PermissionCatalogue const* catalogue { nullptr };
    ResolvedCommandTable allowed;
    ResolvedCommandTable denied;
    // Scope values by the scope id of a grant.
    std::map<uint64_t, ScopeValues> command_scopes;
    // Scope values that apply to a whole plugin, by plugin name.
    std::map<std::string, ScopeValues, std::less<>> global_scopes;
    // Whether the application has a permission manifest for commands of its own; when
    // it has none, its commands from local pages are not checked.
    bool app_acl { false };
};

// Builds the tables of the compiled-in catalogue and capabilities; run once at start-up.
// Its content is checked while the program is compiled, so a failure here means the
// data was changed without the check being kept.
Result<PermissionTables> build_permission_tables(std::span<CapabilityRecord const> capabilities = application_capabilities());

}
