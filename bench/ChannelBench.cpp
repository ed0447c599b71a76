#include <benchmark/benchmark.h>

#include "TransportFixture.h"
#include "bridge/RequestParser.h"

using namespace kesto;
using namespace kesto::bench;

namespace {

constexpr size_t MEBIBYTE = 1024 * 1024;
// The largest byte message that a channel evaluates inline.
constexpr size_t INLINE_CHUNK = 1023;

bridge::Bytes body_of(size_t size)
{
    bridge::Bytes body(size);
    for (size_t index = 0; index < size; ++index)
        body[index] = static_cast<uint8_t>(index * 31);
    return body;
}

// The data id in a script that makes the page fetch a stored body.
std::optional<uint32_t> fetched_data_id(std::string_view script)
{
    auto const header = std::string("'") + std::string(bridge::CHANNEL_ID_HEADER) + "': '";
    auto const at = script.find(header);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto const digits = script.substr(at + header.size());
    return bridge::parse_u32_decimal(digits.substr(0, digits.find('\'')));
}

}

// A body sent through a channel as messages small enough to go inline: each becomes a
// script that carries its bytes. The page's evaluation is not included.
static void BM_ChannelThroughputInline(benchmark::State& state)
{
    TransportFixture fixture;
    auto const channel = fixture.wiring.channels->open("main", bridge::ChannelId { 7 });
    auto const body = body_of(static_cast<size_t>(state.range(0)) * MEBIBYTE);
    for (auto _ : state) {
        for (size_t offset = 0; offset < body.size(); offset += INLINE_CHUNK) {
            auto const end = body.begin() + static_cast<ptrdiff_t>(std::min(body.size(), offset + INLINE_CHUNK));
            channel.send_bytes(bridge::Bytes(body.begin() + static_cast<ptrdiff_t>(offset), end));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ChannelThroughputInline)->ArgName("MiB")->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// A body sent through a channel as one message: it waits in the data store, the page is
// told its data id, and the page's fetch takes it through the transport as the response.
static void BM_ChannelThroughputDataStore(benchmark::State& state)
{
    TransportFixture fixture;
    auto const channel = fixture.wiring.channels->open("main", bridge::ChannelId { 7 });
    auto const body = body_of(static_cast<size_t>(state.range(0)) * MEBIBYTE);
    auto const fetch_path = "plugin%3A" + std::string(bridge::CHANNEL_PLUGIN) + "%7Cfetch";
    bool delivered = true;
    for (auto _ : state) {
        // The channel takes the body it sends; the copy made here is not the channel's.
        state.PauseTiming();
        auto sent = body;
        state.ResumeTiming();
        channel.send_bytes(std::move(sent));
        auto const data_id = fetched_data_id(fixture.host.last_script);
        auto request = TransportFixture::request(fetch_path, "null");
        request.headers.emplace_back(bridge::CHANNEL_ID_HEADER, std::to_string(data_id.value_or(0)));
        auto response = fixture.call(std::move(request));
        delivered = delivered && data_id && response.body.size() == body.size();
        state.PauseTiming();
        response = {};
        state.ResumeTiming();
    }
    if (!delivered)
        state.SkipWithError("a body did not come back whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
// Fixed rounds: the untimed copy of each body costs far more than the timed hand-over.
BENCHMARK(BM_ChannelThroughputDataStore)->ArgName("MiB")->Args({ 1 })->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelThroughputDataStore)->ArgName("MiB")->Args({ 64 })->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
