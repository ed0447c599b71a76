/*
 * Pins the fixed application settings and package metadata, returned by app_settings and
 * package_info, field by field, so that any change to them fails here. It also checks
 * SemanticVersion: every valid text must parse into its parts and print back identically, and
 * every malformed text must be refused with a message naming that text. Each test fetches the
 * settings itself, and no test depends on another.
 */
#include <gtest/gtest.h>

#include "config/AppSettings.h"
#include "config/PackageInfo.h"

using namespace kesto;
using namespace kesto::config;

TEST(AppSettings, IdentityAndTheOneWindow)
{
    auto const settings = app_settings();
    EXPECT_EQ(settings.product_name, "Talvo Tour Management Platform");
    EXPECT_EQ(settings.version, "0.1.0");
    // No separate main binary name is set.
    EXPECT_FALSE(settings.main_binary_name.has_value());
    EXPECT_EQ(settings.identifier, "com.talvo.tourmanagement");

    // Exactly one window is configured, and the rest of this test indexes it as element 0.
    ASSERT_EQ(settings.app.windows.size(), 1u);
    auto const& window = settings.app.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_TRUE(window.create);
    // The window's URL is of the App kind and points at index.html.
    EXPECT_EQ(window.url, (WindowUrl { WindowUrl::Kind::App, "index.html" }));
    EXPECT_EQ(window.title, "Talvo Tour Management Platform");
    EXPECT_EQ(window.width, 800.0);
    EXPECT_EQ(window.height, 600.0);

    EXPECT_FALSE(settings.app.tray_icon.has_value());
    EXPECT_FALSE(settings.app.macos_private_api);
    EXPECT_FALSE(settings.app.global_script_api);
    EXPECT_FALSE(settings.app.toolkit_application_id);
    EXPECT_TRUE(settings.plugins.empty());
}

TEST(AppSettings, SecurityAddsNothing)
{
    auto const security = app_settings().app.security;
    EXPECT_FALSE(security.content_security_policy.has_value());
    EXPECT_FALSE(security.development_content_security_policy.has_value());
    EXPECT_FALSE(security.freeze_prototype);
    // Asset policy modification must compare equal to its false form.
    EXPECT_EQ(security.asset_policy_modification, AssetPolicyModification(false));
    EXPECT_FALSE(security.asset_protocol.enable);
    // The asset protocol scope must hold the list alternative of its variant, and that list must
    // be empty.
    auto const* scope = std::get_if<std::vector<std::string>>(&security.asset_protocol.scope);
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->empty());
    // The security pattern must be the brownfield alternative.
    EXPECT_TRUE(std::holds_alternative<BrownfieldPattern>(security.pattern));
    EXPECT_TRUE(security.capabilities.empty());
    EXPECT_FALSE(security.response_headers.has_value());
}

TEST(AppSettings, FrontEndAndDevelopmentServerLocations)
{
    auto const build = app_settings().build;
    ASSERT_TRUE(build.frontend_location.has_value());
    // The front end must be located by a URL rather than by another alternative of the variant.
    auto const* frontend = std::get_if<FrontendUrl>(&*build.frontend_location);
    ASSERT_NE(frontend, nullptr);
    // The root of an HTTPS origin: scheme https, a host, and the path "/" only.
    EXPECT_TRUE(frontend->url.starts_with("https://"));
    EXPECT_EQ(frontend->url.find('/', 8), frontend->url.size() - 1) << frontend->url;
    EXPECT_EQ(frontend->url, PRODUCTION_FRONTEND_URL);

    // The development server is plain HTTP on localhost port 3000, with a trailing slash.
    EXPECT_EQ(build.development_server_url, "http://localhost:3000/");
    EXPECT_FALSE(build.before_development_command.has_value());
    EXPECT_FALSE(build.before_build_command.has_value());
    EXPECT_FALSE(build.before_bundle_command.has_value());
    EXPECT_FALSE(build.runner.has_value());
    EXPECT_FALSE(build.features.has_value());
    EXPECT_TRUE(build.additional_watch_folders.empty());
    EXPECT_FALSE(build.remove_unused_commands);
}

