#include "shell/webview/chromium/ChromiumController.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shell/webview/chromium/ChromiumEnvironment.h"
#include "shell/webview/chromium/EngineScripts.h"
#include "shell/webview/chromium/IllFormedMessage.h"
#include "shell/webview/chromium/KeyEventParameters.h"
#include "shell/webview/chromium/ProtocolMessage.h"
#include "shell/webview/chromium/ResourceInterception.h"
#include "shell/webview/chromium/UriWildcard.h"

namespace kesto::webview::chromium {

// Must match the name the engine's document script looks for.
static constexpr char const* BINDING_NAME = "__KESTO_WEBVIEW_BINDING__";
static constexpr char const* CLOSED = "the web view is closed";
static constexpr char const* FAILED = "the web view's browser process has ended";

namespace {

// Cross-origin frames, which run in processes of their own, and dedicated workers, whose
// requests the page's interception does not see; each is paused until it is set up.
Json const& auto_attach_parameters()
{
    static Json const parameters {
        { "autoAttach", true },
        { "waitForDebuggerOnStart", true },
        { "flatten", true },
        { "filter", Json::array({ Json { { "type", "iframe" } }, Json { { "type", "worker" } }, Json { { "exclude", true } } }) },
    };
    return parameters;
}

Json document_script_parameters(std::string const& source, bool run_in_current_documents)
{
    Json parameters { { "source", source } };
    if (run_in_current_documents)
        parameters["runImmediately"] = true;
    return parameters;
}

// A document's name: the session of its frame, the numeric id of its context there and the
// context's unique id, one per line.
DocumentId document_of(std::string const& session_id, int64_t context_id, std::string const& unique_id, DocumentId::Frame frame)
{
    return DocumentId(session_id + '\n' + std::to_string(context_id) + '\n' + unique_id, frame);
}

// The completion's value: the JSON text of the result, "null" for what JSON has no text
// for (undefined, functions, NaN), or the exception's description.
Result<std::string> to_script_result(Result<Json> reply)
{
    if (!reply)
        return std::unexpected(reply.error());
    if (auto exception = reply->find("exceptionDetails"); exception != reply->end() && exception->is_object()) {
        std::string description;
        if (auto thrown = exception->find("exception"); thrown != exception->end() && thrown->is_object())
            description = string_member(*thrown, "description");
        if (description.empty())
            description = string_member(*exception, "text");
        return failure(description.empty() ? std::string("the script threw an exception") : description);
    }
    auto const result = reply->find("result");
    if (result == reply->end() || !result->is_object())
        return std::string("null");
    // Functions and symbols come back as empty objects, but JSON has no text for them.
    std::string const type = string_member(*result, "type");
    if (type == "function" || type == "symbol")
        return std::string("null");
    if (auto value = result->find("value"); value != result->end())
        return to_json_text(*value);
    return std::string("null");
}


// The script as statements whose value is undefined, whatever it ends in, and whose
// exception, if any, is one of ours: neither a value nor a thrown one comes from the page.
std::string without_value(std::string const& script)
{
    return "try {\n" + script + "\n} catch (_) { throw 0; }\nvoid 0;\n";
}

// An evaluation that hands back no value: it ran, or it threw.
Result<std::string> to_ran_or_threw(Result<Json> const& reply)
{
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->contains("exceptionDetails"))
        return failure("the script threw an exception");
    return std::string("null");
}

}

Result<std::unique_ptr<ChromiumController>> ChromiumController::create(std::shared_ptr<ChromiumEnvironment> environment, ControllerEvents& events, std::optional<std::string> window_target)
{
    if (!environment->is_running())
        return failure(FAILED);
    auto& connection = environment->connection();
    std::string target_id;
    if (window_target) {
        target_id = std::move(*window_target);
    } else {
        // A window per page: in a shared window only the last page would be visible, and
        // the others would run as background tabs.
        auto created = connection.call("Target.createTarget", Json { { "url", "about:blank" }, { "newWindow", true } });
        if (!created)
            return failure("cannot create the web view: " + created.error().message);
        target_id = string_member(*created, "targetId");
    }
    auto attached = connection.call("Target.attachToTarget", Json { { "targetId", target_id }, { "flatten", true } });
    if (!attached) {
        connection.send("Target.closeTarget", Json { { "targetId", target_id } });
        return failure("cannot create the web view: " + attached.error().message);
    }
    auto controller = std::make_unique<ChromiumController>(Private {}, std::move(environment), events, target_id, string_member(*attached, "sessionId"));
    controller->set_up_page();
    return controller;
}

