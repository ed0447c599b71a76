#include <benchmark/benchmark.h>

#include <malloc.h>
#include <string>

#include "BenchApplication.h"
#include "ProcessStatus.h"

using namespace kesto;
using namespace kesto::bench;

namespace {

// The items of a menu: "item 0", "item 1", …
Json plain_items(size_t count)
{
    Json items = Json::array();
    for (size_t index = 0; index < count; ++index)
        items.push_back({ { "text", "item " + std::to_string(index) } });
    return items;
}

// A menu of the items, made through the menu commands as the page makes it: [rid, id].
std::optional<Json> make_menu(BenchApplication& application, size_t items)
{
    auto const made = application.invoke("main", "plugin:menu|new", { { "kind", "Menu" }, { "options", { { "items", plain_items(items) } } }, { "handler", "__CHANNEL__:1" } });
    return made.ok() ? std::optional(made.json) : std::nullopt;
}

}

// One `menu|append` of one item to the window's bar of N items, against the floor of a call
// that does nothing (`app|version`) in the same run.
static void BM_AppendToTheWindowsBar(benchmark::State& state)
{
    BenchApplication application;
    auto const bar = make_menu(application, static_cast<size_t>(state.range(0)));
    if (!bar || !application.invoke("main", "plugin:menu|set_as_window_menu", { { "rid", (*bar)[0] } }).ok()) {
        state.SkipWithError("the bar was not made");
        return;
    }
    Json const append = { { "rid", (*bar)[0] }, { "kind", "Menu" }, { "items", Json::array({ { { "text", "one more" } } }) } };
    for (auto _ : state) {
        if (!application.invoke("main", "plugin:menu|append", append).ok())
            state.SkipWithError("an append failed");
    }
}
BENCHMARK(BM_AppendToTheWindowsBar)->Arg(10)->Arg(30'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_CallFloor(benchmark::State& state)
{
    BenchApplication application;
    for (auto _ : state) {
        if (!application.invoke("main", "plugin:app|version").ok())
            state.SkipWithError("the call failed");
    }
}
BENCHMARK(BM_CallFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The heap after 1,000 pop-ups of a 2,000-item menu and after 1,000 `menu|items` of a
// 1,000-item menu, against the heap once the menus are made: what is kept for good.
static void BM_MemoryOfPopupsAndHandedOutItems(benchmark::State& state)
{
    for (auto _ : state) {
        BenchApplication application;
        auto const popup_menu = make_menu(application, 2000);
        auto const listed_menu = make_menu(application, 1000);
        if (!popup_menu || !listed_menu) {
            state.SkipWithError("the menus were not made");
            return;
        }
        malloc_trim(0);
        double const made = heap_in_use();
        for (int round = 0; round < 1000; ++round)
            application.invoke("main", "plugin:menu|popup", { { "rid", (*popup_menu)[0] }, { "kind", "Menu" } });
        malloc_trim(0);
        state.counters["heap_growth_after_popups"] = heap_in_use() - made;
        for (int round = 0; round < 1000; ++round)
            application.invoke("main", "plugin:menu|items", { { "rid", (*listed_menu)[0] }, { "kind", "Menu" } });
        malloc_trim(0);
        state.counters["heap_growth_after_items"] = heap_in_use() - made;
        state.counters["handles"] = static_cast<double>(application.application().resources().webview("main")->size());
    }
}
BENCHMARK(BM_MemoryOfPopupsAndHandedOutItems)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
