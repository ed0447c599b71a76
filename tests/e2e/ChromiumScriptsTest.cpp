#include "ChromiumFixture.h"

#include <map>

#include "base/Json.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// Each document reports, from its first script, what the document scripts left behind.
constexpr char const* REPORTING_SCRIPT = R"(<script>
chrome.webview.postMessage(JSON.stringify({ where: location.host, seen: window.__order || [] }));
</script>)";

std::string order_script(char const* name)
{
    return "(window.__order = window.__order || []).push('" + std::string(name) + "');";
}

}

TEST_F(ChromiumTest, DocumentScriptsRunInOrderInEveryFrameBeforeThePageScripts)
{
    std::string const top = server.origin("127.0.0.1") + "top.html";
    std::string const frame = server.origin("localhost") + "frame.html";
    server.serve("/top.html", std::string("<!doctype html><head>") + REPORTING_SCRIPT + "</head><body><iframe src=\"" + frame + "\"></iframe></body>");
    server.serve("/frame.html", std::string("<!doctype html><head>") + REPORTING_SCRIPT + "</head><body>frame</body>");

    auto page = open_page();
    ASSERT_TRUE(page.controller->add_script_to_execute_on_document_created(order_script("first")).has_value());
    ASSERT_TRUE(page.controller->add_script_to_execute_on_document_created(order_script("second")).has_value());
    ASSERT_TRUE(load(page, top));
    ASSERT_TRUE(wait_for_messages(page, 2));

    // The frame is cross-origin (another site), so it runs in a process of its own.
    std::vector<ReceivedMessage> expected {
        { R"({"where":"127.0.0.1:)" + std::to_string(server.port()) + R"(","seen":["first","second"]})", top },
        { R"({"where":"localhost:)" + std::to_string(server.port()) + R"(","seen":["first","second"]})", frame },
    };
    EXPECT_THAT(page.events->messages, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(ChromiumTest, PagesSeeOnlyThePostMessageChannel)
{
    auto page = open_loaded_page();
    ASSERT_TRUE(page.controller);

    Evaluation const evaluations[] = {
        // The binding underneath is gone before page scripts run.
        { "typeof __KESTO_WEBVIEW_BINDING__", R"("undefined")" },
        { "typeof chrome.webview.postMessage", R"("function")" },
        // The channel cannot be swapped out by the page.
        { "chrome.webview.postMessage = null; typeof chrome.webview.postMessage", R"("function")" },
    };
    expect_evaluations(page, evaluations);

    // Text goes as it is; other values as their JSON text.
    ASSERT_TRUE(evaluate(page, "chrome.webview.postMessage('plain text'); chrome.webview.postMessage({ a: [1, 'x'] })").has_value());
    ASSERT_TRUE(wait_for_messages(page, 2));
    EXPECT_EQ(page.events->messages[0], (ReceivedMessage { "plain text", server.origin() + "page.html" }));
    EXPECT_EQ(page.events->messages[1].message, R"({"a":[1,"x"]})");
    EXPECT_FALSE(evaluate(page, "chrome.webview.postMessage(undefined)").has_value());
}

TEST_F(ChromiumTest, MessagesCarryTheSendersUrlAfterInDocumentNavigation)
{
    auto page = open_loaded_page();
    ASSERT_TRUE(page.controller);
    ASSERT_TRUE(evaluate(page, "history.pushState(null, '', '/moved?q=1'); location.hash = 'part'; chrome.webview.postMessage('after')").has_value());
    ASSERT_TRUE(wait_for_messages(page, 1));
    EXPECT_EQ(page.events->messages[0].source_url, server.origin() + "moved?q=1#part");
}

TEST_F(ChromiumTest, ExecuteScriptAnswersWithJsonOrTheError)
{
    auto page = open_loaded_page();
    ASSERT_TRUE(page.controller);

    Evaluation const evaluations[] = {
        { "1 + 1", "2" },
        { "0.5", "0.5" },
        { "'text'", R"("text")" },
        { "({ a: [1, 'x', null], b: true })", R"({"a":[1,"x",null],"b":true})" },
        { "document.title", R"("page")" },
        // What JSON has no text for comes back as null.
        { "undefined", "null" },
        { "NaN", "null" },
        { "(function () {})", "null" },
    };
    expect_evaluations(page, evaluations);

    auto thrown = evaluate(page, "throw new Error('boom')");
    ASSERT_FALSE(thrown.has_value());
    EXPECT_NE(thrown.error().message.find("boom"), std::string::npos) << thrown.error().message;
}

TEST_F(ChromiumTest, ScriptsReachTheDocumentThatPostedAMessageAndNoLaterOne)
{
    // One frame of the page's own site (its process) and one of another site (a process
    // and a session of its own); each document posts its address.
    std::string const top = server.origin("127.0.0.1") + "top.html";
    std::string const near = server.origin("127.0.0.1") + "near.html";
    std::string const far = server.origin("localhost") + "far.html";
    std::string const say_where = "<!doctype html><script>chrome.webview.postMessage(location.href)</script>";
    server.serve("/top.html", say_where + "<iframe id=near src=\"" + near + "\"></iframe><iframe id=far src=\"" + far + "\"></iframe>");
    server.serve("/near.html", say_where);
    server.serve("/far.html", say_where);

    auto page = open_page();
    ASSERT_TRUE(load(page, top));
    ASSERT_TRUE(wait_for_messages(page, 3));
    // Whatever order they came in, each sender evaluates in the document that sent.
    std::map<std::string, webview::DocumentId> senders;
    for (size_t n = 0; n < 3; ++n) {
        auto const& [message, source_url] = page.events->messages[n];
        EXPECT_EQ(message, source_url);
        senders[message] = page.events->senders[n];
        EXPECT_EQ(evaluate(page, "location.href", page.events->senders[n]), to_json_text(Json(message)));
    }
    ASSERT_EQ(senders.size(), 3u);

    // Both frames navigate: their former documents are gone, and the new ones are not
    // reached through the old names. The page's own document stays.
    ASSERT_TRUE(evaluate(page, "document.getElementById('near').src = '" + near + "?again'; document.getElementById('far').src = '" + far + "?again'; 0").has_value());
    ASSERT_TRUE(wait_for_messages(page, 5));
    for (auto const& gone : { near, far }) {
        auto const result = evaluate(page, "window.reached = true; location.href", senders[gone]);
        EXPECT_FALSE(result.has_value()) << gone << " answered " << result.value_or("");
    }
    for (size_t n = 3; n < 5; ++n) {
        EXPECT_EQ(evaluate(page, "String(window.reached)", page.events->senders[n]), "\"undefined\"");
        EXPECT_TRUE(page.events->messages[n].message.ends_with("?again"));
    }
    EXPECT_EQ(evaluate(page, "location.href", senders[top]), to_json_text(Json(top)));
}
