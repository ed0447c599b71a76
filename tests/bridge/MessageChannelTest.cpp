/*
 * Tests the message-channel path of `Transport`, where a page posts a JSON text and every answer
 * comes back as a script evaluated in the posting document. Each case calls `handle_web_message`
 * for the web view "main" and reads from the fixture's `FakeHost` which scripts ran and in which
 * document. Unreadable messages become one console-error script. Answers call `runCallback` with
 * the callback id 21 or the error id 22 that `TransportFixture::message` puts in every message.
 * Large answers to a sender that is not blocked from the custom protocol are kept in the channel
 * data store, and the page fetches them later by id. The helpers build each expected script in
 * full, so every check compares whole strings.
 */
#include <gtest/gtest.h>

#include "TransportFixture.h"
#include "bridge/EvaluatedScripts.h"

using namespace kesto;
using namespace kesto::bridge;
using namespace kesto::bridge::test;

namespace {

// The URL passed as the message's source. It sits under the origin the fixture's
// `OriginClassifier` is built from, so the test plugin's grant for local pages applies.
constexpr char const* FRONTEND_PAGE = "https://app.talvo.com/tours";
// The document that posts every message here: a frame's, so that an answer that went to
// the top-level document instead would show.
webview::DocumentId const SENDER("a frame's document");

// The exact script the transport evaluates to deliver a value to a callback id. `value` is pasted
// as it stands, so callers pass JSON text, for example "\"it failed\"" with its quotes.
std::string run_callback(uint32_t id, std::string const& value)
{
    return "window.__KESTO_INTERNALS__.runCallback(" + std::to_string(id) + ", " + value + ")";
}

// A JSON text of exactly `length` bytes that starts with `first` ('[', '{' or '"').
std::string json_of_length(size_t length, char first)
{
    // The wrapper around the 'a' run takes 4 bytes for '[', 8 bytes (`{"k":"` and `"}`) for '{'
    // and 2 bytes for a string, so `length` must be at least that much. For example, 10 with '['
    // gives `["aaaaaa"]`. Any other `first` gives the string form.
    if (first == '[')
        return "[\"" + std::string(length - 4, 'a') + "\"]";
    if (first == '{')
        return "{\"k\":\"" + std::string(length - 8, 'a') + "\"}";
    return "\"" + std::string(length - 2, 'a') + "\"";
}

// "[7,7,…]" with count values.
std::string sevens(size_t count)
{
    // Matches `Bytes(count, 7)` from the fixture's `answer` command, written as an array literal:
    // 3 gives "[7,7,7]" and 0 gives "[]".
    std::string text = "[";
    for (size_t i = 0; i < count; ++i)
        text += i == 0 ? "7" : ",7";
    return text + "]";
}

std::string answer_payload(std::string const& json_text)
{
    // Puts the text under "json" as a string, so the fixture's `answer` command hands it unparsed
    // to `Answer::json_text`, and the transport sees exactly `json_text.size()` bytes.
    return Json { { "json", json_text } }.dump();
}

std::string stored_fetch(uint32_t callback, uint32_t data_id)
{
    // The script sent in place of an inline answer when the body is stored. It invokes the
    // channel's fetch command with the data id in a header and passes the response to the
    // callback.
    return "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '"
        + std::to_string(data_id) + "' } }).then((response) => " + run_callback(callback, "response") + ").catch(console.error)";
}

}

