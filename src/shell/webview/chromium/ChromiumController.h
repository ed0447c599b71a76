#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Json.h"
#include "shell/webview/Engine.h"

namespace kesto::webview::chromium {

class ChromiumEnvironment;

// One page of the browser, in a headless window of its own so that it is always the
// visible tab. Its frames in other processes (cross-origin iframes) are attached as they
// appear and get the same document scripts, binding and request filters before they run;
// its dedicated workers get the request filters.
// A navigation refused in on_navigation_starting is stopped if it has not committed yet:
// the browser does not wait for the answer.
class ChromiumController final : public Controller {
    struct Private { };

public:
    // A page of its own, or one the browser has made already (its target id): the first
    // page made while the browser started, or, when the browser draws on the display, the
    // page of an application window it has opened.
    static Result<std::unique_ptr<ChromiumController>> create(std::shared_ptr<ChromiumEnvironment> environment, ControllerEvents& events, std::optional<std::string> window_target = std::nullopt);

    ChromiumController(Private, std::shared_ptr<ChromiumEnvironment> environment, ControllerEvents& events, std::string target_id, std::string session_id);
    ~ChromiumController() override;

    // ^Controller
    void set_bounds(Bounds const& bounds) override;
    // The bounds last given, while the page lives.
    Result<Bounds> bounds() const override;
    void set_visible(bool visible) override;
    void set_default_background_color(Color color) override;
    void apply_settings(ControllerSettings const& settings) override;
    Result<void> add_script_to_execute_on_document_created(std::string const& script) override;
    Result<void> add_resource_requested_filter(std::string const& uri_pattern) override;
    Result<void> navigate(std::string const& url) override;
    // The completion runs on the main thread in every case, also when the page, the
    // document or the browser goes first (with an error then). A document is addressed by
    // its execution context in the session of its frame.
    void execute_script(std::string const& script, ScriptCompletion completion, DocumentId const& document = DocumentId::top_level(), ScriptValue value = ScriptValue::Returned) override;
    // Typed into the page as the keyboard would (Input.dispatchKeyEvent).
    void send_key_event(KeyEvent const& event) override;
    void close() override;

    std::string const& target_id() const { return m_target_id; }
    bool is_visible() const { return m_visible; }
    ControllerSettings const& settings() const { return m_settings; }

    // From the environment, on the main thread. Each may destroy the controller through
    // the events it raises, so none touches it afterwards.
    void handle_event(std::string const& session_id, std::string const& method, Json& params);
    void did_destroy_target();
    void did_crash(std::string const& status);
    void did_end_browser();

private:
    // A document's script context as the browser describes it.
    struct Context {
        std::string frame_id;
        // Unique across the browser's processes: a context of a later document never
        // takes it over, as it may the numeric id.
        std::string unique_id;
        // The page's own world, not an isolated one.
        bool is_default { false };
    };

    struct Session {
        // Execution context → its frame, to tell which document called the binding.
        std::unordered_map<int64_t, Context> contexts;
    };

    struct Navigation {
        bool active { false };
        bool committed { false };
        bool failed { false };
        std::string url;
    };

    void set_up_page();
    void attach_child(std::string const& parent_session, Json const& params);
    void prepare_session(std::string const& session_id);
    void prepare_worker_session(std::string const& session_id);
    // What the page's refusal of a setting does: the page cannot work without most of them.
    enum class Refusal { FailsThePage, Ignored };
    Result<void> call_on_all_sessions(std::string const& method, Json const& params, Refusal refusal = Refusal::FailsThePage);
    void send_setting(std::string_view method, Json const& params, std::string const& session_id, Refusal refusal = Refusal::FailsThePage);
    Json interception_parameters() const;
    void enable_interception(std::string const& session_id);
    Result<void> usable() const;

    void handle_binding_call(std::string const& session_id, Session& session, Json& params);
    void handle_context_event(Session& session, std::string const& method, Json const& params);
    // The session and evaluation parameters that reach a document, or an error when it is gone.
    Result<std::pair<std::string, Json>> evaluation_target(DocumentId const& document) const;
    void handle_request_paused(std::string const& session_id, Json& params);
    DocumentId::Frame frame_kind(std::string const& session_id, std::string const& frame_id) const;
    DocumentId requesting_document(std::string const& session_id, std::string const& frame_id) const;
    void handle_navigation_started(Json const& params);
    void handle_frame_navigated(std::string const& session_id, Json const& params);
    void finish_navigation(bool success);
    void fail(std::string const& reason);

    std::shared_ptr<ChromiumEnvironment> m_environment;
    ControllerEvents& m_events;
    MainThreadPoster m_poster;
    std::string m_target_id;
    std::string m_session_id;
    // Destroyed with the controller: an event handler checks it after calling out.
    std::shared_ptr<int> m_lifetime { std::make_shared<int>(0) };

    std::unordered_map<std::string, Session> m_sessions;
    std::unordered_map<std::string, std::string> m_frame_urls;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_filters;
    Navigation m_navigation;
    // Settings the page's session has not answered yet, and a navigation that waits for them.
    size_t m_unanswered_settings { 0 };
    std::optional<std::string> m_waiting_navigation;

    Bounds m_bounds;
    bool m_visible { true };
    Color m_background;
    ControllerSettings m_settings;

    bool m_closed { false };
    bool m_failed { false };
    bool m_close_requested { false };
};

}
