// Pages that send what no front end would: JSON nested far deeper than any real data,
// texts that are not well-formed, pop-ups. Each case ends with the front end still answered.
#include "ApplicationFixture.h"
#include "PopUpWatcher.h"
#include "bridge/JsonText.h"
#include "bridge/RequestParser.h"

using namespace kesto;
using namespace kesto::test;

namespace {

constexpr char const* VERSION_CALL = "window.__KESTO_INTERNALS__.invoke('plugin:app|version')";

// Keeps the page's console errors in window.errors, and gives it two ways to send a raw
// text as the front end (with the key the test hands it): on the custom scheme, settling
// to "<status> <Kesto-Response> <body>", and on the message channel, settling to
// "answered <value>", "failed <value>" or "console <error>".
std::string sending_page(std::string const& key)
{
    return R"(<!doctype html><script>
        window.errors = [];
        window.onConsoleError = null;
        console.error = (...parts) => { const text = parts.join(' '); window.errors.push(text); if (window.onConsoleError) window.onConsoleError(text); };
        const KEY = )" + to_json_text(Json(key)) + R"(;
        window.overScheme = async (cmd, body) => {
            const response = await fetch('http://ipc.localhost/' + encodeURIComponent(cmd), {
                method: 'POST',
                headers: { 'Content-Type': 'application/json', 'Kesto-Callback': '1', 'Kesto-Error': '2', 'Kesto-Invoke-Key': KEY },
                body,
            });
            return response.status + ' ' + response.headers.get('Kesto-Response') + ' ' + await response.text();
        };
        window.overMessages = (cmd, payload) => new Promise((resolve) => {
            const internals = window.__KESTO_INTERNALS__;
            const ok = internals.transformCallback((value) => resolve('answered ' + JSON.stringify(value)), true);
            const failed = internals.transformCallback((value) => resolve('failed ' + JSON.stringify(value)), true);
            window.onConsoleError = (text) => resolve('console ' + text);
            window.ipc.postMessage('{"cmd":' + JSON.stringify(cmd) + ',"callback":' + ok + ',"error":' + failed
                + ',"options":{"customProtocolIpcBlocked":true},"__KESTO_INVOKE_KEY__":' + JSON.stringify(KEY) + ',"payload":' + payload + '}');
        });
        // levels of arrays (or of {"k": …} objects) around inner, as text.
        window.nested = (levels, inner = '1', open = '[') => (open === '[' ? '['.repeat(levels) : '{"k":'.repeat(levels)) + inner + (open === '[' ? ']' : '}').repeat(levels);
        </script>)";
}

std::string too_deep_at(size_t column)
{
    return "nesting deeper than " + std::to_string(bridge::MAX_JSON_DEPTH) + " levels at line 1 column " + std::to_string(column);
}

}

TEST_F(SharedApplication, AForeignFramePostingAHundredThousandNestedArraysGetsTheReadersError)
{
    // Its request has no key, and its message holds the key (one above 64 KiB without it is
    // dropped unread): both are refused as unreadable before the key is looked at.
    std::string const key_member = R"(,"__KESTO_INVOKE_KEY__":)" + to_json_text(Json(app().application().invoke_key()));
    std::string const prefix = R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":)";
    server().serve("/deep-frame.html", R"(<!doctype html><script>
        const errors = [];
        console.error = (...parts) => {
            errors.push(parts.join(' '));
            if (errors.length === 1)
                fetch('http://ipc.localhost/plugin%3Aapp%7Cversion', {
                    method: 'POST',
                    headers: { 'Content-Type': 'application/json', 'Kesto-Callback': '1', 'Kesto-Error': '2', 'Kesto-Invoke-Key': 'not the key' },
                    body: '['.repeat(100000) + ']'.repeat(100000),
                }).then(async (response) => parent.postMessage({ errors, scheme: response.status + ' ' + await response.text() }, '*'),
                    (error) => parent.postMessage({ errors, scheme: 'failed ' + error }, '*'));
        };
        window.chrome.webview.postMessage()" + to_json_text(Json(prefix)) + R"( + '['.repeat(100000) + ']'.repeat(100000) + )" + to_json_text(Json(key_member + "}")) + R"();
        </script>)");
    ASSERT_TRUE(open_page("/with-deep-frame.html", R"(<!doctype html><script>
        window.addEventListener('message', (event) => { window.frameReport = event.data; });
        </script><iframe src=")" + server().origin("localhost") + R"(deep-frame.html"></iframe>)"));

    ASSERT_TRUE(app().wait_until("main", "window.frameReport !== undefined"));
    // The payload's arrays open at the message's second level.
    EXPECT_EQ(app().evaluate("main", "window.frameReport"), (Json {
        { "errors", Json::array({ too_deep_at(prefix.size() + bridge::MAX_JSON_DEPTH) }) },
        { "scheme", "500 " + too_deep_at(bridge::MAX_JSON_DEPTH + 1) },
    }));
    EXPECT_FALSE(app().loop_ended());
    EXPECT_EQ(app().evaluate("main", VERSION_CALL), Json("0.1.0"));
}

