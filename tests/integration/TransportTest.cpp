/*
 * Integration tests that start a full ApplicationHarness and check how pages reach the native
 * side. They cover the bootstrap scripts each web view gets, the permission check and routing of
 * invoke calls by window label and page origin, and the per-document store of channel data. They
 * also cover rejection of wrong invoke keys and answers sent back over the message channel by
 * evaluating script in the calling document. Every test builds its own harness and calls
 * start_and_set_up before using shell, page or invoke. Windows added later with create_window get
 * their own page, reached by label.
 */
#include <gtest/gtest.h>

#include "ApplicationHarness.h"
#include "bridge/BootstrapScripts.h"
#include "bridge/EvaluatedScripts.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// Leaves every setting at its default except the label, so the label alone tells the new window
// apart.
config::WindowSettings window_settings(std::string label)
{
    config::WindowSettings settings;
    settings.label = std::move(label);
    return settings;
}

// Exact text the permission check returns for a refused command; for example refusal("hello")
// gives "Command hello not allowed by ACL".
std::string refusal(std::string_view cmd)
{
    return "Command " + std::string(cmd) + " not allowed by ACL";
}

}

// Two windows share the third script, which embeds the application's invoke key. The fourth script
// differs per window and carries that window's label as a quoted JSON string.
TEST(TransportWiring, EveryWebviewGetsTheBridgeScriptsWithOneTransport)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(window_settings("second")).has_value());

    auto const& main_scripts = harness.page("main")->document_scripts();
    auto const& second_scripts = harness.page("second")->document_scripts();
    // ASSERT instead of EXPECT, because the checks below index the lists up to position three.
    ASSERT_EQ(main_scripts.size(), 8u);
    ASSERT_EQ(second_scripts.size(), 8u);
    EXPECT_EQ(main_scripts[0], bridge::native_message_bridge_script());
    EXPECT_NE(main_scripts[2].find(harness.application().invoke_key()), std::string::npos);
    EXPECT_EQ(main_scripts[2], second_scripts[2]);
    EXPECT_NE(main_scripts[3], second_scripts[3]);
    EXPECT_NE(second_scripts[3].find("\"second\""), std::string::npos);
}

// Every call here is answered with HTTP status 200 and still counts as an error, so failures
// travel in the JSON body. Names with no command part, an extra segment or changed case are
// refused like ungranted ones. Granted tray calls pass the check but find no tray set. The channel
// fetch is allowed but needs its id header.
TEST(TransportWiring, CallsFromTheMainPageAreAuthorizedAndRouted)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    struct Case {
        std::string cmd;
        std::string answer;
    };
    Case const cases[] = {
        { "plugin:window|set_title", refusal("plugin:window|set_title") },
        { "plugin:app|default_window_icon", refusal("plugin:app|default_window_icon") },
        { "plugin:log|log", refusal("plugin:log|log") },
        { "plugin:window", refusal("plugin:window") },
        { "plugin:window|inner_size|x", refusal("plugin:window|inner_size|x") },
        { "plugin:window|Inner_size", refusal("plugin:window|Inner_size") },
        { "plugin:tray|set_title", "plugin tray not found" },
        { "plugin:tray|new", "plugin tray not found" },
        // Granted, but not implemented on this platform.
        { "plugin:app|register_listener", "Command register_listener not found" },
        { "plugin:app|remove_listener", "Command remove_listener not found" },
        // Application commands from local pages skip the check; none exists.
        { "hello", "Command hello not found" },
        { "", "Command  not found" },
        { "plugin:__KESTO_CHANNEL__|fetch", "missing channel id header" },
        { "plugin:__KESTO_CHANNEL__|other", refusal("plugin:__KESTO_CHANNEL__|other") },
    };
    for (auto const& test_case : cases) {
        auto const result = harness.invoke("main", test_case.cmd);
        // Tags any failure in this iteration with the command that caused it.
        SCOPED_TRACE(test_case.cmd);
        // Stops at the first unanswered call, since status and body mean nothing without a
        // response.
        ASSERT_TRUE(result.answered);
        EXPECT_EQ(result.status, 200);
        EXPECT_TRUE(result.is_error());
        EXPECT_EQ(result.json, Json(test_case.answer));
    }
}

