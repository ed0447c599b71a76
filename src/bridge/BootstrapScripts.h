#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kesto::bridge {

// The scripts every document of a web view runs before its own: the page half of the
// bridge. The web view layer installs native_message_bridge_script() first, then the
// entries of initialization_scripts() in order.

// Defines `window.ipc`, the page's sender on the native message channel.
std::string_view native_message_bridge_script();

// The script that sends calls to the native side. It holds the invoke key, so it is
// rendered once per process and shared by every web view.
std::string render_transport_script(std::string_view invoke_key);

struct WebviewScriptOptions {
    std::string window_label;
    std::string webview_label;
    // Custom schemes are served under "https" instead of "http".
    bool use_https_scheme { false };
    // Object.prototype is frozen before any page script runs.
    bool freeze_prototype { false };
};

std::string render_metadata_script(std::string_view window_label, std::string_view webview_label);

// The five parts of the core bundle, rendered, in the order the bundle runs them.
struct CoreBundleParts {
    std::string freeze_prototype;
    std::string pattern;
    std::string ipc;
    std::string core;
    std::string event;
};

CoreBundleParts render_core_bundle_parts(WebviewScriptOptions const&);
std::string render_core_bundle(WebviewScriptOptions const&);

// The built-in plugins' scripts in plugin registration order (path, event, window), each
// wrapped in its own function scope.
std::vector<std::string> plugin_scripts();

// Everything after the native message bridge, in order: marker, transport, metadata, core
// bundle, plugin scripts.
std::vector<std::string> initialization_scripts(std::string const& transport_script, WebviewScriptOptions const&);

}
