/*
 * Implements a test engine whose controllers and pages run without a browser. create_controller
 * gives each controller sole ownership of a Page and lists the page's raw pointer in the engine
 * until the controller is destroyed. The controller's calls write the page's recorded state, while
 * the test drives the page's methods to raise events on the shell's ControllerEvents. Script
 * completions and resource requests go through the main-thread poster, so they arrive later rather
 * than inside the call. Environments are shared per user data folder for as long as one is held.
 */
#include "shell/webview/scripted/ScriptedEngine.h"

#include <algorithm>

namespace kesto::webview {

// Keeps only the options it was created with; create_environment hands out one per user data
// folder.
class ScriptedEngine::ScriptedEnvironment final : public Environment {
public:
    explicit ScriptedEnvironment(EnvironmentOptions options)
        : m_options(std::move(options))
    {
    }
    EnvironmentOptions const& options() const { return m_options; }

private:
    EnvironmentOptions m_options;
};

class ScriptedEngine::ScriptedController final : public Controller {
public:
    ScriptedController(ScriptedEngine& engine, std::unique_ptr<Page> page)
        : m_engine(engine)
        , m_page(std::move(page))
    {
    }

    ~ScriptedController() override
    {
        // Unlists the page before it is destroyed, so page_for_host and pages never return it
        // afterwards; the engine must still exist here, since m_engine is a reference.
        m_engine.forget(m_page.get());
    }

    // ^ Controller
    void set_bounds(Bounds const& bounds) override { m_page->m_bounds = bounds; }
    Result<Bounds> bounds() const override
    {
        // While a test has set a bounds failure, the query fails with that reason instead of
        // returning the stored bounds.
        if (m_page->m_bounds_failure)
            return failure(*m_page->m_bounds_failure);
        return m_page->m_bounds;
    }
    void set_visible(bool visible) override { m_page->m_visible = visible; }
    void set_default_background_color(Color color) override { m_page->m_background = color; }
    void apply_settings(ControllerSettings const& settings) override { m_page->m_settings = settings; }

    Result<void> add_script_to_execute_on_document_created(std::string const& script) override
    {
        m_page->m_document_scripts.push_back(script);
        return {};
    }

    Result<void> add_resource_requested_filter(std::string const& uri_pattern) override
    {
        m_page->m_resource_filters.push_back(uri_pattern);
        return {};
    }

    Result<void> navigate(std::string const& url) override
    {
        if (m_page->m_closed)
            return failure("the web view is closed");
        // The URL is recorded before navigate_self, so it stays in navigations even when
        // on_navigation_starting cancels the navigation.
        m_page->m_navigations.push_back(url);
        m_page->navigate_self(url);
        return {};
    }

