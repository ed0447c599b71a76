/*
 * Tests for AccessAuthority, which is built from permission tables (a catalogue plus allowed and
 * denied command tables of resolved grants) and answers, for a command text, window label, web
 * view label and call origin, either the split command name with the grants that fit or an error
 * message. The tests cover the application's own tables, label pattern matching, remote URL
 * pattern contexts, the precedence of denials, the application ACL flag, creation failures on bad
 * patterns and concurrent use. The helpers in the anonymous namespace build authorities, origins,
 * grants and tables so each test states only its own cases.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "acl/AccessAuthority.h"
#include "web/Url.h"

using namespace kesto;
using namespace kesto::acl;

namespace {

// Creation failure is recorded as a non-fatal failure and the helper returns null, so each
// caller's ASSERT_TRUE(authority) stops the test; the streamed error() is only evaluated when the
// assertion fails, that is when there is no value.
std::unique_ptr<AccessAuthority> create_authority(PermissionTables tables)
{
    auto authority = AccessAuthority::create(std::move(tables));
    EXPECT_TRUE(authority.has_value()) << authority.error().message;
    return authority ? std::move(*authority) : nullptr;
}

// Uses the tables built from the application's own permission data, the set whose grants the first
// and concurrency tests rely on.
std::unique_ptr<AccessAuthority> application_authority()
{
    auto tables = build_permission_tables();
    EXPECT_TRUE(tables.has_value());
    return create_authority(std::move(*tables));
}

// An unparsable page fails the test but still yields an origin, built from a default Url, so the
// calling loop can carry on.
CallOrigin remote(std::string_view page)
{
    auto url = web::parse_url(page);
    EXPECT_TRUE(url.has_value()) << page;
    return CallOrigin::remote(url.value_or(web::Url {}));
}

// An empty pattern list grants nothing for that label kind: grant({}, { "panel-*" }) fits only
// through the web view label.
ResolvedGrant grant(std::vector<std::string> windows, std::vector<std::string> webviews)
{
    return { .scope_id = std::nullopt, .window_patterns = std::move(windows), .webview_patterns = std::move(webviews), .context = ExecutionContext::local() };
}

// app_acl keeps its default here; the manifest test sets it after building the tables.
PermissionTables tables_with(ResolvedCommandTable allowed, ResolvedCommandTable denied = {})
{
    return { .catalogue = &permission_catalogue(), .allowed = std::move(allowed), .denied = std::move(denied) };
}

}

TEST(AccessAuthority, AuthorizesCallsOfTheMainWindowAndRefusesTheRest)
{
    auto authority = application_authority();
    ASSERT_TRUE(authority);
    auto const local = CallOrigin::local();
    auto const foreign = remote("https://evil.example/");

    // origin is a reference to local or foreign, which outlive the loop; grants is the count
    // expected, and zero for an accepted call means it goes on without any grant.
    struct Case {
        std::string_view command;
        std::string_view window;
        std::string_view webview;
        CallOrigin const& origin;
        // Empty when the call goes on to its command.
        std::string_view refusal;
        std::size_t grants;
    };
    Case const cases[] = {
        { "plugin:window|inner_size", "main", "main", local, "", 1 },
        { "plugin:app|register_listener", "main", "main", local, "", 1 },
        // Granted although no tray plugin exists: routing answers that later.
        { "plugin:tray|set_icon", "main", "main", local, "", 1 },
        // Catalogued but not in a default set, or not catalogued as a key at all.
        { "plugin:window|set_title", "main", "main", local, "Command plugin:window|set_title not allowed by ACL", 0 },
        { "plugin:app|default_window_icon", "main", "main", local, "Command plugin:app|default_window_icon not allowed by ACL", 0 },
        { "plugin:webview|create_webview_window", "main", "main", local, "Command plugin:webview|create_webview_window not allowed by ACL", 0 },
        { "plugin:log|log", "main", "main", local, "Command plugin:log|log not allowed by ACL", 0 },
        { "plugin:window", "main", "main", local, "Command plugin:window not allowed by ACL", 0 },
        { "plugin:window|inner_size|x", "main", "main", local, "Command plugin:window|inner_size|x not allowed by ACL", 0 },
        { "plugin:nothing|at_all", "main", "main", local, "Command plugin:nothing|at_all not allowed by ACL", 0 },
        // Application commands are checked only for remote pages.
        { "greet", "main", "main", local, "", 0 },
        { "greet", "settings", "settings", local, "", 0 },
        { "greet", "main", "main", foreign, "Command greet not allowed by ACL", 0 },
        // Every grant is for local pages.
        { "plugin:window|inner_size", "main", "main", foreign, "Command plugin:window|inner_size not allowed by ACL", 0 },
        // Only the window "main" is granted, but every web view inside it is.
        { "plugin:window|inner_size", "main", "panel", local, "", 1 },
        { "plugin:window|inner_size", "settings", "settings", local, "Command plugin:window|inner_size not allowed by ACL", 0 },
        { "plugin:window|inner_size", "settings", "main", local, "Command plugin:window|inner_size not allowed by ACL", 0 },
        { "plugin:window|inner_size", "Main", "Main", local, "Command plugin:window|inner_size not allowed by ACL", 0 },
        { "plugin:window|inner_size", "main ", "main", local, "Command plugin:window|inner_size not allowed by ACL", 0 },
        // The channel data fetch is never checked, and only the exact text is exempt.
        { "plugin:__KESTO_CHANNEL__|fetch", "main", "main", foreign, "", 0 },
        { "plugin:__KESTO_CHANNEL__|fetch", "settings", "settings", local, "", 0 },
        { "plugin:__KESTO_CHANNEL__|fetch|x", "main", "main", local, "Command plugin:__KESTO_CHANNEL__|fetch|x not allowed by ACL", 0 },
    };
    // A refusal message always quotes the command text as given, malformed texts included, in the
    // form "Command <text> not allowed by ACL".
    for (auto const& test : cases) {
        auto authorization = authority->authorize(test.command, test.window, test.webview, test.origin);
        SCOPED_TRACE(std::string(test.command) + " from " + std::string(test.window) + "/" + std::string(test.webview));
        if (!test.refusal.empty()) {
            ASSERT_FALSE(authorization.has_value());
            EXPECT_EQ(authorization.error().message, test.refusal);
            continue;
        }
        ASSERT_TRUE(authorization.has_value()) << authorization.error().message;
        // The accepted name must equal what split_command_name makes of the same text, so
        // authorize and the helper split commands alike.
        EXPECT_EQ(authorization->name, split_command_name(test.command));
        EXPECT_EQ(authorization->grants.size(), test.grants);
    }
}

// Grants come back as pointers into the table, so the comparison dereferences them; the catalogue
// check compares addresses, so the authority refers to the shared catalogue rather than holding a
// copy.
TEST(AccessAuthority, GrantsTravelWithTheCallAsTheTableHoldsThem)
{
    auto authority = application_authority();
    ASSERT_TRUE(authority);
    auto authorization = authority->authorize("plugin:tray|set_title", "main", "main", CallOrigin::local());
    ASSERT_TRUE(authorization.has_value());
    EXPECT_EQ(authorization->name, (CommandName { CommandName::Kind::Plugin, "tray", "set_title" }));
    ASSERT_EQ(authorization->grants.size(), 1u);
    EXPECT_EQ(*authorization->grants.front(), grant({ "main" }, {}));
    EXPECT_FALSE(authority->has_app_acl());
    EXPECT_EQ(&authority->catalogue(), &permission_catalogue());
}

TEST(AccessAuthority, WebViewPatternsAndWindowPatternsEachGrant)
{
    // Grant 0 has only a web view pattern, grant 1 only a window pattern, grant 2 both; a grant
    // fits when either label matches one of its patterns, e.g. main/tool-view fits 1 by window and
    // 2 by web view.
    std::vector<ResolvedGrant> const table_grants { grant({}, { "panel-*" }), grant({ "main" }, {}), grant({ "tool?" }, { "tool-view" }) };
    auto authority = create_authority(tables_with({ { "plugin:window|title", table_grants } }));
    ASSERT_TRUE(authority);
    struct Case {
        std::string_view window;
        std::string_view webview;
        // Indexes into table_grants of the grants that fit, in table order.
        std::vector<std::size_t> grants;
    };
    // "tool?" takes exactly one more character, so tool1 fits and toolbox does not; "panel-*"
    // needs the hyphen, so plain "panel" fits nothing.
    Case const cases[] = {
        { "settings", "panel-1", { 0 } },
        { "main", "panel-1", { 0, 1 } },
        { "main", "main", { 1 } },
        { "tool1", "other", { 2 } },
        { "settings", "tool-view", { 2 } },
        { "main", "tool-view", { 1, 2 } },
        { "settings", "settings", {} },
        { "toolbox", "panel", {} },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(std::string(test.window) + "/" + std::string(test.webview));
        // When no grant fits, resolve_access returns no value rather than an empty list, which is
        // why the empty cases check has_value.
        auto grants = authority->resolve_access("plugin:window|title", test.window, test.webview, CallOrigin::local());
        if (test.grants.empty()) {
            EXPECT_FALSE(grants.has_value());
            continue;
        }
        ASSERT_TRUE(grants.has_value());
        ASSERT_EQ(grants->size(), test.grants.size());
        for (std::size_t i = 0; i < test.grants.size(); ++i)
            EXPECT_EQ(*(*grants)[i], table_grants[test.grants[i]]);
    }
}

// Grant 0 is local and grant 1 is remote with the same window pattern; a local call fits only
// grant 0 and a remote call only grant 1.
TEST(AccessAuthority, RemoteGrantsFitOnlyRemotePagesTheirPatternMatches)
{
    auto remote_grant = grant({ "main" }, {});
    remote_grant.context = ExecutionContext::remote("https://*.partner.example/tours/*");
    std::vector<ResolvedGrant> const table_grants { grant({ "main" }, {}), remote_grant };
    auto authority = create_authority(tables_with({ { "plugin:window|title", table_grants } }));
    ASSERT_TRUE(authority);
    struct Case {
        std::optional<std::string_view> page;
        // Index into table_grants of the grant that fits.
        std::optional<std::size_t> grant;
    };
    // The pattern needs the https protocol, a host ending in .partner.example and a path below
    // /tours/; query and fragment do not stop a match, while a matching URL placed inside the
    // query of another host does not count.
    Case const cases[] = {
        { std::nullopt, 0 },
        { "https://maps.partner.example/tours/12", 1 },
        { "https://maps.partner.example/tours/12?day=2#map", 1 },
        { "https://maps.partner.example/tours", std::nullopt },
        { "http://maps.partner.example/tours/12", std::nullopt },
        { "https://partner.example.evil.example/tours/12", std::nullopt },
        { "https://evil.example/tours/12?https://maps.partner.example/tours/12", std::nullopt },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(std::string(test.page.value_or("a local page")));
        auto origin = test.page ? remote(*test.page) : CallOrigin::local();
        auto grants = authority->resolve_access("plugin:window|title", "main", "main", origin);
        if (!test.grant) {
            EXPECT_FALSE(grants.has_value());
            continue;
        }
        ASSERT_TRUE(grants.has_value());
        ASSERT_EQ(grants->size(), 1u);
        EXPECT_EQ(*grants->front(), table_grants[*test.grant]);
    }
    // The label patterns still apply to remote pages.
    EXPECT_FALSE(authority->resolve_access("plugin:window|title", "settings", "settings", remote("https://maps.partner.example/tours/12")).has_value());
}

// The denied grant names only the window "nobody", yet a call from main is refused, so a denied
// entry refuses its command whatever labels its grants name, while theme, which has no denial,
// still resolves.
TEST(AccessAuthority, ADenialWinsOverEveryGrant)
{
    auto authority = create_authority(tables_with(
        {
            { "plugin:window|title", { grant({ "*" }, { "*" }) } },
            { "plugin:window|theme", { grant({ "*" }, { "*" }) } },
        },
        { { "plugin:window|title", { grant({ "nobody" }, {}) } } }));
    ASSERT_TRUE(authority);
    EXPECT_FALSE(authority->resolve_access("plugin:window|title", "main", "main", CallOrigin::local()).has_value());
    auto refused = authority->authorize("plugin:window|title", "main", "main", CallOrigin::local());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Command plugin:window|title not allowed by ACL");
    EXPECT_TRUE(authority->resolve_access("plugin:window|theme", "main", "main", CallOrigin::local()).has_value());
}

// With app_acl set, local application commands are checked like plugin commands: greet has a grant
// and passes, wave has none and is refused.
TEST(AccessAuthority, AnApplicationManifestMakesLocalApplicationCommandsChecked)
{
    auto tables = tables_with({ { "greet", { grant({ "main" }, {}) } } });
    tables.app_acl = true;
    auto authority = create_authority(std::move(tables));
    ASSERT_TRUE(authority);
    EXPECT_TRUE(authority->has_app_acl());
    EXPECT_TRUE(authority->authorize("greet", "main", "main", CallOrigin::local()).has_value());
    auto refused = authority->authorize("wave", "main", "main", CallOrigin::local());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Command wave not allowed by ACL");
}

// Denied tables are compiled at creation too, and any pattern that fails stops it with "invalid
// label pattern `<pattern>`: <reason>".
TEST(AccessAuthority, APatternThatDoesNotCompileStopsCreation)
{
    struct Case {
        ResolvedCommandTable allowed;
        ResolvedCommandTable denied;
        std::string_view message;
    };
    Case const cases[] = {
        { { { "plugin:window|title", { grant({ "[main" }, {}) } } }, {}, "invalid label pattern `[main`: unclosed character class" },
        { { { "plugin:window|title", { grant({ "main" }, { "panel-[9-0]" }) } } }, {}, "invalid label pattern `panel-[9-0]`: range out of order" },
        { {}, { { "plugin:window|title", { grant({ "main[" }, {}) } } }, "invalid label pattern `main[`: unclosed character class" },
    };
    for (auto const& test : cases) {
        auto authority = AccessAuthority::create(tables_with(test.allowed, test.denied));
        ASSERT_FALSE(authority.has_value()) << test.message;
        EXPECT_EQ(authority.error().message, test.message);
    }

    // A remote pattern must be a valid URL pattern that names its own protocol.
    for (std::string_view pattern : { "https://example.com/(", "/tours/*", "" }) {
        auto remote_grant = grant({ "main" }, {});
        remote_grant.context = ExecutionContext::remote(std::string(pattern));
        auto authority = AccessAuthority::create(tables_with({ { "plugin:window|title", { remote_grant } } }));
        ASSERT_FALSE(authority.has_value()) << pattern;
        EXPECT_TRUE(authority.error().message.starts_with("invalid remote URL pattern `" + std::string(pattern) + "`: ")) << authority.error().message;
    }
}

// Four threads each make 500 allowed and 500 refused calls, so exactly 4 × 500 must be counted;
// the counter is atomic because every thread increments it, and all threads are joined before it
// is read.
TEST(AccessAuthority, ConcurrentCallsShareOneAuthority)
{
    auto authority = application_authority();
    ASSERT_TRUE(authority);
    std::atomic<int> allowed { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (authority->authorize("plugin:window|inner_size", "main", "main", CallOrigin::local()))
                    ++allowed;
                if (authority->authorize("plugin:window|set_title", "main", "main", CallOrigin::local()))
                    ++allowed;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(allowed.load(), 4 * 500);
}
