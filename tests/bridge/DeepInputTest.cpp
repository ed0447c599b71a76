#include <gtest/gtest.h>

#include "TransportFixture.h"
#include "bridge/Arguments.h"
#include "bridge/EvaluatedScripts.h"
#include "bridge/JsonText.h"

using namespace kesto;
using namespace kesto::bridge;
using namespace kesto::bridge::test;

namespace {

constexpr char const* FRONTEND_PAGE = "https://app.talvo.com/tours";
webview::DocumentId const SENDER("the front end's document");

// `levels` arrays (or objects under the key "k") nested around `inner`.
std::string nested(size_t levels, char open = '[', std::string const& inner = "1")
{
    std::string text;
    text.reserve(levels * 6 + inner.size());
    for (size_t level = 0; level < levels; ++level)
        text += open == '[' ? "[" : "{\"k\":";
    text += inner;
    text.append(levels, open == '[' ? ']' : '}');
    return text;
}

// An array of `count` zeros.
std::string wide(size_t count)
{
    std::string text = "[0";
    for (size_t n = 1; n < count; ++n)
        text += ",0";
    return text + "]";
}

std::string too_deep(size_t line, size_t column)
{
    return "nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels at line " + std::to_string(line) + " column " + std::to_string(column);
}

// A message-channel call with the payload's text as it is: the fixture's own helper reads
// and writes the payload, which the deepest ones here must not go through.
std::string message_with_payload(std::string_view cmd, std::string const& payload)
{
    return R"({"cmd":")" + std::string(cmd) + R"(","callback":21,"error":22,"options":{"customProtocolIpcBlocked":true},"__KESTO_INVOKE_KEY__":")" + std::string(TEST_KEY) + R"(","payload":)" + payload + "}";
}

}

