#include "shell/webview/chromium/ChromiumEnvironment.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <thread>
#include <vector>

#include "base/PrivateFolder.h"
#include "shell/webview/chromium/ChromiumController.h"
#include "shell/webview/chromium/NewPages.h"
#include "shell/webview/chromium/ProfilePreferences.h"
#include "shell/webview/chromium/ProtocolMessage.h"
#include "shell/webview/chromium/ResourceInterception.h"

namespace kesto::webview::chromium {

static constexpr auto STARTUP_TIMEOUT = std::chrono::seconds(30);
// A browser that takes longer to close is ended: a program asked to end (SIGTERM) is gone
// within two seconds, whatever its pages have in flight, even on a busy machine. A close
// takes some 0.3 s; one that still has a paused request of the size limit's order may take
// seconds, the signal a fraction of one (the browser shuts down in order on it too).
static constexpr auto GRACEFUL_EXIT_TIMEOUT = std::chrono::milliseconds(600);
static constexpr auto TERMINATION_TIMEOUT = std::chrono::milliseconds(400);
static constexpr char const* AUTOMATION_PORT_FILE = "DevToolsActivePort";
static constexpr auto HAND_OVER_TIMEOUT = std::chrono::seconds(15);

// The events anything here reads. Runtime.enable, which tells of documents' contexts,
// brings console messages and exceptions along, which a page can raise by the hundred
// thousand; each would otherwise cost the main thread a turn.
static bool wanted_event(std::string_view method)
{
    static constexpr std::string_view UNREAD[] = { "Runtime.consoleAPICalled", "Runtime.exceptionThrown", "Runtime.exceptionRevoked" };
    return std::ranges::find(UNREAD, method) == std::end(UNREAD);
}

Result<std::shared_ptr<ChromiumEnvironment>> ChromiumEnvironment::launch(Setup setup, MainThreadPoster poster)
{
    auto environment = std::make_shared<ChromiumEnvironment>(Private {}, std::move(setup), std::move(poster));
    if (auto started = environment->start_browser(); !started)
        return std::unexpected(started.error());
    auto answered = await_browser(*environment->m_connection, environment->m_setup.launch, false);
    if (!answered)
        return std::unexpected(answered.error());
    environment->m_automation_endpoint = std::move(answered->automation_endpoint);
    return environment;
}

Result<std::shared_ptr<ChromiumEnvironment>> ChromiumEnvironment::launch_without_waiting(Setup setup, MainThreadPoster poster, EnvironmentStarted on_started)
{
    auto environment = std::make_shared<ChromiumEnvironment>(Private {}, std::move(setup), std::move(poster));
    if (auto started = environment->start_browser(); !started)
        return std::unexpected(started.error());
    environment->m_on_started = std::move(on_started);
    // The waiter holds no reference that keeps the environment: if it goes first, its
    // browser's end wakes the waiter, and the answer finds nothing to complete.
    // On the display the browser opens with its first window already.
    bool const make_first_page = !environment->m_setup.first_window;
    environment->m_start_waiter = std::thread([weak = environment->weak_from_this(), connection = environment->m_connection, launch = environment->m_setup.launch, post = environment->m_poster, make_first_page]() mutable {
        auto outcome = await_browser(*connection, launch, make_first_page);
        post([weak, outcome = std::move(outcome)]() mutable {
            if (auto started = weak.lock())
                started->did_start(std::move(outcome));
        });
    });
    return environment;
}

ChromiumEnvironment::ChromiumEnvironment(Private, Setup setup, MainThreadPoster poster)
    : m_setup(std::move(setup))
    , m_poster(std::move(poster))
{
}

Result<void> ChromiumEnvironment::start_browser()
{
    auto const& folder = m_setup.launch.user_data_folder;
    if (auto created = create_private_folder(folder); !created)
        return failure("cannot create the web view data folder " + folder.string() + ": " + created.error().message);
    std::error_code error;
    if (!m_setup.profile_lock) {
        auto lock = ProfileLock::acquire(folder);
        if (!lock)
            return std::unexpected(lock.error());
        m_setup.profile_lock = std::move(*lock);
    }
    if (auto written = write_profile_preferences(folder); !written)
        return failure("cannot prepare the web view data folder " + folder.string() + ": " + written.error().message);
    // A port file left by an earlier run would name a dead port.
    if (m_setup.launch.open_to_automation)
        std::filesystem::remove(folder / AUTOMATION_PORT_FILE, error);

    if (m_setup.first_window)
        m_setup.launch.first_app_window_url = m_setup.first_window->url;
    // The browser is forked here, on the main thread: its parent-death signal follows the
    // thread that forked it.
    auto started = BrowserProcess::start(m_setup.executable, browser_arguments(m_setup.launch));
    if (!started)
        return std::unexpected(started.error());
    m_process.emplace(std::move(started->process));

    // The I/O thread never calls into the shell: everything goes through the main loop,
    // and a task whose environment has gone meanwhile does nothing. What needs no state of
    // the shell is done here: new pages are held or let go, and request bodies read.
    std::weak_ptr<ChromiumEnvironment> weak = weak_from_this();
    MainThreadPoster post = m_poster;
    m_connection = std::make_shared<DevToolsConnection>(started->protocol_socket,
        DevToolsConnection::Handlers {
            .on_event = [weak, post](DevToolsConnection& connection, Json message) {
                if (settle_new_page(connection, message))
                    return;
                read_paused_request_body(message);
                post([weak, message = std::move(message)]() mutable {
                    if (auto environment = weak.lock())
                        environment->dispatch(std::move(message));
                });
            },
            .on_closed = [weak, post] {
                post([weak] {
                    if (auto environment = weak.lock())
                        environment->did_end_unexpectedly();
                });
            },
            .wants_event = wanted_event,
        });
    return {};
}

Result<ChromiumEnvironment::Answered> ChromiumEnvironment::await_browser(DevToolsConnection& connection, LaunchSettings const& launch, bool make_first_page)
{
    if (auto version = connection.call("Browser.getVersion", Json::object(), {}, STARTUP_TIMEOUT); !version)
        return failure("the browser did not start: " + version.error().message);
    // Pages going and crashing are seen through discovery.
    Json const discovery { { "discover", true }, { "filter", Json::array({ Json { { "type", "page" } } }) } };
    if (auto discovered = connection.call("Target.setDiscoverTargets", discovery); !discovered)
        return failure("the browser did not start: " + discovered.error().message);
    if (auto holding = connection.call("Target.setAutoAttach", hold_new_pages_parameters()); !holding)
        return failure("the browser did not start: " + holding.error().message);
    Answered answered;
    if (make_first_page) {
        // Making a page takes the browser a while (a renderer starts): done here, it is
        // not waited for on the main thread when the first web view is made.
        auto created = connection.call("Target.createTarget", Json { { "url", "about:blank" }, { "newWindow", true } });
        if (!created)
            return failure("the browser did not start: " + created.error().message);
        if (auto target = created->find("targetId"); target != created->end() && target->is_string())
            answered.first_page = target->get<std::string>();
    }
    if (!launch.open_to_automation)
        return answered;
    auto port = wait_for_automation_port(connection, launch.user_data_folder);
    if (!port)
        return std::unexpected(port.error());
    answered.automation_endpoint = "http://127.0.0.1:" + *port;
    return answered;
}

void ChromiumEnvironment::did_start(Result<Answered> outcome)
{
    if (m_start_waiter.joinable())
        m_start_waiter.join();
    // The completion may let go of the last owner; the environment stays until it returns.
    auto const self = shared_from_this();
    auto on_started = std::exchange(m_on_started, nullptr);
    if (!outcome) {
        if (on_started)
            on_started(std::unexpected(outcome.error()));
        return;
    }
    m_automation_endpoint = std::move(outcome->automation_endpoint);
    m_first_page = std::move(outcome->first_page);
    if (on_started)
        on_started({});
}

Result<std::string> ChromiumEnvironment::wait_for_automation_port(DevToolsConnection const& connection, std::filesystem::path const& folder)
{
    auto const path = folder / AUTOMATION_PORT_FILE;
    auto const deadline = std::chrono::steady_clock::now() + STARTUP_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline && connection.is_open()) {
        std::ifstream file(path);
        std::string port;
        // The browser writes the port and then the socket path; a complete first line
        // followed by more text means the port is all there.
        if (file && std::getline(file, port) && !file.eof() && !port.empty()) {
            unsigned value = 0;
            auto [end, parse_error] = std::from_chars(port.data(), port.data() + port.size(), value);
            if (parse_error == std::errc {} && end == port.data() + port.size() && value > 0 && value < 65536)
                return port;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return failure("the browser did not open its automation port");
}

ChromiumEnvironment::~ChromiumEnvironment()
{
    if (m_connection && m_connection->is_open()) {
        // A graceful close lets the profile reach the disk (cookies, storage).
        m_connection->send("Browser.close", Json::object());
    }
    // Waiting for the browser may take seconds, which the main thread's loop does not
    // spend: the wait goes to the engine's shutdowns. The lock goes last.
    auto const& folder = m_setup.launch.user_data_folder;
    auto shutdown = [process = std::move(m_process), connection = std::move(m_connection), start_waiter = std::move(m_start_waiter), folder, remove_folder = m_setup.folder_ownership == FolderOwnership::RemovedAtEnd, lock = std::move(m_setup.profile_lock)]() mutable {
        if (process) {
            process->wait_for_exit(GRACEFUL_EXIT_TIMEOUT);
            process->terminate(TERMINATION_TIMEOUT);
        }
        if (connection)
            connection->stop();
        // A start still awaited ends with the connection.
        if (start_waiter.joinable())
            start_waiter.join();
        if (remove_folder) {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
        lock.reset();
    };
    if (m_setup.shutdowns)
        m_setup.shutdowns->add(folder, std::move(shutdown));
    else
        shutdown();
}

std::optional<ProfileLock> ChromiumEnvironment::hand_over_profile()
{
    if (m_process)
        m_process->terminate();
    return std::exchange(m_setup.profile_lock, std::nullopt);
}

Result<AppWindowName> ChromiumEnvironment::claim_app_window(NativeWindowHost& display)
{
    if (!m_setup.first_window)
        return failure("the browser does not draw on the display");
    if (!m_first_window_claimed) {
        m_first_window_claimed = true;
        return *m_setup.first_window;
    }
    // A second start on the same profile hands its window to the running browser and
    // ends; the window then shows up among the browser's targets.
    auto name = new_app_window_name();
    display.expect_native_window(name.title);
    if (!run_for_output(m_setup.executable, app_window_arguments(m_setup.launch, name.url), HAND_OVER_TIMEOUT))
        return failure("the browser did not open another window");
    return name;
}

void ChromiumEnvironment::register_page(std::string const& target_id, ChromiumController& controller)
{
    m_pages[target_id] = &controller;
}

void ChromiumEnvironment::register_session(std::string const& session_id, ChromiumController& controller)
{
    m_sessions[session_id] = &controller;
}

void ChromiumEnvironment::unregister_page(std::string const& target_id)
{
    m_pages.erase(target_id);
}

void ChromiumEnvironment::unregister_session(std::string const& session_id)
{
    m_sessions.erase(session_id);
}

void ChromiumEnvironment::dispatch(Json message)
{
    auto const method_member = message.find("method");
    if (method_member == message.end() || !method_member->is_string())
        return;
    std::string const method = method_member->get<std::string>();
    if (!message.contains("params") || !message["params"].is_object())
        message["params"] = Json::object();
    // Handlers may take large members (bodies, messages) out of the event instead of copying.
    Json& params = message["params"];

    auto const session_member = message.find("sessionId");
    if (session_member == message.end() || !session_member->is_string()) {
        dispatch_browser_event(method, params);
        return;
    }
    std::string const session_id = session_member->get<std::string>();
    auto const controller = m_sessions.find(session_id);
    if (controller != m_sessions.end())
        controller->second->handle_event(session_id, method, params);
}

void ChromiumEnvironment::dispatch_browser_event(std::string const& method, Json const& params)
{
    if (method == "Target.targetDestroyed") {
        if (auto page = m_pages.find(string_member(params, "targetId")); page != m_pages.end())
            page->second->did_destroy_target();
        return;
    }
    if (method == "Target.targetCrashed") {
        if (auto page = m_pages.find(string_member(params, "targetId")); page != m_pages.end())
            page->second->did_crash(params.value("status", "crashed"));
        return;
    }
    if (method == "Target.detachedFromTarget") {
        auto const session = params.find("sessionId");
        if (session == params.end() || !session->is_string())
            return;
        if (auto controller = m_sessions.find(session->get<std::string>()); controller != m_sessions.end())
            controller->second->did_destroy_target();
    }
}

void ChromiumEnvironment::did_end_unexpectedly()
{
    // Each controller may close (and unregister) others while it is told, so the page
    // list is read afresh for each.
    std::vector<std::string> target_ids;
    for (auto const& [target_id, controller] : m_pages)
        target_ids.push_back(target_id);
    for (auto const& target_id : target_ids) {
        if (auto page = m_pages.find(target_id); page != m_pages.end())
            page->second->did_end_browser();
    }
}

}