// Whatever part of reading fails (syntax, number range, shape, a field's type or a missing field),
// the reader's message goes to the page as one console error, naming the field's path where there
// is one. A missing invoke-key field is reported like this, while a wrong key evaluates nothing.
TEST(MessageChannel, UnreadableMessagesAreReportedToTheSendingDocument)
{
    TransportFixture fixture;
    struct Case {
        std::string message;
        std::string error;
    };
    Case const cases[] = {
        { "{\"cmd\": ", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 8" },
        // Found by the message fuzzer: the reader's range error once ended the program.
        { R"({"cmd":"a","callback":1,"error":2,"payload":{"x":1e400},"__KESTO_INVOKE_KEY__":"k"})", "number out of range at line 1 column 54" },
        { "[1]", "invalid type: sequence, expected struct Message" },
        { R"({"callback":1,"error":2,"payload":{},"__KESTO_INVOKE_KEY__":"k"})", "missing field `cmd`" },
        { R"({"cmd":"a","callback":"1","error":2,"payload":{},"__KESTO_INVOKE_KEY__":"k"})", "`callback`: invalid type: string \"1\", expected u32" },
        { R"({"cmd":"a","callback":1,"error":-2,"payload":{},"__KESTO_INVOKE_KEY__":"k"})", "`error`: invalid value: integer `-2`, expected u32" },
        { R"({"cmd":"a","callback":1,"error":2,"__KESTO_INVOKE_KEY__":"k"})", "missing field `payload`" },
        { R"({"cmd":"a","callback":1,"error":2,"payload":{},"options":{"headers":{"x":1}},"__KESTO_INVOKE_KEY__":"k"})", "`options.headers.x`: invalid type: integer `1`, expected a string" },
        { R"({"cmd":"a","callback":1,"error":2,"payload":{}})", "missing field `__KESTO_INVOKE_KEY__`" },
    };
    for (auto const& test_case : cases) {
        // Each case must see only its own evaluation. `clear` empties both the scripts and the
        // documents.
        fixture.host.clear();
        fixture.transport->handle_web_message("main", test_case.message, FRONTEND_PAGE, SENDER);
        EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { console_error_script(test_case.error) }) << test_case.message;
        // `documents()` covers every web view, so exactly one `SENDER` also shows that nothing
        // went to the top-level document.
        EXPECT_EQ(fixture.host.documents(), std::vector { SENDER }) << test_case.message;
    }
}

// Success goes to id 21 and failure to id 22. JSON text up to 10240 bytes is pasted as a literal,
// while a 10241-byte array goes through `JSON.parse('…')`. A string stays a literal at any length.
// Bytes become a plain number array even at 1024. `plugin:test|nope` has no grant, so it is
// refused on the error id.
TEST(MessageChannel, AnswersAreEvaluatedInTheSendingDocument)
{
    TransportFixture fixture;
    struct Case {
        char const* name;
        std::string cmd;
        std::string payload;
        std::string script;
    };
    Case const cases[] = {
        { "JSON success", "plugin:test|echo", R"({"a":1})", run_callback(21, R"({"a":1})") },
        { "failure on the error id", "plugin:test|answer", R"({"failure":"it failed"})", run_callback(22, "\"it failed\"") },
        { "bytes as an array of numbers", "plugin:test|answer", R"({"bytes":3})", run_callback(21, "[7,7,7]") },
        { "bytes past the inline size stay an array", "plugin:test|answer", R"({"bytes":1024})", run_callback(21, sevens(1024)) },
        { "refusal", "plugin:test|nope", "{}", run_callback(22, "\"Command plugin:test|nope not allowed by ACL\"") },
        { "10240 bytes: a literal", "plugin:test|answer", answer_payload(json_of_length(10240, '[')), run_callback(21, json_of_length(10240, '[')) },
        { "10241 bytes: JSON.parse", "plugin:test|answer", answer_payload(json_of_length(10241, '[')), run_callback(21, "JSON.parse('" + json_of_length(10241, '[') + "')") },
        { "10241 bytes of a string: a literal", "plugin:test|answer", answer_payload(json_of_length(10241, '"')), run_callback(21, json_of_length(10241, '"')) },
    };
    for (auto const& test_case : cases) {
        fixture.host.clear();
        // `message` defaults to blocked, so every answer here arrives through an evaluated script
        // and none through the data store.
        fixture.transport->handle_web_message("main", TransportFixture::message(test_case.cmd, test_case.payload), FRONTEND_PAGE, SENDER);
        EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { test_case.script }) << test_case.name;
        EXPECT_EQ(fixture.host.documents(), std::vector { SENDER }) << test_case.name;
    }
}

