/*
 * Tests resource interception through filters. A filter's URL pattern sends matching requests,
 * CORS preflights included, to on_request together with a responder, which the test answers at
 * once, later or never. On the page side, post_and_report sends a cross-origin POST with a custom
 * header and a binary body, then posts the outcome back, so each test waits on messages.
 * cors_answer builds permissive CORS responses so the page can read the status, the body and an
 * exposed header.
 */
#include "ChromiumFixture.h"

#include <thread>

using namespace kesto;
using namespace kesto::test;

namespace {

// Allows any origin and header, and exposes Kesto-Response so that the page's r.headers.get can
// read it. The body is copied byte by byte.
webview::ResourceResponse cors_answer(uint16_t status, std::string body)
{
    webview::ResourceResponse response;
    response.status = status;
    response.headers = {
        { "Access-Control-Allow-Origin", "*" },
        { "Access-Control-Allow-Headers", "*" },
        { "Access-Control-Expose-Headers", "Kesto-Response" },
        { "Kesto-Response", "ok" },
        { "Content-Type", "text/plain" },
    };
    response.body.assign(body.begin(), body.end());
    return response;
}

// Posts "<status>:<body>:<Kesto-Response>" or "error:<name>" once the fetch settles.
std::string post_and_report(std::string const& url)
{
    // The Kesto-Callback header and the octet-stream type make the request non-simple, which
    // forces a preflight. The bytes include 0, 128 and 255 to show the body passes unaltered. The
    // trailing 0 keeps the evaluated value a number rather than the promise.
    return "fetch('" + url + R"(', { method: 'POST', headers: { 'Kesto-Callback': '7', 'Content-Type': 'application/octet-stream' },
        body: new Uint8Array([0, 1, 127, 128, 255, 10]) })
      .then(r => r.text().then(t => chrome.webview.postMessage(r.status + ':' + t + ':' + r.headers.get('Kesto-Response'))))
      .catch(e => chrome.webview.postMessage('error:' + e.name)); 0)";
}