TEST_F(SharedApplication, TheFrontEndSendingDeepArgumentsIsAnsweredOnBothPaths)
{
    ASSERT_TRUE(open_page("/deep-arguments.html", sending_page(app().application().invoke_key())));
    // The message channel's message object is one level more than the scheme's body, so
    // the deepest arguments that pass on both paths nest one level less than the limit.
    std::string const deepest = std::to_string(bridge::MAX_JSON_DEPTH - 2);

    // A listener for the emitted events that keeps the depth of each payload it hears.
    auto const listening = app().evaluate("main", R"((async () => {
        const internals = window.__KESTO_INTERNALS__;
        window.heard = [];
        const depth = (value) => { let levels = 0; while (Array.isArray(value)) { value = value[0]; ++levels; } return levels; };
        const handler = internals.transformCallback((event) => window.heard.push(depth(event.payload)));
        await internals.invoke('plugin:event|listen', { event: 'deep', target: { kind: 'Any' }, handler });
        return true;
    })())");
    ASSERT_TRUE(listening.has_value()) << listening.error().message;

    struct Case {
        char const* name;
        char const* cmd;
        // A JavaScript expression for the arguments' text.
        std::string arguments;
        // The start of the answer on the custom scheme, and on the message channel.
        std::string scheme_answer;
        std::string message_answer;
    };
    std::string const refused = "nesting deeper than " + std::to_string(bridge::MAX_JSON_DEPTH) + " levels at line 1 column ";
    // Each submenu is two levels of the text: the item object and its items array; the
    // menu's own arguments take four. Menus read that deep are refused by the menus' own
    // nesting limit, with its error.
    std::string const submenu_levels = std::to_string((bridge::MAX_JSON_DEPTH - 6) / 2);
    Case const cases[] = {
        { "an emitted payload at the limit", "plugin:event|emit", "'{\"event\":\"deep\",\"payload\":' + nested(" + deepest + ") + '}'", "200 ok null", "answered null" },
        { "an emitted payload far too deep", "plugin:event|emit", "'{\"event\":\"deep\",\"payload\":' + nested(100000) + '}'", "500 null " + refused, "console " + refused },
        { "menu items nested to the limit", "plugin:menu|new", "'{\"kind\":\"Menu\",\"handler\":\"__CHANNEL__:1\",\"options\":{\"items\":[' + '{\"text\":\"s\",\"items\":['.repeat(" + submenu_levels + ") + ']}'.repeat(" + submenu_levels + ") + ']}}'",
            "200 error \"menu error: submenus nest at most 64 levels deep", "failed \"menu error: submenus nest at most 64 levels deep" },
        { "menu items far too deep", "plugin:menu|new", "'{\"kind\":\"Menu\",\"handler\":\"__CHANNEL__:1\",\"options\":{\"items\":' + '[{\"text\":\"s\",\"items\":'.repeat(50000) + '[]' + '}]'.repeat(50000) + '}}'", "500 null " + refused, "console " + refused },
        { "objects nested to the limit where a list belongs", "plugin:path|join", "'{\"paths\":' + nested(" + deepest + ", '1', '{') + '}'",
            "200 error \"invalid args `paths` for command `join`: invalid type: map, expected a sequence at line 1 column ", "failed \"invalid args `paths` for command `join`: invalid type: map, expected a sequence at line 1 column " },
        { "objects far too deep", "plugin:path|join", "'{\"paths\":' + nested(100000, '1', '{') + '}'", "500 null " + refused, "console " + refused },
    };
    for (auto const& test_case : cases) {
        std::string const cmd = to_json_text(Json(test_case.cmd));
        auto const scheme = app().evaluate("main", "overScheme(" + cmd + ", " + test_case.arguments + ")");
        ASSERT_TRUE(scheme.has_value()) << test_case.name << ": " << scheme.error().message;
        EXPECT_TRUE(scheme->get<std::string>().starts_with(test_case.scheme_answer)) << test_case.name << ": " << scheme->get<std::string>().substr(0, 300);
        auto const message = app().evaluate("main", "overMessages(" + cmd + ", " + test_case.arguments + ")");
        ASSERT_TRUE(message.has_value()) << test_case.name << ": " << message.error().message;
        EXPECT_TRUE(message->get<std::string>().starts_with(test_case.message_answer)) << test_case.name << ": " << message->get<std::string>().substr(0, 300);
    }
    // The payloads that passed reached the listener whole, once per path.
    ASSERT_TRUE(app().wait_until("main", "window.heard.length >= 2"));
    EXPECT_EQ(app().evaluate("main", "window.heard"), (Json { bridge::MAX_JSON_DEPTH - 2, bridge::MAX_JSON_DEPTH - 2 }));

    EXPECT_FALSE(app().loop_ended());
    EXPECT_EQ(app().evaluate("main", VERSION_CALL), Json("0.1.0"));
}

