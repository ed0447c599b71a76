#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>

#include "base/Json.h"
#include "shell/webview/Engine.h"
#include "shell/webview/NativeWindowHost.h"
#include "shell/webview/chromium/AppWindows.h"
#include "shell/webview/chromium/BrowserCommandLine.h"
#include "shell/webview/chromium/BrowserProcess.h"
#include "shell/webview/chromium/BrowserShutdowns.h"
#include "shell/webview/chromium/DevToolsConnection.h"
#include "shell/webview/chromium/ProfileLock.h"

namespace kesto::webview::chromium {

class ChromiumController;

// One browser process and its profile folder, shared by every controller on that folder.
// The browser ends, gracefully first, when the last owner lets go; the folder stays held
// until it has.
class ChromiumEnvironment final : public Environment
    , public std::enable_shared_from_this<ChromiumEnvironment> {
    struct Private { };

public:
    enum class FolderOwnership {
        Kept,
        // The engine made the folder because none was given; it goes with the environment.
        RemovedAtEnd,
    };

    struct Setup {
        std::filesystem::path executable;
        LaunchSettings launch;
        FolderOwnership folder_ownership { FolderOwnership::Kept };
        // The program's hold on the folder; none: taken when the browser starts.
        std::optional<ProfileLock> profile_lock;
        // Where the browser ends when the environment goes; none: at once, on the caller's
        // thread.
        std::shared_ptr<BrowserShutdowns> shutdowns;
        // On the display: the application window the browser opens with.
        std::optional<AppWindowName> first_window;
    };

    // Starts the browser and waits until it answers on its pipe.
    static Result<std::shared_ptr<ChromiumEnvironment>> launch(Setup setup, MainThreadPoster poster);
    // Starts the browser and returns at once: a thread waits for its answer, and the
    // completion runs on the main thread with the outcome, unless the environment has
    // gone by then. Controllers are made only after a successful completion.
    static Result<std::shared_ptr<ChromiumEnvironment>> launch_without_waiting(Setup setup, MainThreadPoster poster, EnvironmentStarted on_started);

    ChromiumEnvironment(Private, Setup setup, MainThreadPoster poster);
    ~ChromiumEnvironment() override;

    std::filesystem::path const& user_data_folder() const { return m_setup.launch.user_data_folder; }
    // The loopback address standard clients attach to ("http://127.0.0.1:<port>"; its
    // /json/version names the browser's socket); none unless open to automation.
    std::optional<std::string> const& automation_endpoint() const { return m_automation_endpoint; }
    pid_t browser_process_id() const { return m_process ? m_process->pid() : -1; }
    bool is_running() const { return m_connection && m_connection->is_open(); }
    // For a successor on the same folder once this browser has ended: makes sure it is
    // gone, helpers included, and hands over the hold on the folder.
    std::optional<ProfileLock> hand_over_profile();
    bool draws_on_display() const { return m_setup.first_window.has_value(); }

    // On the display: a new application window of the browser for a page, the first one
    // the browser opened with if no page has it yet. Main thread; it may take a second.
    Result<AppWindowName> claim_app_window(NativeWindowHost& display);
    // Headless: the blank page made while the browser started, for the first controller to
    // take (its target id); none once taken.
    std::optional<std::string> take_first_page() { return std::exchange(m_first_page, std::nullopt); }

    // For the controllers, on the main thread.
    DevToolsConnection& connection() { return *m_connection; }
    std::weak_ptr<DevToolsConnection> weak_connection() const { return m_connection; }
    MainThreadPoster const& poster() const { return m_poster; }
    void register_page(std::string const& target_id, ChromiumController& controller);
    void register_session(std::string const& session_id, ChromiumController& controller);
    void unregister_page(std::string const& target_id);
    void unregister_session(std::string const& session_id);

private:
    // Main thread: the folder, its lock and the browser process.
    Result<void> start_browser();
    // Any thread: what the browser must answer before pages are made. Gives the automation
    // endpoint when the browser was opened to automation.
    struct Answered {
        std::optional<std::string> automation_endpoint;
        // A headless browser started without waiting makes the first page meanwhile too.
        std::optional<std::string> first_page;
    };
    static Result<Answered> await_browser(DevToolsConnection& connection, LaunchSettings const& launch, bool make_first_page);
    static Result<std::string> wait_for_automation_port(DevToolsConnection const& connection, std::filesystem::path const& folder);
    void did_start(Result<Answered> outcome);
    void dispatch(Json message);
    void dispatch_browser_event(std::string const& method, Json const& params);
    void did_end_unexpectedly();

    Setup m_setup;
    MainThreadPoster m_poster;
    std::optional<BrowserProcess> m_process;
    std::shared_ptr<DevToolsConnection> m_connection;
    std::optional<std::string> m_automation_endpoint;
    std::unordered_map<std::string, ChromiumController*> m_pages;
    std::unordered_map<std::string, ChromiumController*> m_sessions;
    bool m_first_window_claimed { false };
    std::optional<std::string> m_first_page;
    // Main thread: what runs once a browser started without waiting has answered.
    EnvironmentStarted m_on_started;
    std::thread m_start_waiter;
};

}