// With the sender unblocked, the limits are lower. JSON containers are inline up to 8191 bytes and
// stored from 8192. Bytes are inline up to 1023 as `new Uint8Array([…]).buffer` and stored from
// 1024. Strings and failures stay inline even at 9000 bytes.
TEST(MessageChannel, UnblockedDocumentsGetLargeAnswersThroughTheDataStore)
{
    TransportFixture fixture;
    struct Case {
        char const* name;
        std::string payload;
        std::string script;
    };
    // A stored body's script names a random data id; STORED stands for it here.
    constexpr uint32_t STORED = 0xFFFFFFFF;
    Case const cases[] = {
        { "8191 bytes of JSON: inline", answer_payload(json_of_length(8191, '{')), run_callback(21, json_of_length(8191, '{')) },
        { "8192 bytes of JSON: stored", answer_payload(json_of_length(8192, '{')), stored_fetch(21, STORED) },
        { "a long string is no container: inline", answer_payload(json_of_length(9000, '"')), run_callback(21, json_of_length(9000, '"')) },
        { "1023 bytes: inline", R"({"bytes":1023})", run_callback(21, "new Uint8Array(" + sevens(1023) + ").buffer") },
        { "1024 bytes: stored", R"({"bytes":1024})", stored_fetch(21, STORED) },
        { "failures are never stored", Json { { "failure", std::string(9000, 'f') } }.dump(), run_callback(22, "\"" + std::string(9000, 'f') + "\"") },
    };
    // Ids in case order: the first comes from the 8192-byte JSON case and the second from the
    // 1024-byte case. The fetches below rely on that order.
    std::vector<uint32_t> stored_ids;
    for (auto const& test_case : cases) {
        fixture.host.clear();
        fixture.transport->handle_web_message("main", TransportFixture::message("plugin:test|answer", test_case.payload, false), FRONTEND_PAGE, SENDER);
        auto scripts = fixture.host.scripts();
        // Only the cases that expect a stored body are rewritten. The random id is read out and
        // replaced by `STORED`, so the rest of the script is still compared whole.
        if (scripts.size() == 1 && test_case.script == stored_fetch(21, STORED)) {
            // 21 is the length of "'Kesto-Channel-Id': '". `stoul` stops at the quote that closes
            // the id.
            auto const start = scripts[0].find("'Kesto-Channel-Id': '") + 21;
            stored_ids.push_back(static_cast<uint32_t>(std::stoul(scripts[0].substr(start))));
            scripts[0] = stored_fetch(21, STORED);
        }
        EXPECT_EQ(scripts, std::vector<std::string> { test_case.script }) << test_case.name;
        EXPECT_EQ(fixture.host.documents(), std::vector { SENDER }) << test_case.name;
    }
    // ASSERT, so the indexing into `stored_ids` below cannot run past two entries.
    ASSERT_EQ(stored_ids.size(), 2u);

    // The page's fetch of a stored body is answered directly, even unblocked; a second
    // fetch of the same id finds nothing, and so does a fetch from any other document,
    // which leaves the body to the one it was kept for.
    auto const fetch = [&](uint32_t data_id, webview::DocumentId const& document) {
        fixture.host.clear();
        // Starts from a fixture message and adds only `headers` to its options.
        // `customProtocolIpcBlocked` stays false.
        Json message = Json::parse(TransportFixture::message("plugin:__KESTO_CHANNEL__|fetch", "null", false));
        message["options"]["headers"] = { { "Kesto-Channel-Id", std::to_string(data_id) } };
        fixture.transport->handle_web_message("main", message.dump(), FRONTEND_PAGE, document);
        auto scripts = fixture.host.scripts();
        // A marker string in place of zero or several scripts, so that either case fails the
        // comparison.
        return scripts.size() == 1 ? scripts.front() : std::string("(no single answer)");
    };
    webview::DocumentId const other("another frame's document");
    // The order matters. The two fetches from other documents must not use up the body, the
    // sender's first fetch gets it inline, and its second fetch finds nothing.
    EXPECT_EQ(fetch(stored_ids[0], other), run_callback(22, "\"data not found\""));
    EXPECT_EQ(fetch(stored_ids[0], webview::DocumentId::top_level()), run_callback(22, "\"data not found\""));
    EXPECT_EQ(fetch(stored_ids[0], SENDER), run_callback(21, json_of_length(8192, '{')));
    EXPECT_EQ(fetch(stored_ids[0], SENDER), run_callback(22, "\"data not found\""));
    // A stored byte body comes back as a plain number array, not as a `Uint8Array`.
    EXPECT_EQ(fetch(stored_ids[1], SENDER), run_callback(21, sevens(1024)));
}

// The grant follows the source URL passed with the message. A page elsewhere gets the ACL refusal
// on error id 22 even though `SENDER` is unchanged.
TEST(MessageChannel, TheSendingDocumentIsTheOrigin)
{
    TransportFixture fixture;
    fixture.transport->handle_web_message("main", TransportFixture::message("plugin:test|echo", "{}"), "https://elsewhere.example/app", SENDER);
    EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { run_callback(22, "\"Command plugin:test|echo not allowed by ACL\"") });
}

// "closed" is not in `FakeHost`'s map of web views to windows, so the transport finds no window
// for it and evaluates nothing there.
TEST(MessageChannel, MessagesOfAGoneWebviewAreDropped)
{
    TransportFixture fixture;
    fixture.transport->handle_web_message("closed", TransportFixture::message("plugin:test|echo", "{}"), FRONTEND_PAGE, SENDER);
    EXPECT_TRUE(fixture.host.scripts("closed").empty());
}
