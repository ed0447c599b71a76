#include "ChromiumFixture.h"

#include "acl/AccessAuthority.h"
#include "acl/CustomSchemeRegistry.h"
#include "acl/OriginClassifier.h"
#include "bridge/BootstrapScripts.h"
#include "bridge/Channel.h"
#include "bridge/ChannelCommands.h"
#include "bridge/Transport.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// The same key goes to the transport and into the rendered transport script, so the page's calls
// carry the key the transport expects.
constexpr std::string_view KEY = "e2e-key-0123456789ab";

// Evaluates answers in the page through the test's loop. The page may be gone by the time
// a posted evaluation runs (the loop outlives each test), so it is reached weakly.
class PageHost final : public bridge::WebviewHost {
public:
    explicit PageHost(TaskLoop& loop)
        : m_poster(loop.poster())
    {
    }

    // The pointer is stored in the shared cell, so tasks already posted see the new value;
    // attaching null makes every later task do nothing.
    void attach(webview::Controller* controller) { *m_controller = controller; }

    // Only the web view "main" belongs to a window, also called "main"; every other label has
    // none.
    std::optional<std::string> window_of_webview(std::string const& label) const override
    {
        return label == "main" ? std::optional<std::string>("main") : std::nullopt;
    }

    // The window label is not used. The script runs later on the loop, in the given document, and
    // its result is dropped.
    void evaluate_later(std::string, webview::DocumentId document, std::string script) override
    {
        m_poster([controller = std::weak_ptr(m_controller), document = std::move(document), script = std::move(script)] {
            // Both the cell and the pointer in it may be gone by the time the task runs, so both
            // are checked.
            if (auto alive = controller.lock(); alive && *alive)
                (*alive)->execute_script(script, [](Result<std::string>) { }, document);
        });
    }

private:
    webview::MainThreadPoster m_poster;
    // Queued tasks hold only a weak_ptr to this cell, so the controller can be detached, or the
    // cell freed, without touching them.
    std::shared_ptr<webview::Controller*> m_controller { std::make_shared<webview::Controller*>(nullptr) };
};

// Hands the page's calls to the transport and records how they came.
class BridgeEvents final : public NullControllerEvents {
public:
    // This must be set before the page sends anything; the fixture sets it in its constructor.
    bridge::Transport* transport { nullptr };
    // POSTs to leave unanswered, so that the page's fetch fails.
    int posts_to_fail { 0 };
    // Counted so that open can wait for a load that starts after its own navigate.
    int completed_loads { 0 };
    // "<content type> <body>" of each POST, in arrival order.
    std::vector<std::string> posts;
    std::vector<std::string> messages;

    void on_navigation_completed(std::string const&, bool) override { ++completed_loads; }

    // Recorded first, then passed on to the transport under the web view label "main".
    void on_web_message_received(std::string const& message, std::string const& source_url, webview::DocumentId const& sender) override
    {
        messages.push_back(message);
        transport->handle_web_message("main", message, source_url, sender);
    }

    void on_resource_requested(webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) override
    {
        // Only POSTs are recorded or failed; any other request goes straight to the transport.
        if (request.method == "POST") {
            auto const type = bridge::find_header(request.headers, "Content-Type");
            // "(none)" stands in for a request that has no Content-Type header.
            posts.push_back(std::string(type.value_or("(none)")) + " " + std::string(request.body.begin(), request.body.end()));
            if (posts_to_fail > 0) {
                --posts_to_fail;
                // The responder is dropped unused, so the transport never answers this request.
                return;
            }
        }
        transport->handle_scheme_request("main", std::move(request), std::move(responder));
    }
};

