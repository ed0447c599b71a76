#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "LoopbackHttpServer.h"
#include "ProcessStatus.h"
#include "ProgramProcess.h"
#include "TemporaryFolder.h"

// The program as a person starts it, on the real display (an X server: run under
// xvfb-run) and headless on the virtual desktop, its development variant opening a page
// from a loopback server. The page reports its first contentful paint, as the engine
// announces it, by asking the server for "/painted"; both paths are timed the same way,
// from the process being started to that request.

using namespace std::chrono_literals;
using kesto::test::LoopbackHttpServer;
using kesto::test::ProgramProcess;
using kesto::test::TemporaryFolder;

namespace {

constexpr auto PAINT_TIMEOUT = 120s;
constexpr auto EXIT_TIMEOUT = 60s;
// Start-up work that trails the first paint (the browser's own tasks, caches) is let
// finish before idle is measured.
constexpr auto SETTLING = 3s;
constexpr auto IDLE_SPAN = 10s;

constexpr char const* PAINT_PAGE = R"(<!doctype html>
<title>first paint</title>
<body style="background: #2a6f97; color: white; font: 24px sans-serif">
<p>Talvo
<script>
new PerformanceObserver((entries, observer) => {
  if (entries.getEntriesByName('first-contentful-paint').length) {
    observer.disconnect();
    fetch('/painted');
  }
}).observe({ type: 'paint', buffered: true });
</script>)";

enum class Desktop {
    Virtual,
    Real,
};

char const* desktop_name(Desktop desktop)
{
    return desktop == Desktop::Real ? "real" : "virtual";
}

// A started program with its page's server and home, ended with SIGTERM (the person
// closing the window) when it goes.
struct StartedProgram {
    TemporaryFolder home { "kesto-bench-display-" };
    LoopbackHttpServer server;
    std::unique_ptr<ProgramProcess> program;
    std::chrono::steady_clock::time_point started;

    ~StartedProgram()
    {
        if (!program)
            return;
        program->send_signal(SIGTERM);
        program->wait_for_exit(EXIT_TIMEOUT);
    }

    // Waits for the page's report; the seconds from the start, or none at the timeout or
    // when the program ended first.
    std::optional<double> seconds_to_first_paint()
    {
        auto const deadline = started + PAINT_TIMEOUT;
        while (std::chrono::steady_clock::now() < deadline && !program->has_exited()) {
            auto const paths = server.requested_paths();
            if (std::ranges::find(paths, "/painted") != paths.end())
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
};

std::unique_ptr<StartedProgram> start_program(Desktop desktop)
{
    auto started = std::make_unique<StartedProgram>();
    started->server.serve("/", PAINT_PAGE);
    started->server.serve("/painted", "");
    started->started = std::chrono::steady_clock::now();
    started->program = ProgramProcess::start(KESTO_DEVELOPMENT_PROGRAM_PATH,
        { .home = started->home.path(), .frontend_port = started->server.port(), .automation = false, .environment = {}, .desktop = desktop_name(desktop) });
    if (started->home.path().empty() || !started->program)
        return nullptr;
    return started;
}

// User and system time of the whole process (all its threads), in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string const stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the name in parentheses start with the state; utime and stime are
    // the 12th and 13th of them.
    auto const name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string skipped;
    for (int field = 0; field < 11; ++field)
        fields >> skipped;
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool display_answers()
{
    char const* display = getenv("DISPLAY");
    return display && *display;
}

}

// Start to first paint on the display against the headless start, alternating the two in
// each iteration (which goes first changes every time, so that a drift of the machine
// weighs on both). The iteration time is the display's; the counters give both medians
// and their ratio.
static void BM_DisplayStartToFirstPaint(benchmark::State& state)
{
    if (!display_answers()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    bool display_first = false;
    double headless_total = 0;
    double display_total = 0;
    for (auto _ : state) {
        double seconds[2] = {};
        for (Desktop const desktop : display_first ? std::array { Desktop::Real, Desktop::Virtual } : std::array { Desktop::Virtual, Desktop::Real }) {
            auto program = start_program(desktop);
            auto const painted = program ? program->seconds_to_first_paint() : std::nullopt;
            if (!painted) {
                state.SkipWithError(desktop == Desktop::Real ? "no first paint on the display" : "no first paint headless");
                return;
            }
            seconds[desktop == Desktop::Real] = *painted;
        }
        display_first = !display_first;
        headless_total += seconds[0];
        display_total += seconds[1];
        state.SetIterationTime(seconds[1]);
    }
    auto const iterations = static_cast<double>(state.iterations());
    state.counters["headless_ms"] = 1000 * headless_total / iterations;
    state.counters["display_ms"] = 1000 * display_total / iterations;
    state.counters["display_per_headless"] = display_total / headless_total;
}
BENCHMARK(BM_DisplayStartToFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The program's own process (not the browser's) with one window, once its page has
// painted and the start has settled: CPU over 10 s at idle, as a share of one core, and
// its resident memory. Argument 1: on the display; 0: headless.
static void BM_IdleWithOneWindow(benchmark::State& state)
{
    Desktop const desktop = state.range(0) ? Desktop::Real : Desktop::Virtual;
    if (desktop == Desktop::Real && !display_answers()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    for (auto _ : state) {
        auto program = start_program(desktop);
        if (!program || !program->seconds_to_first_paint()) {
            state.SkipWithError("no first paint");
            return;
        }
        std::this_thread::sleep_for(SETTLING);
        pid_t const pid = program->program->pid();
        double const cpu_before = cpu_seconds(pid);
        auto const before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(IDLE_SPAN);
        double const cpu = cpu_seconds(pid) - cpu_before;
        double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        if (program->program->has_exited()) {
            state.SkipWithError("the program ended while idle");
            return;
        }
        state.counters["idle_cpu_percent_of_a_core"] = 100 * cpu / wall;
        state.counters["idle_rss"] = kesto::bench::status_bytes("VmRSS", std::to_string(pid));
        state.counters["idle_peak_rss"] = kesto::bench::status_bytes("VmHWM", std::to_string(pid));
    }
}
BENCHMARK(BM_IdleWithOneWindow)->ArgName("display")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