// Names are matched case-insensitively and the first match wins. An absent header yields an empty
// string, which is indistinguishable from an empty value.
std::string header(webview::ResourceRequest const& request, std::string_view name)
{
    for (auto const& [key, value] : request.headers) {
        if (std::ranges::equal(key, name, [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return value;
    }
    return {};
}

}

TEST_F(ChromiumTest, FilteredRequestsReachTheShellAndALaterAnswerReachesThePage)
{
    auto page = open_loaded_page();
    ASSERT_TRUE(page.controller);
    // Only requests to ipc.localhost reach the shell; everything else goes to the network.
    ASSERT_TRUE(page.controller->add_resource_requested_filter("http://ipc.localhost/*").has_value());

    std::vector<webview::ResourceRequest> requests;
    std::unique_ptr<webview::ResourceResponder> held;
    page.events->on_request = [&](webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) {
        // The method is read before the request is moved. Preflights are answered at once, while
        // the POST's responder is kept for later.
        bool const preflight = request.method == "OPTIONS";
        requests.push_back(std::move(request));
        if (preflight)
            responder->respond(cors_answer(204, ""));
        else
            held = std::move(responder);
    };
    ASSERT_TRUE(evaluate(page, post_and_report("http://ipc.localhost/plugin%3Awindow%7Cinner_size?x=1")).has_value());
    // Waiting for the held responder means the preflight has already been answered and the POST
    // has arrived.
    ASSERT_TRUE(loop.run_until([&] { return held != nullptr; }));

    // The custom header makes the call cross-origin with a preflight, which comes first.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "OPTIONS");
    EXPECT_EQ(header(requests[0], "Access-Control-Request-Method"), "POST");
    auto const& call = requests[1];
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.url, "http://ipc.localhost/plugin%3Awindow%7Cinner_size?x=1");
    EXPECT_EQ(header(call, "Kesto-Callback"), "7");
    EXPECT_EQ(header(call, "Origin"), server.origin().substr(0, server.origin().size() - 1));
    EXPECT_EQ(call.body, (std::vector<uint8_t> { 0, 1, 127, 128, 255, 10 }));

    // Answered later, from another thread.
    std::thread answering([responder = std::move(held)] { responder->respond(cors_answer(200, "pong")); });
    answering.join();
    ASSERT_TRUE(wait_for_messages(page, 1));
    EXPECT_EQ(page.events->messages[0].message, "200:pong:ok");
}

TEST_F(ChromiumTest, UnansweredOrRefusedRequestsFailInsteadOfHanging)
{
    auto page = open_loaded_page();
    ASSERT_TRUE(page.controller);
    ASSERT_TRUE(page.controller->add_resource_requested_filter("http://ipc.localhost/*").has_value());

    struct Case {
        char const* name;
        std::function<void(std::unique_ptr<webview::ResourceResponder>)> answer;
        char const* expected;
    };
    // A dropped responder is destroyed unanswered and the fetch rejects. A second answer is
    // expected to have no effect, so the page sees "first".
    Case const cases[] = {
        { "dropped", [](auto) {}, "error:TypeError" },
        // A status the browser cannot send is refused by it; the request then fails.
        { "invalid status", [](auto responder) { responder->respond(cors_answer(1000, "x")); }, "error:TypeError" },
        { "answered twice", [](auto responder) {
             responder->respond(cors_answer(200, "first"));
             responder->respond(cors_answer(200, "second"));
         },
            "200:first:ok" },
    };
    for (auto const& test_case : cases) {
        // Clearing messages makes messages[0] this case's outcome. The hook captures test_case by
        // reference, which stays valid through its iteration.
        page.events->messages.clear();
        page.events->on_request = [&](webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) {
            if (request.method == "OPTIONS")
                responder->respond(cors_answer(204, ""));
            else
                test_case.answer(std::move(responder));
        };
        ASSERT_TRUE(evaluate(page, post_and_report("http://ipc.localhost/call")).has_value());
        ASSERT_TRUE(wait_for_messages(page, 1)) << test_case.name;
        EXPECT_EQ(page.events->messages[0].message, test_case.expected) << test_case.name;
    }
}

TEST_F(ChromiumTest, FiltersCoverCrossOriginFramesAndLeaveOtherTrafficAlone)
{
    std::string const frame = server.origin("localhost") + "frame.html";
    server.serve("/top.html", "<!doctype html><iframe src=\"" + frame + "\"></iframe>");
    server.serve("/frame.html", "<!doctype html><script>" + post_and_report("http://ipc.localhost/from-frame") + "</script>");
    server.serve("/data.txt", "served", "text/plain");

    auto page = open_page();
    ASSERT_TRUE(page.controller->add_resource_requested_filter("http://ipc.localhost/*").has_value());
    std::vector<std::string> urls;
    page.events->on_request = [&](webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) {
        urls.push_back(request.method + " " + request.url);
        // Every filtered request, preflight or POST, is answered immediately.
        responder->respond(cors_answer(request.method == "OPTIONS" ? 204 : 200, "pong"));
    };
    ASSERT_TRUE(load(page, server.origin() + "top.html"));
    ASSERT_TRUE(wait_for_messages(page, 1));
    // The sender's URL is the frame's, which shows the filter covers a cross-origin frame.
    EXPECT_EQ(page.events->messages[0], (ReceivedMessage { "200:pong:ok", frame }));

    ASSERT_TRUE(evaluate(page, "fetch('/data.txt').then(r => r.text()).then(t => chrome.webview.postMessage(t)); 0").has_value());
    ASSERT_TRUE(wait_for_messages(page, 2));
    EXPECT_EQ(page.events->messages[1].message, "served");
    // Only the frame's two ipc.localhost requests reached the hook; the page loads and data.txt
    // went to the server untouched.
    EXPECT_EQ(urls, (std::vector<std::string> { "OPTIONS http://ipc.localhost/from-frame", "POST http://ipc.localhost/from-frame" }));
}
