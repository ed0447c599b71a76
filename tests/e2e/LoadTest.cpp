#include "ApplicationFixture.h"

#include "bridge/Bridge.h"
#include "bridge/Channel.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// Heavy work on a shared, loaded machine: generous, but a hang still ends the test.
constexpr std::chrono::milliseconds LOAD_TIMEOUT { std::chrono::minutes(4) };

// Starts `count` calls at once, half of them with a main-thread hop, and settles to a
// report: how many answered, and the first few that answered wrongly.
std::string concurrent_calls_script(int count, std::string const& tag)
{
    return "(async () => { const tag = " + to_json_text(Json(tag)) + "; const count = " + std::to_string(count) + R"(;
        const internals = window.__KESTO_INTERNALS__;
        const calls = [];
        for (let n = 0; n < count; n++) {
            const call = n % 2 === 0
                ? internals.invoke('plugin:path|join', { paths: [tag, String(n)] }).then((value) => value === tag + '\\' + n ? null : n + ': ' + value)
                : internals.invoke('plugin:window|inner_size').then((value) => value.width > 0 ? null : n + ': ' + JSON.stringify(value));
            calls.push(call.catch((error) => n + ' failed: ' + error));
        }
        const wrong = (await Promise.all(calls)).filter((entry) => entry !== null);
        return { answered: calls.length, wrong: wrong.slice(0, 5), callbacksLeft: internals.callbacks.size };
    })())";
}

}

TEST_F(SharedApplication, TenThousandConcurrentCallsFromOnePageAllResolveWithTheirValues)
{
    ASSERT_TRUE(open_page("/load.html", "<!doctype html><title>load</title>"));
    auto const report = app().evaluate("main", concurrent_calls_script(10000, "load"), LOAD_TIMEOUT);
    ASSERT_TRUE(report.has_value()) << report.error().message;
    EXPECT_EQ(*report, (Json { { "answered", 10000 }, { "wrong", Json::array() }, { "callbacksLeft", 0 } }));
}

TEST_F(SharedApplication, AChannelCarriesAHundredMebibytesInOrderWithContiguousIndexes)
{
    // The page keeps what arrives by index: fetched bodies may land in any order, the
    // indexes say where each belongs.
    ASSERT_TRUE(open_page("/channel.html", R"(<!doctype html><script>
        window.channel = { messages: new Map(), end: null, bytes: 0, faults: [] };
        const expectedByte = (chunk, offset) => (chunk * 7 + offset) % 251;
        window.channelId = window.__KESTO_INTERNALS__.transformCallback((message) => {
            const state = window.channel;
            if (message.end) {
                state.end = message.index;
                return;
            }
            if (state.messages.has(message.index))
                state.faults.push('index ' + message.index + ' twice');
            const body = message.message;
            if (body instanceof ArrayBuffer) {
                const bytes = new Uint8Array(body);
                const chunk = bytes.length > 0 ? bytes[0] : -1;
                // The first byte names the chunk; the rest follows its pattern.
                for (let offset = 1; offset < bytes.length; offset++) {
                    if (bytes[offset] !== expectedByte(chunk, offset)) {
                        state.faults.push('chunk ' + chunk + ' byte ' + offset);
                        break;
                    }
                }
                state.bytes += bytes.length;
                state.messages.set(message.index, 'bytes ' + chunk + ' ' + bytes.length);
            } else {
                state.messages.set(message.index, 'json ' + body.n + ' ' + (body.text ? body.text.length : 0));
            }
        });
        </script>)"));
    auto const channel_id = app().evaluate("main", "window.channelId");
    ASSERT_TRUE(channel_id.has_value() && channel_id->is_number_unsigned()) << (channel_id ? channel_id->dump() : channel_id.error().message);

    // 100 chunks of 1 MiB (the data store and the fetch command), each followed by a
    // small byte message and a small JSON message (inline), and every tenth by a JSON
    // message too large to go inline.
    constexpr int CHUNKS = 100;
    constexpr size_t CHUNK_SIZE = 1 << 20;
    std::vector<std::string> expected;
    {
        auto channel = app().application().bridge().channels().open("main", bridge::ChannelId { channel_id->get<uint32_t>() });
        for (int chunk = 0; chunk < CHUNKS; ++chunk) {
            bridge::Bytes bytes(CHUNK_SIZE);
            bytes[0] = static_cast<uint8_t>(chunk);
            for (size_t offset = 1; offset < bytes.size(); ++offset)
                bytes[offset] = static_cast<uint8_t>((chunk * 7 + offset) % 251);
            channel.send_bytes(std::move(bytes));
            expected.push_back("bytes " + std::to_string(chunk) + " " + std::to_string(CHUNK_SIZE));
            bridge::Bytes small(16);
            small[0] = static_cast<uint8_t>(chunk);
            for (size_t offset = 1; offset < small.size(); ++offset)
                small[offset] = static_cast<uint8_t>((chunk * 7 + offset) % 251);
            channel.send_bytes(std::move(small));
            expected.push_back("bytes " + std::to_string(chunk) + " 16");
            channel.send_json(Json { { "n", chunk } });
            expected.push_back("json " + std::to_string(chunk) + " 0");
            if (chunk % 10 == 0) {
                channel.send_json(Json { { "n", chunk }, { "text", std::string(20000, 'j') } });
                expected.push_back("json " + std::to_string(chunk) + " 20000");
            }
        }
        // The last copy goes here: the page hears the end.
    }
    ASSERT_TRUE(app().wait_until("main", "window.channel.end !== null && window.channel.messages.size >= window.channel.end", LOAD_TIMEOUT));
    auto const received = app().evaluate("main", R"((() => {
        const state = window.channel;
        const ordered = [];
        for (let index = 0; index < state.end; index++)
            ordered.push(state.messages.has(index) ? state.messages.get(index) : 'missing ' + index);
        return { end: state.end, count: state.messages.size, bytes: state.bytes, faults: state.faults, ordered };
    })())");
    ASSERT_TRUE(received.has_value()) << received.error().message;
    EXPECT_EQ((*received)["end"], expected.size());
    EXPECT_EQ((*received)["count"], expected.size());
    EXPECT_EQ((*received)["bytes"], CHUNKS * (CHUNK_SIZE + 16));
    EXPECT_EQ((*received)["faults"], Json::array());
    EXPECT_EQ((*received)["ordered"], Json(expected));
    // Every stored body was fetched once.
    EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:__KESTO_CHANNEL__|fetch', null, { headers: { 'Kesto-Channel-Id': '0' } }).catch((error) => 'refused ' + error)"), Json("refused data not found"));
}

