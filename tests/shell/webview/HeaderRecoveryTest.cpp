#include <gtest/gtest.h>

#include "shell/webview/chromium/DevToolsConnection.h"
#include "shell/webview/chromium/HeaderRecovery.h"
#include "FakeBrowser.h"

using namespace kesto;
using namespace kesto::webview::chromium;
using namespace kesto::test;

namespace {

// A header value with its bytes above 0x7F written as \xHH, so that a report can show them.
std::string visible(std::string const& bytes)
{
    static constexpr char s_digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            text += "\\x";
            text.push_back(s_digits[byte >> 4]);
            text.push_back(s_digits[byte & 15]);
        }
    }
    return text;
}

// A connection to a browser the test plays, whose events go through a recovery; what it
// passes on lands in `passed` as "<method>" or, for a pause, "<method> <name>=<value>…".
struct Wiring {
    FakeBrowser browser;
    Inbox passed;
    std::shared_ptr<HeaderRecovery> recovery { std::make_shared<HeaderRecovery>([this](Json event) {
        std::string line = event.value("method", "");
        if (line == "Fetch.requestPaused") {
            for (auto const& [name, value] : event["params"]["request"]["headers"].items())
                line += " " + name + "=" + visible(value.get<std::string>());
        }
        passed.add(std::move(line));
    }) };
    DevToolsConnection connection { browser.take_connection_socket(),
        { .on_event = [this](DevToolsConnection& on, Json event) { recovery->handle(on, std::move(event)); }, .on_closed = {}, .wants_event = HeaderRecovery::wants_event } };

    void send(Json const& event) { browser.write(to_json_text(event) + '\0'); }

    void report(Json headers, char const* method = "POST", char const* session = "s")
    {
        send(Json { { "method", "Network.requestWillBeSent" }, { "sessionId", session },
            { "params", { { "requestId", "7.1" }, { "request", { { "url", "http://ipc.localhost/cmd" }, { "method", method }, { "headers", std::move(headers) } } } } } });
    }
    void pause(Json headers, char const* method = "POST")
    {
        send(Json { { "method", "Fetch.requestPaused" }, { "sessionId", "s" },
            { "params", { { "requestId", "job-1" }, { "networkId", "7.1" }, { "request", { { "url", "http://ipc.localhost/cmd" }, { "method", method }, { "headers", std::move(headers) } } } } } });
    }
    // Every event sent so far has been read once this marker is passed on.
    bool settled(size_t passed_before)
    {
        send(Json { { "method", "Test.marker" } });
        return passed.wait_for(passed_before + 1) && passed.snapshot().back() == "Test.marker";
    }
};

}

TEST(HeaderRecovery, ValuesThePauseEventCutGetTheirBytesBackFromTheReport)
{
    struct Case {
        char const* name;
        Json reported;
        Json paused;
        char const* passed;
    };
    // The pause event keeps the valid UTF-8 of a value and drops the other bytes; the
    // report gives each byte as the character of that number.
    Case const cases[] = {
        { "a Latin-1 byte", { { "Kesto-Invoke-Key", "a\u00e9b" } }, { { "Kesto-Invoke-Key", "ab" } }, "Fetch.requestPaused Kesto-Invoke-Key=a\\xE9b" },
        { "bytes that happen to be UTF-8", { { "Kesto-Callback", "\u00c3\u00a9" } }, { { "Kesto-Callback", "\u00e9" } }, "Fetch.requestPaused Kesto-Callback=\\xC3\\xA9" },
        { "a value left empty", { { "Kesto-Error", "\u00ff\u0080" } }, { { "Kesto-Error", "" } }, "Fetch.requestPaused Kesto-Error=\\xFF\\x80" },
        { "a name in another case", { { "kesto-invoke-key", "\u00e9" } }, { { "Accept", "*/*" }, { "Kesto-Invoke-Key", "" } }, "Fetch.requestPaused Accept=*/* Kesto-Invoke-Key=\\xE9" },
        { "ASCII values stay as paused", { { "Kesto-Callback", "1" }, { "Referer", "" } }, { { "Kesto-Callback", "1" }, { "Origin", "null" } }, "Fetch.requestPaused Kesto-Callback=1 Origin=null" },
    };
    for (auto const& test_case : cases) {
        Wiring wiring;
        wiring.report(test_case.reported);
        wiring.pause(test_case.paused);
        ASSERT_TRUE(wiring.settled(1)) << test_case.name;
        EXPECT_EQ(wiring.passed.snapshot(), (std::vector<std::string> { test_case.passed, "Test.marker" })) << test_case.name;
    }
}

