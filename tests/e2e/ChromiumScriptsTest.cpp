#include "ChromiumFixture.h"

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
