/*
 * Feeds settle_new_page one browser target event at a time over a DevToolsConnection to a
 * FakeBrowser, then checks both its return value and which commands went out. Held pages of the
 * shell are let run, while pop-ups, developer tools, history and page source windows are closed.
 * Browser interface targets, web pages, error pages, events that carry a sessionId and ill-formed
 * target info are left alone, with nothing sent. After each case a Browser.getVersion marker
 * separates that case's commands from the next case's.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeBrowser.h"
#include "shell/webview/chromium/DevToolsConnection.h"
#include "shell/webview/chromium/NewPages.h"

using namespace kesto;
using namespace kesto::webview::chromium;
using namespace kesto::test;

// What becomes of a page the browser opens, as the events that tell of it arrive.
TEST(NewPages, PopupsAndBrowserPagesCloseAndTheShellsPagesGoOn)
{
    // settled is what settle_new_page must return. command is one method that must appear among
    // those sent, or null when nothing at all may be sent.
    struct Case {
        char const* name;
        char const* event;
        bool settled;
        // The command sent for it, if any (among others: a held pop-up is let go first).
        char const* command;
    };
    Case const cases[] = {
        { "held page of the shell", R"({"method":"Target.attachedToTarget","params":{"sessionId":"S","waitingForDebugger":true,"targetInfo":{"targetId":"P","type":"page","url":"data:text/html,x"}}})", true, "Runtime.runIfWaitingForDebugger" },
        { "held pop-up", R"({"method":"Target.attachedToTarget","params":{"sessionId":"S","waitingForDebugger":true,"targetInfo":{"targetId":"P","type":"page","url":"","openerId":"O"}}})", true, "Target.closeTarget" },
        { "held developer tools window", R"({"method":"Target.attachedToTarget","params":{"sessionId":"S","waitingForDebugger":true,"targetInfo":{"targetId":"P","type":"page","url":"devtools://devtools/bundled/devtools_app.html"}}})", true, "Target.closeTarget" },
        { "history window", R"({"method":"Target.targetCreated","params":{"targetInfo":{"targetId":"P","type":"page","url":"chrome://history/"}}})", true, "Target.closeTarget" },
        { "page that becomes the page source", R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"targetId":"P","type":"page","url":"view-source:http://127.0.0.1/"}}})", true, "Target.closeTarget" },
        { "the browser's own interface", R"({"method":"Target.targetCreated","params":{"targetInfo":{"targetId":"P","type":"browser_ui","url":"chrome://omnibox-popup.top-chrome/"}}})", false, nullptr },
        { "a page of the web", R"({"method":"Target.targetCreated","params":{"targetInfo":{"targetId":"P","type":"page","url":"https://example.com/"}}})", false, nullptr },
        { "a failed page of the shell", R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"targetId":"P","type":"page","url":"chrome-error://chromewebdata/"}}})", false, nullptr },
        { "a page's own frame", R"({"sessionId":"S","method":"Target.targetCreated","params":{"targetInfo":{"targetId":"P","type":"page","url":"chrome://history/"}}})", false, nullptr },
        { "ill-formed", R"({"method":"Target.targetCreated","params":{"targetInfo":"chrome://history/"}})", false, nullptr },
    };
    FakeBrowser browser;
    // Both handlers are left empty because the test reads commands directly from the fake browser
    // instead of through the connection's events.
    DevToolsConnection connection(browser.take_connection_socket(), { .on_event = {}, .on_closed = {} });
    for (auto const& test_case : cases) {
        EXPECT_EQ(settle_new_page(connection, Json::parse(test_case.event)), test_case.settled) << test_case.name;
        // A mark after each case: what comes before it was sent for the case.
        connection.send("Browser.getVersion", Json::object());
        std::vector<std::string> sent;
        // Collects method names until the marker arrives or read_command yields something that is
        // not an object. The marker itself is not kept, so sent holds only this case's commands.
        for (auto command = browser.read_command(); command.is_object() && command["method"] != "Browser.getVersion"; command = browser.read_command())
            sent.push_back(command["method"].get<std::string>());
        // A held pop-up gets more than one command, so the test checks only that the expected one
        // is present, not the whole list.
        if (test_case.command) {
            ASSERT_FALSE(sent.empty()) << test_case.name;
            EXPECT_NE(std::ranges::find(sent, test_case.command), sent.end()) << test_case.name;
        } else {
            // For a page that is left alone, the marker must be the first thing read.
            EXPECT_TRUE(sent.empty()) << test_case.name;
        }
    }
}
