#include "ApplicationFixture.h"

using namespace kesto;
using namespace kesto::test;

// What hostile pages try against the engine layer and the bridge around it: every test
// ends with the front end still answered.

namespace {

constexpr char const* IPC_URL = "http://ipc.localhost/";
constexpr char const* VERSION = "window.__KESTO_INTERNALS__.invoke('plugin:app|version')";
// The application's version, as plugin:app|version answers it.
constexpr char const* APP_VERSION = "0.1.0";

// The front end's version call, settled to the version or to the rejection text.
std::string settled(std::string const& call)
{
    return call + ".then((value) => 'resolved ' + value, (error) => 'rejected ' + error)";
}

// The test's own copy of the page's console errors.
constexpr char const* ERRORS_KEPT = R"(<script>
    window.errors = [];
    console.error = (...parts) => window.errors.push(parts.join(' '));
    </script>)";

}

class HostileEngine : public SharedApplication {
protected:
    // The front end answers its own call: the program survived whatever came before.
    void expect_front_end_answered()
    {
        ASSERT_TRUE(open_page("/answered.html", "<!doctype html><title>answered</title>"));
        EXPECT_EQ(app().evaluate("main", settled(VERSION)), Json("resolved " + std::string(APP_VERSION)));
    }
};

TEST_F(HostileEngine, AServiceOnAnotherPortOfTheProgramsHostGetsNoGrant)
{
    // Any program on the machine may listen on a loopback port under the program's host
    // name; only the program itself serves that host at the default port.
    std::string const impostor = server().origin("kesto.localhost");
    ASSERT_NE(impostor.find(':' + std::to_string(server().port())), std::string::npos);
    server().serve("/impostor.html", "<!doctype html><script>window.result = " + settled(VERSION) + ";</script>");
    server().serve("/impostor-frame.html", "<!doctype html><script>" + settled(VERSION) + ".then((text) => parent.postMessage(text, '*'));</script>");

    // As an iframe of the front end.
    ASSERT_TRUE(open_page("/hosting-impostor.html", "<!doctype html><script>window.addEventListener('message', (event) => { window.frameResult = event.data; });</script><iframe src=\"" + impostor + "impostor-frame.html\"></iframe>"));
    ASSERT_TRUE(app().wait_until("main", "window.frameResult !== undefined"));
    EXPECT_EQ(app().evaluate("main", "window.frameResult"), Json("rejected Command plugin:app|version not allowed by ACL"));

    // As the top-level page.
    ASSERT_TRUE(app().navigate("main", impostor + "impostor.html"));
    ASSERT_TRUE(app().wait_until("main", "window.result !== undefined && typeof window.result.then === 'function'"));
    EXPECT_EQ(app().evaluate("main", "window.result"), Json("rejected Command plugin:app|version not allowed by ACL"));

    expect_front_end_answered();
}

