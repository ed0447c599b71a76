#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acl/CallOrigin.h"
#include "acl/CommandName.h"
#include "acl/LabelGlob.h"
#include "acl/RemoteUrlMatcher.h"
#include "base/Result.h"
#include "config/permissions/PermissionTables.h"

namespace kesto::acl {

// The channel data fetch; the authority never refuses it.
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__KESTO_CHANNEL__|fetch";

// Grants of the authority's own tables, valid while the authority lives.
using GrantList = std::vector<ResolvedGrant const*>;

// The outcome of a call that may go on to its command.
struct Authorization {
    // Refers to the command text that was authorized.
    CommandName name;
    // The grants that matched; empty for a call that is not checked.
    GrantList grants;
};

// Decides, for every bridge call, whether the calling window, web view and page may use
// the command. Shared by all windows; its tables never change after start-up.
class AccessAuthority {
public:
    // Compiles every label pattern and URL pattern of the tables; the first that does not
    // compile fails the creation.
    static Result<std::unique_ptr<AccessAuthority>> create(PermissionTables tables);

    // No access (nullopt) when the command is denied, has no entry in the allowed table,
    // or none of its grants fits the window label, web view label and origin; otherwise
    // the grants that fit, in table order.
    std::optional<GrantList> resolve_access(std::string_view command_key, std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const;

    // Whether the application has a permission manifest for commands of its own.
    bool has_app_acl() const;

    // The check made on every call, after the invoke key was accepted: resolves access,
    // splits the command text, and refuses with "Command <text> not allowed by ACL"
    // unless the call may go on. Application commands from local pages are not checked
    // while the application has no manifest of its own; the channel data fetch is never
    // checked. Routing (and its "not found" answers) is up to the caller.
    Result<Authorization> authorize(std::string_view command, std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const;

    PermissionCatalogue const& catalogue() const { return *m_tables.catalogue; }

private:
    struct CompiledGrant {
        ResolvedGrant const* grant;
        std::vector<LabelGlob> windows;
        std::vector<LabelGlob> webviews;
        // Set for a remote grant.
        std::optional<RemoteUrlMatcher> remote_url;

        bool fits(std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const;
    };
    using CompiledTable = std::map<std::string, std::vector<CompiledGrant>, std::less<>>;

    explicit AccessAuthority(PermissionTables tables);
    static Result<CompiledTable> compile(ResolvedCommandTable const&);

    std::optional<GrantList> resolve_access_locked(std::string_view command_key, std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const;

    // Only the compiled tables are read per call; they point into these.
    PermissionTables const m_tables;
    CompiledTable m_allowed;
    CompiledTable m_denied;

    // Held only for a lookup; no command code runs under it.
    mutable std::mutex m_lock;
};

}