TEST(HeaderRecovery, APauseBeforeItsReportWaitsForIt)
{
    Wiring wiring;
    wiring.pause(Json { { "Kesto-Invoke-Key", "ab" } });
    wiring.send(Json { { "method", "Page.loadEventFired" } });
    wiring.report(Json { { "Kesto-Invoke-Key", "a\u00e9b" } });
    ASSERT_TRUE(wiring.settled(2));
    EXPECT_EQ(wiring.passed.snapshot(), (std::vector<std::string> { "Page.loadEventFired", "Fetch.requestPaused Kesto-Invoke-Key=a\\xE9b", "Test.marker" }));
    // The page's process was asked, in the pause's session, whether more was to come.
    auto const question = wiring.browser.read_command();
    EXPECT_EQ(question.value("method", ""), "Runtime.getHeapUsage");
    EXPECT_EQ(question.value("sessionId", ""), "s");
}

TEST(HeaderRecovery, APauseNeverReportedGoesOnOnceThePagesProcessHasAnswered)
{
    struct Case {
        char const* name;
        // Given to the page's process's question, as the browser would send it.
        std::string answer;
    };
    Case const cases[] = {
        { "an answer", R"(,"result":{"usedSize":1,"totalSize":2}})" },
        { "an error", R"(,"error":{"code":-32601,"message":"not here"}})" },
    };
    for (auto const& test_case : cases) {
        Wiring wiring;
        wiring.pause(Json { { "Kesto-Invoke-Key", "ab" } });
        ASSERT_TRUE(wiring.settled(0)) << test_case.name;
        EXPECT_EQ(wiring.passed.snapshot(), std::vector<std::string> { "Test.marker" }) << test_case.name;
        auto const question = wiring.browser.read_command();
        wiring.browser.write(R"({"id":)" + std::to_string(question.value("id", 0)) + R"(,"sessionId":"s")" + test_case.answer + std::string(1, '\0'));
        ASSERT_TRUE(wiring.passed.wait_for(2)) << test_case.name;
        EXPECT_EQ(wiring.passed.snapshot().back(), "Fetch.requestPaused Kesto-Invoke-Key=ab") << test_case.name;
    }
    // A browser that ends lets the held pause go as well.
    Wiring ending;
    ending.pause(Json { { "Kesto-Invoke-Key", "ab" } });
    ASSERT_TRUE(ending.settled(0));
    ending.browser.hang_up();
    ASSERT_TRUE(ending.passed.wait_for(2));
    EXPECT_EQ(ending.passed.snapshot().back(), "Fetch.requestPaused Kesto-Invoke-Key=ab");
}

TEST(HeaderRecovery, OnlyPostsAreMatchedAndReportsAreNeverPassedOn)
{
    Wiring wiring;
    // A GET's pause goes on at once, with what it has; so does a POST reported in another
    // session, once that session's process has answered.
    wiring.report(Json { { "Kesto-Invoke-Key", "a\u00e9b" } }, "GET");
    wiring.pause(Json { { "Kesto-Invoke-Key", "ab" } }, "GET");
    wiring.send(Json { { "method", "Network.responseReceived" }, { "sessionId", "s" }, { "params", { { "requestId", "7.1" } } } });
    ASSERT_TRUE(wiring.settled(1));
    EXPECT_EQ(wiring.passed.snapshot(), (std::vector<std::string> { "Fetch.requestPaused Kesto-Invoke-Key=ab", "Test.marker" }));

    Wiring other_session;
    other_session.report(Json { { "Kesto-Invoke-Key", "a\u00e9b" } }, "POST", "other");
    other_session.pause(Json { { "Kesto-Invoke-Key", "ab" } });
    ASSERT_TRUE(other_session.settled(0));
    EXPECT_EQ(other_session.passed.snapshot(), std::vector<std::string> { "Test.marker" });

    // A request that ended is forgotten: its id's later pause waits for the question.
    Wiring ended;
    ended.report(Json { { "Kesto-Invoke-Key", "a\u00e9b" } });
    ended.send(Json { { "method", "Network.loadingFailed" }, { "sessionId", "s" }, { "params", { { "requestId", "7.1" } } } });
    ended.pause(Json { { "Kesto-Invoke-Key", "ab" } });
    ASSERT_TRUE(ended.settled(0));
    EXPECT_EQ(ended.passed.snapshot(), std::vector<std::string> { "Test.marker" });
}

TEST(HeaderRecovery, ReportedValuesTurnBackIntoBytesOnlyWhenEachCharacterIsOne)
{
    EXPECT_EQ(latin1_bytes("a\u00e9"), std::optional<std::string>("a\xE9"));
    EXPECT_EQ(latin1_bytes(""), std::optional<std::string>(""));
    EXPECT_EQ(latin1_bytes("\u0100"), std::nullopt);
}
