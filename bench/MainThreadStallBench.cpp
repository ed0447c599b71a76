#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "ChromiumApplication.h"
#include "LoopbackHttpServer.h"

using namespace kesto;

namespace {

using Clock = std::chrono::steady_clock;

// How long the main thread's loop keeps work waiting: a thread posts one task at a time,
// a millisecond after the last one ran, and times how long each waits to run. The longest
// wait is the longest stall: what a signal, a pop-up's closing or a page event would have
// waited. A task the loop drops at its end counts until it is dropped.
class LoopProbe {
public:
    explicit LoopProbe(desktop::Desktop& desktop)
        : m_desktop(desktop)
        , m_thread([this] { run(); })
    {
    }

    ~LoopProbe()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }

    // The longest wait since the last call, in seconds.
    double take_longest()
    {
        std::lock_guard lock(m_mutex);
        return std::chrono::duration<double>(std::exchange(m_longest, Clock::duration::zero())).count();
    }

private:
    void run()
    {
        for (;;) {
            std::promise<void> ran;
            auto done = ran.get_future();
            auto const posted = Clock::now();
            if (m_desktop.post_task([ran = std::move(ran)]() mutable { ran.set_value(); }))
                done.wait();
            auto const waited = Clock::now() - posted;
            std::unique_lock lock(m_mutex);
            m_longest = std::max(m_longest, waited);
            if (m_stop.wait_for(lock, std::chrono::milliseconds(1), [&] { return m_stopping; }))
                return;
        }
    }

    desktop::Desktop& m_desktop;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping { false };
    Clock::duration m_longest { Clock::duration::zero() };
    std::thread m_thread;
};

}

// The application in-process with the real browser on a loopback front end: from its
// start until the page has loaded, and from the close box until the loop has ended. The
// counters are the longest stall of the loop in each (seconds), and the whole start for
// scale; the iteration time is the longer stall.
static void BM_MainThreadLongestStall(benchmark::State& state)
{
    test::LoopbackHttpServer server;
    server.serve("/", "<!doctype html><title>front</title><p>front end");
    double start_stalls = 0;
    double exit_stalls = 0;
    double starts = 0;
    for (auto _ : state) {
        test::ChromiumApplication::Options options;
        options.frontend_url = server.origin();
        test::ChromiumApplication application(options);
        LoopProbe probe(application.desktop());
        auto const started = Clock::now();
        if (!application.start_and_load()) {
            state.SkipWithError("the application did not start");
            return;
        }
        double const start = std::chrono::duration<double>(Clock::now() - started).count();
        double const start_stall = probe.take_longest();
        application.desktop().click_close_box(application.window_handle("main"));
        if (!application.pump_until([&] { return application.loop_ended(); }, std::chrono::seconds(60), test::InProcessApplication::Idle::Block)) {
            state.SkipWithError("the loop did not end");
            return;
        }
        double const exit_stall = probe.take_longest();
        state.SetIterationTime(std::max(start_stall, exit_stall));
        start_stalls += start_stall;
        exit_stalls += exit_stall;
        starts += start;
    }
    double const iterations = static_cast<double>(state.iterations());
    state.counters["start_stall"] = start_stalls / iterations;
    state.counters["exit_stall"] = exit_stalls / iterations;
    state.counters["start"] = starts / iterations;
}
BENCHMARK(BM_MainThreadLongestStall)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