ChromiumController::ChromiumController(Private, std::shared_ptr<ChromiumEnvironment> environment, ControllerEvents& events, std::string target_id, std::string session_id)
    : m_environment(std::move(environment))
    , m_events(events)
    , m_poster(m_environment->poster())
    , m_target_id(std::move(target_id))
    , m_session_id(std::move(session_id))
{
    m_sessions[m_session_id] = Session {};
    m_environment->register_page(m_target_id, *this);
    m_environment->register_session(m_session_id, *this);
}

ChromiumController::~ChromiumController()
{
    close();
}

void ChromiumController::set_up_page()
{
    // The binding and the engine's script come before anything else, so that they are in
    // place for every document, the current one included.
    struct Step {
        char const* method;
        Json parameters;
    };
    Step const steps[] = {
        { "Runtime.addBinding", Json { { "name", BINDING_NAME } } },
        { "Page.addScriptToEvaluateOnNewDocument", document_script_parameters(std::string(scripts::EngineShim_js()), true) },
        { "Page.enable", Json::object() },
        { "Runtime.enable", Json::object() },
        { "Target.setAutoAttach", auto_attach_parameters() },
        { "Emulation.setFocusEmulationEnabled", Json { { "enabled", true } } },
    };
    for (auto const& step : steps) {
        // A page on the display has real focus, which the emulation would hide.
        if (m_environment->draws_on_display() && std::string_view(step.method) == "Emulation.setFocusEmulationEnabled")
            continue;
        send_setting(step.method, step.parameters, m_session_id);
    }
}

Result<void> ChromiumController::usable() const
{
    if (m_closed)
        return failure(CLOSED);
    if (m_failed || !m_environment || !m_environment->is_running())
        return failure(FAILED);
    return {};
}

// Nothing waits for the answers on the main thread: a session carries out its commands in
// the order they were sent, and a frame attached later is given the state kept here.
Result<void> ChromiumController::call_on_all_sessions(std::string const& method, Json const& params, Refusal refusal)
{
    if (auto ready = usable(); !ready)
        return ready;
    for (auto const& [session_id, session] : m_sessions)
        send_setting(method, params, session_id, refusal);
    return {};
}

// A frame may go away meanwhile; only the page's own answers count, and the page's
// navigation waits for them, so that its first request already meets every filter.
void ChromiumController::send_setting(std::string_view method, Json const& params, std::string const& session_id, Refusal refusal)
{
    if (session_id != m_session_id) {
        m_environment->connection().send(method, params, session_id);
        return;
    }
    ++m_unanswered_settings;
    m_environment->connection().send(method, params, session_id,
        [poster = m_poster, lifetime = std::weak_ptr(m_lifetime), this, method = std::string(method), refusal](Result<Json> reply) {
            poster([lifetime, this, method, refusal, error = reply ? std::string() : reply.error().message] {
                if (!lifetime.lock())
                    return;
                --m_unanswered_settings;
                if (!error.empty() && refusal == Refusal::FailsThePage) {
                    fail("cannot set up the web view: " + method + ": " + error);
                    return;
                }
                if (m_unanswered_settings == 0 && m_waiting_navigation && usable())
                    m_environment->connection().send("Page.navigate", Json { { "url", *std::exchange(m_waiting_navigation, std::nullopt) } }, m_session_id);
            });
        });
}

Result<Bounds> ChromiumController::bounds() const
{
    if (auto live = usable(); !live)
        return std::unexpected(live.error());
    return m_bounds;
}

void ChromiumController::set_bounds(Bounds const& bounds)
{
    m_bounds = bounds;
    // On the display the page's window is sized with its host window.
    if (!usable() || m_environment->draws_on_display())
        return;
    double const scale = bounds.scale_factor > 0 ? bounds.scale_factor : 1.0;
    // CSS pixels × scale = physical pixels. Zero would lift the override altogether, so an
    // empty client area keeps one pixel.
    auto const css = [scale](uint32_t physical) { return std::max<long>(1, std::lround(physical / scale)); };
    m_environment->connection().send("Emulation.setDeviceMetricsOverride",
        Json {
            { "width", css(bounds.width) },
            { "height", css(bounds.height) },
            { "deviceScaleFactor", scale },
            { "mobile", false },
        },
        m_session_id);
}

