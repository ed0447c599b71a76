#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Result.h"

namespace kesto::webview {

// The web-view engine: the operations the shell needs from an embedded browser engine,
// named after what the shell does with them. Every method is called on the main thread.
// Engine events are delivered on the main thread too: a backend whose engine speaks on
// another thread posts them through the MainThreadPoster it was created with.

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Posts a task to the main thread's loop. Returns false once the loop has ended, in which
// case the task is dropped.
using MainThreadPoster = std::function<bool(std::move_only_function<void()>)>;

struct EnvironmentOptions {
    // The folder that holds the browser; none lets the engine find the installed one.
    std::optional<std::filesystem::path> browser_executable_folder;
    // The host folder of the profile (cookies, storage, caches); none: the engine's default.
    std::optional<std::filesystem::path> user_data_folder;
    // The UI language as a locale name, e.g. "en-US".
    std::string language;
    // Extra browser arguments, as one text split at spaces.
    std::string additional_browser_arguments;
    // The data context accepts automation clients (developer tools protocol on loopback).
    bool open_to_automation { false };
};

struct Color {
    uint8_t red { 255 };
    uint8_t green { 255 };
    uint8_t blue { 255 };
    uint8_t alpha { 255 };
    friend bool operator==(Color const&, Color const&) = default;
};

// The settings applied to a new controller, in the order the shell applies them.
struct ControllerSettings {
    bool status_bar_enabled { false };
    bool default_context_menus_enabled { true };
    bool zoom_control_enabled { false };
    bool dev_tools_enabled { false };
    bool script_enabled { true };
    std::optional<std::string> user_agent;
    bool browser_accelerator_keys_enabled { true };
    bool general_autofill_enabled { true };
    bool pinch_zoom_enabled { false };
    bool swipe_navigation_enabled { false };
    bool non_client_region_support_enabled { true };
    friend bool operator==(ControllerSettings const&, ControllerSettings const&) = default;
};

// Physical pixels of the host window's client area, plus the scale factor that maps
// CSS pixels to physical ones (physical = CSS × scale).
struct Bounds {
    int32_t x { 0 };
    int32_t y { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
    double scale_factor { 1.0 };
    friend bool operator==(Bounds const&, Bounds const&) = default;
};


struct ResourceResponse {
    uint16_t status { 200 };
    std::string reason;
    HeaderList headers;
    std::vector<uint8_t> body;
};

// Answers one intercepted request. May be called later, from any thread, exactly once;
// a responder destroyed without answering leaves the request to the engine's default
// failure, so a dropped call never hangs the page forever.
class ResourceResponder {
public:
    virtual ~ResourceResponder() = default;
    virtual void respond(ResourceResponse response) = 0;
};

// A key going down or up while the web view has the keyboard: the user's typing, or input
// the program synthesizes (a menu's Copy sends Ctrl+C). The key is a Windows virtual-key
// code; the flags tell which modifiers are held.
struct KeyEvent {
    uint16_t virtual_key { 0 };
    bool pressed { true };
    bool control { false };
    bool shift { false };
    bool alt { false };
    bool meta { false };
    friend bool operator==(KeyEvent const&, KeyEvent const&) = default;
};

// Names one document of a web view: the one that posted a message, so that its answer can
// be evaluated there. It is a document, not a frame: once the frame navigates, the name
// no longer reaches anything, and what was meant for the old document is not evaluated in
// the new one. The default names the top-level document, whichever it is at the time.
// The engine alone reads the token.
class DocumentId {
public:
    enum class Frame {
        Child,
        // The web view's own frame, where the top-level documents are.
        Top,
    };

    DocumentId() = default;
    explicit DocumentId(std::string token, Frame frame = Frame::Child)
        : m_token(std::move(token))
        , m_frame(frame)
    {
    }

    static DocumentId top_level() { return {}; }
    bool is_top_level() const { return m_token.empty(); }
    // A document that is, or was, the top-level one, or the name of whichever is.
    bool is_in_top_frame() const { return is_top_level() || m_frame == Frame::Top; }
    std::string const& token() const { return m_token; }

    friend bool operator==(DocumentId const&, DocumentId const&) = default;

private:
    std::string m_token;
    Frame m_frame { Frame::Top };
};

// The largest request body an engine hands over. A larger one would only be refused, so
// it is neither copied nor decoded: the request carries its size alone.
inline constexpr size_t MAX_REQUEST_BODY = 32 * 1024 * 1024;

struct ResourceRequest {
    std::string method;
    std::string url;
    HeaderList headers;
    std::vector<uint8_t> body;
    // The document that sent it. A request from no document (a worker's) names one that
    // no script reaches and nothing was kept for.
    DocumentId document;
    // The size of a body above MAX_REQUEST_BODY, which `body` then does not hold.
    size_t withheld_body_size { 0 };

