#include <gtest/gtest.h>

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
    std::vector<std::string> const expected {
        run_callback(9, R"({ message: {"a":1}, index: 0 })"),
        run_callback(9, "{ message: new Uint8Array([1,2]).buffer, index: 1 }"),
        "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '0' } }).then((response) => "
            + run_callback(9, "{ message: response, index: 2 }") + ").catch(console.error)",
        "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '1' } }).then((response) => "
            + run_callback(9, "{ message: response, index: 3 }") + ").catch(console.error)",
        run_callback(9, "{ end: true, index: 4 }"),
    };
    EXPECT_EQ(fixture.host.scripts(), expected);
    EXPECT_EQ(fixture.channels->data_store().take("main", 1), ChannelBody(Bytes(1024, 0)));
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

TEST(ChannelDataStore, IdsCountPerWebviewAndGoWithTheWebview)
{
    ChannelDataStore store;
    EXPECT_EQ(store.store("main", std::string("1")), 0u);
    EXPECT_EQ(store.store("main", std::string("2")), 1u);
    EXPECT_EQ(store.store("side", std::string("3")), 0u);

    EXPECT_EQ(store.take("side", 1), std::nullopt);
    EXPECT_EQ(store.take("main", 1), ChannelBody(std::string("2")));
    EXPECT_EQ(store.take("main", 1), std::nullopt);

    store.remove_webview("main");
    EXPECT_EQ(store.take("main", 0), std::nullopt);
    EXPECT_EQ(store.take("side", 0), ChannelBody(std::string("3")));
    // A web view that comes back under the same label starts afresh.
    EXPECT_EQ(store.store("main", std::string("4")), 0u);
}