void ChromiumController::set_visible(bool visible)
{
    // A headless page has no screen to leave; a hidden one only stops looking focused.
    m_visible = visible;
    if (usable() && !m_environment->draws_on_display())
        m_environment->connection().send("Emulation.setFocusEmulationEnabled", Json { { "enabled", visible } }, m_session_id);
}

void ChromiumController::set_default_background_color(Color color)
{
    m_background = color;
    if (!usable())
        return;
    m_environment->connection().send("Emulation.setDefaultBackgroundColorOverride",
        Json { { "color", Json { { "r", color.red }, { "g", color.green }, { "b", color.blue }, { "a", color.alpha / 255.0 } } } },
        m_session_id);
}

void ChromiumController::apply_settings(ControllerSettings const& settings)
{
    // Scripts and the user agent have counterparts in the browser; the rest describes
    // window chrome a headless page does not have, and is kept for whoever asks.
    m_settings = settings;
    (void)call_on_all_sessions("Emulation.setScriptExecutionDisabled", Json { { "value", !settings.script_enabled } }, Refusal::Ignored);
    if (settings.user_agent)
        (void)call_on_all_sessions("Emulation.setUserAgentOverride", Json { { "userAgent", *settings.user_agent } }, Refusal::Ignored);
}

Result<void> ChromiumController::add_script_to_execute_on_document_created(std::string const& script)
{
    if (auto ready = usable(); !ready)
        return ready;
    m_scripts.push_back(script);
    return call_on_all_sessions("Page.addScriptToEvaluateOnNewDocument", document_script_parameters(script, false));
}

Json ChromiumController::interception_parameters() const
{
    Json patterns = Json::array();
    for (auto const& filter : m_filters)
        patterns.push_back(Json { { "urlPattern", to_interception_pattern(filter) }, { "requestStage", "Request" } });
    return Json { { "patterns", std::move(patterns) } };
}

Result<void> ChromiumController::add_resource_requested_filter(std::string const& uri_pattern)
{
    if (auto ready = usable(); !ready)
        return ready;
    // Interception covers only the filters' addresses: other traffic never pauses.
    m_filters.push_back(uri_pattern);
    return call_on_all_sessions("Fetch.enable", interception_parameters());
}

Result<void> ChromiumController::navigate(std::string const& url)
{
    if (auto ready = usable(); !ready)
        return ready;
    if (m_unanswered_settings > 0)
        m_waiting_navigation = url;
    else
        m_environment->connection().send("Page.navigate", Json { { "url", url } }, m_session_id);
    return {};
}

Result<std::pair<std::string, Json>> ChromiumController::evaluation_target(DocumentId const& document) const
{
    if (document.is_top_level())
        return std::pair { m_session_id, Json::object() };
    static constexpr char const* GONE = "the document is gone";
    std::string_view const token = document.token();
    auto const first = token.find('\n');
    auto const second = first == std::string_view::npos ? first : token.find('\n', first + 1);
    if (second == std::string_view::npos)
        return failure(GONE);
    std::string const session_id(token.substr(0, first));
    std::string const unique_id(token.substr(second + 1));
    int64_t context_id = 0;
    auto const digits = token.substr(first + 1, second - first - 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), context_id).ptr != digits.data() + digits.size())
        return failure(GONE);
    // Known gone here already: its frame detached or its context was destroyed.
    auto const session = m_sessions.find(session_id);
    if (session == m_sessions.end())
        return failure(GONE);
    auto const context = session->second.contexts.find(context_id);
    if (context == session->second.contexts.end() || context->second.unique_id != unique_id)
        return failure(GONE);
    // The browser checks the unique id once more when it evaluates, should the document
    // have gone in the meantime.
    if (unique_id.empty())
        return std::pair { session_id, Json { { "contextId", context_id } } };
    return std::pair { session_id, Json { { "uniqueContextId", unique_id } } };
}

void ChromiumController::execute_script(std::string const& script, ScriptCompletion completion, DocumentId const& document, ScriptValue value)
{
    auto ready = usable();
    auto target = ready ? evaluation_target(document) : std::unexpected(ready.error());
    if (!target) {
        m_poster([completion = std::move(completion), error = target.error()]() mutable { completion(std::unexpected(error)); });
        return;
    }
    auto& [session_id, parameters] = *target;
    bool const returned = value == ScriptValue::Returned;
    parameters["expression"] = returned ? script : without_value(script);
    parameters["returnByValue"] = returned;
    parameters["awaitPromise"] = false;
    m_environment->connection().send("Runtime.evaluate", parameters, session_id,
        [poster = m_poster, completion = std::move(completion), returned](Result<Json> reply) mutable {
            poster([completion = std::move(completion), result = returned ? to_script_result(std::move(reply)) : to_ran_or_threw(reply)]() mutable {
                completion(std::move(result));
            });
        });
}