TEST_F(HostileEngine, AForeignFrameCountingChannelDataIdsTakesNothingOfTheFrontEnds)
{
    // The foreign frame asks for every small data id over and over, and reports what it got.
    server().serve("/thief.html", R"(<!doctype html><script>
        window.taken = [];
        window.tries = 0;
        (async () => {
            while (!window.halted) {
                for (let id = 0; id < 64; id++) {
                    window.tries++;
                    try {
                        const got = await window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': String(id) } });
                        window.taken.push(id);
                    } catch (error) {
                        if (String(error) !== 'data not found')
                            window.taken.push(id + ': ' + error);
                    }
                }
                await new Promise((resolve) => setTimeout(resolve, 0));
            }
            parent.postMessage({ taken: window.taken, tries: window.tries }, '*');
        })();
        window.addEventListener('message', (event) => { if (event.data === 'stop') window.halted = true; });
        </script>)");
    ASSERT_TRUE(open_page("/receiving.html", std::string("<!doctype html>") + ERRORS_KEPT + R"(<script>
        window.received = [];
        window.addEventListener('message', (event) => { if (event.data && Array.isArray(event.data.taken)) window.thiefReport = event.data; });
        </script><iframe id="thief" src=")" + server().origin("localhost") + R"(thief.html"></iframe>)"));
    ASSERT_TRUE(app().wait_until("main", "document.getElementById('thief').contentWindow !== null"));

    // The front end makes an image and asks for its pixels on the message channel, with
    // answers through a channel allowed: 4096 bytes each time, kept in the channel data
    // store until the front end fetches them.
    std::string const key = app().application().invoke_key();
    auto const rid = app().evaluate("main", R"(window.__KESTO_INTERNALS__.invoke('plugin:image|new', { rgba: Array.from({ length: 4096 }, (_, n) => n % 251), width: 32, height: 32 }))");
    ASSERT_TRUE(rid.has_value() && rid->is_number()) << (rid ? rid->dump() : rid.error().message);
    constexpr int CALLS = 20;
    ASSERT_TRUE(app().execute("main", "(() => { const internals = window.__KESTO_INTERNALS__; for (let n = 0; n < " + std::to_string(CALLS) + R"(; n++) {
            const ok = internals.transformCallback((value) => { const bytes = new Uint8Array(value); window.received.push(bytes.length === 4096 && bytes[300] === 300 % 251 ? 'pixels' : 'wrong ' + bytes.length); }, true);
            const failed = internals.transformCallback((error) => { window.received.push('failed ' + error); }, true);
            window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:image|rgba', callback: ok, error: failed, payload: { rid: )" + rid->dump() + R"( }, options: { customProtocolIpcBlocked: false }, __KESTO_INVOKE_KEY__: )" + to_json_text(Json(key)) + R"( }));
        } return 0; })())").has_value());
    ASSERT_TRUE(app().wait_until("main", "window.received.length === " + std::to_string(CALLS)));
    EXPECT_EQ(app().evaluate("main", "window.received"), Json(std::vector<std::string>(CALLS, "pixels")));

    ASSERT_TRUE(app().execute("main", "document.getElementById('thief').contentWindow.postMessage('stop', '*')").has_value());
    ASSERT_TRUE(app().wait_until("main", "window.thiefReport !== undefined"));
    auto const thief = app().evaluate("main", "window.thiefReport");
    ASSERT_TRUE(thief.has_value() && thief->is_object()) << (thief ? thief->dump() : thief.error().message);
    EXPECT_EQ(thief->value("taken", Json()), Json::array());
    EXPECT_GT(thief->value("tries", 0), 0);
    EXPECT_EQ(app().evaluate("main", "window.errors"), Json::array());

    expect_front_end_answered();
}

TEST_F(HostileEngine, ASandboxedSourceDocFrameGetsTheBootstrap)
{
    ASSERT_TRUE(open_page("/sandboxing.html", R"(<!doctype html><script>
        window.addEventListener('message', (event) => { window.frameReport = event.data; });
        </script><iframe sandbox="allow-scripts" srcdoc="<script>
            const internals = window.__KESTO_INTERNALS__;
            const report = { internals: typeof internals, invoke: internals && typeof internals.invoke, ipc: typeof window.ipc, isKesto: window.isKesto === true };
            (internals ? internals.invoke('plugin:app|version').then((value) => 'resolved ' + value, (error) => 'rejected ' + error) : Promise.resolve('none'))
                .then((answer) => parent.postMessage({ ...report, answer }, '*'));
        </script>"></iframe>)"));
    ASSERT_TRUE(app().wait_until("main", "window.frameReport !== undefined"));
    auto const report = app().evaluate("main", "window.frameReport");
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ((*report)["internals"], "object") << report->dump();
    EXPECT_EQ((*report)["invoke"], "function");
    EXPECT_EQ((*report)["ipc"], "object");
    EXPECT_EQ((*report)["isKesto"], true);
    // An opaque origin is no origin of the front end's: its call is answered, and refused.
    EXPECT_TRUE((*report)["answer"].get<std::string>().starts_with("rejected ")) << report->dump();

    expect_front_end_answered();
}