// Grants attach to the exact label "main", so "Main" and "main2" get none of them. A local page's
// application command still skips the check and is only not found.
TEST(TransportWiring, ForeignPagesAndOtherWindowsGetNoGrant)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // The streamed label names the window if its creation fails.
    for (auto const* label : { "other", "Main", "main2" })
        ASSERT_TRUE(harness.shell().create_window(window_settings(label)).has_value()) << label;

    struct Case {
        std::string webview;
        std::string cmd;
        std::string answer;
    };
    Case const cases[] = {
        { "other", "plugin:app|version", refusal("plugin:app|version") },
        { "Main", "plugin:app|version", refusal("plugin:app|version") },
        { "main2", "plugin:event|listen", refusal("plugin:event|listen") },
        { "other", "hello", "Command hello not found" },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(harness.invoke(test_case.webview, test_case.cmd).json, Json(test_case.answer)) << test_case.webview << " " << test_case.cmd;

    // The main window's page, gone to a foreign origin, is remote.
    harness.page("main")->navigate_self("https://elsewhere.example/page");
    // Once the page is remote, even the application command "hello" is refused. From the local
    // window "other" above, the same command was only not found.
    Case const remote_cases[] = {
        { "main", "plugin:app|version", refusal("plugin:app|version") },
        { "main", "plugin:tray|new", refusal("plugin:tray|new") },
        { "main", "hello", refusal("hello") },
        // The channel data fetch is never checked.
        { "main", "plugin:__KESTO_CHANNEL__|fetch", "missing channel id header" },
    };
    for (auto const& test_case : remote_cases)
        EXPECT_EQ(harness.invoke(test_case.webview, test_case.cmd).json, Json(test_case.answer)) << "remote " << test_case.cmd;
}

// The store keys each entry by web view label, document and id. A fetch gets the entry only when
// all three match, and a successful fetch removes it.
TEST(TransportWiring, StoredChannelDataIsFetchedOnceByItsDocumentAndGoesWithItsWebview)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(window_settings("second")).has_value());
    auto* page = harness.page("main");
    ASSERT_NE(page, nullptr);
    // A child document on a foreign origin, giving a second document id inside the same web view.
    auto const frame = page->open_child_document("https://elsewhere.example/frame.html");
    auto const top = webview::DocumentId::top_level();
    auto& store = harness.application().bridge().channels().data_store();
    // Each store call returns the id that a fetch must name. JSON text and raw bytes are kept
    // apart so that each is served with its own content type.
    uint32_t const json_id = store.store("main", top, std::string(R"({"big":true})"));
    uint32_t const bytes_id = store.store("main", top, bridge::Bytes { 1, 2, 3 });
    uint32_t const frame_id = store.store("main", frame, std::string(R"("frame's")"));
    uint32_t const second_id = store.store("second", top, std::string("1"));

    // A fetch that names no document acts for the top-level document, as the successful json_id
    // fetch below shows.
    auto const fetch = [&](std::string const& webview, uint32_t id, webview::DocumentId document = {}) {
        InvokeOptions options;
        // The id travels as decimal text in this header. Without the header the fetch answers
        // "missing channel id header", as in the tests above.
        options.headers = { { "Kesto-Channel-Id", std::to_string(id) } };
        options.document = std::move(document);
        return harness.invoke(webview, "plugin:__KESTO_CHANNEL__|fetch", nullptr, options);
    };
    // The frame asks for the top-level document's data and the top-level document for the
    // frame's: neither gets it, and neither takes it away from its owner.
    EXPECT_EQ(fetch("main", json_id, frame).json, Json("data not found"));
    EXPECT_EQ(fetch("main", frame_id).json, Json("data not found"));
    auto const json = fetch("main", json_id);
    EXPECT_TRUE(json.ok());
    EXPECT_EQ(json.header("Content-Type"), "application/json");
    EXPECT_EQ(json.text(), R"({"big":true})");
    auto const bytes = fetch("main", bytes_id);
    EXPECT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(bytes.body, (std::vector<uint8_t> { 1, 2, 3 }));
    // The fetch of json_id above removed the entry, so a second fetch of the same id finds
    // nothing.
    EXPECT_EQ(fetch("main", json_id).json, Json("data not found"));
    // The frame's entry survived the top-level document's earlier attempt and is served once the
    // frame itself asks.
    EXPECT_EQ(fetch("main", frame_id, frame).json, Json(R"(frame's)"));
    // Another web view's entries are not this one's.
    EXPECT_EQ(fetch("main", second_id).json, Json("data not found"));

    // Destroying the window must also drop the entries of its web view, although "second" never
    // fetched its entry.
    harness.shell().request_destroy("second");
    // Destruction completes on the loop, so the loop is run until the web view is gone before the
    // store is checked.
    harness.pump_until([&] { return !harness.shell().has_webview("second"); });
    EXPECT_EQ(store.take("second", top, second_id), std::nullopt);
}

// Three calls carry a wrong key: an unrelated key, the real key with one character appended, and a
// raw message holding only the key's first 19 characters. Each call is dropped without a reply or
// an evaluated script. Each logs exactly one line to standard error, and that line never contains
// the key or its first ten characters.
TEST(TransportWiring, WrongInvokeKeyIsDroppedAndTheKeyNeverReachesStandardError)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    std::string const secret = harness.application().invoke_key();

    // Redirects standard error into a buffer until GetCapturedStderr is called, so the log lines
    // can be counted and searched.
    testing::internal::CaptureStderr();
    InvokeOptions stranger;
    stranger.invoke_key = "AAAAAAAAAAAAAAAAAAAA";
    auto const first = harness.invoke("main", "plugin:app|version", Json::object(), stranger);
    InvokeOptions longer;
    // This key starts with the real one, so only a comparison of the whole key rejects it.
    longer.invoke_key = secret + "0";
    auto const second = harness.invoke("main", "plugin:app|version", Json::object(), longer);
    // Built like the message the transport script posts after the custom scheme fails, but it
    // carries only a prefix of the real key.
    Json message {
        { "cmd", "plugin:app|version" },
        { "callback", 1 },
        { "error", 2 },
        { "payload", Json::object() },
        { "options", { { "customProtocolIpcBlocked", true } } },
        { "__KESTO_INVOKE_KEY__", secret.substr(0, 19) },
    };
    harness.page("main")->post_message(message.dump());
    // One turn of the loop is enough to handle the posted message.
    harness.pump();
    std::string const errors = testing::internal::GetCapturedStderr();

    // Let go without a response, not merely unanswered within the wait.
    EXPECT_TRUE(first.dropped);
    EXPECT_FALSE(first.answered);
    EXPECT_TRUE(second.dropped);
    EXPECT_FALSE(second.answered);
    EXPECT_TRUE(harness.page("main")->executed_scripts().empty());
    // One line per rejected call, three in all.
    EXPECT_EQ(std::ranges::count(errors, '\n'), 3) << errors;
    EXPECT_EQ(errors.find(secret), std::string::npos) << errors;
    // Searching for a ten-character prefix also catches a log that prints the key cut short.
    EXPECT_EQ(errors.find(secret.substr(0, 10)), std::string::npos) << errors;
}

