/*
 * Tests the custom-scheme request path of `Transport` and the invoke-key helpers. A table of
 * `Change` functions edits one base request from `TransportFixture::request`, then checks status,
 * body and headers, including which failure wins when a request has several. Other tests cover the
 * command decoded from the URL path, answers as JSON, bytes or failure, exactly one answer per
 * call, and grants through the window. The wrong-key path is tested for dropped calls, escaped
 * report lines, rate-limited reports and whole-key comparison.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TransportFixture.h"
#include "bridge/InvokeKey.h"
#include "bridge/RequestParser.h"

using namespace kesto;
using namespace kesto::bridge;
using namespace kesto::bridge::test;

namespace {

using Change = std::function<void(webview::ResourceRequest&)>;

// The name is compared case-sensitively, so setting "kesto-invoke-key" leaves a "Kesto-Invoke-Key"
// header in place. The case that tests lower-case names removes the original first.
Change set_header(std::string name, std::string value)
{
    return [name, value](webview::ResourceRequest& request) {
        std::erase_if(request.headers, [&](auto const& header) { return header.first == name; });
        request.headers.emplace_back(name, value);
    };
}

Change remove_header(std::string name)
{
    return [name](webview::ResourceRequest& request) {
        std::erase_if(request.headers, [&](auto const& header) { return header.first == name; });
    };
}

Change set_body(std::string body)
{
    return [body](webview::ResourceRequest& request) { request.body.assign(body.begin(), body.end()); };
}

Change set_method(std::string method)
{
    return [method](webview::ResourceRequest& request) { request.method = method; };
}

// Applies `first` and then `second`, so when both touch the same part, `second` wins.
Change both(Change first, Change second)
{
    return [first, second](webview::ResourceRequest& request) {
        first(request);
        second(request);
    };
}

struct RequestCase {
    char const* name;
    Change change;
    uint16_t status;
    std::string body;
    // "Content-Type" of the response; empty: none.
    std::string content_type;
    // "Kesto-Response"; empty: none.
    std::string kesto_response;
};

}

TEST(TransportRequest, EachRequestGetsItsStatusHeadersAndBody)
{
    TransportFixture fixture;
    Change const unchanged = [](webview::ResourceRequest&) { };
    std::string const raw_echo = R"({"a":1})";
    // Answered calls get 200 with "Kesto-Response: ok". The method check gives 405, and failures
    // in reading give 500 as plain text. The callback accepts a leading '+' and values up to
    // 4294967295, the largest u32, while 4294967296, "-1", "" and " 12" are refused. The pairs
    // after the last group show that the first failure found in reading order wins.
    RequestCase const cases[] = {
        { "a JSON call", unchanged, 200, R"({"a":1})", "application/json", "ok" },
        { "preflight", set_method("OPTIONS"), 200, "", "", "" },
        { "GET", set_method("GET"), 405, "only POST and OPTIONS are allowed", "text/plain", "" },
        { "PUT", set_method("PUT"), 405, "only POST and OPTIONS are allowed", "text/plain", "" },
        { "lower-case post", set_method("post"), 405, "only POST and OPTIONS are allowed", "text/plain", "" },

        // Content type
        { "no Content-Type: bytes", remove_header("Content-Type"), 200, raw_echo, "application/octet-stream", "ok" },
        { "Content-Type not visible ASCII: bytes", set_header("Content-Type", "application/json\xC3\xA9"), 200, raw_echo, "application/octet-stream", "ok" },
        { "octet-stream", set_header("Content-Type", "application/octet-stream"), 200, raw_echo, "application/octet-stream", "ok" },
        { "JSON with parameters", set_header("Content-Type", "Application/JSON; charset=utf-8"), 200, R"({"a":1})", "application/json", "ok" },
        { "not a media type", set_header("Content-Type", "json"), 500, "unknown content type", "text/plain", "" },
        { "other media type", set_header("Content-Type", "text/plain;charset=UTF-8"), 500, "content type text/plain is not implemented", "text/plain", "" },
        { "empty JSON body", set_body(""), 200, "{}", "application/json", "ok" },
        { "JSON that does not parse", set_body("{\n  \"a\": tru }"), 500, "syntax error while parsing value - invalid literal; last read: '\"a\": tru ' at line 2 column 11", "text/plain", "" },
        // Found by the scheme request fuzzer's seeds: the reader's range error once escaped.
        { "JSON number beyond a double", set_body("{\"a\": [1,\n -1e400]}"), 500, "number out of range at line 2 column 7", "text/plain", "" },

        // Invoke key, origin, ids
        { "no invoke key", remove_header("Kesto-Invoke-Key"), 500, "missing Kesto-Invoke-Key header", "text/plain", "" },
        { "invoke key not text", set_header("Kesto-Invoke-Key", "key\x01"), 500, "Kesto invoke key header value must be a string", "text/plain", "" },
        { "no Origin", remove_header("Origin"), 500, "missing Origin header", "text/plain", "" },
        { "Origin not text", set_header("Origin", "https://app.talvo.com\x7F"), 500, "Origin header value must be a string", "text/plain", "" },
        { "Origin not a URL", set_header("Origin", "null"), 500, "Origin header is not a valid URL", "text/plain", "" },
        { "no callback", remove_header("Kesto-Callback"), 500, "missing Kesto-Callback header", "text/plain", "" },
        { "callback not text", set_header("Kesto-Callback", "1\xE2\x80\xA8"), 500, "Kesto callback header value must be a string", "text/plain", "" },
        { "callback negative", set_header("Kesto-Callback", "-1"), 500, "Kesto callback header value must be a numeric string", "text/plain", "" },
        { "callback too large", set_header("Kesto-Callback", "4294967296"), 500, "Kesto callback header value must be a numeric string", "text/plain", "" },
        { "callback empty", set_header("Kesto-Callback", ""), 500, "Kesto callback header value must be a numeric string", "text/plain", "" },
        { "callback plus only", set_header("Kesto-Callback", "+"), 500, "Kesto callback header value must be a numeric string", "text/plain", "" },
        { "callback with a space", set_header("Kesto-Callback", " 12"), 500, "Kesto callback header value must be a numeric string", "text/plain", "" },
        { "callback with plus", set_header("Kesto-Callback", "+12"), 200, R"({"a":1})", "application/json", "ok" },
        { "callback largest", set_header("Kesto-Callback", "4294967295"), 200, R"({"a":1})", "application/json", "ok" },
        { "no error id", remove_header("Kesto-Error"), 500, "missing Kesto-Error header", "text/plain", "" },
        { "error id not text", set_header("Kesto-Error", "\xFF"), 500, "Kesto error header value must be a string", "text/plain", "" },
        { "error id not a number", set_header("Kesto-Error", "0x10"), 500, "Kesto error header value must be a numeric string", "text/plain", "" },
        { "error id with plus", set_header("Kesto-Error", "+12"), 200, R"({"a":1})", "application/json", "ok" },
        { "header names in any case", both(remove_header("Kesto-Invoke-Key"), set_header("kesto-invoke-key", std::string(TEST_KEY))), 200, R"({"a":1})", "application/json", "ok" },

        // The first failure wins, in the order the request is read.
        { "bad media type before missing key", both(set_header("Content-Type", "json"), remove_header("Kesto-Invoke-Key")), 500, "unknown content type", "text/plain", "" },
        { "missing key before unsupported type", both(set_header("Content-Type", "text/html"), remove_header("Kesto-Invoke-Key")), 500, "missing Kesto-Invoke-Key header", "text/plain", "" },
        { "missing key before missing Origin", both(remove_header("Origin"), remove_header("Kesto-Invoke-Key")), 500, "missing Kesto-Invoke-Key header", "text/plain", "" },
        { "bad Origin before bad callback", both(set_header("Origin", "null"), set_header("Kesto-Callback", "x")), 500, "Origin header is not a valid URL", "text/plain", "" },
        { "bad callback before bad error id", both(set_header("Kesto-Callback", "x"), remove_header("Kesto-Error")), 500, "Kesto callback header value must be a numeric string", "text/plain", "" },
        { "bad error id before bad body", both(set_header("Kesto-Error", "x"), set_body("{")), 500, "Kesto error header value must be a numeric string", "text/plain", "" },
        { "method before everything", both(set_method("DELETE"), remove_header("Origin")), 405, "only POST and OPTIONS are allowed", "text/plain", "" },
    };
    for (auto const& test_case : cases) {
        // The base request echoes `{"a":1}`, so every case that passes answers that body.
        auto request = fixture.request("plugin:test|echo", raw_echo);
        test_case.change(request);
        // Calls `echo`, which answers before returning, so `call` finds the response already
        // recorded.
        auto const response = fixture.call(std::move(request));
        SCOPED_TRACE(test_case.name);
        EXPECT_EQ(response.status, test_case.status);
        EXPECT_EQ(body_text(response), test_case.body);
        EXPECT_EQ(header(response, "Content-Type").value_or(""), test_case.content_type);
        EXPECT_EQ(header(response, "Kesto-Response").value_or(""), test_case.kesto_response);
        // The CORS headers appear on every response, failures included, and
        // "Access-Control-Allow-Headers" appears only on the preflight.
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header(response, "Access-Control-Expose-Headers"), "Kesto-Response");
        EXPECT_EQ(header(response, "Access-Control-Allow-Headers").has_value(), std::string_view(test_case.name) == "preflight");
    }
}

TEST(TransportRequest, PreflightAllowsEveryHeader)
{
    TransportFixture fixture;
    auto request = fixture.request("plugin:test|echo");
    request.method = "OPTIONS";
    // A preflight with no headers at all still gets 200, which shows that no header is read for
    // OPTIONS.
    request.headers.clear();
    auto const response = fixture.call(std::move(request));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Access-Control-Allow-Headers"), "*");
    EXPECT_TRUE(response.body.empty());
}

// "%6F" decodes to 'o', the query and fragment are ignored and https is accepted. "%FF" is not
// UTF-8 and becomes U+FFFD (EF BF BD), so the name gains a character and loses its grant.
TEST(TransportRequest, CommandComesFromThePercentDecodedPath)
{
    TransportFixture fixture;
    struct Case {
        std::string url;
        std::string answer;
    };
    Case const cases[] = {
        { "http://ipc.localhost/plugin%3Atest%7Cech%6F", R"({"a":1})" },
        { "http://ipc.localhost/plugin:test|echo", R"({"a":1})" },
        { "https://ipc.localhost/plugin%3Atest%7Cecho?ignored#too", R"({"a":1})" },
        // Ill-formed UTF-8 becomes U+FFFD, and the name is no longer granted.
        { "http://ipc.localhost/plugin%3Atest%7Cecho%FF", "\"Command plugin:test|echo\xEF\xBF\xBD not allowed by ACL\"" },
    };
    for (auto const& test_case : cases) {
        // The empty command leaves the URL to be replaced with the case's own.
        auto request = fixture.request("", R"({"a":1})");
        request.url = test_case.url;
        EXPECT_EQ(body_text(fixture.call(std::move(request))), test_case.answer) << test_case.url;
    }
}

TEST(TransportRequest, AGoneWebviewIsRefusedBeforeTheRequestIsRead)
{
    TransportFixture fixture;
    auto request = fixture.request("plugin:test|echo");
    // The request has no headers, yet the answer names the web view rather than a missing header,
    // because the web view is looked up first.
    request.headers.clear();
    auto const response = fixture.call(std::move(request), "closed");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(body_text(response), "failed to acquire webview reference");
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
}

// Every answer has status 200. Bytes go as octet-stream, and zero bytes give an empty body. A
// failure is JSON with "Kesto-Response: error", whether it is a string or an object.
TEST(TransportAnswer, AnswersTravelAsJsonBytesOrFailure)
{
    TransportFixture fixture;
    struct Case {
        char const* payload;
        std::string content_type;
        std::string kesto_response;
        std::string body;
    };
    Case const cases[] = {
        { R"({"json":"[1,2]"})", "application/json", "ok", "[1,2]" },
        { R"({"json":"\"text\""})", "application/json", "ok", "\"text\"" },
        { R"({"bytes":3})", "application/octet-stream", "ok", "\x07\x07\x07" },
        { R"({"bytes":0})", "application/octet-stream", "ok", "" },
        { R"({"failure":"it failed"})", "application/json", "error", "\"it failed\"" },
        { R"({"failure":{"code":3}})", "application/json", "error", R"({"code":3})" },
    };
    for (auto const& test_case : cases) {
        auto const response = fixture.call(fixture.request("plugin:test|answer", test_case.payload));
        SCOPED_TRACE(test_case.payload);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(header(response, "Content-Type"), test_case.content_type);
        EXPECT_EQ(header(response, "Kesto-Response"), test_case.kesto_response);
        EXPECT_EQ(body_text(response), test_case.body);
    }
}

TEST(TransportAnswer, EveryCallIsAnsweredExactlyOnce)
{
    TransportFixture fixture;

    auto later = fixture.send(fixture.request("plugin:test|later"));
    // Joins the `later` worker so its answer has landed before the slots are read.
    fixture.settle();
    auto dropped = fixture.send(fixture.request("plugin:test|drop"));
    auto twice = fixture.send(fixture.request("plugin:test|twice"));

    struct Case {
        char const* name;
        std::shared_ptr<ResponseSlot> slot;
        std::string body;
    };
    Case const cases[] = {
        { "answered from another thread", later, "\"from a worker\"" },
        { "dropped by its handler", dropped, "\"runtime error: failed to receive message from webview\"" },
        { "answered twice", twice, "\"first\"" },
    };
    for (auto const& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        std::lock_guard lock(test_case.slot->lock);
        // A dropped invocation still gets one error answer, and a second `respond` adds nothing to
        // the first.
        EXPECT_EQ(test_case.slot->answers, 1);
        ASSERT_TRUE(test_case.slot->response);
        EXPECT_EQ(body_text(*test_case.slot->response), test_case.body);
    }
    // The lock is taken again after the loop's locks are released, to check that the dropped call
    // was marked as an error.
    std::lock_guard lock(dropped->lock);
    EXPECT_EQ(header(*dropped->response, "Kesto-Response"), "error");
}

TEST(TransportDispatch, AnotherWebviewOfTheMainWindowIsGrantedThroughTheWindow)
{
    TransportFixture fixture;
    struct Case {
        std::string webview;
        std::string origin;
        std::string answer;
    };
    // "side" shares window "main" and so inherits its grant, while "other" does not. The app's own
    // scheme host counts as local for any configured front end.
    Case const cases[] = {
        { "side", std::string(FRONTEND_ORIGIN), R"({"a":1})" },
        { "other", std::string(FRONTEND_ORIGIN), "\"Command plugin:test|echo not allowed by ACL\"" },
        { "side", "https://elsewhere.example", "\"Command plugin:test|echo not allowed by ACL\"" },
        // The application's own scheme host is local whatever the configured front end.
        { "side", "http://kesto.localhost", R"({"a":1})" },
    };
    for (auto const& test_case : cases) {
        auto request = fixture.request("plugin:test|echo", R"({"a":1})");
        set_header("Origin", test_case.origin)(request);
        EXPECT_EQ(body_text(fixture.call(std::move(request), test_case.webview)), test_case.answer) << test_case.webview << " " << test_case.origin;
    }
}

TEST(TransportDispatch, WrongInvokeKeyDropsTheCallAndWritesNoKey)
{
    TransportFixture fixture;
    std::string const secret(TEST_KEY);
    // A stranger's key, the right key with junk after it, a key cut short, and a value
    // full of control characters.
    std::string const received[] = { "ABCDEFGHIJKLMNOPQRST", secret + "x", secret.substr(0, 19), std::string("\x1B[31m\n\r\x07", 7) + secret };
    // A visible-ASCII key is sent both as a request and as a message. Any other key goes only as a
    // message, and its slot is pre-marked destroyed because no responder ever exists for it.
    for (auto const& key : received) {
        auto request = fixture.request("plugin:test|echo");
        set_header("Kesto-Invoke-Key", key)(request);
        // A key that is no header value is refused before its check; the message channel
        // carries any text.
        bool const by_request = is_visible_ascii(key);
        testing::internal::CaptureStderr();
        auto slot = by_request ? fixture.send(std::move(request)) : std::make_shared<ResponseSlot>();
        if (!by_request)
            slot->destroyed = true;
        // The same key through the message channel, from the top-level document.
        fixture.transport->handle_web_message("main", TransportFixture::message("plugin:test|echo", "{}", true, key), "https://app.talvo.com/", webview::DocumentId::top_level());
        std::string const errors = testing::internal::GetCapturedStderr();

        SCOPED_TRACE(key);
        std::lock_guard lock(slot->lock);
        // The request was never answered, but its responder was destroyed, and no script ran.
        EXPECT_EQ(slot->answers, 0);
        EXPECT_TRUE(slot->destroyed);
        EXPECT_TRUE(fixture.host.scripts().empty());
        // Each dropped call writes one line, so there are two lines when both paths ran. The lines
        // must show neither the key nor its first 8 bytes, since the cut-short and padded keys
        // start with them, but they must name the field.
        EXPECT_EQ(std::ranges::count(errors, '\n'), by_request ? 2 : 1);
        EXPECT_EQ(errors.find(secret), std::string::npos) << errors;
        EXPECT_EQ(errors.find(secret.substr(0, 8)), std::string::npos) << errors;
        EXPECT_NE(errors.find("__KESTO_INVOKE_KEY__"), std::string::npos) << errors;
    }
}

TEST(TransportDispatch, WrongKeyLineEscapesWhatItShows)
{
    // Printable bytes show as they are. In the 7-byte case, newline, backtick, backslash and the
    // non-ASCII byte appear as `\xHH`, and only the first 4 bytes are shown, followed by "...".
    EXPECT_EQ(wrong_invoke_key_line(""), "__KESTO_INVOKE_KEY__ mismatch: the call was dropped (received 0 bytes: ``)");
    EXPECT_EQ(wrong_invoke_key_line("ab"), "__KESTO_INVOKE_KEY__ mismatch: the call was dropped (received 2 bytes: `ab`)");
    EXPECT_EQ(wrong_invoke_key_line("\n`\\\xC3\xA9zz"), "__KESTO_INVOKE_KEY__ mismatch: the call was dropped (received 7 bytes: `\\x0A\\x60\\x5C\\xC3...`)");
}

TEST(TransportDispatch, AFloodOfWrongKeysWritesAFewLinesAMinuteAndThenTheCount)
{
    WrongKeyReports reports;
    // Every time is an offset from one fixed point, so the test does not depend on the real clock.
    auto const start = WrongKeyReports::Clock::time_point {} + std::chrono::hours(1);
    std::vector<std::string> written;
    // 10,000 calls one millisecond apart all fall within the first minute, so only
    // `LINES_PER_MINUTE` lines are written.
    for (int call = 0; call < 10'000; ++call) {
        for (auto& line : reports.lines_for(wrong_invoke_key_line("zz"), start + std::chrono::milliseconds(call)))
            written.push_back(std::move(line));
    }
    EXPECT_EQ(written, std::vector<std::string>(WrongKeyReports::LINES_PER_MINUTE, wrong_invoke_key_line("zz")));

    // The next minute's first call writes the count of those not written, then its own.
    auto const later = reports.lines_for(wrong_invoke_key_line("yy"), start + std::chrono::minutes(1));
    // 9990 is 10,000 minus the lines already written.
    EXPECT_EQ(later, (std::vector<std::string> { "9990 more calls with a wrong __KESTO_INVOKE_KEY__ were dropped without a line", wrong_invoke_key_line("yy") }));
    // Two minutes on, with nothing held back, a line passes alone with no count line, and a
    // keyless-message line is limited like any other.
    EXPECT_EQ(reports.lines_for(keyless_message_line(70000), start + std::chrono::minutes(3)), std::vector<std::string> { keyless_message_line(70000) });
}

TEST(TransportDispatch, InvokeKeysCompareWholly)
{
    std::string const key(TEST_KEY);
    // Only an equal length and equal bytes everywhere count as a match. A prefix, an extension,
    // the empty key and a difference in the first or last byte all fail.
    EXPECT_TRUE(invoke_keys_equal(key, key));
    EXPECT_FALSE(invoke_keys_equal(key, key.substr(0, 19)));
    EXPECT_FALSE(invoke_keys_equal(key, key + "x"));
    EXPECT_FALSE(invoke_keys_equal(key, ""));
    std::string last_differs = key;
    last_differs.back() = 'X';
    EXPECT_FALSE(invoke_keys_equal(key, last_differs));
    std::string first_differs = key;
    first_differs.front() = 'X';
    EXPECT_FALSE(invoke_keys_equal(key, first_differs));
}
