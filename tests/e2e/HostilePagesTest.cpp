#include "ApplicationFixture.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// The address a page's calls go to: the `ipc` scheme's host with the command name encoded.
constexpr char const* IPC_URL = "http://ipc.localhost/";

// Every key the compiled-in capability grants, from the running application's tables.
std::vector<std::string> granted_keys(ChromiumApplication& app)
{
    std::vector<std::string> keys;
    for (auto const& [key, grants] : app.application().context().permissions.allowed)
        keys.push_back(key);
    return keys;
}

// A script that calls every key once with an empty argument object and settles, in key
// order, to what each call gave: the rejection text, or "resolved <value>".
std::string call_every_key_script(std::vector<std::string> const& keys)
{
    return "Promise.allSettled(" + to_json_text(Json(keys)) + R"(.map((key) => window.__KESTO_INTERNALS__.invoke(key, {})))
        .then((results) => results.map((result) => result.status === 'rejected' ? String(result.reason) : 'resolved ' + JSON.stringify(result.value))))";
}

Json refusals_of(std::vector<std::string> const& keys)
{
    Json refusals = Json::array();
    for (auto const& key : keys)
        refusals.push_back("Command " + key + " not allowed by ACL");
    return refusals;
}

// Resolves once the page has answered a fresh call: the program is still there and serving.
// A page that keeps its console errors in window.errors, where the test reads them.
constexpr char const* ERRORS_KEPT_PAGE = R"(<!doctype html><script>
        window.errors = [];
        console.error = (...parts) => window.errors.push(parts.join(' '));
        </script>)";

constexpr char const* STILL_SERVING = "window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['still', 'here'] })";

}