    size_t body_size() const { return withheld_body_size > 0 ? withheld_body_size : body.size(); }
};

// The completion of an executed script: the JSON text of the script's result, or the
// engine's error.
using ScriptCompletion = std::move_only_function<void(Result<std::string>)>;

// Whether an evaluation hands back what the script ends in. A page can make the functions
// a script calls return, or throw, any value it likes, of any size: a caller that does not
// read the value asks for none, and then learns only whether the script ran ("null") or
// threw.
enum class ScriptValue {
    Returned,
    Discarded,
};

// Receives a controller's events on the main thread.
class ControllerEvents {
public:
    virtual ~ControllerEvents() = default;
    // A top-level navigation is about to start; false cancels it.
    virtual bool on_navigation_starting(std::string const& url) = 0;
    virtual void on_content_loading() = 0;
    virtual void on_navigation_completed(std::string const& url, bool success) = 0;
    // The address of the top-level document changed: a new document committed, or the
    // document moved within itself (history entries, fragments).
    virtual void on_source_changed(std::string const&) { }
    // A page asked for a new window. The engine treats every request as handled: nothing
    // opens, whatever the shell does here.
    virtual void on_new_window_requested(std::string const& url) = 0;
    // The page asked to close itself (window.close()).
    virtual void on_window_close_requested() = 0;
    // A message from window.chrome.webview.postMessage, with the sending document's URL
    // and the document itself, which execute_script can address.
    virtual void on_web_message_received(std::string const& message, std::string const& source_url, DocumentId const& sender) = 0;
    // A request matched one of the controller's resource filters.
    virtual void on_resource_requested(ResourceRequest request, std::unique_ptr<ResourceResponder> responder) = 0;
    // The engine behind this controller failed (its process died); the controller is dead.
    virtual void on_process_failed(std::string const& reason) = 0;
};

class Controller {
public:
    virtual ~Controller() = default;

    virtual void set_bounds(Bounds const& bounds) = 0;
    // The bounds the engine reports for the web view, or its error.
    virtual Result<Bounds> bounds() const = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void set_default_background_color(Color color) = 0;
    virtual void apply_settings(ControllerSettings const& settings) = 0;
    // Runs in every frame of every later document, before the document's own scripts,
    // in the order added.
    virtual Result<void> add_script_to_execute_on_document_created(std::string const& script) = 0;
    // A URI wildcard such as "http://ipc.localhost/*"; matching requests go to
    // on_resource_requested instead of the network.
    virtual Result<void> add_resource_requested_filter(std::string const& uri_pattern) = 0;
    virtual Result<void> navigate(std::string const& url) = 0;
    // Evaluates the script in the document named (the top-level one unless told otherwise);
    // the completion runs on the main thread. A document that is gone gets nothing, and the
    // completion an error.
    virtual void execute_script(std::string const& script, ScriptCompletion completion, DocumentId const& document = DocumentId::top_level(), ScriptValue value = ScriptValue::Returned) = 0;
    // Hands the page a key event that the window system routed to the web view's window.
    // An engine that reads the keyboard from its own window has nothing to do here.
    virtual void send_key_event(KeyEvent const&) { }
    // Ends the page; no more events after this returns.
    virtual void close() = 0;
};

// One engine environment per user-data folder, shared by every controller using it.
class Environment {
public:
    virtual ~Environment() = default;
};

// Runs on the main thread once an environment started without waiting can make
// controllers, or with the reason it cannot.
using EnvironmentStarted = std::move_only_function<void(Result<void>)>;

class Engine {
public:
    virtual ~Engine() = default;

    // The installed runtime's version, or none when no runtime is installed.
    virtual std::optional<std::string> installed_runtime_version() = 0;
    virtual Result<std::shared_ptr<Environment>> create_environment(EnvironmentOptions const& options) = 0;
    // As create_environment, without the main thread waiting for the engine to start: the
    // environment comes back at once, and on_started runs once it can make controllers (or
    // cannot), unless the environment has been let go by then. An engine that is ready at
    // once runs on_started before returning.
    virtual Result<std::shared_ptr<Environment>> start_environment(EnvironmentOptions const& options, EnvironmentStarted on_started)
    {
        auto environment = create_environment(options);
        if (environment)
            on_started({});
        return environment;
    }
    // host_window is the desktop's handle of the child window the web view fills.
    virtual Result<std::unique_ptr<Controller>> create_controller(std::shared_ptr<Environment> const& environment, uint64_t host_window, ControllerEvents& events) = 0;
};

}