TEST(DeepInput, TheReaderTakesAnyNestingUpToTheLimitAndRefusesDeeperAtTheBracket)
{
    struct Case {
        char const* name;
        std::string text;
        std::optional<std::string> error;
    };
    Case const cases[] = {
        { "arrays at the limit", nested(MAX_JSON_DEPTH), std::nullopt },
        { "objects at the limit", nested(MAX_JSON_DEPTH, '{'), std::nullopt },
        { "arrays one level deeper", nested(MAX_JSON_DEPTH + 1), too_deep(1, MAX_JSON_DEPTH + 1) },
        // Each object level is 5 bytes: {"k":
        { "objects one level deeper", nested(MAX_JSON_DEPTH + 1, '{'), too_deep(1, MAX_JSON_DEPTH * 5 + 1) },
        { "a hundred thousand arrays", nested(100'000), too_deep(1, MAX_JSON_DEPTH + 1) },
        { "a hundred thousand objects", nested(100'000, '{'), too_deep(1, MAX_JSON_DEPTH * 5 + 1) },
        { "deep and unterminated", std::string(100'000, '['), too_deep(1, MAX_JSON_DEPTH + 1) },
        // Brackets inside strings and lines before the deep part.
        { "brackets in strings do not count", "[\"[[[{{{\\\"[[\"," + nested(MAX_JSON_DEPTH - 1) + "]", std::nullopt },
        { "the position past strings and lines", "[\"[[[\",\n" + nested(MAX_JSON_DEPTH) + "]", too_deep(2, MAX_JSON_DEPTH) },
        // Wide is not deep.
        { "a million elements", wide(1'000'000), std::nullopt },
        // A syntax error before the limit is reported as before.
        { "a syntax error first", "[[[x" + std::string(1000, '['), "syntax error while parsing value - invalid literal; last read: '[[[x' at line 1 column 4" },
    };
    for (auto const& [name, text, error] : cases) {
        auto const value = read_json_text(text);
        if (error) {
            ASSERT_FALSE(value.has_value()) << name;
            EXPECT_EQ(value.error().message, *error) << name;
        } else {
            EXPECT_TRUE(value.has_value()) << name << ": " << value.error().message;
        }
    }
}

TEST(DeepInput, AWideObjectIsReadWithItsOrderAndALaterDuplicateWins)
{
    // Many members, then duplicates of an early, a middle and the last one.
    std::string text = "{";
    for (int n = 0; n < 200'000; ++n)
        text += (n ? ",\"k" : "\"k") + std::to_string(n) + "\":" + std::to_string(n);
    text += ",\"k3\":\"again\",\"k100000\":[1],\"k199999\":null}";
    auto const value = read_json_text(text);
    ASSERT_TRUE(value.has_value()) << value.error().message;
    ASSERT_EQ(value->size(), 200'000u);
    EXPECT_EQ(value->begin().key(), "k0");
    EXPECT_EQ((*value)["k2"], 2);
    EXPECT_EQ((*value)["k3"], "again");
    EXPECT_EQ((*value)["k100000"], Json::array({ 1 }));
    EXPECT_EQ((*value)["k199999"], nullptr);
    EXPECT_EQ(std::next(value->begin(), 3).key(), "k3");
    EXPECT_EQ(std::prev(value->end()).key(), "k199999");

    // A small object keeps the same rules.
    EXPECT_EQ(read_json_text(R"({"b":1,"a":2,"b":3})")->dump(), R"({"b":3,"a":2})");
}

TEST(DeepInput, MinusZeroIsReadAsNegativeZeroAsJavaScriptReadsIt)
{
    struct Case {
        char const* text;
        char const* written;
    };
    Case const cases[] = {
        { "-0", "-0.0" },
        { "[-0, 0, -0.0, -0e0, 10, -10, -0]", "[-0.0,0,-0.0,-0.0,10,-10,-0.0]" },
        { R"({"a":"-0","b\"-0":-0,"c":1e-0,"d":[-0]})", R"({"a":"-0","b\"-0":-0.0,"c":1.0,"d":[-0.0]})" },
        { "[18446744073709551615, -0]", "[18446744073709551615,-0.0]" },
    };
    for (auto const& [text, written] : cases) {
        auto const value = read_json_text(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(to_json_text(*value), written) << text;
    }
}

TEST(DeepInput, TheCustomSchemeRefusesTooDeepBodiesAndAnswersDeepOnesWhole)
{
    TransportFixture fixture;

    auto const refused = fixture.call(fixture.request("plugin:test|echo", nested(100'000)));
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(body_text(refused), too_deep(1, MAX_JSON_DEPTH + 1));

    // At the limit the body goes to the command, and back out through the answer's writer.
    std::string const deepest = "{\"k\":" + nested(MAX_JSON_DEPTH - 1) + "}";
    auto const echoed = fixture.call(fixture.request("plugin:test|echo", deepest));
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(body_text(echoed), deepest);
}

TEST(DeepInput, TheMessageChannelRefusesTooDeepMessagesWithAConsoleError)
{
    TransportFixture fixture;
    std::string const message = message_with_payload("plugin:test|echo", nested(100'000));
    // The message object is the first level: the payload's arrays open at the second.
    size_t const payload_at = message.find("\"payload\":") + 10;
    fixture.transport->handle_web_message("main", message, FRONTEND_PAGE, SENDER);
    EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { console_error_script(too_deep(1, payload_at + MAX_JSON_DEPTH)) });

    fixture.host.clear();
    std::string const deepest = nested(MAX_JSON_DEPTH - 1);
    fixture.transport->handle_web_message("main", message_with_payload("plugin:test|echo", deepest), FRONTEND_PAGE, SENDER);
    EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { answer_script(21, deepest) });
}

TEST(DeepInput, ArgumentsReadTheBodyWhereItLies)
{
    // Read from the body itself, not a copy: a change to the body shows through.
    CallBody body = JsonBody { Json { { "text", "before" } }, {} };
    Arguments const args("set_text", body);
    std::get<JsonBody>(body).value["text"] = "after";
    EXPECT_EQ(args.required<std::string>("text"), "after");
    // A body with no text of its own still locates a wrong-shape member.
    std::get<JsonBody>(body).value["count"] = "many";
    EXPECT_EQ(args.required<uint32_t>("count").error().message, "invalid args `count` for command `set_text`: invalid type: string \"many\", expected u32 at line 1 column 30");

    // A member of the wrong shape at the deepest level the reader takes is located in the
    // body's own text.
    std::string const text = "{\"paths\":" + nested(MAX_JSON_DEPTH - 1, '{') + "}";
    CallBody const deep = JsonBody { read_json_text(text).value(), text };
    EXPECT_EQ(Arguments("join", deep).required<std::string>("paths").error().message,
        "invalid args `paths` for command `join`: invalid type: map, expected a string at line 1 column " + std::to_string(9 + (MAX_JSON_DEPTH - 1) * 6 + 1));
    // Raw bytes have no members.
    CallBody const bytes = Bytes { 1, 2, 3 };
    EXPECT_EQ(Arguments("set_text", bytes).required<std::string>("text").error().message, "invalid args `text` for command `set_text`: command set_text missing required key text");
}
