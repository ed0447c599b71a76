/*
 * Runs the application in-process with a Chromium engine that the harness can reach, and drives
 * its pages with short scripts while the loop turns. The constructor gives the base class a
 * factory whose TappedEngine writes the engine and its first environment into a shared EngineTap,
 * which create_side_page reads later. Each wait goes through execute, which posts one script and
 * pumps until its completion arrives. evaluate uses two scripts: one stores the settled value
 * under a numeric id in the page, and the other is polled until that slot holds an entry.
 * wait_until and navigate poll truthy expressions the same way, pausing in between_polls.
 */
#include "ChromiumApplication.h"

#include <string>

#include "shell/webview/chromium/ChromiumEngine.h"

namespace kesto::test {

namespace {

// Long enough not to spin on a busy machine, short enough not to slow a test down.
constexpr std::chrono::milliseconds POLL_INTERVAL { 10 };

// Copies the base options and wraps adjust_context so the front end's location is set first. The
// caller's own adjustment, if any, runs afterwards and can still override it.
InProcessApplication::Options with_frontend(ChromiumApplication::Options options)
{
    InProcessApplication::Options base = options;
    // Captures the URL and the caller's function by value, since the by-value options parameter is
    // gone by the time the context is adjusted.
    base.adjust_context = [frontend = options.frontend_url, adjust = std::move(options.adjust_context)](ApplicationContext& context) {
        // A development build opens the development server instead: both point here.
        context.settings.build.frontend_location = config::FrontendUrl { frontend };
        context.settings.build.development_server_url = frontend;
        if (adjust)
            adjust(context);
    };
    return base;
}

// Settles the expression's value (awaited) into a slot of the page, as
// [ok, JSON text of the value or of the error's message].
std::string awaiting_script(uint64_t id, std::string const& expression)
{
    // The expression sits in parentheses on lines of its own, so a trailing line comment in it
    // cannot swallow the closing text. Promise.resolve settles plain values and promises alike.
    // Both a synchronous throw and a rejection reach settle(false, ...), and settle stores
    // describe's text if JSON.stringify itself throws. The script returns the id at once. For
    // example, id 3 with "1+1" leaves store[3] = [true, "2"].
    return R"((function () {
    const id = )" + std::to_string(id) + R"(;
    const store = window.__kesto_e2e_results || (window.__kesto_e2e_results = {});
    const describe = (error) => {
        if (typeof error === 'string')
            return error;
        if (error instanceof Error)
            return String(error);
        return JSON.stringify(error) ?? String(error);
    };
    const settle = (ok, value) => {
        try {
            store[id] = [ok, JSON.stringify(value === undefined ? null : value) ?? 'null'];
        } catch (error) {
            store[id] = [false, JSON.stringify(describe(error))];
        }
    };
    try {
        Promise.resolve((
)" + expression + R"(
        )).then((value) => settle(true, value), (error) => settle(false, describe(error)));
    } catch (error) {
        settle(false, describe(error));
    }
    return id;
})())";
}

// Returns the stored [ok, text] pair for the id and deletes it, so each result is taken once. It
// returns null until the expression settles, or while the store does not exist yet.
std::string taking_script(uint64_t id)
{
    return R"((function () {
    const store = window.__kesto_e2e_results;
    const entry = store && store[)" + std::to_string(id) + R"(];
    if (!entry)
        return null;
    delete store[)" + std::to_string(id) + R"(];
    return entry;
})())";
}

}

// Shared by the harness and the TappedEngine. The destructor clears engine, and environment is
// weak, so holding the tap never keeps the browser alive.
struct ChromiumApplication::EngineTap {
    webview::Engine* engine { nullptr };
    std::weak_ptr<webview::Environment> environment;
};

namespace {

// The application's engine, passing everything on, which keeps what a side page needs: the
// engine itself and the environment the application made.
class TappedEngine final : public webview::Engine {
public:
    TappedEngine(std::unique_ptr<webview::Engine> engine, std::shared_ptr<ChromiumApplication::EngineTap> tap)
        : m_engine(std::move(engine))
        , m_tap(std::move(tap))
    {
        m_tap->engine = m_engine.get();
    }