    void execute_script(std::string const& script, ScriptCompletion completion, DocumentId const& document = DocumentId::top_level(), ScriptValue = ScriptValue::Returned) override
    {
        // The default is resolved to the top-level document current at call time, and the
        // evaluation is recorded under that one.
        DocumentId const target = document.is_top_level() ? m_page->m_top_document : document;
        Result<std::string> result = std::string("null");
        // A document no longer live fails without recording the script; on a closed page this
        // check is skipped, so the script is still recorded and fails below.
        if (!m_page->m_closed && !m_page->url_of(target)) {
            // A real engine has no document of that name any more: nothing runs.
            m_engine.m_poster([completion = std::move(completion)]() mutable { completion(failure("the document is gone")); });
            return;
        }
        m_page->m_executed_scripts.push_back(script);
        m_page->m_evaluations.push_back({ target, script });
        if (m_page->m_closed)
            result = failure("the web view is closed");
        else if (m_engine.m_script_evaluator)
            result = m_engine.m_script_evaluator(*m_page, script);
        // A real engine completes later, on a later turn of the loop.
        m_engine.m_poster([completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
    }

    void send_key_event(KeyEvent const& event) override
    {
        m_page->m_key_events.push_back(event);
    }

    void close() override
    {
        m_page->m_closed = true;
    }

private:
    ScriptedEngine& m_engine;
    std::unique_ptr<Page> m_page;
};

ScriptedEngine::ScriptedEngine(MainThreadPoster poster, std::optional<std::string> runtime_version)
    : m_poster(std::move(poster))
    , m_runtime_version(std::move(runtime_version))
{
}

ScriptedEngine::~ScriptedEngine() = default;

std::optional<std::string> ScriptedEngine::installed_runtime_version()
{
    return m_runtime_version;
}

Result<std::shared_ptr<Environment>> ScriptedEngine::create_environment(EnvironmentOptions const& options)
{
    // Fails when the engine was constructed without a runtime version.
    if (!m_runtime_version)
        return failure("Could not find the webview runtime, make sure it is installed");
    // Environments are keyed by user data folder; every request without a folder shares one key.
    std::string const key = options.user_data_folder ? options.user_data_folder->string() : std::string {};
    // An expired entry is replaced rather than reused, and only newly made environments are added
    // to environments_created.
    if (auto it = m_environments.find(key); it != m_environments.end()) {
        if (auto existing = it->second.lock())
            return existing;
    }
    m_environments_created.push_back(options);
    std::shared_ptr<Environment> environment = std::make_shared<ScriptedEnvironment>(options);
    m_environments[key] = environment;
    return environment;
}

Result<std::unique_ptr<Controller>> ScriptedEngine::create_controller(std::shared_ptr<Environment> const& environment, uint64_t host_window, ControllerEvents& events)
{
    if (!environment)
        return failure("no environment");
    auto page = std::unique_ptr<Page>(new Page);
    page->m_engine = this;
    // The page keeps a raw pointer to events, which must outlive the controller.
    page->m_events = &events;
    page->m_environment = environment;
    page->m_host_window = host_window;
    m_pages.push_back(page.get());
    return std::unique_ptr<Controller>(new ScriptedController(*this, std::move(page)));
}

size_t ScriptedEngine::live_environment_count() const
{
    // Counts only entries whose environment is still held; expired entries stay in the map until
    // their key is requested again.
    return std::ranges::count_if(m_environments, [](auto const& entry) { return !entry.second.expired(); });
}

ScriptedEngine::Page* ScriptedEngine::page_for_host(uint64_t host_window)
{
    // When several pages share a host window, the first one listed is returned.
    auto it = std::ranges::find_if(m_pages, [&](Page* page) { return page->m_host_window == host_window; });
    return it == m_pages.end() ? nullptr : *it;
}

std::vector<ScriptedEngine::Page*> ScriptedEngine::pages()
{
    // A copy: destroying a controller while iterating it leaves the returned vector unchanged.
    return m_pages;
}

void ScriptedEngine::forget(Page* page)
{
    std::erase(m_pages, page);
}

// ^ Page

namespace {

// Fills the slot that send_request returned to the test: respond stores the response and releases
// the slot, so the destructor marks it dropped only when no response came.
class PendingResponder final : public ResourceResponder {
public:
    explicit PendingResponder(std::shared_ptr<ScriptedEngine::PendingResponse> slot)
        : m_slot(std::move(slot))
    {
    }
    ~PendingResponder() override
    {
        if (!m_slot)
            return;
        // Locked because the test may read the slot on another thread while the shell answers or
        // drops it.
        std::lock_guard lock(m_slot->mutex);
        m_slot->dropped = true;
    }
    void respond(ResourceResponse response) override
    {
        if (!m_slot)
            return;
        {
            std::lock_guard lock(m_slot->mutex);
            m_slot->response = std::move(response);
        }
        m_slot.reset();
    }

private:
    std::shared_ptr<ScriptedEngine::PendingResponse> m_slot;
};

bool wildcard_match(std::string_view pattern, std::string_view text)
{
    if (pattern.ends_with('*'))
        return text.starts_with(pattern.substr(0, pattern.size() - 1));
    return pattern == text;
}

}

bool ScriptedEngine::Page::matches_filter(std::string const& url) const
{
    return std::ranges::any_of(m_resource_filters, [&](std::string const& filter) { return wildcard_match(filter, url); });
}

std::shared_ptr<ScriptedEngine::PendingResponse> ScriptedEngine::Page::send_request(ResourceRequest request)
{
    auto slot = std::make_shared<PendingResponse>();
    // A closed page or an unmatched URL gets a slot already marked dropped, and the shell never
    // sees the request.
    if (m_closed || !matches_filter(request.url)) {
        std::lock_guard lock(slot->mutex);
        slot->dropped = true;
        return slot;
    }
    auto responder = std::make_unique<PendingResponder>(slot);
    // The lambda captures this, so the page must live until it runs; a page closed by then drops
    // the request, and destroying the unused responder marks the slot dropped.
    m_engine->m_poster([this, request = std::move(request), responder = std::move(responder)]() mutable {
        if (!m_closed)
            m_events->on_resource_requested(std::move(request), std::move(responder));
    });
    return slot;
}

DocumentId ScriptedEngine::Page::new_document(std::string_view kind)
{
    // Top and frame documents share one counter, so the first frame after the initial top-1 is
    // frame-2; the counter is declared before m_top_document, whose initializer calls this.
    return DocumentId(std::string(kind) + "-" + std::to_string(++m_documents_made), kind == "top" ? DocumentId::Frame::Top : DocumentId::Frame::Child);
}

std::optional<std::string> ScriptedEngine::Page::url_of(DocumentId const& document) const
{
    // The top document maps to the current URL, empty before the first navigation; child documents
    // are found by token alone.
    if (document == m_top_document)
        return m_current_url;
    if (auto child = m_child_documents.find(document.token()); child != m_child_documents.end())
        return child->second;
    return std::nullopt;
}

std::vector<std::string> ScriptedEngine::Page::scripts_evaluated_in(DocumentId const& document) const
{
    std::vector<std::string> scripts;
    for (auto const& evaluation : m_evaluations) {
        if (evaluation.document == document)
            scripts.push_back(evaluation.script);
    }
    return scripts;
}

void ScriptedEngine::Page::post_message(std::string const& message)
{
    post_message_from(m_top_document, message);
}

DocumentId ScriptedEngine::Page::open_child_document(std::string url)
{
    auto document = new_document("frame");
    m_child_documents.emplace(document.token(), std::move(url));
    return document;
}

void ScriptedEngine::Page::remove_child_document(DocumentId const& document)
{
    m_child_documents.erase(document.token());
}

void ScriptedEngine::Page::post_message_from(DocumentId const& document, std::string const& message)
{
    if (m_closed)
        return;
    // A gone document delivers nothing; a live one sends its own URL as the message's source.
    if (auto url = url_of(document))
        m_events->on_web_message_received(message, *url, document);
}

void ScriptedEngine::Page::navigate_self(std::string const& url)
{
    // on_navigation_starting returning false cancels: no new document, no URL change and no
    // further events.
    if (m_closed || !m_events->on_navigation_starting(url))
        return;
    // A new document, and with it new frames.
    m_top_document = new_document("top");
    // Replacing the top document ends every child document, so their later messages and scripts
    // are refused.
    m_child_documents.clear();
    m_current_url = url;
    m_events->on_source_changed(url);
    m_events->on_content_loading();
    // The events always come in this order, and completion is always reported as successful.
    m_events->on_navigation_completed(url, true);
}

void ScriptedEngine::Page::open_popup(std::string const& url)
{
    if (m_closed)
        return;
    m_new_window_requests.push_back(url);
    m_events->on_new_window_requested(url);
}

void ScriptedEngine::Page::close_self()
{
    // Only asks the shell to close; the page stays open until the controller's close is called.
    if (!m_closed)
        m_events->on_window_close_requested();
}

void ScriptedEngine::Page::crash(std::string const& reason)
{
    if (m_closed)
        return;
    // The page is closed by the time the handler runs, so calls it makes back into the page are
    // refused.
    m_closed = true;
    m_events->on_process_failed(reason);
}

}
