/*
 * Tests the parts of the Chromium engine that can run without a browser. Several tests build the
 * browser command line from LaunchSettings and extra argument text. Others match request URLs and
 * convert paused-request events and fulfil responses between DevTools protocol JSON and the
 * webview request and response types. Smaller helpers are checked as well: Base64, version
 * parsing, message text with lone surrogates, and the background colour variable. The last test
 * checks that BrowserShutdowns lets its owner go while one shutdown is still blocked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>

#include "shell/webview/chromium/Base64.h"
#include "shell/webview/chromium/BrowserCommandLine.h"
#include "shell/webview/chromium/BrowserShutdowns.h"
#include "shell/webview/chromium/IllFormedMessage.h"
#include "shell/webview/chromium/ChromiumEngine.h"
#include "shell/webview/chromium/ResourceInterception.h"
#include "shell/webview/chromium/UriWildcard.h"

using namespace kesto;
using namespace kesto::webview::chromium;

namespace {

bool contains(std::vector<std::string> const& arguments, std::string_view argument)
{
    // Matches whole arguments only, so "--headless" does not match "--headless=new".
    return std::ranges::find(arguments, argument) != arguments.end();
}

}

TEST(BrowserCommandLine, SandboxAutomationAndSharedMemoryFollowTheSettings)
{
    struct Case {
        Sandbox sandbox;
        bool automation;
        SharedMemory shared_memory;
        bool expect_no_sandbox;
        bool expect_port;
        bool expect_no_dev_shm;
    };
    // Each row flips one setting from the first row: --no-sandbox appears only with Sandbox::Off,
    // --remote-debugging-port=0 only with automation, and --disable-dev-shm-usage only with
    // TemporaryFolder.
    Case const cases[] = {
        { Sandbox::Keep, false, SharedMemory::DevShm, false, false, false },
        { Sandbox::Off, false, SharedMemory::DevShm, true, false, false },
        { Sandbox::Keep, true, SharedMemory::TemporaryFolder, false, true, true },
    };
    for (auto const& test_case : cases) {
        LaunchSettings settings;
        settings.user_data_folder = "/data/profile";
        settings.sandbox = test_case.sandbox;
        settings.open_to_automation = test_case.automation;
        settings.shared_memory = test_case.shared_memory;
        auto const arguments = browser_arguments(settings);
        EXPECT_EQ(contains(arguments, "--no-sandbox"), test_case.expect_no_sandbox);
        EXPECT_EQ(contains(arguments, "--remote-debugging-port=0"), test_case.expect_port);
        EXPECT_EQ(contains(arguments, "--disable-dev-shm-usage"), test_case.expect_no_dev_shm);
        // With no first window URL the browser runs headless, and these flags appear whatever the
        // other settings are.
        for (auto const* always : { "--remote-debugging-pipe=cbor", "--headless", "--user-data-dir=/data/profile", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync" })
            EXPECT_TRUE(contains(arguments, always)) << always;
        // No language given: none passed, so the browser's own applies.
        EXPECT_FALSE(std::ranges::any_of(arguments, [](auto const& argument) { return argument.starts_with("--lang="); }));
    }
}

TEST(BrowserCommandLine, OnTheDisplayTheBrowserOpensAnApplicationWindowWithoutTheFlagWarning)
{
    LaunchSettings settings;
    settings.user_data_folder = "/data/profile";
    settings.sandbox = Sandbox::Off;
    // A first window URL switches off headless mode and opens that URL as an --app window on X11.
    settings.first_app_window_url = "data:text/html,first";
    auto arguments = browser_arguments(settings);
    EXPECT_TRUE(contains(arguments, "--app=data:text/html,first"));
    EXPECT_TRUE(contains(arguments, "--test-type"));
    EXPECT_TRUE(contains(arguments, "--ozone-platform=x11"));
    EXPECT_FALSE(contains(arguments, "--headless"));
    EXPECT_FALSE(contains(arguments, "--no-startup-window"));
    // Later windows get only the profile, their URL and, with the sandbox off, --no-sandbox.
    EXPECT_EQ(app_window_arguments(settings, "data:text/html,second"), (std::vector<std::string> { "--user-data-dir=/data/profile", "--app=data:text/html,second", "--no-sandbox" }));

    // With its sandbox the browser shows no warning to keep away.
    settings.sandbox = Sandbox::Keep;
    arguments = browser_arguments(settings);
    EXPECT_FALSE(contains(arguments, "--test-type"));
    EXPECT_EQ(app_window_arguments(settings, "data:text/html,second"), (std::vector<std::string> { "--user-data-dir=/data/profile", "--app=data:text/html,second" }));
}

TEST(BrowserCommandLine, ExtraArgumentsComeLastOptionsBeforeTheVariable)
{
    LaunchSettings settings;
    settings.user_data_folder = "/data/profile";
    settings.language = "fi-FI";
    // Option text is split on runs of spaces, and the variable text is trimmed and has its quotes
    // removed.
    settings.option_arguments = "--user-agent=A  --autoplay-policy=no-user-gesture-required";
    settings.variable_arguments = " --proxy-server=http://127.0.0.1:3128 --host-resolver-rules=\"MAP a b\" ";
    auto const arguments = browser_arguments(settings);
    EXPECT_TRUE(contains(arguments, "--lang=fi-FI"));
    // The last four arguments are the option pieces followed by the variable pieces, so extra
    // arguments can override the built ones.
    std::vector<std::string> const tail(arguments.end() - 4, arguments.end());
    EXPECT_EQ(tail, (std::vector<std::string> { "--user-agent=A", "--autoplay-policy=no-user-gesture-required", "--proxy-server=http://127.0.0.1:3128", "--host-resolver-rules=MAP a b" }));
}

TEST(BrowserCommandLine, OneDisableFeaturesHoldsOursAndTheExtraArgumentsFeatures)
{
    struct Case {
        char const* options;
        char const* variable;
        char const* expected;
    };
    // There is always one --disable-features: the two built-in features first, then the features
    // from the options and then from the variable text, in order. A feature named twice, an empty
    // piece or a quoted argument adds nothing new.
    Case const cases[] = {
        { "", "", "--disable-features=NetworkTimeServiceQuerying,IsolateSandboxedIframes" },
        { "--disable-features=A,B --autoplay-policy=x", "", "--disable-features=NetworkTimeServiceQuerying,IsolateSandboxedIframes,A,B" },
        // Both texts add theirs; a feature named twice, or empty pieces, count once.
        { "--disable-features=A,B", "--disable-features=B,,C --disable-features=NetworkTimeServiceQuerying", "--disable-features=NetworkTimeServiceQuerying,IsolateSandboxedIframes,A,B,C" },
        { "--disable-features=", "\"--disable-features=D\"", "--disable-features=NetworkTimeServiceQuerying,IsolateSandboxedIframes,D" },
    };
    for (auto const& test_case : cases) {
        LaunchSettings settings;
        settings.user_data_folder = "/data/profile";
        settings.option_arguments = test_case.options;
        settings.variable_arguments = test_case.variable;
        auto const arguments = browser_arguments(settings);
        auto const count = std::ranges::count_if(arguments, [](auto const& argument) { return argument.starts_with("--disable-features"); });
        EXPECT_EQ(count, 1) << test_case.options << " | " << test_case.variable;
        EXPECT_TRUE(contains(arguments, test_case.expected)) << test_case.options << " | " << test_case.variable;
    }
    // The other extra arguments stay, after it and in their order.
    LaunchSettings settings;
    // --disable-features is taken out of the options, and the remaining extra arguments follow it
    // in their own order.
    settings.option_arguments = "--autoplay-policy=x --disable-features=A";
    settings.variable_arguments = "--user-agent=B";
    auto const arguments = browser_arguments(settings);
    std::vector<std::string> const tail(arguments.end() - 3, arguments.end());
    EXPECT_EQ(tail, (std::vector<std::string> { "--disable-features=NetworkTimeServiceQuerying,IsolateSandboxedIframes,A", "--autoplay-policy=x", "--user-agent=B" }));
}

TEST(BrowserCommandLine, SplitsAsWindowsProgramsSplitTheirCommandLine)
{
    struct Case {
        char const* text;
        std::vector<std::string> expected;
    };
    // Worked case: the text a\\\"b (three backslashes, then a quote) has one pair, which gives one
    // backslash, and an odd backslash, which escapes the quote, so it reads a\"b.
    Case const cases[] = {
        // Plain: spaces and tabs separate, runs of them count once.
        { " --a   --b=c d ", { "--a", "--b=c", "d" } },
        { "--a\t--b", { "--a", "--b" } },
        // Quotes group, also inside an argument, and are removed.
        { "--host-resolver-rules=\"MAP a b\" --x", { "--host-resolver-rules=MAP a b", "--x" } },
        { "\"a b\"c \"d\"", { "a bc", "d" } },
        { "a \"\" b", { "a", "", "b" } },
        // Escaped quotes are literal; a doubled quote within quotes is one.
        { "--user-agent=\\\"x\\\"", { "--user-agent=\"x\"" } },
        { "\"a \\\"b\\\" c\"", { "a \"b\" c" } },
        { "\"a\"\"b c\"", { "a\"b c" } },
        // Backslashes are literal except before a quote, where each pair is one backslash
        // and an odd one out escapes the quote.
        { "C:\\dir\\file C:\\dir\\\\", { "C:\\dir\\file", "C:\\dir\\\\" } },
        { "\"C:\\a b\\\\\" x", { "C:\\a b\\", "x" } },
        { "a\\\\\\\"b", { "a\\\"b" } },
        { "a\\\\\\\\\"b c\"", { "a\\\\b c" } },
        // Nothing at all.
        { "", {} },
        { "  \t ", {} },
        // An unbalanced quote runs to the end.
        { "--x=\"a b", { "--x=a b" } },
        { "a \"b c ", { "a", "b c " } },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(split_arguments(test_case.text), test_case.expected) << test_case.text;
}

TEST(BrowserCommandLine, ReadsTheVersionFromTheBrowsersOutput)
{
    struct Case {
        char const* output;
        std::optional<std::string> expected;
    };
    // The version is a dotted run of numbers such as 156.0.8078.149; a lone number, an empty part
    // or a trailing dot gives none.
    Case const cases[] = {
        { "Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)\n", "156.0.8078.149" },
        { "Browser 120.0.6099.71 \n", "120.0.6099.71" },
        { "Chromium 12\n", std::nullopt },
        { "Chromium 1..2 3.\n", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(parse_version_output(test_case.output), test_case.expected) << test_case.output;
}

TEST(UriWildcard, StarMatchesAnyRunAndEverythingElseItself)
{
    struct Case {
        char const* pattern;
        char const* uri;
        bool matches;
    };
    // "*" matches any run, including an empty one. Matching covers the whole URI, so extra host
    // text or another scheme fails. a*c against abcbc must go past the first c to the last.
    Case const cases[] = {
        { "http://ipc.localhost/*", "http://ipc.localhost/", true },
        { "http://ipc.localhost/*", "http://ipc.localhost/plugin%3Awindow%7Cinner_size?x=1", true },
        { "http://ipc.localhost/*", "http://ipc.localhost.evil.test/", false },
        { "http://ipc.localhost/*", "https://ipc.localhost/", false },
        { "http://ipc.localhost/*", "http://kesto.localhost/", false },
        { "*", "", true },
        { "a*b*c", "axxbyyc", true },
        { "a*b*c", "axxbyy", false },
        { "a*c", "abcbc", true },
        // "?" is no wildcard here.
        { "http://x/?", "http://x/a", false },
        { "http://x/?", "http://x/?", true },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(uri_wildcard_matches(test_case.pattern, test_case.uri), test_case.matches) << test_case.pattern << " " << test_case.uri;
}

TEST(UriWildcard, InterceptionPatternsEscapeTheirOwnWildcards)
{
    EXPECT_EQ(to_interception_pattern("http://ipc.localhost/*"), "http://ipc.localhost/*");
    // "?" and "\" get a backslash so the interception pattern reads them literally, while "*"
    // stays a wildcard, which agrees with uri_wildcard_matches.
    EXPECT_EQ(to_interception_pattern(R"(http://x/?a\b*)"), R"(http://x/\?a\\b*)");
}

TEST(Base64, EncodesTheStandardVectors)
{
    struct Case {
        char const* bytes;
        char const* text;
    };
    // Lengths 0 to 6 give each remainder of length mod 3 twice, so "==" padding, "=" padding and
    // no padding are each checked.
    Case const cases[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };
    for (auto const& test_case : cases) {
        std::string_view const bytes = test_case.bytes;
        std::vector<uint8_t> const data(bytes.begin(), bytes.end());
        EXPECT_EQ(base64_encode(data), test_case.text);
    }
}

// A request as the main thread gets it: its body read where the pause event is read.
static webview::ResourceRequest paused_request(Json request)
{
    // The event takes the shape of Fetch.requestPaused, with requestId and the request object.
    Json event { { "method", "Fetch.requestPaused" }, { "params", { { "requestId", "job-1" }, { "request", std::move(request) } } } };
    // The body has to be read before conversion; the two checks below show it no longer sits in
    // the request JSON.
    read_paused_request_body(event);
    EXPECT_FALSE(event["params"]["request"].contains("postDataEntries"));
    EXPECT_FALSE(event["params"]["request"].contains("postData"));
    // to_resource_request gets the request object as read_paused_request_body left it.
    return to_resource_request(event["params"]["request"]);
}

TEST(ResourceInterception, RequestsKeepBinaryBodiesHeaderBytesAndHeaderOrder)
{
    // The entries hold 0x00 0x01 0xFF 0x80 'A' and then "bc"; the text form has lost bytes.
    // A header value keeps a byte that is not UTF-8, as the page sent it.
    auto request_json = Json::parse(R"({
        "url": "http://ipc.localhost/cmd", "method": "POST",
        "headers": { "Kesto-Callback": "7", "Content-Type": "application/octet-stream", "Accept": "*/*" },
        "postData": "\u0000\u0001A", "hasPostData": true
    })");
    // Set after parsing, since a JSON text literal cannot carry the lone 0xE9 byte.
    request_json["headers"]["Kesto-Invoke-Key"] = "key\xE9";
    // When entries are present, the body is their bytes joined in order, and the lossy postData
    // text is not used.
    request_json["postDataEntries"] = Json::array({ Json { { "bytes", Json::binary({ 0x00, 0x01, 0xFF, 0x80, 'A' }) } }, Json { { "bytes", Json::binary({ 'b', 'c' }) } } });
    auto const request = paused_request(request_json);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "http://ipc.localhost/cmd");
    // Headers keep the order of the event, so the key added last comes out last.
    EXPECT_EQ(request.headers, (webview::HeaderList { { "Kesto-Callback", "7" }, { "Content-Type", "application/octet-stream" }, { "Accept", "*/*" }, { "Kesto-Invoke-Key", "key\xE9" } }));
    EXPECT_EQ(request.body, (std::vector<uint8_t> { 0x00, 0x01, 0xFF, 0x80, 'A', 'b', 'c' }));
    EXPECT_EQ(request.body_size(), 7u);

    // With only postData, the body is its UTF-8 bytes: é becomes 0xC3 0xA9.
    auto const text_only = paused_request(Json::parse(R"({ "url": "u", "method": "POST", "headers": {}, "postData": "h\u00e9" })"));
    EXPECT_EQ(text_only.body, (std::vector<uint8_t> { 'h', 0xC3, 0xA9 }));
    EXPECT_TRUE(paused_request(Json::parse(R"({ "url": "u", "method": "GET", "headers": {} })")).body.empty());
}

