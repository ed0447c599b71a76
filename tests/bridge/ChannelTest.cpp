#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "TransportFixture.h"
#include "bridge/Arguments.h"

using namespace kesto;
using namespace kesto::bridge;
using namespace kesto::bridge::test;

namespace {

std::string run_callback(uint32_t id, std::string const& value)
{
    return "window.__KESTO_INTERNALS__.runCallback(" + std::to_string(id) + ", " + value + ")";
}

}

TEST(ChannelArgument, ReadsTheCallbackIdOrFailsWithTheArgumentError)
{
    struct Case {
        std::string body;
        std::optional<uint32_t> id;
        std::string error;
    };
    Case const cases[] = {
        { R"({"handler":"__CHANNEL__:7"})", 7, "" },
        { R"({"handler":"__CHANNEL__:4294967295"})", 4294967295u, "" },
        { R"({"handler":"__CHANNEL__:"})", {}, "invalid args `handler` for command `listen`: invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format at line 1 column 25" },
        { R"({"handler":"__CHANNEL__:x1"})", {}, "invalid args `handler` for command `listen`: invalid channel value `__CHANNEL__:x1`, expected a string in the `__CHANNEL__:ID` format at line 1 column 27" },
        { R"({"handler":"__CHANNEL__:4294967296"})", {}, "invalid args `handler` for command `listen`: invalid channel value `__CHANNEL__:4294967296`, expected a string in the `__CHANNEL__:ID` format at line 1 column 35" },
        { R"({"handler":"7"})", {}, "invalid args `handler` for command `listen`: invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format at line 1 column 14" },
        { R"({"handler": 7})", {}, "invalid args `handler` for command `listen`: invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format at line 1 column 13" },
        { R"({})", {}, "invalid args `handler` for command `listen`: command listen missing required key handler" },
    };
    for (auto const& test_case : cases) {
        CallBody const body = JsonBody { Json::parse(test_case.body), test_case.body };
        Arguments arguments("listen", body);
        auto channel = arguments.required<ChannelId>("handler");
        if (test_case.id) {
            ASSERT_TRUE(channel.has_value()) << test_case.body << ": " << channel.error().message;
            EXPECT_EQ(channel->callback_id, *test_case.id);
        } else {
            ASSERT_FALSE(channel.has_value()) << test_case.body;
            EXPECT_EQ(channel.error().message, test_case.error);
        }
    }
}

TEST(Channel, MessagesAreNumberedAndTheLastDropEndsTheChannel)
{
    TransportFixture fixture;
    {
        auto channel = fixture.channels->open("main", ChannelId { 9 });
        EXPECT_EQ(channel.id(), 9u);
        channel.send_json(Json { { "a", 1 } });
        channel.send_bytes({ 1, 2 });
        channel.send(ChannelBody(std::string(8192, ' ')));
        auto copy = channel;
        copy.send_bytes(Bytes(1024, 0));
    }
    auto const scripts = fixture.host.scripts();
    ASSERT_EQ(scripts.size(), 5u);
    // The data ids of the stored bodies are random: read them from the scripts.
    auto const data_id = [](std::string const& script) {
        auto const start = script.find("'Kesto-Channel-Id': '") + 21;
        return std::stoul(script.substr(start, script.find('\'', start) - start));
    };
    auto const first = data_id(scripts[2]);
    auto const second = data_id(scripts[3]);
    EXPECT_NE(first, second);
    std::vector<std::string> const expected {
        run_callback(9, R"({ message: {"a":1}, index: 0 })"),
        run_callback(9, "{ message: new Uint8Array([1,2]).buffer, index: 1 }"),
        "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '" + std::to_string(first) + "' } }).then((response) => "
            + run_callback(9, "{ message: response, index: 2 }") + ").catch(console.error)",
        "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '" + std::to_string(second) + "' } }).then((response) => "
            + run_callback(9, "{ message: response, index: 3 }") + ").catch(console.error)",
        run_callback(9, "{ end: true, index: 4 }"),
    };
    EXPECT_EQ(scripts, expected);
    EXPECT_EQ(fixture.channels->data_store().take("main", webview::DocumentId::top_level(), second), ChannelBody(Bytes(1024, 0)));
}

TEST(Channel, MessagesGoToTheDocumentThatOpenedTheChannelAndOnlyItTakesTheirData)
{
    TransportFixture fixture;
    webview::DocumentId const opener("frame-1");
    webview::DocumentId const other("frame-2");
    {
        auto channel = fixture.channels->open("main", ChannelId { 4 }, opener);
        channel.send(ChannelBody(std::string(8192, ' ')));
    }
    auto const scripts = fixture.host.scripts();
    EXPECT_EQ(fixture.host.documents(), (std::vector<webview::DocumentId> { opener, opener }));
    ASSERT_EQ(scripts.size(), 2u);
    auto const start = scripts[0].find("'Kesto-Channel-Id': '") + 21;
    auto const id = static_cast<uint32_t>(std::stoul(scripts[0].substr(start)));
    auto& store = fixture.channels->data_store();
    EXPECT_EQ(store.take("main", other, id), std::nullopt);
    EXPECT_EQ(store.take("main", webview::DocumentId::top_level(), id), std::nullopt);
    EXPECT_EQ(store.take("main", opener, id), ChannelBody(std::string(8192, ' ')));
}