TEST(AppSettings, BundleIconsInOrderAndNoFixedRuntime)
{
    auto const bundle = app_settings().bundle;
    // Order matters here, because vectors compare element by element.
    std::vector<std::string> const expected {
        "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"
    };
    EXPECT_EQ(bundle.icon, expected);
    // Any webview install mode except a fixed runtime is accepted.
    EXPECT_NE(bundle.windows_webview_install_mode.kind, WebviewInstallMode::Kind::FixedRuntime);
}

TEST(PackageInfo, NameVersionAndAuthors)
{
    auto const info = package_info();
    EXPECT_EQ(info.name, "Talvo Tour Management Platform");
    // A version is built from major, minor and patch numbers, followed by the pre-release and
    // build identifier lists.
    EXPECT_EQ(info.version, (SemanticVersion { 0, 1, 0, {}, {} }));
    EXPECT_EQ(info.version.to_string(), "0.1.0");
    EXPECT_EQ(info.authors, "you");
    EXPECT_EQ(info.description, "A Kesto App");
    EXPECT_EQ(info.package_name, "app");
}

TEST(SemanticVersion, ParsesAndWritesBackValidTexts)
{
    struct Case {
        char const* text;
        SemanticVersion version;
    };
    // Leading zeros are allowed in alphanumeric pre-release identifiers (0a, 01b) and in any build
    // identifier (001). The major part accepts values up to the u64 maximum.
    Case const cases[] = {
        { "0.1.0", { 0, 1, 0, {}, {} } },
        { "10.20.30", { 10, 20, 30, {}, {} } },
        { "1.0.0-alpha", { 1, 0, 0, { "alpha" }, {} } },
        { "1.0.0-alpha.0.x-y", { 1, 0, 0, { "alpha", "0", "x-y" }, {} } },
        { "1.0.0-0a.01b", { 1, 0, 0, { "0a", "01b" }, {} } },
        { "1.0.0+001.sha-5", { 1, 0, 0, {}, { "001", "sha-5" } } },
        { "1.0.0-rc.1+build.7", { 1, 0, 0, { "rc", "1" }, { "build", "7" } } },
        { "1.0.0-a-b+c-d", { 1, 0, 0, { "a-b" }, { "c-d" } } },
        { "18446744073709551615.0.0", { 18446744073709551615u, 0, 0, {}, {} } },
    };
    for (auto const& test_case : cases) {
        auto version = SemanticVersion::parse(test_case.text);
        ASSERT_TRUE(version.has_value()) << test_case.text << ": " << version.error().message;
        EXPECT_EQ(*version, test_case.version) << test_case.text;
        EXPECT_EQ(version->to_string(), test_case.text);
    }
}

TEST(SemanticVersion, RefusesMalformedTexts)
{
    // Each text must be refused: wrong part counts, a leading v or space, leading zeros in numeric
    // parts or numeric pre-release identifiers (01), empty identifiers, characters other than
    // ASCII letters, digits and hyphen (@, ä), and a major part one past the u64 maximum.
    char const* const texts[] = {
        "",
        "1",
        "1.0",
        "1.0.0.0",
        "v1.0.0",
        "01.0.0",
        "1.00.0",
        "1.0.-1",
        "1..0",
        "1.0.0-",
        "1.0.0+",
        "1.0.0-01",
        "1.0.0-a..b",
        "1.0.0-a.",
        "1.0.0+b@c",
        "1.0.0-ä",
        "18446744073709551616.0.0",
        " 1.0.0",
    };
    for (auto const* text : texts) {
        auto version = SemanticVersion::parse(text);
        EXPECT_FALSE(version.has_value()) << text;
        // The message is checked only on failure, since error() has no value on a success.
        if (!version) {
            EXPECT_TRUE(version.error().message.starts_with(std::string("invalid semantic version `") + text + "`: ")) << version.error().message;
        }
    }
}