void ChromiumController::send_key_event(KeyEvent const& event)
{
    if (usable())
        m_environment->connection().send("Input.dispatchKeyEvent", key_event_parameters(event), m_session_id);
}

void ChromiumController::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_environment)
        return;
    for (auto const& [session_id, session] : m_sessions)
        m_environment->unregister_session(session_id);
    m_environment->unregister_page(m_target_id);
    if (m_environment->is_running())
        m_environment->connection().send("Target.closeTarget", Json { { "targetId", m_target_id } });
    m_sessions.clear();
    // The last page going may end the browser, unless the environment is still held.
    m_environment.reset();
}

void ChromiumController::handle_event(std::string const& session_id, std::string const& method, Json& params)
{
    if (m_closed || m_failed)
        return;
    auto session = m_sessions.find(session_id);
    if (session == m_sessions.end())
        return;
    bool const is_page = session_id == m_session_id;

    if (method == "Runtime.bindingCalled") {
        handle_binding_call(session_id, session->second, params);
    } else if (method == "Fetch.requestPaused") {
        handle_request_paused(session_id, params);
    } else if (method.starts_with("Runtime.executionContext")) {
        handle_context_event(session->second, method, params);
    } else if (method == "Page.frameNavigated") {
        handle_frame_navigated(session_id, params);
    } else if (method == "Page.navigatedWithinDocument") {
        std::string const frame_id = string_member(params, "frameId");
        m_frame_urls[frame_id] = string_member(params, "url");
        if (is_page && frame_id == m_target_id)
            m_events.on_source_changed(m_frame_urls[frame_id]);
    } else if (method == "Page.frameDetached") {
        if (string_member(params, "reason") == "remove")
            m_frame_urls.erase(string_member(params, "frameId"));
    } else if (method == "Target.attachedToTarget") {
        attach_child(session_id, params);
    } else if (method == "Target.detachedFromTarget") {
        std::string const child = string_member(params, "sessionId");
        if (child != m_session_id && m_sessions.erase(child) > 0)
            m_environment->unregister_session(child);
    } else if (is_page && method == "Page.frameStartedNavigating") {
        if (string_member(params, "frameId") == m_target_id)
            handle_navigation_started(params);
    } else if (is_page && method == "Page.loadEventFired") {
        if (m_navigation.active && m_navigation.committed)
            finish_navigation(!m_navigation.failed);
    } else if (is_page && method == "Page.frameStoppedLoading") {
        if (string_member(params, "frameId") == m_target_id && m_navigation.active)
            finish_navigation(m_navigation.committed && !m_navigation.failed);
    } else if (method == "Page.windowOpen") {
        // A link or a form with a new-window target; the environment closes the window
        // before it loads anything.
        m_events.on_new_window_requested(string_member(params, "url"));
    } else if (method == "Page.javascriptDialogOpening" && !m_environment->draws_on_display()) {
        // No one sees a headless page's dialog: it is answered at once, as the desktop
        // answers a modal dialog no one sees, with its default button (OK, with the
        // prompt's default text).
        m_environment->connection().send("Page.handleJavaScriptDialog", Json { { "accept", true }, { "promptText", string_member(params, "defaultPrompt") } }, session_id);
    }
}

void ChromiumController::attach_child(std::string const& parent_session, Json const& params)
{
    std::string const child = string_member(params, "sessionId");
    auto const& info = params.value("targetInfo", Json::object());
    auto& connection = m_environment->connection();
    std::string const type = info.value("type", "");
    if (type != "iframe" && type != "worker") {
        connection.send("Runtime.runIfWaitingForDebugger", Json::object(), child);
        connection.send("Target.detachFromTarget", Json { { "sessionId", child } }, parent_session);
        return;
    }
    m_sessions[child] = Session {};
    m_environment->register_session(child, *this);
    if (type == "worker")
        prepare_worker_session(child);
    else
        prepare_session(child);
}

// A worker has no document to script, but its requests to the filtered addresses are
// the page's too: they are intercepted before it runs, and so are those of its own workers.
void ChromiumController::prepare_worker_session(std::string const& session_id)
{
    auto& connection = m_environment->connection();
    enable_interception(session_id);
    connection.send("Target.setAutoAttach", auto_attach_parameters(), session_id);
    connection.send("Runtime.runIfWaitingForDebugger", Json::object(), session_id);
}

