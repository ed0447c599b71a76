/*
 * Tests the builders of script text the bridge evaluates in a webview: answers that run a numbered
 * callback with a JSON value, console errors, channel messages that go inline or through a store
 * and a later fetch, and listener delivery and registration. Each test compares the built text
 * with an exact expected string or looks for a fragment in it. The helpers make JSON texts of an
 * exact byte length so that each size threshold can be probed on both sides.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/EvaluatedScripts.h"

using namespace kesto::bridge;

namespace {

// JSON text of exactly `length` bytes: an array holding one string, or a bare string.
std::string json_array_of_length(size_t length)
{
    // The quotes and brackets take four bytes, so 10241 gives 10237 letters; `length` must be at
    // least 4.
    return "[\"" + std::string(length - 4, 'a') + "\"]";
}

// Two bytes go to the quotes.
std::string json_string_of_length(size_t length)
{
    return "\"" + std::string(length - 2, 'a') + "\"";
}

std::string json_object_of_length(size_t length)
{
    // The fixed part is eight bytes: six for {"k":" and two for "}.
    return "{\"k\":\"" + std::string(length - 8, 'a') + "\"}";
}

}

// The cases show that objects and arrays above 10240 bytes go through JSON.parse while 10240 stays
// literal, and that strings stay literal at any size.
TEST(AnswerScript, LargeObjectsAndArraysGoThroughJsonParse)
{
    struct Case {
        std::string json;
        bool parsed;
    };
    Case const cases[] = {
        { json_array_of_length(10240), false },
        { json_array_of_length(10241), true },
        { json_object_of_length(10241), true },
        { json_string_of_length(10241), false },
        { json_string_of_length(20000), false },
        { "[1]", false },
    };
    for (auto const& test_case : cases) {
        // These texts hold no quote or backslash, so the expected JSON.parse argument needs no
        // escaping.
        auto const expected_value = test_case.parsed ? "JSON.parse('" + test_case.json + "')" : test_case.json;
        EXPECT_EQ(answer_script(42, test_case.json), "window.__KESTO_INTERNALS__.runCallback(42, " + expected_value + ")")
            << test_case.json.size() << " bytes starting with " << test_case.json[0];
    }
}

TEST(AnswerScript, JsonParseFormEscapesQuotesAndBackslashes)
{
    auto const json = R"([")" + std::string(10240, 'x') + R"(it's a \"path\\"])";
    auto const expected = R"(JSON.parse('[")" + std::string(10240, 'x') + R"(it\'s a \\"path\\\\"]'))";
    EXPECT_EQ(json_value_expression(json), expected);
}

TEST(AnswerScript, ConsoleErrorCarriesTheMessageAsAJsonString)
{
    EXPECT_EQ(console_error_script("expected value at line 1 column 1"), R"(console.error("expected value at line 1 column 1"))");
    // The message is written as a JSON string, so the quotes and the newline are escaped while
    // </script> is left as it is.
    EXPECT_EQ(console_error_script("bad \"quote\"\n</script>"), R"(console.error("bad \"quote\"\n</script>"))");
}

// The cases show that JSON text is stored from 8192 bytes and raw bytes from 1024, while an empty
// body goes inline; each case is tried with and without an index.
TEST(ChannelScript, SmallBodiesGoInlineAndLargeOnesThroughTheStore)
{
    std::string const json_8191 = json_array_of_length(8191);
    std::string const json_8192 = json_array_of_length(8192);
    std::vector<uint8_t> const bytes_1023(1023, 7);
    std::vector<uint8_t> const bytes_1024(1024, 7);

    struct Case {
        char const* name;
        ChannelBody body;
        bool stored;
    };
    Case const cases[] = {
        { "8191 bytes of JSON", json_8191, false },
        { "8192 bytes of JSON", json_8192, true },
        { "1023 bytes", bytes_1023, false },
        { "1024 bytes", bytes_1024, true },
        { "no bytes", std::vector<uint8_t> {}, false },
    };
    for (auto const& test_case : cases) {
        for (std::optional<uint32_t> index : { std::optional<uint32_t> {}, std::optional<uint32_t> { 5 } }) {
            ChannelDestination const destination { .callback_id = 9, .index = index };
            std::vector<ChannelBody> stored;
            // The store records the body and hands back id 77, which the stored script must carry.
            auto const script = channel_script(destination, test_case.body, [&](ChannelBody body) {
                stored.push_back(std::move(body));
                return 77u;
            });
            if (test_case.stored) {
                ASSERT_EQ(stored.size(), 1u) << test_case.name;
                EXPECT_EQ(stored[0], test_case.body) << test_case.name;
                EXPECT_EQ(script, stored_channel_script(destination, 77)) << test_case.name;
                // Once a body is too large for inline form, inline_channel_script returns an empty
                // optional.
                EXPECT_FALSE(inline_channel_script(destination, test_case.body)) << test_case.name;
            } else {
                EXPECT_TRUE(stored.empty()) << test_case.name;
                EXPECT_EQ(std::optional(script), inline_channel_script(destination, test_case.body)) << test_case.name;
            }
        }
    }
}

TEST(ChannelScript, InlineTextsWrapTheValueOnlyForAChannel)
{
    std::vector<uint8_t> const bytes { 0, 127, 255 };
    // With an index the value is wrapped as { message, index }; without one it is passed bare, and
    // bytes become a Uint8Array's buffer.
    EXPECT_EQ(inline_channel_script({ 3, 2 }, std::string(R"({"a":1})")),
        R"(window.__KESTO_INTERNALS__.runCallback(3, { message: {"a":1}, index: 2 }))");
    EXPECT_EQ(inline_channel_script({ 3, std::nullopt }, std::string(R"({"a":1})")),
        R"(window.__KESTO_INTERNALS__.runCallback(3, {"a":1}))");
    EXPECT_EQ(inline_channel_script({ 3, 0 }, bytes),
        "window.__KESTO_INTERNALS__.runCallback(3, { message: new Uint8Array([0,127,255]).buffer, index: 0 })");
    EXPECT_EQ(inline_channel_script({ 3, std::nullopt }, bytes),
        "window.__KESTO_INTERNALS__.runCallback(3, new Uint8Array([0,127,255]).buffer)");
}

TEST(ChannelScript, BytesAreWrittenAsDecimalNumbers)
{
    std::vector<uint8_t> every_value(256);
    std::string expected = "[";
    for (unsigned value = 0; value < 256; ++value) {
        every_value[value] = static_cast<uint8_t>(value);
        expected += (value > 0 ? "," : "") + std::to_string(value);
    }
    // Every byte value is written in decimal, separated by commas with no spaces; no bytes give
    // [].
    EXPECT_EQ(bytes_json_array(every_value), expected + "]");
    EXPECT_EQ(bytes_json_array({}), "[]");
}

TEST(ChannelScript, StoredBodiesAreFetchedWithTheDataIdHeader)
{
    // The id goes in the Kesto-Channel-Id header as a quoted string, and the largest uint32
    // callback id is written out in full.
    EXPECT_EQ(stored_channel_script({ 4294967295u, 12 }, 0),
        "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '0' } })"
        ".then((response) => window.__KESTO_INTERNALS__.runCallback(4294967295, { message: response, index: 12 }))"
        ".catch(console.error)");
    EXPECT_EQ(stored_channel_script({ 8, std::nullopt }, 31),
        "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '31' } })"
        ".then((response) => window.__KESTO_INTERNALS__.runCallback(8, response))"
        ".catch(console.error)");
}

TEST(ChannelScript, EndMessageCarriesTheIndex)
{
    EXPECT_EQ(channel_end_script(6, 3), "window.__KESTO_INTERNALS__.runCallback(6, { end: true, index: 3 })");
}

TEST(ListenerScripts, DeliverNamesTheListenerFunctionPayloadAndIds)
{
    std::vector<uint32_t> const ids { 3, 1, 4294967295u };
    // The ids keep their given order, and the payload text is inlined unchanged.
    EXPECT_EQ(deliver_event_script("kesto://resize", R"({"width":800,"height":600})", ids),
        "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
        R"(fn && fn({event: 'kesto://resize', payload: {"width":800,"height":600}}, [3,1,4294967295]) })())");
    EXPECT_EQ(deliver_event_script("a", "null", {}),
        "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && fn({event: 'a', payload: null}, []) })()");
}

TEST(ListenerScripts, DeliverKeepsAnyEventNameInsideItsString)
{
    // Names are checked before they get here; the script stays one string literal anyway.
    auto const script = deliver_event_script("a'b\\c\nd\xE2\x80\xA8", "null", {});
    // A quote, a backslash, a newline and U+2028 are each escaped, so the name cannot end the
    // literal or break the line.
    EXPECT_NE(script.find(R"(event: 'a\'b\\c\nd\u2028')"), std::string::npos) << script;
}

TEST(ListenerScripts, RegisterQuotesTheNameAndIdAndInlinesTargetAndHandler)
{
    // The event name is written in double quotes as a registry key, the id as the string "12", the
    // target inline and the handler id as a bare number.
    auto const script = register_listener_script("kesto://close-requested", 12, R"({"kind":"Window","label":"main"})", 4000000000u);
    EXPECT_TRUE(script.starts_with("(function () {")) << script;
    EXPECT_TRUE(script.ends_with("})()")) << script;
    EXPECT_NE(script.find(R"(registry["kesto://close-requested"])"), std::string::npos) << script;
    EXPECT_NE(script.find(R"(, "12", {)"), std::string::npos) << script;
    EXPECT_NE(script.find(R"(value: { target: {"kind":"Window","label":"main"}, handlerId: 4000000000 })"), std::string::npos) << script;
}