// A refused call and an unparseable message are posted back to back. The refusal goes to error
// callback 32, not callback 31, with the refusal text as a JSON string literal. The parse failure
// becomes a console.error call. Both land in a single evaluation, in the order they were posted.
TEST(TransportWiring, MessageChannelCallsAreAnsweredByEvaluation)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto* page = harness.page("main");
    Json message {
        { "cmd", "plugin:window|set_title" },
        { "callback", 31 },
        { "error", 32 },
        { "payload", { { "title", "x" } } },
        { "options", { { "customProtocolIpcBlocked", true } } },
        { "__KESTO_INVOKE_KEY__", harness.application().invoke_key() },
    };
    page->post_message(message.dump());
    page->post_message("not json");
    // Both answers come in one turn of the loop, and so in one evaluation, in order.
    ASSERT_TRUE(harness.pump_until([&] { return !page->executed_scripts().empty(); }));
    ASSERT_EQ(page->executed_scripts().size(), 1u);
    auto const& evaluated = page->executed_scripts()[0];
    auto const answer = evaluated.find(bridge::answer_script(32, "\"Command plugin:window|set_title not allowed by ACL\""));
    auto const complaint = evaluated.find("console.error(\"syntax error while parsing value");
    EXPECT_NE(answer, std::string::npos) << evaluated;
    EXPECT_NE(complaint, std::string::npos) << evaluated;
    EXPECT_LT(answer, complaint);
}

namespace {

// A message-channel call as the transport script posts it once the custom scheme failed.
std::string channel_call(ApplicationHarness& harness, std::string_view cmd, uint32_t callback, Json payload = Json::object())
{
    // The error callback id is always callback + 1, so a refused call is answered on callback + 1.
    // For example, the foreign frame's call with callback 30 below expects answer_script(31, ...).
    // The real invoke key is included so that the key check passes.
    return Json {
        { "cmd", cmd },
        { "callback", callback },
        { "error", callback + 1 },
        { "payload", std::move(payload) },
        { "options", { { "customProtocolIpcBlocked", true } } },
        { "__KESTO_INVOKE_KEY__", harness.application().invoke_key() },
    }
        .dump();
}

}