// A frame attached on its own is paused before its page scripts run: it gets everything the
// page got, in the same order, and only then goes on. Its document may exist already (a
// sandboxed srcdoc frame is created with its document in a process of its own), so the
// scripts run in the current document too.
void ChromiumController::prepare_session(std::string const& session_id)
{
    auto& connection = m_environment->connection();
    connection.send("Runtime.addBinding", Json { { "name", BINDING_NAME } }, session_id);
    connection.send("Page.addScriptToEvaluateOnNewDocument", document_script_parameters(std::string(scripts::EngineShim_js()), true), session_id);
    for (auto const& script : m_scripts)
        connection.send("Page.addScriptToEvaluateOnNewDocument", document_script_parameters(script, true), session_id);
    connection.send("Page.enable", Json::object(), session_id);
    connection.send("Runtime.enable", Json::object(), session_id);
    enable_interception(session_id);
    if (!m_settings.script_enabled)
        connection.send("Emulation.setScriptExecutionDisabled", Json { { "value", true } }, session_id);
    if (m_settings.user_agent)
        connection.send("Emulation.setUserAgentOverride", Json { { "userAgent", *m_settings.user_agent } }, session_id);
    connection.send("Target.setAutoAttach", auto_attach_parameters(), session_id);
    connection.send("Runtime.runIfWaitingForDebugger", Json::object(), session_id);
}

// The pause events of the filtered requests.
void ChromiumController::enable_interception(std::string const& session_id)
{
    if (m_filters.empty())
        return;
    m_environment->connection().send("Fetch.enable", interception_parameters(), session_id);
}

void ChromiumController::handle_context_event(Session& session, std::string const& method, Json const& params)
{
    if (method == "Runtime.executionContextCreated") {
        auto const& context = params.value("context", Json::object());
        auto const& data = context.value("auxData", Json::object());
        if (context.contains("id") && context["id"].is_number_integer())
            session.contexts[context["id"].get<int64_t>()] = Context { string_member(data, "frameId"), string_member(context, "uniqueId"), data.value("isDefault", false) };
    } else if (method == "Runtime.executionContextDestroyed") {
        if (auto id = params.find("executionContextId"); id != params.end() && id->is_number_integer()) {
            session.contexts.erase(id->get<int64_t>());
        } else if (std::string const unique_id = string_member(params, "executionContextUniqueId"); !unique_id.empty()) {
            std::erase_if(session.contexts, [&](auto const& entry) { return entry.second.unique_id == unique_id; });
        }
    } else if (method == "Runtime.executionContextsCleared") {
        session.contexts.clear();
    }
}

void ChromiumController::handle_binding_call(std::string const& session_id, Session& session, Json& params)
{
    if (string_member(params, "name") != BINDING_NAME)
        return;
    auto const payload_member = params.find("payload");
    if (payload_member == params.end() || !payload_member->is_string())
        return;
    // A message may be as large as a page makes it: it is taken, not copied.
    std::string payload = std::move(payload_member->get_ref<std::string&>());
    if (payload.empty())
        return;
    if (payload[0] == 'm' || payload[0] == 'u') {
        // A message from a context the browser never described has no document to answer.
        auto const id = params.find("executionContextId");
        if (id == params.end() || !id->is_number_integer())
            return;
        auto const context = session.contexts.find(id->get<int64_t>());
        if (context == session.contexts.end())
            return;
        std::string source_url;
        if (auto url = m_frame_urls.find(context->second.frame_id); url != m_frame_urls.end())
            source_url = url->second;
        std::string const text = payload[0] == 'm' ? std::move(payload.erase(0, 1)) : ill_formed_message_text(std::string_view(payload).substr(1));
        m_events.on_web_message_received(text, source_url, document_of(session_id, context->first, context->second.unique_id, frame_kind(session_id, context->second.frame_id)));
        return;
    }
    // A script asked for a new window; the engine script opened none.
    if (payload[0] == 'w') {
        m_events.on_new_window_requested(payload.substr(1));
        return;
    }
    // Only the top-level document asks to close the window.
    if (payload == "c" && session_id == m_session_id && !m_close_requested) {
        m_close_requested = true;
        m_events.on_window_close_requested();
    }
}

