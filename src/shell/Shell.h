#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Image.h"
#include "base/Result.h"
#include "config/WindowSettings.h"
#include "shell/DataContexts.h"
#include "shell/MainThread.h"
#include "shell/Records.h"
#include "shell/ShellObserver.h"
#include "shell/desktop/Desktop.h"
#include "shell/menu/Menus.h"
#include "shell/webview/Engine.h"

namespace kesto::shell {

inline constexpr char const* RUNTIME_MISSING = "Could not find the webview runtime, make sure it is installed";
inline constexpr char const* WINDOW_CLASS = "KESTO_WINDOW";
inline constexpr char const* WEBVIEW_HOST_CLASS = "KESTO_WEBVIEW_HOST";
inline constexpr char const* BORDER_CLASS = "KESTO_DRAG_RESIZE_BORDERS";
inline constexpr char const* BORDER_WINDOW_NAME = "KESTO_DRAG_RESIZE_WINDOW";
inline constexpr uint32_t BORDER_SUBCLASS_ID = 1025;

// The window and web-view layer: window and web-view records, the window-creation
// procedure, data contexts, the close and destroy procedures and the run loop. It lives
// on the main thread; other threads reach it through main_thread().
class Shell {
public:
    struct Dependencies {
        desktop::Desktop& desktop;
        webview::Engine& engine;
        ShellObserver& observer;
        // The application's base URL: what app-relative window URLs resolve against.
        std::optional<std::string> base_url;
        std::string identifier;
        std::shared_ptr<Image const> default_icon;
        // The first data context accepts automation clients.
        bool automation_requested { false };
    };

    // What a new web view gets from the bridge before its first navigation: the scripts it
    // runs in every document, in order (the native message bridge first), and the custom
    // schemes whose requests reach the observer.
    struct WebviewContent {
        std::vector<std::string> scripts;
        std::vector<std::string> schemes;
    };
    using ContentProvider = std::function<WebviewContent(std::string const& window_label, std::string const& webview_label, config::WindowSettings const&)>;

    explicit Shell(Dependencies dependencies);
    ~Shell();

    Shell(Shell const&) = delete;
    Shell& operator=(Shell const&) = delete;

    void set_content_provider(ContentProvider provider) { m_content_provider = std::move(provider); }

    // Creates a native window and its web view from the settings, synchronously.
    Result<void> create_window(config::WindowSettings const& settings);
    // Starts the engine environments that these windows' web views will use, so that the
    // loop goes on while their browsers start and create_window later finds them running.
    // on_started runs on the main thread once every one has answered; a failure is kept
    // for create_window, which reports it as it would have.
    void start_data_contexts(std::vector<config::WindowSettings> const& windows, std::move_only_function<void()> on_started);

    // Runs the loop until the last window is gone or quit is posted; the exit code.
    int run();
    // After the loop: closes the web views that remain and lets their browsers end.
    void close_webviews();

    // Close and destroy always go through the loop, so they take effect on a later turn
    // even when asked on the main thread. Any thread; false once the loop has ended.
    bool request_close(std::string const& window_label);
    bool request_destroy(std::string const& window_label);

    MainThread const& main_thread() const { return m_main_thread; }
    desktop::Desktop& desktop() const { return m_desktop; }
    // Main thread.
    menu::Menus& menus() { return *m_menus; }

    // Main thread. Gives the window the theme, or lets it follow the system's again: its
    // title bar and menu bar follow.
    void set_window_theme(WindowRecord& window, std::optional<desktop::Theme> theme);

    // Main thread.
    WindowRecord* window(std::string const& label);
    WindowRecord* window_for_handle(desktop::WindowHandle handle);
    WebviewRecord* webview(std::string const& label);
    std::vector<std::string> webview_labels() const;
    // In the web view's top-level document, or in the document named.
    void evaluate_script(std::string const& webview_label, std::string const& script, webview::ScriptCompletion completion, webview::DocumentId const& document = webview::DocumentId::top_level(), webview::ScriptValue value = webview::ScriptValue::Returned);
    // Whether the document is still the one its frame shows (false once the web view is
    // gone). Main thread.
    bool is_document_current(std::string const& webview_label, webview::DocumentId const& document) const;

    // Any thread: read from the window table without visiting the main thread.
    std::vector<std::string> window_labels() const;
    std::vector<WebviewReference> webview_references() const;
    bool has_webview(std::string const& label) const;

    static Result<void> check_label(std::string const& label);
    // The address a web view first loads, from its url setting and the base URL.
    static Result<std::string> resolve_start_url(config::WindowUrl const& url, std::optional<std::string> const& base_url, bool use_https_scheme);

private:
    class WebviewEvents;

    Result<void> register_classes();
    Result<desktop::WindowHandle> create_native_window(config::WindowSettings const& settings);
    void keep_within_work_area(desktop::WindowHandle handle, config::PreventOverflow const& prevent_overflow);
    Result<void> create_webview(WindowRecord& window, config::WindowSettings const& settings, std::string const& start_url);
    // Makes the web view's controller in its data context's environment and gives it
    // everything from the record: settings, bounds, scripts and scheme filters.
    Result<void> start_controller(WebviewRecord& webview, WindowRecord const& window);
    // The web view's engine failed (its browser died): a new controller, in a new browser
    // when needed, at the address it showed. A second failure within a minute, or a
    // failed recreation, is reported to the observer as lost.
    void recover_webview(std::string const& label, std::string const& reason);
    // A new controller for the web view, in its data context's environment, at the address
    // it showed.
    Result<void> resume_webview(WebviewRecord& webview);
    void show_runtime_missing_dialog();

    void window_procedure(desktop::WindowHandle handle, desktop::Message const& message, desktop::NextProcedure const& next);
    void host_procedure(desktop::WindowHandle handle, desktop::Message const& message, desktop::NextProcedure const& next);
    void follow_client_area(WindowRecord& window);
    void forward_key(WebviewRecord& webview, desktop::KeyMessage const& key);
    void close_requested(WindowRecord& window);
    void window_destroyed(desktop::WindowHandle handle);
    void drop_webview(std::string const& label);
    void publish_labels();

    desktop::Desktop& m_desktop;
    webview::Engine& m_engine;
    ShellObserver& m_observer;
    std::optional<std::string> m_base_url;
    std::shared_ptr<Image const> m_default_icon;
    bool m_runtime_available { false };
    bool m_classes_registered { false };
    MainThread m_main_thread;
    ContentProvider m_content_provider;
    DataContexts m_data_contexts;
    std::unique_ptr<menu::Menus> m_menus;

    std::map<std::string, std::unique_ptr<WindowRecord>> m_windows;
    std::map<std::string, std::unique_ptr<WebviewRecord>> m_webviews;

    // The labels other threads may read; guarded for that lookup only.
    mutable std::mutex m_labels_mutex;
    std::vector<std::string> m_published_window_labels;
    std::vector<WebviewReference> m_published_webviews;
};

}
