/*
 * Turns the permission tables into compiled per-command grant lists and answers each call's access
 * question from them. create gives the tables to the new authority before compiling, so each
 * compiled grant points at a grant in the authority's own copy. A lookup refuses any command key
 * found in the denied table, then keeps the allowed grants whose context and labels fit the
 * caller; authorize adds the command kind and the application-ACL flag to decide whether a grant
 * is required.
 */
#include "acl/AccessAuthority.h"

#include <algorithm>

namespace kesto::acl {

namespace {

// Stops at the first pattern that does not compile and returns its error; an empty pattern list
// gives an empty list, which matches no label.
Result<std::vector<LabelGlob>> compile_globs(std::vector<std::string> const& patterns)
{
    std::vector<LabelGlob> globs;
    globs.reserve(patterns.size());
    for (auto const& pattern : patterns) {
        auto glob = LabelGlob::compile(pattern);
        if (!glob)
            return std::unexpected(glob.error());
        globs.push_back(std::move(*glob));
    }
    return globs;
}

bool any_matches(std::vector<LabelGlob> const& globs, std::string_view label)
{
    return std::ranges::any_of(globs, [label](LabelGlob const& glob) { return glob.matches(label); });
}

}

AccessAuthority::AccessAuthority(PermissionTables tables)
    : m_tables(std::move(tables))
{
}

Result<std::unique_ptr<AccessAuthority>> AccessAuthority::create(PermissionTables tables)
{
    // The catalogue accessor dereferences this pointer without a check, so a missing one is
    // refused here.
    if (!tables.catalogue)
        return failure("the access authority needs a permission catalogue");
    // Built before compiling because compiled grants keep addresses of grants in m_tables;
    // pointers into the moved-from argument would dangle once create returns.
    std::unique_ptr<AccessAuthority> authority(new AccessAuthority(std::move(tables)));
    auto allowed = compile(authority->m_tables.allowed);
    if (!allowed)
        return std::unexpected(allowed.error());
    auto denied = compile(authority->m_tables.denied);
    if (!denied)
        return std::unexpected(denied.error());
    authority->m_allowed = std::move(*allowed);
    authority->m_denied = std::move(*denied);
    return authority;
}

Result<AccessAuthority::CompiledTable> AccessAuthority::compile(ResolvedCommandTable const& table)
{
    CompiledTable compiled;
    for (auto const& [key, grants] : table) {
        // The entry exists even for a key with no grants; in the denied table that presence alone
        // refuses the command.
        auto& entry = compiled[key];
        for (auto const& grant : grants) {
            auto windows = compile_globs(grant.window_patterns);
            if (!windows)
                return std::unexpected(windows.error());
            auto webviews = compile_globs(grant.webview_patterns);
            if (!webviews)
                return std::unexpected(webviews.error());
            std::optional<RemoteUrlMatcher> remote_url;
            if (grant.context.kind == ContextKind::Remote) {
                auto matcher = RemoteUrlMatcher::compile(grant.context.url_pattern);
                if (!matcher)
                    return std::unexpected(matcher.error());
                remote_url = std::move(*matcher);
            }
            entry.push_back({ &grant, std::move(*windows), std::move(*webviews), std::move(remote_url) });
        }
    }
    return compiled;
}

bool AccessAuthority::CompiledGrant::fits(std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const
{
    // A grant with a URL matcher serves only remote pages whose URL it matches; one without serves
    // only local pages.
    bool const context_fits = remote_url
        ? origin.kind == CallOrigin::Kind::Remote && remote_url->matches(origin.url)
        : origin.kind == CallOrigin::Kind::Local;
    if (!context_fits)
        return false;
    // Web view patterns are tried first; the window patterns widen the grant to every
    // web view of a matching window.
    return any_matches(webviews, webview_label) || any_matches(windows, window_label);
}

std::optional<GrantList> AccessAuthority::resolve_access_locked(std::string_view command_key, std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const
{
    // A denial refuses its command for every caller, whatever the grants say.
    if (m_denied.contains(command_key))
        return std::nullopt;
    auto entry = m_allowed.find(command_key);
    if (entry == m_allowed.end())
        return std::nullopt;
    GrantList grants;
    for (auto const& compiled : entry->second) {
        if (compiled.fits(window_label, webview_label, origin))
            grants.push_back(compiled.grant);
    }
    if (grants.empty())
        return std::nullopt;
    return grants;
}

std::optional<GrantList> AccessAuthority::resolve_access(std::string_view command_key, std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const
{
    std::lock_guard lock(m_lock);
    return resolve_access_locked(command_key, window_label, webview_label, origin);
}

bool AccessAuthority::has_app_acl() const
{
    std::lock_guard lock(m_lock);
    return m_tables.app_acl;
}

Result<Authorization> AccessAuthority::authorize(std::string_view command, std::string_view window_label, std::string_view webview_label, CallOrigin const& origin) const
{
    std::optional<GrantList> grants;
    // One lock hold covers both reads; resolve_access is not called because it would lock the same
    // non-recursive mutex again.
    bool app_acl = false;
    {
        std::lock_guard lock(m_lock);
        grants = resolve_access_locked(command, window_label, webview_label, origin);
        app_acl = m_tables.app_acl;
    }

    auto name = split_command_name(command);
    // For example, "greet" from a local page while the app has no ACL of its own skips the check
    // and passes with no grants; from a remote page it needs a fitting grant.
    bool const checked = command != CHANNEL_FETCH_COMMAND
        && !(name.kind == CommandName::Kind::Application && origin.is_local() && !app_acl);
    if (checked && !grants)
        return failure("Command " + std::string(command) + " not allowed by ACL");
    return Authorization { name, grants.value_or(GrantList {}) };
}

}