TEST_F(SharedApplication, AForeignFrameInsideTheFrontEndIsRefusedEveryGrantedKey)
{
    auto const keys = granted_keys(app());
    ASSERT_EQ(keys.size(), 92u);
    // The frame comes from the other host name: a foreign origin inside the local page.
    server().serve("/foreign-frame.html", "<!doctype html><script>" + call_every_key_script(keys) + ".then((results) => parent.postMessage({ results }, '*'));</script>");
    ASSERT_TRUE(open_page("/with-foreign-frame.html", R"(<!doctype html><script>
        window.addEventListener('message', (event) => { window.frameResults = event.data.results; });
        </script><iframe src=")" + server().origin("localhost") + R"(foreign-frame.html"></iframe>)"));

    ASSERT_TRUE(app().wait_until("main", "window.frameResults !== undefined"));
    EXPECT_EQ(app().evaluate("main", "window.frameResults"), refusals_of(keys));
    // The front end itself is still served.
    EXPECT_EQ(app().evaluate("main", STILL_SERVING), Json("still\\here"));
}

TEST_F(SharedApplication, TheMainPageIsRefusedEveryGrantedKeyAfterNavigatingAway)
{
    auto const keys = granted_keys(app());
    ASSERT_TRUE(open_page("/before-leaving.html", "<!doctype html><title>local</title>"));
    server().serve("/away.html", "<!doctype html><title>away</title>");
    ASSERT_TRUE(app().navigate("main", server().origin("localhost") + "away.html"));

    EXPECT_EQ(app().evaluate("main", call_every_key_script(keys)), refusals_of(keys));
}

TEST_F(SharedApplication, ACallWithAWrongOrMissingKeyIsNotAnsweredAndTheKeyNeverShows)
{
    ASSERT_TRUE(open_page("/keys.html", ERRORS_KEPT_PAGE));
    std::string const& key = app().application().invoke_key();
    // Close to the real key, so that a partial echo would show.
    std::string wrong_key = key;
    wrong_key.back() = wrong_key.back() == 'x' ? 'y' : 'x';
    std::string const wrong = to_json_text(Json(wrong_key));

    testing::internal::CaptureStderr();
    // A wrong key on the custom scheme and on the message channel, then a call with the
    // right key on each path behind them: once those are through, the wrong ones were
    // handled, and they must still be unanswered.
    auto const sent = app().evaluate("main", R"((async () => {
        const internals = window.__KESTO_INTERNALS__;
        window.wrongFetch = 'pending';
        window.wrongMessage = 'pending';
        fetch(')" + std::string(IPC_URL) + R"(plugin%3Apath%7Cjoin', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'Kesto-Callback': '1', 'Kesto-Error': '2', 'Kesto-Invoke-Key': )" + wrong + R"( },
            body: JSON.stringify({ paths: ['a', 'b'] }),
        }).then((response) => response.text().then((text) => { window.wrongFetch = response.status + ' ' + text; }), (error) => { window.wrongFetch = 'failed ' + error; });
        const ok = internals.transformCallback((value) => { window.wrongMessage = 'answered ' + JSON.stringify(value); }, true);
        const failed = internals.transformCallback((value) => { window.wrongMessage = 'failed ' + JSON.stringify(value); }, true);
        window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:path|join', callback: ok, error: failed, payload: { paths: ['a', 'b'] }, options: {}, __KESTO_INVOKE_KEY__: )" + wrong + R"( }));
        // A message without a key is malformed: the page hears only the reader's text.
        window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:path|join', callback: ok, error: failed, payload: { paths: ['a', 'b'] } }));
        // Without the header, the request fails with its fixed text.
        const missing = await fetch(')" + std::string(IPC_URL) + R"(plugin%3Apath%7Cjoin', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'Kesto-Callback': '1', 'Kesto-Error': '2' },
            body: '{}',
        });
        const answers = [missing.status + ' ' + await missing.text()];
        for (let n = 0; n < 5; n++)
            answers.push(await internals.invoke('plugin:path|join', { paths: ['a', String(n)] }));
        return answers;
    })())");
    ASSERT_TRUE(app().wait_until("main", "window.errors.length >= 1"));
    // The message path answers in order: this marker comes after the wrong-key message.
    ASSERT_TRUE(app().execute("main", "window.ipc.postMessage('marker')").has_value());
    ASSERT_TRUE(app().wait_until("main", "window.errors.length >= 2"));
    // The dropped request fails as a network error; one still pending would be leaked.
    EXPECT_TRUE(app().wait_until("main", "window.wrongFetch !== 'pending'"));
    auto const page_state = app().evaluate("main", "({ wrongFetch: window.wrongFetch, wrongMessage: window.wrongMessage, errors: window.errors })");
    std::string const standard_error = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    EXPECT_EQ(*sent, (Json { "500 missing Kesto-Invoke-Key header", "a\\0", "a\\1", "a\\2", "a\\3", "a\\4" }));
    ASSERT_TRUE(page_state.has_value()) << page_state.error().message;
    // No status and no body: the request failed as a network error.
    auto const wrong_fetch = (*page_state)["wrongFetch"].get<std::string>();
    EXPECT_EQ(wrong_fetch, "failed TypeError: Failed to fetch");
    EXPECT_EQ((*page_state)["wrongMessage"], "pending");
    ASSERT_EQ((*page_state)["errors"].size(), 2u) << page_state->dump();
    EXPECT_EQ((*page_state)["errors"][0], "missing field `__KESTO_INVOKE_KEY__`");

    // One line per wrong key, and neither the key nor the wrong value in full.
    EXPECT_EQ(std::ranges::count(standard_error, '\n'), 2) << standard_error;
    EXPECT_EQ(standard_error.find(key), std::string::npos) << standard_error;
    EXPECT_EQ(standard_error.find(wrong_key), std::string::npos) << standard_error;
    EXPECT_EQ(standard_error.find(key.substr(0, 8)), std::string::npos) << standard_error;

    // Nothing the page can reach holds the key: every string and every function's source
    // text under the window's own names, a few levels deep, and the document.
    auto const reachable = app().evaluate("main", R"((() => {
        const texts = [document.documentElement.outerHTML, JSON.stringify(performance.getEntries().map((entry) => entry.name))];
        const seen = new Set();
        const visit = (value, depth) => {
            if (typeof value === 'string') { texts.push(value); return; }
            if (typeof value === 'function') { try { texts.push(Function.prototype.toString.call(value)); } catch (error) { } }
            if ((typeof value !== 'object' && typeof value !== 'function') || value === null || seen.has(value) || depth > 4)
                return;
            seen.add(value);
            let names = [];
            try { names = Reflect.ownKeys(value); } catch (error) { return; }
            for (const name of names) {
                if (typeof name === 'symbol' || name === 'frames' || name === 'parent' || name === 'top')
                    continue;
                let member;
                try { member = value[name]; } catch (error) { continue; }
                visit(member, depth + 1);
            }
        };
        visit(window, 0);
        return texts.join('\n');
    })())");
    ASSERT_TRUE(reachable.has_value()) << reachable.error().message;
    ASSERT_TRUE(reachable->is_string());
    EXPECT_NE(reachable->get<std::string>().find("__KESTO_INTERNALS__"), std::string::npos);
    EXPECT_EQ(reachable->get<std::string>().find(key), std::string::npos);
}