class ClosingWindows : public OwnApplication { };

TEST_F(ClosingWindows, ClosingAWindowWithCallsInFlightLosesNoAnswerAPageCanStillReceive)
{
    // A second window on the front end, granted what the main window is.
    ChromiumApplication::Options options;
    options.adjust_context = [](ApplicationContext& context) {
        auto second = context.settings.app.windows.front();
        second.label = "second";
        context.settings.app.windows.push_back(second);
        for (auto& [key, grants] : context.permissions.allowed) {
            for (auto& grant : grants)
                grant.window_patterns.push_back("second");
        }
    };
    auto app = start_own_application(options);
    ASSERT_TRUE(app);
    ASSERT_EQ(app->shell().window_labels().size(), 2u);

    // The second page tells the main one what it received, as it receives it.
    constexpr char const* RELAY = R"(window.relay = new BroadcastChannel('answers');
        window.received = { count: 0, wrong: [] };
        window.relay.onmessage = (event) => {
            window.received.count++;
            if (!event.data.right)
                window.received.wrong.push(event.data.n);
        };
        0)";
    ASSERT_TRUE(app->execute("main", RELAY).has_value());
    ASSERT_TRUE(app->execute("second", R"(window.answered = 0;
        const relay = new BroadcastChannel('answers');
        for (let n = 0; n < 4000; n++) {
            window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['second', String(n)] }).then((value) => {
                window.answered++;
                relay.postMessage({ n, right: value === 'second\\' + n });
            });
        }
        0)").has_value());
    ASSERT_TRUE(app->execute("main", "window.mainCalls = " + concurrent_calls_script(4000, "main") + "; 0").has_value());

    // Close the second window while its calls are still arriving.
    ASSERT_TRUE(app->wait_until("second", "window.answered > 50", LOAD_TIMEOUT));
    auto& desktop = app->desktop();
    desktop.click_close_box(app->window_handle("second"));
    ASSERT_TRUE(app->pump_until([&] { return app->shell().window("second") == nullptr; }, LOAD_TIMEOUT));

    // The main page receives every one of its answers, rightly.
    auto const report = app->evaluate("main", "window.mainCalls", LOAD_TIMEOUT);
    ASSERT_TRUE(report.has_value()) << report.error().message;
    EXPECT_EQ(*report, (Json { { "answered", 4000 }, { "wrong", Json::array() }, { "callbacksLeft", 0 } }));
    auto const relayed = app->evaluate("main", "window.received");
    ASSERT_TRUE(relayed.has_value()) << relayed.error().message;
    EXPECT_EQ((*relayed)["wrong"], Json::array());
    EXPECT_GT((*relayed)["count"].get<int>(), 50);
    EXPECT_FALSE(app->loop_ended());

    // The last window closes with calls in flight: the loop ends and the application goes
    // away without waiting on or touching the page.
    ASSERT_TRUE(app->execute("main", "window.lastCalls = " + concurrent_calls_script(4000, "last") + "; 0").has_value());
    desktop.click_close_box(app->window_handle("main"));
    EXPECT_TRUE(app->pump_until([&] { return app->loop_ended(); }, LOAD_TIMEOUT));
    app.reset();
}