    // Clearing the pointer makes create_side_page report failure instead of reaching a destroyed
    // engine.
    ~TappedEngine() override { m_tap->engine = nullptr; }

    std::optional<std::string> installed_runtime_version() override { return m_engine->installed_runtime_version(); }

    Result<std::shared_ptr<webview::Environment>> create_environment(webview::EnvironmentOptions const& options) override
    {
        return kept(m_engine->create_environment(options));
    }

    Result<std::shared_ptr<webview::Environment>> start_environment(webview::EnvironmentOptions const& options, webview::EnvironmentStarted on_started) override
    {
        return kept(m_engine->start_environment(options, std::move(on_started)));
    }

    Result<std::unique_ptr<webview::Controller>> create_controller(std::shared_ptr<webview::Environment> const& environment, uint64_t host_window, webview::ControllerEvents& events) override
    {
        return m_engine->create_controller(environment, host_window, events);
    }

private:
    // Records the first environment that succeeds, or a later one once the recorded one has
    // expired. The result passes back unchanged.
    Result<std::shared_ptr<webview::Environment>> kept(Result<std::shared_ptr<webview::Environment>> environment)
    {
        if (environment && m_tap->environment.expired())
            m_tap->environment = *environment;
        return environment;
    }

    std::unique_ptr<webview::Engine> m_engine;
    std::shared_ptr<ChromiumApplication::EngineTap> m_tap;
};

}

ChromiumApplication::ChromiumApplication(Options options)
    : ChromiumApplication(std::move(options), std::make_shared<EngineTap>())
{
}

// The factory lambda and m_engine_tap hold the same tap, made before the base class is built, so
// the tap exists for the factory to capture; the engine fills it in only when the application
// makes its engine.
ChromiumApplication::ChromiumApplication(Options options, std::shared_ptr<EngineTap> tap)
    : InProcessApplication(with_frontend(options), [this, on_display = options.on_display, tap](webview::MainThreadPoster poster) -> std::unique_ptr<webview::Engine> {
        // desktop() is reached through this only when the factory runs. With on_display the engine
        // hosts its pages in the desktop's windows; otherwise it gets null.
        webview::NativeWindowHost* display = on_display ? &desktop() : nullptr;
        return std::make_unique<TappedEngine>(std::make_unique<webview::chromium::ChromiumEngine>(std::move(poster), display), tap);
    })
    , m_engine_tap(std::move(tap))
{
}

Result<std::unique_ptr<webview::Controller>> ChromiumApplication::create_side_page(webview::ControllerEvents& events)
{
    // Locking keeps the environment alive while the controller is made. Either part missing means
    // the browser has not started yet or is gone.
    auto environment = m_engine_tap->environment.lock();
    if (!m_engine_tap->engine || !environment)
        return failure("the application has no browser");
    return m_engine_tap->engine->create_controller(environment, 1, events);
}

ChromiumApplication::~ChromiumApplication() = default;

// Fails if setup did not finish within the base class's wait, or reported a failure. Each web
// view's wait then gets the full timeout, so the total time can exceed it.
bool ChromiumApplication::start_and_load(std::chrono::milliseconds timeout)
{
    start_and_set_up();
    if (!application().setup_done() || application().setup_failure())
        return false;
    for (auto const& label : shell().webview_labels()) {
        // A new web view starts on about:blank, or on a data: page when drawn on a display, so
        // neither counts as loaded.
        if (!wait_until(label, "document.readyState === 'complete' && location.href !== 'about:blank' && location.protocol !== 'data:'", timeout))
            return false;
    }
    return true;
}

