#include "shell/DataContexts.h"

#include "base/PrivateFolder.h"
#include "base/RuntimeError.h"
#include "shell/paths/WebDataFolder.h"
#include "web/Url.h"

namespace kesto::shell {

namespace {

constexpr char const* DEFAULT_BROWSER_ARGUMENTS = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";
constexpr uint16_t HTTP_DEFAULT_PORT = 80;
constexpr uint16_t SOCKS_DEFAULT_PORT = 1080;

// The extra browser arguments: the settings' own text replaces everything; otherwise the
// defaults, with the proxy when one is set.
Result<std::string> additional_browser_arguments(config::WindowSettings const& settings)
{
    if (settings.additional_browser_args)
        return *settings.additional_browser_args;
    std::string arguments = DEFAULT_BROWSER_ARGUMENTS;
    if (settings.proxy_url) {
        auto proxy = web::parse_url(*settings.proxy_url);
        if (!proxy)
            return failure("invalid proxy url: " + proxy.error().message);
        std::string const scheme = proxy->scheme() == "socks5" ? "socks5" : "http";
        // A URL leaves its scheme's default port out; the rule names it. SOCKS listens
        // on 1080 by default, and any other scheme is spoken to as plain HTTP.
        uint16_t const port = proxy->port_number()
                                  .or_else([&] { return proxy->default_port(); })
                                  .value_or(scheme == "socks5" ? SOCKS_DEFAULT_PORT : HTTP_DEFAULT_PORT);
        arguments += " --proxy-server=" + scheme + "://" + proxy->hostname() + ":" + std::to_string(port);
    }
    return arguments;
}

}

DataContexts::DataContexts(Dependencies dependencies)
    : m_desktop(dependencies.desktop)
    , m_engine(dependencies.engine)
    , m_identifier(std::move(dependencies.identifier))
    , m_automation_requested(dependencies.automation_requested)
{
}

Result<DataContexts::Folders> DataContexts::folders(config::WindowSettings const& settings) const
{
    auto const& profile = m_desktop.host_profile();
    std::optional<std::string_view> data_directory;
    if (settings.data_directory)
        data_directory = *settings.data_directory;
    auto folder = paths::web_data_folder(profile, m_identifier, data_directory);
    if (!folder)
        return std::unexpected(folder.error());
    // A folder the host cannot present is not passed either: the engine's own default
    // applies, and the record names no folder, as it names the one the engine uses.
    Folders folders;
    if (*folder) {
        folders.host = profile.to_host_path(**folder);
        if (folders.host)
            folders.windows = std::move(*folder);
    }
    return folders;
}

Result<webview::EnvironmentOptions> DataContexts::environment_options(config::WindowSettings const& settings, std::optional<std::string> const& host_folder)
{
    auto arguments = additional_browser_arguments(settings);
    if (!arguments)
        return std::unexpected(arguments.error());
    webview::EnvironmentOptions options;
    if (host_folder) {
        // A folder that cannot be made is reported by the engine, which needs it.
        (void)create_private_folder(*host_folder);
        options.user_data_folder = *host_folder;
    }
    options.language = m_desktop.user_default_ui_locale_name();
    options.additional_browser_arguments = *arguments;
    options.open_to_automation = m_automation_requested && !m_first_made;
    return options;
}

std::shared_ptr<DataContext> DataContexts::add(std::string const& key, std::optional<std::string> const& host_folder, webview::EnvironmentOptions options, std::shared_ptr<webview::Environment> environment)
{
    auto context = std::make_shared<DataContext>();
    context->key = key;
    context->host_folder = host_folder;
    context->environment = std::move(environment);
    context->open_to_automation = options.open_to_automation;
    context->options = std::move(options);
    m_first_made = true;
    m_contexts[key] = context;
    return context;
}

Result<std::shared_ptr<DataContext>> DataContexts::ensure(config::WindowSettings const& settings, std::optional<std::string> const& host_folder)
{
    std::string const key = host_folder.value_or(std::string {});
    if (auto started = m_started.extract(key))
        return std::move(started.mapped());
    if (auto it = m_contexts.find(key); it != m_contexts.end()) {
        if (auto existing = it->second.lock())
            return existing;
    }
    auto options = environment_options(settings, host_folder);
    if (!options)
        return std::unexpected(options.error());
    auto environment = m_engine.create_environment(*options);
    if (!environment)
        return runtime_failure(environment.error());
    return add(key, host_folder, std::move(*options), std::move(*environment));
}

void DataContexts::start_ahead(std::vector<config::WindowSettings> const& windows, std::move_only_function<void()> on_started)
{
    // One count for each start under way, and one for this loop, so that starts which
    // answer at once cannot finish the whole before every one is under way.
    struct Starts {
        size_t under_way { 1 };
        std::move_only_function<void()> on_started;
    };
    auto starts = std::make_shared<Starts>();
    starts->on_started = std::move(on_started);
    auto const one_answered = [starts] {
        if (--starts->under_way == 0)
            std::exchange(starts->on_started, nullptr)();
    };
    for (auto const& settings : windows) {
        // Whatever cannot start here is found again, and reported, by ensure.
        auto folders_of_window = folders(settings);
        if (!folders_of_window)
            continue;
        std::string const key = folders_of_window->host.value_or(std::string {});
        if (m_started.contains(key))
            continue;
        if (auto it = m_contexts.find(key); it != m_contexts.end() && !it->second.expired())
            continue;
        auto options = environment_options(settings, folders_of_window->host);
        if (!options)
            continue;
        ++starts->under_way;
        auto environment = m_engine.start_environment(*options, [this, key, one_answered](Result<void> started) {
            if (!started)
                m_started.insert_or_assign(key, runtime_failure(started.error()));
            one_answered();
        });
        if (!environment) {
            m_started.insert_or_assign(key, runtime_failure(environment.error()));
            one_answered();
            continue;
        }
        // An engine that answers at once has answered by now; a failure it gave is kept.
        if (!m_started.contains(key))
            m_started.emplace(key, add(key, folders_of_window->host, std::move(*options), std::move(*environment)));
    }
    one_answered();
}

void DataContexts::drop_started()
{
    m_started.clear();
}

}
