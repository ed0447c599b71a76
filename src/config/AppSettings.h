#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Json.h"
#include "config/WindowSettings.h"

namespace kesto::config {

// Where the product's web front end is served from: the root of its HTTPS origin.
inline constexpr std::string_view PRODUCTION_FRONTEND_URL = "https://app.talvo.com/";
// Where the front end's development server listens.
inline constexpr std::string_view DEVELOPMENT_SERVER_URL = "http://localhost:3000/";

inline constexpr std::string_view PRODUCT_NAME = "Talvo Tour Management Platform";
inline constexpr std::string_view APP_VERSION = "0.1.0";
inline constexpr std::string_view APP_IDENTIFIER = "com.talvo.tourmanagement";

// A content security policy: one policy text, or its directives with their sources.
struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};
using ContentSecurityPolicy = std::variant<std::string, std::vector<CspDirective>>;

// Whether the program may add to the policies of what it serves: a flag for all
// directives, or the list of directive names it may not touch.
using AssetPolicyModification = std::variant<bool, std::vector<std::string>>;

struct AssetScopePatterns {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    // Whether a pattern's wildcard needs a literal leading dot to match hidden files.
    std::optional<bool> require_literal_leading_dot;
};
// The paths the asset scheme may serve: a plain list, or allow and deny lists.
using AssetScope = std::variant<std::vector<std::string>, AssetScopePatterns>;

struct AssetProtocolSettings {
    AssetScope scope;
    bool enable { false };
};

// Page messages reach the native side directly.
struct BrownfieldPattern {
    friend bool operator==(BrownfieldPattern const&, BrownfieldPattern const&) = default;
};
// Page messages pass through an isolated frame served from this directory first.
struct IsolationPattern {
    std::string directory;
    friend bool operator==(IsolationPattern const&, IsolationPattern const&) = default;
};
using BridgePattern = std::variant<BrownfieldPattern, IsolationPattern>;

// A capability named by its identifier, or given inline as its JSON document.
using CapabilityEntry = std::variant<std::string, Json>;

// An extra header of custom-scheme responses; no value leaves the header out.
struct ResponseHeader {
    std::string name;
    std::optional<std::string> value;
};

struct SecuritySettings {
    std::optional<ContentSecurityPolicy> content_security_policy;
    std::optional<ContentSecurityPolicy> development_content_security_policy;
    bool freeze_prototype { false };
    AssetPolicyModification asset_policy_modification { false };
    AssetProtocolSettings asset_protocol;
    BridgePattern pattern;
    std::vector<CapabilityEntry> capabilities;
    std::optional<std::vector<ResponseHeader>> response_headers;
};

struct TrayIconSettings {
    std::optional<std::string> id;
    std::string icon_path;
    std::optional<std::string> tooltip;
};

struct ApplicationSettings {
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    std::optional<TrayIconSettings> tray_icon;
    bool macos_private_api { false };
    // Installs a global script object besides the bridge into every page.
    bool global_script_api { false };
    bool toolkit_application_id { false };
};

struct FrontendUrl {
    std::string url;
};
struct FrontendDirectory {
    std::string path;
};
struct FrontendFiles {
    std::vector<std::string> paths;
};
using FrontendLocation = std::variant<FrontendUrl, FrontendDirectory, FrontendFiles>;

// Read by the packaging step; the running program only keeps them.
struct BuildSettings {
    std::optional<std::string> development_server_url;
    std::optional<FrontendLocation> frontend_location;
    std::optional<std::string> before_development_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_bundle_command;
    std::optional<std::string> runner;
    std::optional<std::vector<std::string>> features;
    std::vector<std::string> additional_watch_folders;
    bool remove_unused_commands { false };
};

// How the installer provides the web-view runtime. Only a fixed runtime changes what the
// program does at start-up: it points the web view at that runtime's folder.
struct WebviewInstallMode {
    enum class Kind {
        DownloadBootstrapper,
        EmbedBootstrapper,
        OfflineInstaller,
        FixedRuntime,
        Skip,
    };
    Kind kind { Kind::DownloadBootstrapper };
    // For FixedRuntime: the runtime's folder, relative to the resource directory.
    std::string fixed_runtime_path;
};

struct BundleSettings {
    std::vector<std::string> icon;
    WebviewInstallMode windows_webview_install_mode;
};

// The whole configuration. The member defaults are the empty ones; `app_settings()`
// gives this program's values.
struct AppSettings {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::optional<std::string> main_binary_name;
    // Reverse-domain form; names the per-user data folders.
    std::string identifier;
    ApplicationSettings app;
    BuildSettings build;
    BundleSettings bundle;
    // Each plugin's settings by plugin name.
    std::map<std::string, Json> plugins;
};

// This program's compiled-in configuration, built anew on each call.
AppSettings app_settings();

}
