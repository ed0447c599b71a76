/*
 * Builds the application's half of the bridge once and answers what each new web view needs.
 * create checks the base URL and the permission tables before anything else is built. It then
 * wires the access authority, origin classifier, channel hub and transport together, and the
 * transport holds references into the bridge's own members. content_for puts the native message
 * bridge ahead of the other page scripts and reuses the transport script rendered at construction.
 * webview_destroyed drops the channel bodies kept for a web view.
 */
#include "bridge/Bridge.h"

#include "bridge/BootstrapScripts.h"

namespace kesto::bridge {

namespace {

// Without a front-end URL, the application's own content is its base.
constexpr std::string_view DEFAULT_BASE_URL = "http://kesto.localhost/";

}

// Renders the transport script from the invoke key here, before create moves the key into the
// transport.
Bridge::Bridge(Dependencies& dependencies)
    : m_transport_script(render_transport_script(dependencies.invoke_key))
    , m_freeze_prototype(dependencies.freeze_prototype)
    , m_host(dependencies.shell)
    , m_channels(ChannelHub::create(m_host))
{
}

Result<std::unique_ptr<Bridge>> Bridge::create(Dependencies dependencies)
{
    auto base_url = web::parse_url(dependencies.base_url.value_or(std::string(DEFAULT_BASE_URL)));
    if (!base_url)
        return failure("invalid application base URL `" + dependencies.base_url.value_or("") + "`");
    auto authority = acl::AccessAuthority::create(std::move(dependencies.permissions));
    if (!authority)
        return std::unexpected(authority.error());

    // Plain new, because the constructor is private. The authority and origins are set before the
    // transport is made, since the transport keeps references to both.
    std::unique_ptr<Bridge> bridge(new Bridge(dependencies));
    bridge->m_authority = std::move(*authority);
    bridge->m_origins.emplace(std::move(*base_url), bridge->m_custom_schemes);
    bridge->m_transport = std::make_unique<Transport>(Transport::Dependencies {
        .invoke_key = std::move(dependencies.invoke_key),
        .authority = *bridge->m_authority,
        .origins = *bridge->m_origins,
        .commands = dependencies.commands,
        .host = bridge->m_host,
        .channels = *bridge->m_channels,
        .elsewhere = std::move(dependencies.elsewhere),
        .back = [&shell = dependencies.shell](std::move_only_function<void()> task) { return shell.main_thread().post(std::move(task)); },
    });
    return bridge;
}

shell::Shell::WebviewContent Bridge::content_for(std::string const& window_label, std::string const& webview_label, config::WindowSettings const& settings) const
{
    // The native message bridge goes first so that window.ipc exists before any other script runs.
    std::vector<std::string> scripts { std::string(native_message_bridge_script()) };
    auto rest = initialization_scripts(m_transport_script, {
                                                               .window_label = window_label,
                                                               .webview_label = webview_label,
                                                               .use_https_scheme = settings.use_https_scheme,
                                                               .freeze_prototype = m_freeze_prototype,
                                                           });
    scripts.insert(scripts.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return { .scripts = std::move(scripts), .schemes = { std::string(APPLICATION_SCHEME), std::string(IPC_SCHEME) } };
}

void Bridge::webview_destroyed(std::string const& webview_label)
{
    m_channels->data_store().remove_webview(webview_label);
}

}