TEST(Channel, DataKeptForADocumentItsScriptNeverReachedIsDropped)
{
    TransportFixture fixture;
    webview::DocumentId const frame("frame-1");
    auto const data_id = [&](size_t at) {
        auto const script = fixture.host.scripts().at(at);
        auto const start = script.find("'Kesto-Channel-Id': '") + 21;
        return static_cast<uint32_t>(std::stoul(script.substr(start)));
    };
    auto& store = fixture.channels->data_store();
    std::string const body(8192, ' ');

    // Answered to a plain callback, and sent on a channel: both kept, both dropped once
    // their scripts did not run.
    fixture.channels->send_to_callback("main", frame, 3, ChannelBody(body));
    fixture.channels->open("main", ChannelId { 4 }, frame).send(ChannelBody(body));
    fixture.host.fail_scripts_that_watch();
    EXPECT_EQ(store.take("main", frame, data_id(0)), std::nullopt);
    EXPECT_EQ(store.take("main", frame, data_id(1)), std::nullopt);

    // Whatever ran is kept for its document to fetch.
    fixture.host.clear();
    fixture.channels->send_to_callback("main", frame, 3, ChannelBody(body));
    EXPECT_EQ(store.take("main", frame, data_id(0)), ChannelBody(body));
}

TEST(Channel, ConcurrentSendsGetDistinctIndexes)
{
    TransportFixture fixture;
    constexpr int THREADS = 4;
    constexpr int SENDS = 200;
    {
        auto channel = fixture.channels->open("main", ChannelId { 3 });
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([channel] {
                for (int i = 0; i < SENDS; ++i)
                    channel.send_json(i);
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    std::set<std::string> indexes;
    auto const scripts = fixture.host.scripts();
    ASSERT_EQ(scripts.size(), size_t { THREADS * SENDS + 1 });
    for (size_t i = 0; i + 1 < scripts.size(); ++i) {
        auto const at = scripts[i].find("index: ");
        ASSERT_NE(at, std::string::npos);
        indexes.insert(scripts[i].substr(at + 7, scripts[i].size() - at - 7 - 3));
    }
    EXPECT_EQ(indexes.size(), size_t { THREADS * SENDS });
    EXPECT_EQ(scripts.back(), run_callback(3, "{ end: true, index: 800 }"));
}

TEST(Channel, FallsSilentOnceTheHubIsGone)
{
    TransportFixture fixture;
    {
        auto channel = fixture.channels->open("main", ChannelId { 5 });
        fixture.transport.reset();
        fixture.channels.reset();
        channel.send_json(1);
    }
    EXPECT_TRUE(fixture.host.scripts().empty());
}

TEST(ChannelDataStore, EachBodyGoesOnceToItsOwnDocumentAndWithItsWebview)
{
    using webview::DocumentId;
    ChannelDataStore store;
    DocumentId const top("top-1", DocumentId::Frame::Top);
    DocumentId const later_top("top-2", DocumentId::Frame::Top);
    DocumentId const frame("frame-1");
    uint32_t const mine = store.store("main", top, std::string("1"));
    uint32_t const framed = store.store("main", frame, std::string("2"));
    uint32_t const whichever_top = store.store("main", DocumentId::top_level(), std::string("3"));
    uint32_t const side = store.store("side", top, std::string("4"));

    struct Case {
        char const* webview;
        DocumentId requester;
        uint32_t id;
        std::optional<ChannelBody> body;
    };
    // In order: refusals first, each leaving the entry for its owner.
    Case const cases[] = {
        // Another document, frame or web view names the id: nothing, and nothing taken.
        { "main", frame, mine, std::nullopt },
        { "main", later_top, mine, std::nullopt },
        { "main", DocumentId::top_level(), mine, std::nullopt },
        { "main", top, framed, std::nullopt },
        { "side", top, mine, std::nullopt },
        { "main", top, side, std::nullopt },
        // What was kept for whichever document is top-level is not a frame's.
        { "main", frame, whichever_top, std::nullopt },
        // The owners take theirs, once.
        { "main", top, mine, ChannelBody(std::string("1")) },
        { "main", top, mine, std::nullopt },
        { "main", frame, framed, ChannelBody(std::string("2")) },
        { "main", later_top, whichever_top, ChannelBody(std::string("3")) },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(store.take(test_case.webview, test_case.requester, test_case.id), test_case.body) << test_case.webview << " " << test_case.requester.token() << " " << test_case.id;

    store.remove_webview("side");
    EXPECT_EQ(store.take("side", top, side), std::nullopt);
}

TEST(ChannelDataStore, DataIdsCannotBeCounted)
{
    ChannelDataStore store;
    std::set<uint32_t> ids;
    for (int n = 0; n < 64; ++n)
        ids.insert(store.store("main", webview::DocumentId::top_level(), std::string("1")));
    EXPECT_EQ(ids.size(), 64u);
    // Counting from 0 would give the first few ids; a random source gives them almost never.
    uint32_t const low = static_cast<uint32_t>(std::ranges::count_if(ids, [](uint32_t id) { return id < 64; }));
    EXPECT_LE(low, 1u);
}