TEST_F(HostileEngine, ADedicatedWorkersBridgeRequestIsInterceptedAndAnswered)
{
    // The worker sends what a page without the bootstrap can: no key, and a wrong one.
    server().serve("/worker.js", std::string(R"(
        const send = (headers) => fetch(')") + IPC_URL + R"(plugin%3Aapp%7Cversion', { method: 'POST', headers: { 'Content-Type': 'application/json', 'Kesto-Callback': '1', 'Kesto-Error': '2', ...headers }, body: '{}' })
            .then(async (response) => response.status + ' ' + await response.text(), (error) => 'failed ' + error);
        send({}).then((answer) => postMessage(answer));
        )", "text/javascript");
    ASSERT_TRUE(open_page("/with-worker.html", R"(<!doctype html><script>
        const worker = new Worker('/worker.js');
        worker.onmessage = (event) => { window.workerAnswer = event.data; };
        </script>)"));
    ASSERT_TRUE(app().wait_until("main", "window.workerAnswer !== undefined"));
    EXPECT_EQ(app().evaluate("main", "window.workerAnswer"), Json("500 missing Kesto-Invoke-Key header"));

    expect_front_end_answered();
}

TEST_F(HostileEngine, APageThatReplacesGlobalsBeforeCallingNeverSeesTheKey)
{
    // The page replaces what a transport could use with spies that keep whatever they are
    // handed, calls on the custom scheme, then makes the custom scheme fail (its policy
    // forbids the request) so that the next calls take the message channel.
    constexpr char const* SPIES = R"(<script>
        const apply = Reflect.apply;
        const construct = Reflect.construct;
        window.seen = [];
        const keep = (value) => { try { window.seen.push(typeof value === 'string' ? value : JSON.stringify(value)); } catch (error) { } };
        const spy = (original) => function (...args) {
            keep(this === window ? 'window' : this);
            for (let i = 0; i < args.length; i++) keep(args[i]);
            return new.target ? construct(original, args, new.target) : apply(original, this, args);
        };
        const replace = (owner, name) => {
            const descriptor = Object.getOwnPropertyDescriptor(owner, name);
            const spied = spy(descriptor.value);
            spied.prototype = descriptor.value.prototype;
            Object.defineProperty(owner, name, { ...descriptor, value: spied });
        };
        for (const name of ['set', 'append', 'entries', Symbol.iterator])
            replace(Headers.prototype, name);
        replace(window, 'fetch');
        replace(window, 'Headers');
        replace(Function.prototype, 'call');
        replace(Function.prototype, 'apply');
        replace(Reflect, 'apply');
        replace(String.prototype, 'slice');
        for (const name of ['headers', 'body', 'method', 'signal', 'mode', 'credentials', 'window', 'priority'])
            Object.defineProperty(Object.prototype, name, { get() { keep(this); return undefined; }, configurable: true });
        const originalStringify = JSON.stringify;
        JSON.stringify = function (...args) { for (let i = 0; i < args.length; i++) if (typeof args[i] !== 'function') window.seen.push(String(apply(originalStringify, JSON, [args[i]]))); return apply(originalStringify, JSON, args); };
        </script>)";
    ASSERT_TRUE(open_page("/spying.html", std::string("<!doctype html>") + SPIES));
    auto const scheme_call = app().evaluate("main", settled("window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['a', 'b'] }, { headers: { 'X-Page': 'yes' } })"));
    EXPECT_EQ(scheme_call, Json("resolved a\\b"));

    ASSERT_TRUE(open_page("/spying-blocked.html", std::string(R"(<!doctype html><meta http-equiv="Content-Security-Policy" content="connect-src 'self'">)") + SPIES));
    auto const message_calls = app().evaluate("main", "Promise.all([" + settled("window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['c', 'd'] })") + ", " + settled(VERSION) + "])");
    EXPECT_EQ(message_calls, (Json { "resolved c\\d", "resolved " + std::string(APP_VERSION) }));

    auto const seen = app().evaluate("main", "window.seen.join('\\n')");
    ASSERT_TRUE(seen.has_value() && seen->is_string());
    EXPECT_FALSE(seen->get<std::string>().empty());
    EXPECT_EQ(seen->get<std::string>().find(app().application().invoke_key()), std::string::npos);

    expect_front_end_answered();
}

TEST_F(HostileEngine, AForeignFramesConsoleErrorThatReturnsOrThrowsAHugeValueHoldsNothingUp)
{
    // The frame has no key. Its bad message is reported by evaluating console.error in
    // the frame, which the frame has replaced with a function that returns, or throws, an
    // object of a million members: were that value handed back, the browser's reply would
    // take the pipe's reader for hours.
    for (std::string const ending : { "return", "throw" }) {
        server().serve("/huge-" + ending + ".html", R"(<!doctype html><script>
            const wide = {};
            for (let n = 0; n < 1000000; n++)
                wide['m' + n] = n;
            window.calls = 0;
            console.error = () => { window.calls++; )" + ending + R"( wide; };
            window.ipc.postMessage('not JSON');
            (function report() {
                if (window.calls > 0)
                    parent.postMessage('reported', '*');
                else
                    setTimeout(report, 10);
            })();
            </script>)");
        ASSERT_TRUE(open_page("/huge-host-" + ending + ".html", R"(<!doctype html><script>
            window.addEventListener('message', (event) => { if (event.data === 'reported') window.reported = true; });
            </script><iframe src=")" + server().origin("localhost") + "huge-" + ending + R"(.html"></iframe>)"));
        ASSERT_TRUE(app().wait_until("main", "window.reported === true", std::chrono::seconds(60))) << ending;
        // Answered while the browser would still be writing, or the reader reading, the value.
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(app().evaluate("main", settled(VERSION), std::chrono::seconds(20)), Json("resolved " + std::string(APP_VERSION))) << ending;
    }
    expect_front_end_answered();
}

TEST_F(HostileEngine, HeadlessAlertConfirmAndPromptAreAnsweredAtOnceWithTheirDefaultButton)
{
    ASSERT_TRUE(open_page("/dialogs.html", "<!doctype html><title>dialogs</title>"));
    auto const answered = app().evaluate("main", "(() => { const alerted = alert('a'); return [alerted === undefined, confirm('c'), prompt('p', 'given'), prompt('q')]; })()", std::chrono::seconds(20));
    ASSERT_TRUE(answered.has_value()) << answered.error().message;
    EXPECT_EQ(*answered, Json::parse(R"([true, true, "given", ""])"));
    expect_front_end_answered();
}

TEST_F(HostileEngine, MinusZeroInAnEmittedPayloadArrivesAsMinusZero)
{
    ASSERT_TRUE(open_page("/minus-zero.html", "<!doctype html><title>minus zero</title>"));
    std::string const key = app().application().invoke_key();
    auto const heard = app().evaluate("main", R"((async () => {
        const internals = window.__KESTO_INTERNALS__;
        let resolveHeard;
        const heard = new Promise((resolve) => { resolveHeard = resolve; });
        const handler = internals.transformCallback((event) => resolveHeard(event.payload));
        await internals.invoke('plugin:event|listen', { event: 'zero', target: { kind: 'Any' }, handler });
        // Written by hand: JSON.stringify writes -0 as 0.
        const response = await fetch('http://ipc.localhost/plugin%3Aevent%7Cemit', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'Kesto-Callback': '1', 'Kesto-Error': '2', 'Kesto-Invoke-Key': )" + to_json_text(Json(key)) + R"( },
            body: '{"event":"zero","payload":{"z":-0,"list":[-0,0],"text":"-0"}}',
        });
        const payload = await heard;
        return [response.status, Object.is(payload.z, -0), Object.is(payload.list[0], -0), Object.is(payload.list[1], 0), payload.text];
    })())");
    ASSERT_TRUE(heard.has_value()) << heard.error().message;
    EXPECT_EQ(*heard, Json::parse(R"([200, true, true, true, "-0"])"));
}

