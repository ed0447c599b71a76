#!/usr/bin/env bash
# Builds the release preset, runs every benchmark and prints one table: median and p99 per
# call where a benchmark times calls one by one, ratios where one run compares two paths.
# BENCH_FILTER narrows the run (a Google Benchmark regular expression); BENCH_REPETITIONS
# sets the repetitions of the in-process benchmarks (default 5). The JSON results stay in
# build/release/bench-results.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target talvo_bench

program=build/release/bench/talvo_bench
results=build/release/bench-results
rm -rf "$results"
mkdir -p "$results"
filter=${BENCH_FILTER:-.}
repetitions=${BENCH_REPETITIONS:-5}

# The display benchmarks need an X server: without a display, a virtual one is started.
display=()
if [[ -z ${DISPLAY:-} ]]; then
  display=(xvfb-run -a -s "-screen 0 1600x1000x24")
fi

run() {
  local name=$1
  shift
  "${display[@]}" "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >&2
}

# The memory benchmark runs in a process of its own when everything runs: its peak resident
# size counts all that its process did.
memory=BM_MemoryAtIdleAndAfterCalls
if [[ $filter == . ]]; then
  run memory --benchmark_filter="$memory"
  filter="-$memory"
fi
run all --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true

echo
python3 scripts/bench_table.py "$results"/*.json