TEST(ResourceInterception, ABodyAboveTheLimitIsNotKeptButItsSizeIs)
{
    auto const entry = [](size_t size) { return Json { { "bytes", Json::binary(std::vector<uint8_t>(size, 'x')) } }; };
    struct Case {
        char const* name;
        Json entries;
        size_t body_size;
        bool withheld;
    };
    // The limit counts the entries together and is inclusive: MAX_REQUEST_BODY bytes are kept, and
    // one more withholds the whole body. body_size still reports the full size because
    // withheld_body_size holds it.
    Case const cases[] = {
        { "one entry at the limit", Json::array({ entry(webview::MAX_REQUEST_BODY) }), webview::MAX_REQUEST_BODY, false },
        { "one byte more", Json::array({ entry(webview::MAX_REQUEST_BODY + 1) }), webview::MAX_REQUEST_BODY + 1, true },
        { "entries that only together pass it", Json::array({ entry(webview::MAX_REQUEST_BODY), entry(1) }), webview::MAX_REQUEST_BODY + 1, true },
    };
    for (auto const& test_case : cases) {
        auto const request = paused_request(Json { { "url", "http://ipc.localhost/cmd" }, { "method", "POST" }, { "headers", Json::object() }, { "postDataEntries", test_case.entries } });
        EXPECT_EQ(request.body_size(), test_case.body_size) << test_case.name;
        EXPECT_EQ(request.body.size(), test_case.withheld ? 0 : test_case.body_size) << test_case.name;
        EXPECT_EQ(request.withheld_body_size, test_case.withheld ? test_case.body_size : 0) << test_case.name;
    }
    // A body given only as postData text follows the same limit.
    auto const text = paused_request(Json { { "url", "u" }, { "method", "POST" }, { "headers", Json::object() }, { "postData", std::string(webview::MAX_REQUEST_BODY + 5, 'a') } });
    EXPECT_TRUE(text.body.empty());
    EXPECT_EQ(text.withheld_body_size, webview::MAX_REQUEST_BODY + 5);
}