Result<std::string> ChromiumApplication::execute(std::string const& webview_label, std::string const& script, std::chrono::milliseconds timeout)
{
    // The completion may come after a timeout, when this frame is gone.
    auto outcome = std::make_shared<std::optional<Result<std::string>>>();
    shell().evaluate_script(webview_label, script, [outcome](Result<std::string> result) { *outcome = std::move(result); });
    // Pumps with the default Nap idle until the callback has filled the slot; a completion that
    // arrives after the timeout writes only into the shared slot.
    if (!pump_until([&] { return outcome->has_value(); }, timeout))
        return failure("the script did not complete in time");
    return std::move(**outcome);
}

void ChromiumApplication::between_polls()
{
    pump_for(POLL_INTERVAL);
}

// The id from m_next_evaluation keeps separate calls apart in the page's store. The first execute
// only starts the expression; each later one tries to take its slot. A null or malformed reply
// means not settled yet, so the loop pauses and retries until the shared deadline. Example:
// "Promise.reject(new Error('x'))" stores [false, "\"Error: x\""], whose second element parses to
// the string Error: x, which becomes the failure's message.
Result<Json> ChromiumApplication::evaluate(std::string const& webview_label, std::string const& expression, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    auto const remaining = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()); };
    uint64_t const id = m_next_evaluation++;
    if (auto started = execute(webview_label, awaiting_script(id, expression), timeout); !started)
        return std::unexpected(started.error());
    // If the first execute used up the time, remaining() is zero or less and no take is tried.
    while (remaining().count() > 0) {
        auto taken = execute(webview_label, taking_script(id), remaining());
        if (!taken)
            return std::unexpected(taken.error());
        auto const entry = Json::parse(*taken, nullptr, false);
        if (entry.is_array() && entry.size() == 2 && entry[0].is_boolean() && entry[1].is_string()) {
            auto value = Json::parse(entry[1].get<std::string>(), nullptr, false);
            if (entry[0].get<bool>())
                return value;
            // Falls back to the raw stored text when it does not parse to a string.
            return failure(value.is_string() ? value.get<std::string>() : entry[1].get<std::string>());
        }
        between_polls();
    }
    return failure("the expression did not settle in time");
}

// The !!(...) wrapper makes the engine report the JSON text true or false, and the newline keeps a
// trailing line comment from hiding the parenthesis. A failed execute counts as false and is
// retried, but an ended loop stops the wait, since nothing more can change.
bool ChromiumApplication::wait_until(std::string const& webview_label, std::string const& expression, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    std::string const script = "!!(" + expression + "\n)";
    while (std::chrono::steady_clock::now() < deadline) {
        auto const remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (auto value = execute(webview_label, script, remaining); value && *value == "true")
            return true;
        if (loop_ended())
            return false;
        between_polls();
    }
    return false;
}

bool ChromiumApplication::navigate(std::string const& webview_label, std::string const& url, std::chrono::milliseconds timeout)
{
    // The marker tells the document that was there from the one that replaces it.
    if (!execute(webview_label, "window.__kesto_e2e_replaced = true", timeout))
        return false;
    auto* record = shell().webview(webview_label);
    // An unknown label, a missing controller or a refused navigation each ends the call before any
    // waiting.
    if (!record || !record->controller || !record->controller->navigate(url))
        return false;
    // Only a new document lacks the marker, so this holds neither on the old page nor on a new one
    // that is still loading.
    return wait_until(webview_label, "!window.__kesto_e2e_replaced && document.readyState === 'complete'", timeout);
}

// Maps the client point to screen coordinates of the web view's host window. It then plays enter,
// over and drop in the order a user's drag makes them, and dispatches what they queued once. An
// unknown label does nothing.
void ChromiumApplication::drop_files(std::string const& webview_label, std::vector<std::string> const& paths, desktop::Point client_point)
{
    auto* record = shell().webview(webview_label);
    if (!record)
        return;
    auto const host = record->host_window;
    auto const at = desktop().client_to_screen(host, client_point);
    desktop().drag_files(host, desktop::DragKind::Enter, paths, at);
    desktop().drag_files(host, desktop::DragKind::Over, paths, at);
    desktop().drag_files(host, desktop::DragKind::Drop, paths, at);
    pump();
}

}
