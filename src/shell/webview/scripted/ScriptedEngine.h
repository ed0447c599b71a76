#pragma once

#include <map>
#include <mutex>

#include "shell/webview/Engine.h"

namespace kesto::webview {

// An engine for tests: it records what the shell asks of it and lets the test act as the
// page — send requests to the resource filters, post messages, navigate, close itself,
// open pop-ups. Events are delivered on the main thread through the poster, as a real
// engine's are.
class ScriptedEngine final : public Engine {
public:
    class Page;

    // The answer to one request sent by the page; filled when the shell responds.
    struct PendingResponse {
        std::mutex mutex;
        std::optional<ResourceResponse> response;
        bool dropped { false };
    };

    explicit ScriptedEngine(MainThreadPoster poster, std::optional<std::string> runtime_version = "1.0.0");
    ~ScriptedEngine() override;

    // ^ Engine
    std::optional<std::string> installed_runtime_version() override;
    Result<std::shared_ptr<Environment>> create_environment(EnvironmentOptions const& options) override;
    Result<std::unique_ptr<Controller>> create_controller(std::shared_ptr<Environment> const& environment, uint64_t host_window, ControllerEvents& events) override;

    // ^ Inspection
    std::vector<EnvironmentOptions> const& environments_created() const { return m_environments_created; }
    size_t live_environment_count() const;
    // The page living in a host window, or null.
    Page* page_for_host(uint64_t host_window);
    std::vector<Page*> pages();

    // Decides what an executed script evaluates to (default: "null").
    using ScriptEvaluator = std::function<Result<std::string>(Page&, std::string const& script)>;
    void set_script_evaluator(ScriptEvaluator evaluator) { m_script_evaluator = std::move(evaluator); }

private:
    class ScriptedEnvironment;
    class ScriptedController;
    friend class ScriptedController;

    void forget(Page* page);

    MainThreadPoster m_poster;
    std::optional<std::string> m_runtime_version;
    std::vector<EnvironmentOptions> m_environments_created;
    std::map<std::string, std::weak_ptr<Environment>> m_environments;
    std::vector<Page*> m_pages;
    ScriptEvaluator m_script_evaluator;
};

// The page side of a scripted controller. Main thread, except where noted.
class ScriptedEngine::Page {
public:
    // One script the shell had evaluated, the document it ran in, and whether its value
    // was asked for.
    struct Evaluation {
        DocumentId document;
        std::string script;
        ScriptValue value { ScriptValue::Returned };
    };

    uint64_t host_window() const { return m_host_window; }
    bool closed() const { return m_closed; }
    Bounds const& bounds() const { return m_bounds; }
    bool visible() const { return m_visible; }
    std::optional<Color> background_color() const { return m_background; }
    std::optional<ControllerSettings> const& settings() const { return m_settings; }
    std::vector<std::string> const& document_scripts() const { return m_document_scripts; }
    std::vector<std::string> const& resource_filters() const { return m_resource_filters; }
    std::vector<std::string> const& navigations() const { return m_navigations; }
    std::string const& current_url() const { return m_current_url; }
    // Every script evaluated, in whichever document; evaluations() tells which.
    std::vector<std::string> const& executed_scripts() const { return m_executed_scripts; }
    std::vector<Evaluation> const& evaluations() const { return m_evaluations; }
    // The scripts evaluated in one document.
    std::vector<std::string> scripts_evaluated_in(DocumentId const& document) const;
    // The current top-level document; each navigation makes a new one.
    DocumentId const& top_document() const { return m_top_document; }
    std::vector<std::string> const& new_window_requests() const { return m_new_window_requests; }
    std::vector<KeyEvent> const& key_events() const { return m_key_events; }
    std::shared_ptr<Environment> const& environment() const { return m_environment; }

    // Sends a request as the page's fetch would; it reaches the shell only when its URL
    // matches a filter (otherwise the result is null). The request's document says which
    // document sent it (by default, the top-level one at the time). Any thread.
    std::shared_ptr<PendingResponse> send_request(ResourceRequest request);
    // window.chrome.webview.postMessage from the current top-level document.
    void post_message(std::string const& message);
    // A child frame's document at url appears in the current top-level document; it lives
    // until removed or until the top-level document is replaced.
    DocumentId open_child_document(std::string url);
    void remove_child_document(DocumentId const& document);
    // postMessage from a child document (or the top-level one); nothing when it is gone.
    void post_message_from(DocumentId const& document, std::string const& message);
    // The page navigates itself (a link or location change).
    void navigate_self(std::string const& url);
    void open_popup(std::string const& url);
    void close_self();
    void crash(std::string const& reason);
    // The engine cannot report the bounds while this is set.
    void fail_bounds_queries(std::optional<std::string> reason) { m_bounds_failure = std::move(reason); }

private:
    friend class ScriptedEngine;
    friend class ScriptedEngine::ScriptedController;

    bool matches_filter(std::string const& url) const;
    DocumentId new_document(std::string_view kind);
    // The URL of a live document, none when it is gone.
    std::optional<std::string> url_of(DocumentId const& document) const;

    ScriptedEngine* m_engine { nullptr };
    ControllerEvents* m_events { nullptr };
    std::shared_ptr<Environment> m_environment;
    uint64_t m_host_window { 0 };
    bool m_closed { false };
    Bounds m_bounds;
    std::optional<std::string> m_bounds_failure;
    bool m_visible { true };
    std::optional<Color> m_background;
    std::optional<ControllerSettings> m_settings;
    std::vector<std::string> m_document_scripts;
    std::vector<std::string> m_resource_filters;
    std::vector<std::string> m_navigations;
    std::string m_current_url;
    std::vector<std::string> m_executed_scripts;
    std::vector<Evaluation> m_evaluations;
    uint64_t m_documents_made { 0 };
    DocumentId m_top_document { new_document("top") };
    std::map<std::string, std::string> m_child_documents;
    std::vector<std::string> m_new_window_requests;
    std::vector<KeyEvent> m_key_events;
};

}
