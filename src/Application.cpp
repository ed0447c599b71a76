#include "Application.h"

#include "bridge/events/BuiltinEvents.h"

#include <thread>

namespace kesto {

namespace {

constexpr int SETUP_FAILED_EXIT_CODE = 101;
constexpr int RUN_FAILED_EXIT_CODE = 101;

}

Application::Application(std::string invoke_key, ApplicationContext context, Platform platform)
    : m_invoke_key(std::move(invoke_key))
    , m_context(std::move(context))
    , m_platform(std::move(platform))
{
}

Application::~Application()
{
    if (m_platform.signals)
        m_platform.signals->set_handler(nullptr);
    // Objects handed to pages may hold native state: they go while the shell still exists.
    m_resources.clear();
}

Result<std::unique_ptr<Application>> Application::build(std::string invoke_key, ApplicationContext context, Platform platform)
{
    auto application = std::unique_ptr<Application>(new Application(std::move(invoke_key), std::move(context), std::move(platform)));
    auto& desktop = application->m_platform.desktop;
    webview::MainThreadPoster poster = [&desktop](std::move_only_function<void()> task) { return desktop.post_task(std::move(task)); };
    application->m_engine = application->m_platform.make_engine(poster);
    if (!application->m_engine)
        return failure("the web view engine could not be created");

    application->m_shell = std::make_unique<shell::Shell>(shell::Shell::Dependencies {
        .desktop = desktop,
        .engine = *application->m_engine,
        .observer = *application,
        .base_url = application_base_url(application->m_context.settings),
        .identifier = application->m_context.settings.identifier,
        .default_icon = application->m_context.default_icon,
        .automation_requested = application->m_platform.automation_requested,
    });

    application->m_events = std::make_unique<bridge::EventEmitter>(*application->m_shell, application->m_listeners);
    application->m_workers = std::make_unique<WorkerPool>(std::max(2u, std::thread::hardware_concurrency()));
    auto bridge = bridge::Bridge::create({
        .invoke_key = application->m_invoke_key,
        .permissions = application->m_context.permissions,
        .base_url = application_base_url(application->m_context.settings),
        .freeze_prototype = application->m_context.settings.app.security.freeze_prototype,
        .shell = *application->m_shell,
        .commands = application->m_command_sets,
        .elsewhere = [&workers = *application->m_workers](std::move_only_function<void()> task) { workers.spawn(std::move(task)); },
    });
    if (!bridge)
        return std::unexpected(bridge.error());
    application->m_bridge = std::move(*bridge);
    application->m_shell->set_content_provider([bridge = application->m_bridge.get()](std::string const& window_label, std::string const& webview_label, config::WindowSettings const& settings) {
        return bridge->content_for(window_label, webview_label, settings);
    });

    application->m_command_context = std::make_unique<commands::CommandContext>(commands::CommandContext {
        .shell = *application->m_shell,
        .workers = *application->m_workers,
        .listeners = application->m_listeners,
        .events = *application->m_events,
        .settings = application->m_context.settings,
        .package = application->m_context.package,
        .default_icon = application->m_context.default_icon,
        .channels = application->m_bridge->channels(),
        .resources = application->m_resources,
    });
    if (auto registered = application->register_command_sets(); !registered)
        return std::unexpected(registered.error());
    if (auto* signals = application->m_platform.signals)
        signals->set_handler([application = application.get()] { application->end_requested(); });
    return application;
}

void Application::start()
{
    m_platform.desktop.post_task([this] { on_ready(); });
}

void Application::on_ready()
{
    // Set before anything starts, so setup can never run twice.
    m_setup_started = true;
    // Asked to end before any window existed: start-up stops here, with nothing to close.
    if (m_end_requests > 0) {
        m_setup_done = true;
        m_platform.desktop.post_quit(0);
        return;
    }
    std::vector<config::WindowSettings> windows;
    for (auto const& settings : m_context.settings.app.windows) {
        if (settings.create)
            windows.push_back(settings);
    }
    // The browsers start while the loop goes on (signals are heard meanwhile); the windows
    // are made once they answer.
    m_shell->start_data_contexts(windows, [this] { create_windows(); });
}

void Application::create_windows()
{
    m_setup_done = true;
    for (auto const& settings : m_context.settings.app.windows) {
        if (!settings.create)
            continue;
        if (auto created = m_shell->create_window(settings); !created) {
            m_setup_failure = created.error().message;
            m_platform.desktop.post_quit(SETUP_FAILED_EXIT_CODE);
            return;
        }
    }
    // No assets are embedded, so the asset resolver has nothing to prepare, and the
    // application's own setup step has no work: both succeed at once.
}

void Application::end_requested()
{
    ++m_end_requests;
    // While the browsers start there is no window yet: start-up stops, and the browsers
    // end with the loop.
    if (m_setup_started && !m_setup_done) {
        m_setup_done = true;
        m_platform.desktop.post_quit(0);
        return;
    }
    if (!m_setup_done)
        return;
    for (auto const& label : m_shell->window_labels()) {
        if (m_end_requests == 1)
            m_shell->request_close(label);
        else
            m_shell->request_destroy(label);
    }
}

int Application::run()
{
    int const exit_code = m_shell->run();
    m_workers->stop();
    m_shell->close_webviews();
    m_resources.clear();
    return exit_code;
}

shell::ShellObserver::CloseDecision Application::on_window_event(std::string const& window_label, shell::WindowEvent const& event)
{
    auto decision = CloseDecision::Close;
    // A page that listens for close requests of this very window decides itself, while it
    // is the document its frame shows; one that is gone decides nothing.
    if (std::holds_alternative<shell::CloseRequested>(event)) {
        for (auto const& place : m_listeners.listeners_aimed_at_window(bridge::CLOSE_REQUESTED_EVENT, window_label)) {
            if (m_shell->is_document_current(place.webview_label, place.document))
                decision = CloseDecision::Prevent;
            else
                m_listeners.remove_document(place.webview_label, place.document);
        }
    }
    auto const page_event = bridge::page_event(event);
    m_events->emit_window_event(window_label, page_event.name, page_event.payload);
    return decision;
}

void Application::on_window_created(std::string const& window_label)
{
    m_resources.add_window(window_label);
    m_events->emit(bridge::WINDOW_CREATED_EVENT, bridge::created_payload(window_label));
}

void Application::on_webview_created(std::string const& webview_label)
{
    if (auto* webview = m_shell->webview(webview_label))
        m_resources.add_webview(webview_label, webview->window_label);
    m_events->emit(bridge::WEBVIEW_CREATED_EVENT, bridge::created_payload(webview_label));
}

void Application::on_webview_destroyed(std::string const& webview_label)
{
    m_listeners.remove_webview(webview_label);
    m_bridge->webview_destroyed(webview_label);
    m_resources.remove_webview(webview_label);
}

void Application::on_window_destroyed(std::string const& window_label)
{
    m_resources.remove_window(window_label);
}

void Application::on_web_message(std::string const& webview_label, std::string const& message, std::string const& source_url, webview::DocumentId const& sender)
{
    m_bridge->transport().handle_web_message(webview_label, message, source_url, sender);
}

void Application::on_scheme_request(std::string const& webview_label, std::string const& scheme, webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder)
{
    if (scheme == bridge::IPC_SCHEME) {
        m_bridge->transport().handle_scheme_request(webview_label, std::move(request), std::move(responder));
        return;
    }
    // No front-end files are embedded, so the application's own scheme serves nothing.
    responder->respond({ .status = 404, .reason = "Not Found", .headers = { { "Content-Type", "text/plain" } }, .body = {} });
}

void Application::on_page_load(std::string const& webview_label, std::string const&, bool)
{
    // A navigation replaced documents: the listeners of those that are gone go now, not
    // only when an event would have reached them.
    for (auto const& document : m_listeners.documents(webview_label)) {
        if (!m_shell->is_document_current(webview_label, document))
            m_listeners.remove_document(webview_label, document);
    }
}

void Application::on_webview_lost(std::string const&, std::string const& message)
{
    if (m_run_failure)
        return;
    m_run_failure = message;
    m_platform.desktop.post_quit(RUN_FAILED_EXIT_CODE);
}

}