class BridgeEndToEnd : public ChromiumTest {
protected:
    BridgeEndToEnd()
    {
        // On top of the built tables, both test commands are granted to window "main" with a local
        // execution context.
        auto tables = acl::build_permission_tables().value();
        for (auto const* command : { "echo", "hold" })
            tables.allowed[std::string("plugin:test|") + command] = { acl::ResolvedGrant { .scope_id = {}, .window_patterns = { "main" }, .webview_patterns = {}, .context = acl::ExecutionContext::local() } };
        authority = std::move(acl::AccessAuthority::create(std::move(tables)).value());
        // The classifier knows the test server's origin and the fixture's scheme registry.
        origins.emplace(web::parse_url(server.origin()).value(), schemes);

        bridge::CommandSet set("test");
        // Echo answers JSON with JSON and anything else with bytes, so each reply has the same
        // kind as its request.
        set.add("echo", [](bridge::Invocation invocation) {
            if (auto const* json = std::get_if<bridge::JsonBody>(&invocation.body))
                invocation.respond(bridge::Answer::json(json->value));
            else
                invocation.respond(bridge::Answer::bytes(std::get<bridge::Bytes>(invocation.body)));
        });
        // Hold answers nothing; the invocation waits in held until a test responds to it.
        set.add("hold", [this](bridge::Invocation invocation) { held.push_back(std::move(invocation)); });
        commands.add(std::move(set));
        commands.add(bridge::make_channel_command_set(channels->data_store()));
        transport = std::make_unique<bridge::Transport>(bridge::Transport::Dependencies {
            .invoke_key = std::string(KEY),
            .authority = *authority,
            .origins = *origins,
            .commands = commands,
            .host = host,
            .channels = *channels,
        });
        events.transport = transport.get();
    }

    // Detaching first makes any queued evaluation find no controller. Clearing held drops the
    // unanswered invocations in the destructor body, before any member is destroyed.
    ~BridgeEndToEnd() override
    {
        host.attach(nullptr);
        held.clear();
    }

    // The bridge scripts in their order; `before_ipc` runs after the core part and before
    // the ipc part, so that its calls are made while `ipc` does not exist yet.
    static std::vector<std::string> scripts(std::optional<std::string> before_ipc = {})
    {
        bridge::WebviewScriptOptions const options { .window_label = "main", .webview_label = "main" };
        // The native message bridge script always comes first.
        std::vector<std::string> list { std::string(bridge::native_message_bridge_script()) };
        if (!before_ipc) {
            auto rest = bridge::initialization_scripts(bridge::render_transport_script(KEY), options);
            list.insert(list.end(), rest.begin(), rest.end());
            return list;
        }
        auto rest = bridge::initialization_scripts(bridge::render_transport_script(KEY), options);
        auto const parts = bridge::render_core_bundle_parts(options);
        // Marker, transport, metadata; the bundle's parts one by one; the plugins.
        list.insert(list.end(), rest.begin(), rest.begin() + 3);
        for (auto const* part : { &parts.freeze_prototype, &parts.pattern, &parts.core, &parts.event })
            list.push_back("(function () { " + *part + "; })();");
        list.push_back(*before_ipc);
        list.push_back("(function () { " + parts.ipc + "; })();");
        list.insert(list.end(), rest.begin() + 4, rest.end());
        return list;
    }

    // Opens the page with the bridge installed and loads a blank document.
    bool open(std::vector<std::string> const& bridge_scripts)
    {
        // The "||" keeps any entries that a bridge script put into window.results before the
        // page's own script ran.
        server.serve("/app.html", "<!doctype html><title>app</title><script>window.results = window.results || [];</script>");
        auto controller = engine.create_controller(environment(), 1, events);
        if (!controller)
            return false;
        page = std::move(*controller);
        host.attach(page.get());
        for (auto const& script : bridge_scripts) {
            if (!page->add_script_to_execute_on_document_created(script))
                return false;
        }
        // Without this filter, the bridge's fetches would not reach on_resource_requested.
        if (!page->add_resource_requested_filter("http://ipc.localhost/*"))
            return false;
        // Counted before navigating, so only a load that starts after this point ends the wait.
        int const before = events.completed_loads;
        if (!page->navigate(server.origin() + "app.html"))
            return false;
        return loop.run_until([&] { return events.completed_loads > before; });
    }

    // Runs the script, then waits until window.results holds `count` entries; their JSON.
    std::string run_and_collect(std::string const& script, size_t count)
    {
        std::optional<Result<std::string>> done;
        // The "; 0" gives the script a plain completion value whatever the script itself ends
        // with.
        page->execute_script(script + "; 0", [&](Result<std::string> result) { done = std::move(result); });
        if (!loop.run_until([&] { return done.has_value(); }) || !*done)
            return "(script failed)";
        return collect(count);
    }