TEST_F(SharedApplication, AMessageHoldingALoneSurrogateGetsTheReadersError)
{
    ASSERT_TRUE(open_page("/lone-surrogates.html", sending_page(app().application().invoke_key())));
    std::string const key = to_json_text(Json(app().application().invoke_key()));
    // Raw lone surrogates in the command and in the payload, high and low, and a
    // well-formed pair beside one: each message is refused as text that does not parse.
    char const* const messages[] = {
        R"('{"cmd":"plugin:app|version\uD800","callback":1,"error":2,"payload":{},"__KESTO_INVOKE_KEY__":)",
        R"('{"cmd":"plugin:app|version","callback":1,"error":2,"payload":{"x":"\uDC00"},"__KESTO_INVOKE_KEY__":)",
        R"('{"cmd":"plugin:app|version","callback":1,"error":2,"payload":{"x":"\uD83D\uDE00\uD800"},"__KESTO_INVOKE_KEY__":)",
    };
    auto const errors = app().evaluate("main", "(async () => { const errors = []; for (const message of [" + std::string(messages[0]) + key + "}', " + messages[1] + key + "}', " + messages[2] + key + R"(}']) {
            errors.push(await new Promise((resolve) => { window.onConsoleError = resolve; window.ipc.postMessage(message); }));
        }
        return errors;
    })())");
    ASSERT_TRUE(errors.has_value()) << errors.error().message;
    ASSERT_EQ(errors->size(), 3u) << errors->dump();
    for (auto const& error : *errors)
        EXPECT_TRUE(error.get<std::string>().starts_with("syntax error while parsing value - invalid string: ill-formed UTF-8 byte")) << error.dump();

    // A lone surrogate the transport script escapes reaches the reader as an escape, which
    // it refuses as well: the call is answered, not dropped.
    auto const escaped = app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['\\uD800'] }).then(String, (error) => 'refused ' + error)");
    ASSERT_TRUE(escaped.has_value()) << escaped.error().message;
    EXPECT_TRUE(escaped->get<std::string>().starts_with("refused ")) << escaped->dump();

    EXPECT_FALSE(app().loop_ended());
    EXPECT_EQ(app().evaluate("main", VERSION_CALL), Json("0.1.0"));
}

