#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "LoopbackHttpServer.h"
#include "ProcessStatus.h"
#include "ProgramProcess.h"
#include "TemporaryFolder.h"

using namespace std::chrono_literals;
using namespace kesto;

namespace {

// The front end, once the benchmark says "/go", sends raw bytes just below the size limit
// and then 100 MiB of them, timing its other calls meanwhile; then 100 MiB as JSON on the
// custom scheme and as a message on the channel, each refused for its size; then says
// "/answered". On "/go-again" it sends another 100 MiB and says "/sending-again" while
// that is on its way.
constexpr char const* PAGE = R"(<!doctype html><script>
const MEBIBYTES = 100 * 1024 * 1024;
const BELOW_THE_LIMIT = 32 * 1024 * 1024 - 1024;
const internals = window.__KESTO_INTERNALS__;
const wait_for = async (path) => { while ((await fetch(path)).status !== 200) await new Promise((resolve) => setTimeout(resolve, 50)); };
// The front end's own call with a body of bytes; the command reads none of it.
const raw_bytes = (size) => internals.invoke('plugin:app|version', new Uint8Array(size)).catch(() => null);
// While a body is on its way the front end goes on calling: the longest wait of a call.
const longest_wait_during = async (sending) => {
    let busy = true;
    let longest = 0;
    const probing = (async () => {
        while (busy) {
            const started = performance.now();
            await internals.invoke('plugin:app|version');
            longest = Math.max(longest, performance.now() - started);
        }
    })();
    await sending;
    busy = false;
    await probing;
    return Math.round(longest);
};
(async () => {
    await fetch('/idle');
    await wait_for('/go');
    await fetch('/longest-below/' + await longest_wait_during(raw_bytes(BELOW_THE_LIMIT)));
    await fetch('/longest-above/' + await longest_wait_during(raw_bytes(MEBIBYTES)));
    // Building these texts keeps the page itself busy: no calls are timed meanwhile.
    await internals.invoke('plugin:path|join', { paths: ['a'.repeat(MEBIBYTES)] }).catch(() => null);
    window.ipc.postMessage('{"cmd":"plugin:path|join","payload":{"paths":["' + 'a'.repeat(MEBIBYTES) + '"]}}');
    await internals.invoke('plugin:app|version');
    await fetch('/answered');
    await wait_for('/go-again');
    raw_bytes(MEBIBYTES);
    await fetch('/sending-again');
})();
</script>)";

bool wait_for_request(test::LoopbackHttpServer const& server, test::ProgramProcess& program, std::string const& path, std::chrono::seconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (std::ranges::count(server.requested_paths(), path) == 0) {
        if (program.has_exited() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}

// The program's own memory (the browser runs in processes of its own) at idle, after the
// front end has sent bodies far above the size limit, and its peak; the longest wait of a
// call made while such a body was on its way; then the time from SIGTERM to the program's
// end while another is on its way (the iteration's time).
static void BM_LargeBodiesMemoryAndTermination(benchmark::State& state)
{
    for (auto _ : state) {
        test::TemporaryFolder home("kesto-bench-home-");
        test::LoopbackHttpServer server;
        for (auto const* path : { "/idle", "/answered", "/sending-again" })
            server.serve(path, "");
        server.serve("/", PAGE);
        auto program = test::ProgramProcess::start(KESTO_DEVELOPMENT_PROGRAM_PATH, { .home = home.path(), .frontend_port = server.port() });
        if (!program || !wait_for_request(server, *program, "/idle", 120s)) {
            state.SkipWithError("the program did not load the page");
            return;
        }
        auto const pid = std::to_string(program->pid());
        std::this_thread::sleep_for(1s);
        state.counters["idle_rss"] = bench::status_bytes("VmRSS", pid);

        server.serve("/go", "");
        if (!wait_for_request(server, *program, "/answered", 600s)) {
            state.SkipWithError("the large bodies were not answered");
            return;
        }
        for (auto const& path : server.requested_paths()) {
            for (std::string_view const counter : { "longest-below", "longest-above" }) {
                std::string const prefix = "/" + std::string(counter) + "/";
                if (path.starts_with(prefix))
                    state.counters[std::string(counter) + "_ms"] = std::stod(path.substr(prefix.size()));
            }
        }
        // The allocator's and the pipe's buffers have had their time to give memory back.
        std::this_thread::sleep_for(2s);
        state.counters["rss_after"] = bench::status_bytes("VmRSS", pid);
        state.counters["peak_rss"] = bench::status_bytes("VmHWM", pid);

        server.serve("/go-again", "");
        if (!wait_for_request(server, *program, "/sending-again", 120s)) {
            state.SkipWithError("the last body was not sent");
            return;
        }
        std::this_thread::sleep_for(300ms);
        auto const signalled = std::chrono::steady_clock::now();
        program->send_signal(SIGTERM);
        auto const exit_code = program->wait_for_exit(60s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count());
        if (exit_code != 0)
            state.SkipWithError("the program did not end with exit code 0 after SIGTERM");
    }
}
BENCHMARK(BM_LargeBodiesMemoryAndTermination)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