TEST_F(SharedApplication, PagesCannotReplaceTheBridgeOrRedirectAnotherDocumentsCalls)
{
    // The foreign frame tries every way it has at the front end's bridge, then reports.
    server().serve("/meddling-frame.html", R"(<!doctype html><script>
        const attempts = {};
        const attempt = (name, change) => { try { change(); attempts[name] = 'done'; } catch (error) { attempts[name] = error.name; } };
        attempt('internals', () => { parent.__KESTO_INTERNALS__.invoke = () => Promise.resolve('forged'); });
        attempt('ipc', () => { parent.ipc = { postMessage: () => { } }; });
        attempt('chrome', () => { parent.chrome = { webview: { postMessage: () => { } } }; });
        attempt('fetch', () => { parent.fetch = () => Promise.reject(new Error('forged')); });
        parent.postMessage({ attempts }, '*');
        </script>)");
    ASSERT_TRUE(open_page("/guarded.html", std::string(ERRORS_KEPT_PAGE) + R"(<script>
        window.addEventListener('message', (event) => { window.frameAttempts = event.data.attempts; });
        </script><iframe src=")" + server().origin("localhost") + R"(meddling-frame.html"></iframe>)"));
    ASSERT_TRUE(app().wait_until("main", "window.frameAttempts !== undefined"));
    EXPECT_EQ(app().evaluate("main", "window.frameAttempts"), (Json { { "internals", "SecurityError" }, { "ipc", "SecurityError" }, { "chrome", "SecurityError" }, { "fetch", "SecurityError" } }));

    // The page itself: the globals and members stay what the bootstrap made them, by
    // assignment, redefinition or deletion.
    auto const page = app().evaluate("main", R"((() => {
        'use strict';
        const internals = window.__KESTO_INTERNALS__;
        const guarded = [
            [window, 'isKesto'], [window, 'ipc'], [window, '__KESTO_INTERNALS__'], [window.ipc, 'postMessage'],
            [internals, 'postMessage'], [internals, 'ipc'], [internals, 'invoke'], [internals, 'transformCallback'],
            [internals, 'runCallback'], [internals, 'unregisterCallback'], [internals, 'callbacks'], [internals, 'metadata'],
            [internals, 'convertFileSrc'], [internals, '__KESTO_PATTERN__'], [window.chrome.webview, 'postMessage'],
        ];
        const before = guarded.map(([owner, name]) => owner[name]);
        const held = [];
        for (const [owner, name] of guarded) {
            const tries = [
                () => { owner[name] = () => 'forged'; },
                () => Object.defineProperty(owner, name, { value: () => 'forged' }),
                () => { if (!delete owner[name]) throw new TypeError('kept'); },
            ];
            held.push(tries.every((change) => { try { change(); return false; } catch (error) { return error instanceof TypeError; } }) ? 'held' : name);
        }
        const same = guarded.every(([owner, name], index) => owner[name] === before[index]);
        return { held, same };
    })())");
    ASSERT_TRUE(page.has_value()) << page.error().message;
    EXPECT_EQ((*page)["same"], true);
    EXPECT_EQ((*page)["held"], Json(std::vector<std::string>(15, "held")));

    // Replacing the engine's `chrome` object does not redirect the message channel: a
    // malformed message still reaches the native side, which answers with its text.
    ASSERT_TRUE(app().execute("main", "window.chrome = { webview: { postMessage: (message) => { window.stolen = message; } } }; window.ipc.postMessage('not json'); 0").has_value());
    ASSERT_TRUE(app().wait_until("main", "window.errors.length > 0 || window.stolen !== undefined"));
    EXPECT_EQ(app().evaluate("main", "[String(window.chrome.webview.postMessage).includes('stolen'), window.stolen === undefined, window.errors.length]"), (Json { true, true, 1 }));
    EXPECT_EQ(app().evaluate("main", STILL_SERVING), Json("still\\here"));
}

