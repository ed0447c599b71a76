#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/webview/chromium/ProtocolMessage.h"

using namespace kesto;
using namespace kesto::webview::chromium;

namespace {

std::string bytes(std::initializer_list<uint8_t> list)
{
    return std::string(list.begin(), list.end());
}

// An envelope around the item, as the browser wraps every map.
std::string envelope(std::string const& item)
{
    auto const size = item.size();
    return bytes({ 0xD8, 0x18, 0x5A, uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size) }) + item;
}

std::string text(std::string const& contents)
{
    return bytes({ uint8_t(0x60 | contents.size()) }) + contents;
}

std::string map(std::string const& members)
{
    return envelope("\xBF" + members + "\xFF");
}

}

TEST(ProtocolMessage, ReadsEveryFormTheBrowserWrites)
{
    // UTF-16 (little-endian): "é", "中", a pair for U+1F600, then an unpaired surrogate.
    auto const utf16 = bytes({ 0xE9, 0x00, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8 });
    auto const result = map(
        text("raw") + text("abc\xE9")                                              // 8-bit, not UTF-8: kept as it is
        + text("wide") + "\x4A" + utf16                                            // UTF-16
        + text("bin") + bytes({ 0xD6, 0x43, 0x00, 0xFF, 0x10 })                    // binary
        + text("whole") + bytes({ 0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 })            // 1.0
        + text("half") + bytes({ 0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0 })             // 1.5
        + text("big") + bytes({ 0x1B, 0, 0, 0x01, 0, 0, 0, 0, 0 })                 // 2^40
        + text("neg") + bytes({ 0x22 })                                            // -3
        + text("flags") + bytes({ 0x9F, 0xF5, 0xF4, 0xF6, 0xF7, 0xFF })            // [true, false, null, undefined]
        + text("fixed") + bytes({ 0xA1 }) + text("k") + bytes({ 0x82, 0x01, 0x02 }) // {"k": [1, 2]}, definite lengths
    );
    auto const message = map(text("id") + bytes({ 0x18, 0x2A }) + text("result") + result);

    auto const read = read_protocol_message(message);
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(read["id"], 42u);
    EXPECT_TRUE(read["id"].is_number_unsigned());
    auto const& value = read["result"];
    EXPECT_EQ(value["raw"].get<std::string>(), "abc\xE9");
    EXPECT_EQ(value["wide"].get<std::string>(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    ASSERT_TRUE(value["bin"].is_binary());
    EXPECT_EQ(static_cast<std::vector<uint8_t> const&>(value["bin"].get_binary()), (std::vector<uint8_t> { 0x00, 0xFF, 0x10 }));
    EXPECT_TRUE(value["whole"].is_number_integer());
    EXPECT_EQ(to_json_text(value["whole"]), "1");
    EXPECT_EQ(value["half"], 1.5);
    EXPECT_EQ(value["big"], uint64_t { 1 } << 40);
    EXPECT_EQ(value["neg"], -3);
    EXPECT_EQ(value["flags"], Json::parse("[true, false, null, null]"));
    EXPECT_EQ(value["fixed"], Json::parse(R"({"k": [1, 2]})"));
}

TEST(ProtocolMessage, WhatItWritesReadsBackAndTakesTheBrowsersForm)
{
    // The envelope, an indefinite map, the keys as text, an empty map in its own envelope.
    EXPECT_EQ(write_protocol_message(Json::parse(R"({"id":1,"method":"A.b","params":{}})")),
        map(text("id") + bytes({ 0x01 }) + text("method") + text("A.b") + text("params") + map("")));

    Json const values[] = {
        Json::parse(R"({"id": 7, "method": "Runtime.evaluate", "params": {"expression": "é中😀", "list": [1, -1, 2.5, true, null, "", []]}, "sessionId": "S"})"),
        Json { { "body", Json::binary({ 0, 1, 2, 255 }) }, { "empty", Json::binary({}) } },
        Json { { "long", std::string(70'000, 'x') }, { "int32", 2147483647 }, { "negative", -2147483648LL } },
    };
    for (auto const& value : values) {
        auto const written = write_protocol_message(value);
        EXPECT_EQ(protocol_message_size(written), written.size());
        EXPECT_EQ(read_protocol_message(written), value) << to_json_text(value);
    }

    // Beyond 32 bits the browser reads only doubles; a string that is not UTF-8 goes out
    // with U+FFFD in place of the bad byte.
    Json const wide { { "big", uint64_t { 1 } << 40 }, { "low", -(int64_t { 1 } << 40) }, { "bad", "a\xFF" "b" } };
    auto const written = write_protocol_message(wide);
    EXPECT_NE(written.find(bytes({ 0xFB, 0x42, 0x70 })), std::string::npos);
    EXPECT_EQ(read_protocol_message(written), (Json { { "big", uint64_t { 1 } << 40 }, { "low", -(int64_t { 1 } << 40) }, { "bad", "a\xEF\xBF\xBD" "b" } }));
}

TEST(ProtocolMessage, AMessageTheBrowserCouldNotHaveWrittenIsDiscarded)
{
    auto const whole = map(text("id") + bytes({ 0x01 }));
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += bytes({ 0x81 });
    std::string const refused[] = {
        whole.substr(0, whole.size() - 1),                                    // cut short
        whole + bytes({ 0x00 }),                                              // something after the envelope
        envelope(bytes({ 0x01 })),                                            // not a map
        map(bytes({ 0x01, 0x02 })),                                           // a key that is not a string
        map(text("a") + bytes({ 0x43, 0x01, 0x02, 0x03 })),                   // UTF-16 of an odd length
        map(text("a") + bytes({ 0xC1, 0x41, 0x00 })),                         // a tag it never writes
        map(text("a") + bytes({ 0x7A, 0xFF, 0xFF, 0xFF, 0xF0 }) + "x"),       // a length beyond the end
        map(text("a") + bytes({ 0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF })), // a count no message holds
        map(text("a") + bytes({ 0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF })), // below the integers
        map(text("a") + bytes({ 0xF9, 0x3C, 0x00 })),                         // a half-size float
        map(text("a") + bytes({ 0xFB, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0 })),       // not a number
        map(text("a") + deep + bytes({ 0x01 })),                              // nested without end
        std::string(),
    };
    for (auto const& message : refused)
        EXPECT_FALSE(read_protocol_message(message).is_object()) << message.size();
}

TEST(ProtocolMessage, AnEventsMethodIsReadFromItsFirstMemberAlone)
{
    std::string const long_name = "Runtime.executionContextCreated";
    auto const with_long_name = map(text("method") + bytes({ 0x78, uint8_t(long_name.size()) }) + long_name + text("params") + map(""));
    EXPECT_EQ(leading_event_method(with_long_name), long_name);
    auto const unreadable_rest = map(text("method") + text("Page.x")) .substr(0, 7 + 1 + 7 + 7) + "\x07";
    EXPECT_EQ(leading_event_method(unreadable_rest), "Page.x");
    EXPECT_EQ(leading_event_method(map(text("params") + map("") + text("method") + text("Page.x"))), std::nullopt);
    // A name given twice keeps its first value, so the look at the first member and the
    // whole message agree.
    auto const twice = map(text("method") + text("Page.x") + text("method") + text("Page.y"));
    EXPECT_EQ(leading_event_method(twice), "Page.x");
    EXPECT_EQ(read_protocol_message(twice)["method"], "Page.x");
    EXPECT_EQ(leading_event_method(map(text("id") + bytes({ 0x01 }))), std::nullopt);
    EXPECT_EQ(leading_event_method(bytes({ 0x01, 0x02 })), std::nullopt);
}

TEST(ProtocolMessage, TheTextFormOfABodyIsSkippedOnlyBesideItsBytes)
{
    auto const paused = [](bool with_bytes) {
        auto request = text("url") + text("u") + text("postData") + text("bbb");
        if (with_bytes)
            request += bytes({ 0x6F }) + "postDataEntries" + bytes({ 0x81 }) + map(text("bytes") + bytes({ 0xD6, 0x43 }) + "bbb");
        return map(text("method") + bytes({ 0x73 }) + "Fetch.requestPaused" + text("params") + map(text("request") + map(request)));
    };
    auto const with_bytes = read_protocol_message(paused(true));
    EXPECT_EQ(with_bytes["params"]["request"]["postData"], "");
    EXPECT_EQ(static_cast<std::vector<uint8_t> const&>(with_bytes["params"]["request"]["postDataEntries"][0]["bytes"].get_binary()), (std::vector<uint8_t> { 'b', 'b', 'b' }));
    EXPECT_EQ(read_protocol_message(paused(false))["params"]["request"]["postData"], "bbb");
}

TEST(ProtocolMessage, AWideMapIsReadInTimeAndKeepsTheFirstOfANameGivenTwice)
{
    // A reply whose result has two hundred thousand members, the last one a second "k0": read member
    // by member against the ones before, it would take minutes (a million: hours).
    constexpr size_t MEMBERS = 200'000;
    std::string members;
    for (size_t i = 0; i < MEMBERS; ++i) {
        std::string const name = "k" + std::to_string(i);
        members += text(name) + bytes({ 0x1A, uint8_t(i >> 24), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i) });
    }
    members += text("k0") + bytes({ 0x07 });
    auto const read = read_protocol_message(map(text("id") + bytes({ 0x01 }) + text("result") + map(members)));
    ASSERT_TRUE(read.is_object());
    auto const& result = read["result"];
    EXPECT_EQ(result.size(), MEMBERS);
    EXPECT_EQ(result["k0"], 0);
    EXPECT_EQ(result["k199999"], 199'999);
    EXPECT_EQ(result.begin().key(), "k0");

    // Below the size where names are indexed, and just above it.
    for (size_t const count : { size_t { 3 }, size_t { 40 } }) {
        std::string few;
        for (size_t i = 0; i < count; ++i)
            few += text("n" + std::to_string(i)) + bytes({ 0x18, uint8_t(i) });
        few += text("n1") + bytes({ 0x17 });
        auto const small = read_protocol_message(map(few));
        EXPECT_EQ(small.size(), count);
        EXPECT_EQ(small["n1"], 1) << count;
    }
}