TEST(ResourceInterception, ResponsesGoOutWithTheirBytesAndTheirPhrase)
{
    webview::ResourceResponse response;
    response.status = 404;
    response.headers = { { "Content-Type", "text/plain" }, { "Kesto-Response", "error" } };
    response.body = { 0xFF, 0x00, 'x' };
    // The body goes out as JSON binary, so bytes 0xFF and 0x00 pass unchanged.
    auto parameters = to_fulfil_parameters("job-1", response);
    ASSERT_TRUE(parameters["body"].is_binary());
    EXPECT_EQ(static_cast<std::vector<uint8_t> const&>(parameters["body"].get_binary()), response.body);
    // Without the body, the rest can be compared as text. Headers become a name/value array in
    // their order, and responsePhrase is absent while reason is empty.
    parameters.erase("body");
    EXPECT_EQ(to_json_text(parameters),
        R"({"requestId":"job-1","responseCode":404,"responseHeaders":[{"name":"Content-Type","value":"text/plain"},{"name":"Kesto-Response","value":"error"}]})");
    response.reason = "Gone Away";
    EXPECT_EQ(to_fulfil_parameters("job-1", response)["responsePhrase"], "Gone Away");
}

TEST(IllFormedMessage, GivesTheTextBackWithEachLoneSurrogateInGeneralizedUtf8)
{
    struct Case {
        std::string literal;
        std::string text;
    };
    // As JSON.stringify writes them: lone surrogates as lower-case escapes, controls as
    // short or \u00xx escapes, everything else as it is.
    Case const cases[] = {
        { R"("a\ud800b")", "a\xED\xA0\x80" "b" },
        { R"("\udc00")", "\xED\xB0\x80" },
        { R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF" },
        { R"("\ud83d\ud800")", "\xED\xA0\xBD\xED\xA0\x80" },
        { "\"\xF0\x9F\x98\x80\\ud800\"", "\xF0\x9F\x98\x80\xED\xA0\x80" },
        { R"("{\"cmd\":\"x\\\"\n\t\u0001\ud800\"}")", "{\"cmd\":\"x\\\"\n\t\x01\xED\xA0\x80\"}" },
        // Not what JSON.stringify writes: nothing comes through.
        { R"(no quotes)", "" },
        { R"("\q")", "" },
        { R"("\u12")", "" },
        { R"("trailing\")", "" },
    };
    for (auto const& [literal, text] : cases)
        EXPECT_EQ(ill_formed_message_text(literal), text) << literal;
}

TEST(EngineVariables, TheDefaultBackgroundColourIsOpaqueOrTransparentAarrggbb)
{
    using webview::Color;
    struct Case {
        char const* text;
        std::optional<Color> color;
    };
    // The form is AARRGGBB, with an optional 0x or 0X and exactly eight hex digits. Alpha must be
    // FF or 00, and the Color fields come out as red, green, blue, alpha. A sign, a missing digit,
    // an extra digit or a non-hex digit gives none.
    Case const cases[] = {
        { "FF102030", Color { 0x10, 0x20, 0x30, 255 } },
        { "0xff102030", Color { 0x10, 0x20, 0x30, 255 } },
        { "0X00FFFFFF", Color { 255, 255, 255, 0 } },
        // A partly transparent page is not offered.
        { "80102030", std::nullopt },
        { "102030", std::nullopt },
        { "FF1020304", std::nullopt },
        { "FF10203G", std::nullopt },
        { "+F102030", std::nullopt },
        { "", std::nullopt },
        { "0x", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_default_background_color(c.text), c.color) << c.text;
}

TEST(BrowserShutdowns, TheOwnerGoesWithoutWaitingForAShutdownThatDoesNotEnd)
{
    // A shutdown held until after its owner has gone: an owner that waited for it would
    // wait for good.
    auto release = std::make_shared<std::promise<void>>();
    auto quick_done = std::make_shared<std::promise<void>>();
    {
        // The block ends while /held is still blocked on release, so the destructor must return
        // without waiting for it to finish.
        BrowserShutdowns shutdowns(std::chrono::seconds(1));
        // Each shutdown is added with a path and the function to run.
        shutdowns.add("/quick", [quick_done] { quick_done->set_value(); });
        shutdowns.add("/held", [held = release->get_future().share()] { held.wait(); });
    }
    // The one that could end did end before its owner went.
    EXPECT_EQ(quick_done->get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // Releasing the held shutdown after the check lets it end instead of waiting on the promise
    // forever.
    release->set_value();
}