void ChromiumController::handle_request_paused(std::string const& session_id, Json& params)
{
    auto& connection = m_environment->connection();
    std::string const request_id = string_member(params, "requestId");
    Json& request = params["request"];
    if (!request.is_object())
        request = Json::object();
    std::string const url = string_member(request, "url");
    bool const at_response = params.contains("responseStatusCode") || params.contains("responseErrorReason");
    bool const filtered = std::ranges::any_of(m_filters, [&](auto const& filter) { return uri_wildcard_matches(filter, url); });
    if (at_response || !filtered) {
        connection.send("Fetch.continueRequest", Json { { "requestId", request_id } }, session_id);
        return;
    }
    auto responder = std::make_unique<PausedRequestResponder>(m_environment->weak_connection(), session_id, request_id);
    auto resource_request = to_resource_request(request);
    resource_request.document = requesting_document(session_id, string_member(params, "frameId"));
    m_events.on_resource_requested(std::move(resource_request), std::move(responder));
}

DocumentId::Frame ChromiumController::frame_kind(std::string const& session_id, std::string const& frame_id) const
{
    return session_id == m_session_id && frame_id == m_target_id ? DocumentId::Frame::Top : DocumentId::Frame::Child;
}

// The page's own world in the frame holds its current document. Requests that come from no
// frame's document (a worker's) get a name that no evaluation accepts and no data was kept for.
DocumentId ChromiumController::requesting_document(std::string const& session_id, std::string const& frame_id) const
{
    if (auto session = m_sessions.find(session_id); session != m_sessions.end() && !frame_id.empty()) {
        for (auto const& [context_id, context] : session->second.contexts) {
            if (context.is_default && context.frame_id == frame_id)
                return document_of(session_id, context_id, context.unique_id, frame_kind(session_id, frame_id));
        }
    }
    return DocumentId(session_id + "\nno document\n" + frame_id);
}

void ChromiumController::handle_navigation_started(Json const& params)
{
    std::string const type = string_member(params, "navigationType");
    if (type == "sameDocument" || type == "historySameDocument")
        return;
    // A navigation that replaces one still in flight ends that one first.
    if (m_navigation.active) {
        std::weak_ptr<int> const alive = m_lifetime;
        finish_navigation(false);
        if (alive.expired() || m_closed || m_failed)
            return;
    }
    std::string const url = string_member(params, "url");
    m_navigation = Navigation { .active = true, .committed = false, .failed = false, .url = url };
    std::weak_ptr<int> const alive = m_lifetime;
    bool const proceed = m_events.on_navigation_starting(url);
    if (alive.expired() || m_closed || m_failed)
        return;
    // The browser reports a start without waiting for an answer, so a refusal stops what
    // is still in flight; a document that has already committed stays. The shell of this
    // program lets every navigation proceed.
    if (!proceed)
        m_environment->connection().send("Page.stopLoading", Json::object(), m_session_id);
}

void ChromiumController::handle_frame_navigated(std::string const& session_id, Json const& params)
{
    auto const& frame = params.value("frame", Json::object());
    std::string const frame_id = string_member(frame, "id");
    std::string url = string_member(frame, "url") + string_member(frame, "urlFragment");
    m_frame_urls[frame_id] = url;
    if (session_id != m_session_id || frame.contains("parentId") || frame_id != m_target_id)
        return;
    std::string const unreachable = string_member(frame, "unreachableUrl");
    if (!m_navigation.active)
        m_navigation = Navigation { .active = true, .committed = false, .failed = false, .url = url };
    m_navigation.committed = true;
    m_navigation.failed = !unreachable.empty();
    m_navigation.url = m_navigation.failed ? unreachable : url;
    if (m_navigation.failed)
        return;
    std::weak_ptr<int> const alive = m_lifetime;
    m_events.on_source_changed(url);
    if (!alive.expired() && !m_closed && !m_failed)
        m_events.on_content_loading();
}

void ChromiumController::finish_navigation(bool success)
{
    m_navigation.active = false;
    m_events.on_navigation_completed(m_navigation.url, success);
}

void ChromiumController::fail(std::string const& reason)
{
    if (m_closed || m_failed)
        return;
    m_failed = true;
    m_events.on_process_failed(reason);
}

void ChromiumController::did_destroy_target()
{
    // The page went without being closed here (an automation client closed it, or the
    // page closed itself): to the shell that is the page asking to close.
    if (m_closed || m_failed || m_close_requested)
        return;
    m_close_requested = true;
    m_failed = true;
    m_events.on_window_close_requested();
}

void ChromiumController::did_crash(std::string const& status)
{
    fail("the web view's renderer process ended (" + status + ")");
}

void ChromiumController::did_end_browser()
{
    fail(FAILED);
}

}