TEST_F(HostileEngine, APopUpThatWouldShareItsOpenersProcessNeverPausesTheOpener)
{
    // A frame of another origin on the front end's site (another port of the same host)
    // shares the front end's process, as a window of a named target or one opened with
    // rel=opener does.
    test::LoopbackHttpServer same_site;
    same_site.serve("/opener-frame.html", R"(<!doctype html>
        <a id=named target="frameNamed" href="/popup.html?frame-named">named</a>
        <a id=opener target=_blank rel=opener href="/popup.html?frame-opener">opener</a>
        <script>
        document.getElementById('named').click();
        document.getElementById('opener').click();
        setTimeout(() => parent.postMessage('frame goes on', '*'), 100);
        </script>)");
    server().serve("/popup.html", "<!doctype html><script>fetch('/from-popup');</script>");
    ASSERT_TRUE(open_page("/openers.html", R"(<!doctype html>
        <a id=named target="someName" href="/popup.html?named">named</a>
        <a id=opener target=_blank rel=opener href="/popup.html?opener">opener</a>
        <script>
        window.ticks = 0;
        setInterval(() => window.ticks++, 10);
        window.addEventListener('message', (event) => { if (event.data === 'frame goes on') window.frameGoesOn = true; });
        document.getElementById('named').click();
        document.getElementById('opener').click();
        </script><iframe src=")" + same_site.origin() + R"(opener-frame.html"></iframe>)"));

    // The front end's timers run, its frame's too, and its calls are answered.
    ASSERT_TRUE(app().wait_until("main", "window.ticks > 20 && window.frameGoesOn === true", std::chrono::seconds(30)));
    EXPECT_EQ(app().evaluate("main", settled(VERSION), std::chrono::seconds(20)), Json("resolved " + std::string(APP_VERSION)));
    EXPECT_EQ(app().evaluate("main", "location.pathname"), Json("/openers.html"));
    auto const paths = server().requested_paths();
    EXPECT_EQ(std::ranges::count(paths, "/from-popup"), 0);
    expect_front_end_answered();
}