TEST_F(SharedApplication, ABodyOrMessageAboveTheSizeLimitGetsTheSizeErrorWhileOtherCallsAreAnswered)
{
    ASSERT_TRUE(open_page("/large.html", sending_page(app().application().invoke_key())));
    size_t const hundred_mebibytes = 100 * 1024 * 1024;
    std::string const size = std::to_string(hundred_mebibytes);
    std::string const too_large = " bytes is larger than the limit of " + std::to_string(bridge::MAX_CALL_SIZE) + " bytes";
    struct Case {
        char const* name;
        // An expression whose promise settles with what the page got.
        std::string sending;
        // What the answer starts with; it ends with `too_large`. A message carries more
        // than its payload, so its size is not told here.
        std::string answer;
    };
    Case const cases[] = {
        { "JSON body", "overScheme('plugin:path|join', '{\"paths\":[\"' + 'a'.repeat(" + size + " - 14) + '\"]}')", "500 null request body of " + size },
        { "raw bytes", R"(fetch('http://ipc.localhost/plugin%3Apath%7Cjoin', {
                method: 'POST',
                headers: { 'Content-Type': 'application/octet-stream', 'Kesto-Callback': '1', 'Kesto-Error': '2', 'Kesto-Invoke-Key': 'any' },
                body: new Uint8Array()" + size + R"(),
            }).then(async (response) => response.status + ' ' + await response.text()))",
            "500 request body of " + size },
        { "message", "overMessages('plugin:path|join', '{\"paths\":[\"' + 'a'.repeat(" + size + " - 14) + '\"]}')", "console message of " },
    };
    for (auto const& test_case : cases) {
        // The front end goes on calling while the large one is on its way.
        auto const sent = app().evaluate("main", "(async () => { const large = " + test_case.sending + R"(;
            const versions = [];
            for (let n = 0; n < 5; n++)
                versions.push(await window.__KESTO_INTERNALS__.invoke('plugin:app|version'));
            return { large: await large, versions };
        })())", std::chrono::minutes(4));
        ASSERT_TRUE(sent.has_value()) << test_case.name << ": " << sent.error().message;
        std::string const large = (*sent)["large"].is_string() ? (*sent)["large"].get<std::string>() : (*sent)["large"].dump();
        EXPECT_TRUE(large.starts_with(test_case.answer) && large.ends_with(too_large)) << test_case.name << ": " << large;
        EXPECT_EQ((*sent)["versions"], Json::array({ "0.1.0", "0.1.0", "0.1.0", "0.1.0", "0.1.0" })) << test_case.name;
    }
    EXPECT_FALSE(app().loop_ended());
    EXPECT_EQ(app().evaluate("main", VERSION_CALL), Json("0.1.0"));
}

TEST_F(SharedApplication, ACallJustBelowTheSizeLimitIsAnsweredAndSoAreTheCallsMadeMeanwhile)
{
    ASSERT_TRUE(open_page("/below-limit.html", "<!doctype html><title>below the limit</title>"));
    size_t const length = bridge::MAX_CALL_SIZE - 1024;
    auto const sent = app().evaluate("main", R"((async () => {
        const internals = window.__KESTO_INTERNALS__;
        const large = internals.invoke('plugin:path|join', { paths: ['a'.repeat()" + std::to_string(length) + R"(), 'b'] })
            .then((joined) => joined.length);
        const versions = [];
        for (let n = 0; n < 5; n++)
            versions.push(await internals.invoke('plugin:app|version'));
        return { large: await large, versions };
    })())", std::chrono::minutes(4));
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    EXPECT_EQ((*sent)["large"], length + 2);
    EXPECT_EQ((*sent)["versions"], Json::array({ "0.1.0", "0.1.0", "0.1.0", "0.1.0", "0.1.0" }));
    EXPECT_EQ(app().evaluate("main", VERSION_CALL), Json("0.1.0"));
}