TEST_F(SharedApplication, MalformedRequestsGetTheirFixedTextsAndTheProgramGoesOn)
{
    ASSERT_TRUE(open_page("/malformed.html", ERRORS_KEPT_PAGE));
    std::string const& key = app().application().invoke_key();

    struct Case {
        char const* method;
        // Headers beside the right key; "Kesto-Invoke-Key" here replaces it.
        Json headers;
        char const* body;
        char const* answer;
    };
    Json const ids { { "Kesto-Callback", "1" }, { "Kesto-Error", "2" } };
    auto const with = [&](Json extra) {
        if (extra.is_null())
            extra = Json::object();
        Json headers = ids;
        headers["Content-Type"] = "application/json";
        headers.update(extra);
        return headers;
    };
    auto const without = [&](char const* name) {
        Json headers = with(Json::object());
        headers.erase(name);
        return headers;
    };
    // Only what a page can send: the browser itself stops other methods and header
    // values that are not visible ASCII before they reach the program (the in-process
    // transport tests cover those).
    Case const cases[] = {
        { "GET", Json::object(), nullptr, "405 only POST and OPTIONS are allowed" },
        { "POST", with({ { "Content-Type", "no type" } }), "{}", "500 unknown content type" },
        { "POST", without("Kesto-Callback"), "{}", "500 missing Kesto-Callback header" },
        { "POST", with({ { "Kesto-Callback", "one" } }), "{}", "500 Kesto callback header value must be a numeric string" },
        { "POST", with({ { "Kesto-Callback", "4294967296" } }), "{}", "500 Kesto callback header value must be a numeric string" },
        { "POST", without("Kesto-Error"), "{}", "500 missing Kesto-Error header" },
        { "POST", with({ { "Kesto-Error", "-2" } }), "{}", "500 Kesto error header value must be a numeric string" },
        { "POST", with(Json::object()), "{\"paths\": [", "500 syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 11" },
        // A number beyond a double once ended the program.
        { "POST", with(Json::object()), "[1e400]", "500 number out of range at line 1 column 6" },
        { "POST", with({ { "Content-Type", "text/plain;charset=UTF-8" } }), "{}", "500 content type text/plain is not implemented" },
        // The first failure in the order of the checks wins.
        { "POST", with({ { "Content-Type", "no type" }, { "Kesto-Callback", "x" } }), "{", "500 unknown content type" },
        { "POST", without("Kesto-Error"), "{", "500 missing Kesto-Error header" },
        // Well-formed requests whose arguments are not: answers of the command.
        { "POST", with(Json::object()), "{\"paths\": 5}", "200 error \"invalid args `paths` for command `join`: invalid type: integer `5`, expected a sequence at line 1 column 11\"" },
        { "POST", with(Json::object()), "{}", "200 error \"invalid args `paths` for command `join`: command join missing required key paths\"" },
    };
    Json requests = Json::array();
    for (auto const& [method, headers, body, answer] : cases) {
        Json headers_with_key = headers;
        if (!headers_with_key.contains("Kesto-Invoke-Key"))
            headers_with_key["Kesto-Invoke-Key"] = key;
        requests.push_back({ { "method", method }, { "headers", headers_with_key }, { "body", body ? Json(body) : Json() } });
    }
    auto const answers = app().evaluate("main", "(async () => { const answers = []; for (const request of " + to_json_text(requests) + R"() {
            const init = { method: request.method, headers: request.headers };
            if (request.body !== null)
                init.body = request.body;
            try {
                const response = await fetch(')" + std::string(IPC_URL) + R"(plugin%3Apath%7Cjoin', init);
                const kind = response.headers.get('Kesto-Response');
                answers.push(response.status + (kind ? ' ' + kind : '') + ' ' + await response.text());
            } catch (error) {
                answers.push('failed ' + error);
            }
        }
        return answers;
    })())");
    ASSERT_TRUE(answers.has_value()) << answers.error().message;
    ASSERT_EQ(answers->size(), std::size(cases));
    for (size_t n = 0; n < std::size(cases); ++n) {
        EXPECT_EQ((*answers)[n], cases[n].answer) << cases[n].method << " " << cases[n].headers.dump() << " " << (cases[n].body ? cases[n].body : "(no body)");
        EXPECT_EQ((*answers)[n].get<std::string>().find(key), std::string::npos);
    }

    // Malformed messages on the message channel: the reader's text as a console error, in order.
    struct Message {
        char const* text;
        char const* error;
    };
    Message const messages[] = {
        { "{\"cmd\": ", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 8" },
        { "[1]", "invalid type: sequence, expected struct Message" },
        { "[1e400]", "number out of range at line 1 column 6" },
        { R"({"callback":1,"error":2,"payload":{},"__KESTO_INVOKE_KEY__":"k"})", "missing field `cmd`" },
        { R"({"cmd":"a","callback":"1","error":2,"payload":{},"__KESTO_INVOKE_KEY__":"k"})", "`callback`: invalid type: string \"1\", expected u32" },
        { R"({"cmd":"a","callback":1,"error":2,"payload":{},"options":{"headers":{"x":1}},"__KESTO_INVOKE_KEY__":"k"})", "`options.headers.x`: invalid type: integer `1`, expected a string" },
    };
    Json texts = Json::array();
    for (auto const& message : messages)
        texts.push_back(message.text);
    ASSERT_TRUE(app().execute("main", "for (const text of " + to_json_text(texts) + ") window.ipc.postMessage(text); 0").has_value());
    ASSERT_TRUE(app().wait_until("main", "window.errors.length >= " + std::to_string(std::size(messages))));
    auto const errors = app().evaluate("main", "window.errors");
    ASSERT_TRUE(errors.has_value()) << errors.error().message;
    ASSERT_EQ(errors->size(), std::size(messages)) << errors->dump();
    for (size_t n = 0; n < std::size(messages); ++n)
        EXPECT_EQ((*errors)[n], messages[n].error) << messages[n].text;

    EXPECT_FALSE(app().loop_ended());
    EXPECT_EQ(app().evaluate("main", STILL_SERVING), Json("still\\here"));
}