// Each answer is evaluated in the document that posted the message. A same-origin frame is granted
// like the top-level document, and a foreign frame is refused. Expected counts per document: top
// 1, own frame 2 (an answer and a complaint), foreign frame 1.
TEST(TransportWiring, MessageChannelAnswersGoToTheDocumentThatCalled)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto* page = harness.page("main");
    auto const top = page->top_document();
    // Building the frame URL from the page's own URL keeps the frame on the page's origin, so it
    // receives the page's grants.
    auto const own_frame = page->open_child_document(page->current_url() + "frame.html");
    auto const foreign_frame = page->open_child_document("https://elsewhere.example/frame.html");

    struct Case {
        webview::DocumentId sender;
        std::string message;
        std::string answer;
    };
    // The truncated message "{\"cmd\": " is eight characters long, so the parser reports the
    // unexpected end of input at column 8.
    Case const cases[] = {
        { top, channel_call(harness, "plugin:path|join", 10, { { "paths", { "top" } } }), bridge::answer_script(10, "\"top\"") },
        { own_frame, channel_call(harness, "plugin:path|join", 20, { { "paths", { "frame" } } }), bridge::answer_script(20, "\"frame\"") },
        { foreign_frame, channel_call(harness, "plugin:path|join", 30), bridge::answer_script(31, "\"" + refusal("plugin:path|join") + "\"") },
        // The reader's complaint goes to the document whose message it could not read.
        { own_frame, "{\"cmd\": ", bridge::console_error_script("syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 8") },
    };
    for (auto const& test_case : cases)
        page->post_message_from(test_case.sender, test_case.message);
    // Waits until there is one evaluation per case, four in all, before looking at where each one
    // went.
    ASSERT_TRUE(harness.pump_until([&] { return page->evaluations().size() == std::size(cases); }));
    for (auto const& test_case : cases) {
        auto const evaluated = page->scripts_evaluated_in(test_case.sender);
        EXPECT_NE(std::ranges::find(evaluated, test_case.answer), evaluated.end()) << test_case.message;
    }
    EXPECT_EQ(page->scripts_evaluated_in(top).size(), 1u);
    EXPECT_EQ(page->scripts_evaluated_in(own_frame).size(), 2u);
    EXPECT_EQ(page->scripts_evaluated_in(foreign_frame).size(), 1u);
    // No answer or complaint asks for the value of what it calls in the page.
    for (auto const& evaluation : page->evaluations())
        EXPECT_EQ(evaluation.value, webview::ScriptValue::Discarded) << evaluation.script;
}

// Both calls are posted before the loop runs. Their answers target a frame that is then removed
// and a top-level document replaced by navigation. Neither answer is evaluated anywhere, and calls
// from the new document are still answered.
TEST(TransportWiring, AnswersForADocumentThatIsGoneAreDropped)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto* page = harness.page("main");
    std::string const url = page->current_url();

    // Both answers are on their way when their documents go: a removed frame, and a
    // top-level document replaced by a navigation (which takes its frames with it).
    auto const frame = page->open_child_document(url + "frame.html");
    page->post_message_from(frame, channel_call(harness, "plugin:path|join", 10, { { "paths", { "a" } } }));
    page->remove_child_document(frame);
    page->post_message(channel_call(harness, "plugin:path|join", 20, { { "paths", { "b" } } }));
    // Navigating to the same URL still replaces the top-level document, so the sender of call 20
    // no longer exists.
    page->navigate_self(url);
    // The loop runs only now, after both senders are gone.
    harness.pump();
    EXPECT_TRUE(page->evaluations().empty());

    // The program goes on answering the documents that are there.
    page->post_message(channel_call(harness, "plugin:path|join", 30, { { "paths", { "c" } } }));
    ASSERT_TRUE(harness.pump_until([&] { return !page->evaluations().empty(); }));
    // The new top-level document receives exactly one script: the answer to call 30.
    EXPECT_EQ(page->scripts_evaluated_in(page->top_document()), std::vector<std::string> { bridge::answer_script(30, "\"c\"") });
}

// A GET for a page on the application's own scheme host is answered with 404, since the scheme
// serves no files.
TEST(TransportWiring, TheApplicationSchemeServesNothing)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto const result = harness.send_request("main", { .method = "GET", .url = "http://kesto.localhost/index.html", .headers = {}, .body = {} });
    ASSERT_TRUE(result.answered);
    EXPECT_EQ(result.status, 404);
}
