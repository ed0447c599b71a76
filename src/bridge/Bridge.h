#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acl/AccessAuthority.h"
#include "acl/CustomSchemeRegistry.h"
#include "acl/OriginClassifier.h"
#include "base/Result.h"
#include "bridge/Channel.h"
#include "bridge/CommandSet.h"
#include "bridge/ShellWebviewHost.h"
#include "bridge/Transport.h"
#include "config/WindowSettings.h"
#include "shell/Shell.h"

namespace kesto::bridge {

// The application's own scheme: its pages' address, which serves no embedded files.
inline constexpr std::string_view APPLICATION_SCHEME = "kesto";

// The application's half of the bridge, built once: the access authority, the transport,
// the channels and the page scripts that carry the invoke key.
class Bridge {
public:
    struct Dependencies {
        std::string invoke_key;
        acl::PermissionTables permissions;
        // The URL the main window's address resolves against; none: the application's own
        // protocol URL.
        std::optional<std::string> base_url;
        bool freeze_prototype { false };
        shell::Shell& shell;
        // Filled by the application after the bridge exists; read on every call.
        CommandRegistry const& commands;
        // Runs a task away from the main thread: where large calls are read.
        std::function<void(std::move_only_function<void()>)> elsewhere {};
    };

    static Result<std::unique_ptr<Bridge>> create(Dependencies dependencies);

    Transport& transport() { return *m_transport; }
    ChannelHub& channels() { return *m_channels; }
    acl::AccessAuthority const& authority() const { return *m_authority; }

    // What a new web view gets: the scripts it runs in every document, the native message
    // bridge first, and the bridge's custom schemes.
    shell::Shell::WebviewContent content_for(std::string const& window_label, std::string const& webview_label, config::WindowSettings const& settings) const;

    // Forgets what the bridge keeps for a web view that is gone.
    void webview_destroyed(std::string const& webview_label);

private:
    explicit Bridge(Dependencies& dependencies);

    std::string m_transport_script;
    bool m_freeze_prototype { false };
    std::unique_ptr<acl::AccessAuthority> m_authority;
    acl::CustomSchemeRegistry m_custom_schemes;
    std::optional<acl::OriginClassifier> m_origins;
    ShellWebviewHost m_host;
    std::shared_ptr<ChannelHub> m_channels;
    std::unique_ptr<Transport> m_transport;
};

}