    std::string collect(size_t count)
    {
        std::string results;
        // Generous: a loaded machine can take seconds to run the page's calls.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<Result<std::string>> value;
            // The page serializes window.results itself, so the value read back is a string
            // holding the array's JSON.
            page->execute_script("JSON.stringify(window.results || [])", [&](Result<std::string> result) { value = std::move(result); });
            if (!loop.run_until([&] { return value.has_value(); }) || !*value)
                return "(no results)";
            auto parsed = Json::parse(**value, nullptr, false);
            // The engine hands back the string JSON-encoded, so it is unwrapped once; anything
            // else is kept as it came.
            results = parsed.is_string() ? parsed.get<std::string>() : **value;
            auto const list = Json::parse(results, nullptr, false);
            // With a count of 0, the first read is enough; this is how a test checks that nothing
            // has arrived yet.
            if (list.is_array() && list.size() >= count)
                break;
            loop.run_for(std::chrono::milliseconds(20));
        }
        // At the deadline, the last read is returned and the test's comparison reports what was
        // missing.
        return results;
    }

    // The host is built from the base fixture's loop and is declared before channels, which are
    // created over it.
    PageHost host { loop };
    BridgeEvents events;
    bridge::CommandRegistry commands;
    std::unique_ptr<acl::AccessAuthority> authority;
    acl::CustomSchemeRegistry schemes;
    std::optional<acl::OriginClassifier> origins;
    std::shared_ptr<bridge::ChannelHub> channels { bridge::ChannelHub::create(host) };
    std::unique_ptr<bridge::Transport> transport;
    std::vector<bridge::Invocation> held;
    // Declared last, so the page is destroyed before the transport and the host it calls.
    std::unique_ptr<webview::Controller> page;
};

}

TEST_F(BridgeEndToEnd, CallsMadeBeforeIpcExistsGoOutInOrder)
{
    // The script records whether ipc exists yet, then makes four calls before it does.
    ASSERT_TRUE(open(scripts(R"(
        window.results = ['ipc ' + ('ipc' in window.__KESTO_INTERNALS__)];
        for (let n = 0; n < 4; n++)
            window.__KESTO_INTERNALS__.invoke('plugin:test|echo', { n }).then((v) => window.results.push(v.n));
    )")));
    // Five entries: the marker entry, then the four answers.
    auto const results = Json::parse(collect(5), nullptr, false);
    ASSERT_TRUE(results.is_array());
    EXPECT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0], "ipc false");
    // They leave the page in order (the script tests show it); four requests under way at
    // once reach the native side in whatever order the engine hands them over.
    auto posts = events.posts;
    // Sorted, because the order in which the requests reach the native side is not fixed.
    std::ranges::sort(posts);
    EXPECT_EQ(posts, (std::vector<std::string> { R"(application/json {"n":0})", R"(application/json {"n":1})", R"(application/json {"n":2})", R"(application/json {"n":3})" }));
}

TEST_F(BridgeEndToEnd, TwoCallsInFlightResolveIndependently)
{
    ASSERT_TRUE(open(scripts()));
    std::string const start = R"(
        const invoke = window.__KESTO_INTERNALS__.invoke;
        invoke('plugin:test|hold', { n: 1 }).then((v) => window.results.push('first ' + v));
        invoke('plugin:test|hold', { n: 2 }).then((v) => window.results.push('second ' + v)))";
    // Hold answers nothing, so nothing has resolved yet.
    EXPECT_EQ(run_and_collect(start, 0), "[]");
    ASSERT_TRUE(loop.run_until([&] { return held.size() == 2; }));
    // Four callbacks are registered: two for each of the two calls in flight.
    EXPECT_EQ(run_and_collect("window.results.push(window.__KESTO_INTERNALS__.callbacks.size)", 1), "[4]");

    // The second call is answered first, so only a match by call, not by order, gives "second b".
    held[1].respond(bridge::Answer::json("b"));
    EXPECT_EQ(run_and_collect("", 2), R"([4,"second b"])");
    // The answered call removed both of its ids; the other call's two remain.
    EXPECT_EQ(run_and_collect("window.results.push(window.__KESTO_INTERNALS__.callbacks.size)", 3), R"([4,"second b",2])");

    held[0].respond(bridge::Answer::json("a"));
    EXPECT_EQ(run_and_collect("", 4), R"([4,"second b",2,"first a"])");
    // With both calls answered, no callback is left.
    EXPECT_EQ(run_and_collect("window.results.push(window.__KESTO_INTERNALS__.callbacks.size)", 5), R"([4,"second b",2,"first a",0])");
}

