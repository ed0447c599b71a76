#include <gtest/gtest.h>

#include <string>

#include "shell/webview/chromium/ProtocolMessage.h"

using namespace kesto;
using namespace kesto::webview::chromium;

namespace {

// Enough to pass the size from which messages are read by the shortened pass.
std::string const FILLER(LARGE_PROTOCOL_MESSAGE, 'x');

}

TEST(ProtocolMessage, ALargeMessageReadsAsTheLibraryReadsIt)
{
    // Long strings with every kind of escape, at several depths, as keys' values and in
    // arrays, beside short ones.
    std::string const escaped = std::string(70'000, 'a') + R"(\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000 end)";
    std::string const texts[] = {
        R"({"method":"Runtime.bindingCalled","params":{"name":"n","payload":")" + escaped + R"(","id":7},"sessionId":"S"})" + std::string(" ") + R"()",
        R"({"id":3,"result":{"result":{"type":"string","value":")" + FILLER + R"("}},"list":[")" + escaped + R"(", "short", 1.5, null, true, {"k" : ")" + escaped + R"("}]})",
        R"({ "a" : ")" + FILLER + R"(" , "b":"\"not a key\":"})",
    };
    for (auto const& text : texts) {
        auto const expected = Json::parse(text);
        EXPECT_EQ(read_protocol_message(text), expected) << text.substr(0, 80);
    }
}

TEST(ProtocolMessage, TheTextFormOfABodyIsSkippedOnlyBesideItsRawEntries)
{
    std::string const body_text = std::string(LARGE_PROTOCOL_MESSAGE, 'b');
    auto const paused = [&](bool with_entries) {
        return R"({"method":"Fetch.requestPaused","params":{"requestId":"r","request":{"url":"u","postData":")" + body_text + R"(")"
            + (with_entries ? R"(,"postDataEntries":[{"bytes":"YmJi"}])" : "") + "}}}";
    };
    auto const with_entries = read_protocol_message(paused(true));
    EXPECT_EQ(with_entries["params"]["request"]["postData"], "");
    EXPECT_EQ(with_entries["params"]["request"]["postDataEntries"][0]["bytes"], "YmJi");
    EXPECT_EQ(read_protocol_message(paused(false))["params"]["request"]["postData"], body_text);
}

TEST(ProtocolMessage, WhatTheLibraryRefusesIsDiscarded)
{
    std::string const refused[] = {
        R"({"a":")" + FILLER + R"(\ud800"})",
        R"({"a":")" + FILLER + R"(\udc00"})",
        R"({"a":")" + FILLER + R"(\x"})",
        R"({"a":")" + FILLER + R"(\u12"})",
        R"({"a":")" + FILLER + R"("})" + "}",
        R"({"a":")" + FILLER,
        R"({"a":")" + FILLER + "\"",
    };
    for (auto const& text : refused) {
        EXPECT_TRUE(Json::parse(text, nullptr, false).is_discarded()) << text.substr(text.size() - 10);
        EXPECT_FALSE(read_protocol_message(text).is_object()) << text.substr(text.size() - 10);
    }
    EXPECT_FALSE(read_protocol_message("{\"a\":1").is_object());
}