TEST_F(SharedApplication, ALatin1CharacterInTheKeyOrCallbackHeaderArrivesAndGetsTheHeaderText)
{
    ASSERT_TRUE(open_page("/latin1-headers.html", sending_page(app().application().invoke_key())));
    std::string const key = to_json_text(Json(app().application().invoke_key()));
    struct Case {
        char const* header;
        // A JavaScript expression for the value: one byte 0xE9 in it, as fetch sends "\u00e9".
        std::string value;
        char const* answer;
    };
    Case const cases[] = {
        { "Kesto-Invoke-Key", key + " + '\\u00e9'", "500 Kesto invoke key header value must be a string" },
        { "Kesto-Invoke-Key", "'\\u00e9'", "500 Kesto invoke key header value must be a string" },
        { "Kesto-Callback", "'1\\u00e9'", "500 Kesto callback header value must be a string" },
    };
    for (auto const& test_case : cases) {
        auto const answer = app().evaluate("main", R"((async () => {
            const headers = { 'Content-Type': 'application/json', 'Kesto-Callback': '1', 'Kesto-Error': '2', 'Kesto-Invoke-Key': )" + key + R"( };
            headers[')" + test_case.header + "'] = " + test_case.value + R"(;
            const response = await fetch('http://ipc.localhost/plugin%3Aapp%7Cversion', { method: 'POST', headers, body: '{}' });
            return response.status + ' ' + await response.text();
        })())");
        EXPECT_EQ(answer, Json(test_case.answer)) << test_case.header << " = " << test_case.value;
    }
    EXPECT_EQ(app().evaluate("main", VERSION_CALL), Json("0.1.0"));
}

TEST_F(OwnApplication, PopUpsOfEveryKindAskForNothingAndRunNothing)
{
    ChromiumApplication::Options options;
    options.automation_requested = true;
    auto own = start_own_application(options);
    ASSERT_TRUE(own);
    auto const port = automation_port(*own, "main");
    ASSERT_TRUE(port.has_value());
    auto watcher = PopUpWatcher::open(*port);
    ASSERT_TRUE(watcher);

    // A script that a window it opened would run: it tells the opener, the storage both
    // share and the server.
    std::string const written = R"(<script>opener.ran = true; localStorage.setItem("ran", "1"); fetch("/written");</scr' + 'ipt>)";
    server().serve("/popups.html", R"(<!doctype html>
        <a id=link target=_blank href="/popup.html?link">link</a>
        <form id=form target=_blank method=post action=")" + server().origin("localhost") + R"(posted.html"><input name=secret value=1></form>
        <script>
        // A frame made by the script has a window of its own, with its own open.
        const frame = document.createElement('iframe');
        document.body.append(frame);
        window.opened = [window.open('/popup.html?script'), document.open('/popup.html?document', 'named', ''), frame.contentWindow.open('/popup.html?frame')];
        try {
            const blank = window.open('');
            window.opened.push(blank);
            blank.document.write(')" + written + R"(');
        } catch (error) {
            window.writeFailed = error.name;
        }
        document.getElementById('link').click();
        document.getElementById('form').submit();
        </script>)");
    server().serve("/popup.html", "<!doctype html><script>opener.ran = true; fetch('/from-popup');</script>");
    server().serve("/posted.html", "<!doctype html>posted");
    ASSERT_TRUE(own->navigate("main", server().origin() + "popups.html"));

    // The link's window and the form's appeared, and went before they asked for anything;
    // the scripted ones never existed.
    ASSERT_TRUE(watcher->wait_until_gone(2));
    EXPECT_EQ(watcher->appeared(), 2u);
    EXPECT_EQ(own->evaluate("main", "window.opened"), Json::array({ nullptr, nullptr, nullptr, nullptr }));
    EXPECT_EQ(own->evaluate("main", "[window.writeFailed, window.ran === undefined, localStorage.getItem('ran')]"), Json::array({ "TypeError", true, nullptr }));
    EXPECT_THAT(server().requested_paths(), ::testing::Not(::testing::Contains(::testing::AnyOf("/popup.html", "/posted.html", "/written", "/from-popup"))));
    EXPECT_EQ(own->evaluate("main", "location.pathname"), Json("/popups.html"));
    EXPECT_EQ(own->evaluate("main", VERSION_CALL), Json("0.1.0"));
}