TEST_F(BridgeEndToEnd, PayloadsTravelByTheirKind)
{
    ASSERT_TRUE(open(scripts()));
    auto const results = run_and_collect(R"(
        const invoke = window.__KESTO_INTERNALS__.invoke;
        invoke('plugin:test|echo', [1, 2, 3]).then((v) => window.results.push('array ' + (v instanceof ArrayBuffer) + ' ' + new TextDecoder().decode(v)))
          .then(() => invoke('plugin:test|echo', new Uint8Array([104, 105])))
          .then((v) => window.results.push('bytes ' + new TextDecoder().decode(v)))
          .then(() => invoke('plugin:test|echo', { a: [1, { b: null }] }))
          .then((v) => window.results.push('json ' + JSON.stringify(v)))
          .then(() => invoke('plugin:test|echo'))
          .then((v) => window.results.push('none ' + JSON.stringify(v))))",
        4);
    EXPECT_EQ(results, R"(["array true 1,2,3","bytes hi","json {\"a\":[1,{\"b\":null}]}","none {}"])");
    // Arrays and typed arrays go as octet-stream, objects as JSON, and a call without a payload
    // sends the JSON {}.
    EXPECT_EQ(events.posts, (std::vector<std::string> { "application/octet-stream 1,2,3", "application/octet-stream hi", R"(application/json {"a":[1,{"b":null}]})", "application/json {}" }));
}

TEST_F(BridgeEndToEnd, ARefusedCallRejectsWithTheMessage)
{
    ASSERT_TRUE(open(scripts()));
    auto const results = run_and_collect(R"(
        const invoke = window.__KESTO_INTERNALS__.invoke;
        invoke('plugin:window|set_title', { title: 'x' }).catch((e) => window.results.push('rejected ' + e))
          .then(() => invoke('plugin:tray|new', {})).catch((e) => window.results.push('rejected ' + e)))",
        2);
    // The first command is refused by the permission tables; the second names a plugin the
    // registry does not have.
    EXPECT_EQ(results, R"(["rejected Command plugin:window|set_title not allowed by ACL","rejected plugin tray not found"])");
}

TEST_F(BridgeEndToEnd, AfterOneFailedFetchTheDocumentUsesTheMessageChannel)
{
    ASSERT_TRUE(open(scripts()));
    // The first POST is left unanswered, so the page's first fetch fails.
    events.posts_to_fail = 1;
    auto const results = run_and_collect(R"(
        const invoke = window.__KESTO_INTERNALS__.invoke;
        invoke('plugin:test|echo', { n: 1 }).then((v) => window.results.push(v.n))
          .then(() => invoke('plugin:test|echo', { n: 2 })).then((v) => window.results.push(v.n))
          .then(() => invoke('plugin:window|set_title', {})).catch((e) => window.results.push(e)))",
        3);
    EXPECT_EQ(results, R"([1,2,"Command plugin:window|set_title not allowed by ACL"])");
    // Only the first call tried the custom scheme.
    EXPECT_EQ(events.posts.size(), 1u);
    // All three calls went as web messages, the first one among them after its failed fetch, since
    // one POST arrived and the first call still resolved with 1.
    ASSERT_EQ(events.messages.size(), 3u);
    for (auto const& message : events.messages) {
        auto const parsed = Json::parse(message);
        EXPECT_EQ(parsed["options"]["customProtocolIpcBlocked"], true) << message;
        EXPECT_EQ(parsed["__KESTO_INVOKE_KEY__"], KEY);
    }
}

TEST_F(BridgeEndToEnd, AnInternalsObjectMadeBeforeTheBridgeKeepsItsIdentityAndGainsTheMembers)
{
    auto list = scripts();
    // Runs before the marker, as another script of the document's creation would.
    list.insert(list.begin() + 1, "window.__KESTO_INTERNALS__ = { own: 'kept' }; window.original = window.__KESTO_INTERNALS__;");
    ASSERT_TRUE(open(list));
    auto const results = run_and_collect(R"(
        const internals = window.__KESTO_INTERNALS__;
        window.results.push(internals === window.original, internals.own, typeof internals.invoke, typeof internals.ipc, internals.plugins.path.sep, internals.metadata.currentWindow.label);
        internals.invoke('plugin:test|echo', { n: 7 }).then((v) => window.results.push(v.n)))",
        7);
    // Seven entries: the identity is kept, the page's own member survives, invoke and ipc are
    // functions, the path separator is a backslash, the current window is "main", and the echo
    // returns 7.
    EXPECT_EQ(results, R"([true,"kept","function","function","\\","main",7])");
}
